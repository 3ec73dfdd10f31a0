#include "velk/erp/erfb/nfe/sefaz_data/requisicao/lote_autorizacao.h"

#include <string_view>

#include "leitura.h"
#include "velk/core/converter.h"
#include "velk/erp/erfb/nfe/sefaz_data/namespaces.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/lote_autorizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data {

namespace res = velk::core::v6::result;
namespace xml = velk::xml::v6;

namespace {

std::string texto_versao(nfe::versao v) {
  std::string t;
  velk::core::v6::to_text(v, t);
  return t;
}

}  // namespace

namespace requisicao {

bool lote_autorizacao::aceitar(const documento_fiscal& documento, res::stack& stack) const {
  if (documento.is_empty()) {
    res::push<sefaz_data_result_category, 1>(stack, "NFe");
    return false;
  }
  if (!documento.is_assinado()) {
    res::push<sefaz_data_result_category, 8>(stack, documento.get_chave_acesso().to_string());
    return false;
  }
  if (documentos_.size() >= maximo_documentos) {
    res::push<sefaz_data_result_category, 6>(stack);
    return false;
  }
  return true;
}

bool lote_autorizacao::append_documento_fiscal(const documento_fiscal& documento, res::stack& stack) {
  if (!aceitar(documento, stack)) return false;
  documentos_.push_back(documento);
  return true;
}

bool lote_autorizacao::append_documento_fiscal(documento_fiscal&& documento, res::stack& stack) {
  if (!aceitar(documento, stack)) return false;
  documentos_.push_back(std::move(documento));
  return true;
}

const documento_fiscal& lote_autorizacao::get_primeiro_documento(res::stack& stack) const {
  if (documentos_.empty()) {
    static const documento_fiscal vazio;
    res::push<sefaz_data_result_category, 5>(stack);
    return vazio;
  }
  return documentos_.front();
}

xml::element lote_autorizacao::cabecalho(res::stack& stack) const {
  if (documentos_.empty()) {
    res::push<sefaz_data_result_category, 5>(stack);
    return {};
  }
  if (id_ > 999999999999999ULL) {
    res::push<sefaz_data_result_category, 9>(stack, "idLote");
    return {};
  }
  xml::element envi("enviNFe", {"", namespace_nfe});
  envi.set_attribute("versao", texto_versao(versao_));
  envi.append_text_child("idLote", std::to_string(id_));
  envi.append_text_child("indSinc", sincrono_ ? "1" : "0");
  return envi;
}

xml::element lote_autorizacao::get_xml(res::stack& stack) const {
  xml::element envi = cabecalho(stack);
  if (envi.get_name().empty()) return {};
  for (const auto& d : documentos_) {
    xml::element& nfe = envi.append_child(d.get_xml());
    nfe.remove_namespace("");  // inherited from enviNFe
  }
  return envi;
}

std::string lote_autorizacao::get_contents(res::stack& stack) const {
  const xml::element envi = cabecalho(stack);
  if (envi.get_name().empty()) return {};
  // The header has children, so its text ends with the closing tag; the
  // documents go in before it, written in place.
  static constexpr std::string_view fim = "</enviNFe>";
  std::string texto = envi.get_contents();
  texto.resize(texto.size() - fim.size());
  for (const auto& d : documentos_) xml::append_inside(d.get_xml(), texto);
  texto += fim;
  return texto;
}

}  // namespace requisicao

namespace resposta {

lote_autorizacao lote_autorizacao::from_xml(const xml::document& doc, res::stack& stack) {
  if (doc.get_root() == nullptr) {
    res::push<sefaz_data_result_category, 7>(stack, "retEnviNFe");
    return {};
  }
  return from_xml(*doc.get_root(), stack);
}

lote_autorizacao lote_autorizacao::from_xml(const xml::element& e, res::stack& stack) {
  const xml::element* ret = detail::procurar(e, {"retEnviNFe", "retConsReciNFe"});
  if (ret == nullptr) {
    res::push<sefaz_data_result_category, 7>(stack, "retEnviNFe");
    return {};
  }
  lote_autorizacao r;
  std::string cstat;
  if (!detail::texto(*ret, {"cStat"}, cstat, stack) || !detail::texto(*ret, {"xMotivo"}, r.motivo_, stack)) return {};
  std::uint64_t n = 0;
  if (!detail::numero(cstat, n) || n > 999) {
    res::push<sefaz_data_result_category, 1>(stack, ret->get_name() + "/cStat");
    return {};
  }
  r.codigo_status_ = static_cast<int>(n);
  const std::string dh = detail::texto_opcional(*ret, "dhRecbto");
  if (!dh.empty() && velk::core::v6::from_text(r.data_recebimento_, dh) != 0) {
    res::push<sefaz_data_result_category, 1>(stack, ret->get_name() + "/dhRecbto");
    return {};
  }
  const xml::element* rec = ret->find_path({"infRec", "nRec"});
  if (rec == nullptr) rec = ret->find_child("nRec");
  if (rec != nullptr) {
    if (!detail::numero(rec->get_text(), n)) {
      res::push<sefaz_data_result_category, 1>(stack, ret->get_name() + "/nRec");
      return {};
    }
    r.numero_recibo_ = std::optional<std::uint64_t>(n);
  }
  if (const auto* tmed = ret->find_path({"infRec", "tMed"}); tmed && detail::numero(tmed->get_text(), n))
    r.tempo_medio_ = std::optional<std::uint32_t>(static_cast<std::uint32_t>(n));
  const auto* cmsg = ret->find_child("cMsg");
  const auto* xmsg = ret->find_child("xMsg");
  if (cmsg || xmsg) {
    velk::core::v6::optional<std::uint32_t> codigo;
    if (cmsg && detail::numero(cmsg->get_text(), n) && n <= 0xFFFFFFFFu)
      codigo = std::optional<std::uint32_t>(static_cast<std::uint32_t>(n));
    r.mensagem_sefaz_ = std::optional<mensagem_sefaz>(mensagem_sefaz(codigo, xmsg ? xmsg->get_text() : ""));
  }
  for (const auto* prot : ret->find_children("protNFe")) {
    xml::element copia = *prot;
    if (copia.get_namespace_uri().empty()) copia.set_namespace_uri(ret->get_namespace_uri());
    auto p = protocolo_nfe::from_xml(copia, stack);
    if (stack.failed()) return {};
    r.protocolos_.push_back(std::move(p));
  }
  r.xml_ = *ret;
  r.xml_.declare_own_namespace();
  return r;
}

}  // namespace resposta

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data
