#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <map>
#include <string>

#include "app/log/categorias.h"
#include "app/servico/status/autorizacao_result_category.h"
#include "app/servico/status/geral_result_category.h"
#include "app/servico/status/empresa_result_category.h"
#include "app/servico/status/instalacao_result_category.h"
#include "app/servico/status/inutilizacao_result_category.h"
#include "app/status/authenticator_result_category.h"
#include "app/status/chamada_result_category.h"
#include "app/status/geral_result_category.h"
#include "grpc/detail/conversoes.h"
#include "grpc/old_grpc/detail.h"
#include "grpc/old_grpc/geral_result_category.h"
#include "tovra/old-grpc/message/RespostaAutorizacao.pb.h"
#include "support/falhas_do_banco.h"
#include "tovra/old-grpc/message/RespostaInstalacao.pb.h"
#include "velk/core/converter_result_category.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"
#include "velk/erp/erfb/nfe/servico/result_category.h"
#include "velk/xml/result_category.h"

// The legacy conversions and the error reply, without a server.
namespace {

namespace detail = TOVRA::App::OldGrpc::detail;
namespace data = TOVRA::Grpc::Data;
using velk::core::v6::result::category;
using velk::core::v6::result::stack;
using Erro = data::Erro;

std::map<std::string, std::string> argumentos(const Erro& e) { return {e.argumentos().begin(), e.argumentos().end()}; }

const category& sv_geral() { return tovra::app::servico::status::geral_result_category::instance(); }
const category& app_geral() { return tovra::app::status::geral_result_category::instance(); }

// Every row of the table: the category and code of the item pushed last
// decide the member, its value and the message.
TEST(legado_erro, table_of_every_row) {
  const category& inut = tovra::app::servico::status::inutilizacao_result_category::instance();
  const category& aut = tovra::app::servico::status::autorizacao_result_category::instance();
  const category& cert = tovra::app::status::authenticator_result_category::instance();
  const category& servico = velk::erp::v10::erfb::nfe::servico_result_category::instance();
  const category& qrcode = velk::erp::v10::erfb::nfe::processo_gerar_qrcode_result_category::instance();
  const struct caso {
    const category& categoria;
    int codigo;
    Erro::CodigoCase membro;
    int valor;
  } casos[] = {
      {sv_geral(), 1, Erro::kCodigoGeral, data::EMPRESA_NAO_CADASTRADA},
      {sv_geral(), 3, Erro::kCodigoGeral, data::DOCUMENTO_JA_EXISTE},
      {sv_geral(), 4, Erro::kCodigoGeral, data::STANDBY_HABILITADO},
      {sv_geral(), 6, Erro::kCodigoGeral, data::DOCUMENTO_NAO_EXISTE},
      {sv_geral(), 7, Erro::kCodigoGeral, data::SITUACAO_NAO_PERMITIDA},
      {sv_geral(), 8, Erro::kCodigoGeral, data::ARGUMENTO_INVALIDO},
      {sv_geral(), 9, Erro::kCodigoGeral, data::FUSO_HORARIO_INVALIDO},
      {sv_geral(), 10, Erro::kCodigoGeral, data::ERRO_NA_RECEITA},
      {sv_geral(), 11, Erro::kCodigoGeral, data::UF_INVALIDA},
      {sv_geral(), 12, Erro::kCodigoGeral, data::FALHA_AO_CONVERTER_VALOR},
      {inut, 1, Erro::kCodigoInutilizacao, data::ANO_INVALIDO},
      {inut, 2, Erro::kCodigoInutilizacao, data::NUMERACAO_JA_INUTILIZADA},
      {aut, 1, Erro::kCodigoAutorizacao, data::XML_INVALIDO},
      {aut, 2, Erro::kCodigoAutorizacao, detail::IdTokenNaoInformado},
      {aut, 3, Erro::kCodigoAutorizacao, detail::CscNaoInformado},
      {aut, 4, Erro::kCodigoAutorizacao, data::RESPOSTA_COM_CHAVE_DIFERENTE},
      {aut, 6, Erro::kCodigoAutorizacao, data::FALHA_AO_ASSINAR_XML},
      {aut, 7, Erro::kCodigoAutorizacao, data::FALHA_AO_GERAR_QRCODE},
      {aut, 10, Erro::kCodigoAutorizacao, data::VERSAO_NAO_PERMITIDA},
      {aut, 11, Erro::kCodigoAutorizacao, data::FALHA_AO_LER_XML},
      {aut, 12, Erro::kCodigoAutorizacao, data::QRCODE_INDISPONIVEL_PARA_VERSAO},
      {app_geral(), 1, Erro::kCodigoGeral, data::ERRO_INTERNO},
      {cert, 1, Erro::kCodigoGeral, data::CERTIFICADO_NAO_ENCONTRADO},
      {cert, 2, Erro::kCodigoGeral, data::CERTIFICADO_VENCIDO},
      {cert, 3, Erro::kCodigoGeral, data::CERTIFICADO_INVALIDO},
      {cert, 4, Erro::kCodigoGeral, data::CERTIFICADO_SENHA_INVALIDA},
      {servico, 3, Erro::kCodigoGeral, data::TIMEOUT_RESPOSTA_RECEITA},
      {qrcode, 2, Erro::kCodigoAutorizacao, data::CSC_INVALIDO},
      {qrcode, 3, Erro::kCodigoAutorizacao, data::IDTOKEN_INVALIDO},
      {servico, 5, Erro::kCodigoGeral, data::WEB_SERVER_NAO_IMPLEMENTA_SERVICO},
      {servico, 2, Erro::kCodigoGeral, data::FALHA_PROCESSAR_RESPOSTA},
      // Codes of these categories without a row, and other categories.
      {sv_geral(), 13, Erro::kCodigoGeral, data::DESCONHECIDO},
      {sv_geral(), 20, Erro::kCodigoGeral, data::DESCONHECIDO},
      {aut, 5, Erro::kCodigoGeral, data::DESCONHECIDO},
      {inut, 3, Erro::kCodigoGeral, data::DESCONHECIDO},
      {app_geral(), 2, Erro::kCodigoGeral, data::DESCONHECIDO},
      {cert, 5, Erro::kCodigoGeral, data::DESCONHECIDO},
      {cert, 6, Erro::kCodigoGeral, data::DESCONHECIDO},
      {servico, 1, Erro::kCodigoGeral, data::DESCONHECIDO},
      {tovra::app::servico::status::instalacao_result_category::instance(), 1, Erro::kCodigoGeral, data::DESCONHECIDO},
      {tovra::app::servico::status::empresa_result_category::instance(), 1, Erro::kCodigoGeral, data::DESCONHECIDO},
      {tovra::app::servico::status::empresa_result_category::instance(), 3, Erro::kCodigoGeral,
       data::ARGUMENTO_INVALIDO},
      {tovra::app::old_grpc::geral_result_category::instance(), 1, Erro::kCodigoGeral, data::DESCONHECIDO},
      {velk::core::v6::converter_result_category::instance(), 1, Erro::kCodigoGeral, data::DESCONHECIDO},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.categoria.name()) + " " + std::to_string(c.codigo));
    stack s;
    s.push_item(sv_geral(), 4);  // an older item never decides
    auto& item = s.push_item(c.categoria, c.codigo);
    item.set_argument(detail::codigo_erro_interno, "X");
    const auto e = detail::ConverterErro(s);
    ASSERT_EQ(e->codigo_case(), c.membro);
    int valor = e->codigo_inutilizacao();
    if (c.membro == Erro::kCodigoGeral) valor = e->codigo_geral();
    if (c.membro == Erro::kCodigoAutorizacao) valor = e->codigo_autorizacao();
    EXPECT_EQ(valor, c.valor);
    const bool desconhecido = c.membro == Erro::kCodigoGeral && c.valor == data::DESCONHECIDO;
    EXPECT_EQ(e->mensagem(), desconhecido ? "Erro desconhecido" : c.categoria.message(c.codigo));
    EXPECT_EQ(e->argumentos().size(), desconhecido ? 4u : 1u);
    if (desconhecido) {
      EXPECT_EQ(e->argumentos().at("tovra_error_category"), c.categoria.name());
      EXPECT_EQ(e->argumentos().at("tovra_error_code"), std::to_string(c.codigo));
      EXPECT_EQ(e->argumentos().at("tovra_error_message"), c.categoria.message(c.codigo));
    }
  }
}

// No memory to read or write an XML: DESCONHECIDO with the text that says
// to try again, whatever the operation made of it after.
TEST(legado_erro, xml_sem_memoria) {
  stack s;
  s.push_item(velk::xml::v6::load_result_category::instance(), 6);
  s.push_item(sv_geral(), 8);
  const auto e = detail::ConverterErro(s);
  EXPECT_EQ(e->codigo_geral(), data::DESCONHECIDO);
  EXPECT_EQ(e->mensagem(), "O servidor não teve memória para ler ou escrever o XML; tente novamente em instantes");
}

TEST(legado_erro, arguments) {
  // A known code copies the item's arguments, the first of a repeated name.
  stack s;
  auto& item = s.push_item(sv_geral(), 8);
  item.set_argument("nome_argumento", "uf");
  item.set_argument("descricao_argumento", "UF da empresa a ser cadastrada");
  item.set_argument("nome_argumento", "outro");
  auto e = detail::ConverterErro(s);
  EXPECT_EQ(e->codigo_geral(), data::ARGUMENTO_INVALIDO);
  EXPECT_EQ(e->mensagem(), "Algum(ns) dos argumentos informados não é valido");
  EXPECT_EQ(argumentos(*e), (std::map<std::string, std::string>{
                                {"nome_argumento", "uf"}, {"descricao_argumento", "UF da empresa a ser cadastrada"}}));

  // An unknown one adds the three fixed arguments; the item's own value of
  // one of those names stays.
  s.reset();
  auto& desconhecido = s.push_item(sv_geral(), 13);
  desconhecido.set_argument("chave", "123");
  desconhecido.set_argument("tovra_error_code", "meu");
  e = detail::ConverterErro(s);
  EXPECT_EQ(e->codigo_case(), Erro::kCodigoGeral);
  EXPECT_EQ(e->codigo_geral(), data::DESCONHECIDO);
  EXPECT_EQ(argumentos(*e),
            (std::map<std::string, std::string>{{"chave", "123"},
                                                {"tovra_error_code", "meu"},
                                                {"tovra_error_category", "tovra-app-servico-geral"},
                                                {"tovra_error_message", "O documento está em standby"}}));

  // An internal error keeps only its code, or names none.
  s.reset();
  auto& interno = s.push_item(app_geral(), 1);
  interno.set_argument("debug_operation", "x");
  interno.set_argument(detail::codigo_erro_interno, "Recuperar XML");
  e = detail::ConverterErro(s);
  EXPECT_EQ(e->codigo_geral(), data::ERRO_INTERNO);
  EXPECT_EQ(e->mensagem(), "Ocorreu um erro interno");
  EXPECT_EQ(argumentos(*e), (std::map<std::string, std::string>{{"codigo_erro_interno", "Recuperar XML"}}));
  s.reset();
  s.push_item(app_geral(), 1).set_argument(detail::codigo_erro_interno, "");
  e = detail::ConverterErro(s);
  EXPECT_EQ(argumentos(*e), (std::map<std::string, std::string>{{"codigo_erro_interno", "<codigo_nao_especificado>"}}));

  // The services' general code 12 pushed over a converter failure decides.
  s.reset();
  velk::core::v6::converter_result_category::push_status(s, 2);
  velk::core::v6::result::push<tovra::app::servico::status::geral_result_category, 12>(s, "chave_acesso");
  e = detail::ConverterErro(s);
  EXPECT_EQ(e->codigo_geral(), data::FALHA_AO_CONVERTER_VALOR);
  EXPECT_EQ(e->mensagem(), "Erro ao converter valor");
  EXPECT_EQ(argumentos(*e), (std::map<std::string, std::string>{{"campo", "chave_acesso"}}));
}

// The database's own report of a failure reaches no client of either gRPC
// API: the legacy error's message and arguments, and the current API's
// status message, tell the failure without it.
TEST(legado_erro, database_report_stays_in_the_log) {
  for (const auto& f : tovra::test::falhas_do_banco()) {
    SCOPED_TRACE(f.nome);
    const auto e = detail::ConverterErro(f.pilha);
    std::string tudo = e->mensagem();
    for (const auto& [nome, valor] : e->argumentos()) tudo += " " + nome + "=" + valor;
    const std::string atual = tovra::app::grpc::detail::cancelado(f.pilha).error_message();
    for (const auto& t : tovra::test::textos_do_banco()) {
      EXPECT_EQ(tudo.find(t), std::string::npos) << tudo;
      EXPECT_EQ(atual.find(t), std::string::npos) << atual;
    }
    EXPECT_EQ(atual, f.relatado);
    if (e->codigo_geral() == data::DESCONHECIDO) {
      EXPECT_EQ(argumentos(*e)["tovra_error_message"], f.relatado);
    } else {
      EXPECT_EQ(e->mensagem(), f.relatado);
    }
  }
}

// A call refused before its work or before its exchange, or an exchange
// whose connection failed before its request's first byte: the API has no
// code of its own for it, so DESCONHECIDO carries the item's own text (with
// the web service for a full endpoint and for a failed connection, as the
// current API's status carries it) and its arguments.
TEST(legado_erro, refusals_before_the_work_or_the_exchange) {
  namespace res = velk::core::v6::result;
  using chamada = tovra::app::status::chamada_result_category;
  using servico = velk::erp::v10::erfb::nfe::servico_result_category;
  struct caso {
    void (*empilhar)(stack&);
    const char* mensagem;
    std::map<std::string, std::string> argumentos;
  };
  const caso casos[] = {
      {[](stack& s) { res::push<chamada, 1>(s, 1000u); },
       "O servidor atingiu o limite de chamadas em andamento; tente novamente em instantes",
       {{"limite", "1000"}}},
      {[](stack& s) { res::push<chamada, 2>(s, "https://nfe.fazenda.sp.gov.br:443", 250u); },
       "O web service da receita atingiu o limite de envios em andamento; nada foi enviado "
       "(https://nfe.fazenda.sp.gov.br:443)",
       {{"web_service", "https://nfe.fazenda.sp.gov.br:443"}, {"limite", "250"}}},
      {[](stack& s) { res::push<chamada, 3>(s); },
       "O cliente não aguarda mais a resposta; nada foi enviado à receita",
       {}},
      {[](stack& s) { res::push<chamada, 4>(s); }, "O servidor está sendo finalizado e não aceita novas chamadas", {}},
      {[](stack& s) { res::push<chamada, 5>(s, 900u); },
       "O servidor atingiu o limite de envios em andamento à receita; nada foi enviado",
       {{"limite", "900"}}},
      {[](stack& s) {
         res::push<servico, 6>(s, "Connection refused")
             .set_argument("url", "https://NFE.fazenda.sp.gov.br/ws/NFeAutorizacao4.asmx");
       },
       "Falha na comunicação com o web service da receita; nada foi enviado (https://nfe.fazenda.sp.gov.br:443)",
       {{"motivo", "Connection refused"}, {"url", "https://NFE.fazenda.sp.gov.br/ws/NFeAutorizacao4.asmx"}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.mensagem);
    stack s;
    c.empilhar(s);
    const auto e = detail::ConverterErro(s);
    ASSERT_EQ(e->codigo_case(), Erro::kCodigoGeral);
    EXPECT_EQ(e->codigo_geral(), data::DESCONHECIDO);
    EXPECT_EQ(e->mensagem(), c.mensagem);
    EXPECT_EQ(argumentos(*e), c.argumentos);
    // The current API's status says the same.
    EXPECT_EQ(tovra::app::grpc::detail::cancelado(s).error_message(), c.mensagem);
  }
}

TEST(legado_cnpj, refused_number_sets_the_fixed_error) {
  const auto& log = tovra::app::log::categoria::old_grpc_configuracao_instalacao;
  TOVRA::Grpc::Message::RespostaInstalacao r;
  auto cnpj = detail::ConverterCnpj(11222333000181ULL, log, r);
  ASSERT_TRUE(cnpj.has_value());
  EXPECT_EQ(cnpj->to_number(), 11222333000181ULL);
  EXPECT_FALSE(r.has_erro());
  for (std::uint64_t n : {0ULL, 11222333000180ULL, 100000000000000ULL}) {
    SCOPED_TRACE(n);
    TOVRA::Grpc::Message::RespostaInstalacao recusada;
    EXPECT_FALSE(detail::ConverterCnpj(n, log, recusada).has_value());
    ASSERT_TRUE(recusada.has_erro());
    EXPECT_EQ(recusada.erro().codigo_geral(), detail::CnpjInvalido);
    EXPECT_EQ(recusada.erro().mensagem(), "CNPJ inválido.");
    EXPECT_TRUE(recusada.erro().argumentos().empty());
  }
  TOVRA::Grpc::Message::RespostaInstalacao entrega;
  EXPECT_FALSE(detail::ConverterCnpj(5, log, entrega, data::FALHA_AO_CONVERTER_VALOR).has_value());
  EXPECT_EQ(entrega.erro().codigo_geral(), data::FALHA_AO_CONVERTER_VALOR);
}

TEST(legado_datas, qt_values_at_their_edges) {
  auto d = detail::ConverterData(QDate(1, 1, 1));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->day(), 1u);
  EXPECT_EQ(d->month(), 1u);
  EXPECT_EQ(d->year(), 1u);
  EXPECT_FALSE(detail::ConverterData(QDate()));
  EXPECT_FALSE(detail::ConverterData(QDate(-1, 12, 31)));  // before year 1
  d = detail::ConverterData(QDate(2024, 2, 29));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->day(), 29u);

  auto h = detail::ConverterHora(QTime(23, 59, 59, 999));
  ASSERT_TRUE(h);
  EXPECT_EQ(h->hour(), 23u);
  EXPECT_EQ(h->millisecond(), 999u);
  EXPECT_FALSE(detail::ConverterHora(QTime()));
  EXPECT_FALSE(detail::ConverterHora(QTime(24, 0)));

  const QDateTime local(QDate(2024, 5, 10), QTime(14, 30, 0, 5), Qt::OffsetFromUTC, -10800);
  auto dh = detail::ConverterDataHora(local);
  ASSERT_TRUE(dh);
  EXPECT_EQ(dh->offset_from_utc(), -10800);
  EXPECT_EQ(dh->date().year(), 2024u);
  EXPECT_EQ(dh->time().hour(), 14u);
  EXPECT_EQ(dh->time().millisecond(), 5u);
  EXPECT_FALSE(detail::ConverterDataHora(QDateTime()));
  EXPECT_FALSE(detail::ConverterDataHora(QDateTime(QDate(), QTime(1, 0), Qt::UTC)));
  EXPECT_FALSE(detail::ConverterDataHora(QDateTime(QDate(0, 1, 1), QTime(1, 0), Qt::UTC)));
}

TEST(legado_datas, legacy_date_time_to_core) {
  using velk::core::v6::date;
  using velk::core::v6::datetime;
  using velk::core::v6::time;
  data::DateTime dh;
  dh.mutable_date()->set_day(10);
  dh.mutable_date()->set_month(5);
  dh.mutable_date()->set_year(2024);
  dh.set_offset_from_utc(-10800);
  // No time: midnight of the date, with its offset.
  EXPECT_EQ(detail::ConverterDataHora(dh), datetime(date(10, 5, 2024), time(0, 0, 0, 0), -10800));
  // No date: the zero date.
  data::DateTime so_hora;
  so_hora.mutable_time()->set_hour(8);
  EXPECT_EQ(detail::ConverterDataHora(so_hora), datetime(date(0, 0, 0), time(8, 0, 0, 0), 0));
  // Fields wider than the core value are limited, never cut to their low bits.
  data::DateTime grande;
  grande.mutable_date()->set_day(300);
  grande.mutable_date()->set_month(256);
  grande.mutable_date()->set_year(4294967295u);
  grande.mutable_time()->set_hour(4294967295u);
  grande.mutable_time()->set_minute(255);
  grande.mutable_time()->set_second(1000);
  grande.mutable_time()->set_millisecond(70000);
  EXPECT_EQ(detail::ConverterDataHora(grande), datetime(date(255, 255, 65535), time(255, 255, 255, 65535), 0));

  // And back: the core value copied as it is.
  const datetime valor(date(31, 12, 1999), time(23, 59, 58, 7), 3600);
  const auto volta = detail::ConverterDataHora(valor);
  EXPECT_EQ(volta.date().day(), 31u);
  EXPECT_EQ(volta.date().month(), 12u);
  EXPECT_EQ(volta.date().year(), 1999u);
  EXPECT_EQ(volta.time().second(), 58u);
  EXPECT_EQ(volta.time().millisecond(), 7u);
  EXPECT_EQ(volta.offset_from_utc(), 3600);
  EXPECT_EQ(detail::ConverterDataHora(volta), valor);
}

TEST(legado_situacao, flags_and_values_outside_the_table) {
  const std::pair<std::uint32_t, data::SituacaoDocumento> casos[] = {
      {1, data::REGISTRADO}, {2, data::ENVIADO},    {4, data::RECEBIDO},   {8, data::AUTORIZADO}, {16, data::REJEITADO},
      {32, data::DENEGADO},  {64, data::CANCELADO}, {128, data::PENDENTE}, {256, data::STAND_BY},
  };
  for (const auto& [flag, valor] : casos) {
    const auto r = detail::ConverterSituacaoDocumento(flag);
    ASSERT_TRUE(r.has_value()) << flag;
    EXPECT_EQ(*r, valor);
  }
  // Outside the table the process goes on and the reply is an internal error.
  for (std::uint32_t fora : {0u, 3u, 512u}) EXPECT_FALSE(detail::ConverterSituacaoDocumento(fora).has_value()) << fora;
  const auto e = detail::ErroSituacao();
  EXPECT_EQ(e->codigo_geral(), data::ERRO_INTERNO);
  EXPECT_EQ(e->mensagem(), "Ocorreu um erro interno");

  // A refusal of the tax authority stays ERRO_NA_RECEITA whatever the
  // situation; one outside the table is only left unset.
  for (std::uint32_t situacao : {16u, 0u, 512u}) {
    stack s;
    s.push_item(sv_geral(), 10).set_argument("receita_codigo_status", "539");
    TOVRA::Grpc::Message::RespostaAutorizacao r;
    detail::DefinirErro(r, s);
    detail::DefinirSituacaoRejeicao(r, situacao);
    EXPECT_EQ(r.erro().codigo_geral(), data::ERRO_NA_RECEITA) << situacao;
    EXPECT_EQ(r.situacao_documento(), situacao == 16 ? data::REJEITADO : data::SituacaoDocumento{}) << situacao;
  }
}

}  // namespace
