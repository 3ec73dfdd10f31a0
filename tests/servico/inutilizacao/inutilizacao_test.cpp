#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <string>
#include <vector>

#include "comum.h"
#include "db/connections.h"
#include "sql/value.h"
#include "mundo.h"
#include "servico/inutilizacao/detail.h"
#include "servico/inutilizacao/inutilizacao.h"
#include "servico/standby/standby_empresa.h"
#include "support/paths.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/inutilizacao.h"
#include "velk/erp/erfb/nfe/servico/transporte.h"
#include "velk/xml/document.h"

namespace tovra::test::cancelamento {
namespace {

namespace entity = repository::entity;
namespace resp = velk::erp::v10::erfb::nfe::sefaz_data::resposta;
using velk::core::v6::result::stack;
using velk::erp::v10::erfb::modelo;
using situacao = entity::documento_eletronico::situacao;

const char* const categoria_inutilizacao = "tovra-app-servico-inutilizacao";

std::string texto(const velk::core::v6::byte_array& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// Whether the XML is valid against the official schema of that file.
std::string validar(const std::string& xml, const char* esquema) {
  const std::string caminho = (tovra::test::schemas_dir() / esquema).string();
  xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(caminho.c_str());
  xmlSchemaPtr schema = xmlSchemaParse(pc);
  xmlSchemaFreeParserCtxt(pc);
  if (schema == nullptr) return "schema not loaded";
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "x.xml", nullptr, XML_PARSE_NONET);
  std::string r;
  if (doc == nullptr) {
    r = "not XML";
  } else {
    xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(schema);
    if (xmlSchemaValidateDoc(vc, doc) != 0) r = "invalid";
    xmlSchemaFreeValidCtxt(vc);
    xmlFreeDoc(doc);
  }
  xmlSchemaFree(schema);
  return r;
}

class inutilizacao_test : public testing::Test {
 protected:
  void SetUp() override {
    m.sefaz().limpar_regras();
    m.executar("DELETE FROM standby");
  }
  void TearDown() override {
    m.sefaz().definir_conexoes(sefaz::sefaz_double::conexoes::aceitas);
    for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
  }

  app::servico::requisicao::inutilizacao pedido(std::uint32_t ano, std::uint32_t serie, std::uint32_t inicial,
                                                std::uint32_t final_, modelo mod = modelo::nfe) {
    return {"Numeracao pulada por falha no sistema", ano, serie, mod, inicial, final_, m.cnpj};
  }

  int faixas(std::uint32_t serie) {
    return m.consultar(QStringLiteral("SELECT COUNT(*) FROM inutilizacao WHERE serie = %1").arg(serie)).toInt();
  }

  // The stored bytes as text; empty for NULL.
  std::string xml_guardado(const char* coluna, std::uint32_t serie, std::uint32_t inicial) {
    const auto v =
        m.consultar_xml(QStringLiteral("SELECT %1 FROM doce_inutilizacao_xml WHERE serie = %2 AND numero_inicial = %3")
                            .arg(QString::fromUtf8(coluna))
                            .arg(serie)
                            .arg(inicial));
    const auto bytes = v.value<TOVRA::Sql::ByteVector>();
    return std::string(bytes.begin(), bytes.end());
  }

  std::size_t enviados() { return m.sefaz().requisicoes().size(); }

  // A voiding whose XML the database refuses once the range row is stored,
  // which leaves what a server stopped between the two writes leaves.
  void inutilizar_sem_xml(std::uint32_t serie, std::uint32_t inicial, std::uint32_t final_) {
    m.executar_xml("CREATE TRIGGER recusa_xml BEFORE INSERT ON doce_inutilizacao_xml FOR EACH ROW IF NEW.serie = " +
                   std::to_string(serie) + " AND NEW.numero_inicial = " + std::to_string(inicial) +
                   " THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'recusada'; END IF");
    stack s;
    app::servico::inutilizacao(pedido(24, serie, inicial, final_), s);
    m.executar_xml("DROP TRIGGER recusa_xml");
    EXPECT_TRUE(s.failed());
  }

  // The voided ranges the XML download hands out for numbers 1 to 999, of
  // every series or of one.
  QMap<QString, velk::core::v6::byte_array> download(velk::core::v6::optional<std::uint32_t> serie = {}) {
    TOVRA::Sql::Error erro;
    auto& principal = app::database::obter_conexao_principal(erro);
    EXPECT_FALSE(erro.hasError());
    auto& base_xml = app::database::obter_conexao_xml(erro);
    EXPECT_FALSE(erro.hasError());
    stack leitura;
    auto entradas = entity::documento_eletronico::obter_xmls_download(
        QString::fromStdString(m.cnpj.to_string()), principal, base_xml, {}, {}, {}, 1u, 999u, serie, serie,
        entity::documento_eletronico::selecao_inutilizacoes, entity::detail::modelo::nfe, m.empresa().get_id(),
        mundo::fuso, leitura);
    EXPECT_FALSE(leitura.failed()) << descrever(leitura);
    return entradas;
  }

  mundo& m = mundo::obter();
};

TEST_F(inutilizacao_test, faixa_inutilizada_102) {
  stack s;
  const auto r = app::servico::inutilizacao(pedido(24, 11, 1, 10), s);
  ASSERT_FALSE(s.failed()) << descrever(s);
  EXPECT_EQ(r.codigo_status, 102u);
  EXPECT_FALSE(r.motivo.empty());
  ASSERT_TRUE(r.numero_protocolo.has_value());
  const std::string dist = texto(r.xml_distribuicao);
  EXPECT_EQ(dist.rfind("<ProcInutNFe", 0), 0u) << dist.substr(0, 300);
  EXPECT_EQ(validar(dist, "procInutNFe_v4.00.xsd"), "");
  EXPECT_TRUE(m.sefaz().inutilizada(m.cnpj.to_string(), 11, 5));
  EXPECT_EQ(
      m.consultar(QStringLiteral("SELECT CONCAT(ano, '/', modelo, '/', numero_nota_inicial, '-', numero_nota_final) "
                                 "FROM inutilizacao WHERE serie = 11"))
          .toString()
          .toStdString(),
      "24/55/1-10");
  EXPECT_EQ(xml_guardado("xml_envio", 11, 1).rfind("<inutNFe", 0), 0u);
  EXPECT_EQ(xml_guardado("xml_resposta", 11, 1).rfind("<retInutNFe", 0), 0u);
}

// The year goes out and is stored with two digits; other years are refused
// before the tax authority is called.
TEST_F(inutilizacao_test, normalizacao_do_ano) {
  struct caso {
    std::uint32_t ano;
    std::uint32_t inicial;
    bool aceito;
  };
  const caso casos[] = {{24, 21, true},    {2024, 31, true}, {5, 41, true},
                        {1999, 51, false}, {100, 61, false}, {2100, 71, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.ano);
    const auto antes = enviados();
    stack s;
    app::servico::inutilizacao(pedido(c.ano, 12, c.inicial, c.inicial + 5), s);
    if (!c.aceito) {
      ASSERT_TRUE(s.failed());
      const auto i = itens(s);
      EXPECT_EQ(i.front(), std::make_pair(std::string(app_geral), 1));
      EXPECT_EQ(i.back(), std::make_pair(std::string(categoria_inutilizacao), 1));
      EXPECT_EQ(enviados(), antes);
      continue;
    }
    ASSERT_FALSE(s.failed()) << descrever(s);
    const std::string esperado = c.ano % 100 < 10 ? "0" + std::to_string(c.ano % 100) : std::to_string(c.ano % 100);
    EXPECT_NE(m.sefaz().requisicoes().back().conteudo.find("<ano>" + esperado + "</ano>"), std::string::npos);
    EXPECT_EQ(m.consultar(QStringLiteral("SELECT ano FROM inutilizacao WHERE serie = 12 AND numero_nota_inicial = %1")
                              .arg(c.inicial))
                  .toUInt(),
              c.ano % 100);
  }
}

// An identical stored range stops the voiding here; an overlapping one goes
// to the tax authority, which refuses it (241) naming the earlier voiding:
// the numbers beyond that voiding are free, so nothing more is stored.
TEST_F(inutilizacao_test, faixa_igual_e_sobreposta) {
  stack s;
  app::servico::inutilizacao(pedido(24, 13, 1, 10), s);
  ASSERT_FALSE(s.failed()) << descrever(s);
  auto antes = enviados();
  app::servico::inutilizacao(pedido(24, 13, 1, 10), s);
  ASSERT_TRUE(s.failed());
  EXPECT_EQ(itens(s), (std::vector<std::pair<std::string, int>>{{categoria_inutilizacao, 2}}));
  EXPECT_EQ(enviados(), antes);
  EXPECT_EQ(faixas(13), 1);

  stack t;
  const auto sobreposta = app::servico::inutilizacao(pedido(24, 13, 5, 20), t);
  ASSERT_TRUE(t.failed());
  EXPECT_EQ(itens(t), (std::vector<std::pair<std::string, int>>{{servico_geral, 10}}));
  EXPECT_EQ(enviados(), antes + 1);
  EXPECT_EQ(m.sefaz().requisicoes().back().codigo_status, 241);
  EXPECT_EQ(sobreposta.codigo_status, 241u);
  EXPECT_FALSE(sobreposta.numero_protocolo.has_value());
  EXPECT_TRUE(m.sefaz().inutilizada(m.cnpj.to_string(), 13, 10));
  EXPECT_FALSE(m.sefaz().inutilizada(m.cnpj.to_string(), 13, 11));
  EXPECT_EQ(faixas(13), 1);
}

// A stored document of the same model and series inside the range, in any
// situation, blocks the voiding; one of another model or series does not.
TEST_F(inutilizacao_test, documento_guardado_na_faixa) {
  m.guardar(modelo::nfe, 1500, situacao::rejeitado, {});
  m.guardar(modelo::nfe, 1600, situacao::registrado, {});
  struct caso {
    const char* nome;
    modelo mod;
    std::uint32_t serie;
    std::uint32_t inicial, final_;
    bool bloqueado;
  };
  const caso casos[] = {
      {"rejeitado dentro", modelo::nfe, 1, 1490, 1510, true},
      {"registrado na ponta", modelo::nfe, 1, 1590, 1600, true},
      {"outro modelo", modelo::nfce, 1, 1490, 1510, false},
      {"outra serie", modelo::nfe, 2, 1490, 1510, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto antes = enviados();
    stack s;
    app::servico::inutilizacao(pedido(24, c.serie, c.inicial, c.final_, c.mod), s);
    if (c.bloqueado) {
      ASSERT_TRUE(s.failed());
      EXPECT_EQ(itens(s), (std::vector<std::pair<std::string, int>>{{servico_geral, 3}}));
      EXPECT_EQ(argumento(s, "chave"), "chave indisponível");
      EXPECT_EQ(enviados(), antes);
    } else {
      EXPECT_FALSE(s.failed()) << descrever(s);
      EXPECT_EQ(enviados(), antes + 1);
    }
  }
}

// The answer names the earlier voiding's protocol in its reason. 563 (the
// same range voided before): the voiding is completed with that protocol.
// 241 (a number of the range used, here by a voiding of another range): the
// numbers beyond that voiding are free, so it is the rejection it is, with
// the answer's status and reason, no protocol and no range row; the free
// numbers stay free at the authority.
TEST_F(inutilizacao_test, ja_inutilizada_recupera_o_protocolo) {
  struct caso {
    const char* nome;
    std::uint32_t inicial, final_;  // the second request; the first voids 100-110
    int status_recebido;
    std::uint32_t livre;  // a number of it the authority holds free, 0 for none
  };
  const caso casos[] = {
      {"563 mesma faixa", 100, 110, 563, 0}, {"241 sobreposta", 105, 120, 241, 115}, {"241 dentro", 102, 108, 241, 0}};
  std::uint32_t serie = 20;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ++serie;
    stack s;
    const auto primeira = app::servico::inutilizacao(pedido(24, serie, 100, 110), s);
    ASSERT_FALSE(s.failed()) << descrever(s);
    // Voided elsewhere as far as this server knows.
    m.executar("DELETE FROM inutilizacao WHERE serie = " + std::to_string(serie));
    sefaz::regra r;
    r.servico = sefaz::servico::inutilizacao;
    r.serie = static_cast<int>(serie);
    r.acao.protocolo_no_motivo = true;
    m.sefaz().adicionar_regra(r);

    stack t;
    const auto segunda = app::servico::inutilizacao(pedido(24, serie, c.inicial, c.final_), t);
    EXPECT_EQ(m.sefaz().requisicoes().back().codigo_status, c.status_recebido);
    const std::string guardada = xml_guardado("xml_resposta", serie, c.inicial);
    if (c.status_recebido == 241) {
      ASSERT_TRUE(t.failed());
      EXPECT_EQ(itens(t), (std::vector<std::pair<std::string, int>>{{servico_geral, 10}}));
      EXPECT_EQ(segunda.codigo_status, 241u);
      EXPECT_NE(segunda.motivo.find("[nProt:" + std::to_string(*primeira.numero_protocolo) + "]"), std::string::npos)
          << segunda.motivo;
      EXPECT_FALSE(segunda.numero_protocolo.has_value());
      EXPECT_TRUE(segunda.xml_distribuicao.empty());
      EXPECT_NE(guardada.find("<cStat>241</cStat>"), std::string::npos) << guardada;
      EXPECT_EQ(faixas(serie), 0);
      if (c.livre != 0) {
        EXPECT_FALSE(m.sefaz().inutilizada(m.cnpj.to_string(), static_cast<int>(serie), static_cast<int>(c.livre)));
      }
      continue;
    }
    ASSERT_FALSE(t.failed()) << descrever(t);
    EXPECT_EQ(segunda.codigo_status, 102u);
    EXPECT_EQ(segunda.motivo, "Inutilizacao de numero homologado");
    EXPECT_EQ(segunda.numero_protocolo, primeira.numero_protocolo);
    EXPECT_EQ(validar(texto(segunda.xml_distribuicao), "procInutNFe_v4.00.xsd"), "");
    // Stored completed: the voiding with the earlier protocol, from which
    // the range's procInutNFe is built.
    EXPECT_NE(guardada.find("<cStat>102</cStat>"), std::string::npos) << guardada;
    EXPECT_NE(guardada.find("<nProt>" + std::to_string(*primeira.numero_protocolo) + "</nProt>"), std::string::npos)
        << guardada;
    EXPECT_EQ(faixas(serie), 1);
  }
}

// The voided ranges of a download: each entry its range's own procInutNFe
// with the range's 102 protocol, under a name no other range shares: 12-13
// of series 48 and 1-21 of series 348 (both "12134855..." unpadded); a range
// with a refused request for numbers inside it; a range whose answer was
// lost, completed from the repeat code (563 naming the earlier protocol).
TEST_F(inutilizacao_test, download_entrega_cada_faixa_com_seu_procinutnfe) {
  m.executar("DELETE FROM inutilizacao");
  m.executar_xml("DELETE FROM doce_inutilizacao_xml");
  stack s;
  const auto a = app::servico::inutilizacao(pedido(24, 48, 12, 13), s);
  ASSERT_FALSE(s.failed()) << descrever(s);
  const auto b = app::servico::inutilizacao(pedido(24, 348, 1, 21), s);
  ASSERT_FALSE(s.failed()) << descrever(s);

  const auto c = app::servico::inutilizacao(pedido(24, 49, 1, 10), s);
  ASSERT_FALSE(s.failed()) << descrever(s);
  sefaz::regra recusa;
  recusa.servico = sefaz::servico::inutilizacao;
  recusa.serie = 49;
  recusa.acao.t = sefaz::cenario::tipo::rejeitar;
  recusa.acao.codigo = 256;
  recusa.acao.motivo = "Rejeicao: Uma NF-e da faixa ja esta inutilizada na Base de dados da SEFAZ";
  m.sefaz().adicionar_regra(recusa);
  stack t;
  app::servico::inutilizacao(pedido(24, 49, 3, 5), t);
  ASSERT_TRUE(t.failed());
  ASSERT_NE(xml_guardado("xml_resposta", 49, 3).find("<cStat>256</cStat>"), std::string::npos);

  // Voided at the double, its answer lost; sent again, answered 563.
  sefaz::regra repetida;
  repetida.servico = sefaz::servico::inutilizacao;
  repetida.serie = 50;
  repetida.acao.protocolo_no_motivo = true;
  m.sefaz().adicionar_regra(repetida);
  sefaz::regra perdida = repetida;
  perdida.acao.t = sefaz::cenario::tipo::reset;
  perdida.vezes = 1;
  m.sefaz().adicionar_regra(perdida);
  stack u;
  app::servico::inutilizacao(pedido(24, 50, 7, 9), u);
  ASSERT_TRUE(u.failed());
  ASSERT_TRUE(m.sefaz().inutilizada(m.cnpj.to_string(), 50, 8));
  const auto d = app::servico::inutilizacao(pedido(24, 50, 7, 9), s);
  ASSERT_FALSE(s.failed()) << descrever(s);
  ASSERT_EQ(m.sefaz().requisicoes().back().codigo_status, 563);
  const auto protocolo_d = m.sefaz().protocolo_inutilizacao(m.cnpj.to_string(), 50, 8);
  ASSERT_TRUE(protocolo_d.has_value());
  EXPECT_EQ(std::to_string(d.numero_protocolo.value()), *protocolo_d);

  const auto entradas = download();
  const std::string prefixo = m.cnpj.to_string();
  struct esperada {
    std::string nome;
    velk::core::v6::optional<std::uint64_t> protocolo;
  };
  const esperada esperadas[] = {
      {prefixo + "000000001000000010049"
                 "5524-inut",
       c.numero_protocolo},
      {prefixo + "000000001000000021348"
                 "5524-inut",
       b.numero_protocolo},
      {prefixo + "000000007000000009050"
                 "5524-inut",
       d.numero_protocolo},
      {prefixo + "000000012000000013048"
                 "5524-inut",
       a.numero_protocolo},
  };
  ASSERT_EQ(static_cast<std::size_t>(entradas.size()), std::size(esperadas)) << entradas.keys().join(' ').toStdString();
  auto it = entradas.cbegin();
  for (const auto& e : esperadas) {
    SCOPED_TRACE(e.nome);
    ASSERT_EQ(it.key().toStdString(), e.nome);
    const std::string dados = texto(it.value());
    EXPECT_EQ(validar(dados, "procInutNFe_v4.00.xsd"), "") << dados.substr(0, 300);
    EXPECT_NE(dados.find("<cStat>102</cStat>"), std::string::npos);
    EXPECT_NE(dados.find("<nProt>" + std::to_string(e.protocolo.value()) + "</nProt>"), std::string::npos) << dados;
    ++it;
  }
}

// A range whose row was stored but not its XML, as a server stopped between
// the two writes leaves it (here the XML write refused), alone or over the
// XML of an earlier rejection of the same range: a voiding of it again goes
// to the authority, whose 563 names the earlier protocol (in nProt or in its
// reason), and stores the voiding completed with it; the client is told that
// voiding, the listing and the download hand out the range with it, and a
// further repeat is refused here. So too when a document of the range's
// numbers is stored since (the authority refused it: its number is voided).
// A 563 without a protocol completes nothing: its client is told the range
// is voided, and a later repeat that names it completes it.
TEST_F(inutilizacao_test, faixa_guardada_sem_xml_completada_na_repeticao) {
  struct caso {
    const char* nome;
    bool recusa_antes;         // the range's XML row holds an earlier rejection of it
    bool protocolo_no_motivo;  // the 563 names the protocol in its reason
    bool sem_protocolo;        // the first repeat's 563 names none
    bool documento;            // a document of the range's numbers is stored since
  };
  const caso casos[] = {
      {"sem xml, nProt", false, false, false, false},
      {"recusa anterior, protocolo no motivo", true, true, false, false},
      {"sem xml, 563 sem protocolo antes", false, false, true, false},
      {"sem xml, documento da faixa guardado depois", false, false, false, true},
  };
  std::uint32_t proxima_serie = 60;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // The world's documents are of series 1: the case with one has numbers
    // of its own there.
    const std::uint32_t serie = c.documento ? 1 : ++proxima_serie;
    const std::uint32_t inicial = c.documento ? 930 : 30, final_ = inicial + 10;
    const int n = static_cast<int>(serie);
    const std::string faixa = " WHERE serie = " + std::to_string(serie) + " AND ";
    m.executar("DELETE FROM inutilizacao" + faixa + "numero_nota_inicial = " + std::to_string(inicial));
    m.executar_xml("DELETE FROM doce_inutilizacao_xml" + faixa + "numero_inicial = " + std::to_string(inicial));
    if (c.documento)
      m.executar("DELETE FROM documento_eletronico WHERE chave = '" + chave(modelo::nfe, inicial + 5).to_string() +
                 "'");
    auto linhas = [&] {
      return m
          .consultar(QStringLiteral("SELECT COUNT(*) FROM inutilizacao") + QString::fromStdString(faixa) +
                     QStringLiteral("numero_nota_inicial = %1").arg(inicial))
          .toInt();
    };
    sefaz::regra regra;
    regra.servico = sefaz::servico::inutilizacao;
    regra.serie = n;
    // The series' next voiding rejected so.
    auto recusar = [&](int codigo, const char* motivo) {
      sefaz::regra recusa = regra;
      recusa.acao.t = sefaz::cenario::tipo::rejeitar;
      recusa.acao.codigo = codigo;
      recusa.acao.motivo = motivo;
      recusa.vezes = 1;
      m.sefaz().adicionar_regra(recusa);
    };
    if (c.recusa_antes) {
      recusar(999, "Rejeicao: Erro nao catalogado");
      stack s;
      app::servico::inutilizacao(pedido(24, serie, inicial, final_), s);
      ASSERT_TRUE(s.failed());
      ASSERT_NE(xml_guardado("xml_resposta", serie, inicial).find("<cStat>999</cStat>"), std::string::npos);
    }
    inutilizar_sem_xml(serie, inicial, final_);
    const auto protocolo = m.sefaz().protocolo_inutilizacao(m.cnpj.to_string(), n, static_cast<int>(inicial + 5));
    ASSERT_TRUE(protocolo.has_value());
    if (c.documento) m.guardar(modelo::nfe, inicial + 5, situacao::rejeitado, {});
    ASSERT_EQ(linhas(), 1);
    ASSERT_EQ(xml_guardado("xml_resposta", serie, inicial).find("<cStat>102</cStat>"), std::string::npos);

    regra.acao.protocolo_no_motivo = c.protocolo_no_motivo;
    m.sefaz().adicionar_regra(regra);
    if (c.sem_protocolo) {
      recusar(563, "Rejeicao: Ja existe pedido de Inutilizacao com a mesma faixa de inutilizacao");
      const auto antes = enviados();
      stack s;
      app::servico::inutilizacao(pedido(24, serie, inicial, final_), s);
      ASSERT_TRUE(s.failed());
      EXPECT_EQ(itens(s), (std::vector<std::pair<std::string, int>>{{categoria_inutilizacao, 2}}));
      EXPECT_EQ(enviados(), antes + 1);
      EXPECT_EQ(xml_guardado("xml_resposta", serie, inicial).find("<cStat>102</cStat>"), std::string::npos);
    }

    const auto antes = enviados();
    stack s;
    const auto r = app::servico::inutilizacao(pedido(24, serie, inicial, final_), s);
    ASSERT_FALSE(s.failed()) << descrever(s);
    EXPECT_EQ(enviados(), antes + 1);
    EXPECT_EQ(m.sefaz().requisicoes().back().codigo_status, 563);
    EXPECT_EQ(r.codigo_status, 102u);
    ASSERT_TRUE(r.numero_protocolo.has_value());
    EXPECT_EQ(std::to_string(*r.numero_protocolo), *protocolo);
    EXPECT_EQ(validar(texto(r.xml_distribuicao), "procInutNFe_v4.00.xsd"), "");
    const std::string guardada = xml_guardado("xml_resposta", serie, inicial);
    EXPECT_NE(guardada.find("<cStat>102</cStat>"), std::string::npos) << guardada;
    EXPECT_NE(guardada.find("<nProt>" + *protocolo + "</nProt>"), std::string::npos) << guardada;
    EXPECT_EQ(linhas(), 1);

    stack consulta;
    const auto lista = app::servico::consultar_numeracao_inutilizada_filtros(
        {m.cnpj, {}, {}, modelo::nfe, serie, inicial, final_}, consulta);
    ASSERT_FALSE(consulta.failed()) << descrever(consulta);
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0].get_numero_nota_inicial(), inicial);
    EXPECT_EQ(lista[0].get_numero_nota_final(), final_);
    const auto entradas = download(serie);
    ASSERT_EQ(entradas.size(), 1);
    const std::string dados = texto(entradas.first());
    EXPECT_EQ(validar(dados, "procInutNFe_v4.00.xsd"), "") << dados.substr(0, 300);
    EXPECT_NE(dados.find("<nNFIni>" + std::to_string(inicial) + "</nNFIni>"), std::string::npos) << dados;
    EXPECT_NE(dados.find("<nProt>" + *protocolo + "</nProt>"), std::string::npos) << dados;

    stack repetida;
    app::servico::inutilizacao(pedido(24, serie, inicial, final_), repetida);
    ASSERT_TRUE(repetida.failed());
    EXPECT_EQ(itens(repetida), (std::vector<std::pair<std::string, int>>{{categoria_inutilizacao, 2}}));
    EXPECT_EQ(enviados(), antes + 1);
  }
}

TEST_F(inutilizacao_test, ja_utilizada_sem_protocolo_e_rejeicao) {
  m.autorizar(modelo::nfe, 2500);
  m.executar("DELETE FROM documento_eletronico WHERE chave = '" + chave(modelo::nfe, 2500).to_string() + "'");
  stack s;
  const auto r = app::servico::inutilizacao(pedido(24, 1, 2490, 2510), s);
  ASSERT_TRUE(s.failed());
  EXPECT_EQ(itens(s), (std::vector<std::pair<std::string, int>>{{servico_geral, 10}}));
  EXPECT_EQ(r.codigo_status, 241u);
  EXPECT_FALSE(r.motivo.empty());
  EXPECT_FALSE(r.numero_protocolo.has_value());
  EXPECT_TRUE(r.xml_distribuicao.empty());
  EXPECT_NE(xml_guardado("xml_resposta", 1, 2490).find("<cStat>241</cStat>"), std::string::npos);
  EXPECT_EQ(m.consultar(QStringLiteral("SELECT COUNT(*) FROM inutilizacao WHERE numero_nota_inicial = 2490")).toInt(),
            0);
}

resp::inutilizacao resposta_com(const std::string& motivo, const std::string& nprot = "") {
  const std::string xml =
      "<retInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut>"
      "<tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>563</cStat><xMotivo>" +
      motivo + "</xMotivo><cUF>35</cUF><dhRecbto>2024-05-07T10:00:00-03:00</dhRecbto>" +
      (nprot.empty() ? "" : "<nProt>" + nprot + "</nProt>") + "</infInut></retInutNFe>";
  stack s;
  velk::xml::v6::document d;
  EXPECT_TRUE(d.load(xml, s)) << descrever(s);
  return resp::inutilizacao::from_xml(d, s);
}

TEST_F(inutilizacao_test, protocolo_no_motivo) {
  struct caso {
    std::string motivo;
    std::string nprot;
    velk::core::v6::optional<std::uint64_t> esperado;
  };
  const caso casos[] = {
      {"Rejeicao: faixa ja inutilizada [nProt:135240000000123]", "", 135240000000123ULL},
      {"Rejeicao [nProt:  135240000000456] fim", "", 135240000000456ULL},
      {"Rejeicao [nProt:\t7]", "", 7ULL},
      {"Rejeicao [nProt:]", "", {}},
      {"Rejeicao [nProt:12a3]", "", {}},
      {"Rejeicao [NPROT:123]", "", {}},
      {"Rejeicao [nprot:123]", "", {}},
      {"Rejeicao [nProt:11] e [nProt:22]", "", 11ULL},
      {"Rejeicao [nProt:18446744073709551616]", "", {}},
      {"Rejeicao [nProt:18446744073709551615]", "", 18446744073709551615ULL},
      {"Rejeicao [nProt:11]", "135240000000999", 135240000000999ULL},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.motivo);
    EXPECT_EQ(app::servico::detail::protocolo_inutilizacao_anterior(resposta_com(c.motivo, c.nprot)), c.esperado);
  }
}

// The rebuilt answer is a retInutNFe of layout 4.00 that the official
// schema accepts, with the state's IBGE number and a two-digit year.
TEST_F(inutilizacao_test, resposta_reconstruida_valida) {
  namespace req = velk::erp::v10::erfb::nfe::sefaz_data::requisicao;
  stack s;
  const auto pedido_servico = pedido(2005, 30, 7, 9);
  auto pedido_velk = req::inutilizacao::from_data(
      velk::erp::v10::erfb::nfe::versao::v4_00, velk::erp::v10::erfb::ambiente::homologacao,
      pedido_servico.justificativa, velk::erp::v10::estado::sp, modelo::nfe, 5, 30, 7, 9, m.cnpj, s);
  ASSERT_FALSE(s.failed()) << descrever(s);
  const auto reconstruida = app::servico::detail::inutilizacao_recuperar_protocolo(
      m.empresa(), pedido_servico, pedido_velk, resposta_com("Rejeicao [nProt:135240000000777]"), s);
  ASSERT_FALSE(s.failed()) << descrever(s);
  EXPECT_EQ(reconstruida.get_codigo_status(), 102);
  EXPECT_EQ(reconstruida.get_protocolo(), velk::core::v6::optional<std::uint64_t>(135240000000777ULL));
  velk::xml::v6::document d;
  ASSERT_TRUE(d.append_node(reconstruida.get_xml(), s));
  const std::string xml = texto(d.save(s));
  EXPECT_EQ(validar(xml, "retInutNFe_v4.00.xsd"), "") << xml;
  EXPECT_NE(xml.find("<cUF>35</cUF>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<ano>05</ano>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<tpAmb>2</tpAmb>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<verAplic>SP_NFE_PL009_V4</verAplic>"), std::string::npos) << xml;

  // No protocol anywhere: the answer comes back as it was, the stack clean.
  const auto sem = app::servico::detail::inutilizacao_recuperar_protocolo(m.empresa(), pedido_servico, pedido_velk,
                                                                          resposta_com("Rejeicao"), s);
  EXPECT_FALSE(s.failed());
  EXPECT_EQ(sem.get_codigo_status(), 563);
}

TEST_F(inutilizacao_test, empresa_em_standby) {
  stack local;
  app::standby_empresa::instancia().habilitar(m.empresa(), app::servico_receita::inutilizacao, 600000,
                                              app::standby_empresa::origem::receita, local);
  ASSERT_FALSE(local.failed()) << descrever(local);
  const auto antes = enviados();
  stack s;
  app::servico::inutilizacao(pedido(1999, 40, 1, 2), s);
  EXPECT_EQ(itens(s), (std::vector<std::pair<std::string, int>>{{servico_geral, 4}}));
  EXPECT_EQ(enviados(), antes);
}

}  // namespace
}  // namespace tovra::test::cancelamento

namespace tovra::test::cancelamento {
namespace {

// Five unconfirmed exchanges in a row put the company in standby for
// voiding; a success sets the count back.
TEST_F(inutilizacao_test, cinco_rejeicoes_e_standby) {
  {
    // Starts the count from zero, whatever ran before in this program.
    stack inicio;
    app::servico::inutilizacao(pedido(24, 52, 1, 5), inicio);
    ASSERT_FALSE(inicio.failed()) << descrever(inicio);
  }
  sefaz::regra r;
  r.servico = sefaz::servico::inutilizacao;
  r.serie = 50;
  r.acao.t = sefaz::cenario::tipo::rejeitar;
  r.acao.codigo = 252;
  r.acao.motivo = "Rejeição: Ambiente informado diverge do Ambiente de recebimento";
  m.sefaz().adicionar_regra(r);
  for (std::uint32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    stack s;
    const auto resposta = app::servico::inutilizacao(pedido(24, 50, 10 * i + 1, 10 * i + 5), s);
    EXPECT_EQ(itens(s), (std::vector<std::pair<std::string, int>>{{servico_geral, 10}}));
    EXPECT_EQ(resposta.codigo_status, 252u);
  }
  EXPECT_TRUE(app::standby_empresa::instancia().em_standby(m.empresa(), app::servico_receita::inutilizacao));
  const auto antes = enviados();
  stack s;
  app::servico::inutilizacao(pedido(24, 51, 1, 5), s);
  EXPECT_EQ(itens(s), (std::vector<std::pair<std::string, int>>{{servico_geral, 4}}));
  EXPECT_EQ(enviados(), antes);

  m.executar("DELETE FROM standby");
  stack t;
  app::servico::inutilizacao(pedido(24, 51, 1, 5), t);
  EXPECT_FALSE(t.failed()) << descrever(t);
  EXPECT_EQ(app::standby_empresa::instancia().falhas_sucessivas(m.cnpj, app::servico_receita::inutilizacao).value_or(0),
            0u);
}

// Voidings whose connection is refused send nothing and say so: however many
// in a row, they count nothing towards the company's standby; one lost after
// its request went out counts, as before.
TEST_F(inutilizacao_test, inutilizacao_que_nada_enviou_nao_conta_para_o_standby) {
  namespace srv = velk::erp::v10::erfb::nfe::servico;
  {
    stack inicio;
    app::servico::inutilizacao(pedido(24, 55, 1, 5), inicio);
    ASSERT_FALSE(inicio.failed()) << descrever(inicio);
  }
  m.sefaz().definir_conexoes(sefaz::sefaz_double::conexoes::recusadas);
  // The connection kept from the voiding before goes with its transport.
  srv::definir_transporte_padrao(srv::criar_transporte_curl());
  const auto antes = enviados();
  for (std::uint32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    stack s;
    app::servico::inutilizacao(pedido(24, 56, 10 * i + 1, 10 * i + 5), s);
    EXPECT_EQ(itens(s), (std::vector<std::pair<std::string, int>>{{"velk-erp-erfb-servico", 6}}));
  }
  m.sefaz().definir_conexoes(sefaz::sefaz_double::conexoes::aceitas);
  EXPECT_EQ(enviados(), antes);
  EXPECT_EQ(app::standby_empresa::instancia().falhas_sucessivas(m.cnpj, app::servico_receita::inutilizacao).value_or(0),
            0u);
  EXPECT_FALSE(app::standby_empresa::instancia().em_standby(m.empresa(), app::servico_receita::inutilizacao));

  sefaz::regra r;
  r.servico = sefaz::servico::inutilizacao;
  r.serie = 56;
  r.acao.t = sefaz::cenario::tipo::reset;
  r.vezes = 1;
  m.sefaz().adicionar_regra(r);
  stack perdida;
  app::servico::inutilizacao(pedido(24, 56, 1, 5), perdida);
  EXPECT_EQ(itens(perdida), (std::vector<std::pair<std::string, int>>{{"velk-erp-erfb-servico", 1}}));
  EXPECT_EQ(app::standby_empresa::instancia().falhas_sucessivas(m.cnpj, app::servico_receita::inutilizacao).value_or(0),
            1u);
}

// A certificate of another CNPJ: standby at every service, the voiding
// refused with the certificate's failure.
TEST_F(inutilizacao_test, certificado_de_outro_cnpj) {
  certificates::options outro;
  outro.cnpj = "00000000000191";
  const auto empresa = m.registrar_empresa("11444777000161", outro);
  const auto antes = enviados();
  stack s;
  auto p = pedido(24, 1, 1, 5);
  p.cnpj = empresa.get_cnpj();
  app::servico::inutilizacao(p, s);
  EXPECT_EQ(itens(s), (std::vector<std::pair<std::string, int>>{{"tovra-app-authenticator", 6}}));
  EXPECT_EQ(enviados(), antes);
  EXPECT_TRUE(app::standby_empresa::instancia().em_standby(empresa, app::servico_receita::recepcao_evento));
}

}  // namespace
}  // namespace tovra::test::cancelamento
