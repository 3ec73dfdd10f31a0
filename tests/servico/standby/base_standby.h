#pragma once

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "db/connections.h"
#include "repository/bases_teste.h"
#include "repository/entity/documento_eletronico.h"
#include "servico/relogio.h"
#include "sql/test_url.h"
#include "velk/core/converter.h"
#include "velk/log/backend.h"
#include "velk/log/capturing.h"

namespace tovra::test {

// Fresh databases with the test company, the thread connections pointed at
// them, and the log captured. The registries use the calling thread's own
// connection, which stays on the database it was opened on, so every case
// runs its registry calls on a new thread (em_thread).
class base_standby : public bases_com_empresa {
 protected:
  using documento = repository::entity::documento_eletronico;
  using situacao = documento::situacao;

  explicit base_standby(const std::string& prefixo) : bases_com_empresa(prefixo) {}

  void SetUp() override {
    bases_com_empresa::SetUp();
    app::database::definir_url_principal(sql_url(principal));
    velk::core::v6::result::stack s_log;
    velk::log::v6::set_backend(velk::log::v6::backend::capturing, true, s_log);
    velk::log::v6::capturing::clear();
  }
  void TearDown() override {
    velk::core::v6::result::stack s_log;
    velk::log::v6::set_backend(velk::log::v6::backend::capturing, false, s_log);
  }

  template <class F>
  static void em_thread(F f) {
    std::thread t(f);
    t.join();
  }

  // A stored NF-e of the test company, numbered n.
  documento documento_salvo(int n, situacao sit = situacao::enviado) {
    std::string texto;
    velk::core::v6::to_text(chave_valida(n), texto);
    documento d(*e, QString::fromStdString(texto), repository::entity::detail::modelo::nfe, 1,
                static_cast<std::uint32_t>(100000000 + n), 123, documento::tipo_emissao::normal);
    d.set_situacao(sit);
    d.set_data_emissao(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0)));
    EXPECT_TRUE(d.salvar(db, s)) << s.get_message();
    return d;
  }

  situacao situacao_gravada(const documento& d) {
    auto lido = documento::obter_por_chave(db, d.get_chave(), s);
    return lido ? lido->get_situacao() : situacao::nao_registrado;
  }

  // The messages of the captured lines of one category.
  static std::vector<std::string> mensagens(const std::string& categoria) {
    std::vector<std::string> saida;
    for (const auto& r : velk::log::v6::capturing::get_records()) {
      if (r.category_name == categoria) saida.push_back(r.message);
    }
    return saida;
  }

  // A moment on a whole second, as the DATETIME columns keep it.
  static app::servico::relogio::instante instante(int ano, int mes, int dia, int h, int m, int seg) {
    const QDateTime q(QDate(ano, mes, dia), QTime(h, m, seg), Qt::UTC);
    return app::servico::relogio::instante(std::chrono::milliseconds(q.toMSecsSinceEpoch()));
  }
};

}  // namespace tovra::test
