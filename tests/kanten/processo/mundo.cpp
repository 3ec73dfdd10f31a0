#include "kanten/processo/mundo.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "app/chamada/envios.h"
#include "app/chamada/trabalhadores.h"
#include "kanten/codec/corpos.h"
#include "kanten/codec/message_deserializer.h"
#include "kanten/connection.h"
#include "kanten/event/sendmessage.h"
#include "kanten/processo/frame.h"
#include "kanten/server.h"
#include "servico/base_sefaz.h"
#include "sql/value.h"
#include "nfe_exemplo.h"
#include "nota_exemplo.h"
#include "velk/io/context/runner.h"
#include "velk/xml/document.h"
#include "velk/launcher/launcher.h"

namespace tovra::test::kanten {

namespace {

namespace ak = tovra::app::kanten;
namespace ctx = velk::io::v6::context;
using std::chrono::milliseconds;

void exigir(bool ok, const char* o_que) {
  if (!ok) throw std::runtime_error(o_que);
}

// Enough descriptors for a thousand clients and their server ends.
void elevar_limite_de_arquivos() {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return;
  if (r.rlim_cur < r.rlim_max) {
    r.rlim_cur = r.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &r);
  }
}

// A test that ends half-way (a failed assertion) may leave calls in flight
// on the server's shared workers, which outlive the program's statics (the
// registries, the databases' pools, Qt's types): the program waits for them
// once its tests are over, before those go.
class espera_pelas_chamadas final : public testing::Environment {
 public:
  void TearDown() override {
    const auto& t = tovra::app::chamada::trabalhadores_chamadas();
    const auto ate = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (t.em_andamento() > 0 && std::chrono::steady_clock::now() < ate)
      std::this_thread::sleep_for(milliseconds(10));
  }
};

[[maybe_unused]] testing::Environment* const espera = testing::AddGlobalTestEnvironment(new espera_pelas_chamadas);

}  // namespace

std::int32_t indice_de(std::uint16_t versao) { return nk::indice_do_protocolo(versao).value(); }

struct servidor_kanten::estado {
  ctx::runner runner{milliseconds(50)};
  std::optional<ak::server> servidor;
  std::atomic<bool> rodando{true};
  std::vector<std::thread> trabalhadores;
};

servidor_kanten::servidor_kanten(int trabalhadores) : estado_(new estado) {
  elevar_limite_de_arquivos();
  ak::connection::configuracao c;
  c.espera = ctx::timeout(60000);
  ak::connection::definir_configuracao(c);
  exigir(estado_->runner.start().has_value(), "runner");
  auto criado = ak::server::criar(estado_->runner);
  exigir(criado.has_value(), "kanten server");
  estado_->servidor.emplace(std::move(criado).value());
  exigir(estado_->servidor->escutar({velk::network::v8::ipv4_protocol::address::from_loopback(), 0}).has_value(),
         "kanten listen");
  porta_ = estado_->servidor->endereco_local().value().port;
  // The processes run on the server's shared workers, as in the program;
  // the world's many-connection cases authorise at the double's one
  // endpoint, which takes as many exchanges as there are calls.
  tovra::app::chamada::envios_chamadas().definir_maximo(tovra::app::chamada::trabalhadores_chamadas().maximo());
  for (int i = 0; i < trabalhadores; ++i) {
    estado_->trabalhadores.emplace_back([this] {
      velk::core::v6::result::stack stack;
      velk::launcher::v6::thread_initialize(stack);
      while (estado_->rodando) {
        (void)estado_->runner.run();
        std::this_thread::sleep_for(milliseconds(1));
      }
    });
  }
}

servidor_kanten::~servidor_kanten() {
  if (estado_->servidor) (void)estado_->servidor->fechar();
  estado_->rodando = false;
  for (auto& t : estado_->trabalhadores) t.join();
  (void)estado_->runner.stop();
  estado_->servidor.reset();
  delete estado_;
}

kanten_client servidor_kanten::conectar(std::uint16_t versao) {
  auto c = kanten_client::conectar(porta_);
  exigir(c.has_value(), "kanten connect");
  exigir(c->handshake(versao), "kanten handshake");
  return std::move(*c);
}

void registrar_ambiente_nacional() {
  static const bool feito = [] {
    auto& servicos = mundo::obter().servicos();
    servico::carregar_registros(servicos.sefaz(), cancelamento::mundo::ufs_json(), {"AN"});
    return true;
  }();
  (void)feito;
}

std::string bytes_coluna(const QVariant& valor) {
  if (!valor.isValid() || valor.isNull()) return {};
  if (valor.userType() == qMetaTypeId<TOVRA::Sql::ByteVector>()) {
    const auto b = valor.value<TOVRA::Sql::ByteVector>();
    return std::string(b.begin(), b.end());
  }
  return valor.toByteArray().toStdString();
}

mundo& mundo::obter() {
  static mundo m;
  return m;
}

mundo::mundo() {
  (void)servicos();
  ak::processo::registrar_processos();
  servidor_ = std::make_unique<servidor_kanten>();
}

std::string pedido(const nk::message& mensagem, std::uint16_t versao) {
  nk::stream::buffer saida;
  auto escrito = tovra::network::event::sendmessage::write_message(saida, indice_de(versao), mensagem);
  exigir(escrito.has_value(), "request written");
  const auto b = saida.dados_saida();
  return std::string(static_cast<const char*>(b.data()), b.size());
}

std::optional<resposta> ler_resposta(kanten_client& cliente, std::uint16_t versao, milliseconds limite) {
  auto m = cliente.ler_mensagem(limite);
  if (!m) return std::nullopt;
  resposta r;
  r.tipo = m->first;
  r.corpo = m->second;
  const auto alternativa = nk::alternativa_do_tipo(r.tipo);
  if (!alternativa) return r;
  nk::detail::message_deserializer d(
      velk::io::v6::const_buffer(reinterpret_cast<const std::uint8_t*>(r.corpo.data()), r.corpo.size()),
      indice_de(versao));
  nk::message lida;
  if (nk::detail::ler_corpo(*alternativa, d, lida) && d.ok() && d.consumidos() == r.corpo.size())
    r.mensagem.emplace(std::move(lida));
  return r;
}

std::optional<resposta> trocar(kanten_client& cliente, const nk::message& mensagem, std::uint16_t versao,
                               milliseconds limite) {
  if (!cliente.enviar(pedido(mensagem, versao))) return std::nullopt;
  return ler_resposta(cliente, versao, limite);
}

std::uint32_t proximo_numero() {
  static std::atomic<std::uint32_t> n{5000};
  return n.fetch_add(1);
}

velk::erp::v10::erfb::chave_acesso chave_de(velk::erp::v10::erfb::modelo modelo, std::uint32_t numero) {
  tovra::test::nfe::opcoes o;
  o.modelo = modelo;
  o.numero = numero;
  return tovra::test::nfe::chave(o);
}

velk::erp::v10::fiscal::nota_fiscal nota(int itens, velk::erp::v10::erfb::modelo modelo, std::uint32_t numero) {
  auto n = tovra::test::nota::nota(itens, chave_de(modelo, numero).to_string());
  n.set_numero(numero);
  if (modelo == velk::erp::v10::erfb::modelo::nfce) n.set_modelo_emissor("65");
  return n;
}

std::vector<std::uint8_t> xml_documento(velk::erp::v10::erfb::modelo modelo, std::uint32_t numero, bool so_infnfe) {
  tovra::test::nfe::opcoes o;
  o.modelo = modelo;
  o.numero = numero;
  auto raiz = tovra::test::nfe::documento(o);
  velk::xml::v6::document doc;
  if (so_infnfe) {
    const auto* inf = raiz.find_child("infNFe");
    exigir(inf != nullptr, "infNFe");
    doc = velk::xml::v6::document(*inf);
  } else {
    doc = velk::xml::v6::document(std::move(raiz));
  }
  velk::core::v6::result::stack s;
  const auto bytes = doc.save(s);
  exigir(!s.failed(), "XML saved");
  return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
}

std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> entradas(
    const nk::response::lista_erros& lista) {
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> r;
  for (const auto& e : lista.erros) r.emplace_back(e.mensagem, e.argumentos);
  return r;
}

std::string cnpj_valido(std::uint64_t base) {
  std::string d = std::to_string(base % 1000000000000ULL);
  d.insert(0, 12 - d.size(), '0');
  auto digito = [&d](const std::vector<int>& pesos) {
    int soma = 0;
    for (std::size_t i = 0; i < pesos.size(); ++i) soma += (d[i] - '0') * pesos[i];
    const int resto = soma % 11;
    return static_cast<char>('0' + (resto < 2 ? 0 : 11 - resto));
  };
  d += digito({5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2});
  d += digito({6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2});
  return d;
}

std::optional<std::pair<int, std::string>> status_e_texto(const resposta& r) {
  if (r.corpo.size() < 5) return std::nullopt;
  const auto* b = reinterpret_cast<const unsigned char*>(r.corpo.data());
  const std::uint32_t n = (std::uint32_t{b[1]} << 24) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 8) | b[4];
  if (r.corpo.size() != 5 + std::size_t{n}) return std::nullopt;
  return std::make_pair(static_cast<int>(b[0]), r.corpo.substr(5));
}

std::string descrever(const std::optional<resposta>& r) {
  if (!r) return "no answer";
  std::string d = "type " + std::to_string(r->tipo);
  if (const auto* lista = r->como<84>()) {
    d += ": " + lista->texto;
    for (const auto& e : lista->erros) {
      d += " [" + e.mensagem;
      for (const auto& [nome, valor] : e.argumentos) d += " " + nome + "=" + valor;
      d += "]";
    }
    return d;
  }
  if (const auto lido = status_e_texto(*r)) return d + ": " + lido->second;
  return d;
}

void esperar_status(const std::optional<resposta>& r, std::uint16_t tipo, int byte_status, const std::string& texto) {
  ASSERT_TRUE(r.has_value()) << "no answer";
  ASSERT_EQ(r->tipo, tipo);
  const auto lido = status_e_texto(*r);
  ASSERT_TRUE(lido.has_value()) << "body is not a status and a text";
  EXPECT_EQ(lido->first, byte_status);
  EXPECT_EQ(lido->second, texto);
}

void esperar_lista(const std::optional<resposta>& r, const std::string& texto,
                   const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>& itens) {
  ASSERT_TRUE(r.has_value()) << "no answer";
  ASSERT_EQ(r->tipo, 87);
  const auto* lista = r->como<84>();
  ASSERT_NE(lista, nullptr);
  EXPECT_EQ(lista->texto, texto);
  EXPECT_EQ(entradas(*lista), itens);
}

}  // namespace tovra::test::kanten
