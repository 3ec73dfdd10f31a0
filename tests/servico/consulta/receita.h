#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QVariant>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "app/configuracoes.h"
#include "db/connections.h"
#include "comum.h"
#include "mundo.h"
#include "nfe_exemplo.h"
#include "repository/entity/documento_eletronico.h"
#include "servico/autorizacao/autorizacao.h"
#include "servico/cancelamento/cancelamento.h"
#include "servico/consulta/consulta.h"
#include "sql/value.h"
#include "velk/core/result.h"
#include "velk/log/backend.h"
#include "velk/log/capturing.h"

// What the consultation, discard and resolution tests share: the server
// world of the cancellation tests (databases, company, certificate and the
// SEFAZ double over mutual TLS) and small readers of what was stored.
namespace tovra::test::consulta {

namespace erfb = velk::erp::v10::erfb;
namespace servico = tovra::app::servico;
using velk::core::v6::result::stack;
using documento = repository::entity::documento_eletronico;
using situacao = documento::situacao;
using tipo = sefaz::cenario::tipo;
using cancelamento::mundo;
using item_pilha = std::vector<std::pair<std::string, int>>;

// The services' general log category, which most refusals are pushed under.
inline constexpr const char* servico_geral = "tovra-app-servico-geral";

inline item_pilha itens(const stack& s) {
  item_pilha r;
  for (const auto& i : s) r.emplace_back(i.get_category().name(), i.get_value());
  return r;
}

inline std::string argumento(const stack& s, const std::string& nome) {
  if (!s.failed()) return {};
  for (const auto& a : s.current().get_arguments())
    if (a.get_name() == nome) return a.get_value();
  return "(ausente)";
}

// Each case takes numbers of its own.
inline std::uint32_t proximo_numero() {
  static std::atomic<std::uint32_t> n{3000};
  return n.fetch_add(1);
}

// The stored code of a situation flag: its bit position plus one.
inline int codigo(situacao s) {
  int c = 1;
  for (auto v = static_cast<unsigned>(s); v > 1; v >>= 1) ++c;
  return s == situacao::nao_registrado ? 0 : c;
}

inline std::string texto(const erfb::chave_acesso& k) { return k.to_string(); }

inline void definir_situacao(const erfb::chave_acesso& k, situacao s) {
  mundo::obter().executar("UPDATE documento_eletronico SET situacao = " + std::to_string(codigo(s)) +
                          " WHERE chave = '" + texto(k) + "'");
}

inline velk::core::v6::optional<documento> linha(const erfb::chave_acesso& k) {
  TOVRA::Sql::Error erro;
  auto& db = app::database::obter_conexao_principal(erro);
  stack s;
  return documento::obter_por_chave(db, QString::fromStdString(texto(k)), s);
}

// The doce_xml column as text; empty for NULL or no row.
inline std::string coluna_xml(const erfb::chave_acesso& k, const char* coluna) {
  const QVariant v = mundo::obter().consultar_xml(
      QStringLiteral("SELECT %1 FROM doce_xml WHERE chave='%2'").arg(coluna, QString::fromStdString(texto(k))));
  if (v.canConvert<TOVRA::Sql::ByteVector>()) {
    const auto b = v.value<TOVRA::Sql::ByteVector>();
    return std::string(b.begin(), b.end());
  }
  return v.toByteArray().toStdString();
}

inline int contar(const char* tabela, const erfb::chave_acesso& k) {
  return mundo::obter()
      .consultar(
          QStringLiteral("SELECT COUNT(*) FROM %1 WHERE chave='%2'").arg(tabela, QString::fromStdString(texto(k))))
      .toInt();
}

// How many requests of a service the double saw for the key.
inline int pedidos(sefaz::servico s, const erfb::chave_acesso& k) {
  int n = 0;
  for (const auto& q : mundo::obter().sefaz().requisicoes())
    if (q.servico == s && q.conteudo.find(texto(k)) != std::string::npos) ++n;
  return n;
}

inline void regra(sefaz::servico s, const erfb::chave_acesso& k, tipo t, int vezes = -1, int codigo_status = 0) {
  sefaz::regra r;
  r.servico = s;
  r.chave = texto(k);
  r.acao.t = t;
  r.acao.codigo = codigo_status;
  r.vezes = vezes;
  mundo::obter().sefaz().adicionar_regra(r);
}

inline erfb::chave_acesso chave_nfe(std::uint32_t numero) { return cancelamento::chave(erfb::modelo::nfe, numero); }

// A document authorised through the service whose answer the double loses
// (it resets the connection after authorising): stored as sent.
inline erfb::chave_acesso autorizar_sem_resposta(std::uint32_t numero, tipo perda = tipo::reset) {
  nfe::opcoes o;
  o.numero = numero;
  const auto k = nfe::chave(o);
  regra(sefaz::servico::autorizacao, k, perda, 1);
  servico::requisicao::autorizar_xml r;
  r.chave = k;
  r.cnpj = mundo::obter().cnpj;
  r.xml = velk::xml::v6::document(nfe::documento(o));
  stack s;
  servico::autorizar_xml(r, s);
  EXPECT_TRUE(s.failed());
  // Lost answers count towards the company's standby; the cases that make
  // them are not about it.
  mundo::obter().executar("DELETE FROM standby");
  return k;
}

class base : public testing::Test {
 protected:
  mundo& m = mundo::obter();

  void SetUp() override {
    m.sefaz().limpar_regras();
    m.executar("DELETE FROM standby");
    m.executar("DELETE FROM standby_documento_eletronico");
    app::definir_timeout_receita_nfe(20000);
    app::definir_timeout_receita_nfce(20000);
    cancelamento::gravar_prazo(0);
    cancelamento::carregar_arquivo_prazo();
    stack s_log;
    velk::log::v6::set_backend(velk::log::v6::backend::capturing, true, s_log);
    velk::log::v6::capturing::clear();
  }
  void TearDown() override {
    stack s_log;
    velk::log::v6::set_backend(velk::log::v6::backend::capturing, false, s_log);
    for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
  }

  static std::vector<std::string> mensagens(const std::string& categoria) {
    std::vector<std::string> saida;
    for (const auto& r : velk::log::v6::capturing::get_records())
      if (r.category_name == categoria) saida.push_back(r.message);
    return saida;
  }
  static bool escrito(const std::string& categoria, const std::string& mensagem) {
    const auto linhas = mensagens(categoria);
    return std::find(linhas.begin(), linhas.end(), mensagem) != linhas.end();
  }
};

}  // namespace tovra::test::consulta
