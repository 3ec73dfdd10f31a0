#include "app/util/eventos_ibs_cbs.h"

namespace tovra::util::eventos_ibs_cbs {

const QString atualizar_previsao_entrega = QStringLiteral("atualizar_previsao_entrega");
const QString consumo_pessoal = QStringLiteral("consumo_pessoal");
const QString fornecimento_nao_realizado = QStringLiteral("fornecimento_nao_realizado");
const QString importacao_alc_zfm = QStringLiteral("importacao_alc_zfm");
const QString liberar_credito_presumido = QStringLiteral("liberar_credito_presumido");
const QString perda_durante_transporte = QStringLiteral("perda_durante_transporte");

}  // namespace tovra::util::eventos_ibs_cbs
