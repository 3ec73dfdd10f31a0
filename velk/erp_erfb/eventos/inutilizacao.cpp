#include "velk/erp/erfb/nfe/sefaz_data/requisicao/inutilizacao.h"

#include <cstdio>

#include "../nfe/assinatura.h"
#include "comum.h"
#include "velk/core/converter.h"
#include "velk/erp/erfb/nfe/sefaz_data/distribuicao/inutilizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/namespaces.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/result_category.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/inutilizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data {

using namespace eventos;

namespace {

std::string zeros(std::uint64_t n, int largura) {
  char t[32];
  std::snprintf(t, sizeof t, "%0*llu", largura, static_cast<unsigned long long>(n));
  return t;
}

const char* texto_versao(nfe::versao v) { return v == nfe::versao::v3_10 ? "3.10" : "4.00"; }

}  // namespace

namespace requisicao {

inutilizacao inutilizacao::from_data(nfe::versao versao, ambiente amb, std::string justificativa, estado uf, modelo mod,
                                     std::uint32_t ano, std::uint32_t serie, std::uint32_t numero_inicial,
                                     std::uint32_t numero_final, const cnpj& emitente, res::stack& stack) {
  // A four-digit year of this century is taken by its last two digits.
  if (ano >= 2000 && ano <= 2099) ano %= 100;
  if (versao != nfe::versao::v4_00 && versao != nfe::versao::v3_10) {
    invalido(stack, "versao", "3.10 ou 4.00");
    return {};
  }
  if (amb != ambiente::producao && amb != ambiente::homologacao) {
    invalido(stack, "tpAmb", "ambiente desconhecido");
    return {};
  }
  if (!texto_valido(justificativa, 15, 255)) {
    invalido(stack, "xJust", "de 15 a 255 caracteres");
    return {};
  }
  if (!is_valid(uf)) {
    invalido(stack, "cUF", "UF inválida");
    return {};
  }
  if (get_codigo_modelo(mod) == 0) {
    invalido(stack, "mod", "55 ou 65");
    return {};
  }
  if (ano > 99) {
    invalido(stack, "ano", "dois dígitos");
    return {};
  }
  if (serie > 999) {
    invalido(stack, "serie", "0 a 999");
    return {};
  }
  if (numero_inicial < 1 || numero_final > 999999999 || numero_inicial > numero_final) {
    invalido(stack, "nNFIni/nNFFin", "faixa de 1 a 999999999, inicial até a final");
    return {};
  }
  if (emitente.is_empty()) {
    invalido(stack, "CNPJ", "CNPJ vazio");
    return {};
  }
  inutilizacao r;
  r.versao_ = versao;
  r.ambiente_ = amb;
  r.justificativa_ = std::move(justificativa);
  r.uf_ = uf;
  r.modelo_ = mod;
  r.ano_ = ano;
  r.serie_ = serie;
  r.numero_inicial_ = numero_inicial;
  r.numero_final_ = numero_final;
  r.cnpj_ = emitente;

  xml::element raiz("inutNFe", {"", namespace_nfe});
  raiz.set_attribute("versao", texto_versao(versao));
  xml::element inf("infInut");
  inf.set_attribute("Id", r.get_id());
  inf.append_child(com_texto("tpAmb", texto_ambiente(amb)));
  inf.append_child(com_texto("xServ", "INUTILIZAR"));
  inf.append_child(com_texto("cUF", texto_numero(get_codigo_ibge(uf))));
  inf.append_child(com_texto("ano", zeros(ano, 2)));
  inf.append_child(com_texto("CNPJ", emitente.to_string()));
  inf.append_child(com_texto("mod", texto_numero(get_codigo_modelo(mod))));
  inf.append_child(com_texto("serie", texto_numero(serie)));
  inf.append_child(com_texto("nNFIni", texto_numero(numero_inicial)));
  inf.append_child(com_texto("nNFFin", texto_numero(numero_final)));
  inf.append_child(com_texto("xJust", r.justificativa_));
  raiz.append_child(std::move(inf));
  r.xml_ = std::move(raiz);
  return r;
}

std::string inutilizacao::get_id() const {
  return "ID" + zeros(get_codigo_ibge(uf_), 2) + zeros(ano_, 2) + cnpj_.to_string() +
         zeros(get_codigo_modelo(modelo_), 2) + zeros(serie_, 3) + zeros(numero_inicial_, 9) + zeros(numero_final_, 9);
}

inutilizacao inutilizacao::from_xml(const xml::document& doc, res::stack& stack) {
  if (doc.get_root() == nullptr) {
    res::push<sefaz_data_result_category, 7>(stack, "inutNFe");
    return {};
  }
  return from_xml(*doc.get_root(), stack);
}

inutilizacao inutilizacao::from_xml(const xml::element& xml, res::stack& stack) {
  const xml::element* raiz = localizar(xml, "inutNFe");
  const xml::element* inf = raiz ? raiz->find_child("infInut") : nullptr;
  if (inf == nullptr) {
    res::push<sefaz_data_result_category, 1>(stack, "inutNFe/infInut");
    return {};
  }
  std::string versao, amb, just, uf, ano, c, mod, serie, ini, fin;
  const auto* v = raiz->find_attribute("versao");
  versao = v ? v->get_value() : "";
  if (!filho_texto(*inf, "tpAmb", amb, stack) || !filho_texto(*inf, "cUF", uf, stack) ||
      !filho_texto(*inf, "ano", ano, stack) || !filho_texto(*inf, "CNPJ", c, stack) ||
      !filho_texto(*inf, "mod", mod, stack) || !filho_texto(*inf, "serie", serie, stack) ||
      !filho_texto(*inf, "nNFIni", ini, stack) || !filho_texto(*inf, "nNFFin", fin, stack) ||
      !filho_texto(*inf, "xJust", just, stack))
    return {};
  nfe::versao nv;
  ambiente na;
  estado nuf;
  modelo nm;
  std::uint64_t n_uf, n_ano, n_mod, n_serie, n_ini, n_fin;
  auto ncnpj = cnpj::from_string(c);
  if (core::from_text(nv, versao) != 0 || !ler_ambiente(amb, na) || !ler_numero(uf, n_uf) || n_uf > 99 ||
      !from_codigo_ibge(static_cast<std::uint16_t>(n_uf), nuf) || !ler_numero(ano, n_ano) || !ler_numero(mod, n_mod) ||
      n_mod > 99 || !from_codigo_modelo(static_cast<std::uint16_t>(n_mod), nm) || !ler_numero(serie, n_serie) ||
      !ler_numero(ini, n_ini) || !ler_numero(fin, n_fin) || n_ini > 0xFFFFFFFFu || n_fin > 0xFFFFFFFFu ||
      n_serie > 999 || !ncnpj) {
    res::push<sefaz_data_result_category, 1>(stack, "inutNFe/infInut");
    return {};
  }
  inutilizacao r =
      from_data(nv, na, just, nuf, nm, static_cast<std::uint32_t>(n_ano), static_cast<std::uint32_t>(n_serie),
                static_cast<std::uint32_t>(n_ini), static_cast<std::uint32_t>(n_fin), ncnpj.value(), stack);
  if (stack.failed()) return {};
  r.xml_ = isolar(*raiz);
  return r;
}

bool inutilizacao::assinar(const velk::cryptography::v6::pkcs12& certificado, res::stack& stack) {
  if (is_empty()) {
    res::push<sefaz_data_result_category, 4>(stack, "inutilização vazia");
    return false;
  }
  return xmldsig::assinar_xml(xml_, "infInut", get_id(), certificado, stack);
}

}  // namespace requisicao

namespace resposta {

inutilizacao inutilizacao::from_xml(const xml::document& doc, res::stack& stack) {
  if (doc.get_root() == nullptr) {
    res::push<sefaz_data_result_category, 7>(stack, "retInutNFe");
    return {};
  }
  return from_xml(*doc.get_root(), stack);
}

inutilizacao inutilizacao::from_xml(const xml::element& xml, res::stack& stack) {
  const xml::element* raiz = localizar(xml, "retInutNFe");
  const xml::element* inf = raiz ? raiz->find_child("infInut") : nullptr;
  if (inf == nullptr) {
    res::push<sefaz_data_result_category, 7>(stack, "retInutNFe/infInut");
    return {};
  }
  inutilizacao r;
  if (const auto* v = raiz->find_attribute("versao")) r.versao_ = v->get_value();
  std::string amb, stat, dh, t;
  std::uint64_t n = 0;
  if (!filho_texto(*inf, "tpAmb", amb, stack) || !filho_texto(*inf, "verAplic", r.versao_aplicativo_, stack) ||
      !filho_texto(*inf, "cStat", stat, stack) || !filho_texto(*inf, "xMotivo", r.motivo_, stack) ||
      !filho_texto(*inf, "cUF", r.uf_, stack) || !filho_texto(*inf, "dhRecbto", dh, stack))
    return {};
  if (!ler_ambiente(amb, r.ambiente_)) return mal_formado(stack, *inf, "tpAmb"), inutilizacao();
  if (stat.size() != 3 || !ler_numero(stat, n)) return mal_formado(stack, *inf, "cStat"), inutilizacao();
  r.codigo_status_ = static_cast<std::uint16_t>(n);
  if (!ler_data_hora(dh, r.data_recebimento_)) return mal_formado(stack, *inf, "dhRecbto"), inutilizacao();
  auto numero32 = [&](const char* nome, core::optional<std::uint32_t>& campo) {
    if (!filho_opcional(*inf, nome, t)) return true;
    if (!ler_numero(t, n) || n > 0xFFFFFFFFu) return mal_formado(stack, *inf, nome);
    campo.emplace(static_cast<std::uint32_t>(n));
    return true;
  };
  if (!numero32("ano", r.ano_) || !numero32("serie", r.serie_) || !numero32("nNFIni", r.numero_inicial_) ||
      !numero32("nNFFin", r.numero_final_))
    return {};
  if (filho_opcional(*inf, "mod", t)) {
    if (!ler_numero(t, n) || n > 99) return mal_formado(stack, *inf, "mod"), inutilizacao();
    r.modelo_.emplace(static_cast<std::uint16_t>(n));
  }
  if (filho_opcional(*inf, "CNPJ", t)) {
    if (t.size() != 14 || !ler_numero(t, n)) return mal_formado(stack, *inf, "CNPJ"), inutilizacao();
    r.cnpj_texto_ = t;
    if (auto c = cnpj::from_string(t)) r.cnpj_.emplace(c.value());
  }
  if (filho_opcional(*inf, "nProt", t)) {
    if (!ler_numero(t, n)) return mal_formado(stack, *inf, "nProt"), inutilizacao();
    r.protocolo_.emplace(n);
  }
  r.xml_ = isolar(*raiz);
  return r;
}

}  // namespace resposta

namespace distribuicao {

inutilizacao inutilizacao::from_data(const requisicao::inutilizacao& pedido, const resposta::inutilizacao& resposta,
                                     res::stack& stack) {
  auto nao_confere = [&](std::string_view motivo) {
    res::push<requisicao::requisicao_result_category, 3>(stack, motivo);
    return inutilizacao();
  };
  if (pedido.is_empty() || !pedido.is_assinado()) return nao_confere("inutilização sem assinatura");
  if (resposta.get_xml().get_name().empty()) return nao_confere("resposta vazia");
  const bool confere = resposta.get_cnpj_texto() == pedido.get_cnpj().to_string() && resposta.get_ano() &&
                       *resposta.get_ano() == pedido.get_ano() && resposta.get_modelo() &&
                       *resposta.get_modelo() == get_codigo_modelo(pedido.get_modelo()) && resposta.get_serie() &&
                       *resposta.get_serie() == pedido.get_serie() && resposta.get_numero_inicial() &&
                       *resposta.get_numero_inicial() == pedido.get_numero_inicial() && resposta.get_numero_final() &&
                       *resposta.get_numero_final() == pedido.get_numero_final();
  if (!confere) return nao_confere("CNPJ, ano, modelo, série ou faixa da inutilização");
  // The distribution form exists only in the 4.00 layout.
  xml::element raiz("ProcInutNFe", {"", namespace_nfe});
  raiz.set_attribute("versao", "4.00");
  raiz.append_child(pedido.get_xml());
  raiz.append_child(resposta.get_xml());
  inutilizacao d;
  d.xml_ = std::move(raiz);
  d.requisicao_ = pedido;
  d.resposta_ = resposta;
  return d;
}

inutilizacao inutilizacao::from_xml(const xml::element& xml, res::stack& stack) {
  if (xml.get_name() != "procInutNFe" && xml.get_name() != "ProcInutNFe") {
    res::push<sefaz_data_result_category, 1>(stack, xml.get_name().empty() ? "procInutNFe" : xml.get_name());
    return {};
  }
  const xml::element* pedido = xml.find_child("inutNFe");
  const xml::element* retorno = xml.find_child("retInutNFe");
  if (pedido == nullptr || retorno == nullptr) {
    mal_formado(stack, xml, "inutNFe/retInutNFe");
    return {};
  }
  inutilizacao d;
  d.requisicao_ = requisicao::inutilizacao::from_xml(isolar(*pedido), stack);
  if (stack.failed()) return {};
  d.resposta_ = resposta::inutilizacao::from_xml(isolar(*retorno), stack);
  if (stack.failed()) return {};
  d.xml_ = isolar(xml);
  return d;
}

}  // namespace distribuicao

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data
