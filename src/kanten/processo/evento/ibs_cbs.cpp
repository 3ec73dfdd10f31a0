#include <array>
#include <optional>

#include "app/servico/status/geral_result_category.h"
#include "kanten/processo/evento/evento.h"
#include "kanten/processo/respostas.h"
#include "servico/evento_ibs_cbs/evento_ibs_cbs.h"

// The IBS/CBS events share one shape: the request copied into the
// operation's record, the operation, and the one response of all of them
// built from what it returned. Each event gives only its record and its
// operation (the table below).
namespace tovra::app::kanten::processo {

namespace {

namespace sv = app::servico;
using codigo_evento = velk::erp::v10::erfb::nfe::sefaz_data::requisicao::cancelar_evento::codigo_evento;

// The kanten event codes (0 atualizar_previsao_entrega ... 5
// perda_durante_transporte) as the platform numbers them.
constexpr std::array<codigo_evento, 6> codigos_evento{
    codigo_evento::atualizar_previsao_entrega, codigo_evento::consumo_pessoal,
    codigo_evento::fornecimento_nao_realizado, codigo_evento::importacao_alc_zfm,
    codigo_evento::liberar_credito_presumido,  codigo_evento::perda_durante_transporte,
};

template <class Pedido>
struct evento;

template <>
struct evento<nk::request::cancelar_evento> {
  static constexpr auto operacao = &sv::cancelar_evento;
  static std::optional<sv::requisicao::cancelar_evento> converter(const nk::request::cancelar_evento& r) {
    if (r.codigo_evento >= codigos_evento.size()) return std::nullopt;
    sv::requisicao::cancelar_evento p;
    p.chave = r.chave;
    p.numero_sequencial = r.numero_sequencial;
    p.codigo_evento = codigos_evento[r.codigo_evento];
    return p;
  }
};

template <>
struct evento<nk::request::fornecimento_nao_realizado> {
  static constexpr auto operacao = &sv::fornecimento_nao_realizado;
  static std::optional<sv::requisicao::fornecimento_nao_realizado> converter(
      const nk::request::fornecimento_nao_realizado& r) {
    sv::requisicao::fornecimento_nao_realizado p;
    p.chave = r.chave;
    p.numero_sequencial = r.numero_sequencial;
    p.grupo_item.reserve(r.grupo_item.size());
    for (const auto& item : r.grupo_item) {
      auto& novo = p.grupo_item.emplace_back();
      novo.numero_item = item.numero_item;
      novo.ibs = item.ibs;
      novo.cbs = item.cbs;
      novo.grupo_controle_estoque.quantidade = item.grupo_controle_estoque.quantidade;
      novo.grupo_controle_estoque.unidade = item.grupo_controle_estoque.unidade;
    }
    return p;
  }
};

template <>
struct evento<nk::request::liberar_credito_presumido> {
  static constexpr auto operacao = &sv::liberar_credito_presumido;
  static std::optional<sv::requisicao::liberar_credito_presumido> converter(
      const nk::request::liberar_credito_presumido& r) {
    sv::requisicao::liberar_credito_presumido p;
    p.chave = r.chave;
    p.numero_sequencial = r.numero_sequencial;
    return p;
  }
};

template <>
struct evento<nk::request::perda_durante_transporte> {
  static constexpr auto operacao = &sv::perda_durante_transporte;
  static std::optional<sv::requisicao::perda_durante_transporte> converter(
      const nk::request::perda_durante_transporte& r) {
    sv::requisicao::perda_durante_transporte p;
    p.chave = r.chave;
    p.numero_sequencial = r.numero_sequencial;
    p.grupo_perecimento.reserve(r.grupo_perecimento.size());
    for (const auto& item : r.grupo_perecimento) {
      auto& novo = p.grupo_perecimento.emplace_back();
      novo.numero_item = item.numero_item;
      novo.ibs = item.ibs;
      novo.cbs = item.cbs;
      novo.grupo_controle_estoque.quantidade = item.grupo_controle_estoque.quantidade;
      novo.grupo_controle_estoque.unidade = item.grupo_controle_estoque.unidade;
      novo.grupo_controle_estoque.ibs = item.grupo_controle_estoque.ibs;
      novo.grupo_controle_estoque.cbs = item.grupo_controle_estoque.cbs;
    }
    return p;
  }
};

template <class Pedido>
void executar_evento(const handle& conexao, const Pedido& r) {
  pilha stack;
  nk::response::evento_ibs_cbs resposta;
  if (auto pedido = evento<Pedido>::converter(r)) {
    const sv::resposta::evento_ibs_cbs resultado = evento<Pedido>::operacao(*pedido, stack);
    resposta.codigo_status = resultado.codigo_status;
    resposta.motivo = resultado.motivo;
    resposta.protocolo = resultado.protocolo;
  } else {
    velk::core::v6::result::push<sv::status::geral_result_category, 12>(stack, "codigo_evento");
  }
  detail::responder_evento_ibs_cbs(conexao, std::move(resposta), stack, {});
}

}  // namespace

void cancelar_evento::executar(const requisicao& pedido) { executar_evento(conexao_, pedido); }
void fornecimento_nao_realizado::executar(const requisicao& pedido) { executar_evento(conexao_, pedido); }
void liberar_credito_presumido::executar(const requisicao& pedido) { executar_evento(conexao_, pedido); }
void perda_durante_transporte::executar(const requisicao& pedido) { executar_evento(conexao_, pedido); }

}  // namespace tovra::app::kanten::processo
