#include "velk/erp/erfb/nfe/sefaz_data/resposta/lote_evento.h"

#include "comum.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::resposta {

using namespace eventos;

lote_evento lote_evento::from_xml(const xml::document& doc, res::stack& stack) {
  if (doc.get_root() == nullptr) {
    res::push<sefaz_data_result_category, 7>(stack, "retEnvEvento");
    return {};
  }
  return from_xml(*doc.get_root(), nullptr, stack);
}

lote_evento lote_evento::from_xml(const xml::document& doc, const requisicao::lote_evento& requisicao,
                                  res::stack& stack) {
  if (doc.get_root() == nullptr) {
    res::push<sefaz_data_result_category, 7>(stack, "retEnvEvento");
    return {};
  }
  return from_xml(*doc.get_root(), &requisicao, stack);
}

lote_evento lote_evento::from_xml(const xml::element& xml, const requisicao::lote_evento* requisicao,
                                  res::stack& stack) {
  const xml::element* raiz = localizar(xml, "retEnvEvento");
  if (raiz == nullptr) {
    res::push<sefaz_data_result_category, 7>(stack, "retEnvEvento");
    return {};
  }
  lote_evento l;
  std::string id, amb, orgao, stat;
  std::uint64_t n = 0;
  if (!filho_texto(*raiz, "idLote", id, stack) || !filho_texto(*raiz, "tpAmb", amb, stack) ||
      !filho_texto(*raiz, "verAplic", l.versao_aplicativo_, stack) || !filho_texto(*raiz, "cOrgao", orgao, stack) ||
      !filho_texto(*raiz, "cStat", stat, stack) || !filho_texto(*raiz, "xMotivo", l.motivo_, stack))
    return {};
  if (!ler_numero(id, l.id_lote_)) return mal_formado(stack, *raiz, "idLote"), lote_evento();
  if (!ler_ambiente(amb, l.ambiente_)) return mal_formado(stack, *raiz, "tpAmb"), lote_evento();
  if (!ler_numero(orgao, n) || n > 99) return mal_formado(stack, *raiz, "cOrgao"), lote_evento();
  l.codigo_orgao_ = static_cast<std::uint16_t>(n);
  if (stat.size() != 3 || !ler_numero(stat, n)) return mal_formado(stack, *raiz, "cStat"), lote_evento();
  l.codigo_status_ = static_cast<std::uint16_t>(n);

  const auto retornos = raiz->find_children("retEvento");
  if (retornos.size() > requisicao::lote_evento::maximo_eventos)
    return mal_formado(stack, *raiz, "retEvento"), lote_evento();
  for (std::size_t i = 0; i < retornos.size(); ++i) {
    // The type of the request event of the same key and sequence number,
    // else of the same position.
    std::string tipo;
    if (requisicao != nullptr) {
      const auto& pedidos = requisicao->get_eventos();
      std::string chave, seq;
      if (const auto* inf = retornos[i]->find_child("infEvento")) {
        filho_opcional(*inf, "chNFe", chave);
        filho_opcional(*inf, "nSeqEvento", seq);
      }
      for (const auto& p : pedidos)
        if (p.get_chave_acesso().to_string() == chave && std::to_string(p.get_numero_sequencial()) == seq)
          tipo = p.get_tipo_evento();
      if (tipo.empty() && i < pedidos.size()) tipo = pedidos[i].get_tipo_evento();
    }
    evento e = ler_resposta_evento(*retornos[i], tipo, stack);
    if (stack.failed()) return {};
    l.eventos_.push_back(std::move(e));
  }
  l.xml_ = isolar(*raiz);
  return l;
}

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::resposta
