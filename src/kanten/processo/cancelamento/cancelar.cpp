#include "app/log/categorias.h"
#include "app/servico/status/cancelamento_result_category.h"
#include "app/servico/status/geral_result_category.h"
#include "app/util/data_hora.h"
#include "kanten/processo/cancelamento/cancelamento.h"
#include "kanten/processo/respostas.h"
#include "servico/cancelamento/cancelamento.h"
#include "velk/core/converter_result_category.h"
#include "velk/core/text_formatter.h"
#include "velk/log/logger.h"

namespace tovra::app::kanten::processo {

namespace {

using velk::erp::v10::erfb::chave_acesso;
namespace vlog = velk::log::v6;

// The key read from its text; a text that is not a key leaves the
// converter's item on the stack.
chave_acesso converter_chave(const std::string& texto, pilha& stack) {
  chave_acesso chave;
  const int status = velk::core::v6::value_converter<chave_acesso>::make_value(
      chave, texto.data(), static_cast<std::ptrdiff_t>(texto.size()));
  velk::core::v6::converter_result_category::push_status(stack, status);
  return chave;
}

std::string texto_da_chave(const chave_acesso& chave) {
  std::string texto;
  velk::core::v6::to_text(chave, texto);
  return texto;
}

// The client's texts are escaped before they reach the line.
void registrar_chave_invalida(const char* mensagem, const chave_acesso& convertida, const std::string& recebida,
                              const velk::erp::v10::cnpj& cnpj) {
  vlog::error(log::categoria::kanten_processo_cancelar,
              velk::core::v6::text_formatter::format(mensagem, texto_para_log(texto_da_chave(convertida))))
          .add_argument("chave", texto_para_log(recebida))
          .add_argument("cnpj", cnpj.to_string())
      << vlog::flush;
}

template <class Categoria>
bool e_codigo(const pilha& stack, int codigo) {
  return stack.failed() && stack.get_value() == codigo && stack.get_category() == Categoria::instance();
}

}  // namespace

void cancelar::responder_falha(const std::string& texto, const pilha& stack) {
  detail::responder_cancelar(conexao_, detail::registro_de_status<nk::response::cancelar>(codigo_falha, texto), stack,
                             texto);
}

void cancelar::responder_dados(std::uint32_t codigo_interno, std::uint16_t codigo_resposta,
                               const std::string& motivo_receita, const std::string& protocolo,
                               const QDateTime& data_hora) {
  nk::response::cancelar_dados dados;
  dados.codigo_interno = static_cast<std::int32_t>(codigo_interno);
  dados.codigo_status = codigo_resposta;
  dados.motivo = motivo_receita;
  dados.protocolo = protocolo;
  if (!data_hora.isNull()) {
    dados.data_autorizacao = data_hora.date();
    dados.hora_autorizacao = data_hora.time();
  }
  detail::responder_cancelar_dados(conexao_, std::move(dados), pilha(), std::string());
}

void cancelar::executar(const requisicao& pedido) {
  servico::requisicao::cancelar registro;
  pilha stack;
  registro.cnpj = pedido.cnpj;
  const std::string chave = pedido.chave.toStdString();
  registro.chave = converter_chave(chave, stack);
  if (stack.failed()) {
    registrar_chave_invalida("Campo com valor inválido: chave acesso {0}", registro.chave, chave, pedido.cnpj);
    responder_falha(velk::core::v6::text_formatter::format("Chave de acesso com valor inválido ({0})", chave), stack);
    return;
  }
  registro.justificativa = pedido.justificativa.toStdString();
  if (pedido.chave_substituta) {
    const std::string substituta = pedido.chave_substituta->toStdString();
    registro.chave_substituta = converter_chave(substituta, stack);
    if (stack.failed()) {
      registrar_chave_invalida("Campo com valor inválido: chave substituta {0}", *registro.chave_substituta, substituta,
                               pedido.cnpj);
      responder_falha(velk::core::v6::text_formatter::format("Chave substituta com valor inválido ({0})", substituta),
                      stack);
      return;
    }
  }

  const auto resposta = servico::cancelar(registro, stack);
  if (!stack.failed() || e_codigo<servico::status::geral_result_category>(stack, 10)) {
    responder_dados(
        static_cast<std::uint32_t>(resposta.codigo_interno.value_or(0)),
        static_cast<std::uint16_t>(resposta.codigo_status), resposta.motivo, texto_protocolo(resposta.protocolo),
        resposta.data_cancelamento ? tovra::util::converter_para_qdatetime(*resposta.data_cancelamento) : QDateTime());
    return;
  }
  if (e_codigo<servico::status::cancelamento_result_category>(stack, 1)) {
    responder_dados(0, 501, "[TOVRA] Prazo de cancelamento superior ao previsto na Legislação", "", QDateTime());
    return;
  }
  if (e_codigo<servico::status::cancelamento_result_category>(stack, 2)) {
    responder_dados(0, 912, "[TOVRA] NF-e Substituta inexistente", "", QDateTime());
    return;
  }
  responder_falha(detail::obter_texto_falha(stack), stack);
}

void pedido_cancelamento::executar(const requisicao& pedido) {
  servico::requisicao::pedido_cancelamento registro;
  registro.cnpj = pedido.cnpj;
  registro.chave = pedido.chave;
  registro.justificativa = pedido.justificativa;
  registro.chave_substituta = pedido.chave_substituta;

  pilha stack;
  const auto resposta = servico::pedido_cancelamento(registro, stack);
  if (stack.failed()) {
    nk::response::pedido_cancelamento falha;
    falha.status = codigo_falha;
    const char* mensagem = stack.get_message();
    falha.mensagem = QString::fromUtf8(mensagem ? mensagem : "");
    // The error list takes the failure text of the stack, not its message.
    detail::responder_pedido_cancelamento(conexao_, std::move(falha), stack, std::string());
    return;
  }
  nk::response::pedido_cancelamento_dados dados;
  dados.data_pedido = resposta.data_pedido;
  dados.data_resposta = resposta.data_resposta;
  detail::responder_pedido_cancelamento_dados(conexao_, std::move(dados), pilha(), std::string());
}

void registrar_cancelamento() {
  registrar<cancelar>();
  registrar<pedido_cancelamento>();
}

}  // namespace tovra::app::kanten::processo
