#include "servico/standby/standby_documento.h"

namespace tovra::app {

standby_documento& standby_documento::instancia() {
  static standby_documento registro;
  return registro;
}

void standby_documento::registrar_falha(repository::entity::documento_eletronico&, servico_receita, int,
                                        velk::core::v6::result::stack&) {}
void standby_documento::zerar_falhas(const repository::entity::documento_eletronico&, servico_receita) {}
bool standby_documento::em_standby(const repository::entity::documento_eletronico&, servico_receita) const {
  return false;
}
void standby_documento::habilitar(repository::entity::documento_eletronico&, servico_receita, int,
                                  velk::core::v6::result::stack&) {}
void standby_documento::desabilitar(repository::entity::documento_eletronico&, servico_receita,
                                    velk::core::v6::result::stack&) {}
void standby_documento::expurgar() {}
std::uint16_t standby_documento::quantidade_falhas(const repository::entity::documento_eletronico&, servico_receita,
                                                   int) const {
  return 0;
}
std::string standby_documento::montar_chave(const repository::entity::documento_eletronico& documento,
                                            servico_receita servico) {
  return documento.get_chave().toStdString() + "-" + std::string(nome_servico_receita(servico));
}

}  // namespace tovra::app
