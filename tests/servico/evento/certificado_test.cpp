// A company certificate that is no longer valid, against each event
// operation: the first call puts the company in standby at every service,
// the next one is refused as in standby; nothing reaches the tax authority.
#include <gtest/gtest.h>

#include <string>

#include "ambiente.h"
#include "operacoes.h"

namespace tovra::test::evento {
namespace {

TEST(certificado_invalido, the_company_goes_into_standby_once) {
  auto& m = mundo::obter();
  const std::string cnpj = "22233344000183";
  const auto vencida = m.criar_empresa(cnpj, {.not_before_seconds = -3 * 86400, .not_after_seconds = -86400});
  const std::string id = std::to_string(vencida.get_id());
  const QString standby = QString::fromStdString("FROM standby WHERE idempresa = " + id);
  for (const operacao& op : {carta(), insucesso(), cancelamento(), ator()}) {
    SCOPED_TRACE(op.nome);
    m.executar("DELETE FROM standby WHERE idempresa = " + id);
    const auto chave = m.nova_chave(cnpj);
    m.criar_documento(chave, repository::entity::documento_eletronico::situacao::autorizado, &vencida);
    // The cancellation needs a registered delivery failure to get this far.
    if (std::string(op.nome) == "cancelar_insucesso_entrega_nfe")
      gravar_insucesso(chave, 1, 2, std::uint64_t{135260000000999});
    const std::size_t antes = m.sefaz().requisicoes().size();

    resultado primeiro = op.executar(chave);
    ASSERT_EQ(primeiro.pilha.size(), 1u) << descrever(primeiro.pilha);
    EXPECT_STREQ(primeiro.pilha.get_category().name(), "tovra-app-authenticator");
    EXPECT_EQ(primeiro.pilha.get_value(), 2);
    EXPECT_EQ(primeiro.codigo, 0);
    EXPECT_EQ(m.consultar("SELECT COUNT(*) " + standby).toInt(), 7);
    const QVariant fim = m.consultar("SELECT MAX(data_fim) " + standby);

    resultado segundo = op.executar(chave);
    ASSERT_EQ(segundo.pilha.size(), 2u) << descrever(segundo.pilha);
    EXPECT_STREQ(segundo.pilha.get_category().name(), "tovra-app-servico-geral");
    EXPECT_EQ(segundo.pilha.get_value(), 4);
    EXPECT_EQ(m.consultar("SELECT MAX(data_fim) " + standby), fim);
    EXPECT_EQ(m.sefaz().requisicoes().size(), antes);
    EXPECT_TRUE(bytes(op.xml_envio(chave)).empty());
  }
}

}  // namespace
}  // namespace tovra::test::evento
