#pragma once

#include <QString>

#include <cstdint>

#include "repository/entity/detail/evento_ibs_cbs.h"

namespace tovra::repository::entity {

// The six IBS/CBS events: each fixes its event table (and so its XML table
// "doce_" + table + "_xml") and loads its own type.
template <const char* Tabela>
class evento_ibs_cbs_de : public detail::evento_ibs_cbs {
 public:
  evento_ibs_cbs_de() : detail::evento_ibs_cbs(QString::fromLatin1(Tabela)) {}
  // `fuso`: the company's offset, at which the event's dates are kept.
  evento_ibs_cbs_de(const velk::erp::v10::erfb::chave_acesso& chave, std::uint8_t numero_sequencial,
                    std::uint64_t id_empresa, std::int32_t fuso)
      : detail::evento_ibs_cbs(chave, numero_sequencial, id_empresa, fuso, QString::fromLatin1(Tabela)) {}

  // Empty when there is no row or the load failed; the stack tells which.
  static velk::core::v6::optional<evento_ibs_cbs_de> obter(TOVRA::Sql::Database& db,
                                                           const velk::erp::v10::erfb::chave_acesso& chave,
                                                           std::uint8_t numero_sequencial, std::int32_t fuso,
                                                           velk::core::v6::result::stack& stack) {
    evento_ibs_cbs_de evento;
    if (!evento.carregar(db, chave, numero_sequencial, fuso, stack)) return {};
    return evento;
  }
};

namespace tabela_evento {
inline constexpr char atualizar_previsao_entrega[] = "atualizar_previsao_entrega";
inline constexpr char consumo_pessoal[] = "consumo_pessoal";
inline constexpr char fornecimento_nao_realizado[] = "fornecimento_nao_realizado";
inline constexpr char importacao_alc_zfm[] = "importacao_alc_zfm";
inline constexpr char liberar_credito_presumido[] = "liberar_credito_presumido";
inline constexpr char perda_durante_transporte[] = "perda_durante_transporte";
}  // namespace tabela_evento

using atualizar_previsao_entrega = evento_ibs_cbs_de<tabela_evento::atualizar_previsao_entrega>;
using consumo_pessoal = evento_ibs_cbs_de<tabela_evento::consumo_pessoal>;
using fornecimento_nao_realizado = evento_ibs_cbs_de<tabela_evento::fornecimento_nao_realizado>;
using importacao_alc_zfm = evento_ibs_cbs_de<tabela_evento::importacao_alc_zfm>;
using liberar_credito_presumido = evento_ibs_cbs_de<tabela_evento::liberar_credito_presumido>;
using perda_durante_transporte = evento_ibs_cbs_de<tabela_evento::perda_durante_transporte>;

}  // namespace tovra::repository::entity
