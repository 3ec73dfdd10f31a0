#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "velk/core/optional.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/ambiente.h"
#include "velk/erp/erfb/nfe/versao.h"
#include "velk/erp/fiscal/tipo_emissao.h"

// The requests of the company operations, filled by the front ends.
namespace tovra::app::servico::requisicao {

struct instalacao {
  velk::erp::v10::cnpj cnpj;
  QString razao_social;
  QString uf;
  std::uint32_t codigo_grupo = 0;
  QString nome_grupo;  // used only for a new group
  QString token;       // used only for a new group
  std::int32_t fuso = 0;
  QString senha_certificado;
  velk::core::v6::optional<QString> email;
  std::vector<std::uint8_t> certificado;
};

struct alterar_configuracoes_gerais {
  velk::erp::v10::cnpj cnpj;
  velk::erp::v10::erfb::nfe::versao versao_documento = velk::erp::v10::erfb::nfe::versao::v4_00;
  std::int32_t fuso = 0;
};

struct alterar_informacoes_empresa {
  velk::erp::v10::cnpj cnpj;
  QString email;  // empty removes the address
  QString razao_social;
  velk::core::v6::optional<QString> uf;  // absent keeps the state
};

struct alterar_modo_emissao {
  velk::erp::v10::cnpj cnpj;
  velk::erp::v10::fiscal::tipo_emissao tipo_emissao = velk::erp::v10::fiscal::tipo_emissao::normal;
};

struct mudar_ambiente {
  velk::erp::v10::cnpj cnpj;
  velk::erp::v10::erfb::ambiente ambiente = velk::erp::v10::erfb::ambiente::homologacao;
};

struct atualizar_certificado {
  velk::erp::v10::cnpj cnpj;
  QString senha;
  std::vector<std::uint8_t> certificado;
};

}  // namespace tovra::app::servico::requisicao
