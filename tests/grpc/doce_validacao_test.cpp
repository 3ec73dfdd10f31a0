#include <gtest/gtest.h>

#include <grpcpp/grpcpp.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/util/data_hora.h"
#include "grpc/detail/conversoes.h"
#include "grpc/server.h"
#include "grpc/service/service_manager.h"
#include "nfe_exemplo.h"
#include "support/grpc_client.h"
#include "tovra/grpc/service/doce.grpc.pb.h"
#include "velk/core/converter_result_category.h"
#include "velk/xml/document.h"

// The DOCe fields that are refused before any operation runs: no database
// and no tax authority are reached on these paths.
namespace {

namespace app_grpc = tovra::app::grpc;
namespace req = tovra::grpc::request::doce;
namespace resp = tovra::grpc::response::doce;
using endpoint = tovra::configuration::type::service::endpoint;
using namespace std::chrono_literals;
using tovra::test::grpc::prazo;

class doce_validacao : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    servidor_ =
        new app_grpc::server(endpoint{0, 4, "127.0.0.1"}, std::make_unique<app_grpc::service::service_manager>());
    auto p = servidor_->start();
    ASSERT_TRUE(p.has_value());
    canal_ = new std::shared_ptr<::grpc::Channel>(tovra::test::grpc::canal(p.value()));
  }
  static void TearDownTestSuite() {
    delete canal_;
    delete servidor_;
  }
  static tovra::grpc::service::DOCe::Stub stub() { return tovra::grpc::service::DOCe::Stub(*canal_); }

  static inline app_grpc::server* servidor_ = nullptr;
  static inline std::shared_ptr<::grpc::Channel>* canal_ = nullptr;
};

const std::string cnpj_valido = "11222333000181";
std::string chave_valida() { return tovra::test::nfe::chave({}).to_string(); }
std::string xml_valido() {
  velk::core::v6::result::stack s;
  return std::string(velk::xml::v6::document(tovra::test::nfe::documento({})).save(s).to_string_view());
}

TEST_F(doce_validacao, autorizar_xml_refused_fields) {
  struct caso {
    const char* nome;
    std::string cnpj, chave;
    int versao;
    std::string xml;
    const char* mensagem;
  };
  const std::string k = chave_valida();
  const caso casos[] = {
      {"cnpj vazio", "", k, 1, xml_valido(), "CNPJ inválido"},
      {"cnpj com dígito errado", "11222333000182", k, 1, xml_valido(), "CNPJ inválido"},
      {"cnpj ruim vence os demais", "abc", "1", 0, "<", "CNPJ inválido"},
      {"chave curta", cnpj_valido, k.substr(1), 1, xml_valido(), "Chave de acesso inválida"},
      {"chave com letra", cnpj_valido, "A" + k.substr(1), 1, xml_valido(), "Chave de acesso inválida"},
      {"chave ruim vence a versão", cnpj_valido, "123", 0, xml_valido(), "Chave de acesso inválida"},
      {"versão não informada, NF-e também", cnpj_valido, k, 0, xml_valido(), "Versão do QrCode inválida"},
      {"versão fora da enumeração", cnpj_valido, k, 4, xml_valido(), "Versão do QrCode inválida"},
      {"versão negativa", cnpj_valido, k, -1, xml_valido(), "Versão do QrCode inválida"},
      {"xml vazio", cnpj_valido, k, 3, "", "Erro ao construir XML de requisição"},
      {"xml truncado", cnpj_valido, k, 2, "<NFe><infNFe>", "Erro ao construir XML de requisição"},
  };
  auto s = stub();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ::grpc::ClientContext ctx;
    prazo(ctx);
    req::AutorizarXml r;
    r.set_cnpj(c.cnpj);
    r.set_chave(c.chave);
    r.set_versao_qrcode(static_cast<req::AutorizarXml::VersaoQrcode>(c.versao));
    r.set_xml(c.xml);
    resp::AutorizarXml out;
    const auto status = s.AutorizarXml(&ctx, r, &out);
    EXPECT_EQ(status.error_code(), ::grpc::StatusCode::INVALID_ARGUMENT);
    EXPECT_EQ(status.error_message(), c.mensagem);
  }
}

TEST_F(doce_validacao, cancelar_refused_fields) {
  struct caso {
    const char* nome;
    std::string cnpj, chave;
    const char* substituta;
    const char* mensagem;
  };
  const std::string k = chave_valida();
  const caso casos[] = {
      {"cnpj", "1122233300018", k, nullptr, "CNPJ inválido"},
      {"chave", cnpj_valido, "0" + k, nullptr, "Chave inválida"},
      {"chave vazia", cnpj_valido, "", nullptr, "Chave inválida"},
      {"substituta", cnpj_valido, k, "123", "Chave substituta inválida"},
      {"substituta vazia mas presente", cnpj_valido, k, "", "Chave substituta inválida"},
  };
  auto s = stub();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ::grpc::ClientContext ctx;
    prazo(ctx);
    req::Cancelar r;
    r.set_cnpj(c.cnpj);
    r.set_chave(c.chave);
    r.set_justificativa("Cancelamento por erro de digitação");
    if (c.substituta) r.mutable_chave_substituta()->set_value(c.substituta);
    resp::Cancelar out;
    const auto status = s.Cancelar(&ctx, r, &out);
    EXPECT_EQ(status.error_code(), ::grpc::StatusCode::INVALID_ARGUMENT);
    EXPECT_EQ(status.error_message(), c.mensagem);
  }
}

TEST_F(doce_validacao, nfe_event_refused_fields) {
  const std::string k = chave_valida();
  auto s = stub();
  const auto carta = [&](auto ajuste) {
    req::CartaCorrecao r;
    r.set_cnpj(cnpj_valido);
    r.set_chave(k);
    r.set_data_evento("2024-05-10");
    r.set_hora_evento("14:30:00");
    r.set_fuso_evento(static_cast<std::uint32_t>(-10800));
    r.set_numero_sequencial(1);
    r.set_correcao("Correção do endereço do destinatário");
    ajuste(r);
    ::grpc::ClientContext ctx;
    prazo(ctx);
    resp::CartaCorrecao out;
    return s.CartaCorrecao(&ctx, r, &out);
  };
  const auto insucesso = [&](auto ajuste) {
    req::InsucessoEntregaNfe r;
    r.set_cnpj(cnpj_valido);
    r.set_chave(k);
    r.set_numero_sequencial(1);
    r.set_motivo(req::InsucessoEntregaNfe::MOTIVO_OUTROS);
    ajuste(r);
    ::grpc::ClientContext ctx;
    prazo(ctx);
    resp::InsucessoEntregaNfe out;
    return s.InsucessoEntregaNfe(&ctx, r, &out);
  };
  const auto cancelar = [&](auto ajuste) {
    req::CancelarInsucessoEntregaNfe r;
    r.set_cnpj(cnpj_valido);
    r.set_chave(k);
    r.set_numero_sequencial(1);
    ajuste(r);
    ::grpc::ClientContext ctx;
    prazo(ctx);
    resp::CancelarInsucessoEntregaNfe out;
    return s.CancelarInsucessoEntregaNfe(&ctx, r, &out);
  };
  struct caso {
    const char* nome;
    ::grpc::Status status;
    const char* mensagem;
  };
  const caso casos[] = {
      {"carta cnpj", carta([](auto& r) {
         r.set_cnpj("1");
         r.set_chave("2");
       }),
       "CNPJ inválido"},
      {"carta chave", carta([](auto& r) { r.set_chave("352405"); }), "Chave de acesso inválida"},
      {"carta data", carta([](auto& r) { r.set_data_evento("10/05/2024"); }), "Argumento inválido: data_evento"},
      {"carta hora sem segundos", carta([](auto& r) { r.set_hora_evento("14:30"); }),
       "Argumento inválido: hora_evento"},
      {"carta fuso", carta([](auto& r) { r.set_fuso_evento(90000); }), "Argumento inválido: fuso_evento"},
      {"carta sequencial 256", carta([](auto& r) { r.set_numero_sequencial(256); }),
       "Argumento inválido: numero_sequencial"},
      {"insucesso cnpj", insucesso([](auto& r) { r.set_cnpj(""); }), "CNPJ inválido"},
      {"insucesso chave antes do motivo", insucesso([](auto& r) {
         r.set_chave("x");
         r.set_motivo(req::InsucessoEntregaNfe::MOTIVO_UNKNOWN);
       }),
       "Chave de acesso inválida"},
      {"insucesso motivo 0", insucesso([](auto& r) { r.set_motivo(req::InsucessoEntregaNfe::MOTIVO_UNKNOWN); }),
       "Motivo inválido"},
      {"insucesso motivo 5", insucesso([](auto& r) { r.set_motivo(static_cast<req::InsucessoEntregaNfe::Motivo>(5)); }),
       "Motivo inválido"},
      {"insucesso motivo -1",
       insucesso([](auto& r) { r.set_motivo(static_cast<req::InsucessoEntregaNfe::Motivo>(-1)); }), "Motivo inválido"},
      {"insucesso sequencial 257", insucesso([](auto& r) { r.set_numero_sequencial(257); }),
       "Argumento inválido: numero_sequencial"},
      {"insucesso tentativa 65536", insucesso([](auto& r) { r.mutable_numero_tentativa_entrega()->set_value(65536); }),
       "Argumento inválido: numero_tentativa_entrega"},
      {"insucesso fator 70000", insucesso([](auto& r) { r.mutable_latitude_gps()->set_fator(70000); }),
       "Argumento inválido: latitude_gps"},
      {"insucesso fator longitude", insucesso([](auto& r) { r.mutable_longitude_gps()->set_fator(65536); }),
       "Argumento inválido: longitude_gps"},
      {"cancelar cnpj", cancelar([](auto& r) { r.set_cnpj("11.222.333/0001-8"); }), "CNPJ inválido"},
      {"cancelar chave", cancelar([](auto& r) { r.set_chave(""); }), "Chave de acesso inválida"},
      {"cancelar sequencial 300", cancelar([](auto& r) { r.set_numero_sequencial(300); }),
       "Argumento inválido: numero_sequencial"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(c.status.error_code(), ::grpc::StatusCode::INVALID_ARGUMENT);
    EXPECT_EQ(c.status.error_message(), c.mensagem);
  }
}

TEST_F(doce_validacao, query_and_resolution_refused_fields) {
  const std::string k = chave_valida();
  auto s = stub();
  const auto consultar = [&](std::string cnpj, std::string chave) {
    req::ConsultarDocumentoEletronico r;
    r.set_cnpj(cnpj);
    r.set_chave(chave);
    ::grpc::ClientContext ctx;
    prazo(ctx);
    resp::ConsultarDocumentoEletronico out;
    return s.ConsultarDocumentoEletronico(&ctx, r, &out);
  };
  const auto ultimo = [&](std::string cnpj, int modelo) {
    req::ConsultarUltimoDocumentoEletronico r;
    r.set_cnpj(cnpj);
    r.set_modelo(static_cast<tovra::grpc::data::Modelo>(modelo));
    ::grpc::ClientContext ctx;
    prazo(ctx);
    resp::ConsultarUltimoDocumentoEletronico out;
    return s.ConsultarUltimoDocumentoEletronico(&ctx, r, &out);
  };
  const auto filtros = [&](std::string cnpj, int modelo) {
    req::ConsultarDocumentoEletronicoFiltros r;
    r.set_cnpj(cnpj);
    r.set_modelo(static_cast<tovra::grpc::data::Modelo>(modelo));
    r.set_situacoes(8);
    ::grpc::ClientContext ctx;
    prazo(ctx);
    resp::ConsultarDocumentoEletronicoFiltros out;
    return s.ConsultarDocumentoEletronicoFiltros(&ctx, r, &out);
  };
  const auto resolver = [&](std::string cnpj, std::string chave) {
    req::ResolverDocumentoEletronico r;
    r.set_cnpj(cnpj);
    r.set_chave(chave);
    ::grpc::ClientContext ctx;
    prazo(ctx);
    resp::ResolverDocumentoEletronico out;
    return s.ResolverDocumentoEletronico(&ctx, r, &out);
  };
  struct caso {
    const char* nome;
    ::grpc::Status status;
    ::grpc::StatusCode codigo;
    std::string mensagem;
  };
  const auto inv = ::grpc::StatusCode::INVALID_ARGUMENT;
  const caso casos[] = {
      {"consulta cnpj", consultar("", "x"), inv, "CNPJ inválido"},
      {"consulta chave de 43", consultar(cnpj_valido, k.substr(0, 43)), inv, "Chave de acesso inválida"},
      {"último cnpj", ultimo("0", 9), inv, "CNPJ inválido"},
      {"último modelo 0", ultimo(cnpj_valido, 0), inv, "Modelo inválido"},
      {"último modelo 3", ultimo(cnpj_valido, 3), inv, "Modelo inválido"},
      {"filtros cnpj", filtros("abc", 1), inv, "CNPJ inválido"},
      {"filtros modelo 0", filtros(cnpj_valido, 0), inv, "Modelo inválido"},
      {"resolver cnpj e chave", resolver("1", "2"), inv, "CNPJ inválido"},
      // A bad key is answered with the converter's own message.
      {"resolver chave", resolver(cnpj_valido, "2"), ::grpc::StatusCode::CANCELLED,
       [] {
         velk::core::v6::result::stack st;
         velk::core::v6::converter_result_category::push_status(st, 3);
         return std::string(st.get_message());
       }()},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(c.status.error_code(), c.codigo);
    EXPECT_EQ(c.status.error_message(), c.mensagem);
  }
}

TEST_F(doce_validacao, ibs_cbs_event_refused_fields) {
  const std::string k = chave_valida();
  auto s = stub();
  const auto chamar = [&](auto metodo, auto pedido) {
    pedido.set_chave(pedido.chave().empty() ? k : pedido.chave());
    ::grpc::ClientContext ctx;
    prazo(ctx);
    resp::EventoIbsCbs out;
    return (s.*metodo)(&ctx, pedido, &out);
  };
  using D = tovra::grpc::service::DOCe::Stub;
  req::ConsumoPessoal consumo;
  auto* g = consumo.add_grupo_consumo();
  g->mutable_dfe_referenciado()->set_chave(k);
  g->set_numero_item(1);
  req::ConsumoPessoal sem_referencia = consumo;
  sem_referencia.mutable_grupo_consumo(0)->clear_dfe_referenciado();
  req::ConsumoPessoal item_largo = consumo;
  item_largo.mutable_grupo_consumo(0)->set_numero_item(70000);
  req::ConsumoPessoal item_ref_largo = consumo;
  item_ref_largo.mutable_grupo_consumo(0)->mutable_dfe_referenciado()->set_numero_item(70000);
  req::ConsumoPessoal fator = consumo;
  fator.mutable_grupo_consumo(0)->mutable_ibs()->set_fator(70000);
  req::ConsumoPessoal chave_ruim;
  chave_ruim.set_chave("123");
  req::LiberarCreditoPresumido liberar;
  liberar.set_numero_sequencial(256);
  req::AtualizarPrevisaoEntrega previsao;
  previsao.set_numero_sequencial(1);
  previsao.set_data_entrega("amanhã");
  req::CancelarEvento cancelar0;
  cancelar0.set_numero_sequencial(1);
  req::CancelarEvento cancelar7 = cancelar0;
  cancelar7.set_codigo_evento(static_cast<req::CancelarEvento::CodigoEvento>(7));
  req::CancelarEvento cancelar_chave = cancelar0;
  cancelar_chave.set_chave("0");
  req::PerdaDuranteTransporte perda;
  perda.add_grupo_perecimento()->mutable_grupo_controle_estoque()->mutable_cbs()->set_fator(65536);
  req::FornecimentoNaoRealizado fornecimento;
  fornecimento.add_grupo_item()->set_numero_item(65536);
  req::ImportacaoAlcZfm importacao;
  importacao.add_grupo_consumo()->mutable_grupo_controle_estoque()->mutable_quantidade()->set_fator(1u << 20);

  struct caso {
    const char* nome;
    ::grpc::Status status;
    const char* mensagem;
  };
  const caso casos[] = {
      {"chave", chamar(&D::ConsumoPessoal, chave_ruim), "Chave de acesso inválida"},
      {"referência ausente", chamar(&D::ConsumoPessoal, sem_referencia), "Chave inválida"},
      {"item largo", chamar(&D::ConsumoPessoal, item_largo), "Argumento inválido: numero_item"},
      {"item referenciado largo", chamar(&D::ConsumoPessoal, item_ref_largo),
       "Argumento inválido: dfe_referenciado.numero_item"},
      {"fator", chamar(&D::ConsumoPessoal, fator), "Argumento inválido: ibs"},
      {"sequencial 256", chamar(&D::LiberarCreditoPresumido, liberar), "Argumento inválido: numero_sequencial"},
      {"data de entrega", chamar(&D::AtualizarPrevisaoEntrega, previsao), "Data de entrega inválida"},
      {"cancelar código 0", chamar(&D::CancelarEvento, cancelar0), "Codigo de evento inválido"},
      {"cancelar código 7", chamar(&D::CancelarEvento, cancelar7), "Codigo de evento inválido"},
      {"cancelar chave", chamar(&D::CancelarEvento, cancelar_chave), "Chave de acesso inválida"},
      {"perda fator do estoque", chamar(&D::PerdaDuranteTransporte, perda),
       "Argumento inválido: grupo_controle_estoque.cbs"},
      {"fornecimento item", chamar(&D::FornecimentoNaoRealizado, fornecimento), "Argumento inválido: numero_item"},
      {"importação quantidade", chamar(&D::ImportacaoAlcZfm, importacao), "Argumento inválido: quantidade"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(c.status.error_code(), ::grpc::StatusCode::INVALID_ARGUMENT);
    EXPECT_EQ(c.status.error_message(), c.mensagem);
  }
}

// A string field that is not UTF-8 does not parse: gRPC answers the call
// itself and the method's waiting object stays to serve the next one.
TEST_F(doce_validacao, invalid_utf8_in_a_string_field) {
  const std::string metodo = "/tovra.grpc.service.DOCe/AutorizarXml";
  const std::string ruim = std::string("\x0a\x03") + "\xff\xfe\x41";
  for (int i = 0; i < 3; ++i) {
    auto r = tovra::test::grpc::chamar_bruto(*canal_, metodo, ruim);
    EXPECT_EQ(r.status.error_code(), ::grpc::StatusCode::INTERNAL);
    EXPECT_EQ(r.status.error_message(), "Unable to parse request");
  }
  req::AutorizarXml valido;
  valido.set_cnpj("x");
  auto r = tovra::test::grpc::chamar_bruto(*canal_, metodo, valido.SerializeAsString());
  EXPECT_EQ(r.status.error_code(), ::grpc::StatusCode::INVALID_ARGUMENT);
  EXPECT_EQ(r.status.error_message(), "CNPJ inválido");
}

// Two hundred calls of two methods in flight at once on four polling
// threads: every one is answered.
TEST_F(doce_validacao, two_hundred_concurrent_calls) {
  struct chamada {
    ::grpc::ClientContext ctx;
    ::grpc::Status status;
    resp::AutorizarXml autorizar;
    resp::Cancelar cancelar;
    std::unique_ptr<::grpc::ClientAsyncResponseReader<resp::AutorizarXml>> leitor_a;
    std::unique_ptr<::grpc::ClientAsyncResponseReader<resp::Cancelar>> leitor_c;
  };
  ::grpc::CompletionQueue fila;
  auto s = stub();
  std::vector<std::unique_ptr<chamada>> chamadas;
  for (int i = 0; i < 200; ++i) {
    auto c = std::make_unique<chamada>();
    prazo(c->ctx);
    if (i % 2 == 0) {
      req::AutorizarXml r;
      r.set_cnpj(std::to_string(i));
      c->leitor_a = s.AsyncAutorizarXml(&c->ctx, r, &fila);
      c->leitor_a->Finish(&c->autorizar, &c->status, c.get());
    } else {
      req::Cancelar r;
      r.set_cnpj("x" + std::to_string(i));
      c->leitor_c = s.AsyncCancelar(&c->ctx, r, &fila);
      c->leitor_c->Finish(&c->cancelar, &c->status, c.get());
    }
    chamadas.push_back(std::move(c));
  }
  int respondidas = 0;
  void* tag = nullptr;
  bool ok = false;
  while (respondidas < 200 && fila.Next(&tag, &ok)) {
    ASSERT_TRUE(ok);
    ++respondidas;
  }
  EXPECT_EQ(respondidas, 200);
  for (std::size_t i = 0; i < chamadas.size(); ++i)
    EXPECT_EQ(chamadas[i]->status.error_message(), "CNPJ inválido") << i;
  fila.Shutdown();
  while (fila.Next(&tag, &ok)) {
  }
}

}  // namespace

namespace {

// A date-time text keeps its own offset; one without an offset is a
// wall-clock that only the company's offset makes an instant, whatever the
// host's zone.
TEST(ler_data_hora_iso, offsets_given_and_left_to_the_company) {
  using velk::core::v6::datetime;
  const velk::core::v6::date dia(10, 5, 2024);
  struct caso {
    const char* texto;
    bool sem_fuso;
    datetime esperado;  // at -04:00 when the text gave no offset
  };
  const caso casos[] = {
      {"2024-05-10T14:30:00-03:00", false, datetime(dia, {14, 30, 0}, -10800)},
      {"2024-05-10T14:30:00Z", false, datetime(dia, {14, 30, 0}, 0)},
      {"2024-05-10T14:30:00", true, datetime(dia, {14, 30, 0}, -14400)},
      {"2024-05-10T23:59:59.250", true, datetime(dia, {23, 59, 59, 250}, -14400)},
      {"", false, datetime()},
      {"10/05/2024 14:30", false, datetime()},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    const datetime lido = tovra::app::grpc::detail::ler_data_hora_iso(c.texto);
    EXPECT_EQ(!lido.is_empty() && !lido.is_valid(), c.sem_fuso);
    EXPECT_EQ(tovra::util::no_fuso_se_ausente(lido, -14400), c.esperado);
  }
}

}  // namespace
