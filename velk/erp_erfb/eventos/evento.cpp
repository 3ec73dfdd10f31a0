#include "velk/erp/erfb/nfe/sefaz_data/requisicao/evento.h"

#include <cstdio>

#include "../nfe/assinatura.h"
#include "comum.h"
#include "velk/erp/erfb/nfe/sefaz_data/namespaces.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

using namespace eventos;

namespace {

constexpr std::uint16_t ambiente_nacional = 91;

std::uint16_t orgao_da_chave(const chave_acesso& chave) { return get_codigo_ibge(chave.get_estado()); }

evento::autor emitente(const chave_acesso& chave) { return chave.get_cnpj(); }

std::string dois_digitos(std::uint32_t n) {
  char t[8];
  std::snprintf(t, sizeof t, "%02u", n);
  return t;
}

// The detail of a known event type; monostate for the others.
bool ler_detalhe(const std::string& tipo, const xml::element& det, informacoes_evento& info, res::stack& stack) {
  auto guardar = [&](auto valor) {
    if (stack.failed()) return false;
    info = std::move(valor);
    return true;
  };
  if (tipo == "110111") return guardar(cancelamento::from_xml(det, tipo_cancelamento::normal, stack));
  if (tipo == "110112") return guardar(cancelamento::from_xml(det, tipo_cancelamento::substituicao, stack));
  if (tipo == carta_correcao::codigo_evento) return guardar(carta_correcao::from_xml(det, stack));
  if (tipo == insucesso_entrega_nfe::codigo_evento) return guardar(insucesso_entrega_nfe::from_xml(det, stack));
  if (tipo == cancelamento_insucesso_entrega_nfe::codigo_evento)
    return guardar(cancelamento_insucesso_entrega_nfe::from_xml(det, stack));
  if (tipo == ator_interessado::codigo_evento) return guardar(ator_interessado::from_xml(det, stack));
  if (tipo == "110140") return guardar(epec_nfe::from_xml(det, stack));
  if (tipo == "210200" || tipo == "210210" || tipo == "210220" || tipo == "210240")
    return guardar(manifestacao_destinatario::from_xml(det, tipo, stack));
  if (tipo == liberar_credito_presumido::codigo_evento) return guardar(liberar_credito_presumido::from_xml(det, stack));
  if (tipo == importacao_alc_zfm::codigo_evento) return guardar(importacao_alc_zfm::from_xml(det, stack));
  if (tipo == perda_durante_transporte::codigo_evento) return guardar(perda_durante_transporte::from_xml(det, stack));
  if (tipo == fornecimento_nao_realizado::codigo_evento)
    return guardar(fornecimento_nao_realizado::from_xml(det, stack));
  if (tipo == atualizar_previsao_entrega::codigo_evento)
    return guardar(atualizar_previsao_entrega::from_xml(det, stack));
  if (tipo == consumo_pessoal::codigo_evento) return guardar(consumo_pessoal::from_xml(det, stack));
  if (tipo == cancelar_evento::tipo_evento) return guardar(cancelar_evento::from_xml(det, stack));
  info = core::monostate{};
  return true;
}

}  // namespace

template <class Dados>
evento evento::montar(const Dados& dados, const char* tipo, std::uint16_t orgao, const chave_acesso& chave,
                      ambiente amb, const autor& quem, const core::datetime& data_hora, std::uint32_t numero_sequencial,
                      res::stack& stack) {
  if (chave.is_empty()) {
    invalido(stack, "chNFe", "chave de acesso vazia");
    return {};
  }
  if (amb != ambiente::producao && amb != ambiente::homologacao) {
    invalido(stack, "tpAmb", "ambiente desconhecido");
    return {};
  }
  if (!data_hora_valida(data_hora)) {
    invalido(stack, "dhEvento", "data e hora de 2000 a 2099 com fuso em horas inteiras");
    return {};
  }
  if (numero_sequencial < 1 || numero_sequencial > 99) {
    invalido(stack, "nSeqEvento", "1 a 99");
    return {};
  }
  const auto* c = core::get_if<cnpj>(&quem);
  const auto* p = core::get_if<cpf>(&quem);
  if ((c == nullptr || c->is_empty()) && p == nullptr) {
    invalido(stack, "CNPJ/CPF", "autor do evento");
    return {};
  }

  evento e;
  e.chave_ = chave;
  e.ambiente_ = amb;
  e.codigo_orgao_ = orgao;
  e.autor_ = quem;
  e.data_hora_ = data_hora;
  e.tipo_evento_ = tipo;
  e.numero_sequencial_ = numero_sequencial;
  e.informacoes_ = dados;

  xml::element raiz("evento", {"", namespace_nfe});
  raiz.set_attribute("versao", "1.00");
  xml::element inf("infEvento");
  inf.set_attribute("Id", e.get_id());
  inf.append_child(com_texto("cOrgao", texto_numero(orgao)));
  inf.append_child(com_texto("tpAmb", texto_ambiente(amb)));
  if (c)
    inf.append_child(com_texto("CNPJ", c->to_string()));
  else
    inf.append_child(com_texto("CPF", p->to_string()));
  inf.append_child(com_texto("chNFe", chave.to_string()));
  inf.append_child(com_texto("dhEvento", texto_data_hora(data_hora)));
  inf.append_child(com_texto("tpEvento", tipo));
  inf.append_child(com_texto("nSeqEvento", texto_numero(numero_sequencial)));
  inf.append_child(com_texto("verEvento", "1.00"));
  inf.append_child(dados.get_xml());
  raiz.append_child(std::move(inf));
  e.xml_ = std::move(raiz);
  return e;
}

evento evento::from_data(const cancelamento& dados, const chave_acesso& chave, ambiente amb,
                         const core::datetime& data_hora, res::stack& stack) {
  return montar(dados, dados.get_codigo_evento(), orgao_da_chave(chave), chave, amb, emitente(chave), data_hora, 1,
                stack);
}

evento evento::from_data(const carta_correcao& dados, const chave_acesso& chave, ambiente amb,
                         const core::datetime& data_hora, std::uint32_t seq, res::stack& stack) {
  return montar(dados, carta_correcao::codigo_evento, orgao_da_chave(chave), chave, amb, emitente(chave), data_hora,
                seq, stack);
}

evento evento::from_data(const insucesso_entrega_nfe& dados, const chave_acesso& chave, ambiente amb,
                         const core::datetime& data_hora, std::uint32_t seq, res::stack& stack) {
  return montar(dados, insucesso_entrega_nfe::codigo_evento, orgao_da_chave(chave), chave, amb, emitente(chave),
                data_hora, seq, stack);
}

evento evento::from_data(const cancelamento_insucesso_entrega_nfe& dados, const chave_acesso& chave, ambiente amb,
                         const core::datetime& data_hora, std::uint32_t seq, res::stack& stack) {
  return montar(dados, cancelamento_insucesso_entrega_nfe::codigo_evento, orgao_da_chave(chave), chave, amb,
                emitente(chave), data_hora, seq, stack);
}

evento evento::from_data(const ator_interessado& dados, const chave_acesso& chave, ambiente amb, const autor& quem,
                         const core::datetime& data_hora, res::stack& stack) {
  return from_data(dados, chave, amb, quem, data_hora, 1, stack);
}

evento evento::from_data(const ator_interessado& dados, const chave_acesso& chave, ambiente amb, const autor& quem,
                         const core::datetime& data_hora, std::uint32_t seq, res::stack& stack) {
  return montar(dados, ator_interessado::codigo_evento, ambiente_nacional, chave, amb, quem, data_hora, seq, stack);
}

#define VELK_EVENTO_IBS_CBS(Tipo, codigo)                                                                    \
  evento evento::from_data(const Tipo& dados, const chave_acesso& chave, ambiente amb,                       \
                           const core::datetime& data_hora, std::uint32_t seq, res::stack& stack) {          \
    return montar(dados, codigo, orgao_da_chave(chave), chave, amb, emitente(chave), data_hora, seq, stack); \
  }
VELK_EVENTO_IBS_CBS(liberar_credito_presumido, liberar_credito_presumido::codigo_evento)
VELK_EVENTO_IBS_CBS(importacao_alc_zfm, importacao_alc_zfm::codigo_evento)
VELK_EVENTO_IBS_CBS(perda_durante_transporte, perda_durante_transporte::codigo_evento)
VELK_EVENTO_IBS_CBS(fornecimento_nao_realizado, fornecimento_nao_realizado::codigo_evento)
VELK_EVENTO_IBS_CBS(atualizar_previsao_entrega, atualizar_previsao_entrega::codigo_evento)
VELK_EVENTO_IBS_CBS(consumo_pessoal, consumo_pessoal::codigo_evento)
VELK_EVENTO_IBS_CBS(cancelar_evento, cancelar_evento::tipo_evento)
#undef VELK_EVENTO_IBS_CBS

std::string evento::get_id() const {
  return "ID" + tipo_evento_ + chave_.to_string() + dois_digitos(numero_sequencial_);
}

evento evento::from_xml(const xml::document& doc, res::stack& stack) {
  if (doc.get_root() == nullptr) {
    res::push<sefaz_data_result_category, 7>(stack, "evento");
    return {};
  }
  return from_xml(*doc.get_root(), stack);
}

evento evento::from_xml(const xml::element& xml, res::stack& stack) {
  if (xml.get_name() != "evento" || xml.get_namespace_uri() != namespace_nfe) {
    res::push<sefaz_data_result_category, 1>(stack, xml.get_name().empty() ? "evento" : xml.get_name());
    return {};
  }
  const xml::element* inf = xml.find_child("infEvento");
  if (inf == nullptr) {
    mal_formado(stack, xml, "infEvento");
    return {};
  }
  evento e;
  std::string orgao, amb, chave, dh, seq, autor_texto;
  std::uint64_t n = 0;
  if (!filho_texto(*inf, "cOrgao", orgao, stack) || !filho_texto(*inf, "tpAmb", amb, stack) ||
      !filho_texto(*inf, "chNFe", chave, stack) || !filho_texto(*inf, "dhEvento", dh, stack) ||
      !filho_texto(*inf, "tpEvento", e.tipo_evento_, stack) || !filho_texto(*inf, "nSeqEvento", seq, stack))
    return {};
  if (!ler_numero(orgao, n) || n > 99) return mal_formado(stack, *inf, "cOrgao"), evento();
  e.codigo_orgao_ = static_cast<std::uint16_t>(n);
  if (!ler_ambiente(amb, e.ambiente_)) return mal_formado(stack, *inf, "tpAmb"), evento();
  auto k = chave_acesso::from_string(chave);
  if (!k) return mal_formado(stack, *inf, "chNFe"), evento();
  e.chave_ = k.value();
  if (!ler_data_hora(dh, e.data_hora_)) return mal_formado(stack, *inf, "dhEvento"), evento();
  if (!ler_numero(seq, n) || n < 1 || n > 99) return mal_formado(stack, *inf, "nSeqEvento"), evento();
  e.numero_sequencial_ = static_cast<std::uint32_t>(n);
  if (filho_opcional(*inf, "CNPJ", autor_texto)) {
    auto c = cnpj::from_string(autor_texto);
    if (c) e.autor_ = c.value();
  } else if (filho_opcional(*inf, "CPF", autor_texto)) {
    auto c = cpf::from_string(autor_texto);
    if (c) e.autor_ = c.value();
  }
  const xml::element* det = inf->find_child("detEvento");
  if (det == nullptr) return mal_formado(stack, *inf, "detEvento"), evento();
  if (!ler_detalhe(e.tipo_evento_, *det, e.informacoes_, stack)) return {};
  e.xml_ = isolar(xml);
  return e;
}

bool evento::assinar(const velk::cryptography::v6::pkcs12& certificado, res::stack& stack) {
  if (is_empty()) {
    res::push<sefaz_data_result_category, 4>(stack, "evento vazio");
    return false;
  }
  return xmldsig::assinar_xml(xml_, "infEvento", get_id(), certificado, stack);
}

bool evento::verificar_assinatura(res::stack& stack) const {
  std::size_t elementos = 0;
  for (const auto& c : xml_.get_children()) {
    if (c.is_element()) {
      ++elementos;
    } else if (c.get_content().find_first_not_of(" \t\r\n") != std::string::npos) {
      elementos = 0;
      break;
    }
  }
  if (is_empty() || elementos != 2) {
    res::push<sefaz_data_result_category, 10>(stack, "evento: infEvento e Signature");
    return false;
  }
  std::string digest;
  return xmldsig::verificar_xml(xml_, "infEvento", digest, stack);
}

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
