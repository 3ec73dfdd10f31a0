#include "servico/standby/standby_empresa.h"

#include <mutex>
#include <unordered_map>

namespace tovra::app {

struct standby_empresa::estado {
  std::mutex mutex;
  std::unordered_map<std::string, std::unique_ptr<std::uint32_t>> falhas;
};

standby_empresa::standby_empresa() : estado_(std::make_unique<estado>()) {}
standby_empresa::~standby_empresa() = default;

standby_empresa& standby_empresa::instancia() {
  static standby_empresa registro;
  return registro;
}

bool standby_empresa::em_standby(const repository::entity::empresa&, servico_receita) const { return false; }
void standby_empresa::habilitar(const repository::entity::empresa&, servico_receita, std::int64_t,
                                velk::core::v6::result::stack&) {}
void standby_empresa::desabilitar(const repository::entity::empresa&, servico_receita,
                                  velk::core::v6::result::stack&) {}
std::uint32_t standby_empresa::falhas_sucessivas(const velk::erp::v10::cnpj&, servico_receita) const { return 0; }

standby_empresa::sentinela::sentinela(standby_empresa& registro, repository::entity::empresa empresa,
                                      servico_receita servico)
    : empresa_(std::move(empresa)), servico_(servico), registro_(&registro) {}
standby_empresa::sentinela::~sentinela() = default;
void standby_empresa::sentinela::confirmar_sucesso() { registro_ = nullptr; }
std::string standby_empresa::sentinela::montar_chave(const velk::erp::v10::cnpj& cnpj, servico_receita servico) {
  return cnpj.to_string() + "-" + std::string(nome_servico_receita(servico));
}

void habilitar_standby_servicos_receita(const repository::entity::empresa&) {}

}  // namespace tovra::app
