#pragma once

#include <QDate>

#include "servico/empresa/requisicao.h"
#include "servico/empresa/resposta.h"
#include "velk/core/result.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/nfe/versao.h"

// The company operations: registration, settings changes, the certificate
// and the configuration queries. Each runs on the calling thread with its
// own main-database connection; success is a stack that did not fail.
namespace tovra::app::servico {

// Group, company with its configuration and certificate are written in one
// transaction: a refused or failed registration stores nothing.
void instalacao(const requisicao::instalacao& requisicao, velk::core::v6::result::stack& stack);

void alterar_configuracoes_gerais(const requisicao::alterar_configuracoes_gerais& requisicao,
                                  velk::core::v6::result::stack& stack);
void alterar_informacoes_empresa(const requisicao::alterar_informacoes_empresa& requisicao,
                                 velk::core::v6::result::stack& stack);
// The off-line mode has no stored code and is refused (general code 8).
void alterar_modo_emissao(const requisicao::alterar_modo_emissao& requisicao, velk::core::v6::result::stack& stack);
void mudar_ambiente(const requisicao::mudar_ambiente& requisicao, velk::core::v6::result::stack& stack);

// Stores the new file after its CNPJ and validity checks, drops the
// company's cached holder, so the next signature uses the new one, and lifts
// the standby an invalid certificate set (only that one).
void atualizar_certificado(const requisicao::atualizar_certificado& requisicao, velk::core::v6::result::stack& stack);
// The stored certificate's not-after day; a null date after a failure.
QDate consultar_vencimento_certificado(const velk::erp::v10::cnpj& cnpj, velk::core::v6::result::stack& stack);
// Hands out the private key's container and its password: refused unless
// the server settings enable it ("opt_obter_certificado").
resposta::obter_certificado obter_certificado(const velk::erp::v10::cnpj& cnpj, velk::core::v6::result::stack& stack);

resposta::consultar_configuracoes_empresa consultar_configuracoes_empresa(const velk::erp::v10::cnpj& cnpj,
                                                                          velk::core::v6::result::stack& stack);
// 0 after a failure, which is also layout "3.10": test the stack first.
velk::erp::v10::erfb::nfe::versao obter_versao_layout(const velk::erp::v10::cnpj& cnpj,
                                                      velk::core::v6::result::stack& stack);

}  // namespace tovra::app::servico
