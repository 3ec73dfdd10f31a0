#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <chrono>

#include <string>
#include <vector>

#include "app/configuracoes.h"
#include "distribuicao_exemplo.h"
#include "nfe_exemplo.h"
#include "repository/entity/inutilizacao.h"
#include "servico/base_servico.h"
#include "support/paths.h"
#include "servico/relogio.h"
#include "servico/xml/distribuicao.h"
#include "servico/xml/xml.h"
#include "velk/erp/erfb/nfe/sefaz_data/distribuicao/inutilizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/documento_fiscal.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/inutilizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/inutilizacao.h"
#include "velk/erp/estado.h"

namespace tovra::app::servico {
namespace {

namespace core = velk::core::v6;
namespace entity = tovra::repository::entity;
namespace erfb = velk::erp::v10::erfb;
namespace nfe = tovra::test::nfe;
namespace sefaz = velk::erp::v10::erfb::nfe::sefaz_data;
using core::byte_array;
using core::result::stack;

std::vector<std::uint8_t> bv(const std::string& t) { return std::vector<std::uint8_t>(t.begin(), t.end()); }
byte_array ba(const std::vector<std::uint8_t>& b) { return byte_array(b.data(), b.size()); }
byte_array ba(const std::string& t) { return byte_array(std::string_view(t)); }

byte_array nfe_proc(const erfb::chave_acesso& k, std::uint32_t n, int codigo_status = 100) {
  stack s;
  const auto proc = detail::construir_xml_distribuicao_autorizacao(bv(nfe::nfe_assinada(n)), bv(nfe::protocolo(k)), s);
  if (codigo_status == 100) return ba(proc);
  // The server hands out no nfeProc of another outcome: one a client made
  // itself from what the authority answered.
  std::string texto(proc.begin(), proc.end());
  const std::string autorizado = "<cStat>100</cStat>";
  texto.replace(texto.find(autorizado), autorizado.size(), "<cStat>" + std::to_string(codigo_status) + "</cStat>");
  return ba(texto);
}

// The nfeProc of an NFe and a protocol given as texts, joined as the server
// joins them.
byte_array proc_de(const std::string& nfe_texto, const std::string& protocolo) {
  stack s;
  auto r = ba(detail::construir_xml_distribuicao_autorizacao(bv(nfe_texto), bv(protocolo), s));
  EXPECT_FALSE(s.failed()) << s.get_message();
  return r;
}

std::string str(const byte_array& b) { return std::string(b.chars(), b.size()); }

std::string trocar(std::string t, const std::string& de, const std::string& para) {
  const auto i = t.find(de);
  EXPECT_NE(i, std::string::npos) << de;
  if (i != std::string::npos) t.replace(i, de.size(), para);
  return t;
}

byte_array proc_evento(const erfb::chave_acesso& k, bool carta = false) {
  stack s;
  return ba(detail::construir_xml_distribuicao_evento(
      bv(nfe::evento_assinado(k, carta)), bv(nfe::ret_lote(nfe::ret_evento(k, carta ? "110110" : "110111"))), s));
}

// The signed request to void series 1, numbers 10 to 20, of the CNPJ.
sefaz::requisicao::inutilizacao pedido_inut(const char* cnpj) {
  stack s;
  auto r = sefaz::requisicao::inutilizacao::from_data(
      erfb::nfe::versao::v4_00, erfb::ambiente::homologacao, "Numeracao pulada por falha no sistema",
      velk::erp::v10::estado::sp, erfb::modelo::nfe, 24, 1, 10, 20, velk::erp::v10::cnpj::from_string(cnpj).value(), s);
  r.assinar(nfe::certificado(), s);
  EXPECT_FALSE(s.failed()) << s.get_message();
  return r;
}

// The authority's answer to that request: 102 with the protocol given, or
// the status and reason given.
std::string ret_inut(const char* cnpj, const char* protocolo = "135240000000099", int codigo = 102,
                     const char* motivo = "Inutilizacao de numero homologado") {
  return std::string(
             "<retInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut>"
             "<tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>") +
         std::to_string(codigo) + "</cStat><xMotivo>" + motivo + "</xMotivo><cUF>35</cUF><ano>24</ano><CNPJ>" + cnpj +
         "</CNPJ><mod>55</mod><serie>1</serie><nNFIni>10</nNFIni><nNFFin>20</nNFFin><dhRecbto>"
         "2024-05-10T14:31:01-03:00</dhRecbto>" +
         (protocolo != nullptr ? std::string("<nProt>") + protocolo + "</nProt>" : std::string()) +
         "</infInut></retInutNFe>";
}

// A signed voiding of series 1, numbers 10 to 20, of the CNPJ, with its
// answer, under the root name given.
std::string proc_inut(const char* cnpj, const char* raiz = "ProcInutNFe") {
  stack s;
  const auto r = pedido_inut(cnpj);
  const std::string ret = ret_inut(cnpj);
  velk::xml::v6::document d;
  d.load(ret, s);
  const auto resposta = sefaz::resposta::inutilizacao::from_xml(*d.get_root(), s);
  const auto dist = sefaz::distribuicao::inutilizacao::from_data(r, resposta, s);
  EXPECT_FALSE(s.failed()) << s.get_message();
  auto raiz_xml = dist.get_xml();
  raiz_xml.set_name(raiz);
  return nfe::texto(raiz_xml);
}

class ImportarXml : public tovra::test::bases_servico {
 protected:
  ImportarXml() : bases_servico("tovra_importar") {}

  // The server here has the official schema package.
  void SetUp() override {
    bases_servico::SetUp();
    app::definir_pasta_esquemas_nfe(tovra::test::schemas_dir().string());
  }
  void TearDown() override {
    app::definir_importacao_xml_max_age_data_emissao_in_months({});
    app::definir_pasta_esquemas_nfe({});
  }

  requisicao::documento_importado documento_de(std::uint32_t n, core::optional<byte_array> cancelamento = {},
                                               QDate emissao = QDate(2024, 5, 7), bool denegada = false,
                                               int codigo_status = 100) {
    const auto k = nfe::chave(n);
    return requisicao::documento_importado(cnpj, QString::fromStdString(k.to_string()), 55, 1, n, emissao, QTime(10, 0),
                                           0, 12345678, denegada, nfe_proc(k, n, codigo_status),
                                           std::move(cancelamento));
  }

  resposta::importar_xml importar(const requisicao::importar_xml& r) {
    return numa_thread([&] { return importar_xml(r); });
  }

  unsigned contar(const QString& sql, TOVRA::Sql::Database* base = nullptr) {
    return consulta(base ? *base : db, sql).toUInt();
  }
  unsigned gravados() {
    return contar(QStringLiteral("SELECT COUNT(*) FROM documento_eletronico")) +
           contar(QStringLiteral("SELECT COUNT(*) FROM doce_xml"), &xml);
  }
};

std::string debug_messages(const stack& s) {
  std::string out;
  for (const auto& it : s)
    for (const auto& a : it.get_arguments())
      if (a.get_name() == "debug_message") out += a.get_value() + " | ";
  return out;
}

// Each refused document fails on its own stack and writes nothing.
TEST_F(ImportarXml, RefusedDocumentsWriteNothing) {
  const auto filial = velk::erp::v10::cnpj::from_string("11222333000262").value();
  const auto k = nfe::chave(7);
  std::string alheia = std::string("352405") + "99888777000100" + "55001" + std::to_string(100000007) + "100000123";
  alheia += std::to_string(erfb::chave_acesso::calcular_digito(alheia));
  // The service's clock at a known moment: today is 20 May 2024 at UTC,
  // the test company's calendar, on any host.
  const relogio::fixo relogio_teste(relogio::instante(
      std::chrono::milliseconds(QDateTime(QDate(2024, 5, 20), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch())));
  const QDate hoje(2024, 5, 20);
  struct caso {
    const char* nome;
    requisicao::documento_importado doc;
    core::optional<std::uint32_t> limite;
    const char* categoria;
    int codigo;            // of the item that names the failure
    const char* texto;     // a debug_message that must be on the stack
    std::string mensagem;  // what the client is told
  };
  auto com_xml = [&](const byte_array& x, core::optional<byte_array> canc = {}) {
    return requisicao::documento_importado(cnpj, QString::fromStdString(k.to_string()), 55, 1, 7, QDate(2024, 5, 7),
                                           QTime(10, 0), 0, 1, false, x, std::move(canc));
  };
  const std::string antigo = "O documento é mais antigo que a data permitida";
  const caso casos[] = {
      {"não é XML",
       com_xml(ba(std::string("isto não é xml"))),
       {},
       "tovra-app-geral",
       1,
       "Erro ao obter o XML de autorização.",
       "Erro ao obter o XML de autorização.O XML não está bem formado"},
      {"raiz errada",
       com_xml(ba(std::string("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"/>"))),
       {},
       "tovra-app-geral",
       1,
       "Erro ao obter autorização da NFe",
       "Erro ao obter autorização da NFe"},
      {"evento como autorização",
       com_xml(proc_evento(k)),
       {},
       "tovra-app-geral",
       1,
       "Erro ao obter autorização da NFe",
       "Erro ao obter autorização da NFe"},
      {"resposta de outro evento",
       com_xml(nfe_proc(k, 7), proc_evento(k, true)),
       {},
       "tovra-app-geral",
       1,
       "A velk-erp disponibilizou tipo de evento errado na resposta",
       "A velk-erp disponibilizou tipo de evento errado na resposta"},
      {"cancelamento que não é XML",
       com_xml(nfe_proc(k, 7), ba(std::string("<a"))),
       {},
       "tovra-app-geral",
       1,
       "Erro ao obter XML de cancelamento",
       "Erro ao obter XML de cancelamento"},
      {"empresa desconhecida",
       requisicao::documento_importado(filial, QString::fromStdString(k.to_string()), 55, 1, 7, QDate(2024, 5, 7),
                                       QTime(), 0, 1, false, nfe_proc(k, 7), {}),
       {},
       "tovra-app-servico-geral",
       1,
       "",
       "A empresa não está cadastrada no servidor"},
      {"chave de outra empresa",
       requisicao::documento_importado(cnpj, QString::fromStdString(alheia), 55, 1, 7, QDate(2024, 5, 7), QTime(), 0, 1,
                                       false, nfe_proc(k, 7), {}),
       {},
       "tovra-app-servico-geral",
       20,
       "",
       "O CNPJ da chave de acesso não é consistente com o CNPJ da empresa"},
      {"XML de outra chave",
       requisicao::documento_importado(cnpj, QString::fromStdString(nfe::chave(8).to_string()), 55, 1, 8,
                                       QDate(2024, 5, 7), QTime(), 0, 1, false, nfe_proc(k, 7), {}),
       {},
       "tovra-app-servico-geral",
       8,
       "",
       "O XML não é do documento informado (infNFe/@Id)"},
      {"cancelamento de outra chave",
       com_xml(nfe_proc(k, 7), proc_evento(nfe::chave(8))),
       {},
       "tovra-app-servico-geral",
       8,
       "",
       "O XML não é do documento informado (evento/chNFe)"},
      {"idade: um dia além do limite",
       requisicao::documento_importado(cnpj, QString::fromStdString(k.to_string()), 55, 1, 7,
                                       hoje.addMonths(-6).addDays(-1), QTime(), 0, 1, false, nfe_proc(k, 7), {}),
       6, "tovra-app-servico-geral", 17, "", antigo},
      {"idade: sem data",
       requisicao::documento_importado(cnpj, QString::fromStdString(k.to_string()), 55, 1, 7, QDate(), QTime(), 0, 1,
                                       false, nfe_proc(k, 7), {}),
       6, "tovra-app-servico-geral", 17, "", antigo},
      {"idade 0: ontem",
       requisicao::documento_importado(cnpj, QString::fromStdString(k.to_string()), 55, 1, 7, hoje.addDays(-1), QTime(),
                                       0, 1, false, nfe_proc(k, 7), {}),
       0, "tovra-app-servico-geral", 17, "", antigo},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    app::definir_importacao_xml_max_age_data_emissao_in_months(c.limite);
    const auto r = importar({{c.doc}, {}});
    ASSERT_EQ(r.erros_importacao_documento.size(), 1u);
    EXPECT_TRUE(r.erros_importacao_inutilizacao.empty());
    const auto& erro = r.erros_importacao_documento[0];
    EXPECT_EQ(erro.get_chave(), c.doc.get_chave().toStdString());
    bool achou = false;
    for (const auto& it : erro.get_resultado())
      achou |= std::string(it.get_category().name()) == c.categoria && it.get_value() == c.codigo;
    EXPECT_TRUE(achou) << erro.get_resultado().get_message();
    EXPECT_NE(debug_messages(erro.get_resultado()).find(c.texto), std::string::npos)
        << debug_messages(erro.get_resultado());
    EXPECT_EQ(erro.get_mensagem(), c.mensagem);
    EXPECT_EQ(gravados(), 0u);
  }
  // On the limit itself (and on today with limit 0) the document goes in.
  for (const auto& [limite, emissao] :
       std::vector<std::pair<std::uint32_t, QDate>>{{6, hoje.addMonths(-6)}, {0, hoje}}) {
    // Each import is the document's first: an authorised row is not
    // imported over.
    consulta(db, QStringLiteral("DELETE FROM documento_eletronico"));
    app::definir_importacao_xml_max_age_data_emissao_in_months(limite);
    const auto r = importar({{requisicao::documento_importado(cnpj, QString::fromStdString(k.to_string()), 55, 1, 7,
                                                              emissao, QTime(), 0, 1, false, nfe_proc(k, 7), {})},
                             {}});
    EXPECT_TRUE(r.erros_importacao_documento.empty()) << r.erros_importacao_documento[0].get_resultado().get_message();
  }
}

// The age limit counts on the company's calendar: its today starts at its
// own midnight, not at UTC's nor at the host's.
TEST_F(ImportarXml, AgeLimitOnTheCompanysCalendar) {
  app::definir_importacao_xml_max_age_data_emissao_in_months(6u);
  auto utc = [](int ano, int mes, int dia, int hora, int minuto) {
    return relogio::instante(
        std::chrono::milliseconds(QDateTime(QDate(ano, mes, dia), QTime(hora, minuto), Qt::UTC).toMSecsSinceEpoch()));
  };
  struct caso {
    const char* nome;
    relogio::instante agora;
    std::int32_t fuso;
    std::uint32_t numero;
    QDate emissao;
    bool importado;
  };
  const caso casos[] = {
      // 10 March 01:30 UTC is still 9 March at -03:00.
      {"-03:00: no limite do seu dia 9", utc(2024, 3, 10, 1, 30), -10800, 41, QDate(2023, 9, 9), true},
      {"-03:00: um dia além", utc(2024, 3, 10, 1, 30), -10800, 42, QDate(2023, 9, 8), false},
      // 9 March 20:00 UTC is already 10 March at +09:00.
      {"+09:00: já é dia 10", utc(2024, 3, 9, 20, 0), 9 * 3600, 43, QDate(2023, 9, 9), false},
      {"+09:00: no limite do seu dia 10", utc(2024, 3, 9, 20, 0), 9 * 3600, 44, QDate(2023, 9, 10), true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    e->set_fuso_horario(c.fuso);
    ASSERT_TRUE(e->salvar(db, s)) << s.get_message();
    const relogio::fixo relogio_teste(c.agora);
    const auto r = importar({{documento_de(c.numero, {}, c.emissao)}, {}});
    if (c.importado) {
      EXPECT_TRUE(r.erros_importacao_documento.empty())
          << r.erros_importacao_documento[0].get_resultado().get_message();
    } else {
      ASSERT_EQ(r.erros_importacao_documento.size(), 1u);
      EXPECT_EQ(r.erros_importacao_documento[0].get_resultado().get_value(), 17);
    }
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM documento_eletronico WHERE numero = %1").arg(c.numero)),
              c.importado ? 1u : 0u);
  }
}

// A stored row of another company is not taken over.
TEST_F(ImportarXml, StoredRowOfAnotherCompanyIsRefused) {
  const auto g = entity::grupo::obter_por_codigo(db, 1, s);
  entity::empresa filial(*g, velk::erp::v10::cnpj::from_string("11222333000262").value());
  ASSERT_TRUE(filial.salvar(db, s)) << s.get_message();
  const auto k = nfe::chave(9);
  entity::documento_eletronico d(filial, QString::fromStdString(k.to_string()), entity::detail::modelo::nfe, 1, 9, 1,
                                 velk::erp::v10::fiscal::tipo_emissao::normal);
  d.set_situacao(entity::documento_eletronico::situacao::rejeitado);
  d.set_data_emissao(QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
  ASSERT_TRUE(d.salvar(db, s));
  const auto r = importar({{documento_de(9)}, {}});
  ASSERT_EQ(r.erros_importacao_documento.size(), 1u);
  EXPECT_EQ(r.erros_importacao_documento[0].get_resultado().get_value(), 18);
  EXPECT_EQ(contar(QStringLiteral("SELECT situacao FROM documento_eletronico")), 5u);  // rejeitado, as it was
}

// Imports and re-imports: the XML's facts replace the row's, the stored
// identity stays, a cancellation is never undone by a later import.
TEST_F(ImportarXml, ReimportSemantics) {
  const auto k1 = nfe::chave(1), k2 = nfe::chave(2), k3 = nfe::chave(3);
  // A stored row with its own series: the import keeps it.
  entity::documento_eletronico antigo(*e, QString::fromStdString(k3.to_string()), entity::detail::modelo::nfe, 7, 3, 1,
                                      velk::erp::v10::fiscal::tipo_emissao::contingencia_svc_an);
  antigo.set_situacao(entity::documento_eletronico::situacao::pendente);
  antigo.set_data_emissao(QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
  ASSERT_TRUE(antigo.salvar(db, s));

  requisicao::importar_xml r;
  r.documentos = {documento_de(1), documento_de(2, proc_evento(k2)),
                  requisicao::documento_importado(cnpj, QStringLiteral("x"), 55, 1, 1, QDate(), QTime(), 0, 1, false,
                                                  byte_array(), {}),
                  documento_de(3, {}, QDate(2024, 5, 7), true, 302)};
  r.inutilizacoes = {requisicao::inutilizacao_importada(cnpj, ba(proc_inut("11222333000181")))};
  auto resp = importar(r);
  ASSERT_EQ(resp.erros_importacao_documento.size(), 1u);
  EXPECT_EQ(resp.erros_importacao_documento[0].get_chave(), "x");
  EXPECT_TRUE(resp.erros_importacao_inutilizacao.empty());

  auto linha = [&](const erfb::chave_acesso& k) {
    return consulta(db, QStringLiteral("SELECT CONCAT_WS('|', situacao, serie, tipo_emissao, protocolo_autorizacao, "
                                       "protocolo_cancelamento, motivo) FROM documento_eletronico WHERE chave = '%1'")
                            .arg(QString::fromStdString(k.to_string())))
        .toString()
        .toStdString();
  };
  auto colunas = [&](const erfb::chave_acesso& k) {
    return consulta(xml, QStringLiteral("SELECT CONCAT_WS('|', xml_envio_autorizacao IS NOT NULL, "
                                        "xml_resposta_autorizacao IS NOT NULL, xml_envio_cancelamento IS NOT NULL, "
                                        "xml_resposta_cancelamento IS NOT NULL) FROM doce_xml WHERE chave = '%1'")
                             .arg(QString::fromStdString(k.to_string())))
        .toString()
        .toStdString();
  };
  EXPECT_EQ(linha(k1), "4|1|1|135240000123456|Autorizado o uso da NF-e");
  EXPECT_EQ(colunas(k1), "1|1|0|0");
  EXPECT_EQ(linha(k2), "7|1|1|135240000123456|135240000000001|Evento registrado e vinculado a NF-e");
  EXPECT_EQ(colunas(k2), "1|1|1|1");
  EXPECT_EQ(linha(k3), "6|7|6|135240000123456|Autorizado o uso da NF-e");  // denied; series and type as stored

  // The stored halves rebuild into the distribution XML, signature intact.
  stack p;
  const auto rec = numa_thread([&] { return recuperar_xml({k2, cnpj}, p); });
  ASSERT_FALSE(p.failed()) << p.get_message();
  EXPECT_EQ(nfe::validar(ba(rec.xml_autorizacao), "procNFe_v4.00.xsd"), "");
  EXPECT_EQ(nfe::verificar_assinaturas(ba(rec.xml_autorizacao)), "");
  EXPECT_EQ(nfe::verificar_assinaturas(ba(rec.xml_cancelamento)), "");

  // The cancelled document imported again without its cancellation: refused, unchanged.
  resp = importar({{documento_de(2)}, {}});
  ASSERT_EQ(resp.erros_importacao_documento.size(), 1u);
  bool situacao_recusada = false;
  for (const auto& it : resp.erros_importacao_documento[0].get_resultado())
    situacao_recusada |= std::string(it.get_category().name()) == "tovra-app-servico-geral" && it.get_value() == 7;
  EXPECT_TRUE(situacao_recusada);
  EXPECT_EQ(linha(k2), "7|1|1|135240000123456|135240000000001|Evento registrado e vinculado a NF-e");
  EXPECT_EQ(colunas(k2), "1|1|1|1");
  // The authorised one imported again with a cancellation becomes cancelled.
  resp = importar({{documento_de(1, proc_evento(k1))}, {}});
  EXPECT_TRUE(resp.erros_importacao_documento.empty());
  EXPECT_EQ(colunas(k1), "1|1|1|1");
  EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM documento_eletronico")), 3u);
  // Nothing failed: the empty request also succeeds.
  EXPECT_TRUE(importar({}).erros_importacao_documento.empty());
}

// An import takes only what the tax authority would have authorised, as it
// would have answered it, and never replaces an outcome stored of the same
// rank: each forgery is refused naming its check, the stored row and XML as
// they were.
TEST_F(ImportarXml, OnlyWhatTheAuthorityAuthorisedIsTaken) {
  const auto k = nfe::chave(61), k_nova = nfe::chave(62), k_alheia = nfe::chave(63);
  const std::string chave_texto = k.to_string();
  ASSERT_TRUE(importar({{documento_de(61)}, {}}).erros_importacao_documento.empty());
  auto estado = [&](const erfb::chave_acesso& chave) {
    const QString c = QString::fromStdString(chave.to_string());
    return consulta(db, QStringLiteral("SELECT CONCAT_WS('|', situacao, modelo, serie, numero, protocolo_autorizacao, "
                                       "data_autorizacao, protocolo_cancelamento, motivo) FROM documento_eletronico "
                                       "WHERE chave = '%1'")
                            .arg(c))
               .toString()
               .toStdString() +
           "/" +
           consulta(xml,
                    QStringLiteral("SELECT CONCAT_WS('|', MD5(xml_envio_autorizacao), MD5(xml_resposta_autorizacao), "
                                   "MD5(xml_envio_cancelamento), MD5(xml_resposta_cancelamento)) FROM doce_xml "
                                   "WHERE chave = '%1'")
                        .arg(c))
               .toString()
               .toStdString();
  };
  const std::string autorizado = estado(k);
  ASSERT_EQ(autorizado.substr(0, 2), "4|");

  const std::string assinada = nfe::nfe_assinada(61);
  // Another company's document, signed, to be wrapped into ours.
  stack p;
  auto outra =
      sefaz::requisicao::documento_fiscal::from_xml(nfe::documento({.numero = 64, .cnpj = "99888777000100"}), p);
  outra.assinar(nfe::certificado(), p);
  ASSERT_FALSE(p.failed()) << p.get_message();
  const std::string alheia = nfe::sem_declaracao(nfe::texto(outra.get_xml()));
  // Ours, signed over an infNFe the layout does not allow.
  auto xml_fora = nfe::documento({.numero = 61});
  xml_fora.find_child("infNFe")->append_text_child("campoForaDoLeiaute", "1");
  auto fora = sefaz::requisicao::documento_fiscal::from_xml(std::move(xml_fora), p);
  fora.assinar(nfe::certificado(), p);
  ASSERT_FALSE(p.failed()) << p.get_message();
  const std::string protocolo = nfe::protocolo(k);
  const std::string genuino = str(nfe_proc(k, 61));

  struct caso {
    const char* nome;
    byte_array autorizacao;
    core::optional<byte_array> cancelamento;
    std::uint8_t modelo = 55;
    const char* campo;  // named by the refusal; "7": the stored situation answered
  };
  const caso casos[] = {
      {"outro protocolo, outro emitente, assinatura que não confere",
       ba(trocar(trocar(genuino, "135240000123456", "135249999999999"), "Empresa Teste Ltda", "Empresa Forjada Ltda")),
       {},
       55,
       "NFe/Signature"},
      {"assinatura que não confere",
       proc_de(trocar(assinada, "Empresa Teste Ltda", "Empresa Teste Ltdb"), protocolo),
       {},
       55,
       "NFe/Signature"},
      {"digVal de outro documento",
       proc_de(assinada, trocar(nfe::protocolo(k_alheia), k_alheia.to_string(), chave_texto)),
       {},
       55,
       "protNFe/digVal"},
      {"NFe embrulhada dentro da NFe",
       proc_de(trocar(assinada, "</NFe>", alheia + "</NFe>"), protocolo),
       {},
       55,
       "NFe/Signature"},
      {"NFe embrulhada dentro de infNFe",
       proc_de(trocar(assinada, "</infNFe>", alheia + "</infNFe>"), protocolo),
       {},
       55,
       "NFe/Signature"},
      {"assinada, mas fora do esquema", proc_de(nfe::texto(fora.get_xml()), protocolo), {}, 55, "NFe (nfe_v4.00.xsd)"},
      {"segunda NFe no nfeProc", ba(trocar(genuino, "<protNFe", alheia + "<protNFe")), {}, 55, "nfeProc"},
      {"denegada sobre autorizada", nfe_proc(k, 61, 302), {}, 55, "7"},
      {"rejeitada (539)", nfe_proc(k, 61, 539), {}, 55, "protNFe/cStat"},
      {"protocolo autêntico de outro número", ba(trocar(genuino, "135240000123456", "135249999999999")), {}, 55, "7"},
      {"cancelamento recusado (573)", nfe_proc(k, 61),
       ba(trocar(str(proc_evento(k)), "<cStat>135</cStat>", "<cStat>573</cStat>")), 55, "retEvento/cStat"},
      {"cancelamento de outra sequência", nfe_proc(k, 61),
       ba(trocar(str(proc_evento(k)), "<nSeqEvento>1</nSeqEvento><dhRegEvento>",
                 "<nSeqEvento>2</nSeqEvento><dhRegEvento>")),
       55, "retEvento/nSeqEvento"},
      {"cancelamento com assinatura que não confere", nfe_proc(k, 61),
       ba(trocar(str(proc_evento(k)), "Cancelamento por erro de digitacao", "Cancelamento por erro de digitacaO")), 55,
       "evento/Signature"},
      {"modelo contrário à chave", nfe_proc(k, 61), {}, 65, "modelo"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto r = importar(
        {{requisicao::documento_importado(cnpj, QString::fromStdString(chave_texto), c.modelo, 1, 61, QDate(2024, 5, 7),
                                          QTime(10, 0), 0, 12345678, false, c.autorizacao, c.cancelamento)},
         {}});
    ASSERT_EQ(r.erros_importacao_documento.size(), 1u);
    const auto& erro = r.erros_importacao_documento[0].get_resultado();
    bool achou = false;
    for (const auto& it : erro) {
      if (std::string(it.get_category().name()) != "tovra-app-servico-geral") continue;
      if (std::string(c.campo) == "7") {
        achou |= it.get_value() == 7;
      } else {
        for (const auto& a : it.get_arguments()) achou |= a.get_name() == "campo" && a.get_value() == c.campo;
      }
    }
    EXPECT_TRUE(achou) << erro.get_message();
    // The stored outcome is what the client is told.
    if (std::string(c.campo) == "7") {
      EXPECT_EQ(r.erros_importacao_documento[0].get_mensagem(),
                "A situação atual do documento não é permitida para a realização desta operação");
    }
    EXPECT_EQ(estado(k), autorizado);
  }

  // The same authorisation imported again is answered as stored.
  EXPECT_TRUE(importar({{documento_de(61)}, {}}).erros_importacao_documento.empty());
  EXPECT_EQ(estado(k), autorizado);
  // A document this server does not hold: a refusal stores nothing, a denial
  // is stored denied whatever the request says, and a genuine authorisation
  // is imported.
  EXPECT_EQ(importar({{documento_de(62, {}, QDate(2024, 5, 7), false, 539)}, {}}).erros_importacao_documento.size(),
            1u);
  EXPECT_EQ(estado(k_nova), "/");
  EXPECT_TRUE(importar({{documento_de(62, {}, QDate(2024, 5, 7), false, 302)}, {}}).erros_importacao_documento.empty());
  EXPECT_EQ(estado(k_nova).substr(0, 2), "6|");
  // Over the stored denial, an authorisation is refused with the stored situation.
  const std::string denegado = estado(k_nova);
  const auto sobre_denegada = importar({{documento_de(62)}, {}});
  ASSERT_EQ(sobre_denegada.erros_importacao_documento.size(), 1u);
  bool situacao_guardada = false;
  for (const auto& it : sobre_denegada.erros_importacao_documento[0].get_resultado())
    situacao_guardada |= std::string(it.get_category().name()) == "tovra-app-servico-geral" && it.get_value() == 7;
  EXPECT_TRUE(situacao_guardada);
  EXPECT_EQ(estado(k_nova), denegado);
  EXPECT_TRUE(importar({{documento_de(65)}, {}}).erros_importacao_documento.empty());
  EXPECT_EQ(estado(nfe::chave(65)).substr(0, 2), "4|");
  // The authorised document's genuine cancellation outranks it, and the
  // document's own e-mail goes out again as the cancellation.
  const QString chave_k = QString::fromStdString(k.to_string());
  consulta(db,
           QStringLiteral("INSERT INTO email (idempresa, chave, destinatario, anexodanfe, prioridade, enviado, "
                          "tipo_documento) SELECT idempresa, chave, 'a@b.com.br', 1, 0, 1, 1 FROM documento_eletronico "
                          "WHERE chave = '%1'")
               .arg(chave_k));
  EXPECT_TRUE(importar({{documento_de(61, proc_evento(k))}, {}}).erros_importacao_documento.empty());
  EXPECT_EQ(estado(k).substr(0, 2), "7|");
  EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM email WHERE chave = '%1' AND enviado = 0").arg(chave_k)), 1u);
}

TEST_F(ImportarXml, VoidedRanges) {
  const std::string id = "ID35241122233300018155001000000010000000020";
  struct caso {
    const char* nome;
    std::string xml;
    const char* cnpj;
    const char* chave;  // of the error entry; null: imported
    const char* texto;
    const char* mensagem;  // what the client is told
  };
  const caso casos[] = {
      {"ProcInutNFe", proc_inut("11222333000181"), "11222333000181", nullptr, "", ""},
      {"TProcInutNFe", proc_inut("11222333000181", "TProcInutNFe"), "11222333000181", nullptr, "", ""},
      {"procInutNFe", proc_inut("11222333000181", "procInutNFe"), "11222333000181", nullptr, "", ""},
      {"não é XML", "<procInutNFe", "11222333000181", "numeracao-inutilizacao-nao-identificado",
       "Erro ao obter o XML de inutilização.", "Erro ao obter o XML de inutilização."},
      {"autorização", nfe::texto(velk::xml::v6::element("nfeProc")), "11222333000181",
       "numeracao-inutilizacao-nao-identificado", "Formato do XML inválido.", "Formato do XML inválido."},
      {"empresa desconhecida", proc_inut("11222333000262"), "11222333000262", "", "",
       "A empresa não está cadastrada no servidor"},
      {"de outra empresa", proc_inut("11222333000262"), "11222333000181", "", "",
       "A inutilização não é da empresa informada (infInut/CNPJ)"},
  };
  unsigned importadas = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto r = importar(
        {{}, {requisicao::inutilizacao_importada(velk::erp::v10::cnpj::from_string(c.cnpj).value(), ba(c.xml))}});
    if (c.chave == nullptr) {
      EXPECT_TRUE(r.erros_importacao_inutilizacao.empty())
          << r.erros_importacao_inutilizacao[0].get_resultado().get_message();
      ++importadas;
    } else {
      ASSERT_EQ(r.erros_importacao_inutilizacao.size(), 1u);
      const auto& erro = r.erros_importacao_inutilizacao[0];
      if (*c.chave != '\0') {
        EXPECT_EQ(erro.get_chave(), c.chave);
      } else {
        EXPECT_EQ(erro.get_chave().rfind("ID35", 0), 0u) << erro.get_chave();
      }
      EXPECT_NE(debug_messages(erro.get_resultado()).find(c.texto), std::string::npos);
      EXPECT_EQ(erro.get_mensagem(), c.mensagem);
    }
    // The company holds the range once, however often it is imported.
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM inutilizacao")), importadas > 0 ? 1u : 0u);
  }
  EXPECT_EQ(importadas, 3u);
  // The XML row of the range is one, updated.
  EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM doce_inutilizacao_xml"), &xml), 1u);
  EXPECT_EQ(contar(QStringLiteral("SELECT LENGTH(xml_envio) > 0 AND LENGTH(xml_resposta) > 0 FROM "
                                  "doce_inutilizacao_xml"),
                   &xml),
            1u);
}

// An import of a range the company holds already writes its XML only where
// the XML row holds nothing that voided the range: a complete voiding stays
// byte for byte, while a range stored without its XML (as a server stopped
// between the two writes leaves it) or with an earlier rejection's is
// completed with the imported exchange. Each import is answered as imported.
TEST_F(ImportarXml, AVoidedRangesXmlIsWrittenOnlyWhereNothingVoidedIt) {
  const char* const emitente = "11222333000181";
  const std::string envio_guardado = nfe::texto(pedido_inut(emitente).get_xml());
  const struct caso {
    const char* nome;
    core::optional<std::string> resposta;  // of the XML row before the import; none: no row
    bool mantida;
  } casos[] = {
      {"voided, its own protocol", ret_inut(emitente, "135240000000777"), true},
      {"voided before, the earlier protocol", ret_inut(emitente, "135240000000777", 563, "Rejeicao: Duplicidade"),
       false},
      {"no XML", {}, false},
      {"an earlier rejection", ret_inut(emitente, nullptr, 241, "Rejeicao: Um numero da faixa ja foi utilizado"),
       false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    consulta(db, QStringLiteral("DELETE FROM inutilizacao"));
    consulta(xml, QStringLiteral("DELETE FROM doce_inutilizacao_xml"));
    entity::inutilizacao faixa(*e, 24, entity::detail::modelo::nfe, 1, 10, 20);
    bool inserida = false;
    ASSERT_TRUE(faixa.salvar_se_ausente(db, inserida, s)) << s.get_message();
    if (c.resposta) {
      ASSERT_TRUE(faixa.salvar_xml(xml, cnpj, ba(envio_guardado), ba(*c.resposta), s)) << s.get_message();
    }

    const auto r = importar({{}, {requisicao::inutilizacao_importada(cnpj, ba(proc_inut(emitente)))}});
    EXPECT_TRUE(r.erros_importacao_inutilizacao.empty())
        << r.erros_importacao_inutilizacao[0].get_resultado().get_message();
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM inutilizacao")), 1u);
    byte_array envio, resposta;
    ASSERT_TRUE(faixa.obter_xml(xml, cnpj, envio, resposta, s)) << s.get_message();
    if (c.mantida) {
      EXPECT_EQ(str(envio), envio_guardado);
      EXPECT_EQ(str(resposta), *c.resposta);
    } else {
      EXPECT_NE(str(envio).find("<infInut"), std::string::npos) << str(envio);
      EXPECT_NE(str(resposta).find("<cStat>102</cStat>"), std::string::npos) << str(resposta);
      EXPECT_NE(str(resposta).find("<nProt>135240000000099</nProt>"), std::string::npos) << str(resposta);
    }
  }
}

}  // namespace
}  // namespace tovra::app::servico
