#ifndef TOVRA_TESTS_SERVICO_BASE_SERVICO_H_
#define TOVRA_TESTS_SERVICO_BASE_SERVICO_H_

#include <future>
#include <string>
#include <utility>

#include "db/connections.h"
#include "repository/bases_teste.h"
#include "repository/entity/documento_eletronico.h"
#include "sql/test_url.h"

namespace tovra::test {

// Fresh databases with the company, set as the databases of the thread
// connections the operations take. Each operation runs on a thread of its
// own, so it opens its connections to this test's databases.
class bases_servico : public bases_com_empresa {
 protected:
  explicit bases_servico(const std::string& prefixo) : bases_com_empresa(prefixo) {}

  void SetUp() override {
    bases_com_empresa::SetUp();
    app::database::definir_url_principal(sql_url(principal));
    app::database::definir_url_xml(sql_url(base_xml));
  }

  template <class F>
  static auto numa_thread(F&& f) {
    return std::async(std::launch::async, std::forward<F>(f)).get();
  }

  // A stored document of the test company.
  repository::entity::documento_eletronico documento(
      const velk::erp::v10::erfb::chave_acesso& k, repository::entity::documento_eletronico::situacao sit,
      repository::entity::detail::modelo m = repository::entity::detail::modelo::nfe,
      velk::erp::v10::fiscal::tipo_emissao tipo = velk::erp::v10::fiscal::tipo_emissao::normal) {
    repository::entity::documento_eletronico d(*e, QString::fromStdString(k.to_string()), m, 1,
                                               static_cast<std::uint32_t>(k.get_numero()), 12345678, tipo);
    d.set_situacao(sit);
    d.set_data_emissao(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0)));
    EXPECT_TRUE(d.salvar(db, s)) << s.get_message();
    return d;
  }
};

}  // namespace tovra::test

#endif  // TOVRA_TESTS_SERVICO_BASE_SERVICO_H_
