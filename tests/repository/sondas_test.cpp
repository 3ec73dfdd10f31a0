#include <gtest/gtest.h>

#include <QVariant>

#include <functional>
#include <string>

#include "bases_teste.h"
#include "repository/entity/documento_eletronico.h"
#include "repository/entity/eventos_ibs_cbs.h"
#include "repository/entity/inutilizacao.h"

namespace tovra::repository::entity {
namespace {

using velk::core::v6::byte_array;
using velk::core::v6::result::stack;

class Sondas : public test::bases_com_empresa {
 protected:
  Sondas() : bases_com_empresa("tovra_sonda") {}

  std::uint64_t id_conexao() { return consulta(xml, QStringLiteral("SELECT CONNECTION_ID()")).toULongLong(); }
};

// Each XML writer looks for the stored row before it writes. When the row
// exists, the write must go out on the same session: a probe left open
// would make the driver drop into a new connection, outside any transaction
// the caller holds.
TEST_F(Sondas, UpdatingAnExistingXmlRowKeepsTheConnection) {
  const auto chave = test::chave_valida(1);
  const QString texto = QString::fromStdString(chave.to_string());
  documento_eletronico d(*e, texto, detail::modelo::nfe, 1, 100000001, 1, documento_eletronico::tipo_emissao::normal);
  d.set_situacao(documento_eletronico::situacao::autorizado);
  d.set_data_emissao(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0)));
  ASSERT_TRUE(d.salvar(db, s)) << s.get_message();
  inutilizacao faixa(*e, 24, detail::modelo::nfe, 1, 10, 20);
  ASSERT_TRUE(faixa.salvar(db, s)) << s.get_message();
  const QString tabela_evento = consumo_pessoal(chave, 1, e->get_id(), 0).get_nome_tabela_xml();

  struct caso {
    const char* nome;
    std::function<void(const byte_array&)> gravar;
    QString conferencia;  // 1 when the stored content equals %1
  };
  const caso casos[] = {
      {"salvar_com_xmls",
       [&](const byte_array& x) { documento_eletronico::salvar_com_xmls(db, xml, d, x, x, {}, {}, s); },
       QStringLiteral("SELECT xml_resposta_autorizacao = '%1' FROM doce_xml")},
      {"salvar_xmls",
       [&](const byte_array& x) {
         const TOVRA::Sql::ByteVector bytes(x.begin(), x.end());
         const documento_eletronico::coluna_xml lista[] = {{"xml_envio_cartacorrecao", &bytes, nullptr, true}, {}};
         documento_eletronico::salvar_xmls(xml, d, lista, s);
       },
       QStringLiteral("SELECT xml_envio_cartacorrecao = '%1' FROM doce_xml")},
      {"inutilizacao::salvar_xml", [&](const byte_array& x) { faixa.salvar_xml(xml, cnpj, x, x, s); },
       QStringLiteral("SELECT xml_resposta = '%1' FROM doce_inutilizacao_xml")},
      {"salvar_xml_evento",
       [&](const byte_array& x) {
         detail::salvar_xml_evento(tabela_evento, xml, detail::tipo_xml::resposta, detail::operacao_xml::autorizacao,
                                   chave, 1, x, s);
       },
       QStringLiteral("SELECT xml_resposta_autorizacao = '%1' FROM ") + tabela_evento},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    s.reset();
    c.gravar(byte_array::from_string("<primeiro/>"));
    ASSERT_FALSE(s.failed()) << s.get_message();
    const std::uint64_t antes = id_conexao();
    ASSERT_NE(antes, 0u);
    c.gravar(byte_array::from_string("<segundo/>"));
    ASSERT_FALSE(s.failed()) << s.get_message();
    EXPECT_EQ(id_conexao(), antes);
    EXPECT_EQ(consulta(xml, c.conferencia.arg(QStringLiteral("<segundo/>"))).toInt(), 1);
  }
}

// Inside a transaction the difference shows as data: a write that escaped
// to a new session would stay after the rollback.
TEST_F(Sondas, AnUpdateInsideATransactionIsRolledBackWithIt) {
  const auto chave = test::chave_valida(2);
  documento_eletronico d(*e, QString::fromStdString(chave.to_string()), detail::modelo::nfe, 1, 100000002, 1,
                         documento_eletronico::tipo_emissao::normal);
  d.set_situacao(documento_eletronico::situacao::registrado);
  d.set_data_emissao(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0)));
  ASSERT_TRUE(d.salvar(db, s));
  const TOVRA::Sql::ByteVector antes{'<', 'a', '/', '>'};
  const TOVRA::Sql::ByteVector depois{'<', 'b', '/', '>'};
  const documento_eletronico::coluna_xml primeira[] = {{"xml_envio_autorizacao", &antes, nullptr, true}, {}};
  ASSERT_TRUE(documento_eletronico::salvar_xmls(xml, d, primeira, s)) << s.get_message();
  xml.exec(QStringLiteral("START TRANSACTION"), s);
  const documento_eletronico::coluna_xml segunda[] = {{"xml_envio_autorizacao", &depois, nullptr, true}, {}};
  ASSERT_TRUE(documento_eletronico::salvar_xmls(xml, d, segunda, s)) << s.get_message();
  xml.exec(QStringLiteral("ROLLBACK"), s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  EXPECT_EQ(consulta(xml, QStringLiteral("SELECT xml_envio_autorizacao = '<a/>' FROM doce_xml")).toInt(), 1);
}

}  // namespace
}  // namespace tovra::repository::entity
