#include <gtest/gtest.h>

#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "configuration/database_type.h"
#include "db/updater.h"
#include "distribuicao_exemplo.h"
#include "nfe_exemplo.h"
#include "repository/entity/documento_eletronico.h"
#include "repository/entity/grupo.h"
#include "repository/entity/leitor_download.h"
#include "servico/documento_com_xml.h"
#include "sql/test_url.h"
#include "support/certificates.h"
#include "support/mariadb.h"
#include "velk/cryptography/pkcs12.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/cancelamento.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/carta_correcao.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/documento_fiscal.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/inutilizacao.h"
#include "velk/xml/document.h"
#include "velk/xml/schema.h"

namespace tovra::repository::entity {
namespace {

namespace core = velk::core::v6;
namespace erfb = velk::erp::v10::erfb;
namespace req = velk::erp::v10::erfb::nfe::sefaz_data::requisicao;
namespace xml = velk::xml::v6;
using core::result::stack;
using TOVRA::Sql::ByteVector;
using situacao = documento_eletronico::situacao;
using tipo_data = documento_eletronico::tipo_data_filtro;
using coluna = documento_eletronico::coluna_xml;

ByteVector bv(const std::string& t) { return ByteVector(t.begin(), t.end()); }
std::string str(const core::byte_array& b) { return std::string(b.chars(), b.size()); }

using tovra::test::nfe::certificado;
using tovra::test::nfe::chave;
using tovra::test::nfe::env_evento;
using tovra::test::nfe::evento_assinado;
using tovra::test::nfe::nfe_assinada;
using tovra::test::nfe::protocolo;
using tovra::test::nfe::ret_evento;
using tovra::test::nfe::ret_lote;
using tovra::test::nfe::texto;
using tovra::test::nfe::validar;

// The event builder takes the evento of an envEvento and the matching
// retEvento of the batch answer, and refuses what does not pair up.
TEST(MontarXml, EventFromBatchRequestAndAnswer) {
  const auto k = chave(123);
  const std::string evento = evento_assinado(k);
  stack s;
  const auto lote = documento_eletronico::montar_xml_evento(
      bv(env_evento(evento)), bv(ret_lote(ret_evento(chave(124), "110111") + ret_evento(k, "110111"))), s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  EXPECT_EQ(str(lote).rfind("<procEventoNFe", 0), 0u);
  EXPECT_EQ(validar(lote, "procEventoNFe_v1.00.xsd"), "");
  EXPECT_EQ(validar(lote, "procEventoCancNFe_v1.00.xsd"), "");
  EXPECT_NE(str(lote).find(k.to_string()), std::string::npos);

  const std::string ret_solto =
      "<retEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\"" + ret_evento(k, "110111").substr(10);
  const auto solto = documento_eletronico::montar_xml_evento(bv(evento), bv(ret_solto), s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  EXPECT_EQ(validar(solto, "procEventoNFe_v1.00.xsd"), "");

  struct caso {
    const char* nome;
    std::string envio, resposta;
  } casos[] = {
      {"resposta vazia", evento, ""},
      {"pedido vazio", "", ret_lote(ret_evento(k, "110111"))},
      {"texto que não é XML", evento, "não é xml"},
      {"resposta de outra chave", evento, ret_lote(ret_evento(chave(124), "110111"))},
      {"resposta sem retEvento", evento, "<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\"/>"},
      {"pedido sem assinatura", "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\"/>",
       ret_lote(ret_evento(k, "110111"))},
  };
  for (const auto& c : casos) {
    stack f;
    EXPECT_EQ(documento_eletronico::montar_xml_evento(bv(c.envio), bv(c.resposta), f).size(), 0u) << c.nome;
  }
}

TEST(MontarXml, AuthorisationFromDocumentAndItsProtocol) {
  const auto k = chave(123);
  stack s;
  const auto proc = documento_eletronico::montar_xml_autorizacao(bv(nfe_assinada(123)), bv(protocolo(k)), s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  EXPECT_EQ(str(proc).rfind("<nfeProc", 0), 0u);
  EXPECT_EQ(validar(proc, "procNFe_v4.00.xsd"), "");

  for (const auto& [envio, resposta] :
       std::vector<std::pair<std::string, std::string>>{{nfe_assinada(123), protocolo(chave(124))},
                                                        {"", protocolo(k)},
                                                        {nfe_assinada(123), ""},
                                                        {protocolo(k), nfe_assinada(123)}}) {
    stack f;
    EXPECT_EQ(documento_eletronico::montar_xml_autorizacao(bv(envio), bv(resposta), f).size(), 0u);
    EXPECT_TRUE(f.failed());
  }
}

class DocumentoXml : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.open(test::sql_url(principal), s));
    db::updater::criar(db, tovra::configuration::database_type::data, s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    ASSERT_TRUE(xml_db.open(test::sql_url(base_xml), s));
    db::updater::criar(xml_db, tovra::configuration::database_type::xml, s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    grupo g(1, QStringLiteral("g"));
    ASSERT_TRUE(g.salvar(db, s));
    empresa nova(g, velk::erp::v10::cnpj::from_string("11222333000181").value());
    nova.set_fuso_horario(fuso);
    ASSERT_TRUE(nova.salvar(db, s)) << s.get_message();
    e.emplace(nova);
  }

  // São Paulo: a document's dates are its wall-clock at -03:00.
  static constexpr std::int32_t fuso = -10800;
  static QDateTime parede(QDate dia, QTime hora) { return QDateTime(dia, hora, Qt::OffsetFromUTC, fuso); }

  // A stored document with its XML: the authorisation always, the
  // cancellation for a cancelled one. Its voided ranges are stamped by the
  // database at 2024-05-10 14:00:00 UTC (11:00 in São Paulo).
  QString guardar(std::uint32_t numero, situacao sit, erfb::modelo m = erfb::modelo::nfe,
                  core::optional<QDateTime> autorizacao = {}, core::optional<QDateTime> carta = {}) {
    const auto k = chave(numero, m);
    documento_eletronico d(*e, QString::fromStdString(k.to_string()),
                           m == erfb::modelo::nfe ? detail::modelo::nfe : detail::modelo::nfce, 1, numero, 12345678,
                           velk::erp::v10::fiscal::tipo_emissao::normal);
    d.set_situacao(sit);
    d.set_data_emissao(parede(QDate(2024, 5, 1), QTime(10, 0, 0)));
    d.set_data_autorizacao(autorizacao);
    d.set_data_autorizacao_carta_correcao(carta);
    EXPECT_TRUE(d.salvar(db, s)) << s.get_message();
    const ByteVector envio = bv(nfe_assinada(numero, m)), resposta = bv(protocolo(k));
    const ByteVector cancelamento = bv(evento_assinado(k)), retorno = bv(ret_lote(ret_evento(k, "110111")));
    std::vector<coluna> lista{{"xml_envio_autorizacao", &envio, nullptr, true},
                              {"xml_resposta_autorizacao", &resposta, nullptr, true}};
    if (sit == situacao::cancelado) {
      lista.push_back({"xml_envio_cancelamento", &cancelamento, nullptr, true});
      lista.push_back({"xml_resposta_cancelamento", &retorno, nullptr, true});
    }
    lista.push_back({});
    EXPECT_TRUE(documento_eletronico::salvar_xmls(xml_db, d, lista.data(), s)) << s.get_message();
    return d.get_chave();
  }

  void inutilizar(std::uint32_t serie, std::uint32_t inicial, std::uint32_t final_, erfb::modelo m) {
    stack local;
    auto r = req::inutilizacao::from_data(erfb::nfe::versao::v4_00, erfb::ambiente::homologacao,
                                          "Numeracao pulada por falha no sistema", velk::erp::v10::estado::sp, m, 24,
                                          serie, inicial, final_,
                                          velk::erp::v10::cnpj::from_string("11222333000181").value(), local);
    r.assinar(certificado(), local);
    ASSERT_FALSE(local.failed()) << local.get_message();
    const std::string mod = m == erfb::modelo::nfe ? "55" : "65";
    const std::string ret =
        "<retInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut><tpAmb>2</tpAmb>"
        "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>102</cStat><xMotivo>Inutilizacao de numero homologado</xMotivo>"
        "<cUF>35</cUF><ano>24</ano><CNPJ>11222333000181</CNPJ><mod>" +
        mod + "</mod><serie>" + std::to_string(serie) + "</serie><nNFIni>" + std::to_string(inicial) +
        "</nNFIni><nNFFin>" + std::to_string(final_) +
        "</nNFFin><dhRecbto>2024-05-10T14:31:01-03:00</dhRecbto><nProt>135240000000099</nProt></infInut></retInutNFe>";
    db.exec(QStringLiteral("INSERT INTO inutilizacao (ano, modelo, serie, idempresa, numero_nota_inicial, "
                           "numero_nota_final, data_emissao) VALUES (24, %1, %2, %3, %4, %5, '2024-05-10 14:00:00')")
                .arg(QString::fromStdString(mod))
                .arg(serie)
                .arg(e->get_id())
                .arg(inicial)
                .arg(final_),
            local);
    ASSERT_FALSE(local.failed()) << local.get_message();
    auto st = xml_db.prepare(QStringLiteral("INSERT INTO doce_inutilizacao_xml (cnpj, ano, modelo, serie, "
                                            "numero_inicial, numero_final, xml_envio, xml_resposta) VALUES "
                                            "('11222333000181', 24, :modelo, :serie, :ini, :fin, :envio, :resposta)"),
                             local);
    ASSERT_TRUE(st.bindValue(QStringLiteral(":modelo"), TOVRA::Sql::Value(std::stoul(mod)), local) &&
                st.bindValue(QStringLiteral(":serie"), TOVRA::Sql::Value(serie), local) &&
                st.bindValue(QStringLiteral(":ini"), TOVRA::Sql::Value(inicial), local) &&
                st.bindValue(QStringLiteral(":fin"), TOVRA::Sql::Value(final_), local) &&
                st.bindValue(QStringLiteral(":envio"), TOVRA::Sql::Value(bv(texto(r.get_xml()))), local) &&
                st.bindValue(QStringLiteral(":resposta"), TOVRA::Sql::Value(bv(ret)), local));
    st.execute(local);
    ASSERT_FALSE(local.failed()) << local.get_message();
  }

  test::fresh_database principal{"tovra_docdl"};
  test::fresh_database base_xml{"tovra_docdlx"};
  TOVRA::Sql::Database db;
  TOVRA::Sql::Database xml_db;
  stack s;
  core::optional<empresa> e;
};

TEST_F(DocumentoXml, CorrectionLetterReadsTheThreeDistributionDocuments) {
  const QString k = guardar(123, situacao::autorizado);
  const auto chave_acesso = chave(123);
  const ByteVector cce = bv(evento_assinado(chave_acesso, true));
  const ByteVector ret = bv(ret_lote(ret_evento(chave_acesso, "110110")));
  documento_eletronico d(*e, k, detail::modelo::nfe, 1, 123, 12345678, velk::erp::v10::fiscal::tipo_emissao::normal);
  const coluna lista[] = {
      {"xml_envio_cartacorrecao", &cce, nullptr, true}, {"xml_resposta_cartacorrecao", &ret, nullptr, true}, {}};
  ASSERT_TRUE(documento_eletronico::salvar_xmls(xml_db, d, lista, s)) << s.get_message();

  const auto xmls = documento_eletronico::obter_xml_carta_correcao(xml_db, k, s);
  EXPECT_FALSE(s.failed());
  EXPECT_EQ(validar(xmls[0], "procNFe_v4.00.xsd"), "");
  EXPECT_EQ(xmls[1].size(), 0u);
  EXPECT_EQ(validar(xmls[2], "procEventoNFe_v1.00.xsd"), "");
  EXPECT_EQ(validar(xmls[2], "procCCeNFe_v1.00.xsd"), "");

  const auto nada = documento_eletronico::obter_xml_carta_correcao(xml_db, QStringLiteral("outra"), s);
  EXPECT_FALSE(s.failed());
  for (const auto& b : nada) EXPECT_EQ(b.size(), 0u);
}

// The conditional write of a pair: written whole, and only while the guard
// column holds the value expected; a key without a row gets one only when
// nothing is expected. A condition that no longer holds is no failure.
TEST_F(DocumentoXml, ConditionalWriteOnlyOverTheExpectedAnswer) {
  const ByteVector e0 = bv("<evento>0</evento>"), r0 = bv("<retEvento>0</retEvento>");
  const ByteVector e1 = bv("<evento>1</evento>"), r1 = bv("<retEvento>1</retEvento>");
  const ByteVector outra = bv("<retEvento>x</retEvento>");
  enum class antes { sem_linha, so_envio, par };
  struct caso {
    const char* nome;
    antes a;
    const ByteVector* esperado;
    bool so_envio;             // the request alone is written
    const char* envio_depois;  // "" for NULL; "-" for no row
    const char* resposta_depois;
  };
  const caso casos[] = {
      {"sem linha, nada esperado", antes::sem_linha, nullptr, false, "<evento>1</evento>", "<retEvento>1</retEvento>"},
      {"sem linha, resposta esperada", antes::sem_linha, &r0, false, "-", "-"},
      {"sem resposta, nada esperado", antes::so_envio, nullptr, false, "<evento>1</evento>",
       "<retEvento>1</retEvento>"},
      {"resposta guardada, nada esperado", antes::par, nullptr, false, "<evento>0</evento>",
       "<retEvento>0</retEvento>"},
      {"a resposta esperada", antes::par, &r0, false, "<evento>1</evento>", "<retEvento>1</retEvento>"},
      {"outra resposta esperada", antes::par, &outra, false, "<evento>0</evento>", "<retEvento>0</retEvento>"},
      {"so o pedido, sem resposta", antes::so_envio, nullptr, true, "<evento>1</evento>", ""},
      {"so o pedido, com resposta", antes::par, nullptr, true, "<evento>0</evento>", "<retEvento>0</retEvento>"},
  };
  std::uint32_t numero = 500;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto k = chave(++numero);
    documento_eletronico d(*e, QString::fromStdString(k.to_string()), detail::modelo::nfe, 1, numero, 12345678,
                           velk::erp::v10::fiscal::tipo_emissao::normal);
    if (c.a != antes::sem_linha) {
      const coluna inicial[] = {{"xml_envio_cancelamento", &e0, nullptr, true},
                                {"xml_resposta_cancelamento", c.a == antes::par ? &r0 : nullptr, nullptr, true},
                                {}};
      ASSERT_TRUE(documento_eletronico::salvar_xmls(xml_db, d, inicial, s)) << s.get_message();
    }
    const coluna par[] = {
        {"xml_envio_cancelamento", &e1, nullptr, true}, {"xml_resposta_cancelamento", &r1, nullptr, true}, {}};
    const coluna so_envio[] = {{"xml_envio_cancelamento", &e1, nullptr, true}, {}};
    EXPECT_TRUE(documento_eletronico::salvar_xmls_se(xml_db, d, c.so_envio ? so_envio : par,
                                                     "xml_resposta_cancelamento", c.esperado, nullptr, s))
        << s.get_message();
    auto resultado = xml_db.exec(
        QStringLiteral("SELECT xml_envio_cancelamento, xml_resposta_cancelamento FROM doce_xml WHERE chave = '%1'")
            .arg(QString::fromStdString(k.to_string())),
        s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    if (std::string(c.envio_depois) == "-") {
      EXPECT_FALSE(resultado.next(s));
      continue;
    }
    ASSERT_TRUE(resultado.next(s));
    auto texto_de = [](const QVariant& v) {
      const auto b = v.value<ByteVector>();
      return std::string(b.begin(), b.end());
    };
    EXPECT_EQ(texto_de(resultado.row().value(QStringLiteral("xml_envio_cancelamento"))), c.envio_depois);
    EXPECT_EQ(texto_de(resultado.row().value(QStringLiteral("xml_resposta_cancelamento"))), c.resposta_depois);
  }
}

// A write named by a token (a first send's request, or a cancellation's
// written only while no answer is stored) is taken back by that token only
// while the row holds that very write and no answer: any other write of the
// row since, the same bytes again included, keeps what it wrote, while one
// that wrote nothing (its guard no longer held) leaves the write to be
// taken back. A cancellation's request that met a stored answer wrote
// nothing, and its token takes nothing back.
TEST_F(DocumentoXml, AWriteIsTakenBackByItsTokenOnlyWhileItIsTheLastOne) {
  const ByteVector pedido = bv(nfe_assinada(700)), outro = bv("<NFe>outra</NFe>"), resposta = bv(protocolo(chave(700)));
  const auto sempre = [](const documento_eletronico&) { return true; };
  // The write the token names, of column `envio` beside its answer.
  struct gravacao {
    const char* nome;
    const char* envio;
    const char* resposta;
    bool so_sem_resposta;  // salvar_xmls_se over no answer, else trocar_xml over nothing
  };
  const gravacao gravacoes[] = {
      {"a first send's request", "xml_envio_autorizacao", "xml_resposta_autorizacao", false},
      {"a cancellation's request", "xml_envio_cancelamento", "xml_resposta_cancelamento", true}};
  const char* envio = nullptr;
  const char* col_resposta = nullptr;
  struct caso {
    const char* nome;
    std::function<bool(const documento_eletronico&)> escrever;  // null: nothing written
    bool retirado;
  };
  const caso casos[] = {
      {"nothing written since", nullptr, true},
      {"the same bytes again",
       [&](const documento_eletronico& d) {
         const coluna l[] = {{envio, &pedido, nullptr, true}, {}};
         return documento_eletronico::salvar_xmls(xml_db, d, l, s);
       },
       false},
      {"the answer, over nothing",
       [&](const documento_eletronico& d) {
         const coluna l[] = {{col_resposta, &resposta, nullptr, false}, {}};
         return documento_eletronico::salvar_xmls(xml_db, d, l, s);
       },
       false},
      {"a conditional write whose guard held",
       [&](const documento_eletronico& d) {
         const coluna l[] = {{envio, &outro, nullptr, true}, {}};
         return documento_eletronico::salvar_xmls_se(xml_db, d, l, envio, &pedido, nullptr, s);
       },
       false},
      {"a conditional write whose guard no longer held",
       [&](const documento_eletronico& d) {
         const coluna l[] = {{envio, &outro, nullptr, true}, {}};
         return documento_eletronico::salvar_xmls_se(xml_db, d, l, envio, &outro, nullptr, s);
       },
       true},
      {"an outcome's XML beside its row, the same request",
       [&](const documento_eletronico& d) {
         const coluna l[] = {{envio, &pedido, nullptr, true}, {col_resposta, &resposta, nullptr, true}, {}};
         bool gravado = false;
         return documento_eletronico::salvar_xmls_vigentes(db, xml_db, d, l, col_resposta, sempre, true, gravado, s) &&
                gravado;
       },
       false},
      {"a swap without a token",
       [&](const documento_eletronico& d) {
         bool trocado = false;
         return documento_eletronico::trocar_xml(xml_db, d, envio, pedido, &pedido, trocado, nullptr, s) && trocado;
       },
       false},
      {"a swap with a token of its own",
       [&](const documento_eletronico& d) {
         bool trocado = false;
         QString proprio;
         return documento_eletronico::trocar_xml(xml_db, d, envio, pedido, &pedido, trocado, &proprio, s) && trocado &&
                !proprio.isEmpty();
       },
       false},
  };
  std::uint32_t numero = 700;
  for (const auto& g : gravacoes) {
    envio = g.envio;
    col_resposta = g.resposta;
    for (const auto& c : casos) {
      SCOPED_TRACE(std::string(g.nome) + ": " + c.nome);
      const QString k = guardar(++numero, situacao::registrado);
      documento_eletronico d(*e, k, detail::modelo::nfe, 1, numero, 12345678,
                             velk::erp::v10::fiscal::tipo_emissao::normal);
      // The write to take back is the row's first.
      xml_db.exec(QStringLiteral("DELETE FROM doce_xml WHERE chave = '%1'").arg(k), s);
      ASSERT_FALSE(s.failed()) << s.get_message();
      QString token;
      if (g.so_sem_resposta) {
        const coluna l[] = {{envio, &pedido, nullptr, true}, {}};
        ASSERT_TRUE(documento_eletronico::salvar_xmls_se(xml_db, d, l, col_resposta, nullptr, &token, s))
            << s.get_message();
      } else {
        bool trocado = false;
        ASSERT_TRUE(documento_eletronico::trocar_xml(xml_db, d, envio, pedido, nullptr, trocado, &token, s))
            << s.get_message();
        ASSERT_TRUE(trocado);
      }
      ASSERT_EQ(token.size(), 32);
      if (c.escrever) {
        ASSERT_TRUE(c.escrever(d)) << s.get_message();
      }

      bool retirado = false;
      ASSERT_TRUE(documento_eletronico::retirar_xml(xml_db, d, envio, col_resposta, token, retirado, s))
          << s.get_message();
      EXPECT_EQ(retirado, c.retirado);
      core::optional<ByteVector> guardado;
      const coluna leitura[] = {{envio, nullptr, &guardado, false}, {}};
      ASSERT_TRUE(documento_eletronico::obter_xmls(xml_db, d, leitura, s)) << s.get_message();
      EXPECT_EQ(guardado.has_value(), !c.retirado);
      // Taken back once, it is not taken back again.
      ASSERT_TRUE(documento_eletronico::retirar_xml(xml_db, d, envio, col_resposta, token, retirado, s));
      EXPECT_FALSE(retirado);
    }
  }

  // A cancellation's request written where an answer is stored.
  const QString k = guardar(++numero, situacao::autorizado);
  documento_eletronico d(*e, k, detail::modelo::nfe, 1, numero, 12345678, velk::erp::v10::fiscal::tipo_emissao::normal);
  const ByteVector guardado_envio = bv("<evento>0</evento>"), guardada_resposta = bv("<retEvento>0</retEvento>");
  const coluna par[] = {{"xml_envio_cancelamento", &guardado_envio, nullptr, true},
                        {"xml_resposta_cancelamento", &guardada_resposta, nullptr, true},
                        {}};
  ASSERT_TRUE(documento_eletronico::salvar_xmls(xml_db, d, par, s)) << s.get_message();
  const coluna so_envio[] = {{"xml_envio_cancelamento", &pedido, nullptr, true}, {}};
  QString token;
  ASSERT_TRUE(
      documento_eletronico::salvar_xmls_se(xml_db, d, so_envio, "xml_resposta_cancelamento", nullptr, &token, s))
      << s.get_message();
  bool retirado = true;
  ASSERT_TRUE(documento_eletronico::retirar_xml(xml_db, d, "xml_envio_cancelamento", "xml_resposta_cancelamento", token,
                                                retirado, s))
      << s.get_message();
  EXPECT_FALSE(retirado);
  core::optional<ByteVector> envio_lido, resposta_lida;
  const coluna leitura[] = {{"xml_envio_cancelamento", nullptr, &envio_lido, false},
                            {"xml_resposta_cancelamento", nullptr, &resposta_lida, false},
                            {}};
  ASSERT_TRUE(documento_eletronico::obter_xmls(xml_db, d, leitura, s)) << s.get_message();
  EXPECT_EQ(envio_lido, core::optional<ByteVector>(guardado_envio));
  EXPECT_EQ(resposta_lida, core::optional<ByteVector>(guardada_resposta));
}

TEST_F(DocumentoXml, DownloadSelectsByFilterAndNamesTheFiles) {
  const QDateTime dia = parede(QDate(2024, 5, 2), QTime(10, 0, 0));
  const QString a10 = guardar(10, situacao::autorizado, erfb::modelo::nfe, dia);
  const QString c20 = guardar(20, situacao::cancelado, erfb::modelo::nfe, dia.addDays(1));
  const QString c30 = guardar(30, situacao::cancelado, erfb::modelo::nfce);
  const QString d40 = guardar(40, situacao::denegado);
  guardar(50, situacao::registrado);
  const QString a60 =
      guardar(60, situacao::autorizado, erfb::modelo::nfe, dia.addDays(2), parede(QDate(2024, 6, 1), QTime(9, 0, 0)));
  guardar(150, situacao::autorizado);
  inutilizar(1, 5, 9, erfb::modelo::nfce);
  inutilizar(1, 90, 120, erfb::modelo::nfe);
  // The numbers as wide as in the key: 9 digits, series 3, model and year 2.
  const QString inut = QStringLiteral(
      "11222333000181000000005000000009001"
      "6524-inut");
  const QString inut_nfe = QStringLiteral(
      "11222333000181000000090000000120001"
      "5524-inut");

  using core::optional;
  struct caso {
    const char* nome;
    QString cnpj;
    optional<QDateTime> de, ate;
    optional<tipo_data> tipo;
    optional<std::uint32_t> n1, n2;
    std::uint8_t bits;
    optional<detail::modelo> modelo;
    QStringList esperado;
  };
  const QString cnpj = QStringLiteral("11222333000181");
  const optional<std::uint32_t> um = 1u, cem = 100u, nenhum;
  const caso casos[] = {
      {"números 1 a 100, autorizados e cancelados",
       cnpj,
       {},
       {},
       {},
       um,
       cem,
       1 | 2,
       {},
       {a10 + "-nfe", c20 + "-caneve", c20 + "-nfe", c30 + "-caneve", c30 + "-nfce", a60 + "-nfe"}},
      {"com as inutilizações inteiras dentro da faixa",
       cnpj,
       {},
       {},
       {},
       um,
       cem,
       1 | 2 | 4,
       {},
       {inut, a10 + "-nfe", c20 + "-caneve", c20 + "-nfe", c30 + "-caneve", c30 + "-nfce", a60 + "-nfe"}},
      {"só os bits", cnpj, {}, {}, {}, nenhum, nenhum, 1 | 2 | 4 | 8, {}, {}},
      {"data de autorização não filtra inutilizações",
       cnpj,
       dia,
       dia.addSecs(3600),
       tipo_data::autorizacao,
       nenhum,
       nenhum,
       1 | 4,
       {},
       {a10 + "-nfe"}},
      {"carta de correção",
       cnpj,
       parede(QDate(2024, 6, 1), QTime(0, 0)),
       parede(QDate(2024, 6, 1), QTime(23, 0)),
       tipo_data::carta_correcao,
       nenhum,
       nenhum,
       1,
       {},
       {a60 + "-nfe"}},
      {"inutilizações pelo horário da empresa",
       cnpj,
       parede(QDate(2024, 5, 10), QTime(10, 30)),
       parede(QDate(2024, 5, 10), QTime(11, 30)),
       tipo_data::emissao,
       nenhum,
       nenhum,
       4,
       {},
       {inut, inut_nfe}},
      {"nunca pelo relógio UTC gravado",
       cnpj,
       parede(QDate(2024, 5, 10), QTime(13, 30)),
       parede(QDate(2024, 5, 10), QTime(14, 30)),
       tipo_data::emissao,
       nenhum,
       nenhum,
       4,
       {},
       {}},
      {"denegados", cnpj, {}, {}, {}, um, cem, 8, {}, {d40 + "-nfe"}},
      {"só NFC-e", cnpj, {}, {}, {}, um, cem, 2 | 4, detail::modelo::nfce, {inut, c30 + "-caneve", c30 + "-nfce"}},
      {"CNPJ com aspas é só um valor", QStringLiteral("1' OR '1'='1"), {}, {}, {}, um, cem, 4, {}, {}},
  };
  for (const auto& c : casos) {
    const auto mapa = documento_eletronico::obter_xmls_download(c.cnpj, db, xml_db, c.de, c.ate, c.tipo, c.n1, c.n2, {},
                                                                {}, c.bits, c.modelo, e->get_id(), fuso, s);
    EXPECT_FALSE(s.failed()) << c.nome << ": " << (s.failed() ? s.get_message() : "");
    QStringList esperado = c.esperado;
    esperado.sort();
    EXPECT_EQ(QStringList(mapa.keys()).join(' ').toStdString(), esperado.join(' ').toStdString()) << c.nome;
  }

  const auto mapa = documento_eletronico::obter_xmls_download(cnpj, db, xml_db, {}, {}, {}, um, cem, 1u, 1u, 1 | 2 | 4,
                                                              {}, e->get_id(), fuso, s);
  EXPECT_EQ(validar(mapa.value(a10 + "-nfe"), "procNFe_v4.00.xsd"), "");
  EXPECT_EQ(validar(mapa.value(c20 + "-caneve"), "procEventoCancNFe_v1.00.xsd"), "");
  EXPECT_EQ(validar(mapa.value(inut), "procInutNFe_v4.00.xsd"), "");
  EXPECT_EQ(str(mapa.value(inut)).rfind("<ProcInutNFe", 0), 0u) << str(mapa.value(inut)).substr(0, 80);
  EXPECT_EQ(documento_eletronico::obter_xmls_download(cnpj, db, xml_db, {}, {}, {}, um, cem, 2u, 3u, 1 | 2 | 4, {},
                                                      e->get_id(), fuso, s)
                .size(),
            0u);
}

// Past several pages of keys and of voided ranges: every entry once, in
// name order, each row read once.
TEST_F(DocumentoXml, DownloadReaderWalksThePagesInNameOrder) {
  const QString a = guardar(1, situacao::autorizado);
  const QString c = guardar(2, situacao::cancelado);
  std::vector<std::string> esperados{a.toStdString() + "-nfe", c.toStdString() + "-caneve", c.toStdString() + "-nfe"};
  for (const auto& k : test::copiar_documento(db, xml_db, a.toStdString(), 3, 450)) esperados.push_back(k + "-nfe");
  for (const auto& k : test::copiar_documento(db, xml_db, c.toStdString(), 453, 60)) {
    esperados.push_back(k + "-nfe");
    esperados.push_back(k + "-caneve");
  }
  // 230 voided ranges of three series whose names do not follow their ids.
  db.exec(QStringLiteral("INSERT INTO inutilizacao (ano, modelo, serie, idempresa, numero_nota_inicial, "
                         "numero_nota_final, data_emissao) SELECT 24, 55, 1 + seq % 3, %1, 10 * (231 - seq), "
                         "10 * (231 - seq) + 5, '2024-05-10 14:00:00' FROM seq_1_to_230")
              .arg(e->get_id()),
          s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  xml_db.exec(QStringLiteral("INSERT INTO doce_inutilizacao_xml (cnpj, ano, modelo, serie, numero_inicial, "
                             "numero_final, xml_envio, xml_resposta) SELECT '11222333000181', 24, 55, 1 + seq % 3, "
                             "10 * (231 - seq), 10 * (231 - seq) + 5, '', '' FROM seq_1_to_230"),
              s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  for (int seq = 1; seq <= 230; ++seq) {
    char nome[64];
    std::snprintf(nome, sizeof nome, "11222333000181%09d%09d%03d5524-inut", 10 * (231 - seq), 10 * (231 - seq) + 5,
                  1 + seq % 3);
    esperados.push_back(nome);
  }
  std::sort(esperados.begin(), esperados.end());

  leitor_download leitor({QStringLiteral("11222333000181"),
                          {},
                          {},
                          {},
                          1u,
                          100000u,
                          {},
                          {},
                          1 | 2 | 4,
                          detail::modelo::nfe,
                          e->get_id(),
                          fuso});
  std::vector<std::string> nomes;
  entrada_download entrada;
  while (leitor.proxima(db, xml_db, entrada, s)) nomes.push_back(entrada.nome.toStdString());
  ASSERT_FALSE(s.failed()) << s.get_message();
  EXPECT_TRUE(std::is_sorted(nomes.begin(), nomes.end()));
  EXPECT_EQ(std::set<std::string>(nomes.begin(), nomes.end()).size(), nomes.size()) << "no name twice";
  EXPECT_EQ(nomes, esperados);
  EXPECT_EQ(leitor.linhas_lidas(), 512u + 230u) << "each key and range read once";
}

TEST_F(DocumentoXml, DownloadQueryFailureGivesAnEmptyMap) {
  guardar(10, situacao::autorizado);
  db.exec(QStringLiteral("DROP TABLE impressao"), s);
  db.exec(QStringLiteral("DROP TABLE email"), s);
  db.exec(QStringLiteral("ALTER TABLE documento_eletronico RENAME TO documento_antigo"), s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  const auto mapa = documento_eletronico::obter_xmls_download(QStringLiteral("11222333000181"), db, xml_db, {}, {}, {},
                                                              1u, 100u, {}, {}, 1, {}, e->get_id(), fuso, s);
  EXPECT_TRUE(mapa.isEmpty());
  EXPECT_TRUE(s.failed());
}

// A cancelled document whose cancellation request is not stored keeps its
// authorised document and has no "-caneve" entry; a stored request that
// cannot be rebuilt still gives the entry, empty. None of it is a failure.
TEST_F(DocumentoXml, CancelledDocumentWithoutItsStoredRequest) {
  struct caso {
    const char* nome;
    std::uint32_t numero;
    const char* alteracao;  // of the stored cancellation columns
    bool caneve;
  };
  const caso casos[] = {
      {"pedido e resposta nulos", 21, "xml_envio_cancelamento = NULL, xml_resposta_cancelamento = NULL", false},
      {"pedido nulo", 22, "xml_envio_cancelamento = NULL", false},
      {"pedido vazio", 23, "xml_envio_cancelamento = ''", false},
      {"resposta nula", 24, "xml_resposta_cancelamento = NULL", true},
      {"pedido que não é XML", 25, "xml_envio_cancelamento = 'não é xml'", true},
  };
  const QString cnpj = QStringLiteral("11222333000181");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const QString k = guardar(c.numero, situacao::cancelado);
    xml_db.exec(QStringLiteral("UPDATE doce_xml SET %1 WHERE chave = '%2'").arg(QLatin1String(c.alteracao), k), s);
    ASSERT_FALSE(s.failed()) << s.get_message();

    const auto mapa = documento_eletronico::obter_xmls_download(cnpj, db, xml_db, {}, {}, {}, c.numero, c.numero, {},
                                                                {}, 2, {}, e->get_id(), fuso, s);
    EXPECT_FALSE(s.failed()) << s.get_message();
    QStringList esperado{k + "-nfe"};
    if (c.caneve) esperado.prepend(k + "-caneve");
    EXPECT_EQ(QStringList(mapa.keys()).join(' ').toStdString(), esperado.join(' ').toStdString());
    EXPECT_EQ(validar(mapa.value(k + "-nfe"), "procNFe_v4.00.xsd"), "");
    EXPECT_EQ(mapa.value(k + "-caneve").size(), 0u);

    const auto xmls = documento_eletronico::obter_xml_carta_correcao(xml_db, k, s);
    EXPECT_FALSE(s.failed()) << s.get_message();
    EXPECT_EQ(validar(xmls[0], "procNFe_v4.00.xsd"), "");
    EXPECT_EQ(xmls[1].size(), 0u);
  }

  // Without any stored XML the document has no entry at all.
  const QString sem_xml = guardar(26, situacao::cancelado);
  xml_db.exec(QStringLiteral("DELETE FROM doce_xml WHERE chave = '%1'").arg(sem_xml), s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  EXPECT_TRUE(documento_eletronico::obter_xmls_download(cnpj, db, xml_db, {}, {}, {}, 26u, 26u, {}, {}, 2, {},
                                                        e->get_id(), fuso, s)
                  .isEmpty());
  EXPECT_FALSE(s.failed());
}

// A read that fails part-way leaves its failure for the caller instead of
// an answer that looks complete.
TEST_F(DocumentoXml, FailedXmlReadIsNotASuccess) {
  const QString a10 = guardar(10, situacao::autorizado);
  const QString c20 = guardar(20, situacao::cancelado);
  xml_db.exec(QStringLiteral("ALTER TABLE doce_xml DROP COLUMN xml_envio_cancelamento"), s);
  ASSERT_FALSE(s.failed()) << s.get_message();

  const auto mapa = documento_eletronico::obter_xmls_download(QStringLiteral("11222333000181"), db, xml_db, {}, {}, {},
                                                              1u, 100u, {}, {}, 1 | 2, {}, e->get_id(), fuso, s);
  EXPECT_TRUE(s.failed());
  EXPECT_FALSE(mapa.contains(c20 + "-caneve"));
  EXPECT_TRUE(mapa.contains(a10 + "-nfe"));

  s.reset();
  const auto xmls = documento_eletronico::obter_xml_carta_correcao(xml_db, c20, s);
  EXPECT_TRUE(s.failed());
  EXPECT_EQ(validar(xmls[0], "procNFe_v4.00.xsd"), "");
  EXPECT_EQ(xmls[1].size(), 0u);
}

}  // namespace
}  // namespace tovra::repository::entity
