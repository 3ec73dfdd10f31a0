#pragma once

#include <array>
#include <cstddef>

#include "velk/log/category.h"

// The log categories of the server, one per component, created before main
// in the order of this list and destroyed at exit in reverse order. The
// legacy queries of the last and of one document share a category name.
namespace tovra::app::log::categoria {

extern velk::log::v6::category raiz;
extern velk::log::v6::category canc_serverservice;
extern velk::log::v6::category dfe_serverservice;
extern velk::log::v6::category authenticationmanager;
extern velk::log::v6::category backup;
extern velk::log::v6::category database;
extern velk::log::v6::category exportadorrejeicoes;
extern velk::log::v6::category initializerserversettings;
extern velk::log::v6::category grpc_error;
extern velk::log::v6::category grpc_situacaodocumento;
extern velk::log::v6::category grpc_configurarbackup;
extern velk::log::v6::category grpc_pedidocancelamento;
extern velk::log::v6::category grpc_atualizarprevisaoentrega;
extern velk::log::v6::category grpc_autorizarxml;
extern velk::log::v6::category grpc_cancelarevento;
extern velk::log::v6::category grpc_cancelarinsucessoentreganfe;
extern velk::log::v6::category grpc_cancelar;
extern velk::log::v6::category grpc_cartacorrecao;
extern velk::log::v6::category grpc_consultardocumentoeletronicofiltros;
extern velk::log::v6::category grpc_consultardocumentoeletronico;
extern velk::log::v6::category grpc_consultarultimodocumentoeletronico;
extern velk::log::v6::category grpc_consumopessoal;
extern velk::log::v6::category grpc_fornecimentonaorealizado;
extern velk::log::v6::category grpc_importacaoalczfm;
extern velk::log::v6::category grpc_insucessoentreganfe;
extern velk::log::v6::category grpc_liberarcreditopresumido;
extern velk::log::v6::category grpc_perdadurantetransporte;
extern velk::log::v6::category grpc_resolverdocumentoeletronico;
extern velk::log::v6::category grpc_alterarconfiguracoesgerais;
extern velk::log::v6::category grpc_alterarinformacoesempresa;
extern velk::log::v6::category grpc_alterarmodoemissao;
extern velk::log::v6::category grpc_atualizarcertificado;
extern velk::log::v6::category grpc_cadastrar;
extern velk::log::v6::category grpc_consultarvencimentocertificado;
extern velk::log::v6::category grpc_enviaremail;
extern velk::log::v6::category grpc_imprimircartacorrecao;
extern velk::log::v6::category grpc_imprimir;
extern velk::log::v6::category grpc_mudarambiente;
extern velk::log::v6::category grpc_obtervesaolayout;
extern velk::log::v6::category grpc_consultarnumeracaoinutilizadafiltros;
extern velk::log::v6::category grpc_inutilizarnumeracao;
extern velk::log::v6::category grpc_conectarprintservice;
extern velk::log::v6::category grpc_recuperarempresas;
extern velk::log::v6::category grpc_configurarstandby;
extern velk::log::v6::category grpc_downloadxml;
extern velk::log::v6::category grpc_importarxml;
extern velk::log::v6::category grpc_recuperarxml;
extern velk::log::v6::category old_grpc_error;
extern velk::log::v6::category old_grpc_detail_situacaodocumento;
extern velk::log::v6::category old_grpc_configuracao_alterarconfiguracoesgerais;
extern velk::log::v6::category old_grpc_configuracao_alterarinformacoesempresa;
extern velk::log::v6::category old_grpc_configuracao_alterarmodoemissao;
extern velk::log::v6::category old_grpc_configuracao_atualizarcertificado;
extern velk::log::v6::category old_grpc_configuracao_configurarstandby;
extern velk::log::v6::category old_grpc_configuracao_consultarvencimentocertificado;
extern velk::log::v6::category old_grpc_configuracao_instalacao;
extern velk::log::v6::category old_grpc_configuracao_mudarambiente;
extern velk::log::v6::category old_grpc_nfe_autorizacao;
extern velk::log::v6::category old_grpc_nfe_cancelar;
extern velk::log::v6::category old_grpc_nfe_cancelarinsucessoentreganfe;
extern velk::log::v6::category old_grpc_nfe_cartacorrecao;
extern velk::log::v6::category old_grpc_nfe_consultardocumentoeletronico;
extern velk::log::v6::category old_grpc_nfe_consultarultimodocumentoeletronico;
extern velk::log::v6::category old_grpc_nfe_inutilizacao;
extern velk::log::v6::category old_grpc_nfe_insucessoentreganfe;
extern velk::log::v6::category old_grpc_nfe_recuperarxml;
extern velk::log::v6::category old_grpc_nfe_resolver;
extern velk::log::v6::category old_grpc_doce_autorizarxml;
extern velk::log::v6::category kanten_connection;
extern velk::log::v6::category kanten_server;
extern velk::log::v6::category kanten_processo_autorizacaonfce;
extern velk::log::v6::category kanten_processo_autorizacaoxmlnfce;
extern velk::log::v6::category kanten_processo_autorizacaoxmlnfe;
extern velk::log::v6::category kanten_processo_backup;
extern velk::log::v6::category kanten_processo_cancelar;
extern velk::log::v6::category kanten_processo_consultadocumentoporfiltros;
extern velk::log::v6::category kanten_processo_consultarconfiguracoesempresa;
extern velk::log::v6::category kanten_processo_consultardocumentoeletronico;
extern velk::log::v6::category kanten_processo_downloadxml;
extern velk::log::v6::category kanten_processo_importarxml;
extern velk::log::v6::category kanten_processo_recuperarempresas;
extern velk::log::v6::category servico_alterarconfiguracoesgerais;
extern velk::log::v6::category servico_alterarinformacoesempresa;
extern velk::log::v6::category servico_alterarmodoemissao;
extern velk::log::v6::category servico_atorinteressado;
extern velk::log::v6::category servico_atualizarcertificado;
extern velk::log::v6::category servico_atualizarprevisaoentrega;
extern velk::log::v6::category servico_autorizacao;
extern velk::log::v6::category servico_backup;
extern velk::log::v6::category servico_cancelar;
extern velk::log::v6::category servico_cancelarevento;
extern velk::log::v6::category servico_cancelarinsucessoentreganfe;
extern velk::log::v6::category servico_cartacorrecao;
extern velk::log::v6::category servico_conectarprintservice;
extern velk::log::v6::category servico_configurarbackup;
extern velk::log::v6::category servico_configurarstandby;
extern velk::log::v6::category servico_configurarstandbydocumento;
extern velk::log::v6::category servico_consultarconfiguracoesempresa;
extern velk::log::v6::category servico_consultardocumentoeletronico;
extern velk::log::v6::category servico_consultardocumentoeletronicofiltros;
extern velk::log::v6::category servico_consultarnumeracaoinutilizadafiltros;
extern velk::log::v6::category servico_consultardocumentoeletronicoreceita;
extern velk::log::v6::category servico_consultarultimodocumentoeletronico;
extern velk::log::v6::category servico_consultarvencimentocertificado;
extern velk::log::v6::category servico_consumopessoal;
extern velk::log::v6::category servico_descartardocumentoeletronico;
extern velk::log::v6::category servico_downloadxml;
extern velk::log::v6::category servico_enviaremail;
extern velk::log::v6::category servico_fornecimentonaorealizado;
extern velk::log::v6::category servico_importacaoalczfm;
extern velk::log::v6::category servico_importarxmls;
extern velk::log::v6::category servico_imprimir;
extern velk::log::v6::category servico_instalacao;
extern velk::log::v6::category servico_insucessoentreganfe;
extern velk::log::v6::category servico_inutilizacao;
extern velk::log::v6::category servico_liberarcreditopresumido;
extern velk::log::v6::category servico_mudarambiente;
extern velk::log::v6::category servico_obtercertificado;
extern velk::log::v6::category servico_obterversaolayout;
extern velk::log::v6::category servico_pedidocancelamento;
extern velk::log::v6::category servico_perdadurantetransporte;
extern velk::log::v6::category servico_recuperarempresas;
extern velk::log::v6::category servico_recuperarxml;
extern velk::log::v6::category servico_resolverdocumentoeletronico;
extern velk::log::v6::category servico_status;
extern velk::log::v6::category standby_documento;
extern velk::log::v6::category standby_empresa;
extern velk::log::v6::category standby_servicosreceita;
extern velk::log::v6::category kanten_detail_messagedeserializer;
extern velk::log::v6::category network_event_server_handshake;
extern velk::log::v6::category network_event_receivemessage;
extern velk::log::v6::category network_event_sendmessage;
extern velk::log::v6::category network_stream;
extern velk::log::v6::category db_updater;

inline constexpr std::size_t quantidade = 134;

// Every category in creation order.
const std::array<const velk::log::v6::category*, quantidade>& todas();

}  // namespace tovra::app::log::categoria
