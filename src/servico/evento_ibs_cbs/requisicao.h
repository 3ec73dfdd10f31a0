#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velk/core/date.h"
#include "velk/core/decimal.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/eventos_ibs_cbs.h"

// What the front ends hand to the tax-reform (IBS/CBS) event operations.
// Every request names the document by its access key (whose CNPJ selects
// the company) and the event by its sequence number; values and quantities
// stay exact decimals all the way into the event's XML.
namespace tovra::app::servico::requisicao {

struct atualizar_previsao_entrega {
  velk::erp::v10::erfb::chave_acesso chave;
  std::uint8_t numero_sequencial = 0;
  velk::core::v6::date data_entrega;
};

struct fornecimento_nao_realizado {
  struct grupo_item_nao_fornecido {
    struct grupo_controle_estoque {
      velk::core::v6::decimal quantidade;
      std::string unidade;
    };
    std::uint16_t numero_item = 0;
    velk::core::v6::decimal ibs;
    velk::core::v6::decimal cbs;
    fornecimento_nao_realizado::grupo_item_nao_fornecido::grupo_controle_estoque grupo_controle_estoque;
  };
  velk::erp::v10::erfb::chave_acesso chave;
  std::uint8_t numero_sequencial = 0;
  std::vector<grupo_item_nao_fornecido> grupo_item;
};

struct perda_durante_transporte {
  struct grupo_perecimento {
    // The stock-control group carries IBS and CBS values of its own.
    struct grupo_controle_estoque {
      velk::core::v6::decimal quantidade;
      std::string unidade;
      velk::core::v6::decimal ibs;
      velk::core::v6::decimal cbs;
    };
    std::uint16_t numero_item = 0;
    velk::core::v6::decimal ibs;
    velk::core::v6::decimal cbs;
    perda_durante_transporte::grupo_perecimento::grupo_controle_estoque grupo_controle_estoque;
  };
  velk::erp::v10::erfb::chave_acesso chave;
  std::uint8_t numero_sequencial = 0;
  std::vector<perda_durante_transporte::grupo_perecimento> grupo_perecimento;
};

struct consumo_pessoal {
  struct grupo_controle_estoque {
    velk::core::v6::decimal quantidade;
    std::string unidade;
  };
  // The fiscal document item the consumption refers to; it need not be the
  // request's own document.
  struct dfe_referenciado {
    velk::erp::v10::erfb::chave_acesso chave;
    std::uint16_t numero_item = 0;
  };
  struct grupo_consumo {
    std::uint16_t numero_item = 0;
    velk::core::v6::decimal ibs;
    velk::core::v6::decimal cbs;
    consumo_pessoal::grupo_controle_estoque grupo_controle_estoque;
    consumo_pessoal::dfe_referenciado dfe_referenciado;
  };
  velk::erp::v10::erfb::chave_acesso chave;
  std::uint8_t numero_sequencial = 0;
  std::vector<consumo_pessoal::grupo_consumo> grupo_consumo;
};

struct importacao_alc_zfm {
  struct grupo_controle_estoque {
    velk::core::v6::decimal quantidade;
    std::string unidade;
  };
  struct grupo_consumo {
    std::uint16_t numero_item = 0;
    velk::core::v6::decimal ibs;
    velk::core::v6::decimal cbs;
    importacao_alc_zfm::grupo_controle_estoque grupo_controle_estoque;
  };
  velk::erp::v10::erfb::chave_acesso chave;
  std::uint8_t numero_sequencial = 0;
  std::vector<importacao_alc_zfm::grupo_consumo> grupo_consumo;
};

struct liberar_credito_presumido {
  velk::erp::v10::erfb::chave_acesso chave;
  std::uint8_t numero_sequencial = 0;
};

// Cancels an authorised event of one of the six kinds above; the kind
// chooses the table the event is stored in.
struct cancelar_evento {
  velk::erp::v10::erfb::chave_acesso chave;
  std::uint8_t numero_sequencial = 0;
  velk::erp::v10::erfb::nfe::sefaz_data::requisicao::cancelar_evento::codigo_evento codigo_evento =
      velk::erp::v10::erfb::nfe::sefaz_data::requisicao::cancelar_evento::codigo_evento::consumo_pessoal;
};

}  // namespace tovra::app::servico::requisicao
