#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "velk/core/optional.h"
#include "velk/erp/cnpj.h"

// The requests of the print-service operations, filled by the front ends.
namespace tovra::app::servico::requisicao {

struct conectar_print_service {
  std::vector<velk::erp::v10::cnpj> lista_cnpj;
  std::vector<std::string> lista_impressora;
  bool printer_requisitar_impressao = false;
  bool printer_requisitar_email = false;
  // Without it, queued FS-DA rows are neither handed out nor marked.
  bool suporta_fsda = false;
  std::string unique_id;
};

struct recuperar_empresas {
  std::vector<velk::erp::v10::cnpj> lista_cnpj;
};

struct enviar_email {
  velk::erp::v10::cnpj cnpj;
  std::string chave;
  std::string destinatario;
  std::string cc;
  std::string cco;
  bool anexar_danfe = false;
  bool carta_correcao = false;
};

struct imprimir {
  velk::erp::v10::cnpj cnpj;
  QString chave;
  velk::core::v6::optional<QString> impressora;
  velk::core::v6::optional<std::uint8_t> copias;
  bool carta_correcao = false;
};

}  // namespace tovra::app::servico::requisicao
