// The cancellation of an IBS/CBS event on the frame: it finds the target
// event in the table its kind names, checks that the tax authority
// registered it and that it is not cancelled yet, and records the outcome on
// that row's cancellation columns.
#include <string>

#include "app/log/categorias.h"
#include "app/servico/status/evento_result_category.h"
#include "app/status/geral_result_category.h"
#include "repository/entity/eventos_ibs_cbs.h"
#include "servico/evento_ibs_cbs/evento_ibs_cbs.h"
#include "servico/evento_ibs_cbs/quadro.h"
#include "velk/core/text_formatter.h"
#include "velk/erp/version.h"
#include "velk/log/logger.h"

namespace tovra::app::servico {

namespace {

namespace entity = repository::entity;
using detail::ibs_cbs::linha_evento;
using detail::ibs_cbs::perfil;
using detail::ibs_cbs::quadro;
using codigo_evento = velk::erp::v10::erfb::nfe::sefaz_data::requisicao::cancelar_evento::codigo_evento;
using velk::core::v6::text_formatter;
using velk::log::v6::level;

const perfil perfil_cancelamento{
    log::categoria::servico_cancelarevento, "Cancelar evento",
    "A velk-erp retornou {0} respostas de evento para a requisição de cancelamento de "
    "eventos. Estas respostas serão ignoradas. Chave utilizada na requisição: {1}",
    "Não foi possível processar o lote do cancelamento de evento da chave {0} e sequencial "
    "{1}",
    true};

template <class Entidade>
velk::core::v6::optional<linha_evento> ler(quadro& q) {
  auto lida =
      Entidade::obter(q.principal(), q.chave(), q.numero_sequencial(), q.empresa().get_fuso_horario(), q.pilha());
  if (!lida.has_value()) return {};
  return linha_evento(std::move(*lida));
}

// Only the table of the kind is read; a kind outside the six reads none.
velk::core::v6::optional<linha_evento> ler_alvo(quadro& q, codigo_evento codigo) {
  switch (codigo) {
    case codigo_evento::consumo_pessoal:
      return ler<entity::consumo_pessoal>(q);
    case codigo_evento::fornecimento_nao_realizado:
      return ler<entity::fornecimento_nao_realizado>(q);
    case codigo_evento::importacao_alc_zfm:
      return ler<entity::importacao_alc_zfm>(q);
    case codigo_evento::liberar_credito_presumido:
      return ler<entity::liberar_credito_presumido>(q);
    case codigo_evento::perda_durante_transporte:
      return ler<entity::perda_durante_transporte>(q);
    case codigo_evento::atualizar_previsao_entrega:
      return ler<entity::atualizar_previsao_entrega>(q);
  }
  return {};
}

bool carregar_alvo(quadro& q, codigo_evento codigo) {
  auto alvo = ler_alvo(q, codigo);
  if (q.pilha().failed()) {
    q.erro_pilha("Falha ao carregar informações do evento no banco de dados");
    return false;
  }
  if (!alvo.has_value()) {
    q.substituir<status::evento_result_category, 1>(q.chave(), q.numero_sequencial());
    velk::log::v6::logger linha(level::error, q.p.categoria,
                                text_formatter::format("Evento não encontrado para o documento {0}", q.texto_chave()));
    log::add_chave(linha, q.texto_chave());
    log::add_numero_sequencial(linha, q.numero_sequencial());
    linha.add_argument("evento", std::to_string(static_cast<std::int32_t>(codigo)));
    linha << velk::log::v6::flush;
    return false;
  }
  // Not authorised is told first, whatever the cancellation columns hold.
  if (!alvo->get_protocolo_autorizacao().has_value()) {
    q.substituir<status::evento_result_category, 3>(q.chave(), q.numero_sequencial());
    q.linha(level::error, "Evento informado está não autorizado", true, true);
    return false;
  }
  if (alvo->get_protocolo_cancelamento().has_value()) {
    q.substituir<status::evento_result_category, 4>(q.chave(), q.numero_sequencial());
    q.linha(level::error, "Evento informado já se encontra cancelado", true, true);
    return false;
  }
  q.linha_trabalho = std::move(alvo);
  return true;
}

// The cancellation goes under a sequence number of its own: one no other
// cancellation of the document holds, so that events of two kinds under one
// number are each cancelled, and the one it went under before when it is
// sent again, so that the authority's duplicate completes it.
bool montar_cancelamento(quadro& q, codigo_evento codigo) {
  namespace cancelar = velk::erp::v10::erfb::nfe::sefaz_data::requisicao;
  const auto d =
      cancelar::cancelar_evento::from_data(q.chave().get_estado(), std::string(velk::erp::v10::get_version_string()),
                                           codigo, *q.linha_trabalho->get_protocolo_autorizacao(), q.pilha());
  if (q.pilha().failed()) {
    q.erro_pilha_cnpj("Falha ao construir XML do cancelamento de evento");
    return false;
  }
  // A target under a number the layout does not take is no event of the
  // authority's: refused by the event's builder, as that number.
  if (q.numero_sequencial() < 1 || q.numero_sequencial() > 99) return q.montar_evento(d);
  const auto sequencial = entity::detail::sequencial_cancelamento(
      q.principal(), q.chave(), cancelar::cancelar_evento::get_tipo_evento(codigo), q.numero_sequencial(), q.pilha());
  if (q.pilha().failed()) {
    q.erro_pilha(text_formatter::format("Falha ao salvar evento da nota {0} com sequencial {1} no banco de dados",
                                        q.texto_chave(), std::to_string(q.numero_sequencial())));
    return false;
  }
  if (!sequencial.has_value()) {
    q.substituir<app::status::geral_result_category, 1>(
        q.p.titulo, std::string_view("Todos os números sequenciais de cancelamento do documento estão em uso"));
    q.erro_pilha("Não há número sequencial livre para o cancelamento do evento");
    return false;
  }
  return q.montar_evento(d, *sequencial);
}

}  // namespace

resposta::evento_ibs_cbs cancelar_evento(const requisicao::cancelar_evento& r, velk::core::v6::result::stack& stack) {
  quadro q(perfil_cancelamento, r.chave, r.numero_sequencial, stack);
  if (!q.preparar() || !carregar_alvo(q, r.codigo_evento) || !q.obter_certificado() ||
      !montar_cancelamento(q, r.codigo_evento))
    return {};
  return q.concluir();
}

}  // namespace tovra::app::servico
