#include <gtest/gtest.h>

#include <QDateTime>

#include <barrier>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "comum.h"
#include "db/connections.h"
#include "mundo.h"
#include "repository/entity/empresa.h"
#include "repository/entity/grupo.h"
#include "servico/cancelamento/cancelamento.h"

namespace tovra::test::cancelamento {
namespace {

using velk::core::v6::result::stack;
using velk::erp::v10::erfb::modelo;

class pedido_cancelamento_test : public testing::Test {
 protected:
  app::servico::requisicao::pedido_cancelamento pedido(std::uint32_t numero, std::string justificativa) {
    return {m.cnpj, chave(modelo::nfe, numero), std::move(justificativa), {}};
  }

  QVariant coluna(std::uint32_t numero, const char* nome) {
    return m.consultar(
        QStringLiteral("SELECT %1 FROM pedido_cancelamento WHERE chave = '%2'")
            .arg(QString::fromUtf8(nome), QString::fromStdString(chave(modelo::nfe, numero).to_string())));
  }

  int linhas() { return m.consultar(QStringLiteral("SELECT COUNT(*) FROM pedido_cancelamento")).toInt(); }

  mundo& m = mundo::obter();
};

// A new request is stored pending; the answer is the instant the database
// stamped, shown at the company's offset.
TEST_F(pedido_cancelamento_test, guardado_uma_vez_por_chave) {
  const std::int64_t antes = QDateTime::currentMSecsSinceEpoch();
  stack s;
  const auto primeiro = app::servico::pedido_cancelamento(pedido(1001, "Cancelamento por erro de digitacao"), s);
  ASSERT_FALSE(s.failed()) << descrever(s);
  EXPECT_EQ(primeiro.data_pedido.get_offset(), mundo::fuso);
  EXPECT_LE(std::llabs(primeiro.data_pedido.to_milliseconds_since_epoch() - antes), 5000);
  EXPECT_FALSE(primeiro.data_resposta.has_value());
  EXPECT_EQ(coluna(1001, "justificativa").toString().toStdString(), "Cancelamento por erro de digitacao");
  EXPECT_EQ(coluna(1001, "cnpj").toString().toStdString(), m.cnpj.to_string());
  EXPECT_TRUE(coluna(1001, "chave_substituta").isNull());
  EXPECT_TRUE(coluna(1001, "data_resposta").isNull());

  const int total = linhas();
  const auto segundo = app::servico::pedido_cancelamento(pedido(1001, "Outra justificativa qualquer"), s);
  ASSERT_FALSE(s.failed()) << descrever(s);
  EXPECT_EQ(segundo.data_pedido.to_milliseconds_since_epoch() / 1000,
            primeiro.data_pedido.to_milliseconds_since_epoch() / 1000);
  EXPECT_FALSE(segundo.data_resposta.has_value());
  EXPECT_EQ(linhas(), total);
  EXPECT_EQ(coluna(1001, "justificativa").toString().toStdString(), "Cancelamento por erro de digitacao");

  m.executar("UPDATE pedido_cancelamento SET data_resposta = '2024-05-07 12:00:00' WHERE chave = '" +
             chave(modelo::nfe, 1001).to_string() + "'");
  const auto respondido = app::servico::pedido_cancelamento(pedido(1001, "Cancelamento por erro de digitacao"), s);
  ASSERT_FALSE(s.failed()) << descrever(s);
  ASSERT_TRUE(respondido.data_resposta.has_value());
  EXPECT_EQ(respondido.data_resposta->to_milliseconds_since_epoch(),
            QDateTime(QDate(2024, 5, 7), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
  EXPECT_EQ(linhas(), total);
}

// Requests of one key that arrive at once store one row and are all answered
// with it, never with the database's refusal of the second insert.
TEST_F(pedido_cancelamento_test, simultaneos_da_mesma_chave) {
  constexpr int n = 8;
  const int total = linhas();
  for (std::uint32_t numero = 1020; numero < 1024; ++numero) {
    SCOPED_TRACE(numero);
    std::barrier largada(n);
    std::vector<std::string> falhas(n);
    std::vector<std::int64_t> datas(n);
    std::vector<std::thread> t;
    for (int i = 0; i < n; ++i) {
      t.emplace_back([&, i] {
        largada.arrive_and_wait();
        stack s;
        const auto r = app::servico::pedido_cancelamento(pedido(numero, "Cancelamento por erro de digitacao"), s);
        if (s.failed()) {
          falhas[i] = descrever(s);
        } else {
          datas[i] = r.data_pedido.to_milliseconds_since_epoch() / 1000;
        }
      });
    }
    for (auto& x : t) x.join();
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(falhas[i], "");
      EXPECT_EQ(datas[i], datas[0]);
    }
  }
  EXPECT_EQ(linhas(), total + 4);
}

TEST_F(pedido_cancelamento_test, substituta_guardada) {
  stack s;
  auto p = pedido(1003, "Cancelamento por erro de digitacao");
  p.chave_substituta = chave(modelo::nfe, 1004);
  app::servico::pedido_cancelamento(p, s);
  ASSERT_FALSE(s.failed()) << descrever(s);
  EXPECT_EQ(coluna(1003, "chave_substituta").toString().toStdString(), chave(modelo::nfe, 1004).to_string());
}

// Only the company that issued the key may request it, and a stored request
// of one company is neither shown to nor replaced by another.
TEST_F(pedido_cancelamento_test, chave_de_outra_empresa) {
  const auto filial = velk::erp::v10::cnpj::from_string("11222333000262").value();
  {
    stack s;
    repository::entity::grupo g(2, QStringLiteral("filiais"));
    TOVRA::Sql::Error erro;
    auto& db = app::database::obter_conexao_principal(erro);
    ASSERT_TRUE(g.salvar(db, s)) << s.get_message();
    repository::entity::empresa e(g, filial);
    e.set_uf(QStringLiteral("SP"));
    e.set_fuso_horario(mundo::fuso);
    ASSERT_TRUE(e.salvar(db, s)) << s.get_message();
  }
  stack s;
  app::servico::pedido_cancelamento(pedido(1005, "Cancelamento por erro de digitacao"), s);
  ASSERT_FALSE(s.failed()) << descrever(s);
  const int total = linhas();

  struct caso {
    const char* nome;
    velk::erp::v10::cnpj cnpj;
    std::uint32_t numero;
    const char* categoria;
    int codigo;
  };
  const caso casos[] = {
      {"filial pede a chave da matriz", filial, 1005, servico_geral, 6},
      {"outra raiz de CNPJ", velk::erp::v10::cnpj::from_string("00000000000191").value(), 1006, servico_geral, 20},
      {"empresa nao cadastrada", velk::erp::v10::cnpj::from_string("11222333000343").value(), 1007, servico_geral, 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    stack r;
    auto p = pedido(c.numero, "Justificativa de outra empresa");
    p.cnpj = c.cnpj;
    const auto resposta = app::servico::pedido_cancelamento(p, r);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(itens(r).front(), std::make_pair(std::string(c.categoria), c.codigo));
    EXPECT_TRUE(resposta.data_pedido.is_empty());
    EXPECT_EQ(linhas(), total);
  }
  EXPECT_EQ(coluna(1005, "cnpj").toString().toStdString(), m.cnpj.to_string());
  EXPECT_EQ(coluna(1005, "justificativa").toString().toStdString(), "Cancelamento por erro de digitacao");
}

}  // namespace
}  // namespace tovra::test::cancelamento
