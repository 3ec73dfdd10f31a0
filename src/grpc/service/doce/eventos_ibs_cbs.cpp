// The tax-reform (IBS/CBS) events and their cancellation. One step reads
// what every event carries (the key, the sequence number), calls the
// operation and answers with the one response of the family; each event's
// row adds its own fields.
#include <string>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "grpc/detail/conversoes.h"
#include "grpc/detail/evento.h"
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
namespace requisicao = tovra::app::servico::requisicao;
namespace req = tovra::grpc::request::doce;
namespace categorias = tovra::app::log::categoria;
using velk::log::v6::flush;
using stack_t = velk::core::v6::result::stack;
using resposta_t = tovra::grpc::response::doce::EventoIbsCbs;
using detail::campos_evento;

// The item records of the lists, whose names the lists themselves take too.
using grupo_consumo_pessoal = decltype(requisicao::consumo_pessoal::grupo_consumo)::value_type;
using grupo_nao_fornecido = decltype(requisicao::fornecimento_nao_realizado::grupo_item)::value_type;
using grupo_importacao = decltype(requisicao::importacao_alc_zfm::grupo_consumo)::value_type;
using grupo_perecimento = decltype(requisicao::perda_durante_transporte::grupo_perecimento)::value_type;

// What reading one item group found: its first refused field by its name, or
// an answer of its own (already logged).
struct leitura {
  std::string campo;
  ::grpc::Status recusa;
  bool ok() const { return campo.empty() && recusa.ok(); }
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

// The item number, amounts and stock quantity every item group has.
template <class Grupo>
constexpr auto grupo_simples = [](const auto& g, leitura& l, const campos_evento&) {
  Grupo saida;
  saida.numero_item = numero_item(g.numero_item(), "numero_item", l);
  saida.ibs = decimal(g.has_ibs(), g.ibs(), "ibs", l);
  saida.cbs = decimal(g.has_cbs(), g.cbs(), "cbs", l);
  const auto& e = g.grupo_controle_estoque();
  saida.grupo_controle_estoque.quantidade = decimal(e.has_quantidade(), e.quantidade(), "quantidade", l);
  saida.grupo_controle_estoque.unidade = e.unidade();
  return saida;
};

// The groups of a list in the request's order; the first group with a
// refused field answers the call.
template <class Entradas, class Saidas, class Converter>
::grpc::Status ler_grupos(const Entradas& entradas, Saidas& saidas, const campos_evento& c, Converter converter) {
  for (const auto& g : entradas) {
    leitura l;
    saidas.push_back(converter(g, l, c));
    if (!l.recusa.ok()) return l.recusa;
    if (!l.campo.empty()) return c.campo_invalido(l.campo);
  }
  return ::grpc::Status::OK;
}

// A refused key, logged with the key received and the converter's item.
void log_chave_e_pilha(const velk::log::v6::category& categoria, const std::string& chave, const stack_t& stack) {
  tovra::app::log::error_stack_chave(categoria, "Chave de acesso inválida", stack, chave);
}

// What one IBS/CBS event adds to the common step. The reader answers the
// call when it refuses a field.
template <class Pedido, class Registro>
struct evento_ibs_cbs {
  const velk::log::v6::category& categoria;
  void (*log_chave)(const velk::log::v6::category&, const std::string&, const stack_t&);
  ::grpc::Status (*ler_campos)(const Pedido&, Registro&, const campos_evento&);
  servico::resposta::evento_ibs_cbs (*operacao)(const Registro&, stack_t&);
  // The tax authority's refusal is answered with its status, not CANCELLED.
  bool recusa_e_resposta;
};

template <class Pedido, class Registro>
::grpc::Status processar(const evento_ibs_cbs<Pedido, Registro>& evento, const Pedido& pedido, resposta_t& resposta) {
  Registro registro;
  stack_t stack;
  registro.chave = detail::ler_chave(pedido.chave(), stack);
  if (stack.failed()) {
    evento.log_chave(evento.categoria, pedido.chave(), stack);
    return detail::invalido("Chave de acesso inválida");
  }
  const campos_evento campos{evento.categoria, pedido.chave(), stack};
  if (pedido.numero_sequencial() > 0xFFu) return campos.campo_invalido("numero_sequencial");
  registro.numero_sequencial = static_cast<std::uint8_t>(pedido.numero_sequencial());
  if (auto status = evento.ler_campos(pedido, registro, campos); !status.ok()) return status;

  const auto r = evento.operacao(registro, stack);
  auto status = detail::desfecho(stack, evento.recusa_e_resposta);
  if (!status.ok()) return status;
  resposta.set_codigo_resposta(r.codigo_status);
  resposta.set_motivo_receita(r.motivo);
  if (r.protocolo.has_value()) resposta.mutable_protocolo()->set_value(*r.protocolo);
  return status;
}

// The events, one row each.
namespace eventos {

constexpr evento_ibs_cbs<req::AtualizarPrevisaoEntrega, requisicao::atualizar_previsao_entrega>
    atualizar_previsao_entrega{
        .categoria = categorias::grpc_atualizarprevisaoentrega,
        .log_chave = log_chave_e_pilha,
        .ler_campos = [](const req::AtualizarPrevisaoEntrega& p, requisicao::atualizar_previsao_entrega& r,
                         const campos_evento& c) -> ::grpc::Status {
          const std::string& texto = p.data_entrega();
          const int resultado = velk::core::v6::value_converter<velk::core::v6::date>::make_value(
              r.data_entrega, texto.data(), static_cast<std::ptrdiff_t>(texto.size()));
          if (resultado == 2 || resultado == 3) {
            stack_t nova;
            velk::core::v6::converter_result_category::push_status(nova, resultado);
            tovra::app::log::error_stack_chave(c.categoria, "Data de entrega inválida", nova, texto);
            return detail::invalido("Data de entrega inválida");
          }
          return ::grpc::Status::OK;
        },
        .operacao = servico::atualizar_previsao_entrega,
        .recusa_e_resposta = true,
    };

constexpr evento_ibs_cbs<req::CancelarEvento, requisicao::cancelar_evento> cancelar_evento{
    .categoria = categorias::grpc_cancelarevento,
    .log_chave =
        [](const velk::log::v6::category& categoria, const std::string& chave, const stack_t&) {
          velk::log::v6::error(categoria, "Chave de acesso inválida: {0}", chave).add_argument("chave", chave) << flush;
        },
    .ler_campos = [](const req::CancelarEvento& p, requisicao::cancelar_evento& r,
                     const campos_evento& c) -> ::grpc::Status {
      using codigo = velk::erp::v10::erfb::nfe::sefaz_data::requisicao::cancelar_evento::codigo_evento;
      static constexpr codigo tabela[] = {codigo::perda_durante_transporte,  codigo::fornecimento_nao_realizado,
                                          codigo::liberar_credito_presumido, codigo::importacao_alc_zfm,
                                          codigo::consumo_pessoal,           codigo::atualizar_previsao_entrega};
      const int valor = static_cast<int>(p.codigo_evento());
      if (valor < 1 || valor > 6) {
        velk::log::v6::error(c.categoria, "Código de evento inválido: {0}", std::to_string(valor))
                .add_argument("chave", c.chave)
            << flush;
        return detail::invalido("Codigo de evento inválido");
      }
      r.codigo_evento = tabela[valor - 1];
      return ::grpc::Status::OK;
    },
    .operacao = servico::cancelar_evento,
    .recusa_e_resposta = false,
};

constexpr evento_ibs_cbs<req::ConsumoPessoal, requisicao::consumo_pessoal> consumo_pessoal{
    .categoria = categorias::grpc_consumopessoal,
    .log_chave = log_chave_e_pilha,
    .ler_campos = [](const req::ConsumoPessoal& p, requisicao::consumo_pessoal& r,
                     const campos_evento& c) -> ::grpc::Status {
      // The referenced key is read first: its refusal answers before any
      // refused number of the same group.
      return ler_grupos(p.grupo_consumo(), r.grupo_consumo, c, [](const auto& g, leitura& l, const campos_evento& k) {
        grupo_consumo_pessoal saida;
        saida.dfe_referenciado.chave = detail::ler_chave(g.dfe_referenciado().chave(), k.stack);
        if (k.stack.failed()) {
          tovra::app::log::error_stack(k.categoria, "Requisição com chave de acesso inválida: " + k.chave, k.stack);
          l.recusa = detail::invalido("Chave inválida");
          return saida;
        }
        const auto& e = g.grupo_controle_estoque();
        saida.grupo_controle_estoque.quantidade = decimal(e.has_quantidade(), e.quantidade(), "quantidade", l);
        saida.grupo_controle_estoque.unidade = e.unidade();
        saida.dfe_referenciado.numero_item =
            numero_item(g.dfe_referenciado().numero_item(), "dfe_referenciado.numero_item", l);
        saida.numero_item = numero_item(g.numero_item(), "numero_item", l);
        saida.ibs = decimal(g.has_ibs(), g.ibs(), "ibs", l);
        saida.cbs = decimal(g.has_cbs(), g.cbs(), "cbs", l);
        return saida;
      });
    },
    .operacao = servico::consumo_pessoal,
    .recusa_e_resposta = true,
};

constexpr evento_ibs_cbs<req::FornecimentoNaoRealizado, requisicao::fornecimento_nao_realizado>
    fornecimento_nao_realizado{
        .categoria = categorias::grpc_fornecimentonaorealizado,
        .log_chave = log_chave_e_pilha,
        .ler_campos = [](const req::FornecimentoNaoRealizado& p, requisicao::fornecimento_nao_realizado& r,
                         const campos_evento& c) -> ::grpc::Status {
          return ler_grupos(p.grupo_item(), r.grupo_item, c, grupo_simples<grupo_nao_fornecido>);
        },
        .operacao = servico::fornecimento_nao_realizado,
        .recusa_e_resposta = true,
    };

constexpr evento_ibs_cbs<req::ImportacaoAlcZfm, requisicao::importacao_alc_zfm> importacao_alc_zfm{
    .categoria = categorias::grpc_importacaoalczfm,
    .log_chave = log_chave_e_pilha,
    .ler_campos = [](const req::ImportacaoAlcZfm& p, requisicao::importacao_alc_zfm& r,
                     const campos_evento& c) -> ::grpc::Status {
      return ler_grupos(p.grupo_consumo(), r.grupo_consumo, c, grupo_simples<grupo_importacao>);
    },
    .operacao = servico::importacao_alc_zfm,
    .recusa_e_resposta = true,
};

constexpr evento_ibs_cbs<req::LiberarCreditoPresumido, requisicao::liberar_credito_presumido> liberar_credito_presumido{
    .categoria = categorias::grpc_liberarcreditopresumido,
    .log_chave = log_chave_e_pilha,
    .ler_campos = detail::sem_campos,
    .operacao = servico::liberar_credito_presumido,
    .recusa_e_resposta = true,
};

constexpr evento_ibs_cbs<req::PerdaDuranteTransporte, requisicao::perda_durante_transporte> perda_durante_transporte{
    .categoria = categorias::grpc_perdadurantetransporte,
    .log_chave = log_chave_e_pilha,
    .ler_campos = [](const req::PerdaDuranteTransporte& p, requisicao::perda_durante_transporte& r,
                     const campos_evento& c) -> ::grpc::Status {
      return ler_grupos(
          p.grupo_perecimento(), r.grupo_perecimento, c, [](const auto& g, leitura& l, const campos_evento& k) {
            auto saida = grupo_simples<grupo_perecimento>(g, l, k);
            const auto& e = g.grupo_controle_estoque();
            saida.grupo_controle_estoque.ibs = decimal(e.has_ibs(), e.ibs(), "grupo_controle_estoque.ibs", l);
            saida.grupo_controle_estoque.cbs = decimal(e.has_cbs(), e.cbs(), "grupo_controle_estoque.cbs", l);
            return saida;
          });
    },
    .operacao = servico::perda_durante_transporte,
    .recusa_e_resposta = true,
};

}  // namespace eventos

}  // namespace

void atualizar_previsao_entrega::process() {
  finish_status(processar(eventos::atualizar_previsao_entrega, request_, response_));
}

void cancelar_evento::process() { finish_status(processar(eventos::cancelar_evento, request_, response_)); }

void consumo_pessoal::process() { finish_status(processar(eventos::consumo_pessoal, request_, response_)); }

void fornecimento_nao_realizado::process() {
  finish_status(processar(eventos::fornecimento_nao_realizado, request_, response_));
}

void importacao_alc_zfm::process() { finish_status(processar(eventos::importacao_alc_zfm, request_, response_)); }

void liberar_credito_presumido::process() {
  finish_status(processar(eventos::liberar_credito_presumido, request_, response_));
}

void perda_durante_transporte::process() {
  finish_status(processar(eventos::perda_durante_transporte, request_, response_));
}

}  // namespace tovra::app::grpc::service::doce
