// The tax-reform (IBS/CBS) events and their cancellation.
#include <string>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/geral_result_category.h"
#include "grpc/detail/conversoes.h"
#include "grpc/service/doce/atualizar_previsao_entrega.h"
#include "grpc/service/doce/cancelar_evento.h"
#include "grpc/service/doce/consumo_pessoal.h"
#include "grpc/service/doce/fornecimento_nao_realizado.h"
#include "grpc/service/doce/importacao_alc_zfm.h"
#include "grpc/service/doce/liberar_credito_presumido.h"
#include "grpc/service/doce/perda_durante_transporte.h"
#include "servico/evento_ibs_cbs/evento_ibs_cbs.h"
#include "velk/core/converter.h"
#include "velk/core/converter_result_category.h"

namespace tovra::app::grpc::service::doce {

namespace {

namespace servico = tovra::app::servico;
namespace categorias = tovra::app::log::categoria;
using velk::log::v6::flush;
using stack_t = velk::core::v6::result::stack;
using resposta_t = tovra::grpc::response::doce::EventoIbsCbs;

// The first field refused, by its name; empty while every field is accepted.
struct leitura {
  std::string campo;
  bool ok() const { return campo.empty(); }
};

// A Decimal of a group; an absent one reads as 0 with factor 0.
velk::core::v6::decimal decimal(bool presente, const tovra::grpc::data::Decimal& d, const char* campo, leitura& l) {
  velk::core::v6::decimal valor;
  if (presente && !detail::ler_decimal(d, valor) && l.ok()) l.campo = campo;
  return valor;
}

std::uint16_t numero_item(std::uint32_t n, const char* campo, leitura& l) {
  if (n > 0xFFFFu && l.ok()) l.campo = campo;
  return static_cast<std::uint16_t>(n);
}

// The key and the sequence number every event begins with; false when the
// call was answered.
template <class Registro, class Pedido, class Finalizar>
bool ler_cabecalho(const velk::log::v6::category& categoria, const Pedido& pedido, Registro& registro, stack_t& stack,
                   Finalizar&& finalizar, bool log_cancelamento = false) {
  registro.chave = detail::ler_chave(pedido.chave(), stack);
  if (stack.failed()) {
    if (log_cancelamento)
      velk::log::v6::error(categoria, "Chave de acesso inválida: {0}", pedido.chave())
              .add_argument("chave", pedido.chave())
          << flush;
    else
      tovra::app::log::error_stack_chave(categoria, "Chave de acesso inválida", stack, pedido.chave());
    finalizar(detail::invalido("Chave de acesso inválida"));
    return false;
  }
  if (pedido.numero_sequencial() > 0xFFu) {
    finalizar(detail::campo_invalido(categoria, "numero_sequencial", pedido.chave()));
    return false;
  }
  registro.numero_sequencial = static_cast<std::uint8_t>(pedido.numero_sequencial());
  return true;
}

// The operation's outcome as the answer; the tax authority's refusal (code
// 10) is an answer too where `regra_10` holds.
::grpc::Status responder(const servico::resposta::evento_ibs_cbs& r, const stack_t& stack, bool regra_10,
                         resposta_t& resposta) {
  if (stack.failed() && !(regra_10 && stack.get_category() == servico::status::geral_result_category::instance() &&
                          stack.get_value() == 10))
    return detail::cancelado(stack);
  resposta.set_codigo_resposta(r.codigo_status);
  resposta.set_motivo_receita(r.motivo);
  if (r.protocolo.has_value()) resposta.mutable_protocolo()->set_value(*r.protocolo);
  return ::grpc::Status::OK;
}

// The groups shared by supply not performed and ALC/ZFM import.
template <class Grupo, class Entrada>
Grupo grupo_simples(const Entrada& g, leitura& l) {
  Grupo saida;
  saida.numero_item = numero_item(g.numero_item(), "numero_item", l);
  saida.ibs = decimal(g.has_ibs(), g.ibs(), "ibs", l);
  saida.cbs = decimal(g.has_cbs(), g.cbs(), "cbs", l);
  const auto& e = g.grupo_controle_estoque();
  saida.grupo_controle_estoque.quantidade = decimal(e.has_quantidade(), e.quantidade(), "quantidade", l);
  saida.grupo_controle_estoque.unidade = e.unidade();
  return saida;
}

}  // namespace

void atualizar_previsao_entrega::process() {
  const auto& categoria = categorias::grpc_atualizarprevisaoentrega;
  servico::requisicao::atualizar_previsao_entrega registro;
  stack_t stack;
  auto fim = [this](const ::grpc::Status& s) { finish_error(s); };
  if (!ler_cabecalho(categoria, request_, registro, stack, fim)) return;
  const std::string& texto = request_.data_entrega();
  const int r = velk::core::v6::value_converter<velk::core::v6::date>::make_value(
      registro.data_entrega, texto.data(), static_cast<std::ptrdiff_t>(texto.size()));
  if (r == 2 || r == 3) {
    stack_t nova;
    velk::core::v6::converter_result_category::push_status(nova, r);
    tovra::app::log::error_stack_chave(categoria, "Data de entrega inválida", nova, texto);
    return finish_error(detail::invalido("Data de entrega inválida"));
  }
  const auto resposta = servico::atualizar_previsao_entrega(registro, stack);
  const auto status = responder(resposta, stack, true, response_);
  if (!status.ok()) return finish_error(status);
  finish(status);
}

void cancelar_evento::process() {
  const auto& categoria = categorias::grpc_cancelarevento;
  servico::requisicao::cancelar_evento registro;
  stack_t stack;
  auto fim = [this](const ::grpc::Status& s) { finish_error(s); };
  if (!ler_cabecalho(categoria, request_, registro, stack, fim, true)) return;
  using codigo = velk::erp::v10::erfb::nfe::sefaz_data::requisicao::cancelar_evento::codigo_evento;
  static const codigo tabela[] = {codigo::perda_durante_transporte,  codigo::fornecimento_nao_realizado,
                                  codigo::liberar_credito_presumido, codigo::importacao_alc_zfm,
                                  codigo::consumo_pessoal,           codigo::atualizar_previsao_entrega};
  const int valor = static_cast<int>(request_.codigo_evento());
  if (valor < 1 || valor > 6) {
    velk::log::v6::error(categoria, "Código de evento inválido: {0}", std::to_string(valor))
            .add_argument("chave", request_.chave())
        << flush;
    return finish_error(detail::invalido("Codigo de evento inválido"));
  }
  registro.codigo_evento = tabela[valor - 1];
  const auto resposta = servico::cancelar_evento(registro, stack);
  const auto status = responder(resposta, stack, false, response_);
  if (!status.ok()) return finish_error(status);
  finish(status);
}

void consumo_pessoal::process() {
  const auto& categoria = categorias::grpc_consumopessoal;
  servico::requisicao::consumo_pessoal registro;
  stack_t stack;
  auto fim = [this](const ::grpc::Status& s) { finish_error(s); };
  if (!ler_cabecalho(categoria, request_, registro, stack, fim)) return;
  leitura l;
  for (const auto& g : request_.grupo_consumo()) {
    decltype(registro.grupo_consumo)::value_type saida;
    const auto& e = g.grupo_controle_estoque();
    saida.grupo_controle_estoque.quantidade = decimal(e.has_quantidade(), e.quantidade(), "quantidade", l);
    saida.grupo_controle_estoque.unidade = e.unidade();
    saida.dfe_referenciado.chave = detail::ler_chave(g.dfe_referenciado().chave(), stack);
    if (stack.failed()) {
      tovra::app::log::error_stack(categoria, "Requisição com chave de acesso inválida: " + request_.chave(), stack);
      return finish_error(detail::invalido("Chave inválida"));
    }
    saida.dfe_referenciado.numero_item =
        numero_item(g.dfe_referenciado().numero_item(), "dfe_referenciado.numero_item", l);
    saida.numero_item = numero_item(g.numero_item(), "numero_item", l);
    saida.ibs = decimal(g.has_ibs(), g.ibs(), "ibs", l);
    saida.cbs = decimal(g.has_cbs(), g.cbs(), "cbs", l);
    if (!l.ok()) return finish_error(detail::campo_invalido(categoria, l.campo, request_.chave()));
    registro.grupo_consumo.push_back(std::move(saida));
  }
  const auto resposta = servico::consumo_pessoal(registro, stack);
  const auto status = responder(resposta, stack, true, response_);
  if (!status.ok()) return finish_error(status);
  finish(status);
}

void fornecimento_nao_realizado::process() {
  const auto& categoria = categorias::grpc_fornecimentonaorealizado;
  servico::requisicao::fornecimento_nao_realizado registro;
  stack_t stack;
  auto fim = [this](const ::grpc::Status& s) { finish_error(s); };
  if (!ler_cabecalho(categoria, request_, registro, stack, fim)) return;
  leitura l;
  for (const auto& g : request_.grupo_item()) {
    registro.grupo_item.push_back(grupo_simples<decltype(registro.grupo_item)::value_type>(g, l));
    if (!l.ok()) return finish_error(detail::campo_invalido(categoria, l.campo, request_.chave()));
  }
  const auto resposta = servico::fornecimento_nao_realizado(registro, stack);
  const auto status = responder(resposta, stack, true, response_);
  if (!status.ok()) return finish_error(status);
  finish(status);
}

void importacao_alc_zfm::process() {
  const auto& categoria = categorias::grpc_importacaoalczfm;
  servico::requisicao::importacao_alc_zfm registro;
  stack_t stack;
  auto fim = [this](const ::grpc::Status& s) { finish_error(s); };
  if (!ler_cabecalho(categoria, request_, registro, stack, fim)) return;
  leitura l;
  for (const auto& g : request_.grupo_consumo()) {
    registro.grupo_consumo.push_back(grupo_simples<decltype(registro.grupo_consumo)::value_type>(g, l));
    if (!l.ok()) return finish_error(detail::campo_invalido(categoria, l.campo, request_.chave()));
  }
  const auto resposta = servico::importacao_alc_zfm(registro, stack);
  const auto status = responder(resposta, stack, true, response_);
  if (!status.ok()) return finish_error(status);
  finish(status);
}

void liberar_credito_presumido::process() {
  const auto& categoria = categorias::grpc_liberarcreditopresumido;
  servico::requisicao::liberar_credito_presumido registro;
  stack_t stack;
  auto fim = [this](const ::grpc::Status& s) { finish_error(s); };
  if (!ler_cabecalho(categoria, request_, registro, stack, fim)) return;
  const auto resposta = servico::liberar_credito_presumido(registro, stack);
  const auto status = responder(resposta, stack, true, response_);
  if (!status.ok()) return finish_error(status);
  finish(status);
}

void perda_durante_transporte::process() {
  const auto& categoria = categorias::grpc_perdadurantetransporte;
  servico::requisicao::perda_durante_transporte registro;
  stack_t stack;
  auto fim = [this](const ::grpc::Status& s) { finish_error(s); };
  if (!ler_cabecalho(categoria, request_, registro, stack, fim)) return;
  leitura l;
  for (const auto& g : request_.grupo_perecimento()) {
    decltype(registro.grupo_perecimento)::value_type saida;
    saida.numero_item = numero_item(g.numero_item(), "numero_item", l);
    saida.ibs = decimal(g.has_ibs(), g.ibs(), "ibs", l);
    saida.cbs = decimal(g.has_cbs(), g.cbs(), "cbs", l);
    const auto& e = g.grupo_controle_estoque();
    saida.grupo_controle_estoque.quantidade = decimal(e.has_quantidade(), e.quantidade(), "quantidade", l);
    saida.grupo_controle_estoque.unidade = e.unidade();
    saida.grupo_controle_estoque.ibs = decimal(e.has_ibs(), e.ibs(), "grupo_controle_estoque.ibs", l);
    saida.grupo_controle_estoque.cbs = decimal(e.has_cbs(), e.cbs(), "grupo_controle_estoque.cbs", l);
    if (!l.ok()) return finish_error(detail::campo_invalido(categoria, l.campo, request_.chave()));
    registro.grupo_perecimento.push_back(std::move(saida));
  }
  const auto resposta = servico::perda_durante_transporte(registro, stack);
  const auto status = responder(resposta, stack, true, response_);
  if (!status.ok()) return finish_error(status);
  finish(status);
}

}  // namespace tovra::app::grpc::service::doce
