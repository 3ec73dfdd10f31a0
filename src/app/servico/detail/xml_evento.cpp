#include "app/servico/detail/xml_evento.h"

#include "app/util/xml.h"
#include "velk/erp/erfb/nfe/sefaz_data/distribuicao/evento.h"
#include "velk/xml/document.h"

namespace tovra::app::servico::detail {

velk::core::v6::byte_array obter_xml_evento(const velk::erp::v10::erfb::nfe::sefaz_data::requisicao::evento& requisicao,
                                            const velk::erp::v10::erfb::nfe::sefaz_data::resposta::evento& resposta,
                                            velk::core::v6::result::stack& stack) {
  namespace distribuicao = velk::erp::v10::erfb::nfe::sefaz_data::distribuicao;
  const auto evento = distribuicao::evento::from_data(requisicao, resposta, stack);
  if (stack.failed()) return {};
  velk::xml::v6::document documento;
  documento.append_node(evento.get_xml(), stack);
  if (stack.failed()) return {};
  auto bytes = documento.save(stack);
  if (stack.failed()) return {};
  return util::remover_declaracao_xml(bytes);
}

}  // namespace tovra::app::servico::detail
