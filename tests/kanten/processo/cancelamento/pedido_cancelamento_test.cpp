// Stored cancellation requests over kanten (type 76): the dates (type 78),
// the status with the stack's message (type 77) or the error list.
#include "comum.h"

namespace tovra::test::kanten {
namespace {

nk::message pedido_de_cancelamento(const velk::erp::v10::erfb::chave_acesso& chave,
                                   const char* cnpj = "11222333000181") {
  nk::request::pedido_cancelamento r;
  r.cnpj = velk::erp::v10::cnpj::from_string(cnpj).value();
  r.chave = chave;
  r.justificativa = "Cancelamento por erro de digitacao";
  return nk::message(std::in_place_index<45>, r);
}

class pedido_cancelamento_kanten : public base_cancelamento {};

TEST_F(pedido_cancelamento_kanten, pedido_guardado_e_repetido) {
  for (const auto versao : versoes_de_teste()) {
    SCOPED_TRACE(versao);
    const auto numero = proximo_numero();
    m.servicos().autorizar(modelo::nfe, numero);
    const auto chave = chave_de(modelo::nfe, numero);
    auto c = m.conectar(versao);
    const auto r = trocar(c, pedido_de_cancelamento(chave), versao);
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->tipo, 78);
    // The request's date and time (7 bytes) and no answer date yet.
    EXPECT_EQ(r->corpo.size(), 7u);
    // The same key again stores nothing and answers the stored request's date.
    const auto repetido = trocar(c, pedido_de_cancelamento(chave), versao);
    ASSERT_TRUE(repetido.has_value());
    ASSERT_EQ(repetido->tipo, 78);
    EXPECT_EQ(repetido->corpo.substr(0, 4), r->corpo.substr(0, 4));
    EXPECT_EQ(m.servicos()
                  .consultar(QStringLiteral("SELECT COUNT(*) FROM pedido_cancelamento WHERE chave = '%1'")
                                 .arg(QString::fromStdString(chave.to_string())))
                  .toInt(),
              1);
  }
}

// The status answer carries the stack's message; the error list the failure text.
TEST_F(pedido_cancelamento_kanten, empresa_nao_cadastrada) {
  const auto chave = velk::erp::v10::erfb::chave_acesso::montar(velk::erp::v10::estado::sp, 24, 5, "04252011000110",
                                                                modelo::nfe, 1, proximo_numero(), 1, 12345678)
                         .value();
  for (const auto versao : {versao_sem_lista, versao_lista_erros}) {
    auto c = m.conectar(versao);
    const auto r = trocar(c, pedido_de_cancelamento(chave, "04252011000110"), versao);
    ASSERT_TRUE(r.has_value());
    if (indice_de(versao) < 23) {
      ASSERT_EQ(r->tipo, 77);
      EXPECT_EQ(r->corpo.substr(0, 1), u8(1));
      ASSERT_NE(r->como<96>(), nullptr);
      EXPECT_EQ(r->como<96>()->mensagem.toStdString(), "A empresa não está cadastrada no servidor");
    } else {
      ASSERT_EQ(r->tipo, 87);
      ASSERT_NE(r->como<84>(), nullptr);
      EXPECT_EQ(r->como<84>()->texto, "A empresa não está cadastrada no servidor");
    }
  }
}

}  // namespace
}  // namespace tovra::test::kanten
