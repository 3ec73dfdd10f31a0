#include "servico/reserva_envio.h"

#include <functional>
#include <mutex>
#include <set>

#include "app/chamada/contexto.h"
#include "app/log/log.h"
#include "app/status/chamada_result_category.h"
#include "configuration/web_service_info.h"
#include "servico/relato.h"
#include "velk/erp/erfb/nfe/servico/result_category.h"

namespace tovra::app::servico::detail {

namespace {

constexpr std::string_view linha_recusa = "Requisição não enviada à receita";

// The keys of the authorisations in progress; a key twice while two
// operations of one document overlap (one of them answers what the other
// stored).
struct em_curso {
  std::mutex mutex;
  std::multiset<std::string, std::less<>> chaves;
};

em_curso& autorizacoes() {
  static em_curso* const e = new em_curso;
  return *e;
}

}  // namespace

autorizacao_em_curso::autorizacao_em_curso(std::string chave) : chave_(std::move(chave)) {
  auto& e = autorizacoes();
  std::lock_guard<std::mutex> lock(e.mutex);
  e.chaves.insert(chave_);
}

autorizacao_em_curso::~autorizacao_em_curso() {
  auto& e = autorizacoes();
  std::lock_guard<std::mutex> lock(e.mutex);
  if (const auto i = e.chaves.find(chave_); i != e.chaves.end()) e.chaves.erase(i);
}

bool autorizacao_em_curso::de(std::string_view chave) {
  auto& e = autorizacoes();
  std::lock_guard<std::mutex> lock(e.mutex);
  return e.chaves.find(chave) != e.chaves.end();
}

bool nada_enviado(const velk::core::v6::result::stack& s) {
  if (s.empty()) return false;
  const auto& topo = s.current();
  if (topo.get_category() == tovra::app::status::chamada_result_category::instance())
    return topo.get_value() == 2 || topo.get_value() == 3;
  if (topo.get_category() == velk::erp::v10::erfb::nfe::servico_result_category::instance())
    return topo.get_value() == 4 || topo.get_value() == 5 || conexao_sem_envio(s);
  return false;
}

bool avisar_recusa(const velk::log::v6::category& categoria, std::string_view chave, const velk::erp::v10::cnpj& cnpj,
                   const velk::core::v6::result::stack& s) {
  if (s.empty() || !(s.get_category() == tovra::app::status::chamada_result_category::instance())) return false;
  tovra::app::log::warning_stack_chave_cnpj(categoria, linha_recusa, s, chave, cnpj);
  return true;
}

bool cliente_presente(const velk::log::v6::category& categoria, std::string_view chave,
                      const velk::erp::v10::cnpj& cnpj, velk::core::v6::result::stack& s) {
  if (tovra::app::chamada::cliente_aguardando()) return true;
  velk::core::v6::result::push<tovra::app::status::chamada_result_category, 3>(s);
  tovra::app::log::warning_stack_chave_cnpj(categoria, linha_recusa, s, chave, cnpj);
  return false;
}

bool reservar_envio(vaga_envio& vaga, const velk::log::v6::category& categoria, std::string_view chave,
                    const velk::erp::v10::cnpj& cnpj, const tovra::app::chamada::endpoint& destino,
                    const velk::erp::v10::erfb::nfe::web_server_info& ws, velk::core::v6::result::stack& s) {
  if (ws.get_endpoint_url().empty()) return true;
  // The document is known again by its key and company, should it be
  // refused and sent again.
  const auto doc =
      chave.empty() ? tovra::app::chamada::documento{0} : tovra::app::chamada::documento_de(chave, cnpj.to_number());
  auto reservada = tovra::app::chamada::reservar(destino, ws.get_endpoint_url(), s, doc);
  if (reservada.has_value()) {
    vaga.emplace(std::move(*reservada));
    return true;
  }
  // A bound's refusals are told by the bound's own summary line.
  if (!tovra::app::status::recusa_por_limite(s))
    tovra::app::log::warning_stack_chave_cnpj(categoria, linha_recusa, s, chave, cnpj);
  return false;
}

bool reservar_envio(vaga_envio& vaga, const velk::log::v6::category& categoria, std::string_view chave,
                    const velk::erp::v10::cnpj& cnpj, velk::erp::v10::erfb::nfe::servidor_emissao servidor,
                    velk::erp::v10::estado estado, velk::erp::v10::erfb::modelo modelo,
                    tovra::configuration::tipo_servico servico, velk::erp::v10::erfb::nfe::versao versao,
                    velk::erp::v10::erfb::ambiente ambiente, velk::core::v6::result::stack& s) {
  velk::core::v6::result::stack consulta;
  const auto ws = tovra::app::web_service_info::obter_web_server_info(
      tovra::app::web_service_info::obter_tabela(), servidor, estado, modelo, servico, versao, ambiente, consulta);
  if (consulta.failed()) return true;
  return reservar_envio(vaga, categoria, chave, cnpj, {estado, modelo, ambiente, servidor}, ws, s);
}

}  // namespace tovra::app::servico::detail
