#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "ambiente.h"
#include "app/configuracoes.h"
#include "db/connections.h"
#include "nfe_exemplo.h"
#include "repository/entity/documento_eletronico.h"
#include "servico/autorizacao/autorizacao.h"
#include "sql/value.h"
#include "velk/core/result.h"

namespace tovra::test::autorizacao {

namespace erfb = velk::erp::v10::erfb;
namespace servico = tovra::app::servico;
using velk::core::v6::result::stack;
using documento = tovra::repository::entity::documento_eletronico;
using situacao = documento::situacao;
using resposta_t = servico::resposta::autorizacao;

// Each case takes numbers of its own, so that the double and the databases
// never see one document twice unless a case wants it.
inline std::uint32_t proximo_numero() {
  static std::atomic<std::uint32_t> n{1000};
  return n.fetch_add(1);
}

// (category id, code), newest first.
inline std::vector<std::pair<std::string, int>> itens(const stack& s) {
  std::vector<std::pair<std::string, int>> r;
  for (const auto& it : s) r.emplace_back(it.get_category().name(), it.get_value());
  return r;
}

inline std::string argumento(const stack& s, const std::string& nome) {
  if (s.empty()) return {};
  for (const auto& a : s.current().get_arguments())
    if (a.get_name() == nome) return a.get_value();
  return "(ausente)";
}

inline velk::core::v6::optional<documento> linha(const std::string& chave) {
  TOVRA::Sql::Error erro;
  auto& db = tovra::app::database::obter_conexao_principal(erro);
  stack s;
  return documento::obter_por_chave(db, QString::fromStdString(chave), s);
}

inline int contar(const char* tabela, const std::string& chave) {
  return mundo::obter()
      .consultar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE chave='%2'").arg(tabela, QString::fromStdString(chave)))
      .toInt();
}

// The doce_xml column as text; empty for NULL or no row.
inline std::string coluna_xml(const char* coluna, const std::string& chave) {
  const QVariant v = mundo::obter().consultar_xml(
      QStringLiteral("SELECT %1 FROM doce_xml WHERE chave='%2'").arg(coluna, QString::fromStdString(chave)));
  if (v.canConvert<TOVRA::Sql::ByteVector>()) {
    const auto b = v.value<TOVRA::Sql::ByteVector>();
    return std::string(b.begin(), b.end());
  }
  return v.toByteArray().toStdString();
}

// The cStat the double answered to the authorisation batches of the key.
inline std::vector<int> respostas_do_duplo(const std::string& chave) {
  std::vector<int> r;
  for (const auto& q : mundo::obter().sefaz().requisicoes())
    if (q.servico == sefaz::servico::autorizacao && q.conteudo.find("Id=\"NFe" + chave + "\"") != std::string::npos)
      r.push_back(q.codigo_status);
  return r;
}

inline servico::requisicao::opcoes_email opcoes_email() {
  return {.cc = {"a@cliente.com.br", "b@cliente.com.br"}, .cco = {}, .anexar_danfe = true};
}

inline servico::requisicao::autorizar_xml pedido_xml(const nfe::opcoes& o) {
  servico::requisicao::autorizar_xml r;
  r.chave = nfe::chave(o);
  r.cnpj = mundo::obter().cnpj;
  r.xml = velk::xml::v6::document(nfe::documento(o));
  r.email = opcoes_email();
  return r;
}

class base : public testing::Test {
 protected:
  void SetUp() override {
    mundo::obter().sefaz().limpar_regras();
    mundo::obter().executar("DELETE FROM standby");
    tovra::app::definir_timeout_receita_nfe(20000);
    tovra::app::definir_timeout_receita_nfce(20000);
  }
  void TearDown() override {
    for (const auto& f : mundo::obter().sefaz().falhas_internas()) ADD_FAILURE() << "resposta fora do esquema: " << f;
  }
};

}  // namespace tovra::test::autorizacao
