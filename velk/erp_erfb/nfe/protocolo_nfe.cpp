#include "velk/erp/erfb/nfe/sefaz_data/resposta/protocolo_nfe.h"

#include "leitura.h"
#include "velk/core/converter.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::resposta {

namespace res = velk::core::v6::result;
namespace xml = velk::xml::v6;

protocolo_nfe protocolo_nfe::from_xml(const xml::document& doc, res::stack& stack) {
  if (doc.get_root() == nullptr) {
    res::push<sefaz_data_result_category, 7>(stack, "protNFe");
    return {};
  }
  return from_xml(*doc.get_root(), stack);
}

protocolo_nfe protocolo_nfe::from_xml(const xml::element& e, res::stack& stack) {
  const xml::element* prot = detail::procurar(e, {"protNFe"});
  if (prot == nullptr) {
    res::push<sefaz_data_result_category, 7>(stack, "protNFe");
    return {};
  }
  const xml::element* inf = prot->find_child("infProt");
  if (inf == nullptr) {
    res::push<sefaz_data_result_category, 1>(stack, "protNFe/infProt");
    return {};
  }
  protocolo_nfe p;
  std::string ch, cstat, dh;
  if (!detail::texto(*inf, {"chNFe"}, ch, stack) || !detail::texto(*inf, {"cStat"}, cstat, stack) ||
      !detail::texto(*inf, {"xMotivo"}, p.motivo_, stack))
    return {};
  // A key that is not valid stays empty: the caller sees it when it renders
  // the key, and the rest of the answer is still read.
  if (auto chave = chave_acesso::from_string(ch)) p.chave_ = chave.value();
  std::uint64_t n = 0;
  if (!detail::numero(cstat, n) || n > 999) {
    res::push<sefaz_data_result_category, 1>(stack, "infProt/cStat");
    return {};
  }
  p.codigo_status_ = static_cast<int>(n);
  dh = detail::texto_opcional(*inf, "dhRecbto");
  if (!dh.empty() && velk::core::v6::from_text(p.data_recebimento_, dh) != 0) {
    res::push<sefaz_data_result_category, 1>(stack, "infProt/dhRecbto");
    return {};
  }
  if (const auto* nprot = inf->find_child("nProt")) {
    if (!detail::numero(nprot->get_text(), n)) {
      res::push<sefaz_data_result_category, 1>(stack, "infProt/nProt");
      return {};
    }
    p.numero_protocolo_ = std::optional<std::uint64_t>(n);
  }
  if (const auto* dig = inf->find_child("digVal")) p.digest_value_ = std::optional<std::string>(dig->get_text());
  const auto* cmsg = inf->find_child("cMsg");
  const auto* xmsg = inf->find_child("xMsg");
  if (cmsg || xmsg) {
    velk::core::v6::optional<std::uint32_t> codigo;
    if (cmsg && detail::numero(cmsg->get_text(), n) && n <= 0xFFFFFFFFu)
      codigo = std::optional<std::uint32_t>(static_cast<std::uint32_t>(n));
    p.mensagem_sefaz_ = std::optional<mensagem_sefaz>(mensagem_sefaz(codigo, xmsg ? xmsg->get_text() : ""));
  }
  p.ambiente_ = detail::texto_opcional(*inf, "tpAmb") == "1" ? ambiente::producao : ambiente::homologacao;
  p.versao_aplicativo_ = detail::texto_opcional(*inf, "verAplic");
  p.xml_ = *prot;
  p.xml_.declare_own_namespace();
  return p;
}

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::resposta
