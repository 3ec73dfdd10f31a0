#include "servico/consulta/evento_registrado.h"

#include <cstdint>
#include <string>
#include <type_traits>

#include "app/log/categorias.h"
#include "servico/consulta/consulta.h"
#include "velk/core/converter.h"
#include "velk/log/logger.h"

namespace tovra::app::servico::detail {

namespace {

namespace req = velk::erp::v10::erfb::nfe::sefaz_data::requisicao;
namespace resp = velk::erp::v10::erfb::nfe::sefaz_data::resposta;
using velk::core::v6::result::stack;

bool cancelamento(const req::evento& pedido) {
  return pedido.get_tipo_evento() == "110111" || pedido.get_tipo_evento() == "110112";
}

// What makes two details of one kind the same event. The application
// version an IBS/CBS detail names is the sender's, not the event's.
struct mesmo_conteudo {
  // The document cancelled under its authorisation protocol (by
  // substitution, for the same substitute); the justification is free text
  // and does not change what is cancelled.
  bool operator()(const req::cancelamento& a, const req::cancelamento& b) const {
    return a.get_tipo_cancelamento() == b.get_tipo_cancelamento() && a.get_protocolo() == b.get_protocolo() &&
           a.get_chave_acesso_substituta() == b.get_chave_acesso_substituta();
  }
  bool operator()(const req::carta_correcao& a, const req::carta_correcao& b) const {
    return a.get_correcao() == b.get_correcao();
  }
  bool operator()(const req::cancelamento_insucesso_entrega_nfe& a,
                  const req::cancelamento_insucesso_entrega_nfe& b) const {
    return a.get_protocolo() == b.get_protocolo();
  }
  bool operator()(const req::cancelar_evento& a, const req::cancelar_evento& b) const {
    return a.get_codigo_evento() == b.get_codigo_evento() && a.get_protocolo() == b.get_protocolo();
  }
  bool operator()(const req::liberar_credito_presumido& a, const req::liberar_credito_presumido& b) const {
    return a.get_estado_autor() == b.get_estado_autor();
  }
  bool operator()(const req::atualizar_previsao_entrega& a, const req::atualizar_previsao_entrega& b) const {
    return a.get_estado_autor() == b.get_estado_autor() && a.get_data_entrega() == b.get_data_entrega();
  }
  template <class Grupos>
  requires requires(const Grupos& g) { g.get_grupos(); }
  bool operator()(const Grupos& a, const Grupos& b) const {
    return a.get_estado_autor() == b.get_estado_autor() && a.get_grupos() == b.get_grupos();
  }
  // An event of a kind this system does not send is never its own.
  bool operator()(const velk::core::v6::monostate&, const velk::core::v6::monostate&) const { return false; }
  // The delivery failure (every field of the attempt), the interested party
  // (its author, party and kind of authorisation) and the others whole.
  template <class Outro>
  bool operator()(const Outro& a, const Outro& b) const {
    return a == b;
  }
};

}  // namespace

bool mesmo_evento(const req::evento& pedido, const req::evento& registrado) {
  if (registrado.get_tipo_evento() != pedido.get_tipo_evento() ||
      registrado.get_numero_sequencial() != pedido.get_numero_sequencial() ||
      !(registrado.get_chave_acesso() == pedido.get_chave_acesso()))
    return false;
  // The request read back by the reader that read the registered one, so
  // that both details hold their values as the XML carries them.
  stack s;
  const auto lido = req::evento::from_xml(pedido.get_xml(), s);
  if (s.failed()) return false;
  const auto& outro = registrado.get_informacoes_evento();
  return velk::core::v6::visit(
      [&](const auto& nosso) {
        using tipo = std::decay_t<decltype(nosso)>;
        const auto* dele = velk::core::v6::get_if<tipo>(&outro);
        return dele != nullptr && mesmo_conteudo{}(nosso, *dele);
      },
      lido.get_informacoes_evento());
}

bool evento_duplicado(const req::evento& pedido, const resp::detail::retorno_evento& resposta) {
  if (resposta.get_numero_protocolo().has_value()) return false;
  switch (resposta.get_codigo_status()) {
    case 573:  // Duplicidade de evento
      return true;
    case 218:  // NF-e já está cancelada na base de dados da SEFAZ
    case 420:  // Cancelamento para NF-e já cancelada
      return cancelamento(pedido);
    default:
      return false;
  }
}

velk::core::v6::optional<evento_registrado_receita> evento_registrado(const req::evento& pedido,
                                                                      const velk::erp::v10::cnpj& cnpj, stack& s) {
  const auto consulta = consultar_documento_eletronico_receita({pedido.get_chave_acesso(), cnpj}, s);
  if (s.failed()) return {};
  for (const auto& e : consulta.get_eventos()) {
    const auto registrado = e.get_requisicao(s);
    if (s.failed()) return {};
    if (registrado.get_tipo_evento() != pedido.get_tipo_evento() ||
        registrado.get_numero_sequencial() != pedido.get_numero_sequencial())
      continue;
    auto resposta = e.get_resposta(s);
    if (s.failed()) return {};
    if (!mesmo_evento(pedido, registrado)) {
      std::string chave;
      velk::core::v6::to_text(pedido.get_chave_acesso(), chave);
      velk::log::v6::warning(log::categoria::servico_consultardocumentoeletronicoreceita,
                             "A receita respondeu duplicidade de evento, e o evento registrado com este número não é o "
                             "da requisição")
              .add_argument("chave", chave)
              .add_argument("tipo_evento", pedido.get_tipo_evento())
              .add_argument("numero_sequencial", std::to_string(pedido.get_numero_sequencial()))
          << velk::log::v6::flush;
    }
    return evento_registrado_receita{registrado, std::move(resposta)};
  }
  std::string chave;
  velk::core::v6::to_text(pedido.get_chave_acesso(), chave);
  velk::log::v6::warning(log::categoria::servico_consultardocumentoeletronicoreceita,
                         "A receita respondeu duplicidade de evento, mas a consulta não traz o evento")
          .add_argument("chave", chave)
          .add_argument("tipo_evento", pedido.get_tipo_evento())
      << velk::log::v6::flush;
  return {};
}

}  // namespace tovra::app::servico::detail
