#include "velk/erp/erfb/nfe/sefaz_data/requisicao/insucesso_entrega_nfe.h"

#include "comum.h"
#include "velk/cryptography/encoding.h"
#include "velk/erp/estado.h"
#include "velk/erp/version.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

using namespace eventos;

namespace {

// cOrgao of the layout: a state, or 90 to 92 for the national services.
bool orgao_valido(std::uint16_t codigo) {
  estado uf;
  return from_codigo_ibge(codigo, uf) || (codigo >= 90 && codigo <= 92);
}

bool ler_orgao(const xml::element& det, std::uint16_t& orgao, res::stack& stack) {
  std::string t;
  std::uint64_t n = 0;
  if (!filho_texto(det, "cOrgaoAutor", t, stack)) return false;
  if (!ler_numero(t, n) || n > 99) return mal_formado(stack, det, "cOrgaoAutor");
  orgao = static_cast<std::uint16_t>(n);
  return true;
}

bool coordenada(const core::decimal& v, int limite, std::string& saida) {
  core::decimal a = v;
  if (!a.rescale(6)) return false;
  const std::int64_t n = a.get_number();
  const std::int64_t abs = n < 0 ? -n : n;
  if (abs > static_cast<std::int64_t>(limite) * 1000000) return false;
  std::string t;
  if (!texto_decimal(core::decimal(abs, 6), 6, 3, t)) return false;
  saida = (n < 0 ? "-" : "") + t;
  return true;
}

}  // namespace

insucesso_entrega_nfe insucesso_entrega_nfe::from_data(
    std::uint16_t codigo_orgao_autor, const core::datetime& data_hora_tentativa,
    const core::optional<std::uint16_t>& numero_tentativa, motivo tipo_motivo,
    const core::optional<std::string>& justificativa, const core::optional<core::decimal>& latitude,
    const core::optional<core::decimal>& longitude, std::string hash_tentativa,
    const core::optional<core::datetime>& data_hora_hash, res::stack& stack) {
  std::string lixo;
  if (!orgao_valido(codigo_orgao_autor)) {
    invalido(stack, "cOrgaoAutor", "código de órgão");
    return {};
  }
  if (!data_hora_valida(data_hora_tentativa)) {
    invalido(stack, "dhTentativaEntrega", "data e hora com fuso em horas inteiras");
    return {};
  }
  if (numero_tentativa && *numero_tentativa > 999) {
    invalido(stack, "nTentativa", "até 3 dígitos");
    return {};
  }
  const int m = static_cast<int>(tipo_motivo);
  if (m < 0 || m > 3) {
    invalido(stack, "tpMotivo", "0 a 3");
    return {};
  }
  if (justificativa ? !texto_valido(*justificativa, 25, 250) : tipo_motivo == motivo::outros) {
    invalido(stack, "xJustMotivo", "de 25 a 250 caracteres, exigida para outros motivos");
    return {};
  }
  if (latitude.has_value() != longitude.has_value() || (latitude && !coordenada(*latitude, 90, lixo)) ||
      (longitude && !coordenada(*longitude, 180, lixo))) {
    invalido(stack, "latGPS/longGPS", "latitude e longitude juntas, com até 6 casas");
    return {};
  }
  res::stack s;
  auto hash = velk::cryptography::v6::from_base64(hash_tentativa, s);
  if (s.failed() || hash.size() != 20) {
    invalido(stack, "hashTentativaEntrega", "SHA-1 em base64");
    return {};
  }
  if (data_hora_hash && !data_hora_valida(*data_hora_hash)) {
    invalido(stack, "dhHashTentativaEntrega", "data e hora com fuso em horas inteiras");
    return {};
  }
  insucesso_entrega_nfe i;
  i.codigo_orgao_autor_ = codigo_orgao_autor;
  i.data_hora_tentativa_ = data_hora_tentativa;
  i.numero_tentativa_ = numero_tentativa;
  i.motivo_ = tipo_motivo;
  i.justificativa_ = justificativa;
  // Kept at six decimals, as written.
  if (latitude) {
    core::decimal a = *latitude, b = *longitude;
    a.rescale(6);
    b.rescale(6);
    i.latitude_.emplace(a);
    i.longitude_.emplace(b);
  }
  i.hash_ = std::move(hash_tentativa);
  i.data_hora_hash_ = data_hora_hash;
  return i;
}

insucesso_entrega_nfe insucesso_entrega_nfe::from_xml(const xml::element& det, res::stack& stack) {
  if (det.get_name() != "detEvento") {
    mal_formado(stack, det, "detEvento");
    return {};
  }
  insucesso_entrega_nfe i;
  std::string dh, tp, t;
  std::uint64_t n = 0;
  if (!ler_orgao(det, i.codigo_orgao_autor_, stack) || !filho_texto(det, "dhTentativaEntrega", dh, stack) ||
      !filho_texto(det, "tpMotivo", tp, stack) || !filho_texto(det, "hashTentativaEntrega", i.hash_, stack))
    return {};
  if (!ler_data_hora(dh, i.data_hora_tentativa_))
    return mal_formado(stack, det, "dhTentativaEntrega"), insucesso_entrega_nfe();
  if (!ler_numero(tp, n) || n < 1 || n > 4) return mal_formado(stack, det, "tpMotivo"), insucesso_entrega_nfe();
  i.motivo_ = static_cast<motivo>(n - 1);
  if (filho_opcional(det, "nTentativa", t)) {
    if (!ler_numero(t, n) || n > 999) return mal_formado(stack, det, "nTentativa"), insucesso_entrega_nfe();
    i.numero_tentativa_.emplace(static_cast<std::uint16_t>(n));
  }
  if (filho_opcional(det, "xJustMotivo", t)) i.justificativa_ = t;
  core::decimal d;
  if (filho_opcional(det, "latGPS", t)) {
    if (!ler_decimal(t, d)) return mal_formado(stack, det, "latGPS"), insucesso_entrega_nfe();
    i.latitude_ = d;
  }
  if (filho_opcional(det, "longGPS", t)) {
    if (!ler_decimal(t, d)) return mal_formado(stack, det, "longGPS"), insucesso_entrega_nfe();
    i.longitude_ = d;
  }
  if (filho_opcional(det, "dhHashTentativaEntrega", t)) {
    core::datetime h;
    if (!ler_data_hora(t, h)) return mal_formado(stack, det, "dhHashTentativaEntrega"), insucesso_entrega_nfe();
    i.data_hora_hash_ = h;
  }
  return i;
}

xml::element insucesso_entrega_nfe::get_xml() const {
  xml::element det("detEvento");
  det.set_attribute("versao", "1.00");
  det.append_child(com_texto("descEvento", "Insucesso na Entrega da NF-e"));
  det.append_child(com_texto("cOrgaoAutor", texto_numero(codigo_orgao_autor_)));
  det.append_child(com_texto("verAplic", get_version_string()));
  det.append_child(com_texto("dhTentativaEntrega", texto_data_hora(data_hora_tentativa_)));
  if (numero_tentativa_) det.append_child(com_texto("nTentativa", texto_numero(*numero_tentativa_)));
  det.append_child(com_texto("tpMotivo", texto_numero(static_cast<std::uint64_t>(motivo_) + 1)));
  if (justificativa_) det.append_child(com_texto("xJustMotivo", *justificativa_));
  std::string t;
  if (latitude_ && coordenada(*latitude_, 90, t)) det.append_child(com_texto("latGPS", t));
  if (longitude_ && coordenada(*longitude_, 180, t)) det.append_child(com_texto("longGPS", t));
  det.append_child(com_texto("hashTentativaEntrega", hash_));
  if (data_hora_hash_) det.append_child(com_texto("dhHashTentativaEntrega", texto_data_hora(*data_hora_hash_)));
  return det;
}

cancelamento_insucesso_entrega_nfe cancelamento_insucesso_entrega_nfe::from_data(std::uint16_t codigo_orgao_autor,
                                                                                 std::uint64_t protocolo,
                                                                                 res::stack& stack) {
  if (!orgao_valido(codigo_orgao_autor)) {
    invalido(stack, "cOrgaoAutor", "código de órgão");
    return {};
  }
  if (!protocolo_valido(protocolo)) {
    invalido(stack, "nProtEvento", "15 ou 17 dígitos");
    return {};
  }
  cancelamento_insucesso_entrega_nfe c;
  c.codigo_orgao_autor_ = codigo_orgao_autor;
  c.protocolo_ = protocolo;
  return c;
}

cancelamento_insucesso_entrega_nfe cancelamento_insucesso_entrega_nfe::from_xml(const xml::element& det,
                                                                                res::stack& stack) {
  if (det.get_name() != "detEvento") {
    mal_formado(stack, det, "detEvento");
    return {};
  }
  cancelamento_insucesso_entrega_nfe c;
  std::string prot;
  if (!ler_orgao(det, c.codigo_orgao_autor_, stack) || !filho_texto(det, "nProtEvento", prot, stack)) return {};
  if (!ler_numero(prot, c.protocolo_))
    return mal_formado(stack, det, "nProtEvento"), cancelamento_insucesso_entrega_nfe();
  return c;
}

xml::element cancelamento_insucesso_entrega_nfe::get_xml() const {
  xml::element det("detEvento");
  det.set_attribute("versao", "1.00");
  det.append_child(com_texto("descEvento", "Cancelamento Insucesso na Entrega da NF-e"));
  det.append_child(com_texto("cOrgaoAutor", texto_numero(codigo_orgao_autor_)));
  det.append_child(com_texto("verAplic", get_version_string()));
  det.append_child(com_texto("nProtEvento", texto_numero(protocolo_)));
  return det;
}

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
