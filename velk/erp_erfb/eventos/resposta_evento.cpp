#include "velk/erp/erfb/nfe/sefaz_data/resposta/evento.h"

#include "comum.h"
#include "velk/erp/erfb/nfe/sefaz_data/namespaces.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::resposta {

using namespace eventos;

bool detail::retorno_evento::ler(const xml::element& ret, res::stack& stack) {
  if (ret.get_name() != "retEvento") return mal_formado(stack, ret, "retEvento");
  const xml::element* inf = ret.find_child("infEvento");
  if (inf == nullptr) return mal_formado(stack, ret, "infEvento");
  std::string amb, orgao, stat, dh, t;
  std::uint64_t n = 0;
  if (!filho_texto(*inf, "tpAmb", amb, stack) || !filho_texto(*inf, "verAplic", versao_aplicativo_, stack) ||
      !filho_texto(*inf, "cOrgao", orgao, stack) || !filho_texto(*inf, "cStat", stat, stack) ||
      !filho_texto(*inf, "xMotivo", motivo_, stack) || !filho_texto(*inf, "dhRegEvento", dh, stack))
    return false;
  if (!ler_ambiente(amb, ambiente_)) return mal_formado(stack, *inf, "tpAmb");
  if (!ler_numero(orgao, n) || n > 99) return mal_formado(stack, *inf, "cOrgao");
  codigo_orgao_ = static_cast<std::uint16_t>(n);
  if (stat.size() != 3 || !ler_numero(stat, n)) return mal_formado(stack, *inf, "cStat");
  codigo_status_ = static_cast<std::uint16_t>(n);
  if (!ler_data_hora(dh, data_registro_)) return mal_formado(stack, *inf, "dhRegEvento");
  if (filho_opcional(*inf, "chNFe", t)) {
    auto k = chave_acesso::from_string(t);
    if (!k) return mal_formado(stack, *inf, "chNFe");
    chave_ = k.value();
  }
  filho_opcional(*inf, "tpEvento", tipo_evento_);
  filho_opcional(*inf, "xEvento", descricao_evento_);
  if (filho_opcional(*inf, "nSeqEvento", t)) {
    if (!ler_numero(t, n) || n > 99) return mal_formado(stack, *inf, "nSeqEvento");
    numero_sequencial_.emplace(static_cast<std::uint32_t>(n));
  }
  filho_opcional(*inf, "emailDest", email_destinatario_);
  if (filho_opcional(*inf, "nProt", t)) {
    if (!ler_numero(t, n)) return mal_formado(stack, *inf, "nProt");
    numero_protocolo_.emplace(n);
  }
  xml_ = isolar(ret);
  return true;
}

template <class Self>
Self detail::resposta_evento<Self>::from_xml(const xml::document& doc, res::stack& stack) {
  const xml::element* raiz = doc.get_root();
  const xml::element* ret = raiz ? localizar(*raiz, "retEvento") : nullptr;
  if (ret == nullptr) {
    res::push<sefaz_data_result_category, 7>(stack, "retEvento");
    return Self();
  }
  return from_xml(*ret, stack);
}

template class detail::resposta_evento<cancelamento>;
template class detail::resposta_evento<cancelamento_insucesso_entrega_nfe>;
template class detail::resposta_evento<carta_correcao>;
template class detail::resposta_evento<epec_nfe>;
template class detail::resposta_evento<evento_ibs_cbs>;
template class detail::resposta_evento<insucesso_entrega_nfe>;
template class detail::resposta_evento<manifestacao_destinatario>;
template class detail::resposta_evento<ator_interessado>;

namespace {

template <class T>
evento ler(const xml::element& ret, res::stack& stack) {
  T r = T::from_xml(ret, stack);
  if (stack.failed()) return core::monostate{};
  return r;
}

bool ibs_cbs(const std::string& t) {
  return t == "110001" || t.starts_with("1121") || t.starts_with("2111") || t.starts_with("2121") ||
         t.starts_with("4121");
}

}  // namespace

evento ler_resposta_evento(const xml::element& ret, const std::string& tipo_pedido, res::stack& stack) {
  std::string tipo;
  if (const auto* inf = ret.find_child("infEvento")) filho_opcional(*inf, "tpEvento", tipo);
  if (tipo.empty()) tipo = tipo_pedido;
  if (tipo == "110111" || tipo == "110112") return ler<cancelamento>(ret, stack);
  if (tipo == "110193") return ler<cancelamento_insucesso_entrega_nfe>(ret, stack);
  if (tipo == "110110") return ler<carta_correcao>(ret, stack);
  if (tipo == "110140") return ler<epec_nfe>(ret, stack);
  if (ibs_cbs(tipo)) return ler<evento_ibs_cbs>(ret, stack);
  if (tipo == "110192") return ler<insucesso_entrega_nfe>(ret, stack);
  if (tipo == "210200" || tipo == "210210" || tipo == "210220" || tipo == "210240")
    return ler<manifestacao_destinatario>(ret, stack);
  if (tipo == "110150") return ler<ator_interessado>(ret, stack);
  // Still check that it is a well-formed answer.
  detail::retorno_evento r;
  r.ler(ret, stack);
  return core::monostate{};
}

xml::element get_xml(const evento& resposta) {
  return core::visit(
      [](const auto& r) -> xml::element {
        if constexpr (std::is_same_v<std::decay_t<decltype(r)>, core::monostate>)
          return {};
        else
          return r.get_xml();
      },
      resposta);
}

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::resposta
