#include "repository/entity/documento_eletronico.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <bit>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/servico/status/geral_result_category.h"
#include "bases_teste.h"
#include "velk/log/backend.h"
#include "sql/error_kind.h"
#include "sql/retry.h"
#include "velk/log/capturing.h"
#include "velk/log/rules.h"

namespace tovra::repository::entity {
namespace {

using velk::core::v6::result::stack;
using situacao = documento_eletronico::situacao;
using situacoes = documento_eletronico::situacoes;
using tipo_emissao = velk::erp::v10::fiscal::tipo_emissao;
using coluna = documento_eletronico::coluna_xml;
using TOVRA::Sql::ByteVector;

QString chave_de(int numero) {
  return QStringLiteral("352405112223330001815500100000%1").arg(numero, 4, 10, QLatin1Char('0')) +
         QStringLiteral("1000001234").left(44 - 34);
}

ByteVector bv(const char* t) { return ByteVector(t, t + std::strlen(t)); }

class DocumentoEletronico : public test::bases_com_empresa {
 protected:
  DocumentoEletronico() : bases_com_empresa("tovra_doc") {}

  // A company of São Paulo, so that its dates are kept at -03:00.
  void SetUp() override {
    bases_com_empresa::SetUp();
    if (HasFatalFailure()) return;
    e->set_fuso_horario(-10800);
    ASSERT_TRUE(e->salvar(db, s)) << s.get_message();
  }

  // A date of the document as the server stores one: the company's wall-clock.
  QDateTime parede(QDate dia, QTime hora) const {
    return QDateTime(dia, hora, Qt::OffsetFromUTC, e->get_fuso_horario());
  }

  documento_eletronico doc(int numero, situacao sit = situacao::registrado, std::uint32_t serie = 1,
                           detail::modelo m = detail::modelo::nfe) {
    documento_eletronico d(*e, chave_de(numero), m, serie, static_cast<std::uint32_t>(numero), 12345678,
                           tipo_emissao::normal);
    d.set_situacao(sit);
    d.set_data_emissao(parede(QDate(2024, 5, 1), QTime(10, 0, 0)));
    return d;
  }

  std::vector<std::uint32_t> numeros(const std::vector<documento_eletronico>& v) {
    std::vector<std::uint32_t> out;
    for (const auto& d : v) out.push_back(d.get_numero());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(DocumentoEletronico, EveryColumnRoundTrips) {
  documento_eletronico d = doc(1);
  ASSERT_TRUE(d.salvar(db, s)) << s.get_message();
  ASSERT_NE(d.get_id(), 0u);
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT situacao FROM documento_eletronico")).toUInt(), 1u);
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT modelo FROM documento_eletronico")).toUInt(), 55u);
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT tipo_emissao FROM documento_eletronico")).toUInt(), 1u);
  EXPECT_TRUE(consulta(db, QStringLiteral("SELECT motivo FROM documento_eletronico")).isNull());

  auto vazio = documento_eletronico::obter_por_chave(db, chave_de(1), s);
  ASSERT_TRUE(vazio.has_value());
  EXPECT_FALSE(vazio->get_data_autorizacao().has_value());
  EXPECT_FALSE(vazio->get_protocolo_autorizacao().has_value());
  EXPECT_FALSE(vazio->get_numero_recibo().has_value());
  EXPECT_FALSE(vazio->get_motivo().has_value());

  // An answer of the authority at another offset keeps its instant.
  const QDateTime quando(QDate(2024, 5, 1), QTime(9, 30, 15), Qt::OffsetFromUTC, -14400);
  d.set_situacao(situacao::cancelado);
  d.set_data_autorizacao(quando);
  d.set_protocolo_autorizacao(135240000012345ull);
  d.set_numero_recibo(QStringLiteral("351000012345678"));
  d.set_motivo(QStringLiteral("Autorizado o uso da NF-e"));
  d.set_data_cancelamento(quando.addSecs(60));
  d.set_protocolo_cancelamento(135240000099999ull);
  d.set_data_autorizacao_carta_correcao(quando.addSecs(120));
  d.set_protocolo_carta_correcao(7ull);
  ASSERT_TRUE(d.salvar(db, s)) << s.get_message();
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT COUNT(*) FROM documento_eletronico")).toUInt(), 1u);
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT protocolo_carta_correcao FROM documento_eletronico")).toString(),
            QStringLiteral("7"));
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT situacao FROM documento_eletronico")).toUInt(), 7u);
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT CONCAT(data_emissao, ' ', data_autorizacao) FROM documento_eletronico"))
                .toString(),
            QStringLiteral("2024-05-01 10:00:00 2024-05-01 10:30:15"));

  auto lido = documento_eletronico::obter_por_chave(db, chave_de(1), s);
  ASSERT_TRUE(lido.has_value()) << s.get_message();
  EXPECT_EQ(lido->get_id(), d.get_id());
  EXPECT_EQ(lido->get_idempresa(), e->get_id());
  EXPECT_EQ(lido->get_modelo(), detail::modelo::nfe);
  EXPECT_EQ(lido->get_serie(), 1u);
  EXPECT_EQ(lido->get_numero(), 1u);
  EXPECT_EQ(lido->get_codigo_numerico_interno(), 12345678u);
  EXPECT_EQ(lido->get_tipo_emissao(), tipo_emissao::normal);
  EXPECT_EQ(lido->get_situacao(), situacao::cancelado);
  EXPECT_EQ(lido->get_chave(), chave_de(1));
  EXPECT_EQ(lido->get_data_emissao(), parede(QDate(2024, 5, 1), QTime(10, 0, 0)));
  EXPECT_EQ(lido->get_data_emissao().offsetFromUtc(), -10800);
  EXPECT_EQ(lido->get_data_autorizacao().value(), quando);
  EXPECT_EQ(lido->get_protocolo_autorizacao().value(), 135240000012345ull);
  EXPECT_EQ(lido->get_numero_recibo().value(), QStringLiteral("351000012345678"));
  EXPECT_EQ(lido->get_motivo().value(), QStringLiteral("Autorizado o uso da NF-e"));
  EXPECT_EQ(lido->get_data_cancelamento().value(), quando.addSecs(60));
  EXPECT_EQ(lido->get_protocolo_cancelamento().value(), 135240000099999ull);
  EXPECT_EQ(lido->get_data_autorizacao_carta_correcao().value(), quando.addSecs(120));
  EXPECT_EQ(lido->get_protocolo_carta_correcao().value(), 7ull);

  // A failed stack on entry keeps the stored row as it is.
  velk::core::v6::result::push<app::servico::status::geral_result_category, 12>(s, std::string_view("x"));
  d.set_situacao(situacao::rejeitado);
  EXPECT_FALSE(d.salvar(db, s));
  s.reset();
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT situacao FROM documento_eletronico")).toUInt(), 7u);

  // A non-numeric protocol reads as 0, present.
  auto admin = principal.connect();
  test::execute(admin.get(), "UPDATE documento_eletronico SET protocolo_cancelamento = 'abc'");
  EXPECT_EQ(documento_eletronico::obter_por_chave(db, chave_de(1), s)->get_protocolo_cancelamento().value(), 0u);
  EXPECT_FALSE(documento_eletronico::obter_por_chave(db, chave_de(2), s).has_value());
  EXPECT_FALSE(s.failed());
}

TEST_F(DocumentoEletronico, StoredCodesAndTheirReading) {
  struct caso {
    const char* coluna;
    int valor;
    bool valido;
  };
  const caso casos[] = {{"situacao", 7, true},     {"situacao", 0, false},    {"situacao", 10, false},
                        {"tipo_emissao", 1, true}, {"tipo_emissao", 8, true}, {"tipo_emissao", 9, false},
                        {"modelo", 65, true},      {"modelo", 57, false}};
  documento_eletronico d = doc(1);
  ASSERT_TRUE(d.salvar(db, s));
  auto admin = principal.connect();
  for (const auto& c : casos) {
    test::execute(admin.get(), "UPDATE documento_eletronico SET situacao = 1, tipo_emissao = 1, modelo = 55");
    test::execute(admin.get(),
                  std::string("UPDATE documento_eletronico SET ") + c.coluna + " = " + std::to_string(c.valor));
    auto lido = documento_eletronico::obter_por_chave(db, chave_de(1), s);
    EXPECT_EQ(lido.has_value(), c.valido) << c.coluna << " " << c.valor;
    if (!c.valido) {
      ASSERT_TRUE(s.failed());
      EXPECT_EQ(s.get_value(), 12);
      EXPECT_EQ(s.get_argument_range()[0].get_value(), c.coluna);
      s.reset();
    }
  }
  test::execute(admin.get(), "UPDATE documento_eletronico SET situacao = 7, tipo_emissao = 8, modelo = 65");
  auto lido = documento_eletronico::obter_por_chave(db, chave_de(1), s);
  ASSERT_TRUE(lido.has_value());
  EXPECT_EQ(lido->get_situacao(), situacao::cancelado);
  EXPECT_EQ(lido->get_tipo_emissao(), tipo_emissao::contingencia_offline);
  EXPECT_EQ(lido->get_modelo(), detail::modelo::nfce);
}

TEST_F(DocumentoEletronico, QueriesFilterByNumbersPeriodSituationsAndSeries) {
  struct linha {
    int numero;
    situacao sit;
    std::uint32_t serie;
    int dia;
  };
  const linha linhas[] = {{9, situacao::autorizado, 1, 1}, {10, situacao::autorizado, 1, 2},
                          {15, situacao::cancelado, 1, 2}, {16, situacao::rejeitado, 1, 2},
                          {20, situacao::cancelado, 2, 3}, {21, situacao::autorizado, 1, 3}};
  for (const auto& l : linhas) {
    auto d = doc(l.numero, l.sit, l.serie);
    d.set_data_emissao(parede(QDate(2024, 5, l.dia), l.dia == 2 ? QTime(23, 59, 59) : QTime(0, 0, 0)));
    ASSERT_TRUE(d.salvar(db, s)) << s.get_message();
  }
  const situacoes aut_canc = situacoes(situacao::autorizado) | situacoes(situacao::cancelado);
  auto nfe = detail::modelo::nfe;
  EXPECT_EQ(numeros(documento_eletronico::listar_por_numeros(db, *e, 10, 20, nfe, aut_canc, 1u, s)),
            (std::vector<std::uint32_t>{10, 15}));
  EXPECT_EQ(numeros(documento_eletronico::listar_por_numeros(db, *e, 10, 20, nfe, {}, 1u, s)),
            (std::vector<std::uint32_t>{10, 15, 16}));
  EXPECT_EQ(numeros(documento_eletronico::listar_por_numeros(db, *e, 10, 20, nfe, situacao::nao_registrado, {}, s)),
            (std::vector<std::uint32_t>{10, 15, 16, 20}));
  EXPECT_TRUE(documento_eletronico::listar_por_numeros(db, *e, 10, 20, detail::modelo::nfce, {}, {}, s).empty());
  EXPECT_EQ(numeros(documento_eletronico::listar_por_periodo(db, *e, QDate(2024, 5, 2), QDate(2024, 5, 2), nfe,
                                                             aut_canc, {}, s)),
            (std::vector<std::uint32_t>{10, 15}));
  EXPECT_FALSE(s.failed());

  auto ultimo = documento_eletronico::obter_ultimo(db, *e, nfe, 1, s);
  ASSERT_TRUE(ultimo.has_value());
  EXPECT_EQ(ultimo->get_numero(), 21u);
  EXPECT_EQ(documento_eletronico::obter_ultimo(db, *e, nfe, 2, s)->get_situacao(), situacao::cancelado);
  EXPECT_FALSE(documento_eletronico::obter_ultimo(db, *e, nfe, 3, s).has_value());

  // A stored code out of range leaves that row out, with its log line, and
  // the others are listed; a lookup of the row itself still fails.
  auto admin = principal.connect();
  test::execute(admin.get(), "UPDATE documento_eletronico SET situacao = 12 WHERE numero = 15");
  test::execute(admin.get(), "UPDATE documento_eletronico SET tipo_emissao = 0 WHERE numero = 9");
  stack log_stack;
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, true, log_stack);
  velk::log::v6::capturing::clear();
  EXPECT_EQ(numeros(documento_eletronico::listar_por_numeros(db, *e, 10, 20, nfe, {}, 1u, s)),
            (std::vector<std::uint32_t>{10, 16}));
  EXPECT_FALSE(s.failed()) << s.get_message();
  EXPECT_EQ(
      numeros(documento_eletronico::listar_por_periodo(db, *e, QDate(2024, 5, 1), QDate(2024, 5, 3), nfe, {}, {}, s)),
      (std::vector<std::uint32_t>{10, 16, 20, 21}));
  EXPECT_FALSE(s.failed()) << s.get_message();
  std::vector<std::string> campos;
  for (const auto& r : velk::log::v6::capturing::get_records()) {
    if (r.message != "Valor inválido lido do banco de dados") continue;
    for (const auto& f : r.fields) {
      if (f.name == "campo") campos.push_back(f.value);
    }
  }
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, false, log_stack);
  std::sort(campos.begin(), campos.end());
  EXPECT_EQ(campos, (std::vector<std::string>{"situacao", "situacao", "tipo_emissao"}));
  EXPECT_FALSE(documento_eletronico::obter_por_chave(db, chave_de(15), s).has_value());
  EXPECT_TRUE(s.failed());
}

// The listings by number keep their order: with a series the numbers in
// order, without one the order the rows were stored in (by id), whatever
// order the numbers came in and however many series share them. Beside
// 3,000 documents of an old series and of a busy one each reads about what
// it answers, and the last number of the old series is read through its
// series' index, not by walking down the busy series' numbers above it.
TEST_F(DocumentoEletronico, ListingsByNumberKeepTheirOrderAndReadWhatTheyAnswer) {
  auto admin = principal.connect();
  for (const char* historia : {"2 AS serie FROM seq_1_to_1500", "1 AS serie FROM seq_2000_to_3499"}) {
    test::execute(admin.get(),
                  "INSERT INTO documento_eletronico (idempresa, situacao, chave, modelo, serie, numero, "
                  "codigo_numerico_interno, tipo_emissao) SELECT " +
                      std::to_string(e->get_id()) +
                      ", 4, CONCAT('H', serie, LPAD(seq, 42, '0')), 55, serie, seq, 1, 1 FROM (SELECT "
                      "seq, " +
                      historia + ") h");
  }
  struct linha {
    std::uint32_t serie;
    int numero;
  };
  // In the order stored.
  const linha linhas[] = {{2, 1602}, {1, 1601}, {1, 1603}, {2, 1601}, {1, 1602}, {3, 1602}};
  for (const auto& l : linhas) {
    documento_eletronico d(*e, chave_de(static_cast<int>(l.serie) * 1000 + l.numero), detail::modelo::nfe, l.serie,
                           static_cast<std::uint32_t>(l.numero), 12345678, tipo_emissao::normal);
    d.set_situacao(l.serie == 3 ? situacao::rejeitado : situacao::autorizado);
    d.set_data_emissao(parede(QDate(2024, 5, 1), QTime(10, 0, 0)));
    ASSERT_TRUE(d.salvar(db, s)) << s.get_message();
  }
  test::execute(admin.get(), "ANALYZE TABLE documento_eletronico");
  const auto pares = [](const std::vector<documento_eletronico>& v) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (const auto& d : v) out.emplace_back(d.get_serie(), d.get_numero());
    return out;
  };
  using p = std::pair<std::uint32_t, std::uint32_t>;
  const situacoes autorizados(situacao::autorizado);
  struct caso {
    const char* nome;
    velk::core::v6::optional<std::uint32_t> serie;
    situacoes filtro;
    std::vector<p> esperado;
  };
  const caso casos[] = {
      {"sem serie", {}, {}, {{2, 1602}, {1, 1601}, {1, 1603}, {2, 1601}, {1, 1602}, {3, 1602}}},
      {"sem serie, autorizados", {}, autorizados, {{2, 1602}, {1, 1601}, {1, 1603}, {2, 1601}, {1, 1602}}},
      {"serie 1", 1u, {}, {{1, 1601}, {1, 1602}, {1, 1603}}},
      {"serie 2", 2u, autorizados, {{2, 1601}, {2, 1602}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto antes = test::linhas_lidas(db);
    const auto lista =
        documento_eletronico::listar_por_numeros(db, *e, 1600, 1700, detail::modelo::nfe, c.filtro, c.serie, s);
    const auto lidas = test::linhas_lidas(db) - antes;
    ASSERT_FALSE(s.failed()) << s.get_message();
    EXPECT_EQ(pares(lista), c.esperado);
    EXPECT_LT(lidas, 60u);
  }
  const auto antes = test::linhas_lidas(db);
  const auto ultimo = documento_eletronico::obter_ultimo(db, *e, detail::modelo::nfe, 2, s);
  const auto lidas = test::linhas_lidas(db) - antes;
  ASSERT_TRUE(ultimo.has_value()) << s.get_message();
  EXPECT_EQ(ultimo->get_numero(), 1602u);
  EXPECT_LT(lidas, 20u);
}

TEST_F(DocumentoEletronico, XmlColumnsAreWrittenAndReadAsListed) {
  documento_eletronico d = doc(1);
  ASSERT_TRUE(d.salvar(db, s));
  const ByteVector envio = bv("<NFe/>");
  const ByteVector resposta = bv("<retEnviNFe/>");
  const coluna primeira[] = {{"xml_envio_autorizacao", &envio, nullptr, false}, {}};
  ASSERT_TRUE(documento_eletronico::salvar_xmls(xml, d, primeira, s)) << s.get_message();
  // A stored value that may not be replaced: the duplicate key refuses the write.
  const ByteVector outro = bv("<outro/>");
  const coluna repetida[] = {
      {"xml_envio_autorizacao", &outro, nullptr, false}, {"xml_resposta_autorizacao", &resposta, nullptr, false}, {}};
  EXPECT_FALSE(documento_eletronico::salvar_xmls(xml, d, repetida, s));
  EXPECT_TRUE(s.failed());
  s.reset();
  const coluna resposta_nova[] = {
      {"xml_resposta_autorizacao", &resposta, nullptr, false}, {"xml_envio_cancelamento", nullptr, nullptr, false}, {}};
  ASSERT_TRUE(documento_eletronico::salvar_xmls(xml, d, resposta_nova, s)) << s.get_message();
  const ByteVector vazio;
  const coluna sobrescreve[] = {{"xml_envio_cartacorrecao", &vazio, nullptr, true}, {}};
  ASSERT_TRUE(documento_eletronico::salvar_xmls(xml, d, sobrescreve, s)) << s.get_message();

  velk::core::v6::optional<ByteVector> a, b, c, cc;
  cc = bv("antes");
  const coluna leitura[] = {{"xml_envio_autorizacao", nullptr, &a, false},
                            {"xml_resposta_autorizacao", nullptr, &b, false},
                            {"xml_envio_cancelamento", nullptr, &c, false},
                            {"xml_envio_cartacorrecao", nullptr, &cc, false},
                            {}};
  ASSERT_TRUE(documento_eletronico::obter_xmls(xml, d, leitura, s));
  EXPECT_EQ(a.value(), envio);
  EXPECT_EQ(b.value(), resposta);
  EXPECT_FALSE(c.has_value());
  EXPECT_EQ(cc.value(), bv("antes"));  // empty bytes leave it untouched

  ByteVector e1, e2;
  EXPECT_TRUE(documento_eletronico::obter_xml_autorizacao(xml, chave_de(1), e1, e2, s));
  EXPECT_EQ(e1, envio);
  EXPECT_EQ(e2, resposta);
  EXPECT_FALSE(documento_eletronico::obter_xml_cancelamento(xml, chave_de(2), e1, e2, s));
  EXPECT_FALSE(s.failed());
}

TEST_F(DocumentoEletronico, ImportSavesTheRecordWithItsXml) {
  using velk::core::v6::byte_array;
  using gravacao = documento_eletronico::gravacao;
  const auto a = byte_array::from_string("<NFe/>");
  const auto b = byte_array::from_string("<protNFe/>");
  const auto c = byte_array::from_string("<envEvento/>");
  const auto d = byte_array::from_string("<retEnvEvento/>");
  documento_eletronico cancelado = doc(1, situacao::cancelado);
  ASSERT_EQ(documento_eletronico::salvar_com_xmls(db, xml, cancelado, a, b, c, d, s), gravacao::gravada)
      << s.get_message();
  EXPECT_NE(cancelado.get_id(), 0u);
  EXPECT_EQ(consulta(xml, QStringLiteral("SELECT LENGTH(xml_resposta_cancelamento) FROM doce_xml")).toUInt(), 15u);
  // Saved again as authorised, it stays cancelled: nothing of the import is
  // written over the cancellation, and the record holds the stored row.
  cancelado.set_situacao(situacao::autorizado);
  ASSERT_EQ(documento_eletronico::salvar_com_xmls(db, xml, cancelado, b, a, c, d, s), gravacao::prevaleceu)
      << s.get_message();
  EXPECT_EQ(cancelado.get_situacao(), situacao::cancelado);
  EXPECT_EQ(consulta(xml, QStringLiteral("SELECT COUNT(*) FROM doce_xml")).toUInt(), 1u);
  EXPECT_EQ(consulta(xml, QStringLiteral("SELECT LENGTH(xml_envio_autorizacao) FROM doce_xml")).toUInt(), 6u);
  EXPECT_EQ(consulta(xml, QStringLiteral("SELECT LENGTH(xml_envio_cancelamento) FROM doce_xml")).toUInt(), 12u);
  // A denial over a stored authorisation, of the same rank, is not written either.
  documento_eletronico negado = doc(3, situacao::autorizado);
  ASSERT_EQ(documento_eletronico::salvar_com_xmls(db, xml, negado, a, b, c, d, s), gravacao::gravada);
  negado.set_situacao(situacao::denegado);
  ASSERT_EQ(documento_eletronico::salvar_com_xmls(db, xml, negado, b, a, c, d, s), gravacao::prevaleceu);
  EXPECT_EQ(negado.get_situacao(), situacao::autorizado);
  documento_eletronico autorizado = doc(2, situacao::autorizado);
  ASSERT_EQ(documento_eletronico::salvar_com_xmls(db, xml, autorizado, a, b, c, d, s), gravacao::gravada);
  EXPECT_TRUE(consulta(xml, QStringLiteral("SELECT xml_resposta_cancelamento FROM doce_xml WHERE chave = '") +
                                chave_de(2) + QStringLiteral("'"))
                  .isNull());
}

// The saves of the row and of the XML, refused by the database for a
// conflict as a write another node of a cluster certified first is: run
// again until the database takes them, each repetition a debug line; the
// bound ends them with the refusal's clear error, and inside a transaction
// of the caller the refusal goes up at once with the transaction still
// the caller's to roll back. The refusals come from the server: a trigger
// signals the conflict while the session's @recusas counts down.
TEST_F(DocumentoEletronico, SavesRefusedForAConflictRunAgainOutsideTheCallersTransaction) {
  auto admin = principal.connect();
  auto admin_xml = base_xml.connect();
  for (const char* quando : {"INSERT", "UPDATE"}) {
    for (auto [conexao, tabela] : {std::pair{admin.get(), "documento_eletronico"}, {admin_xml.get(), "doce_xml"}}) {
      test::execute(conexao, std::string("CREATE TRIGGER recusa_") + quando + " BEFORE " + quando + " ON " + tabela +
                                 " FOR EACH ROW IF @recusas > 0 THEN SET @recusas = @recusas - 1; SIGNAL SQLSTATE "
                                 "'40001' SET MYSQL_ERRNO = 1213, MESSAGE_TEXT = 'Deadlock found when trying to get "
                                 "lock; try restarting transaction'; END IF");
    }
  }
  stack log_stack;
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, true, log_stack);
  velk::log::v6::rules debug;
  debug.set_level(velk::log::v6::level::debug);
  velk::log::v6::set_rules("tovra.database", debug);
  auto repeticoes = [] {
    std::size_t n = 0;
    for (const auto& r : velk::log::v6::capturing::get_records()) {
      n += r.message == "Transação recusada por conflito com outra transação, repetindo";
    }
    return n;
  };
  auto recusar = [&](TOVRA::Sql::Database& base, int n) {
    stack local;
    base.exec(QStringLiteral("SET @recusas = %1").arg(n), local);
    ASSERT_FALSE(local.failed()) << local.get_message();
  };

  documento_eletronico d = doc(1);
  const ByteVector envio = bv("<NFe/>");
  const coluna lista[] = {{"xml_envio_autorizacao", &envio, nullptr, true}, {}};
  const auto a = velk::core::v6::byte_array::from_string("<NFe/>");
  const auto b = velk::core::v6::byte_array::from_string("<protNFe/>");
  struct caso {
    const char* nome;
    TOVRA::Sql::Database* base;
    std::function<bool()> salvar;
  };
  const caso casos[] = {
      {"linha nova", &db, [&] { return d.salvar(db, s); }},
      {"linha alterada", &db,
       [&] {
         d.set_situacao(situacao::autorizado);
         return d.salvar(db, s);
       }},
      {"xml novo", &xml, [&] { return documento_eletronico::salvar_xmls(xml, d, lista, s); }},
      {"xml alterado", &xml, [&] { return documento_eletronico::salvar_xmls(xml, d, lista, s); }},
      {"linha e xml", &xml,
       [&] {
         return documento_eletronico::salvar_com_xmls(db, xml, d, a, b, {}, {}, s) ==
                documento_eletronico::gravacao::gravada;
       }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    velk::log::v6::capturing::clear();
    recusar(*c.base, 2);
    EXPECT_TRUE(c.salvar()) << s.get_message();
    EXPECT_TRUE(s.empty()) << s.get_message();
    EXPECT_EQ(consulta(*c.base, QStringLiteral("SELECT @recusas")).toInt(), 0);
    EXPECT_EQ(repeticoes(), 2u);
  }
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT COUNT(*) FROM documento_eletronico")).toUInt(), 1u);
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT situacao FROM documento_eletronico")).toUInt(), 4u);
  EXPECT_EQ(consulta(xml, QStringLiteral("SELECT COUNT(*) FROM doce_xml")).toUInt(), 1u);
  EXPECT_EQ(consulta(xml, QStringLiteral("SELECT LENGTH(xml_resposta_autorizacao) FROM doce_xml")).toUInt(), 10u);

  // Refused every time: the bound, and the clear error.
  velk::log::v6::capturing::clear();
  recusar(db, 1000);
  d.set_situacao(situacao::cancelado);
  EXPECT_FALSE(d.salvar(db, s));
  EXPECT_STREQ(s.get_message(), "O banco de dados recusou a transação por conflito com outra transação");
  EXPECT_EQ(repeticoes(), static_cast<std::size_t>(tovra::sql::tentativas_conflito - 1));
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT @recusas")).toInt(), 1000 - tovra::sql::tentativas_conflito);

  // Inside the caller's transaction: one run, and the transaction is left
  // open for its owner, who rolls back what it wrote before.
  velk::log::v6::capturing::clear();
  recusar(db, 0);
  db.exec(QStringLiteral("START TRANSACTION"), s);
  documento_eletronico outro = doc(2);
  ASSERT_TRUE(outro.salvar(db, s)) << s.get_message();
  recusar(db, 1000);
  EXPECT_FALSE(d.salvar(db, s));
  EXPECT_EQ(tovra::sql::error_kind(s), TOVRA::Sql::ErrorKind::Conflict);
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT @recusas")).toInt(), 999);
  EXPECT_EQ(repeticoes(), 0u);
  EXPECT_TRUE(db.inTransaction());
  recusar(db, 0);
  db.exec(QStringLiteral("ROLLBACK"), s);
  EXPECT_FALSE(db.inTransaction());
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT COUNT(*) FROM documento_eletronico")).toUInt(), 1u);
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT situacao FROM documento_eletronico")).toUInt(), 4u);
  velk::log::v6::reset_rules();
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, false, log_stack);
}

// Two operations that read the same row: each writes only its own columns,
// and one that would change what the other changed first writes nothing and
// holds the stored row afterwards.
TEST_F(DocumentoEletronico, ASaveWritesOnlyWhatItChangedAndNeverOverAnotherOutcome) {
  using gravacao = documento_eletronico::gravacao;
  documento_eletronico d = doc(1, situacao::autorizado);
  d.set_protocolo_autorizacao(135240000000001ull);
  ASSERT_TRUE(d.salvar(db, s)) << s.get_message();
  auto ler = [&] {
    auto l = documento_eletronico::obter_por_chave(db, chave_de(1), s);
    EXPECT_TRUE(l.has_value()) << s.get_message();
    return *l;
  };
  documento_eletronico cancelamento = ler();
  documento_eletronico carta = ler();
  documento_eletronico atrasado = ler();
  documento_eletronico repetido = ler();
  const QDateTime quando = parede(QDate(2024, 5, 2), QTime(8, 0, 0));

  cancelamento.set_situacao(situacao::cancelado);
  cancelamento.set_data_cancelamento(quando);
  cancelamento.set_protocolo_cancelamento(135240000000002ull);
  EXPECT_EQ(cancelamento.salvar_transicao(db, s), gravacao::gravada) << s.get_message();

  // The letter read the row before the cancellation was stored; its own
  // columns still hold what it read, so it lands beside the cancellation.
  carta.set_data_autorizacao_carta_correcao(quando.addSecs(-60));
  carta.set_protocolo_carta_correcao(135240000000003ull);
  EXPECT_EQ(carta.salvar_transicao(db, s), gravacao::gravada) << s.get_message();

  // A transition from the situation it read, which is no longer stored.
  atrasado.set_situacao(situacao::standby);
  EXPECT_EQ(atrasado.salvar_transicao(db, s), gravacao::prevaleceu) << s.get_message();
  EXPECT_EQ(atrasado.get_situacao(), situacao::cancelado);
  EXPECT_EQ(atrasado.get_protocolo_carta_correcao(), velk::core::v6::optional<std::uint64_t>(135240000000003ull));
  EXPECT_TRUE(s.empty()) << s.get_message();

  // The same outcome stored by another operation is this save's too.
  repetido.set_situacao(situacao::cancelado);
  repetido.set_data_cancelamento(quando);
  repetido.set_protocolo_cancelamento(135240000000002ull);
  EXPECT_EQ(repetido.salvar_transicao(db, s), gravacao::gravada) << s.get_message();

  const auto guardado = ler();
  EXPECT_EQ(guardado.get_situacao(), situacao::cancelado);
  EXPECT_EQ(guardado.get_protocolo_cancelamento(), velk::core::v6::optional<std::uint64_t>(135240000000002ull));
  EXPECT_EQ(guardado.get_data_cancelamento(), velk::core::v6::optional<QDateTime>(quando));
  EXPECT_EQ(guardado.get_protocolo_carta_correcao(), velk::core::v6::optional<std::uint64_t>(135240000000003ull));
  EXPECT_EQ(guardado.get_protocolo_autorizacao(), velk::core::v6::optional<std::uint64_t>(135240000000001ull));

  // The record that prevailed against it saves an event on top of what it
  // now holds; the outcome's own reason stays as the cancellation left it.
  atrasado.set_protocolo_carta_correcao(135240000000004ull);
  EXPECT_EQ(atrasado.salvar_transicao(db, s), gravacao::gravada) << (s.failed() ? s.get_message() : "");
  atrasado.set_motivo(QStringLiteral("outro"));
  EXPECT_EQ(atrasado.salvar_transicao(db, s), gravacao::prevaleceu);
  EXPECT_EQ(ler().get_situacao(), situacao::cancelado);
  EXPECT_EQ(ler().get_protocolo_carta_correcao(), velk::core::v6::optional<std::uint64_t>(135240000000004ull));
  EXPECT_FALSE(ler().get_motivo().has_value());

  // A row removed meanwhile is not written again.
  documento_eletronico removido = ler();
  documento_eletronico descarte = ler();
  ASSERT_EQ(documento_eletronico::remover(db, xml, descarte, s), gravacao::gravada) << s.get_message();
  removido.set_situacao(situacao::autorizado);
  EXPECT_EQ(removido.salvar_transicao(db, s), gravacao::ausente);
  EXPECT_FALSE(removido.salvar(db, s));
  EXPECT_STREQ(s.get_message(), "O documento eletrônico não foi encontrado");
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT COUNT(*) FROM documento_eletronico")).toUInt(), 0u);
}

// The precedence of outcomes, pair by pair: a record read while the
// document was "enviado" saves `novo` after another operation stored
// `guardado` (with a receipt, a reason and, for the authority's outcomes,
// their protocols). An outcome of the authority is written over every state
// it outranks, with its own columns, and leaves the other operation's
// receipt as stored; any other save is a transition from what it read and
// lands only on the row as read. What is not written leaves the row as
// stored, and the record then holds it.
TEST_F(DocumentoEletronico, AnOutcomeIsWrittenOverTheStatesItOutranksAndOverNoOther) {
  using gravacao = documento_eletronico::gravacao;
  constexpr situacao ordem[] = {situacao::registrado, situacao::enviado,   situacao::recebido,
                                situacao::autorizado, situacao::rejeitado, situacao::denegado,
                                situacao::cancelado,  situacao::pendente,  situacao::standby};
  struct caso {
    situacao novo;
    // W written, P the stored row prevails; one letter per stored situation
    // in the order above.
    const char* por_guardado;
  };
  //                                       reg env rec aut rej den can pen stb
  constexpr caso casos[] = {
      {situacao::autorizado, "WWWPWPPWW"}, {situacao::denegado, "WWWPWPPWW"}, {situacao::cancelado, "WWWWWPPWW"},
      {situacao::registrado, "PWPPPPPPP"}, {situacao::enviado, "PWPPPPPPP"},  {situacao::recebido, "PWPPPPPPP"},
      {situacao::rejeitado, "PWPPPPPPP"},  {situacao::pendente, "PWPPPPPPP"}, {situacao::standby, "PWPPPPPPP"}};
  const auto codigo = [](situacao s) { return std::countr_zero(static_cast<unsigned>(s)) + 1; };
  const QDateTime autorizado_em = parede(QDate(2024, 5, 2), QTime(8, 0, 0));
  const QDateTime cancelado_em = parede(QDate(2024, 5, 3), QTime(9, 0, 0));
  int numero = 100;
  for (const caso& c : casos) {
    for (std::size_t i = 0; i < std::size(ordem); ++i) {
      const situacao guardado = ordem[i];
      const bool escreve = c.por_guardado[i] == 'W';
      SCOPED_TRACE(std::string(documento_eletronico::texto_situacao(c.novo)) + " over " +
                   documento_eletronico::texto_situacao(guardado));
      const QString k = chave_de(++numero);
      documento_eletronico inserido = doc(numero, situacao::enviado);
      ASSERT_TRUE(inserido.salvar(db, s)) << s.get_message();
      auto lido = documento_eletronico::obter_por_chave(db, k, s);
      ASSERT_TRUE(lido.has_value()) << s.get_message();
      documento_eletronico d = *lido;
      const bool interposto = guardado != situacao::enviado;
      if (interposto) {
        stack local;
        db.exec(QStringLiteral("UPDATE documento_eletronico SET situacao = %1, motivo = 'guardado', "
                               "numero_recibo = '351000000000001', protocolo_autorizacao = %2, "
                               "protocolo_cancelamento = %3 WHERE chave = '%4'")
                    .arg(codigo(guardado))
                    .arg(guardado == situacao::autorizado || guardado == situacao::denegado ||
                                 guardado == situacao::cancelado
                             ? QStringLiteral("'135240000000001'")
                             : QStringLiteral("NULL"))
                    .arg(guardado == situacao::cancelado ? QStringLiteral("'135240000000002'") : QStringLiteral("NULL"))
                    .arg(k),
                local);
        ASSERT_FALSE(local.failed()) << local.get_message();
      }

      d.set_situacao(c.novo);
      d.set_motivo(QStringLiteral("novo"));
      if (c.novo == situacao::autorizado || c.novo == situacao::denegado || c.novo == situacao::cancelado) {
        d.set_data_autorizacao(autorizado_em);
        d.set_protocolo_autorizacao(135240000000009ull);
      }
      if (c.novo == situacao::cancelado) {
        d.set_data_cancelamento(cancelado_em);
        d.set_protocolo_cancelamento(135240000000010ull);
      }
      EXPECT_EQ(d.salvar_transicao(db, s), escreve ? gravacao::gravada : gravacao::prevaleceu)
          << (s.failed() ? s.get_message() : "");
      EXPECT_TRUE(s.empty()) << s.get_message();

      const auto agora = documento_eletronico::obter_por_chave(db, k, s);
      ASSERT_TRUE(agora.has_value()) << s.get_message();
      EXPECT_EQ(agora->get_situacao(), escreve ? c.novo : guardado);
      EXPECT_EQ(agora->get_motivo().value_or(QString()), escreve      ? QStringLiteral("novo")
                                                         : interposto ? QStringLiteral("guardado")
                                                                      : QString());
      EXPECT_EQ(agora->get_numero_recibo().value_or(QString()),
                interposto ? QStringLiteral("351000000000001") : QString());
      if (escreve && c.novo == situacao::cancelado) {
        EXPECT_EQ(agora->get_protocolo_cancelamento(), velk::core::v6::optional<std::uint64_t>(135240000000010ull));
        EXPECT_EQ(agora->get_data_cancelamento(), velk::core::v6::optional<QDateTime>(cancelado_em));
      }
      if (escreve && (c.novo == situacao::autorizado || c.novo == situacao::denegado)) {
        EXPECT_EQ(agora->get_protocolo_autorizacao(), velk::core::v6::optional<std::uint64_t>(135240000000009ull));
        EXPECT_EQ(agora->get_data_autorizacao(), velk::core::v6::optional<QDateTime>(autorizado_em));
      }
      // The record answers what is stored.
      EXPECT_EQ(d.get_situacao(), agora->get_situacao());
      EXPECT_EQ(d.get_motivo(), agora->get_motivo());
    }
  }

  // The same outcome already stored by another operation is this save's:
  // answered written, nothing changed.
  documento_eletronico primeiro = doc(200, situacao::enviado);
  ASSERT_TRUE(primeiro.salvar(db, s)) << s.get_message();
  documento_eletronico segundo = *documento_eletronico::obter_por_chave(db, chave_de(200), s);
  for (documento_eletronico* d : {&primeiro, &segundo}) {
    d->set_situacao(situacao::autorizado);
    d->set_motivo(QStringLiteral("Autorizado o uso da NF-e"));
    d->set_data_autorizacao(autorizado_em);
    d->set_protocolo_autorizacao(135240000000011ull);
    EXPECT_EQ(d->salvar_transicao(db, s), gravacao::gravada) << (s.failed() ? s.get_message() : "");
  }
  const auto guardado = documento_eletronico::obter_por_chave(db, chave_de(200), s);
  ASSERT_TRUE(guardado.has_value()) << s.get_message();
  EXPECT_EQ(guardado->get_situacao(), situacao::autorizado);
  EXPECT_EQ(guardado->get_protocolo_autorizacao(), velk::core::v6::optional<std::uint64_t>(135240000000011ull));
}

// Each database removes its rows in one transaction, so a statement that
// fails in either leaves the whole document stored.
TEST_F(DocumentoEletronico, RemoveTakesEverythingOrNothing) {
  using gravacao = documento_eletronico::gravacao;
  documento_eletronico d = doc(1);
  ASSERT_TRUE(d.salvar(db, s));
  const ByteVector envio = bv("<NFe/>");
  const coluna lista[] = {{"xml_envio_autorizacao", &envio, nullptr, false}, {}};
  ASSERT_TRUE(documento_eletronico::salvar_xmls(xml, d, lista, s));
  const std::string chave = chave_de(1).toStdString();
  auto admin = principal.connect();
  auto admin_xml = base_xml.connect();
  test::execute(admin.get(),
                "INSERT INTO email (idempresa, chave, anexodanfe, prioridade, enviado, tipo_documento) "
                "VALUES (1, '" +
                    chave + "', 1, 1, 0, 1)");
  test::execute(admin.get(),
                "INSERT INTO impressao (idempresa, chave, prioridade, enviou, tipo_documento, copias) "
                "VALUES (1, '" +
                    chave + "', 1, 0, 1, 1)");
  test::execute(admin_xml.get(),
                "INSERT INTO doce_ator_interessado_xml (cnpj_autor, chave, numero_sequencial, id_ator_interessado, "
                "tipo_id_ator_interessado) VALUES ('11222333000181', '" +
                    chave + "', 1, '11444777000161', 1)");
  struct tabela {
    TOVRA::Sql::Database* base;
    const char* nome;
  };
  const tabela tabelas[] = {{&db, "documento_eletronico"},
                            {&db, "email"},
                            {&db, "impressao"},
                            {&xml, "doce_xml"},
                            {&xml, "doce_ator_interessado_xml"}};
  auto linhas = [&] {
    std::string n;
    for (const auto& t : tabelas) {
      n += std::to_string(consulta(*t.base, QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(t.nome)).toUInt());
    }
    return n;
  };
  ASSERT_EQ(linhas(), "11111");

  // A refusal at each step, the first and the last of each database among them.
  for (const auto& t : tabelas) {
    SCOPED_TRACE(t.nome);
    auto* conexao = t.base == &db ? admin.get() : admin_xml.get();
    test::execute(conexao, std::string("CREATE TRIGGER recusa BEFORE DELETE ON ") + t.nome +
                               " FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'recusada'");
    s.reset();
    EXPECT_EQ(documento_eletronico::remover(db, xml, d, s), gravacao::falhou);
    EXPECT_TRUE(s.failed());
    s.reset();
    test::execute(conexao, "DROP TRIGGER recusa");
    EXPECT_EQ(linhas(), "11111");
    // Nothing is left open on either connection.
    EXPECT_EQ(consulta(db, QStringLiteral("SELECT @@in_transaction")).toUInt(), 0u);
    EXPECT_EQ(consulta(xml, QStringLiteral("SELECT @@in_transaction")).toUInt(), 0u);
  }

  // The stored XML of another kind of event refuses the XML row through its
  // foreign key, after the main database's statements ran: still nothing.
  test::execute(admin_xml.get(),
                "INSERT INTO doce_insucesso_entrega_nfe_xml (chave, numero_sequencial) VALUES ('" + chave + "', 1)");
  EXPECT_EQ(documento_eletronico::remover(db, xml, d, s), gravacao::falhou);
  EXPECT_TRUE(s.failed());
  s.reset();
  EXPECT_EQ(linhas(), "11111");
  test::execute(admin_xml.get(), "DELETE FROM doce_insucesso_entrega_nfe_xml");

  // A row moved since it was read (the document's own authorisation went on)
  // is not removed, nor anything beside it: the record holds the stored row.
  documento_eletronico lido = *documento_eletronico::obter_por_chave(db, chave_de(1), s);
  documento_eletronico autorizacao = lido;
  autorizacao.set_situacao(situacao::enviado);
  ASSERT_EQ(autorizacao.salvar_transicao(db, s), gravacao::gravada) << s.get_message();
  EXPECT_EQ(documento_eletronico::remover(db, xml, lido, s), gravacao::prevaleceu) << s.get_message();
  EXPECT_EQ(lido.get_situacao(), situacao::enviado);
  EXPECT_EQ(linhas(), "11111");
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT @@in_transaction")).toUInt(), 0u);
  EXPECT_EQ(consulta(xml, QStringLiteral("SELECT @@in_transaction")).toUInt(), 0u);

  EXPECT_EQ(documento_eletronico::remover(db, xml, lido, s), gravacao::gravada) << s.get_message();
  EXPECT_EQ(linhas(), "00000");
  // A row no longer stored is not there to remove.
  EXPECT_EQ(documento_eletronico::remover(db, xml, lido, s), gravacao::ausente) << s.get_message();
  EXPECT_TRUE(s.empty());
}

// A save that is not an outranking outcome, made from a row read holding a
// final outcome: only an authorised document's standby and an event's
// columns land; any other change (an in-flight move, a rejection, pending,
// the standby of a denial or a cancellation, another protocol) writes
// nothing, and the record holds the stored row.
TEST_F(DocumentoEletronico, AFinalOutcomeChangesOnlyAsThePrecedenceAllows) {
  using gravacao = documento_eletronico::gravacao;
  struct caso {
    situacao lido;
    situacao novo;
    bool outro_protocolo;
    bool escreve;
  };
  constexpr caso casos[] = {
      {situacao::autorizado, situacao::standby, false, true},
      {situacao::autorizado, situacao::enviado, false, false},
      {situacao::autorizado, situacao::recebido, false, false},
      {situacao::autorizado, situacao::rejeitado, false, false},
      {situacao::autorizado, situacao::pendente, false, false},
      {situacao::autorizado, situacao::denegado, false, false},
      {situacao::autorizado, situacao::autorizado, true, false},
      {situacao::denegado, situacao::standby, false, false},
      {situacao::denegado, situacao::rejeitado, false, false},
      {situacao::denegado, situacao::autorizado, false, false},
      {situacao::cancelado, situacao::standby, false, false},
      {situacao::cancelado, situacao::autorizado, false, false},
      {situacao::cancelado, situacao::enviado, false, false},
  };
  const auto codigo = [](situacao s) { return std::countr_zero(static_cast<unsigned>(s)) + 1; };
  int numero = 300;
  for (const caso& c : casos) {
    SCOPED_TRACE(std::string(documento_eletronico::texto_situacao(c.novo)) + " read over " +
                 documento_eletronico::texto_situacao(c.lido) + (c.outro_protocolo ? " (another protocol)" : ""));
    const QString k = chave_de(++numero);
    documento_eletronico inserido = doc(numero, situacao::enviado);
    ASSERT_TRUE(inserido.salvar(db, s)) << s.get_message();
    stack local;
    db.exec(QStringLiteral("UPDATE documento_eletronico SET situacao = %1, motivo = 'guardado', "
                           "protocolo_autorizacao = '135240000000001', protocolo_cancelamento = %2 WHERE chave = '%3'")
                .arg(codigo(c.lido))
                .arg(c.lido == situacao::cancelado ? QStringLiteral("'135240000000002'") : QStringLiteral("NULL"))
                .arg(k),
            local);
    ASSERT_FALSE(local.failed()) << local.get_message();
    documento_eletronico d = *documento_eletronico::obter_por_chave(db, k, s);
    d.set_situacao(c.novo);
    if (c.outro_protocolo) d.set_protocolo_autorizacao(135240000000003ull);
    EXPECT_EQ(d.salvar_transicao(db, s), c.escreve ? gravacao::gravada : gravacao::prevaleceu);
    EXPECT_TRUE(s.empty()) << s.get_message();
    const auto agora = documento_eletronico::obter_por_chave(db, k, s);
    ASSERT_TRUE(agora.has_value()) << s.get_message();
    EXPECT_EQ(agora->get_situacao(), c.escreve ? c.novo : c.lido);
    EXPECT_EQ(agora->get_protocolo_autorizacao(), velk::core::v6::optional<std::uint64_t>(135240000000001ull));
    EXPECT_EQ(d.get_situacao(), agora->get_situacao());
  }

  // A letter lands on every final outcome; a standby read in flight finds
  // an outcome stored meanwhile and writes nothing.
  documento_eletronico carta = doc(400, situacao::autorizado);
  carta.set_protocolo_autorizacao(135240000000001ull);
  ASSERT_TRUE(carta.salvar(db, s)) << s.get_message();
  carta.set_protocolo_carta_correcao(135240000000004ull);
  EXPECT_EQ(carta.salvar_transicao(db, s), gravacao::gravada) << s.get_message();
  documento_eletronico em_voo = doc(401, situacao::rejeitado);
  ASSERT_TRUE(em_voo.salvar(db, s)) << s.get_message();
  documento_eletronico autorizacao = *documento_eletronico::obter_por_chave(db, chave_de(401), s);
  autorizacao.set_situacao(situacao::autorizado);
  autorizacao.set_protocolo_autorizacao(135240000000005ull);
  ASSERT_EQ(autorizacao.salvar_transicao(db, s), gravacao::gravada) << s.get_message();
  // The standby changes only the situation, which the authorisation changed
  // too; a change of a column the authorisation left is refused as well.
  em_voo.set_situacao(situacao::standby);
  EXPECT_EQ(em_voo.salvar_transicao(db, s), gravacao::prevaleceu);
  documento_eletronico recibo = doc(402, situacao::rejeitado);
  ASSERT_TRUE(recibo.salvar(db, s)) << s.get_message();
  documento_eletronico outra = *documento_eletronico::obter_por_chave(db, chave_de(402), s);
  outra.set_situacao(situacao::denegado);
  outra.set_protocolo_autorizacao(135240000000006ull);
  ASSERT_EQ(outra.salvar_transicao(db, s), gravacao::gravada) << s.get_message();
  recibo.set_numero_recibo(QStringLiteral("351000000000009"));
  EXPECT_EQ(recibo.salvar_transicao(db, s), gravacao::prevaleceu);
  EXPECT_EQ(recibo.get_situacao(), situacao::denegado);
  EXPECT_FALSE(recibo.get_numero_recibo().has_value());
  EXPECT_TRUE(s.empty()) << s.get_message();
}

TEST(Situacao, DisplayTextsThroughTheConverter) {
  char buffer[32];
  for (auto s : {situacao::nao_registrado, situacao::enviado, situacao::standby}) {
    std::size_t n = 14;
    EXPECT_EQ(documento_eletronico::formatar_situacao(buffer, n, s), 1);
    EXPECT_EQ(n, 15u);
  }
  std::size_t n = sizeof buffer;
  ASSERT_EQ(documento_eletronico::formatar_situacao(buffer, n, situacao::standby), 0);
  EXPECT_EQ(std::string(buffer, n), "Standby");
  n = sizeof buffer;
  ASSERT_EQ(documento_eletronico::formatar_situacao(buffer, n, situacao::nao_registrado), 0);
  EXPECT_EQ(std::string(buffer, n), "Não registrado");
  n = sizeof buffer;
  EXPECT_EQ(documento_eletronico::formatar_situacao(buffer, n, static_cast<situacao>(3)), 3);
}

}  // namespace
}  // namespace tovra::repository::entity
