#pragma once

#include <future>
#include <string>
#include <utility>
#include <vector>

#include "db/connections.h"
#include "distribuicao_exemplo.h"
#include "documento_com_xml.h"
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
    return guardar_documento(db, *e, k, sit, m, tipo, s);
  }

  // A stored document of the example (number n) with the XML of its
  // authorisation and, when cancelled, of its cancellation; its key.
  std::string guardar_com_xml(std::uint32_t n, repository::entity::documento_eletronico::situacao sit,
                              velk::erp::v10::erfb::modelo m = velk::erp::v10::erfb::modelo::nfe) {
    return tovra::test::guardar_com_xml(db, xml, *e, n, sit, m, s);
  }
};

}  // namespace tovra::test
