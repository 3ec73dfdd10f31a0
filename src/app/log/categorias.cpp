#include "app/log/categorias.h"

namespace tovra::app::log::categoria {

// Definition order is creation order: the main list, then the network
// categories, then the schema updater.
velk::log::v6::category raiz{"tovra"};
velk::log::v6::category canc_serverservice{"tovra.canc.serverservice"};
velk::log::v6::category dfe_serverservice{"tovra.dfe.serverservice"};
velk::log::v6::category authenticationmanager{"tovra.authenticationmanager"};
velk::log::v6::category backup{"tovra.backup"};
velk::log::v6::category database{"tovra.database"};
velk::log::v6::category exportadorrejeicoes{"tovra.exportadorrejeicoes"};
velk::log::v6::category initializerserversettings{"tovra.initializerserversettings"};
velk::log::v6::category grpc_error{"tovra.grpc.error"};
velk::log::v6::category grpc_situacaodocumento{"tovra.grpc.situacaodocumento"};
velk::log::v6::category grpc_configurarbackup{"tovra.grpc.configurarbackup"};
velk::log::v6::category grpc_pedidocancelamento{"tovra.grpc.pedidocancelamento"};
velk::log::v6::category grpc_atualizarprevisaoentrega{"tovra.grpc.atualizarprevisaoentrega"};
velk::log::v6::category grpc_autorizarxml{"tovra.grpc.autorizarxml"};
velk::log::v6::category grpc_cancelarevento{"tovra.grpc.cancelarevento"};
velk::log::v6::category grpc_cancelarinsucessoentreganfe{"tovra.grpc.cancelarinsucessoentreganfe"};
velk::log::v6::category grpc_cancelar{"tovra.grpc.cancelar"};
velk::log::v6::category grpc_cartacorrecao{"tovra.grpc.cartacorrecao"};
velk::log::v6::category grpc_consultardocumentoeletronicofiltros{"tovra.grpc.consultardocumentoeletronicofiltros"};
velk::log::v6::category grpc_consultardocumentoeletronico{"tovra.grpc.consultardocumentoeletronico"};
velk::log::v6::category grpc_consultarultimodocumentoeletronico{"tovra.grpc.consultarultimodocumentoeletronico"};
velk::log::v6::category grpc_consumopessoal{"tovra.grpc.consumopessoal"};
velk::log::v6::category grpc_fornecimentonaorealizado{"tovra.grpc.fornecimentonaorealizado"};
velk::log::v6::category grpc_importacaoalczfm{"tovra.grpc.importacaoalczfm"};
velk::log::v6::category grpc_insucessoentreganfe{"tovra.grpc.insucessoentreganfe"};
velk::log::v6::category grpc_liberarcreditopresumido{"tovra.grpc.liberarcreditopresumido"};
velk::log::v6::category grpc_perdadurantetransporte{"tovra.grpc.perdadurantetransporte"};
velk::log::v6::category grpc_resolverdocumentoeletronico{"tovra.grpc.resolverdocumentoeletronico"};
velk::log::v6::category grpc_alterarconfiguracoesgerais{"tovra.grpc.alterarconfiguracoesgerais"};
velk::log::v6::category grpc_alterarinformacoesempresa{"tovra.grpc.alterarinformacoesempresa"};
velk::log::v6::category grpc_alterarmodoemissao{"tovra.grpc.alterarmodoemissao"};
velk::log::v6::category grpc_atualizarcertificado{"tovra.grpc.atualizarcertificado"};
velk::log::v6::category grpc_cadastrar{"tovra.grpc.cadastrar"};
velk::log::v6::category grpc_consultarvencimentocertificado{"tovra.grpc.consultarvencimentocertificado"};
velk::log::v6::category grpc_enviaremail{"tovra.grpc.enviaremail"};
velk::log::v6::category grpc_imprimircartacorrecao{"tovra.grpc.imprimircartacorrecao"};
velk::log::v6::category grpc_imprimir{"tovra.grpc.imprimir"};
velk::log::v6::category grpc_mudarambiente{"tovra.grpc.mudarambiente"};
velk::log::v6::category grpc_obtervesaolayout{"tovra.grpc.obtervesaolayout"};
velk::log::v6::category grpc_consultarnumeracaoinutilizadafiltros{"tovra.grpc.consultarnumeracaoinutilizadafiltros"};
velk::log::v6::category grpc_inutilizarnumeracao{"tovra.grpc.inutilizarnumeracao"};
velk::log::v6::category grpc_conectarprintservice{"tovra.grpc.conectarprintservice"};
velk::log::v6::category grpc_recuperarempresas{"tovra.grpc.recuperarempresas"};
velk::log::v6::category grpc_configurarstandby{"tovra.grpc.configurarstandby"};
velk::log::v6::category grpc_downloadxml{"tovra.grpc.downloadxml"};
velk::log::v6::category grpc_importarxml{"tovra.grpc.importarxml"};
velk::log::v6::category grpc_recuperarxml{"tovra.grpc.recuperarxml"};
velk::log::v6::category old_grpc_error{"tovra.old.grpc.error"};
velk::log::v6::category old_grpc_detail_situacaodocumento{"tovra.old.grpc.detail.situacaodocumento"};
velk::log::v6::category old_grpc_configuracao_alterarconfiguracoesgerais{
    "tovra.old.grpc.configuracao.alterarconfiguracoesgerais"};
velk::log::v6::category old_grpc_configuracao_alterarinformacoesempresa{
    "tovra.old.grpc.configuracao.alterarinformacoesempresa"};
velk::log::v6::category old_grpc_configuracao_alterarmodoemissao{"tovra.old.grpc.configuracao.alterarmodoemissao"};
velk::log::v6::category old_grpc_configuracao_atualizarcertificado{"tovra.old.grpc.configuracao.atualizarcertificado"};
velk::log::v6::category old_grpc_configuracao_configurarstandby{"tovra.old.grpc.configuracao.configurarstandby"};
velk::log::v6::category old_grpc_configuracao_consultarvencimentocertificado{
    "tovra.old.grpc.configuracao.consultarvencimentocertificado"};
velk::log::v6::category old_grpc_configuracao_instalacao{"tovra.old.grpc.configuracao.instalacao"};
velk::log::v6::category old_grpc_configuracao_mudarambiente{"tovra.old.grpc.configuracao.mudarambiente"};
velk::log::v6::category old_grpc_nfe_autorizacao{"tovra.old.grpc.nfe.autorizacao"};
velk::log::v6::category old_grpc_nfe_cancelar{"tovra.old.grpc.nfe.cancelar"};
velk::log::v6::category old_grpc_nfe_cancelarinsucessoentreganfe{"tovra.old.grpc.nfe.cancelarinsucessoentreganfe"};
velk::log::v6::category old_grpc_nfe_cartacorrecao{"tovra.old.grpc.nfe.cartacorrecao"};
velk::log::v6::category old_grpc_nfe_consultardocumentoeletronico{"tovra.old.grpc.nfe.consultardocumentoeletronico"};
velk::log::v6::category old_grpc_nfe_consultarultimodocumentoeletronico{
    "tovra.old.grpc.nfe.consultardocumentoeletronico"};
velk::log::v6::category old_grpc_nfe_inutilizacao{"tovra.old.grpc.nfe.inutilizacao"};
velk::log::v6::category old_grpc_nfe_insucessoentreganfe{"tovra.old.grpc.nfe.insucessoentreganfe"};
velk::log::v6::category old_grpc_nfe_recuperarxml{"tovra.old.grpc.nfe.recuperarxml"};
velk::log::v6::category old_grpc_nfe_resolver{"tovra.old.grpc.nfe.resolver"};
velk::log::v6::category old_grpc_doce_autorizarxml{"tovra.old.grpc.doce.autorizarxml"};
velk::log::v6::category kanten_connection{"tovra.kanten.connection"};
velk::log::v6::category kanten_server{"tovra.kanten.server"};
velk::log::v6::category kanten_processo_autorizacaonfce{"tovra.kanten.processo.autorizacaonfce"};
velk::log::v6::category kanten_processo_autorizacaoxmlnfce{"tovra.kanten.processo.autorizacaoxmlnfce"};
velk::log::v6::category kanten_processo_autorizacaoxmlnfe{"tovra.kanten.processo.autorizacaoxmlnfe"};
velk::log::v6::category kanten_processo_backup{"tovra.kanten.processo.backup"};
velk::log::v6::category kanten_processo_cancelar{"tovra.kanten.processo.cancelar"};
velk::log::v6::category kanten_processo_consultadocumentoporfiltros{
    "tovra.kanten.processo.consultadocumentoporfiltros"};
velk::log::v6::category kanten_processo_consultarconfiguracoesempresa{
    "tovra.kanten.processo.consultarconfiguracoesempresa"};
velk::log::v6::category kanten_processo_consultardocumentoeletronico{
    "tovra.kanten.processo.consultardocumentoeletronico"};
velk::log::v6::category kanten_processo_downloadxml{"tovra.kanten.processo.downloadxml"};
velk::log::v6::category kanten_processo_importarxml{"tovra.kanten.processo.importarxml"};
velk::log::v6::category kanten_processo_recuperarempresas{"tovra.kanten.processo.recuperarempresas"};
velk::log::v6::category servico_alterarconfiguracoesgerais{"tovra.servico.alterarconfiguracoesgerais"};
velk::log::v6::category servico_alterarinformacoesempresa{"tovra.servico.alterarinformacoesempresa"};
velk::log::v6::category servico_alterarmodoemissao{"tovra.servico.alterarmodoemissao"};
velk::log::v6::category servico_atorinteressado{"tovra.servico.atorinteressado"};
velk::log::v6::category servico_atualizarcertificado{"tovra.servico.atualizarcertificado"};
velk::log::v6::category servico_atualizarprevisaoentrega{"tovra.servico.atualizarprevisaoentrega"};
velk::log::v6::category servico_autorizacao{"tovra.servico.autorizacao"};
velk::log::v6::category servico_backup{"tovra.servico.backup"};
velk::log::v6::category servico_cancelar{"tovra.servico.cancelar"};
velk::log::v6::category servico_cancelarevento{"tovra.servico.cancelarevento"};
velk::log::v6::category servico_cancelarinsucessoentreganfe{"tovra.servico.cancelarinsucessoentreganfe"};
velk::log::v6::category servico_cartacorrecao{"tovra.servico.cartacorrecao"};
velk::log::v6::category servico_conectarprintservice{"tovra.servico.conectarprintservice"};
velk::log::v6::category servico_configurarbackup{"tovra.servico.configurarbackup"};
velk::log::v6::category servico_configurarstandby{"tovra.servico.configurarstandby"};
velk::log::v6::category servico_configurarstandbydocumento{"tovra.servico.configurarstandbydocumento"};
velk::log::v6::category servico_consultarconfiguracoesempresa{"tovra.servico.consultarconfiguracoesempresa"};
velk::log::v6::category servico_consultardocumentoeletronico{"tovra.servico.consultardocumentoeletronico"};
velk::log::v6::category servico_consultardocumentoeletronicofiltros{
    "tovra.servico.consultardocumentoeletronicofiltros"};
velk::log::v6::category servico_consultarnumeracaoinutilizadafiltros{
    "tovra.servico.consultarnumeracaoinutilizadafiltros"};
velk::log::v6::category servico_consultardocumentoeletronicoreceita{
    "tovra.servico.consultardocumentoeletronicoreceita"};
velk::log::v6::category servico_consultarultimodocumentoeletronico{"tovra.servico.consultarultimodocumentoeletronico"};
velk::log::v6::category servico_consultarvencimentocertificado{"tovra.servico.consultarvencimentocertificado"};
velk::log::v6::category servico_consumopessoal{"tovra.servico.consumopessoal"};
velk::log::v6::category servico_descartardocumentoeletronico{"tovra.servico.descartardocumentoeletronico"};
velk::log::v6::category servico_downloadxml{"tovra.servico.downloadxml"};
velk::log::v6::category servico_enviaremail{"tovra.servico.enviaremail"};
velk::log::v6::category servico_fornecimentonaorealizado{"tovra.servico.fornecimentonaorealizado"};
velk::log::v6::category servico_importacaoalczfm{"tovra.servico.importacaoalczfm"};
velk::log::v6::category servico_importarxmls{"tovra.servico.importarxmls"};
velk::log::v6::category servico_imprimir{"tovra.servico.imprimir"};
velk::log::v6::category servico_instalacao{"tovra.servico.instalacao"};
velk::log::v6::category servico_insucessoentreganfe{"tovra.servico.insucessoentreganfe"};
velk::log::v6::category servico_inutilizacao{"tovra.servico.inutilizacao"};
velk::log::v6::category servico_liberarcreditopresumido{"tovra.servico.liberarcreditopresumido"};
velk::log::v6::category servico_mudarambiente{"tovra.servico.mudarambiente"};
velk::log::v6::category servico_obtercertificado{"tovra.servico.obtercertificado"};
velk::log::v6::category servico_obterversaolayout{"tovra.servico.obterversaolayout"};
velk::log::v6::category servico_pedidocancelamento{"tovra.servico.pedidocancelamento"};
velk::log::v6::category servico_perdadurantetransporte{"tovra.servico.perdadurantetransporte"};
velk::log::v6::category servico_recuperarempresas{"tovra.servico.recuperarempresas"};
velk::log::v6::category servico_recuperarxml{"tovra.servico.recuperarxml"};
velk::log::v6::category servico_resolverdocumentoeletronico{"tovra.servico.resolverdocumentoeletronico"};
velk::log::v6::category servico_status{"tovra.servico.status"};
velk::log::v6::category standby_documento{"tovra.standby.documento"};
velk::log::v6::category standby_empresa{"tovra.standby.empresa"};
velk::log::v6::category standby_servicosreceita{"tovra.standby.servicosreceita"};

velk::log::v6::category kanten_detail_messagedeserializer{"tovra.kanten.detail.messagedeserializer"};
velk::log::v6::category network_event_server_handshake{"tovra.network.event.server.handshake"};
velk::log::v6::category network_event_receivemessage{"tovra.network.event.receivemessage"};
velk::log::v6::category network_event_sendmessage{"tovra.network.event.sendmessage"};
velk::log::v6::category network_stream{"tovra.network.stream"};

velk::log::v6::category db_updater{"tovra.db.updater"};

const std::array<const velk::log::v6::category*, quantidade>& todas() {
  static const std::array<const velk::log::v6::category*, quantidade> lista{
      &raiz,
      &canc_serverservice,
      &dfe_serverservice,
      &authenticationmanager,
      &backup,
      &database,
      &exportadorrejeicoes,
      &initializerserversettings,
      &grpc_error,
      &grpc_situacaodocumento,
      &grpc_configurarbackup,
      &grpc_pedidocancelamento,
      &grpc_atualizarprevisaoentrega,
      &grpc_autorizarxml,
      &grpc_cancelarevento,
      &grpc_cancelarinsucessoentreganfe,
      &grpc_cancelar,
      &grpc_cartacorrecao,
      &grpc_consultardocumentoeletronicofiltros,
      &grpc_consultardocumentoeletronico,
      &grpc_consultarultimodocumentoeletronico,
      &grpc_consumopessoal,
      &grpc_fornecimentonaorealizado,
      &grpc_importacaoalczfm,
      &grpc_insucessoentreganfe,
      &grpc_liberarcreditopresumido,
      &grpc_perdadurantetransporte,
      &grpc_resolverdocumentoeletronico,
      &grpc_alterarconfiguracoesgerais,
      &grpc_alterarinformacoesempresa,
      &grpc_alterarmodoemissao,
      &grpc_atualizarcertificado,
      &grpc_cadastrar,
      &grpc_consultarvencimentocertificado,
      &grpc_enviaremail,
      &grpc_imprimircartacorrecao,
      &grpc_imprimir,
      &grpc_mudarambiente,
      &grpc_obtervesaolayout,
      &grpc_consultarnumeracaoinutilizadafiltros,
      &grpc_inutilizarnumeracao,
      &grpc_conectarprintservice,
      &grpc_recuperarempresas,
      &grpc_configurarstandby,
      &grpc_downloadxml,
      &grpc_importarxml,
      &grpc_recuperarxml,
      &old_grpc_error,
      &old_grpc_detail_situacaodocumento,
      &old_grpc_configuracao_alterarconfiguracoesgerais,
      &old_grpc_configuracao_alterarinformacoesempresa,
      &old_grpc_configuracao_alterarmodoemissao,
      &old_grpc_configuracao_atualizarcertificado,
      &old_grpc_configuracao_configurarstandby,
      &old_grpc_configuracao_consultarvencimentocertificado,
      &old_grpc_configuracao_instalacao,
      &old_grpc_configuracao_mudarambiente,
      &old_grpc_nfe_autorizacao,
      &old_grpc_nfe_cancelar,
      &old_grpc_nfe_cancelarinsucessoentreganfe,
      &old_grpc_nfe_cartacorrecao,
      &old_grpc_nfe_consultardocumentoeletronico,
      &old_grpc_nfe_consultarultimodocumentoeletronico,
      &old_grpc_nfe_inutilizacao,
      &old_grpc_nfe_insucessoentreganfe,
      &old_grpc_nfe_recuperarxml,
      &old_grpc_nfe_resolver,
      &old_grpc_doce_autorizarxml,
      &kanten_connection,
      &kanten_server,
      &kanten_processo_autorizacaonfce,
      &kanten_processo_autorizacaoxmlnfce,
      &kanten_processo_autorizacaoxmlnfe,
      &kanten_processo_backup,
      &kanten_processo_cancelar,
      &kanten_processo_consultadocumentoporfiltros,
      &kanten_processo_consultarconfiguracoesempresa,
      &kanten_processo_consultardocumentoeletronico,
      &kanten_processo_downloadxml,
      &kanten_processo_importarxml,
      &kanten_processo_recuperarempresas,
      &servico_alterarconfiguracoesgerais,
      &servico_alterarinformacoesempresa,
      &servico_alterarmodoemissao,
      &servico_atorinteressado,
      &servico_atualizarcertificado,
      &servico_atualizarprevisaoentrega,
      &servico_autorizacao,
      &servico_backup,
      &servico_cancelar,
      &servico_cancelarevento,
      &servico_cancelarinsucessoentreganfe,
      &servico_cartacorrecao,
      &servico_conectarprintservice,
      &servico_configurarbackup,
      &servico_configurarstandby,
      &servico_configurarstandbydocumento,
      &servico_consultarconfiguracoesempresa,
      &servico_consultardocumentoeletronico,
      &servico_consultardocumentoeletronicofiltros,
      &servico_consultarnumeracaoinutilizadafiltros,
      &servico_consultardocumentoeletronicoreceita,
      &servico_consultarultimodocumentoeletronico,
      &servico_consultarvencimentocertificado,
      &servico_consumopessoal,
      &servico_descartardocumentoeletronico,
      &servico_downloadxml,
      &servico_enviaremail,
      &servico_fornecimentonaorealizado,
      &servico_importacaoalczfm,
      &servico_importarxmls,
      &servico_imprimir,
      &servico_instalacao,
      &servico_insucessoentreganfe,
      &servico_inutilizacao,
      &servico_liberarcreditopresumido,
      &servico_mudarambiente,
      &servico_obtercertificado,
      &servico_obterversaolayout,
      &servico_pedidocancelamento,
      &servico_perdadurantetransporte,
      &servico_recuperarempresas,
      &servico_recuperarxml,
      &servico_resolverdocumentoeletronico,
      &servico_status,
      &standby_documento,
      &standby_empresa,
      &standby_servicosreceita,
      &kanten_detail_messagedeserializer,
      &network_event_server_handshake,
      &network_event_receivemessage,
      &network_event_sendmessage,
      &network_stream,
      &db_updater,
  };
  return lista;
}

}  // namespace tovra::app::log::categoria
