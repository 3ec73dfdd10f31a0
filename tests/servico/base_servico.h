#pragma once

#include <future>
#include <string>
#include <utility>
#include <vector>

#include "db/connections.h"
#include "distribuicao_exemplo.h"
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

  // A stored document of the example (number n) with the XML of its
  // authorisation and, when cancelled, of its cancellation; its key.
  std::string guardar_com_xml(std::uint32_t n, repository::entity::documento_eletronico::situacao sit,
                              velk::erp::v10::erfb::modelo m = velk::erp::v10::erfb::modelo::nfe) {
    namespace nfe = tovra::test::nfe;
    using repository::entity::documento_eletronico;
    auto bytes = [](const std::string& t) { return TOVRA::Sql::ByteVector(t.begin(), t.end()); };
    const auto k = nfe::chave(n, m);
    auto d = documento(k, sit,
                       m == velk::erp::v10::erfb::modelo::nfe ? repository::entity::detail::modelo::nfe
                                                              : repository::entity::detail::modelo::nfce);
    const auto envio = bytes(nfe::nfe_assinada(n, m)), resposta = bytes(nfe::protocolo(k));
    const auto canc = bytes(nfe::evento_assinado(k)), ret = bytes(nfe::ret_lote(nfe::ret_evento(k, "110111")));
    std::vector<documento_eletronico::coluna_xml> lista{{"xml_envio_autorizacao", &envio, nullptr, true},
                                                        {"xml_resposta_autorizacao", &resposta, nullptr, true}};
    if (sit == documento_eletronico::situacao::cancelado) {
      lista.push_back({"xml_envio_cancelamento", &canc, nullptr, true});
      lista.push_back({"xml_resposta_cancelamento", &ret, nullptr, true});
    }
    lista.push_back({});
    EXPECT_TRUE(documento_eletronico::salvar_xmls(xml, d, lista.data(), s)) << s.get_message();
    return k.to_string();
  }
};

}  // namespace tovra::test
