#pragma once

#include <string_view>
#include <typeinfo>

#include "app/log/categorias.h"
#include "app/status/geral_result_category.h"
#include "app/util/fatal.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/evento.h"
#include "velk/log/logger.h"

namespace tovra::app::servico::detail {

// What an event operation's visitor says when the answer is of another
// kind: the operation's label and its log category.
template <class Esperado>
struct perfil_visitante;

namespace resposta_nfe = velk::erp::v10::erfb::nfe::sefaz_data::resposta;

template <>
struct perfil_visitante<resposta_nfe::carta_correcao> {
  static constexpr std::string_view rotulo = "Carta correção";
  static const velk::log::v6::category& categoria() { return log::categoria::servico_cartacorrecao; }
};
template <>
struct perfil_visitante<resposta_nfe::insucesso_entrega_nfe> {
  static constexpr std::string_view rotulo = "Insucesso entrega NFe";
  static const velk::log::v6::category& categoria() { return log::categoria::servico_insucessoentreganfe; }
};
template <>
struct perfil_visitante<resposta_nfe::cancelamento_insucesso_entrega_nfe> {
  static constexpr std::string_view rotulo = "Cancelar insucesso entrega NFe";
  static const velk::log::v6::category& categoria() { return log::categoria::servico_cancelarinsucessoentreganfe; }
};
template <>
struct perfil_visitante<resposta_nfe::ator_interessado> {
  static constexpr std::string_view rotulo = "Ator interessado";
  static const velk::log::v6::category& categoria() { return log::categoria::servico_atorinteressado; }
};

// Takes the one event answer of a batch apart: the expected kind is copied
// into resposta_evento; any other kind, the empty one included, replaces
// the operation's stack with an internal error and is logged with the
// received type's mangled name.
template <class Esperado>
struct visitante_resposta_evento {
  velk::core::v6::result::stack& pilha_resultado;
  velk::core::v6::optional<Esperado> resposta_evento;

  explicit visitante_resposta_evento(velk::core::v6::result::stack& pilha) : pilha_resultado(pilha) {}

  void operator()(const Esperado& resposta) { resposta_evento = resposta; }

  template <class Outro>
  void operator()(const Outro&) {
    velk::core::v6::result::stack nova;
    velk::core::v6::result::push<app::status::geral_result_category, 1>(
        nova, perfil_visitante<Esperado>::rotulo,
        std::string_view("A velk-erp disponibilizou tipo de evento errado na resposta"));
    pilha_resultado = std::move(nova);
    velk::log::v6::critical(perfil_visitante<Esperado>::categoria(), "Tipo de resposta difere do esperado")
            .add_argument("evento_recebido", std::string_view(typeid(Outro).name()))
        << velk::log::v6::flush;
  }

  // A valueless answer is a fault of the program: no handler runs.
  void visitar(const resposta_nfe::evento& resposta) {
    if (resposta.valueless_by_exception()) ::tovra::util::fatal("[velk::core::visit]: Valueless variant found", 1);
    velk::core::v6::visit(*this, resposta);
  }
};

}  // namespace tovra::app::servico::detail
