#include "servico/consulta/evento_registrado.h"

#include <cstdint>
#include <string>

#include "app/log/categorias.h"
#include "servico/consulta/consulta.h"
#include "velk/core/converter.h"
#include "velk/log/logger.h"

namespace tovra::app::servico::detail {

namespace {

namespace req = velk::erp::v10::erfb::nfe::sefaz_data::requisicao;
namespace resp = velk::erp::v10::erfb::nfe::sefaz_data::resposta;
using velk::core::v6::result::stack;

bool cancelamento(const req::evento& pedido) {
  return pedido.get_tipo_evento() == "110111" || pedido.get_tipo_evento() == "110112";
}

}  // namespace

bool evento_duplicado(const req::evento& pedido, const resp::detail::retorno_evento& resposta) {
  if (resposta.get_numero_protocolo().has_value()) return false;
  switch (resposta.get_codigo_status()) {
    case 573:  // Duplicidade de evento
      return true;
    case 218:  // NF-e já está cancelada na base de dados da SEFAZ
    case 420:  // Cancelamento para NF-e já cancelada
      return cancelamento(pedido);
    default:
      return false;
  }
}

velk::core::v6::optional<evento_registrado_receita> evento_registrado(const req::evento& pedido,
                                                                      const velk::erp::v10::cnpj& cnpj, stack& s) {
  const auto consulta = consultar_documento_eletronico_receita({pedido.get_chave_acesso(), cnpj}, s);
  if (s.failed()) return {};
  for (const auto& e : consulta.get_eventos()) {
    const auto registrado = e.get_requisicao(s);
    if (s.failed()) return {};
    if (registrado.get_tipo_evento() != pedido.get_tipo_evento() ||
        registrado.get_numero_sequencial() != pedido.get_numero_sequencial())
      continue;
    auto resposta = e.get_resposta(s);
    if (s.failed()) return {};
    return evento_registrado_receita{registrado, std::move(resposta)};
  }
  std::string chave;
  velk::core::v6::to_text(pedido.get_chave_acesso(), chave);
  velk::log::v6::warning(log::categoria::servico_consultardocumentoeletronicoreceita,
                         "A receita respondeu duplicidade de evento, mas a consulta não traz o evento")
          .add_argument("chave", chave)
          .add_argument("tipo_evento", pedido.get_tipo_evento())
      << velk::log::v6::flush;
  return {};
}

}  // namespace tovra::app::servico::detail
