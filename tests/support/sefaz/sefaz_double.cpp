// The double's set-up: its CA, the server's certificate and the TLS server, and the
// interface the tests use.
#include "support/sefaz/sefaz_double.h"

#include <libxml/parser.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/xmlsec.h>

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/sefaz/estado.h"

namespace tovra::test::sefaz {

using namespace detail;

namespace detail {

const descricao& descrever(servico s) {
  static const descricao tabela[] = {
      {"/ws/NFeAutorizacao4.asmx", "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4", "nfeAutorizacaoLote",
       "enviNFe", "enviNFe_v4.00.xsd", "retEnviNFe_v4.00.xsd"},
      {"/ws/NFeRetAutorizacao4.asmx", "http://www.portalfiscal.inf.br/nfe/wsdl/NFeRetAutorizacao4",
       "nfeRetAutorizacaoLote", "consReciNFe", "consReciNFe_v4.00.xsd", "retConsReciNFe_v4.00.xsd"},
      {"/ws/NFeRecepcaoEvento4.asmx", "http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4", "nfeRecepcaoEvento",
       "envEvento", "envEvento_v1.00.xsd", "retEnvEvento_v1.00.xsd"},
      {"/ws/NFeInutilizacao4.asmx", "http://www.portalfiscal.inf.br/nfe/wsdl/NFeInutilizacao4", "nfeInutilizacaoNF",
       "inutNFe", "inutNFe_v4.00.xsd", "retInutNFe_v4.00.xsd"},
      {"/ws/NFeConsultaProtocolo4.asmx", "http://www.portalfiscal.inf.br/nfe/wsdl/NFeConsultaProtocolo4",
       "nfeConsultaNF", "consSitNFe", "consSitNFe_v4.00.xsd", "retConsSitNFe_v4.00.xsd"},
  };
  return tabela[static_cast<int>(s)];
}

}  // namespace detail

namespace {

void iniciar_bibliotecas() {
  static std::once_flag uma_vez;
  std::call_once(uma_vez, [] {
    xmlInitParser();
    if (xmlSecInit() < 0 || xmlSecCryptoAppInit(nullptr) < 0 || xmlSecCryptoInit() < 0)
      throw std::runtime_error("sefaz double: xmlsec initialisation failed");
    xmlSecErrorsSetCallback([](const char*, int, const char*, const char*, const char*, int, const char*) {});
  });
}

// The connections' workers: a kept-alive connection holds one while it is
// open and a delayed or silent answer holds its connection's, so a worker is
// started whenever a connection finds none idle, with no bound, and one idle
// for a while ends. Each worker's CPU clock is registered for cpu_segundos().
class trabalhadores final : public httplib::TaskQueue {
 public:
  trabalhadores(std::function<void()> ao_iniciar, std::function<void()> ao_terminar)
      : ao_iniciar_(std::move(ao_iniciar)), ao_terminar_(std::move(ao_terminar)) {}
  ~trabalhadores() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    std::vector<std::thread> terminados;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      fila_.push_back(std::move(fn));
      // Every idle worker may already be on its way to an earlier task.
      if (fila_.size() > ociosos_) {
        std::thread t([this] { trabalhar(); });
        const auto id = t.get_id();
        threads_.emplace(id, std::move(t));
      }
      terminados = recolher();
    }
    cv_.notify_one();
    for (auto& t : terminados) t.join();
  }

  void shutdown() override {
    std::map<std::thread::id, std::thread> todos;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      parar_ = true;
    }
    cv_.notify_all();
    // A worker may still be starting another while the last ones end.
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& [id, t] : threads_) todos.emplace(id, std::move(t));
        threads_.clear();
        terminados_.clear();
      }
      if (todos.empty()) return;
      for (auto& [id, t] : todos)
        if (t.joinable()) t.join();
      todos.clear();
    }
  }

 private:
  static constexpr auto ocioso_maximo = std::chrono::seconds(30);

  void trabalhar() {
    ao_iniciar_();
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ++ociosos_;
        const bool tem = cv_.wait_for(lock, ocioso_maximo, [this] { return parar_ || !fila_.empty(); });
        --ociosos_;
        if (!tem || fila_.empty()) {
          ao_terminar_();
          terminados_.push_back(std::this_thread::get_id());
          return;
        }
        fn = std::move(fila_.front());
        fila_.pop_front();
      }
      fn();
    }
  }

  // The threads of the workers that ended, to be joined; under mutex_.
  std::vector<std::thread> recolher() {
    std::vector<std::thread> r;
    for (const auto& id : terminados_) {
      auto it = threads_.find(id);
      if (it == threads_.end()) continue;
      r.push_back(std::move(it->second));
      threads_.erase(it);
    }
    terminados_.clear();
    return r;
  }

  const std::function<void()> ao_iniciar_, ao_terminar_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> fila_;
  std::size_t ociosos_ = 0;
  bool parar_ = false;
  std::map<std::thread::id, std::thread> threads_;
  std::vector<std::thread::id> terminados_;
};

}  // namespace

namespace detail {

std::string nome_certificado(X509_NAME* nome) {
  if (nome == nullptr) return "(sem nome)";
  char texto[512];
  X509_NAME_oneline(nome, texto, sizeof texto);
  return texto;
}

std::string autoridades_aceitas(const std::vector<x509_ptr>& cas) {
  std::string r;
  for (const auto& ca : cas) r += (r.empty() ? "" : "; ") + nome_certificado(X509_get_subject_name(ca.get()));
  return r;
}

}  // namespace detail

int sefaz_double::estado::indice_tls() {
  static const int indice = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return indice;
}

int sefaz_double::estado::relatar_recusa_tls(int aceito, X509_STORE_CTX* contexto) {
  if (aceito == 1) return 1;
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(contexto, SSL_get_ex_data_X509_STORE_CTX_idx()));
  const auto* e =
      ssl != nullptr ? static_cast<const estado*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), indice_tls())) : nullptr;
  if (e == nullptr) return 0;
  X509* cliente = X509_STORE_CTX_get0_cert(contexto);
  e->relatar("certificado de cliente recusado na conexão TLS: " +
             nome_certificado(cliente ? X509_get_subject_name(cliente) : nullptr) + ", emitido por " +
             nome_certificado(cliente ? X509_get_issuer_name(cliente) : nullptr) + ": " +
             X509_verify_cert_error_string(X509_STORE_CTX_get_error(contexto)) +
             "; autoridades aceitas: " + autoridades_aceitas(e->cas_clientes));
  return 0;
}

void sefaz_double::estado::registrar_thread() {
  clockid_t relogio;
  if (pthread_getcpuclockid(pthread_self(), &relogio) != 0) return;
  std::lock_guard<std::mutex> lock(mutex_relogios);
  relogios.push_back(relogio);
}

// The clock of an ending thread goes with it: its time is kept apart.
void sefaz_double::estado::encerrar_thread() {
  clockid_t relogio;
  if (pthread_getcpuclockid(pthread_self(), &relogio) != 0) return;
  timespec t{};
  const bool lido = clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0;
  std::lock_guard<std::mutex> lock(mutex_relogios);
  relogios.erase(std::remove(relogios.begin(), relogios.end(), relogio), relogios.end());
  if (lido) cpu_encerradas += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double sefaz_double::cpu_segundos() const {
  std::lock_guard<std::mutex> lock(estado_->mutex_relogios);
  double total = estado_->cpu_encerradas;
  for (clockid_t r : estado_->relogios) {
    timespec t{};
    if (clock_gettime(r, &t) == 0) total += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  }
  return total;
}

const char* caminho(servico s) { return descrever(s).caminho; }
const char* namespace_wsdl(servico s) { return descrever(s).ns; }
std::string acao(servico s) { return std::string(descrever(s).ns) + "/" + descrever(s).operacao; }

sefaz_double::sefaz_double(opcoes o) : estado_(std::make_shared<estado>()) {
  iniciar_bibliotecas();
  estado& e = *estado_;
  e.op = std::move(o);
  e.gerador.seed(e.op.semente);
  e.carregar_esquemas();
  e.ler_arquivo_estado();
  if (!e.op.autoridade) e.op.autoridade = std::make_shared<const certificates::authority>("AC SEFAZ DUPLO DE TESTE");
  e.servidor = e.op.autoridade->issue_server({e.op.host});

  e.cas_clientes.emplace_back(X509_dup(e.op.autoridade->ca()));
  for (const std::string& pem : e.op.cas_clientes_pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    std::size_t lidos = 0;
    while (X509* ca = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
      e.cas_clientes.emplace_back(ca);
      ++lidos;
    }
    ERR_clear_error();
    if (lidos == 0) throw std::runtime_error("sefaz double: a client CA holds no PEM certificate");
  }
  escutar(e.op.porta);
}

std::unique_ptr<httplib::SSLServer> sefaz_double::estado::montar_servidor(const std::shared_ptr<estado>& st) {
  estado& e = *st;
  auto http =
      std::make_unique<httplib::SSLServer>(e.servidor.certificate.get(), e.servidor.key.get(), e.nova_loja_clientes());
  if (!http->is_valid()) throw std::runtime_error("sefaz double: TLS set-up failed");
  // A client resuming a TLS session is refused outright while the context
  // that asks for client certificates has no session id context.
  static const unsigned char contexto_sessao[] = "tovra-sefaz-double";
  if (SSL_CTX_set_session_id_context(http->ssl_context(), contexto_sessao, sizeof contexto_sessao - 1) != 1)
    throw std::runtime_error("sefaz double: TLS set-up failed");
  if (e.op.relatar) {
    SSL_CTX* contexto = http->ssl_context();
    if (SSL_CTX_set_ex_data(contexto, estado::indice_tls(), &e) != 1)
      throw std::runtime_error("sefaz double: TLS set-up failed");
    SSL_CTX_set_verify(contexto, SSL_CTX_get_verify_mode(contexto), estado::relatar_recusa_tls);
  }
  http->set_payload_max_length(tamanho_maximo);
  http->set_read_timeout(std::chrono::seconds(10));
  http->set_write_timeout(std::chrono::seconds(10));
  // Without it an answer's second segment waits for the client's delayed
  // ACK of the first (Nagle), some 40 ms per exchange.
  http->set_tcp_nodelay(true);
  http->set_keep_alive_timeout(static_cast<time_t>(e.op.conexao_ociosa.count()));
  // The options are set on the listening socket only, before it is bound.
  estado* pe = &e;
  http->set_socket_options([pe](socket_t sock) { pe->preparar_escuta(sock); });
  SSL_CTX_set_client_hello_cb(http->ssl_context(), &estado::segurar, pe);
  http->set_keep_alive_max_count(static_cast<std::size_t>(std::max(1, e.op.pedidos_por_conexao)));
  http->new_task_queue = [pe] {
    return new trabalhadores([pe] { pe->registrar_thread(); }, [pe] { pe->encerrar_thread(); });
  };
  for (servico s :
       {servico::autorizacao, servico::ret_autorizacao, servico::evento, servico::inutilizacao, servico::consulta}) {
    std::string padrao = caminho(s);
    padrao.replace(padrao.rfind('.'), 1, "\\.");
    http->Post("(/[A-Z]{2})?" + padrao,
               [st, s](const httplib::Request& req, httplib::Response& res) { st->servir(s, req, res); });
  }
  return http;
}

X509_STORE* sefaz_double::estado::nova_loja_clientes() const {
  X509_STORE* loja = X509_STORE_new();
  for (const detail::x509_ptr& ca : cas_clientes) X509_STORE_add_cert(loja, ca.get());
  return loja;
}

sefaz_double::~sefaz_double() {
  {
    std::lock_guard<std::mutex> lock(estado_->mutex);
    estado_->parando = true;
    estado_->despertar();
  }
  if (estado_->http) estado_->http->stop();
  if (thread_.joinable()) thread_.join();
  for (auto& [http, thread] : estado_->encerrados)
    if (thread.joinable()) thread.join();
  estado_->esvaziar_fila();
  if (estado_->reserva_porta >= 0) ::close(estado_->reserva_porta);
  // The listeners' handlers hold the state they serve: destroyed here, so
  // that the state (its schemas, its documents) goes with the double.
  estado_->http.reset();
  estado_->encerrados.clear();
}

std::string sefaz_double::url(servico s) const {
  return "https://" + estado_->op.host + ":" + std::to_string(porta_) + caminho(s);
}

std::string sefaz_double::ca_pem() const { return estado_->op.autoridade->ca_pem(); }

certificado_cliente sefaz_double::emitir_certificado(const std::string& cnpj, const std::string& senha) const {
  certificates::options o;
  o.cnpj = cnpj;
  o.password = senha;
  o.legacy = false;
  o.common_name = "EMPRESA DE TESTE:" + cnpj;
  certificates::certificate c = estado_->op.autoridade->issue(o);
  return {std::string(c.pkcs12.to_string_view()), senha, c.certificate_pem};
}

std::string sefaz_double::web_server_json(const std::string& nome, const std::string& prefixo) const {
  return web_server_json(std::vector<std::pair<std::string, std::string>>{{nome, prefixo}});
}

std::string sefaz_double::web_server_json(const std::vector<std::pair<std::string, std::string>>& autorizadores) const {
  const std::pair<const char*, servico> nomes[] = {{"consulta", servico::consulta},
                                                   {"evento", servico::evento},
                                                   {"inutilizacao", servico::inutilizacao},
                                                   {"autorizacao", servico::autorizacao},
                                                   {"ret_autorizacao", servico::ret_autorizacao}};
  std::string servidores;
  for (const auto& [nome, prefixo] : autorizadores) {
    std::string servicos;
    for (const auto& [n, s] : nomes) {
      if (!servicos.empty()) servicos += ", ";
      const std::string endereco = "https://" + estado_->op.host + ":" + std::to_string(porta_) + prefixo + caminho(s);
      servicos += std::string("\"") + n + "\": {\"homologacao\": {\"endpoint\": \"" + endereco + "\", \"action\": \"" +
                  acao(s) + "\", \"namespace\": \"" + namespace_wsdl(s) + "\"}}";
    }
    for (const char* modelo : {"55", "65"}) {
      if (!servidores.empty()) servidores += ", ";
      servidores += "{\"nome\": \"" + nome + "\", \"modelo\": " + modelo + ", \"versao\": \"4.00\", \"servicos\": {" +
                    servicos + "}}";
    }
  }
  return "{\"version\": 1, \"kind\": \"tovra_web_server\", \"web_servers\": [" + servidores + "]}\n";
}

void sefaz_double::adicionar_regra(regra r) {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  estado_->regras.push_back(std::move(r));
}

void sefaz_double::limpar_regras() {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  estado_->regras.clear();
}

void sefaz_double::limpar_regras(servico s) {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  std::erase_if(estado_->regras, [&](const regra& r) { return r.servico == s; });
}

std::vector<requisicao> sefaz_double::requisicoes() const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  return estado_->vistas;
}

std::vector<std::string> sefaz_double::falhas_internas() const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  return estado_->falhas;
}

std::optional<std::string> sefaz_double::protocolo_autorizacao(const std::string& chave) const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  auto it = estado_->notas.find(chave);
  if (it == estado_->notas.end()) return std::nullopt;
  return it->second.nprot;
}

std::optional<std::string> sefaz_double::data_autorizacao(const std::string& chave) const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  auto it = estado_->notas.find(chave);
  if (it == estado_->notas.end()) return std::nullopt;
  return it->second.dh;
}

bool sefaz_double::cancelada(const std::string& chave) const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  auto it = estado_->notas.find(chave);
  return it != estado_->notas.end() && it->second.cancelada;
}

std::optional<int> sefaz_double::status_autorizacao(const std::string& chave) const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  auto it = estado_->notas.find(chave);
  if (it == estado_->notas.end()) return std::nullopt;
  return it->second.status;
}

std::optional<std::string> sefaz_double::protocolo_evento(const std::string& chave, const std::string& tipo_evento,
                                                          int sequencial) const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  auto it = estado_->notas.find(chave);
  if (it == estado_->notas.end()) return std::nullopt;
  auto p = it->second.protocolos_eventos.find({tipo_evento, sequencial});
  if (p == it->second.protocolos_eventos.end()) return std::nullopt;
  return p->second;
}

std::optional<std::string> sefaz_double::evento_registrado(const std::string& chave, const std::string& tipo_evento,
                                                           int sequencial) const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  auto it = estado_->notas.find(chave);
  if (it == estado_->notas.end()) return std::nullopt;
  auto e = it->second.eventos_registrados.find({tipo_evento, sequencial});
  if (e == it->second.eventos_registrados.end()) return std::nullopt;
  return e->second;
}

std::string sefaz_double::registrar_autorizada(const std::string& chave) {
  std::unique_lock<std::mutex> lock(estado_->mutex);
  auto& nota = estado_->notas[chave];
  nota.chave = chave;
  nota.status = 100;
  if (nota.nprot.empty()) nota.nprot = estado_->nprot();
  estado_->indexar(chave);
  const std::string protocolo = nota.nprot;
  lock.unlock();
  estado_->gravar_arquivo_estado();
  return protocolo;
}

bool sefaz_double::inutilizada(const std::string& cnpj, int serie, int numero) const {
  return protocolo_inutilizacao(cnpj, serie, numero).has_value();
}

std::optional<std::string> sefaz_double::protocolo_inutilizacao(const std::string& cnpj, int serie, int numero) const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  for (const auto& i : estado_->inutilizacoes)
    if (i.cnpj == cnpj && i.serie == serie && numero >= i.inicio && numero <= i.fim) return i.nprot;
  return {};
}

}  // namespace tovra::test::sefaz