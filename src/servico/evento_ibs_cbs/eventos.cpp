// The six IBS/CBS events on the frame: each its texts, its event row and
// how its event data is built from the request.
#include <string>
#include <vector>

#include "app/log/categorias.h"
#include "repository/entity/eventos_ibs_cbs.h"
#include "servico/evento_ibs_cbs/evento_ibs_cbs.h"
#include "servico/evento_ibs_cbs/quadro.h"
#include "velk/erp/version.h"

namespace tovra::app::servico {

namespace {

namespace dados = velk::erp::v10::erfb::nfe::sefaz_data::requisicao;
namespace entity = repository::entity;
using detail::ibs_cbs::executar;
using detail::ibs_cbs::perfil;
using detail::ibs_cbs::quadro;

// The state that authors the event and the application version it names.
struct cabecalho {
  velk::erp::v10::estado uf;
  std::string versao;
};
cabecalho cabecalho_de(const quadro& q) { return {q.chave().get_estado(), std::string(velk::erp::v10::get_version_string())}; }

// A build step: false ends the operation with the step's line.
bool construido(quadro& q, std::string_view falha) {
  if (!q.pilha().failed()) return true;
  q.erro_pilha_cnpj(falha);
  return false;
}

constexpr std::string_view falha_estoque = "Falha ao construir grupo controle de estoque";
constexpr std::string_view falha_consumo = "Falha ao construir grupo consumo";

const perfil perfil_previsao{log::categoria::servico_atualizarprevisaoentrega, "Atualizar previsão de entrega",
                             "A velkerp retornou {0} respostas de evento para a requisição de Atualização da Data de "
                             "Previsão de Entrega do TOVRAEstas respostas serão ignoradas. Chave utilizada na "
                             "requisição: {1}",
                             "Não foi possível vincular o evento de atualizar previsão de entrega"};

const perfil perfil_fornecimento{log::categoria::servico_fornecimentonaorealizado, "Fornecimento não realizado",
                                 "A velkerp retornou {0} respostas de evento para a requisição de fornecimento não "
                                 "realizado com pagamento antecipado do TOVRAEstas respostas serão ignoradas. Chave "
                                 "utilizada na requisição: {1}",
                                 "Não foi possível vincular o evento de fornecimento não realizado"};

const perfil perfil_perda{log::categoria::servico_perdadurantetransporte, "Perda durante transporte",
                          "A velkerp retornou {0} respostas de evento para a requisição de perecimento, perda, roubo "
                          "ou furto durante o transporte contratado pelo adquirente do TOVRAEstas respostas serão "
                          "ignoradas. Chave utilizada na requisição: {1}",
                          "Não foi possível vincular o evento de perda durante transporte"};

const perfil perfil_consumo{log::categoria::servico_consumopessoal, "Consumo pessoal",
                            "A velkerp retornou {0} respostas de evento para a requisição de destinação de item para "
                            "consumo pessoal do TOVRAEstas respostas serão ignoradas. Chave utilizada na requisição: "
                            "{1}",
                            "Não foi possível vincular o evento de consumo pessoal"};

const perfil perfil_importacao{log::categoria::servico_importacaoalczfm, "Importação ALC/ZFM",
                               "A velkerp retornou {0} respostas de evento para a requisição de importação em ALC/ZFM "
                               "não convertida em isenção do TOVRAEstas respostas serão ignoradas. Chave utilizada "
                               "na requisição: {1}",
                               "Não foi possível vincular o evento de importação ALC/ZFM"};

const perfil perfil_credito{log::categoria::servico_liberarcreditopresumido, "Liberar crédito presumido",
                            "A velkerp retornou {0} respostas de evento para a requisição de informação de efetivo "
                            "pagamento integral para liberar crédito presumido do adquirente do TOVRAEstas respostas "
                            "serão ignoradas. Chave utilizada na requisição: {1}",
                            "Não foi possível vincular o evento de liberar crédito presumido"};

}  // namespace

resposta::evento_ibs_cbs atualizar_previsao_entrega(const requisicao::atualizar_previsao_entrega& r,
                                                    velk::core::v6::result::stack& stack) {
  return executar<entity::atualizar_previsao_entrega>(perfil_previsao, r.chave, r.numero_sequencial, stack, [&](quadro& q) {
    const cabecalho c = cabecalho_de(q);
    const auto d = dados::atualizar_previsao_entrega::from_data(c.uf, c.versao, r.data_entrega, q.pilha());
    return construido(q, "Falha ao construir XML de atualizar previsão de entrega") && q.montar_evento(d);
  });
}

resposta::evento_ibs_cbs fornecimento_nao_realizado(const requisicao::fornecimento_nao_realizado& r,
                                                    velk::core::v6::result::stack& stack) {
  using grupo = dados::fornecimento_nao_realizado::grupo_item_nao_fornecido;
  return executar<entity::fornecimento_nao_realizado>(perfil_fornecimento, r.chave, r.numero_sequencial, stack,
                                                      [&](quadro& q) {
    std::vector<grupo> grupos;
    for (const auto& item : r.grupo_item) {
      const auto estoque = grupo::grupo_controle_estoque::from_data(item.grupo_controle_estoque.quantidade,
                                                                    item.grupo_controle_estoque.unidade, q.pilha());
      if (!construido(q, falha_estoque)) return false;
      grupos.push_back(grupo::from_data(item.numero_item, item.ibs, item.cbs, estoque, q.pilha()));
      if (!construido(q, "Falha ao construir grupo item não fornecido")) return false;
    }
    const cabecalho c = cabecalho_de(q);
    const auto d = dados::fornecimento_nao_realizado::from_data(c.uf, c.versao, std::move(grupos), q.pilha());
    return construido(q, "Falha ao construir XML de fornecimento não realizado") && q.montar_evento(d);
  });
}

resposta::evento_ibs_cbs perda_durante_transporte(const requisicao::perda_durante_transporte& r,
                                                  velk::core::v6::result::stack& stack) {
  using grupo = dados::perda_durante_transporte::grupo_perecimento;
  return executar<entity::perda_durante_transporte>(perfil_perda, r.chave, r.numero_sequencial, stack, [&](quadro& q) {
    std::vector<grupo> grupos;
    for (const auto& item : r.grupo_perecimento) {
      const auto& e = item.grupo_controle_estoque;
      const auto estoque = grupo::grupo_controle_estoque::from_data(e.quantidade, e.unidade, e.ibs, e.cbs, q.pilha());
      if (!construido(q, falha_estoque)) return false;
      grupos.push_back(grupo::from_data(item.numero_item, item.ibs, item.cbs, estoque, q.pilha()));
      if (!construido(q, "Falha ao construir grupo perecimento")) return false;
    }
    const cabecalho c = cabecalho_de(q);
    const auto d = dados::perda_durante_transporte::from_data(c.uf, c.versao, std::move(grupos), q.pilha());
    return construido(q, "Falha ao construir XML de perda durante transporte") && q.montar_evento(d);
  });
}

resposta::evento_ibs_cbs consumo_pessoal(const requisicao::consumo_pessoal& r, velk::core::v6::result::stack& stack) {
  using grupo = dados::consumo_pessoal::grupo_consumo;
  return executar<entity::consumo_pessoal>(perfil_consumo, r.chave, r.numero_sequencial, stack, [&](quadro& q) {
    std::vector<grupo> grupos;
    for (const auto& item : r.grupo_consumo) {
      const auto estoque = grupo::grupo_controle_estoque::from_data(item.grupo_controle_estoque.quantidade,
                                                                    item.grupo_controle_estoque.unidade, q.pilha());
      if (!construido(q, falha_estoque)) return false;
      const auto referenciado = grupo::dfe_referenciado::from_data(item.dfe_referenciado.chave,
                                                                   item.dfe_referenciado.numero_item, q.pilha());
      if (!construido(q, "Falha ao construir grupo DFe referenciado")) return false;
      grupos.push_back(grupo::from_data(item.numero_item, item.ibs, item.cbs, estoque, referenciado, q.pilha()));
      if (!construido(q, falha_consumo)) return false;
    }
    const cabecalho c = cabecalho_de(q);
    const auto d = dados::consumo_pessoal::from_data(c.uf, c.versao, std::move(grupos), q.pilha());
    return construido(q, "Falha ao construir XML de consumo próprio") && q.montar_evento(d);
  });
}

resposta::evento_ibs_cbs importacao_alc_zfm(const requisicao::importacao_alc_zfm& r,
                                            velk::core::v6::result::stack& stack) {
  using grupo = dados::importacao_alc_zfm::grupo_consumo;
  return executar<entity::importacao_alc_zfm>(perfil_importacao, r.chave, r.numero_sequencial, stack, [&](quadro& q) {
    std::vector<grupo> grupos;
    for (const auto& item : r.grupo_consumo) {
      const auto estoque = grupo::grupo_controle_estoque::from_data(item.grupo_controle_estoque.quantidade,
                                                                    item.grupo_controle_estoque.unidade, q.pilha());
      if (!construido(q, falha_estoque)) return false;
      grupos.push_back(grupo::from_data(item.numero_item, item.ibs, item.cbs, estoque, q.pilha()));
      if (!construido(q, falha_consumo)) return false;
    }
    const cabecalho c = cabecalho_de(q);
    const auto d = dados::importacao_alc_zfm::from_data(c.uf, c.versao, std::move(grupos), q.pilha());
    return construido(q, "Falha ao construir XML de importação ALC/ZFM") && q.montar_evento(d);
  });
}

resposta::evento_ibs_cbs liberar_credito_presumido(const requisicao::liberar_credito_presumido& r,
                                                   velk::core::v6::result::stack& stack) {
  return executar<entity::liberar_credito_presumido>(perfil_credito, r.chave, r.numero_sequencial, stack,
                                                     [&](quadro& q) {
    const cabecalho c = cabecalho_de(q);
    const auto d = dados::liberar_credito_presumido::from_data(c.uf, c.versao, q.pilha());
    return construido(q, "Falha ao construir XML de liberar crédito presumido") && q.montar_evento(d);
  });
}

}  // namespace tovra::app::servico
