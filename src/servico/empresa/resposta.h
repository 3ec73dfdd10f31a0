#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velk/core/byte_array.h"
#include "velk/erp/erfb/ambiente.h"
#include "velk/erp/erfb/nfe/versao.h"
#include "velk/erp/fiscal/tipo_emissao.h"

// The answers of the company and server queries.
namespace tovra::app::servico::resposta {

// Empty after a failure.
struct obter_certificado {
  velk::core::v6::byte_array dados_pkcs12;
  std::string senha;
};

// All zero after a failure.
struct consultar_configuracoes_empresa {
  velk::erp::v10::fiscal::tipo_emissao modo_emissao = static_cast<velk::erp::v10::fiscal::tipo_emissao>(0);
  velk::erp::v10::erfb::ambiente ambiente = static_cast<velk::erp::v10::erfb::ambiente>(0);
  std::int32_t fuso_horario = 0;
  velk::erp::v10::erfb::nfe::versao versao_documento = static_cast<velk::erp::v10::erfb::nfe::versao>(0);
};

// The status of one database ("tovra" or "xml").
struct obter_status {
  std::string database;
  std::string mysql_version;
  std::int32_t max_connections = 0;
  std::int32_t active_connections = 0;
  std::int32_t database_version = 0;
  std::int32_t max_connections_latency = 0;
  std::int32_t active_connections_latency = 0;
  std::int32_t mysql_version_latency = 0;
  std::int32_t database_version_latency = 0;
};

struct obter_versao_tovra {
  struct dependencia {
    std::string nome;
    std::string versao_atual;
    std::string versao_compilacao;
  };
  std::string versao_tovra;
  std::vector<dependencia> dependencias;
};

}  // namespace tovra::app::servico::resposta
