#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "kanten/request.h"
#include "kanten/response.h"
#include "velk/core/variant.h"

namespace tovra::network::kanten {

// The alternatives of a message: 0 to 49 are requests, 50 to 104 responses.
using message_alternativas = velk::core::v6::variant<
    request::alterar_configuracoes_gerais, request::alterar_informacoes_empresa, request::alterar_modo_emissao,
    request::ator_interessado, request::atualizar_certificado, request::atualizar_previsao_entrega,
    request::autorizacao_nfce, request::autorizacao_xml_nfce, request::autorizacao_nfe, request::autorizacao_xml_nfe,
    request::backup, request::cancelar, request::cancelar_insucesso_entrega_nfe, request::cancelar_evento,
    request::carta_correcao, request::conectar_print_service, request::configurar_backup, request::configurar_standby,
    request::configurar_standby_documento, request::consultar_configuracoes_empresa,
    request::consultar_documento_eletronico, request::consulta_documento_por_filtros,
    request::consultar_documento_eletronico_filtros, request::consultar_numeracao_inutilizada_filtros,
    request::consultar_ultimo_documento_eletronico, request::consultar_vencimento_certificado, request::consumo_pessoal,
    request::descartar_documento_eletronico, request::download_xml, request::enviar_email, request::enviar_email_v2,
    request::fornecimento_nao_realizado, request::importacao_alc_zfm, request::importar_xml, request::imprimir,
    request::imprimir_v2, request::instalacao, request::insucesso_entrega_nfe, request::inutilizacao,
    request::liberar_credito_presumido, request::mudar_ambiente, request::obter_certificado, request::obter_status,
    request::obter_versao_layout, request::obter_versao, request::pedido_cancelamento,
    request::perda_durante_transporte, request::recuperar_empresas, request::recuperar_xml,
    request::resolver_documento_eletronico, response::alterar_configuracoes_gerais,
    response::alterar_informacoes_empresa, response::alterar_modo_emissao, response::ator_interessado,
    response::atualizar_certificado, response::autorizacao_nfce, response::autorizacao_nfce_dados,
    response::autorizacao_nfe, response::autorizacao_nfe_dados, response::backup, response::cancelar,
    response::cancelar_dados, response::cancelar_insucesso_entrega_nfe, response::carta_correcao,
    response::carta_correcao_dados, response::conectar_print_service, response::conectar_print_service_dados,
    response::configurar_backup, response::configurar_standby, response::configurar_standby_documento,
    response::consultar_configuracoes_empresa, response::consultar_documento_eletronico,
    response::consultar_documento_eletronico_dados, response::consultar_documento_eletronico_filtros,
    response::consultar_documento_eletronico_filtros_dados, response::consultar_numeracao_inutilizada_filtros,
    response::consultar_numeracao_inutilizada_filtros_dados, response::consultar_vencimento_certificado,
    response::consultar_vencimento_certificado_dados, response::descartar_documento_eletronico, response::download_xml,
    response::download_xml_dados, response::enviar_email, response::enviar_email_v2, response::lista_erros,
    response::evento_ibs_cbs, response::importar_xml, response::imprimir, response::imprimir_v2, response::instalacao,
    response::insucesso_entrega_nfe, response::inutilizacao, response::mudar_ambiente, response::obter_versao_layout,
    response::obter_versao_layout_dados, response::obter_versao, response::pedido_cancelamento,
    response::pedido_cancelamento_dados, response::recuperar_empresas, response::recuperar_xml_dados,
    response::resolver_documento_eletronico, response::resolver_documento_eletronico_dados, response::recuperar_xml,
    response::obter_status, response::obter_certificado>;

inline constexpr std::size_t quantidade_alternativas = 105;
inline constexpr std::size_t primeira_resposta = 50;

// The record type of alternative I.
template <std::size_t I>
using alternativa_t =
    std::variant_alternative_t<I, std::remove_cvref_t<decltype(std::declval<message_alternativas&>().base())>>;

// The alternative index of record type T; quantidade_alternativas when T is
// none of them.
template <class T>
constexpr std::size_t indice_da_alternativa() noexcept {
  return []<std::size_t... I>(std::index_sequence<I...>) {
    std::size_t indice = quantidade_alternativas;
    ((std::is_same_v<T, alternativa_t<I>> ? (indice = I, 0) : 0), ...);
    return indice;
  }
  (std::make_index_sequence<quantidade_alternativas>{});
}

template <class T>
concept registro_de_mensagem = indice_da_alternativa<std::remove_cvref_t<T>>()
< quantidade_alternativas;

// Every kanten message. Building, copying, moving and destroying one touches
// the variant's code for all 105 records, which costs most of the compile of
// a unit that only builds or passes messages on; so a message is built from
// its record, copied, moved and destroyed by members compiled once, in the
// codec, and every other way to build one delegates to those.
class message : public message_alternativas {
 public:
  message();
  template <std::size_t I>
  message(std::in_place_index_t<I>, alternativa_t<I>&& registro);
  template <std::size_t I>
  message(std::in_place_index_t<I> indice, const alternativa_t<I>& registro)
      : message(indice, alternativa_t<I>(registro)) {}
  template <std::size_t I>
  explicit message(std::in_place_index_t<I> indice) : message(indice, alternativa_t<I>()) {}
  template <class T, class... A>
  explicit message(std::in_place_type_t<T>, A&&... argumentos)
      : message(std::in_place_index<indice_da_alternativa<T>()>, std::forward<A>(argumentos)...) {}
  template <registro_de_mensagem T>
  message(T&& registro)
      : message(std::in_place_index<indice_da_alternativa<std::remove_cvref_t<T>>()>, std::forward<T>(registro)) {}

  message(const message& outra);
  message(message&& outra) noexcept;
  message& operator=(const message& outra);
  message& operator=(message&& outra) noexcept;
  template <registro_de_mensagem T>
  message& operator=(T&& registro) {
    return *this = message(std::forward<T>(registro));
  }
  ~message();
};

// Message type of each alternative, by alternative index.
inline constexpr std::array<std::uint16_t, quantidade_alternativas> tipos_mensagem{
    7,  62, 5,  94, 50,  109, 13, 36, 9,  58, 68, 15, 92,  104, 52,  47, 66, 72, 88, 96,  27, 35, 30, 79,  59, 44, 108,
    17, 37, 40, 74, 105, 107, 60, 42, 70, 33, 90, 25, 106, 11,  100, 98, 82, 85, 76, 102, 64, 55, 19, 8,   63, 6,  95,
    51, 14, 21, 10, 24,  69,  16, 23, 93, 53, 54, 48, 49,  67,  73,  89, 97, 28, 29, 31,  32, 80, 81, 45,  46, 18, 38,
    39, 41, 75, 87, 103, 61,  43, 71, 34, 91, 26, 12, 83,  84,  86,  77, 78, 65, 57, 20,  22, 56, 99, 101,
};

// The message type of an alternative index; nullopt outside 0 to 104.
constexpr std::optional<std::uint16_t> tipo_da_alternativa(std::size_t indice) noexcept {
  if (indice >= quantidade_alternativas) return std::nullopt;
  return tipos_mensagem[indice];
}

// The alternative index of a message type; nullopt for types outside 5 to 109.
constexpr std::optional<std::size_t> alternativa_do_tipo(std::uint32_t tipo) noexcept {
  for (std::size_t i = 0; i < quantidade_alternativas; ++i) {
    if (tipos_mensagem[i] == tipo) return i;
  }
  return std::nullopt;
}

// Protocol index of a wire version (1..13 -> 0..12, 15..34 -> 13..32).
constexpr std::optional<std::int32_t> indice_do_protocolo(std::uint32_t versao) noexcept {
  if (versao >= 1 && versao <= 13) return static_cast<std::int32_t>(versao - 1);
  if (versao >= 15 && versao <= 34) return static_cast<std::int32_t>(versao - 2);
  return std::nullopt;
}

// Wire version of a protocol index; nullopt outside 0 to 32.
constexpr std::optional<std::uint32_t> versao_do_protocolo(std::int32_t indice) noexcept {
  if (indice >= 0 && indice <= 12) return static_cast<std::uint32_t>(indice + 1);
  if (indice >= 13 && indice <= 32) return static_cast<std::uint32_t>(indice + 2);
  return std::nullopt;
}

}  // namespace tovra::network::kanten
