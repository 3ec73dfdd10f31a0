#include <cstdint>
#include <string>
#include <utility>

#include "app/log/categorias.h"
#include "velk/log/logger.h"
#include "app/servico/status/cancelamento_result_category.h"
#include "app/util/data_hora.h"
#include "configuration/arquivo.h"
#include "servico/cancelamento/configuracao_cancelamento.h"
#include "servico/cancelamento/detail.h"
#include "servico/pilha.h"
#include "servico/relogio.h"
#include "velk/core/converter.h"
#include "velk/core/converter_result_category.h"
#include "velk/core/text_formatter.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/estado.h"

namespace tovra::app::servico::detail {

namespace {

const auto& categoria = log::categoria::servico_cancelar;
using velk::core::v6::result::push;
using velk::core::v6::result::stack;
using velk::log::v6::flush;

constexpr std::int64_t idade_maxima_ms = 21'600'000;

// A copy never loaded counts as stale.
bool desatualizada(const tovra::configuration::type::cancelamento& copia, std::int64_t agora) {
  const auto carregado = copia.carregado_em();
  if (carregado.is_empty()) return true;
  return carregado.to_milliseconds_since_epoch() + idade_maxima_ms < agora;
}

bool reler_configuracao(stack& s) {
  const auto caminho = configuration::obter_caminho_arquivo(tovra::configuration::kind::tovra_cancelamento);
  auto bytes = configuration::ler_arquivo(caminho);
  if (!bytes.has_value()) {
    const std::string mensagem = bytes.get_error().get_message();
    substituir<status::cancelamento_result_category, 5>(s, mensagem);
    velk::log::v6::error(categoria, "Falha ao ler arquivo de configuração: {0}", caminho.to_string())
            .add_argument("error_message", mensagem)
        << flush;
    return false;
  }
  auto registro = tovra::configuration::type::cancelamento::montar(bytes.value());
  if (!registro.has_value()) {
    const std::string mensagem = registro.get_error().get_message();
    substituir<status::cancelamento_result_category, 5>(s, mensagem);
    velk::log::v6::error(categoria, "Falha ao carregar configuração de cancelamento")
            .add_argument("error_message", mensagem)
            .add_argument("config_path", caminho.to_string())
        << flush;
    return false;
  }
  definir_configuracao_cancelamento(registro.value());
  return true;
}

}  // namespace

void verificar_prazo_cancelamento(const repository::entity::documento_eletronico& documento,
                                  const velk::erp::v10::cnpj& cnpj, stack& s) {
  if (desatualizada(obter_configuracao_cancelamento(), relogio::agora_ms()) && !reler_configuracao(s)) return;

  auto empresa = carregar_empresa_cancelamento(cnpj, s);
  if (!empresa) return;

  // The deadline is the one of the state that authorised the document, the
  // state in its key, whatever the company's state is now.
  const std::string chave = documento.get_chave().toStdString();
  velk::erp::v10::erfb::chave_acesso chave_documento;
  if (const int status = velk::core::v6::from_text(chave_documento, chave); status != velk::core::v6::converter_ok) {
    stack nova;
    velk::core::v6::converter_result_category::push_status(nova, status);
    s = std::move(nova);
    velk::log::v6::error(categoria, "Chave de acesso inválida").add_argument("chave", chave) << flush;
    return;
  }
  const auto prazo = obter_configuracao_cancelamento().obter_prazo(
      std::string(velk::erp::v10::get_sigla(chave_documento.get_estado())), empresa->get_ambiente());
  const std::int64_t prazo_ms = std::chrono::duration_cast<std::chrono::milliseconds>(prazo).count();
  if (prazo_ms == 0) return;

  const auto data_autorizacao = documento.get_data_autorizacao();
  if (!data_autorizacao || !data_autorizacao->isValid()) {
    substituir<status::cancelamento_result_category, 4>(s, chave);
    velk::log::v6::error(categoria, "Nota {0} não possui data de autorização", chave).add_argument("chave", chave)
        << flush;
    return;
  }
  // The stored date is the authority's wall-clock at the company's offset.
  const std::int64_t autorizacao =
      ::tovra::util::instante_no_fuso(*data_autorizacao, empresa->get_fuso_horario()).toMSecsSinceEpoch();
  const std::int64_t agora = relogio::agora_ms();
  if (autorizacao + prazo_ms < agora) {
    substituir<status::cancelamento_result_category, 1>(s);
    velk::log::v6::error(categoria, "Nota {0} autorizada há mais de {1} minutos", chave, prazo_ms / 60'000)
            .add_argument("chave", chave)
            .add_argument("data_autorizacao", std::to_string(autorizacao))
            .add_argument("data_atual", std::to_string(agora))
        << flush;
  }
}

}  // namespace tovra::app::servico::detail
