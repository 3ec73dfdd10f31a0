#pragma once

#include <QString>

// Names of the tax-reform (IBS/CBS) event kinds; each is the table name of
// its event, whose XML table is "doce_" + name + "_xml".
namespace tovra::util::eventos_ibs_cbs {

extern const QString atualizar_previsao_entrega;
extern const QString consumo_pessoal;
extern const QString fornecimento_nao_realizado;
extern const QString importacao_alc_zfm;
extern const QString liberar_credito_presumido;
extern const QString perda_durante_transporte;

}  // namespace tovra::util::eventos_ibs_cbs
