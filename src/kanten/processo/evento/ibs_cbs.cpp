#include <array>
#include <optional>
#include <vector>

#include "app/servico/status/geral_result_category.h"
#include "kanten/processo/evento/evento.h"
#include "kanten/processo/respostas.h"
#include "servico/evento_ibs_cbs/evento_ibs_cbs.h"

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

// Every IBS/CBS request names the document and the event alike.
template <class Registro, class Pedido>
Registro registro_do_evento(const Pedido& pedido) {
  Registro r;
  r.chave = pedido.chave;
  r.numero_sequencial = pedido.numero_sequencial;
  return r;
}

// The items in the client's order, each with its values and its quantity
// and unit copied exactly; `resto` copies what an event's item adds.
template <class Destino, class Origem, class Resto>
void copiar_itens(std::vector<Destino>& destino, const std::vector<Origem>& origem, Resto resto) {
  destino.reserve(origem.size());
  for (const auto& item : origem) {
    auto& novo = destino.emplace_back();
    novo.numero_item = item.numero_item;
    novo.ibs = item.ibs;
    novo.cbs = item.cbs;
    novo.grupo_controle_estoque.quantidade = item.grupo_controle_estoque.quantidade;
    novo.grupo_controle_estoque.unidade = item.grupo_controle_estoque.unidade;
    resto(novo, item);
  }
}

// What each event gives the shared process: its operation and the
// conversion of its request (none when a value is outside its table).
template <class Pedido>
struct evento;

template <>
struct evento<nk::request::cancelar_evento> {
  static constexpr auto operacao = &sv::cancelar_evento;
  static std::optional<sv::requisicao::cancelar_evento> converter(const nk::request::cancelar_evento& pedido) {
    if (pedido.codigo_evento >= codigos_evento.size()) return std::nullopt;
    auto r = registro_do_evento<sv::requisicao::cancelar_evento>(pedido);
    r.codigo_evento = codigos_evento[pedido.codigo_evento];
    return r;
  }
};

template <>
struct evento<nk::request::fornecimento_nao_realizado> {
  static constexpr auto operacao = &sv::fornecimento_nao_realizado;
  static std::optional<sv::requisicao::fornecimento_nao_realizado> converter(
      const nk::request::fornecimento_nao_realizado& pedido) {
    auto r = registro_do_evento<sv::requisicao::fornecimento_nao_realizado>(pedido);
    copiar_itens(r.grupo_item, pedido.grupo_item, [](auto&, const auto&) {});
    return r;
  }
};

template <>
struct evento<nk::request::liberar_credito_presumido> {
  static constexpr auto operacao = &sv::liberar_credito_presumido;
  static std::optional<sv::requisicao::liberar_credito_presumido> converter(
      const nk::request::liberar_credito_presumido& pedido) {
    return registro_do_evento<sv::requisicao::liberar_credito_presumido>(pedido);
  }
};

template <>
struct evento<nk::request::perda_durante_transporte> {
  static constexpr auto operacao = &sv::perda_durante_transporte;
  static std::optional<sv::requisicao::perda_durante_transporte> converter(
      const nk::request::perda_durante_transporte& pedido) {
    auto r = registro_do_evento<sv::requisicao::perda_durante_transporte>(pedido);
    // The stock-control group of a lost item carries IBS and CBS of its own.
    copiar_itens(r.grupo_perecimento, pedido.grupo_perecimento, [](auto& novo, const auto& item) {
      novo.grupo_controle_estoque.ibs = item.grupo_controle_estoque.ibs;
      novo.grupo_controle_estoque.cbs = item.grupo_controle_estoque.cbs;
    });
    return r;
  }
};

}  // namespace

template <class Pedido>
void processo_evento_ibs_cbs<Pedido>::executar(const requisicao& pedido) {
  pilha stack;
  nk::response::evento_ibs_cbs resposta;
  if (auto registro = evento<Pedido>::converter(pedido)) {
    const sv::resposta::evento_ibs_cbs resultado = evento<Pedido>::operacao(*registro, stack);
    resposta.codigo_status = resultado.codigo_status;
    resposta.motivo = resultado.motivo;
    resposta.protocolo = resultado.protocolo;
  } else {
    velk::core::v6::result::push<sv::status::geral_result_category, 12>(stack, "codigo_evento");
  }
  detail::responder_evento_ibs_cbs(conexao_, std::move(resposta), stack, {});
}

template class processo_evento_ibs_cbs<nk::request::cancelar_evento>;
template class processo_evento_ibs_cbs<nk::request::fornecimento_nao_realizado>;
template class processo_evento_ibs_cbs<nk::request::liberar_credito_presumido>;
template class processo_evento_ibs_cbs<nk::request::perda_durante_transporte>;

}  // namespace tovra::app::kanten::processo
