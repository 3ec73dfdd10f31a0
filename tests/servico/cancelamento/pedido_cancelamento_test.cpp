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
#include "nfe_exemplo.h"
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
}

// Asking again for a stored request is how a client reads its state: an
// answered one is answered its stored dates, whatever became of its
// document, and nothing is written; it is not queued again.
TEST_F(pedido_cancelamento_test, respondido_e_lido_como_guardado) {
  using situacao = repository::entity::documento_eletronico::situacao;
  struct caso {
    const char* nome;
    std::uint32_t numero;
    velk::core::v6::optional<situacao> documento;  // none: no stored document
  };
  const caso casos[] = {
      {"sem documento", 1010, {}},
      {"autorizado", 1011, situacao::autorizado},
      {"rejeitado", 1012, situacao::rejeitado},
      {"cancelado", 1013, situacao::cancelado},
  };
  const char* const colunas[] = {"justificativa", "chave_substituta",   "data_pedido",
                                 "data_resposta", "data_reivindicacao", "token_reivindicacao"};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    if (c.documento) m.guardar(modelo::nfe, c.numero, *c.documento);
    stack s;
    app::servico::pedido_cancelamento(pedido(c.numero, "Cancelamento por erro de digitacao"), s);
    ASSERT_FALSE(s.failed()) << descrever(s);
    m.executar(
        "UPDATE pedido_cancelamento SET data_pedido = '2024-05-07 11:00:00', data_resposta = '2024-05-07 12:00:00', "
        "data_reivindicacao = '2024-05-07 11:30:00.000', token_reivindicacao = '0123456789abcdef0123456789abcdef' "
        "WHERE chave = '" +
        chave(modelo::nfe, c.numero).to_string() + "'");
    const int total = linhas();
    std::vector<std::string> antes;
    for (const char* nome : colunas) antes.push_back(coluna(c.numero, nome).toString().toStdString());

    auto repetido = pedido(c.numero, "Outra justificativa qualquer");
    repetido.chave_substituta = chave(modelo::nfe, c.numero + 100);
    const auto r = app::servico::pedido_cancelamento(repetido, s);
    ASSERT_FALSE(s.failed()) << descrever(s);
    EXPECT_EQ(linhas(), total);
    EXPECT_EQ(r.data_pedido.get_offset(), mundo::fuso);
    EXPECT_EQ(r.data_pedido.to_milliseconds_since_epoch(),
              QDateTime(QDate(2024, 5, 7), QTime(11, 0), Qt::UTC).toMSecsSinceEpoch());
    ASSERT_TRUE(r.data_resposta.has_value());
    EXPECT_EQ(r.data_resposta->get_offset(), mundo::fuso);
    EXPECT_EQ(r.data_resposta->to_milliseconds_since_epoch(),
              QDateTime(QDate(2024, 5, 7), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
    for (std::size_t n = 0; n < std::size(colunas); ++n)
      EXPECT_EQ(coluna(c.numero, colunas[n]).toString().toStdString(), antes[n]) << colunas[n];
    EXPECT_EQ(antes[0], "Cancelamento por erro de digitacao");
    EXPECT_EQ(antes[1], "");
  }
}

// A request the daemon could never send is refused when it is queued, with
// the very answer a direct cancellation of it gets; nothing is stored. The
// limits themselves are queued.
TEST_F(pedido_cancelamento_test, recusado_o_que_o_cancelamento_recusaria) {
  const auto de_outra_empresa = [] {
    tovra::test::nfe::opcoes o;
    o.numero = 1040;
    o.cnpj = "04252011000110";
    return tovra::test::nfe::chave(o);
  }();
  struct caso {
    const char* nome;
    std::uint32_t numero;
    std::string justificativa;
    velk::core::v6::optional<velk::erp::v10::erfb::chave_acesso> substituta;
    bool aceito;
  };
  const caso casos[] = {
      {"justificativa de 5", 1030, "Erro!", {}, false},
      {"justificativa de 14", 1031, std::string(14, 'x'), {}, false},
      {"justificativa de 256", 1032, std::string(256, 'x'), {}, false},
      {"espaco no fim", 1033, "Cancelamento por erro de digitacao ", {}, false},
      {"tabulacao", 1034, "Cancelamento\tpor erro de digitacao", {}, false},
      {"fora do conjunto do leiaute", 1035, "Cancelamento por erro \u20ac digitacao", {}, false},
      {"substituta de outra empresa", 1036, "Cancelamento por erro de digitacao", de_outra_empresa, false},
      {"justificativa de 15", 1037, std::string(15, 'x'), {}, true},
      {"justificativa de 255 com acentos", 1038, "Emissão " + std::string(247, 'x'), {}, true},
      {"substituta da mesma empresa", 1039, "Cancelamento por erro de digitacao", chave(modelo::nfe, 1041), true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const int total = linhas();
    auto p = pedido(c.numero, c.justificativa);
    p.chave_substituta = c.substituta;
    stack s;
    app::servico::pedido_cancelamento(p, s);
    if (c.aceito) {
      EXPECT_FALSE(s.failed()) << descrever(s);
      EXPECT_EQ(linhas(), total + 1);
      continue;
    }
    ASSERT_TRUE(s.failed());
    EXPECT_EQ(linhas(), total);
    // The same request cancelled at once, of an authorised document: refused
    // before anything is sent, with the same items.
    m.guardar(modelo::nfe, c.numero, repository::entity::documento_eletronico::situacao::autorizado);
    stack direto;
    app::servico::cancelar({p.chave, p.justificativa, p.cnpj, p.chave_substituta}, direto);
    ASSERT_TRUE(direto.failed());
    EXPECT_EQ(descrever(s), descrever(direto));
  }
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
