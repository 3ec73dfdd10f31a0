#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/log/categorias.h"
#include "velk/core/result.h"
#include "velk/log/capturing.h"
#include "velk/log/log.h"

namespace categoria = tovra::app::log::categoria;
namespace vlog = velk::log::v6;

namespace {

// In creation order.
constexpr const char* nomes[] = {
    "tovra",
    "tovra.canc.serverservice",
    "tovra.dfe.serverservice",
    "tovra.authenticationmanager",
    "tovra.backup",
    "tovra.database",
    "tovra.exportadorrejeicoes",
    "tovra.initializerserversettings",
    "tovra.grpc.error",
    "tovra.grpc.situacaodocumento",
    "tovra.grpc.configurarbackup",
    "tovra.grpc.pedidocancelamento",
    "tovra.grpc.atualizarprevisaoentrega",
    "tovra.grpc.autorizarxml",
    "tovra.grpc.cancelarevento",
    "tovra.grpc.cancelarinsucessoentreganfe",
    "tovra.grpc.cancelar",
    "tovra.grpc.cartacorrecao",
    "tovra.grpc.consultardocumentoeletronicofiltros",
    "tovra.grpc.consultardocumentoeletronico",
    "tovra.grpc.consultarultimodocumentoeletronico",
    "tovra.grpc.consumopessoal",
    "tovra.grpc.fornecimentonaorealizado",
    "tovra.grpc.importacaoalczfm",
    "tovra.grpc.insucessoentreganfe",
    "tovra.grpc.liberarcreditopresumido",
    "tovra.grpc.perdadurantetransporte",
    "tovra.grpc.resolverdocumentoeletronico",
    "tovra.grpc.alterarconfiguracoesgerais",
    "tovra.grpc.alterarinformacoesempresa",
    "tovra.grpc.alterarmodoemissao",
    "tovra.grpc.atualizarcertificado",
    "tovra.grpc.cadastrar",
    "tovra.grpc.consultarvencimentocertificado",
    "tovra.grpc.enviaremail",
    "tovra.grpc.imprimircartacorrecao",
    "tovra.grpc.imprimir",
    "tovra.grpc.mudarambiente",
    "tovra.grpc.obtervesaolayout",
    "tovra.grpc.consultarnumeracaoinutilizadafiltros",
    "tovra.grpc.inutilizarnumeracao",
    "tovra.grpc.conectarprintservice",
    "tovra.grpc.recuperarempresas",
    "tovra.grpc.configurarstandby",
    "tovra.grpc.downloadxml",
    "tovra.grpc.importarxml",
    "tovra.grpc.recuperarxml",
    "tovra.old.grpc.error",
    "tovra.old.grpc.detail.situacaodocumento",
    "tovra.old.grpc.configuracao.alterarconfiguracoesgerais",
    "tovra.old.grpc.configuracao.alterarinformacoesempresa",
    "tovra.old.grpc.configuracao.alterarmodoemissao",
    "tovra.old.grpc.configuracao.atualizarcertificado",
    "tovra.old.grpc.configuracao.configurarstandby",
    "tovra.old.grpc.configuracao.consultarvencimentocertificado",
    "tovra.old.grpc.configuracao.instalacao",
    "tovra.old.grpc.configuracao.mudarambiente",
    "tovra.old.grpc.nfe.autorizacao",
    "tovra.old.grpc.nfe.cancelar",
    "tovra.old.grpc.nfe.cancelarinsucessoentreganfe",
    "tovra.old.grpc.nfe.cartacorrecao",
    "tovra.old.grpc.nfe.consultardocumentoeletronico",
    "tovra.old.grpc.nfe.consultardocumentoeletronico",
    "tovra.old.grpc.nfe.inutilizacao",
    "tovra.old.grpc.nfe.insucessoentreganfe",
    "tovra.old.grpc.nfe.recuperarxml",
    "tovra.old.grpc.nfe.resolver",
    "tovra.old.grpc.doce.autorizarxml",
    "tovra.kanten.connection",
    "tovra.kanten.server",
    "tovra.kanten.processo.autorizacaonfce",
    "tovra.kanten.processo.autorizacaoxmlnfce",
    "tovra.kanten.processo.autorizacaoxmlnfe",
    "tovra.kanten.processo.backup",
    "tovra.kanten.processo.cancelar",
    "tovra.kanten.processo.consultadocumentoporfiltros",
    "tovra.kanten.processo.consultarconfiguracoesempresa",
    "tovra.kanten.processo.consultardocumentoeletronico",
    "tovra.kanten.processo.downloadxml",
    "tovra.kanten.processo.importarxml",
    "tovra.kanten.processo.recuperarempresas",
    "tovra.servico.alterarconfiguracoesgerais",
    "tovra.servico.alterarinformacoesempresa",
    "tovra.servico.alterarmodoemissao",
    "tovra.servico.atorinteressado",
    "tovra.servico.atualizarcertificado",
    "tovra.servico.atualizarprevisaoentrega",
    "tovra.servico.autorizacao",
    "tovra.servico.backup",
    "tovra.servico.cancelar",
    "tovra.servico.cancelarevento",
    "tovra.servico.cancelarinsucessoentreganfe",
    "tovra.servico.cartacorrecao",
    "tovra.servico.conectarprintservice",
    "tovra.servico.configurarbackup",
    "tovra.servico.configurarstandby",
    "tovra.servico.configurarstandbydocumento",
    "tovra.servico.consultarconfiguracoesempresa",
    "tovra.servico.consultardocumentoeletronico",
    "tovra.servico.consultardocumentoeletronicofiltros",
    "tovra.servico.consultarnumeracaoinutilizadafiltros",
    "tovra.servico.consultardocumentoeletronicoreceita",
    "tovra.servico.consultarultimodocumentoeletronico",
    "tovra.servico.consultarvencimentocertificado",
    "tovra.servico.consumopessoal",
    "tovra.servico.descartardocumentoeletronico",
    "tovra.servico.downloadxml",
    "tovra.servico.enviaremail",
    "tovra.servico.fornecimentonaorealizado",
    "tovra.servico.importacaoalczfm",
    "tovra.servico.importarxmls",
    "tovra.servico.imprimir",
    "tovra.servico.instalacao",
    "tovra.servico.insucessoentreganfe",
    "tovra.servico.inutilizacao",
    "tovra.servico.liberarcreditopresumido",
    "tovra.servico.mudarambiente",
    "tovra.servico.obtercertificado",
    "tovra.servico.obterversaolayout",
    "tovra.servico.pedidocancelamento",
    "tovra.servico.perdadurantetransporte",
    "tovra.servico.recuperarempresas",
    "tovra.servico.recuperarxml",
    "tovra.servico.resolverdocumentoeletronico",
    "tovra.servico.status",
    "tovra.standby.documento",
    "tovra.standby.empresa",
    "tovra.standby.servicosreceita",
    "tovra.kanten.detail.messagedeserializer",
    "tovra.network.event.server.handshake",
    "tovra.network.event.receivemessage",
    "tovra.network.event.sendmessage",
    "tovra.network.stream",
    "tovra.db.updater",
};

}  // namespace

TEST(log_categorias, all_exist_with_their_names_in_creation_order) {
  const auto& todas = categoria::todas();
  ASSERT_EQ(todas.size(), std::size(nomes));
  EXPECT_EQ(todas.size(), 134u);
  std::set<const vlog::category*> objetos;
  std::set<std::string> distintos;
  for (std::size_t i = 0; i < todas.size(); ++i) {
    EXPECT_EQ(todas[i]->get_name(), nomes[i]) << i;
    objetos.insert(todas[i]);
    distintos.insert(todas[i]->get_name());
  }
  EXPECT_EQ(objetos.size(), 134u);
  EXPECT_EQ(distintos.size(), 133u);
  EXPECT_EQ(todas.front(), &categoria::raiz);
  EXPECT_EQ(todas.back(), &categoria::db_updater);
  EXPECT_NE(&categoria::old_grpc_nfe_consultardocumentoeletronico,
            &categoria::old_grpc_nfe_consultarultimodocumentoeletronico);
  EXPECT_EQ(categoria::old_grpc_nfe_consultarultimodocumentoeletronico.get_name(),
            "tovra.old.grpc.nfe.consultardocumentoeletronico");
  EXPECT_EQ(categoria::grpc_obtervesaolayout.get_name(), "tovra.grpc.obtervesaolayout");
}

TEST(log_categorias, rules_by_name_govern_the_categories) {
  velk::core::v6::result::stack stack;
  vlog::set_backend(vlog::backend::capturing, true, stack);
  vlog::capturing::clear();
  vlog::rules silencio;
  silencio.set_level(vlog::level::critical);
  vlog::set_rules("tovra.old.grpc.nfe.consultardocumentoeletronico", silencio);
  vlog::rules detalhe;
  detalhe.set_level(vlog::level::debug);
  vlog::set_rules("tovra.dfe.serverservice", detalhe);

  vlog::error(categoria::old_grpc_nfe_consultardocumentoeletronico, "a") << vlog::flush;
  vlog::error(categoria::old_grpc_nfe_consultarultimodocumentoeletronico, "b") << vlog::flush;
  vlog::debug(categoria::dfe_serverservice, "c") << vlog::flush;
  vlog::debug(categoria::canc_serverservice, "d") << vlog::flush;
  vlog::information(categoria::canc_serverservice, "e") << vlog::flush;

  auto registros = vlog::capturing::get_records();
  ASSERT_EQ(registros.size(), 2u);
  EXPECT_EQ(registros[0].message, "c");
  EXPECT_EQ(registros[1].message, "e");
  EXPECT_EQ(registros[1].category_name, "tovra.canc.serverservice");
  vlog::set_backend(vlog::backend::capturing, false, stack);
  vlog::reset_rules();
}
