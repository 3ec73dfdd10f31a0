// How the real program runs its calls, through each of its three front ends:
// the calls waiting on a slow web service hold none of the threads that
// receive calls, so another authorisation is answered while they wait; past
// the bound of calls in flight, or of exchanges with one endpoint (one
// state's, even when another state is served at the same host), a call is
// refused at once and nothing of it is sent; and a call whose client has
// gone by the time of its exchange sends nothing and leaves the document as
// its registration left it; an exchange none of whose request went out (the
// connection refused, dropped, or its handshake outlasting the client) sends
// nothing and leaves its document as before the send, while one lost after
// the request went out leaves it in doubt, to be resolved.
#include <gtest/gtest.h>

#include <QString>

#include <chrono>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "cliente_e2e.h"
#include "kanten/processo/mundo.h"
#include "kanten/processo/pedidos.h"
#include "pedidos.h"
#include "servidor_no_mundo.h"
#include "support/mariadb.h"
#include "support/temp_dir.h"
#include "tovra/grpc/service/doce.grpc.pb.h"
#include "tovra/grpc/service/empresa.grpc.pb.h"
#include "tovra/grpc/service/info.grpc.pb.h"
#include "tovra/grpc/service/print_service.grpc.pb.h"
#include "tovra/old-grpc/service/NFe.grpc.pb.h"

namespace tovra::test::sistema {
namespace {

namespace doce = tovra::grpc::response::doce;
namespace pd = kanten::pedidos;
using DOCe = tovra::grpc::service::DOCe::Stub;
using NFe = TOVRA::Grpc::Service::NFe::Stub;
using velk::erp::v10::estado;
using velk::erp::v10::erfb::modelo;
using namespace std::chrono_literals;

constexpr const char* limite_de_chamadas =
    "O servidor atingiu o limite de chamadas em andamento; tente novamente em instantes";
constexpr const char* limite_de_envios =
    "O web service da receita atingiu o limite de envios em andamento; nada foi enviado";
constexpr const char* linha_nao_enviada = "Requisição não enviada à receita";
constexpr const char* falha_comunicacao = "Falha na comunicação com o web service da receita";
constexpr const char* nada_enviado = "Falha na comunicação com o web service da receita; nada foi enviado";
// The situations as the row stores them (the flag's bit position plus 1).
constexpr int registrado = 1, enviado = 2, recebido = 3, autorizado = 4;

enum class frente { grpc, legado, kanten };
constexpr frente frentes[] = {frente::grpc, frente::legado, frente::kanten};

const char* nome(frente f) {
  switch (f) {
    case frente::grpc:
      return "grpc";
    case frente::legado:
      return "legado";
    case frente::kanten:
      return "kanten";
  }
  return "?";
}

// What the client of one NF-e authorisation saw: authorised, or refused
// with a text (the status's message, the legacy `erro`'s, the kanten error
// list's) and, on the current API, a status code.
struct desfecho {
  bool autorizada = false;
  std::string recusa;
  ::grpc::StatusCode status = ::grpc::StatusCode::OK;
};

// A gRPC client that gave up: its own deadline, or the server's answer that
// nothing was sent when that came first (on a loaded machine the client's
// timer may run a moment after the server's, which counts the same deadline).
bool desistiu(const desfecho& d) {
  return d.status == ::grpc::StatusCode::DEADLINE_EXCEEDED ||
         (d.status == ::grpc::StatusCode::CANCELLED &&
          d.recusa.find("O cliente não aguarda mais a resposta; nada foi enviado") != std::string::npos);
}

struct resposta_resolver {
  ::grpc::Status status;
  doce::ResolverDocumentoEletronico resposta;
};

class chamadas_e2e : public cancelamento::servidor_no_mundo {
 protected:
  explicit chamadas_e2e(std::string campos = {}) : servidor_no_mundo(opcoes(std::move(campos))) {}
  explicit chamadas_e2e(opcoes_servidor o) : servidor_no_mundo(std::move(o)) {}

  static opcoes_servidor opcoes(std::string campos) {
    opcoes_servidor o;
    o.campos_extras = std::move(campos);
    return o;
  }

  // The company of SP, or AM's beside it.
  static const char* cnpj_de(estado uf) {
    return uf == estado::am ? cancelamento::mundo::cnpj_am : pedidos::cnpj_mundo;
  }

  // The key the front end's request of `numero` names, of the state's
  // company or of `cnpj`.
  static std::string chave(frente f, std::uint32_t numero, estado uf = estado::sp, const char* cnpj = nullptr) {
    if (cnpj == nullptr) cnpj = cnpj_de(uf);
    if (f == frente::kanten) return pd::chave(cnpj, modelo::nfe, numero, uf).to_string();
    return pedidos::chave_de(modelo::nfe, numero, cnpj, uf);
  }

  desfecho autorizar(frente f, std::uint32_t numero, std::chrono::milliseconds prazo = 60s, estado uf = estado::sp,
                     const char* cnpj = nullptr) const {
    desfecho d;
    if (cnpj == nullptr) cnpj = cnpj_de(uf);
    switch (f) {
      case frente::grpc: {
        doce::AutorizarXml out;
        const auto st = chamar(servidor_->porta_grpc(), &DOCe::AutorizarXml,
                               pedidos::pedido_autorizar(modelo::nfe, numero, cnpj, uf), out, prazo);
        d.status = st.error_code();
        d.autorizada = st.ok() && out.codigo_resposta() == 100;
        d.recusa = st.error_message();
        break;
      }
      case frente::legado: {
        TOVRA::Grpc::Message::RespostaAutorizacao out;
        const auto st = chamar(servidor_->porta_legado(), &NFe::Autorizar,
                               pedidos::pedido_autorizar_legado(modelo::nfe, numero, cnpj, uf), out, prazo);
        d.status = st.error_code();
        d.autorizada = st.ok() && !out.has_erro() && out.codigo_status() == 100;
        if (out.has_erro()) {
          d.recusa = out.erro().mensagem();
          EXPECT_EQ(out.erro().codigo_geral(), TOVRA::Grpc::Data::DESCONHECIDO);
        }
        break;
      }
      case frente::kanten: {
        auto c = kanten_client::conectar(servidor_->porta_kanten());
        if (!c || !c->handshake(kanten::versao_mais_nova)) break;
        // SP's NF-e from its data, AM's from its XML.
        const auto pedido =
            uf == estado::sp ? pd::autorizar_nfe(cnpj, numero) : pd::autorizar_xml_nfe(cnpj, numero, uf);
        const auto r = kanten::trocar(*c, pedido, kanten::versao_mais_nova, prazo);
        if (!r) break;
        if (const auto* a = r->como<58>()) d.autorizada = a->codigo_status == 100;
        if (const auto* lista = r->como<84>()) d.recusa = lista->texto;
        break;
      }
    }
    return d;
  }

  std::future<desfecho> em_paralelo(frente f, std::uint32_t numero, estado uf = estado::sp) const {
    return std::async(std::launch::async, [this, f, numero, uf] { return autorizar(f, numero, 60s, uf); });
  }

  // One gate of the double holding the authorisations of every key given,
  // before it processes them.
  std::shared_ptr<sefaz::portao> reter(const std::vector<std::string>& chaves) {
    auto p = std::make_shared<sefaz::portao>();
    for (const auto& k : chaves) {
      sefaz::cenario c;
      c.retencao = p;
      c.reter_antes = true;
      regra(m.sefaz(), sefaz::servico::autorizacao, k, c);
    }
    return p;
  }

  // Starts one authorisation per number on the front end and waits until
  // the double holds them all at the gate.
  std::vector<std::future<desfecho>> segurar(frente f, const std::vector<std::uint32_t>& numeros,
                                             std::shared_ptr<sefaz::portao>& p, estado uf = estado::sp) {
    std::vector<std::string> chaves;
    for (const auto n : numeros) chaves.push_back(chave(f, n, uf));
    p = reter(chaves);
    std::vector<std::future<desfecho>> retidas;
    for (const auto n : numeros) retidas.push_back(em_paralelo(f, n, uf));
    EXPECT_TRUE(p->esperar_retidas(static_cast<int>(numeros.size())))
        << p->retidas() << " of " << numeros.size() << " at the double\n"
        << servidor_->err();
    return retidas;
  }

  static std::vector<std::uint32_t> numeros(int n) {
    std::vector<std::uint32_t> v;
    for (int i = 0; i < n; ++i) v.push_back(kanten::proximo_numero());
    return v;
  }

  static bool algum_pronto(const std::vector<std::future<desfecho>>& fs) {
    for (const auto& f : fs)
      if (f.wait_for(0ms) == std::future_status::ready) return true;
    return false;
  }

  // The jobs a poll through the front end handed out.
  int consultar_print_service(frente f) const {
    if (f == frente::kanten) {
      auto c = kanten_client::conectar(servidor_->porta_kanten());
      if (!c || !c->handshake(kanten::versao_mais_nova)) return -1;
      tovra::network::kanten::request::conectar_print_service p;
      p.lista_cnpj = {pd::cnpj(pedidos::cnpj_mundo)};
      p.unique_id = "ps-uma-sessao";
      const auto r = kanten::trocar(*c, tovra::network::kanten::message(p), kanten::versao_mais_nova);
      if (!r || !r->como<66>()) return -1;
      return static_cast<int>(r->como<66>()->impressao_autorizacao_documento_eletronico_printer.size());
    }
    tovra::grpc::request::printservice::ConectarPrintService p;
    p.add_lista_cnpj(pedidos::cnpj_mundo);
    p.set_printer_requisitar_impressao(true);
    p.set_unique_id("ps-uma-sessao");
    tovra::grpc::response::printservice::ConectarPrintService r;
    const auto st =
        chamar(servidor_->porta_grpc(), &tovra::grpc::service::PrintService::Stub::ConectarPrintService, p, r, 30s);
    return st.ok() ? r.impressao_autorizacao_documento_eletronico_printer_size() : -1;
  }

  std::size_t no_duplo(const std::string& k) const { return requisicoes(m.sefaz(), sefaz::servico::autorizacao, {k}); }
  // The key's row: its situation and its count of sends, -1 for none.
  std::pair<int, int> guardado(const std::string& k) const {
    const auto coluna = [&](const char* nome) {
      const QVariant v = m.consultar(QStringLiteral("SELECT %1 FROM documento_eletronico WHERE chave = '%2'")
                                         .arg(QString::fromLatin1(nome), QString::fromStdString(k)));
      return v.isNull() ? -1 : v.toInt();
    };
    return {coluna("situacao"), coluna("tentativas_envio")};
  }
  // Whether a line of the log holds both texts.
  static bool linha_com(const std::string& log, const std::string& texto, const std::string& k) {
    for (std::size_t inicio = 0; inicio < log.size();) {
      const auto fim = std::min(log.find('\n', inicio), log.size());
      const std::string_view linha(log.data() + inicio, fim - inicio);
      if (linha.find(texto) != std::string_view::npos && linha.find(k) != std::string_view::npos) return true;
      inicio = fim + 1;
    }
    return false;
  }
  // The double as the world's tests expect it, whatever a case left.
  void TearDown() override {
    m.sefaz().definir_conexoes(sefaz::sefaz_double::conexoes::aceitas);
    m.sefaz().segurar_handshake(0ms);
    servidor_no_mundo::TearDown();
  }
  int linhas(const std::string& k) const {
    return m
        .consultar(QStringLiteral("SELECT COUNT(*) FROM documento_eletronico WHERE chave = '%1'")
                       .arg(QString::fromStdString(k)))
        .toInt();
  }
};

// Six authorisations held by a slow web service, more than the front end's
// four process_threads: another authorisation through the same front end is
// answered while all six are still held, and the six are answered once the
// service answers.
class chamadas_lentas_e2e : public chamadas_e2e {};

TEST_F(chamadas_lentas_e2e, um_web_service_lento_nao_segura_outra_autorizacao) {
  for (const frente f : frentes) {
    SCOPED_TRACE(nome(f));
    std::shared_ptr<sefaz::portao> p;
    auto retidas = segurar(f, numeros(6), p);
    ASSERT_EQ(p->retidas(), 6);

    const std::uint32_t outra = kanten::proximo_numero();
    const auto pronta = autorizar(f, outra, 30s);
    EXPECT_TRUE(pronta.autorizada) << pronta.recusa << "\n" << servidor_->err();
    EXPECT_EQ(no_duplo(chave(f, outra)), 1u);
    // The six were still held when it was answered.
    EXPECT_FALSE(algum_pronto(retidas));
    EXPECT_EQ(p->retidas(), 6);

    p->abrir();
    for (auto& r : retidas) EXPECT_TRUE(r.get().autorizada);
  }
}

// At most three calls in flight: with three held at the double, a fourth,
// through any front end, is refused at once with the bound's text, and
// nothing of it is stored or sent.
class chamadas_limite_e2e : public chamadas_e2e {
 protected:
  chamadas_limite_e2e() : chamadas_e2e(R"("opt_max_chamadas_em_andamento": 3, "opt_max_envios_por_web_service": 3)") {}
};

TEST_F(chamadas_limite_e2e, chamada_alem_do_limite_recusada_de_imediato) {
  std::shared_ptr<sefaz::portao> p;
  auto retidas = segurar(frente::grpc, numeros(3), p);
  ASSERT_EQ(p->retidas(), 3);

  for (const frente f : frentes) {
    SCOPED_TRACE(nome(f));
    const std::uint32_t n = kanten::proximo_numero();
    const auto d = autorizar(f, n);
    EXPECT_FALSE(d.autorizada);
    EXPECT_EQ(d.recusa, limite_de_chamadas);
    if (f == frente::grpc) {
      EXPECT_EQ(d.status, ::grpc::StatusCode::RESOURCE_EXHAUSTED);
    }
    if (f == frente::legado) {
      EXPECT_EQ(d.status, ::grpc::StatusCode::OK);
    }
    EXPECT_EQ(no_duplo(chave(f, n)), 0u);
    EXPECT_EQ(linhas(chave(f, n)), 0);
  }
  EXPECT_FALSE(algum_pronto(retidas));
  EXPECT_EQ(p->retidas(), 3);
  EXPECT_NE(servidor_->err().find("Limite de 3 chamadas em andamento atingido"), std::string::npos);

  p->abrir();
  for (auto& r : retidas) EXPECT_TRUE(r.get().autorizada);
  // The bound holds calls in flight, not calls ever made.
  EXPECT_TRUE(autorizar(frente::kanten, kanten::proximo_numero()).autorizada);
}

// At most two exchanges in flight with one endpoint: with two held there, an
// authorisation through any front end, and a cancellation, is refused at
// once naming the endpoint; nothing of them reaches the double and nothing
// is stored, the document to cancel stays authorised; a query, which sends
// nothing, is answered meanwhile. A refused authorisation does none of its
// work: one of a company the server does not hold is refused the same way,
// before the company is looked for, its certificate read or the document
// signed; and no line is written per refusal, the bound's summary standing
// for them.
class chamadas_web_service_cheio_e2e : public chamadas_e2e {
 protected:
  chamadas_web_service_cheio_e2e() : chamadas_e2e(cheio()) {}

  // Documents held at the double through a whole table must not meet the
  // exchange's time-out on busy processors, where a table has taken 30 s:
  // one that did would free its place to the next in line out of its turn.
  // The gates and the clients' deadlines give up after a minute.
  static opcoes_servidor cheio() {
    auto o = opcoes(R"("opt_max_envios_por_web_service": 2)");
    o.timeout_nfe_ms = 60000;
    return o;
  }

  // A document whose answer the double holds until its gate opens.
  struct documento {
    std::uint32_t numero = 0;
    std::shared_ptr<sefaz::portao> portao;
    std::atomic<int> recusas{0};
    std::future<desfecho> fim;
  };
  std::map<std::string, documento> documentos(frente f, std::initializer_list<const char*> nomes) {
    std::map<std::string, documento> docs;
    for (const char* n : nomes) {
      auto& d = docs[n];
      d.numero = kanten::proximo_numero();
      d.portao = reter({chave(f, d.numero)});
    }
    return docs;
  }
  // Sends the document again 50 ms after each refusal while its endpoint
  // refuses it.
  void insistir(frente f, documento& d) {
    d.fim = std::async(std::launch::async, [this, f, &d] {
      const auto fim = std::chrono::steady_clock::now() + 60s;
      for (;;) {
        auto r = autorizar(f, d.numero, 60s);
        if (r.recusa.rfind(limite_de_envios, 0) != 0 || std::chrono::steady_clock::now() > fim) return r;
        ++d.recusas;
        std::this_thread::sleep_for(50ms);
      }
    });
  }
};

TEST_F(chamadas_web_service_cheio_e2e, envio_a_web_service_cheio_recusado_nomeando_o_endereco) {
  const std::uint32_t a_cancelar = kanten::proximo_numero();
  ASSERT_TRUE(autorizar(frente::grpc, a_cancelar).autorizada) << servidor_->err();
  const std::string k_cancelar = chave(frente::grpc, a_cancelar);

  std::shared_ptr<sefaz::portao> p;
  auto retidas = segurar(frente::grpc, numeros(2), p);
  ASSERT_EQ(p->retidas(), 2);
  const std::string texto =
      std::string(limite_de_envios) + " (https://localhost:" + std::to_string(m.sefaz().porta()) + ")";

  const std::size_t log_antes = servidor_->err().size();
  const std::string sem_cadastro = kanten::cnpj_valido(998877665);
  std::vector<std::string> recusadas;
  for (const frente f : frentes)
    for (const char* cnpj : {pedidos::cnpj_mundo, sem_cadastro.c_str()}) {
      SCOPED_TRACE(std::string(nome(f)) + " " + cnpj);
      const std::uint32_t n = kanten::proximo_numero();
      const auto d = autorizar(f, n, 60s, estado::sp, cnpj);
      EXPECT_FALSE(d.autorizada);
      EXPECT_EQ(d.recusa, texto);
      if (f == frente::grpc) {
        EXPECT_EQ(d.status, ::grpc::StatusCode::RESOURCE_EXHAUSTED);
      }
      const std::string k = chave(f, n, estado::sp, cnpj);
      EXPECT_EQ(no_duplo(k), 0u);
      EXPECT_EQ(linhas(k), 0);
      recusadas.push_back(k);
    }

  doce::Cancelar cancelada;
  const auto st =
      chamar(servidor_->porta_grpc(), &DOCe::Cancelar, pedidos::pedido_cancelar(k_cancelar), cancelada, 30s);
  EXPECT_EQ(st.error_code(), ::grpc::StatusCode::RESOURCE_EXHAUSTED);
  EXPECT_EQ(st.error_message(), texto);
  EXPECT_FALSE(m.sefaz().cancelada(k_cancelar));
  EXPECT_EQ(requisicoes(m.sefaz(), sefaz::servico::evento, {k_cancelar}), 0u);
  EXPECT_EQ(m.xml_guardado("xml_envio_cancelamento", k_cancelar), "");
  recusadas.push_back(k_cancelar);

  const std::string log = servidor_->err().substr(log_antes);
  for (const auto& k : recusadas) EXPECT_EQ(log.find(k), std::string::npos) << k << "\n" << log;
  EXPECT_EQ(log.find("não possui cadastro"), std::string::npos) << log;
  EXPECT_NE(servidor_->err().find("Limite de 2 envios em andamento atingido no web service https://localhost:" +
                                  std::to_string(m.sefaz().porta())),
            std::string::npos);

  tovra::grpc::request::doce::ConsultarDocumentoEletronico consulta;
  consulta.set_cnpj(pedidos::cnpj_mundo);
  consulta.set_chave(k_cancelar);
  doce::ConsultarDocumentoEletronico consultada;
  ASSERT_TRUE(chamar(servidor_->porta_grpc(), &DOCe::ConsultarDocumentoEletronico, consulta, consultada, 30s).ok());
  EXPECT_EQ(consultada.documento().situacao(), tovra::grpc::data::SITUACAO_AUTORIZADO);
  EXPECT_FALSE(algum_pronto(retidas));

  p->abrir();
  for (auto& r : retidas) EXPECT_TRUE(r.get().autorizada);
  EXPECT_EQ(chamar(servidor_->porta_grpc(), &DOCe::Cancelar, pedidos::pedido_cancelar(k_cancelar), cancelada, 30s)
                .error_code(),
            ::grpc::StatusCode::OK);
  EXPECT_TRUE(m.sefaz().cancelada(k_cancelar));
}

// A full endpoint serves the documents it refused in their turn, through
// the current gRPC API and kanten (the legacy API's door is the current
// one's): with two held at the double, documents A, B and C are
// refused in that order and sent again 50 ms after each refusal; each place that frees
// goes to the one refused first, and the client whose document was just
// answered, sending its next one at once, takes no place ahead of those
// that waited: its new document waits behind them, its refusal held for the
// pace (on busy processors) or not, whichever of theirs are held. Each row frees the place
// of the document it names and tells which enters then; the others are
// still refused.
TEST_F(chamadas_web_service_cheio_e2e, recusados_entram_na_ordem_em_que_esperaram) {
  struct linha {
    const char* libera;
    // The next document of the client whose document was answered.
    const char* seguinte;
    const char* entra;
  };
  const linha tabela[] = {
      {"h1", "n1", "a"}, {"h2", "n2", "b"}, {"a", nullptr, "c"}, {"b", nullptr, "n1"}, {"c", nullptr, "n2"},
  };
  for (const frente f : {frente::grpc, frente::kanten}) {
    SCOPED_TRACE(nome(f));
    auto docs = documentos(f, {"h1", "h2", "a", "b", "c", "n1", "n2"});
    const auto insistir = [&](documento& d) { this->insistir(f, d); };
    // Those that entered so far, in order; those still waiting are not at the double.
    std::vector<std::string> entraram{"h1", "h2"};
    const auto ninguem_mais = [&] {
      for (auto& [nome_doc, d] : docs) {
        if (std::find(entraram.begin(), entraram.end(), nome_doc) == entraram.end() && d.fim.valid()) {
          EXPECT_EQ(d.portao->retidas(), 0) << nome_doc << " entered out of its turn";
        }
      }
    };
    for (const char* n : {"h1", "h2"}) {
      insistir(docs[n]);
      ASSERT_TRUE(docs[n].portao->esperar_retidas(1)) << servidor_->err();
    }
    for (const char* n : {"a", "b", "c"}) {
      insistir(docs[n]);
      ASSERT_TRUE(esperar([&] { return docs[n].recusas.load() > 0; })) << n;
    }
    // Sent again: a document refused once and never again waits for nothing.
    for (const char* n : {"a", "b", "c"}) ASSERT_TRUE(esperar([&] { return docs[n].recusas.load() > 1; })) << n;
    for (const auto& l : tabela) {
      SCOPED_TRACE(l.entra);
      auto& liberado = docs[l.libera];
      liberado.portao->abrir();
      const auto r = liberado.fim.get();
      EXPECT_TRUE(r.autorizada) << r.recusa;
      if (l.seguinte != nullptr) insistir(docs[l.seguinte]);
      ASSERT_TRUE(docs[l.entra].portao->esperar_retidas(1)) << servidor_->err();
      if (l.seguinte != nullptr) {
        ASSERT_TRUE(esperar([&] { return docs[l.seguinte].recusas.load() > 1; })) << l.seguinte;
      }
      entraram.push_back(l.entra);
      // The others keep being refused meanwhile.
      std::this_thread::sleep_for(150ms);
      ninguem_mais();
      if (l.seguinte != nullptr) {
        EXPECT_GT(docs[l.seguinte].recusas.load(), 0) << l.seguinte;
      }
    }
    for (const char* n : {"n1", "n2"}) {
      docs[n].portao->abrir();
      EXPECT_TRUE(docs[n].fim.get().autorizada) << n;
    }
    for (const char* n : {"a", "b", "c", "n1", "n2"}) EXPECT_GT(docs[n].recusas.load(), 0) << n;
  }
}

// A place never waits for a client that is away, through the current gRPC
// API and kanten: with two held at the double, a is refused, sent again a
// second later and refused again, and its client then stays away; b and c,
// refused after it, are sent again 50 ms after each refusal. The place h1
// frees goes to b at once, not after waiting for a (a place kept for a
// client that came back after a second would wait for it about that long,
// twice). Back, a is held at the door and takes the next place, that of h2,
// ahead of c; b's then goes to c.
TEST_F(chamadas_web_service_cheio_e2e, a_vaga_nao_espera_o_cliente_longe) {
  for (const frente f : {frente::grpc, frente::kanten}) {
    SCOPED_TRACE(nome(f));
    auto docs = documentos(f, {"h1", "h2", "a", "b", "c"});
    const auto insistir = [&](documento& d) { this->insistir(f, d); };
    for (const char* n : {"h1", "h2"}) {
      insistir(docs[n]);
      ASSERT_TRUE(docs[n].portao->esperar_retidas(1)) << servidor_->err();
    }
    for (int i = 0; i < 2; ++i) {
      if (i > 0) std::this_thread::sleep_for(1s);
      const auto r = autorizar(f, docs["a"].numero, 60s);
      ASSERT_EQ(r.recusa.rfind(limite_de_envios, 0), 0u) << r.recusa;
    }
    for (const char* n : {"b", "c"}) {
      insistir(docs[n]);
      ASSERT_TRUE(esperar([&] { return docs[n].recusas.load() > 1; })) << n;
    }

    docs["h1"].portao->abrir();
    EXPECT_TRUE(docs["h1"].fim.get().autorizada);
    EXPECT_TRUE(docs["b"].portao->esperar_retidas(1, 800ms)) << "the place waited for a, away";
    ASSERT_TRUE(docs["b"].portao->esperar_retidas(1)) << servidor_->err();
    EXPECT_EQ(docs["a"].portao->retidas(), 0);

    // a is back: the next place is its, though c comes back within moments.
    insistir(docs["a"]);
    std::this_thread::sleep_for(150ms);
    docs["h2"].portao->abrir();
    EXPECT_TRUE(docs["h2"].fim.get().autorizada);
    ASSERT_TRUE(docs["a"].portao->esperar_retidas(1)) << servidor_->err();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(docs["c"].portao->retidas(), 0) << "c entered ahead of a";

    docs["b"].portao->abrir();
    EXPECT_TRUE(docs["b"].fim.get().autorizada);
    ASSERT_TRUE(docs["c"].portao->esperar_retidas(1)) << servidor_->err();
    for (const char* n : {"a", "c"}) {
      docs[n].portao->abrir();
      EXPECT_TRUE(docs[n].fim.get().autorizada) << n;
    }
  }
}

// The endpoint's place is taken from the beginning of the document's text,
// before it is read whole: with the endpoint full, an XML cut short after
// its ide is refused for the endpoint through every front end that takes
// XML, its reading never reaching the cut; with room there, the same text is
// refused as the XML it is.
TEST_F(chamadas_web_service_cheio_e2e, endpoint_cheio_recusa_antes_de_ler_o_xml_inteiro) {
  auto cortado = [](std::string xml) { return xml.substr(0, xml.size() - std::string("</NFe>").size()); };
  auto pedir = [&](frente f, std::uint32_t n) {
    desfecho d;
    switch (f) {
      case frente::grpc: {
        auto pedido = pedidos::pedido_autorizar(modelo::nfe, n);
        pedido.set_xml(cortado(pedido.xml()));
        doce::AutorizarXml out;
        const auto st = chamar(servidor_->porta_grpc(), &DOCe::AutorizarXml, pedido, out, 30s);
        d.status = st.error_code();
        d.recusa = st.error_message();
        break;
      }
      case frente::legado: {
        auto pedido = pedidos::pedido_autorizar_legado(modelo::nfe, n);
        pedido.set_xml(cortado(pedido.xml()));
        TOVRA::Grpc::Message::RespostaAutorizacao out;
        d.status = chamar(servidor_->porta_legado(), &NFe::Autorizar, pedido, out, 30s).error_code();
        if (out.has_erro()) d.recusa = out.erro().mensagem();
        break;
      }
      case frente::kanten: {
        auto pedido = pd::autorizar_xml_nfe(pedidos::cnpj_mundo, n);
        auto& r = std::get<9>(pedido);
        const std::string texto = cortado(std::string(r.xml.begin(), r.xml.end()));
        r.xml.assign(texto.begin(), texto.end());
        auto c = kanten_client::conectar(servidor_->porta_kanten());
        if (!c || !c->handshake(kanten::versao_mais_nova)) break;
        const auto resposta = kanten::trocar(*c, pedido, kanten::versao_mais_nova);
        if (resposta && resposta->como<84>()) d.recusa = resposta->como<84>()->texto;
        break;
      }
    }
    return d;
  };
  std::shared_ptr<sefaz::portao> p;
  auto retidas = segurar(frente::grpc, numeros(2), p);
  ASSERT_EQ(p->retidas(), 2);
  const std::string texto =
      std::string(limite_de_envios) + " (https://localhost:" + std::to_string(m.sefaz().porta()) + ")";
  for (const frente f : frentes) {
    SCOPED_TRACE(nome(f));
    const auto d = pedir(f, kanten::proximo_numero());
    EXPECT_EQ(d.recusa, texto);
  }
  p->abrir();
  for (auto& r : retidas) EXPECT_TRUE(r.get().autorizada);
  // Each front end's own refusal of a text that does not read.
  const std::pair<frente, const char*> lidas[] = {{frente::grpc, "Erro ao construir XML de requisição"},
                                                  {frente::legado, "Erro desconhecido"},
                                                  {frente::kanten, "Falha na leitura do XML"}};
  for (const auto& [f, recusa] : lidas) {
    SCOPED_TRACE(nome(f));
    EXPECT_EQ(pedir(f, kanten::proximo_numero()).recusa, recusa);
  }
}

// SP and AM served at one host, AM's addresses under a prefix: two AM
// authorisations held at the double fill AM's endpoint, and through every
// front end an SP authorisation is answered meanwhile while a third AM one is
// refused at once naming the web service's address, nothing of it sent or
// stored.
class chamadas_dois_estados_e2e : public chamadas_web_service_cheio_e2e {
 protected:
  void gravar_arquivos() override { m.gravar_arquivos_programa_sp_am(); }
};

TEST_F(chamadas_dois_estados_e2e, estados_num_mesmo_endereco_tem_limites_separados) {
  std::shared_ptr<sefaz::portao> p;
  auto retidas = segurar(frente::grpc, numeros(2), p, estado::am);
  ASSERT_EQ(p->retidas(), 2);
  const std::string texto =
      std::string(limite_de_envios) + " (https://localhost:" + std::to_string(m.sefaz().porta()) + ")";

  for (const frente f : frentes) {
    SCOPED_TRACE(nome(f));
    const std::uint32_t sp = kanten::proximo_numero();
    const auto autorizada = autorizar(f, sp, 30s);
    EXPECT_TRUE(autorizada.autorizada) << autorizada.recusa << "\n" << servidor_->err();
    EXPECT_EQ(no_duplo(chave(f, sp)), 1u);

    const std::uint32_t am = kanten::proximo_numero();
    const auto recusada = autorizar(f, am, 30s, estado::am);
    EXPECT_FALSE(recusada.autorizada);
    EXPECT_EQ(recusada.recusa, texto);
    EXPECT_EQ(no_duplo(chave(f, am, estado::am)), 0u);
    EXPECT_EQ(linhas(chave(f, am, estado::am)), 0);
  }
  EXPECT_FALSE(algum_pronto(retidas));

  p->abrir();
  for (auto& r : retidas) EXPECT_TRUE(r.get().autorizada);
}

// The exchanges of all endpoints together take at most their share of the
// calls (18 of 20, a tenth kept), the rest kept for the calls that make
// none: with SP's and AM's services silent and their four endpoints (two
// states, two models) holding that share, another authorisation is refused
// at once, naming its endpoint when that is full and the share otherwise,
// while the server's status, a consultation of a stored document and the
// print-service polls of both front ends are answered.
class chamadas_envios_juntos_e2e : public chamadas_e2e {
 protected:
  chamadas_envios_juntos_e2e()
      : chamadas_e2e(R"("opt_max_chamadas_em_andamento": 20, "opt_max_envios_por_web_service": 5)") {}
  void gravar_arquivos() override { m.gravar_arquivos_programa_sp_am(); }
  void TearDown() override {
    m.sefaz().limpar_latencias();
    chamadas_e2e::TearDown();
  }

  // An authorisation of the current API of the state's company.
  std::future<desfecho> autorizar_em(modelo md, estado uf) const {
    const std::uint32_t numero = kanten::proximo_numero();
    return std::async(std::launch::async, [this, md, uf, numero] {
      desfecho d;
      doce::AutorizarXml out;
      const auto st = chamar(servidor_->porta_grpc(), &DOCe::AutorizarXml,
                             pedidos::pedido_autorizar(md, numero, cnpj_de(uf), uf), out, 60s);
      d.status = st.error_code();
      d.autorizada = st.ok() && out.codigo_resposta() == 100;
      d.recusa = st.error_message();
      return d;
    });
  }
};

TEST_F(chamadas_envios_juntos_e2e, chamadas_sem_envio_respondidas_com_todos_os_endpoints_cheios) {
  const std::uint32_t guardado = kanten::proximo_numero();
  ASSERT_TRUE(autorizar(frente::grpc, guardado).autorizada) << servidor_->err();

  m.sefaz().definir_latencia({sefaz::servico::autorizacao, {}, sefaz::latencia::silencio()});
  struct grupo {
    modelo md;
    estado uf;
    int chamadas;
  };
  constexpr grupo grupos[] = {{modelo::nfe, estado::sp, 5},
                              {modelo::nfce, estado::sp, 5},
                              {modelo::nfe, estado::am, 5},
                              {modelo::nfce, estado::am, 3}};
  std::vector<std::future<desfecho>> retidas;
  int esperadas = 0;
  for (const auto& g : grupos) {
    for (int i = 0; i < g.chamadas; ++i) retidas.push_back(autorizar_em(g.md, g.uf));
    esperadas += g.chamadas;
    ASSERT_TRUE(esperar([&] { return m.sefaz().silenciadas() == esperadas; }))
        << m.sefaz().silenciadas() << " of " << esperadas << "\n"
        << servidor_->err();
  }
  EXPECT_FALSE(algum_pronto(retidas));

  const std::string texto_endpoint =
      std::string(limite_de_envios) + " (https://localhost:" + std::to_string(m.sefaz().porta()) + ")";
  const struct {
    modelo md;
    estado uf;
    std::string recusa;
  } recusas[] = {
      {modelo::nfce, estado::am, "O servidor atingiu o limite de envios em andamento à receita; nada foi enviado"},
      {modelo::nfe, estado::sp, texto_endpoint},
  };
  for (const auto& r : recusas) {
    const auto d = autorizar_em(r.md, r.uf).get();
    EXPECT_FALSE(d.autorizada);
    EXPECT_EQ(d.status, ::grpc::StatusCode::RESOURCE_EXHAUSTED);
    EXPECT_EQ(d.recusa, r.recusa);
  }
  EXPECT_EQ(m.sefaz().silenciadas(), 18);

  tovra::grpc::response::info::ObterStatus status;
  const auto st_status = chamar(servidor_->porta_grpc(), &tovra::grpc::service::Info::Stub::ObterStatus,
                                tovra::grpc::request::info::ObterStatus(), status, 30s);
  EXPECT_TRUE(st_status.ok()) << st_status.error_message();
  EXPECT_EQ(status.status_size(), 2);

  tovra::grpc::request::doce::ConsultarDocumentoEletronico consulta;
  consulta.set_cnpj(pedidos::cnpj_mundo);
  consulta.set_chave(chave(frente::grpc, guardado));
  doce::ConsultarDocumentoEletronico consultada;
  const auto st_consulta =
      chamar(servidor_->porta_grpc(), &DOCe::ConsultarDocumentoEletronico, consulta, consultada, 30s);
  EXPECT_TRUE(st_consulta.ok()) << st_consulta.error_message();
  EXPECT_EQ(consultada.documento().situacao(), tovra::grpc::data::SITUACAO_AUTORIZADO);

  // Nothing to print: each poll answered with no job.
  for (const frente f : {frente::grpc, frente::kanten}) EXPECT_EQ(consultar_print_service(f), 0) << nome(f);
  EXPECT_FALSE(algum_pronto(retidas));

  m.sefaz().falar();
  for (auto& f : retidas) {
    const auto d = f.get();
    EXPECT_TRUE(d.autorizada) << d.recusa;
  }
}

// One session of each database: a print-service poll that hands a job out
// settles its claim once its reply went out (on the kanten runner's thread,
// on the gRPC polling thread), and the thread gives the session back after
// it, so that the next authorisation finds it at once rather than after the
// bounded wait, as a failure.
class chamadas_uma_sessao_e2e : public chamadas_e2e {
 protected:
  void gravar_arquivos() override {
    m.gravar_arquivos_programa();
    auto entrada = [](const fresh_database& b) {
      std::string e = cancelamento::entrada_banco(b);
      return e.insert(e.size() - 1, R"(, "opt_max_conexoes": 1)");
    };
    const auto arquivo = cancelamento::diretorio_configuracao() / "database.json";
    std::filesystem::remove(arquivo);
    test::write_file(arquivo, R"({"version": 1, "kind": "database", "main_database": )" + entrada(m.base_principal()) +
                                  R"(, "xml_database": )" + entrada(m.base_xml()) + "}");
  }

  // A print job of the document `numero`, authorised first.
  void imprimir(std::uint32_t numero) {
    ASSERT_TRUE(autorizar(frente::grpc, numero).autorizada) << servidor_->err();
    tovra::grpc::request::empresa::Imprimir r;
    r.set_cnpj(pedidos::cnpj_mundo);
    r.set_chave(chave(frente::grpc, numero));
    tovra::grpc::response::empresa::Imprimir out;
    ASSERT_TRUE(chamar(servidor_->porta_grpc(), &tovra::grpc::service::Empresa::Stub::Imprimir, r, out, 30s).ok());
  }
};

TEST_F(chamadas_uma_sessao_e2e, o_assentamento_do_print_service_devolve_a_sessao) {
  for (const frente f : {frente::kanten, frente::grpc}) {
    SCOPED_TRACE(nome(f));
    imprimir(kanten::proximo_numero());
    ASSERT_EQ(consultar_print_service(f), 1) << servidor_->err();
    // The claim is confirmed once the reply went out.
    ASSERT_TRUE(esperar([&] {
      return m.consultar(QStringLiteral("SELECT COUNT(*) FROM impressao WHERE data_reivindicacao IS NOT NULL OR "
                                        "enviou = 0"))
                 .toInt() == 0;
    })) << servidor_->err();
    const auto inicio = std::chrono::steady_clock::now();
    const auto d = autorizar(f, kanten::proximo_numero(), 30s);
    EXPECT_TRUE(d.autorizada) << d.recusa << "\n" << servidor_->err();
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 3s);
  }
}

// The registration of the key held by a lock on its doce_xml row until the
// client has gone (the current and legacy APIs' deadline passed, the kanten
// connection closed): once the lock goes, the call claims nothing, sends
// nothing, says so in a line with the key, and the row stays as its
// registration left it.
class chamadas_cliente_ausente_e2e : public chamadas_e2e {
 protected:
  // Sessions of the test's XML database inside a write of doce_xml, as one
  // waiting for the test's lock is.
  int esperando_trava() const {
    return m
        .consultar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '%1' AND "
                                  "INFO LIKE 'INSERT INTO doce_xml%'")
                       .arg(QString::fromStdString(m.base_xml().name())))
        .toInt();
  }
};

TEST_F(chamadas_cliente_ausente_e2e, cliente_que_desistiu_antes_do_envio_nada_envia) {
  for (const frente f : frentes) {
    SCOPED_TRACE(nome(f));
    const std::uint32_t n = kanten::proximo_numero();
    const std::string k = chave(f, n);
    auto trava = m.base_xml().connect();
    test::execute(trava.get(), "START TRANSACTION");
    test::execute(trava.get(), "INSERT INTO doce_xml (chave) VALUES ('" + k + "')");

    std::future<desfecho> chamada;
    std::optional<kanten_client> conexao;
    if (f == frente::kanten) {
      conexao = kanten_client::conectar(servidor_->porta_kanten());
      ASSERT_TRUE(conexao && conexao->handshake(kanten::versao_mais_nova));
      ASSERT_TRUE(conexao->enviar(kanten::pedido(pd::autorizar_nfe(pedidos::cnpj_mundo, n), kanten::versao_mais_nova)));
    } else {
      chamada = std::async(std::launch::async, [this, f, n] { return autorizar(f, n, 2s); });
    }
    ASSERT_TRUE(esperar([&] { return esperando_trava() == 1; })) << servidor_->err();
    if (f == frente::kanten) {
      conexao.reset();
    } else {
      const auto d = chamada.get();
      EXPECT_TRUE(desistiu(d)) << d.status << ": " << d.recusa;
      EXPECT_FALSE(d.autorizada);
      // The server counts the deadline from the request's arrival, a moment
      // after the client did.
      std::this_thread::sleep_for(500ms);
    }
    test::execute(trava.get(), "ROLLBACK");
    trava.reset();

    ASSERT_TRUE(esperar([&] { return linha_com(servidor_->err(), linha_nao_enviada, k); })) << servidor_->err();
    EXPECT_EQ(no_duplo(k), 0u);
    EXPECT_EQ(m.consultar(QStringLiteral("SELECT situacao FROM documento_eletronico WHERE chave = '%1'")
                              .arg(QString::fromStdString(k)))
                  .toInt(),
              1);
    EXPECT_EQ(m.consultar(QStringLiteral("SELECT tentativas_envio FROM documento_eletronico WHERE chave = '%1'")
                              .arg(QString::fromStdString(k)))
                  .toInt(),
              0);
  }
}

}  // namespace
}  // namespace tovra::test::sistema

namespace tovra::test::sistema {
namespace {

// Each new connection's TLS handshake held 4 s, as a slow proxy before the
// authority holds it: 20 authorisations of the current API whose deadline is
// 2 s and 10 of kanten whose connection closes at 2 s reach the double's
// door, yet none of their requests is written; each is logged as not sent
// and its document stays as its registration left it, never sent.
class chamadas_handshake_lento_e2e : public chamadas_e2e {};

TEST_F(chamadas_handshake_lento_e2e, cliente_que_desistiu_durante_o_handshake_nada_envia) {
  m.sefaz().segurar_handshake(4000ms);
  const int segurados = m.sefaz().handshakes_segurados();
  std::vector<std::string> chaves;
  std::vector<std::future<desfecho>> grpc;
  for (const auto n : numeros(20)) {
    chaves.push_back(chave(frente::grpc, n));
    grpc.push_back(std::async(std::launch::async, [this, n] { return autorizar(frente::grpc, n, 2s); }));
  }
  std::vector<kanten_client> conexoes;
  for (const auto n : numeros(10)) {
    chaves.push_back(chave(frente::kanten, n));
    auto c = kanten_client::conectar(servidor_->porta_kanten());
    ASSERT_TRUE(c && c->handshake(kanten::versao_mais_nova));
    ASSERT_TRUE(c->enviar(kanten::pedido(pd::autorizar_nfe(pedidos::cnpj_mundo, n), kanten::versao_mais_nova)));
    conexoes.push_back(std::move(*c));
  }
  std::this_thread::sleep_for(2s);
  conexoes.clear();
  for (auto& g : grpc) {
    const auto d = g.get();
    EXPECT_TRUE(desistiu(d)) << d.status << ": " << d.recusa;
    EXPECT_FALSE(d.autorizada);
  }
  ASSERT_TRUE(esperar([&] {
    const std::string log = servidor_->err();
    for (const auto& k : chaves)
      if (!linha_com(log, linha_nao_enviada, k)) return false;
    return true;
  })) << servidor_->err();
  EXPECT_GE(m.sefaz().handshakes_segurados(), segurados + 30);
  // Past the hold nothing of theirs comes after all.
  ASSERT_TRUE(esperar([&] { return m.sefaz().handshakes_em_espera() == 0; }));
  for (const auto& k : chaves) {
    SCOPED_TRACE(k);
    EXPECT_EQ(no_duplo(k), 0u);
    EXPECT_EQ(guardado(k), std::make_pair(registrado, 0));
  }
}

// The web service refusing connections, or dropping them: an authorisation
// through each front end and a cancellation are answered within the connect
// time-out that nothing was sent, naming the web service; nothing reaches
// the double, each document stays as before the send (an authorisation
// registered and never sent, an authorised document without a cancellation
// request), so that a point of sale may issue in contingency at once. Once
// the web service takes connections again each is sent once and authorised,
// and the cancellation goes.
class chamadas_sem_conexao_e2e : public chamadas_e2e {
 protected:
  chamadas_sem_conexao_e2e() : chamadas_e2e(R"("opt_timeout_conexao_receita_ms": 1000)") {}

  void nada_enviado_e_depois_autorizado(sefaz::sefaz_double::conexoes modo) {
    const auto autorizada = m.autorizar(modelo::nfe, kanten::proximo_numero());
    const std::string a_cancelar = autorizada.get_chave().toStdString();
    m.sefaz().definir_conexoes(modo);
    const std::string texto =
        std::string(nada_enviado) + " (https://localhost:" + std::to_string(m.sefaz().porta()) + ")";
    std::vector<std::pair<frente, std::uint32_t>> feitas;
    for (const frente f : frentes) {
      SCOPED_TRACE(nome(f));
      const std::uint32_t n = kanten::proximo_numero();
      const auto inicio = std::chrono::steady_clock::now();
      const auto d = autorizar(f, n, 30s);
      EXPECT_LT(std::chrono::steady_clock::now() - inicio, 3s);
      EXPECT_FALSE(d.autorizada);
      EXPECT_EQ(d.recusa, texto) << servidor_->err();
      if (f == frente::grpc) {
        EXPECT_EQ(d.status, ::grpc::StatusCode::CANCELLED);
      }
      EXPECT_EQ(no_duplo(chave(f, n)), 0u);
      EXPECT_EQ(guardado(chave(f, n)), std::make_pair(registrado, 0));
      feitas.emplace_back(f, n);
    }
    doce::Cancelar cancelada;
    auto st = chamar(servidor_->porta_grpc(), &DOCe::Cancelar, pedidos::pedido_cancelar(a_cancelar), cancelada, 30s);
    EXPECT_EQ(st.error_code(), ::grpc::StatusCode::CANCELLED);
    EXPECT_EQ(st.error_message(), texto);
    EXPECT_EQ(m.xml_guardado("xml_envio_cancelamento", a_cancelar), "");
    EXPECT_EQ(guardado(a_cancelar).first, autorizado);
    EXPECT_EQ(requisicoes(m.sefaz(), sefaz::servico::evento, {a_cancelar}), 0u);

    m.sefaz().definir_conexoes(sefaz::sefaz_double::conexoes::aceitas);
    for (const auto& [f, n] : feitas) {
      SCOPED_TRACE(nome(f));
      const auto d = autorizar(f, n, 30s);
      EXPECT_TRUE(d.autorizada) << d.recusa << "\n" << servidor_->err();
      EXPECT_EQ(no_duplo(chave(f, n)), 1u);
      EXPECT_EQ(guardado(chave(f, n)), std::make_pair(autorizado, 1));
    }
    st = chamar(servidor_->porta_grpc(), &DOCe::Cancelar, pedidos::pedido_cancelar(a_cancelar), cancelada, 30s);
    EXPECT_TRUE(st.ok()) << st.error_message();
    EXPECT_TRUE(m.sefaz().cancelada(a_cancelar));
  }
};

TEST_F(chamadas_sem_conexao_e2e, conexao_recusada_nada_envia_e_diz_que_nada_foi_enviado) {
  nada_enviado_e_depois_autorizado(sefaz::sefaz_double::conexoes::recusadas);
}

TEST_F(chamadas_sem_conexao_e2e, conexao_descartada_nada_envia_e_diz_que_nada_foi_enviado) {
  nada_enviado_e_depois_autorizado(sefaz::sefaz_double::conexoes::descartadas);
}

// A connection lost after the request went out (the double took it,
// authorised it and reset the connection without answering): the document
// is in doubt, sent once, and its client told the failure as it always was.
// A resolution whose consultation cannot connect leaves it in doubt as it
// was; once it can, the resolution finds it authorised, with no second send.
class chamadas_falha_depois_do_envio_e2e : public chamadas_e2e {
 protected:
  resposta_resolver resolver(const std::string& k) const {
    tovra::grpc::request::doce::ResolverDocumentoEletronico r;
    r.set_cnpj(pedidos::cnpj_mundo);
    r.set_chave(k);
    resposta_resolver out;
    out.status = chamar(servidor_->porta_grpc(), &DOCe::ResolverDocumentoEletronico, r, out.resposta, 30s);
    return out;
  }
};

TEST_F(chamadas_falha_depois_do_envio_e2e, falha_depois_do_envio_fica_em_duvida_e_e_resolvida) {
  std::vector<std::string> chaves;
  for (const frente f : frentes) {
    SCOPED_TRACE(nome(f));
    const std::uint32_t n = kanten::proximo_numero();
    const std::string k = chave(f, n);
    sefaz::cenario c;
    c.t = sefaz::cenario::tipo::reset;
    regra(m.sefaz(), sefaz::servico::autorizacao, k, c);
    const auto d = autorizar(f, n, 30s);
    EXPECT_FALSE(d.autorizada);
    EXPECT_EQ(d.recusa.find("nada foi enviado"), std::string::npos) << d.recusa;
    if (f != frente::legado) {
      EXPECT_EQ(d.recusa, falha_comunicacao);
    }
    EXPECT_EQ(no_duplo(k), 1u);
    EXPECT_TRUE(m.sefaz().protocolo_autorizacao(k).has_value());
    EXPECT_EQ(guardado(k), std::make_pair(enviado, 1));
    chaves.push_back(k);
  }

  m.sefaz().definir_conexoes(sefaz::sefaz_double::conexoes::recusadas);
  const auto sem_conexao = resolver(chaves.front());
  EXPECT_EQ(sem_conexao.status.error_code(), ::grpc::StatusCode::CANCELLED);
  EXPECT_EQ(sem_conexao.status.error_message(),
            std::string(nada_enviado) + " (https://localhost:" + std::to_string(m.sefaz().porta()) + ")");
  EXPECT_EQ(guardado(chaves.front()), std::make_pair(enviado, 1));

  m.sefaz().definir_conexoes(sefaz::sefaz_double::conexoes::aceitas);
  for (const auto& k : chaves) {
    SCOPED_TRACE(k);
    const auto r = resolver(k);
    ASSERT_TRUE(r.status.ok()) << r.status.error_message() << servidor_->err();
    EXPECT_EQ(r.resposta.situacao(), tovra::grpc::data::SITUACAO_AUTORIZADO);
    EXPECT_EQ(r.resposta.protocolo(), m.sefaz().protocolo_autorizacao(k).value_or("?"));
    EXPECT_EQ(no_duplo(k), 1u);
    EXPECT_EQ(guardado(k).first, autorizado);
  }
}

// An acknowledged batch whose receipt query cannot connect: the batch went,
// so the document stays received with its receipt, in doubt, and its client
// is told the failure of the exchange, never that nothing was sent; the
// resolution then finds it authorised, with no second send.
TEST_F(chamadas_falha_depois_do_envio_e2e, consulta_de_recibo_sem_conexao_deixa_o_lote_em_duvida) {
  const std::uint32_t n = kanten::proximo_numero();
  const std::string k = chave(frente::grpc, n);
  sefaz::cenario c;
  c.t = sefaz::cenario::tipo::assincrono;
  c.fechar_conexao = true;
  const auto p = sistema::reter(m.sefaz(), sefaz::servico::autorizacao, k, false, c);
  auto autorizacao = std::async(std::launch::async, [this, n] { return autorizar(frente::grpc, n, 30s); });
  ASSERT_TRUE(p->esperar_retidas()) << servidor_->err();
  m.sefaz().definir_conexoes(sefaz::sefaz_double::conexoes::recusadas);
  p->abrir();
  const auto d = autorizacao.get();
  EXPECT_FALSE(d.autorizada);
  EXPECT_EQ(d.status, ::grpc::StatusCode::CANCELLED);
  EXPECT_EQ(d.recusa, falha_comunicacao) << servidor_->err();
  EXPECT_EQ(no_duplo(k), 1u);
  EXPECT_EQ(guardado(k), std::make_pair(recebido, 1));

  m.sefaz().definir_conexoes(sefaz::sefaz_double::conexoes::aceitas);
  const auto r = resolver(k);
  ASSERT_TRUE(r.status.ok()) << r.status.error_message() << servidor_->err();
  EXPECT_EQ(r.resposta.situacao(), tovra::grpc::data::SITUACAO_AUTORIZADO);
  EXPECT_EQ(no_duplo(k), 1u);
  EXPECT_EQ(guardado(k).first, autorizado);
}

}  // namespace
}  // namespace tovra::test::sistema
