#include "velk/erp/erfb/nfe/sefaz_data/requisicao/documento_fiscal.h"

#include <libxml/tree.h>

#include <vector>

#include "assinatura.h"
#include "leitura.h"
#include "velk/core/converter.h"
#include "velk/cryptography/certificate_result_category.h"
#include "velk/cryptography/encoding.h"
#include "velk/erp/erfb/nfe/sefaz_data/namespaces.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"
#include "velk/xml/detail/libxml2.h"
#include "velk/xml/result_category.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

namespace res = velk::core::v6::result;
namespace xml = velk::xml::v6;
namespace cripto = velk::cryptography::v6;

namespace {

xmlNode* filho_libxml2(xmlNode* pai, const char* nome) {
  for (xmlNode* c = pai ? pai->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, reinterpret_cast<const xmlChar*>(nome))) return c;
  return nullptr;
}

// Base64 SHA-1 of the canonical infNFe of the NFe element.
bool digest_infnfe(xmlDoc* doc, std::string& digest, res::stack& stack) {
  xmlNode* inf = filho_libxml2(xmlDocGetRootElement(doc), "infNFe");
  std::string canonico;
  if (inf == nullptr || !xml::detail::c14n(doc, inf, canonico, stack)) return false;
  digest = cripto::to_base64(cripto::digest(canonico, cripto::digest_algorithm::sha1));
  return true;
}

std::string hex(std::string_view t, bool maiusculas) {
  const char* d = maiusculas ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s;
  s.reserve(t.size() * 2);
  for (unsigned char c : t) {
    s += d[c >> 4];
    s += d[c & 0xF];
  }
  return s;
}

std::string sha1_hex(std::string_view t) {
  auto h = cripto::digest(t, cripto::digest_algorithm::sha1);
  return hex(std::string_view(h.chars(), h.size()), true);
}

std::string com_parametros(const std::string& url) {
  if (url.find('?') == std::string::npos) return url + "?";
  if (url.back() == '?' || url.back() == '&') return url;
  return url + "&";
}

}  // namespace

documento_fiscal documento_fiscal::from_xml(const xml::document& doc, res::stack& stack) {
  const xml::element* raiz = doc.get_root();
  if (raiz == nullptr) {
    res::push<sefaz_data_result_category, 7>(stack, "NFe");
    return {};
  }
  return from_xml(*raiz, stack);
}

documento_fiscal documento_fiscal::from_xml(const xml::element& nfe, res::stack& stack) {
  return from_xml(xml::element(nfe), stack);
}

documento_fiscal documento_fiscal::from_xml(xml::element&& nfe, res::stack& stack) {
  xml::element raiz;
  if (nfe.get_name() == "infNFe") {
    raiz = xml::element("NFe", {"", namespace_nfe});
    raiz.append_child(std::move(nfe));
  } else {
    raiz = std::move(nfe);
  }
  if (raiz.get_name() != "NFe" || raiz.get_namespace_uri() != namespace_nfe) {
    res::push<sefaz_data_result_category, 1>(stack, "NFe");
    return {};
  }
  const xml::element* inf = raiz.find_child("infNFe");
  if (inf == nullptr) {
    res::push<sefaz_data_result_category, 1>(stack, "NFe/infNFe");
    return {};
  }
  documento_fiscal d;
  const xml::attribute* versao = inf->find_attribute("versao");
  if (versao == nullptr || velk::core::v6::from_text(d.versao_, versao->get_value()) != 0) {
    res::push<sefaz_data_result_category, 2>(stack, versao ? versao->get_value() : "");
    return {};
  }
  const xml::attribute* id = inf->find_attribute("Id");
  std::string_view texto_id = id ? std::string_view(id->get_value()) : std::string_view();
  if (texto_id.size() != 47 || texto_id.substr(0, 3) != "NFe") {
    res::push<sefaz_data_result_category, 3>(stack, texto_id);
    return {};
  }
  auto chave = chave_acesso::from_string(texto_id.substr(3));
  if (!chave) {
    res::push<sefaz_data_result_category, 3>(stack, texto_id);
    return {};
  }
  d.chave_ = chave.value();

  std::string cuf, mod, serie, nnf, cnf, tpemis, cdv, tpamb, dhemi;
  if (!detail::texto(*inf, {"ide", "cUF"}, cuf, stack) || !detail::texto(*inf, {"ide", "mod"}, mod, stack) ||
      !detail::texto(*inf, {"ide", "serie"}, serie, stack) || !detail::texto(*inf, {"ide", "nNF"}, nnf, stack) ||
      !detail::texto(*inf, {"ide", "cNF"}, cnf, stack) || !detail::texto(*inf, {"ide", "tpEmis"}, tpemis, stack) ||
      !detail::texto(*inf, {"ide", "cDV"}, cdv, stack) || !detail::texto(*inf, {"ide", "tpAmb"}, tpamb, stack) ||
      !detail::texto(*inf, {"ide", "dhEmi"}, dhemi, stack))
    return {};
  // The key must say what ide says.
  std::uint64_t n_cuf, n_mod, n_serie, n_nnf, n_cnf, n_tpemis, n_cdv;
  bool confere = detail::numero(cuf, n_cuf) && n_cuf == get_codigo_ibge(d.chave_.get_estado()) &&
                 detail::numero(mod, n_mod) && n_mod == get_codigo_modelo(d.chave_.get_modelo()) &&
                 detail::numero(serie, n_serie) && n_serie == d.chave_.get_serie() && detail::numero(nnf, n_nnf) &&
                 n_nnf == d.chave_.get_numero() && detail::numero(cnf, n_cnf) &&
                 n_cnf == d.chave_.get_codigo_numerico() && detail::numero(tpemis, n_tpemis) &&
                 n_tpemis == static_cast<std::uint64_t>(d.chave_.get_tipo_emissao()) && detail::numero(cdv, n_cdv) &&
                 n_cdv == static_cast<std::uint64_t>(d.chave_.get_digito_verificador());
  if (!confere) {
    res::push<sefaz_data_result_category, 3>(stack, texto_id);
    return {};
  }
  fiscal::tipo_emissao tipo;
  if (!fiscal::from_codigo_nfe(tpemis, tipo)) {
    res::push<sefaz_data_result_category, 1>(stack, "ide/tpEmis");
    return {};
  }
  if (tpamb != "1" && tpamb != "2") {
    res::push<sefaz_data_result_category, 1>(stack, "ide/tpAmb");
    return {};
  }
  d.ambiente_ = tpamb == "1" ? ambiente::producao : ambiente::homologacao;
  if (velk::core::v6::from_text(d.data_hora_emissao_, dhemi) != 0) {
    res::push<sefaz_data_result_category, 1>(stack, "ide/dhEmi");
    return {};
  }
  d.xml_ = std::move(raiz);
  return d;
}

velk::core::v6::optional<std::string> documento_fiscal::get_email_destinatario() const {
  const auto* email = xml_.find_path({"infNFe", "dest", "email"});
  if (email == nullptr) return {};
  return std::optional<std::string>(email->get_text());
}

velk::core::v6::optional<std::string> documento_fiscal::get_qrcode_value() const {
  const auto* qr = xml_.find_path({"infNFeSupl", "qrCode"});
  if (qr == nullptr) return {};
  return std::optional<std::string>(qr->get_text());
}

velk::core::v6::optional<std::string> documento_fiscal::get_url_chave() const {
  const auto* url = xml_.find_path({"infNFeSupl", "urlChave"});
  if (url == nullptr) return {};
  return std::optional<std::string>(url->get_text());
}

fiscal::tipo_emissao documento_fiscal::get_tipo_emissao() const {
  fiscal::tipo_emissao t = fiscal::tipo_emissao::normal;
  const char codigo = static_cast<char>('0' + chave_.get_tipo_emissao());
  fiscal::from_codigo_nfe(std::string_view(&codigo, 1), t);
  return t;
}

bool documento_fiscal::is_assinado() const { return xml_.find_child("Signature") != nullptr; }

xml::element* documento_fiscal::infnfe_supl() {
  if (auto* s = xml_.find_child("infNFeSupl")) return s;
  // infNFeSupl sits between infNFe and Signature.
  std::size_t posicao = 0;
  for (std::size_t i = 0; i < xml_.get_children().size(); ++i)
    if (xml_.get_children()[i].get_name() == "infNFe") posicao = i + 1;
  xml_.insert_child(posicao, xml::element("infNFeSupl"));
  return xml_.find_child("infNFeSupl");
}

bool documento_fiscal::assinar(const cripto::pkcs12& certificado, res::stack& stack) {
  if (is_empty()) {
    res::push<sefaz_data_result_category, 4>(stack, "documento vazio");
    return false;
  }
  // A failure leaves the document as it was.
  return xmldsig::assinar_xml(xml_, "infNFe", "NFe" + chave_.to_string(), certificado, stack);
}

bool documento_fiscal::verificar_assinatura(std::string& digest, res::stack& stack) const {
  if (is_empty()) {
    res::push<sefaz_data_result_category, 10>(stack, "NFe");
    return false;
  }
  std::vector<const xml::element*> filhos;
  for (const auto& c : xml_.get_children()) {
    if (c.is_element()) {
      filhos.push_back(&c);
    } else if (c.get_content().find_first_not_of(" \t\r\n") != std::string::npos) {
      res::push<sefaz_data_result_category, 10>(stack, "texto em NFe");
      return false;
    }
  }
  const bool com_supl = filhos.size() == 3 && filhos[1]->get_name() == "infNFeSupl";
  if (filhos.size() < 2 || filhos.size() > 3 || filhos.front()->get_name() != "infNFe" ||
      filhos.back()->get_name() != "Signature" || (filhos.size() == 3 && !com_supl)) {
    res::push<sefaz_data_result_category, 10>(stack, "NFe: infNFe, infNFeSupl e Signature");
    return false;
  }
  return xmldsig::verificar_xml(xml_, "infNFe", digest, stack);
}

bool documento_fiscal::gerar_qrcode(const informacoes_adicionais& info,
                                    const velk::core::v6::optional<std::string>& token_id,
                                    const velk::core::v6::optional<std::string>& csc, const cripto::pkcs12& certificado,
                                    res::stack& stack) {
  using erro = processo_gerar_qrcode_result_category;
  if (is_empty() || get_modelo() != modelo::nfce) {
    res::push<erro, 5>(stack);
    return false;
  }
  if (info.get_url_qrcode().empty()) {
    res::push<erro, 6>(stack);
    return false;
  }
  const xml::element& inf = *xml_.find_child("infNFe");
  const std::string chave = chave_.to_string();
  const std::string tp_amb = ambiente_ == ambiente::producao ? "1" : "2";
  const bool offline = chave_.get_tipo_emissao() == 9;
  const auto versao = info.get_versao_qrcode();
  std::string vnf;
  if (const auto* v = inf.find_path({"total", "ICMSTot", "vNF"})) vnf = v->get_text();
  auto dia = [this] {
    int d = data_hora_emissao_.get_date().get_day();
    return std::string{static_cast<char>('0' + d / 10), static_cast<char>('0' + d % 10)};
  };

  // Versions 1 and 2 prove the CSC with a SHA-1 over the parameters.
  std::string id_token;
  if (versao != versao_qrcode::v3) {
    if (!csc || csc->empty()) {
      res::push<erro, 2>(stack, "CSC ausente");
      return false;
    }
    std::uint64_t n = 0;
    if (!token_id || !detail::numero(*token_id, n) || n > 999999) {
      res::push<erro, 3>(stack, token_id ? *token_id : "IdToken ausente");
      return false;
    }
    id_token = std::to_string(n);
  }
  std::string digest;
  if (versao == versao_qrcode::v1 || (versao == versao_qrcode::v2 && offline)) {
    auto doc = xml::detail::para_libxml2(xml_);
    if (!doc) {
      res::push<xml::document_result_category, 7>(stack);
      return false;
    }
    if (!digest_infnfe(doc.get(), digest, stack)) {
      if (!xml::falta_de_memoria(stack)) res::push<erro, 1>(stack, "digest");
      return false;
    }
  }

  std::string qr;
  switch (versao) {
    case versao_qrcode::v1: {
      if (versao_ != nfe::versao::v3_10 && versao_ != nfe::versao::v4_00) {
        res::push<erro, 4>(stack);
        return false;
      }
      std::string dh_emi, vicms;
      if (const auto* e = inf.find_path({"ide", "dhEmi"})) dh_emi = e->get_text();
      if (const auto* e = inf.find_path({"total", "ICMSTot", "vICMS"})) vicms = e->get_text();
      std::string token6 = std::string(6 - id_token.size(), '0') + id_token;
      std::string params = "chNFe=" + chave + "&nVersao=100&tpAmb=" + tp_amb;
      if (const auto* dest = inf.find_child("dest")) {
        for (const char* campo : {"CNPJ", "CPF", "idEstrangeiro"})
          if (const auto* c = dest->find_child(campo)) params += "&cDest=" + c->get_text();
      }
      params += "&dhEmi=" + hex(dh_emi, false) + "&vNF=" + vnf + "&vICMS=" + vicms + "&digVal=" + hex(digest, false) +
                "&cIdToken=" + token6;
      qr = com_parametros(info.get_url_qrcode()) + params + "&cHashQRCode=" + sha1_hex(params + *csc);
      break;
    }
    case versao_qrcode::v2: {
      std::string p = offline
                          ? chave + "|2|" + tp_amb + "|" + dia() + "|" + vnf + "|" + hex(digest, false) + "|" + id_token
                          : chave + "|2|" + tp_amb + "|" + id_token;
      qr = com_parametros(info.get_url_qrcode()) + "p=" + p + "|" + sha1_hex(p + *csc);
      break;
    }
    case versao_qrcode::v3: {
      std::string p = chave + "|3|" + tp_amb;
      if (offline) {
        std::string tipo, id;
        if (const auto* dest = inf.find_child("dest")) {
          if (const auto* c = dest->find_child("CNPJ"))
            tipo = "1", id = c->get_text();
          else if (const auto* c = dest->find_child("CPF"))
            tipo = "2", id = c->get_text();
          else if (const auto* c = dest->find_child("idEstrangeiro"))
            tipo = "3", id = c->get_text();
        }
        p += "|" + dia() + "|" + vnf + "|" + tipo + "|" + id;
        auto assinatura = certificado.sign(p, cripto::digest_algorithm::sha1, stack);
        if (stack.failed()) {
          res::push<erro, 1>(stack, "assinatura");
          return false;
        }
        p += "|" + cripto::to_base64(assinatura);
      }
      qr = com_parametros(info.get_url_qrcode()) + "p=" + p;
      break;
    }
    default:
      res::push<erro, 4>(stack);
      return false;
  }
  xml::element* supl = infnfe_supl();
  supl->remove_children("qrCode");
  xml::element qr_code("qrCode");
  qr_code.append_child(xml::element::cdata(std::move(qr)));
  supl->insert_child(0, std::move(qr_code));
  return true;
}

bool documento_fiscal::adicionar_url_chave(const informacoes_adicionais& info, res::stack&) {
  if (is_empty() || !info.get_url_chave()) return false;
  xml::element* supl = infnfe_supl();
  supl->remove_children("urlChave");
  supl->append_text_child("urlChave", *info.get_url_chave());
  return true;
}

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
