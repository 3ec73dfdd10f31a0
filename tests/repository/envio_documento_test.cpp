// A document's claim for one send and its give-back when the request never
// left: both only over what the record read, so that of operations that
// read the row alike one claims it, and a give-back never writes over a row
// another operation moved.
#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <utility>

#include "bases_teste.h"
#include "repository/entity/documento_eletronico.h"

namespace tovra::repository::entity {
namespace {

using situacao = documento_eletronico::situacao;

class EnvioDocumento : public test::bases_com_empresa {
 protected:
  EnvioDocumento() : bases_com_empresa("tovra_envio") {}

  documento_eletronico guardar(int n, situacao sit) {
    documento_eletronico d(*e, QString::fromStdString(test::chave_valida(n).to_string()), detail::modelo::nfe, 1,
                           static_cast<std::uint32_t>(100000000 + n), 12345678,
                           velk::erp::v10::fiscal::tipo_emissao::normal);
    d.set_situacao(sit);
    d.set_data_emissao(QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(d.salvar(db, s)) << s.get_message();
    return d;
  }

  // The stored row's situation and count of sends.
  std::pair<situacao, std::uint32_t> guardado(const documento_eletronico& d) {
    const auto lido = documento_eletronico::obter_por_chave(db, d.get_chave(), s);
    EXPECT_TRUE(lido.has_value());
    return lido ? std::make_pair(lido->get_situacao(), lido->get_tentativas_envio())
                : std::make_pair(situacao::nao_registrado, 0u);
  }

  bool tomar(documento_eletronico& d) {
    bool movido = false;
    EXPECT_TRUE(d.tomar_para_envio(db, movido, s)) << s.get_message();
    return movido;
  }
  bool devolver(documento_eletronico& d, situacao anterior) {
    bool devolvido = false;
    EXPECT_TRUE(d.devolver_envio(db, anterior, devolvido, s)) << s.get_message();
    return devolvido;
  }
};

// A first send, a second one of a document in doubt and one of a document
// issued in contingency: each claim given back leaves the row as it was.
TEST_F(EnvioDocumento, ASendThatNeverLeftIsGivenBack) {
  struct caso {
    situacao inicial;
    int envios_antes;
  } casos[] = {{situacao::registrado, 0}, {situacao::registrado, 1}, {situacao::pendente, 0}};
  int n = 1;
  for (const auto& c : casos) {
    SCOPED_TRACE(n);
    auto d = guardar(n++, c.inicial);
    for (int i = 0; i < c.envios_antes; ++i) ASSERT_TRUE(tomar(d));
    const auto antes = guardado(d);
    const situacao lida = d.get_situacao();
    ASSERT_TRUE(tomar(d));
    EXPECT_EQ(guardado(d), std::make_pair(situacao::enviado, antes.second + 1));
    EXPECT_TRUE(devolver(d, lida));
    EXPECT_EQ(guardado(d), antes);
    EXPECT_EQ(d.get_situacao(), antes.first);
    EXPECT_EQ(d.get_tentativas_envio(), antes.second);
    // The record claims again from what it holds now.
    EXPECT_TRUE(tomar(d));
  }
}

// Another operation moved the row after the claim (a second send that
// claimed it, an outcome it stored): the give-back writes nothing and the
// record holds the row as stored.
TEST_F(EnvioDocumento, AGiveBackNeverWritesOverARowMovedSince) {
  auto d = guardar(10, situacao::registrado);
  ASSERT_TRUE(tomar(d));
  auto outra = *documento_eletronico::obter_por_chave(db, d.get_chave(), s);
  ASSERT_TRUE(tomar(outra));
  EXPECT_FALSE(devolver(d, situacao::registrado));
  EXPECT_EQ(guardado(d), std::make_pair(situacao::enviado, 2u));
  EXPECT_EQ(d.get_tentativas_envio(), 2u);

  auto autorizada = *documento_eletronico::obter_por_chave(db, d.get_chave(), s);
  autorizada.set_situacao(situacao::autorizado);
  autorizada.set_protocolo_autorizacao(135240000000001ULL);
  ASSERT_TRUE(autorizada.salvar(db, s)) << s.get_message();
  EXPECT_FALSE(devolver(d, situacao::registrado));
  EXPECT_EQ(guardado(d), std::make_pair(situacao::autorizado, 2u));
  EXPECT_EQ(d.get_situacao(), situacao::autorizado);
}

}  // namespace
}  // namespace tovra::repository::entity
