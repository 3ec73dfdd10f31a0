#pragma once

#include <cstdint>
#include <string>

#include "app/util/cpf_texto.h"
#include "velk/core/date.h"
#include "velk/core/decimal.h"
#include "velk/core/optional.h"
#include "velk/core/variant.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/ator_interessado.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/insucesso_entrega_nfe.h"

// What the front ends hand the four NF-e event operations.
namespace tovra::app::servico::requisicao {

struct carta_correcao {
  velk::erp::v10::cnpj cnpj;
  velk::erp::v10::erfb::chave_acesso chave;
  // Not used: the event carries the current time in the company's offset.
  velk::core::v6::datetime data_evento;
  std::uint8_t numero_sequencial = 0;
  std::string correcao;
  std::string email_destinatario;
  bool imprimir = false;
  velk::core::v6::optional<std::string> nome_impressora;
};

struct insucesso_entrega_nfe {
  using motivo_insucesso = velk::erp::v10::erfb::nfe::sefaz_data::requisicao::insucesso_entrega_nfe::motivo;

  velk::erp::v10::cnpj cnpj;
  velk::erp::v10::erfb::chave_acesso chave;
  std::uint8_t numero_sequencial = 0;
  velk::core::v6::datetime data_hora_emissao;
  velk::core::v6::datetime data_hora_tentativa_entrega;
  velk::core::v6::optional<std::uint16_t> numero_tentativa_entrega;
  motivo_insucesso motivo = motivo_insucesso::recebedor_nao_encontrado;
  velk::core::v6::optional<std::string> justificativa_motivo;
  velk::core::v6::optional<velk::core::v6::decimal> latitude_gps;
  velk::core::v6::optional<velk::core::v6::decimal> longitude_gps;
  std::string hash_tentativa_entrega;
  velk::core::v6::optional<velk::core::v6::datetime> data_hora_hash_tentativa_entrega;
};

struct cancelar_insucesso_entrega_nfe {
  velk::erp::v10::cnpj cnpj;
  velk::erp::v10::erfb::chave_acesso chave;
  std::uint8_t numero_sequencial = 0;
  velk::core::v6::datetime data_hora_emissao;
};

struct ator_interessado {
  using tipo_autorizacao_evento = velk::erp::v10::erfb::nfe::sefaz_data::requisicao::ator_interessado::tipo_autorizacao;

  // As received; the operation converts it.
  std::string chave;
  std::uint8_t numero_sequencial = 0;
  velk::erp::v10::cnpj cnpj;
  velk::core::v6::variant<velk::erp::v10::cnpj, tovra::util::cpf_texto> id_ator_interessado;
  // Only 0 and 1 are kinds; any other value counts as absent.
  velk::core::v6::optional<tipo_autorizacao_evento> tipo_autorizacao;
};

}  // namespace tovra::app::servico::requisicao
