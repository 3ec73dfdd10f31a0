#pragma once

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <QDate>
#include <QString>
#include <QTime>

#include "app/chamada/envios.h"
#include "app/chamada/trabalhadores.h"
#include "kanten/connection.h"
#include "kanten/event/sendmessage.h"
#include "kanten/message.h"
#include "kanten/response.h"
#include "servico/autorizacao/autorizacao.h"
#include "velk/core/date.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"

// What every kanten process shares: the process object holding the
// connection, the choice between the process's own answer and the error list,
// the failure text, the posted send and its completion, and the conversion of
// a stored situation. A process runs on one of the server's shared workers,
// not on the runner's thread that received its message, and hands exactly
// one answer to the send machinery, which posts it on the connection's
// runner.
namespace tovra::app::kanten::processo {

namespace nk = network::kanten;
using handle = connection::handle;
using pilha = velk::core::v6::result::stack;

// Result category "tovra-app-kanten-processo": failures found by the
// processes themselves, not by the business operations.
class processo_result_category final : public velk::core::v6::result::category {
 public:
  using item = velk::core::v6::result::stack::item;
  template <int N>
  using code = velk::core::v6::result::code<processo_result_category, N>;

  static const processo_result_category& instance();
  const char* name() const noexcept override;
  const char* message(int code) const override;

  // 1: a stored situation outside the table of the protocol.
  void create(item& it, code<1>, std::uint32_t situacao) const;
  // 2: a stored document model outside the table of the protocol.
  void create(item& it, code<2>, std::uint32_t modelo) const;
  // 3: the process ended without its answer (out of memory, an exception).
  void create(item& it, code<3>, std::string_view descricao) const;
  // 4: the answer could not be written (larger than one message, or a value
  // the message cannot carry).
  void create(item& it, code<4>, std::string_view descricao) const;

 private:
  processo_result_category() = default;
};

// The process object: the connection's handle, nothing else. One class per
// request alternative derives from it and names its request record in
// `requisicao`. A process may name the status record of its failure in
// `resposta_falha` and its code in `codigo_falha`: that is what the client
// receives when the process cannot finish (see registrar).
class base {
 public:
  explicit base(handle conexao) noexcept : conexao_(std::move(conexao)) {}

 protected:
  const handle& conexao() const noexcept { return conexao_; }
  std::int32_t versao_kanten() const noexcept { return conexao_->versao_kanten(); }

  handle conexao_;
};

// The kanten value 0 to 8 of a stored situation flag 1 to 256. Any other
// value (two flags, 0 for not registered) pushes code 1 of the process
// category on `stack`, writes an error line and gives nothing; the caller
// answers its failure with that stack.
velk::core::v6::optional<nk::data::situacao_documento> obter_enum_situacao_kanten(std::uint32_t situacao, pilha& stack);
template <class E>
requires std::is_enum_v<E> velk::core::v6::optional<nk::data::situacao_documento> obter_enum_situacao_kanten(
    E situacao, pilha& stack) {
  return obter_enum_situacao_kanten(static_cast<std::uint32_t>(situacao), stack);
}

// A protocol number as kanten sends it: decimal digits, no sign, no leading
// zeros; the empty text when there is none.
std::string texto_protocolo(const velk::core::v6::optional<std::uint64_t>& protocolo);

// The local date and time of a date-time at its own UTC offset; the invalid
// date and time when there is none.
std::pair<QDate, QTime> data_e_hora(const velk::core::v6::optional<velk::core::v6::datetime>& valor);

// A text from a client made fit for a log line or a formatted message: the
// control characters escaped.
std::string texto_para_log(std::string_view texto);
std::string texto_para_log(const QString& texto);

namespace detail {

// The failure text of a stack: its first item's message, with the internal
// error code in parentheses when the item carries one; for a rejection by the
// tax authority (general service code 10 with both arguments) the authority's
// status code, " - " and its reason. Empty for an empty stack.
std::string obter_texto_falha(const pilha& stack);

// The error list of a failed stack: `texto`, then one entry per item in the
// stack's order with its message and named arguments.
nk::response::lista_erros montar_lista_erros(const pilha& stack, std::string texto);

// Completion of every answer: the next receive on success, else a debug line
// and the end of the connection's cycle.
void concluir_envio(handle& conexao, const velk::core::v6::expected<void>& resultado);

// The same completion under the names some processes use for it.
inline void resposta_enviada(handle& conexao, const velk::core::v6::expected<void>& resultado) {
  concluir_envio(conexao, resultado);
}
inline void lista_erros_enviada(handle& conexao, const velk::core::v6::expected<void>& resultado) {
  concluir_envio(conexao, resultado);
}

// Posts the message on the connection's runner; a failed post writes the
// debug line "Erro ao adicionar operação de envio ao cliente.". Held first
// for this thread's delay, if any (`recusa_da_porta`).
void postar_mensagem(handle conexao, nk::message mensagem);

// While one lives on a thread, the answer it posts is a door's refusal:
// while the processors are saturated it waits the refusals' pace
// (app/chamada/ritmo.h) before it is sent, as the gRPC front ends' do,
// holding no thread and no place of the calls meanwhile. Clients that call
// again as soon as they are refused then ask for no more refusals than the
// processors have room for beside the admitted work.
//
// A refusal for a full endpoint whose document's turn comes while it is
// held (a place kept for it, app/chamada/envios.h) is not sent: the request
// goes back through the bounds and the door at once, as one that arrives,
// and a refusal of the door then goes out without a delay.
class recusa_da_porta {
 public:
  recusa_da_porta() noexcept;
  ~recusa_da_porta();
  recusa_da_porta(const recusa_da_porta&) = delete;
  recusa_da_porta& operator=(const recusa_da_porta&) = delete;

 private:
  std::chrono::milliseconds anterior_;
};

// The error list as the answer, keeping the caller's handle.
void enviar_lista_erros_copia(const handle& conexao, const nk::response::lista_erros& lista);

template <class R>
inline constexpr std::size_t alternativa_resposta = nk::indice_da_alternativa<std::remove_cvref_t<R>>();

template <class R>
concept resposta_kanten = alternativa_resposta<R>
>= nk::primeira_resposta&& alternativa_resposta<R> < nk::quantidade_alternativas;

// Builds and posts the send of one response record.
template <resposta_kanten R>
void enviar_resposta(handle conexao, R registro) {
  postar_mensagem(std::move(conexao), nk::message(std::in_place_index<alternativa_resposta<R>>,
                                                  std::remove_cvref_t<R>(std::move(registro))));
}

// The respond step: the error list in place of `registro` when `stack` failed
// and the connection takes error lists (its text `texto`, or the stack's
// failure text when `texto` is empty); `registro` otherwise.
template <resposta_kanten R>
void responder_resultado(handle conexao, R registro, const pilha& stack, std::string texto) {
  if (stack.failed() && connection::suporta_lista_erros(conexao->versao_kanten())) {
    if (texto.empty()) texto = obter_texto_falha(stack);
    enviar_lista_erros_copia(conexao, montar_lista_erros(stack, std::move(texto)));
    return;
  }
  enviar_resposta(std::move(conexao), std::move(registro));
}

// A status record of code `codigo` and text `texto`, whichever form of text
// the record holds.
template <class R>
R registro_de_status(std::int32_t codigo, const std::string& texto) {
  R r{};
  r.status = codigo;
  if constexpr (requires { r.texto = texto; }) {
    r.texto = texto;
  } else if constexpr (std::is_same_v<decltype(r.mensagem), QString>) {
    r.mensagem = QString::fromStdString(texto);
  } else {
    r.mensagem = texto;
  }
  return r;
}

// The answer of a process that could not finish, for the connection's
// protocol index: the error list on 23 to 32, else the process's status
// record with its failure code.
using falha_de_processo = std::optional<nk::message> (*)(std::int32_t versao_kanten, const std::string& texto);

template <class P>
std::optional<nk::message> mensagem_de_falha(std::int32_t versao_kanten, const std::string& texto) {
  if (connection::suporta_lista_erros(versao_kanten)) {
    nk::response::lista_erros lista;
    lista.texto = texto;
    lista.erros.push_back({texto, {}});
    return nk::message(std::in_place_index<84>, std::move(lista));
  }
  if constexpr (requires {
                  typename P::resposta_falha;
                  P::codigo_falha;
                }) {
    using R = typename P::resposta_falha;
    return nk::message(std::in_place_index<alternativa_resposta<R>>, registro_de_status<R>(P::codigo_falha, texto));
  } else if constexpr (requires { typename P::resposta_vazia; }) {
    // A process whose one answer carries only the tax authority's data
    // fails with that record empty, as its own failures are answered.
    using R = typename P::resposta_vazia;
    return nk::message(std::in_place_index<alternativa_resposta<R>>, R{});
  } else {
    return std::nullopt;
  }
}

// The text of the answer that replaces one that cannot be written.
std::string texto_resposta_grande();

template <class P>
std::optional<nk::message> substituta_de(std::int32_t versao_kanten) {
  return mensagem_de_falha<P>(versao_kanten, texto_resposta_grande());
}

// Runs one process with nothing escaping: an exception (out of memory
// included) before the answer writes an error line and answers with
// `falha`, or ends the connection when there is none. The sends of the
// process write `substituta` in place of a message they cannot write.
void executar_protegido(handle& conexao, void (*passo)(void*, handle&), void* contexto, falha_de_processo falha,
                        network::event::sendmessage::substituicao substituta);

// Hands one process to the server's shared workers with what it reads
// (`contexto`, kept alive by `dono`): the worker runs it under the call
// context of the connection's client, protected as above, its first turn on
// the processors asked for at `inicial`. Past the workers' bound (or while
// the server stops) the client is answered at once with `falha` and the
// refusal's text, or the connection ends when the process has no failure
// answer.
void entregar(handle conexao, std::shared_ptr<void> dono, void* contexto, void (*passo)(void*, handle&),
              falha_de_processo falha, network::event::sendmessage::substituicao substituta);
// The same for a request whose place among the calls (`vaga`) was taken
// before its door, its first turn on the processors asked for at `inicial`
// in `linha`.
void entregar(handle conexao, app::chamada::trabalhadores::vaga vaga, std::shared_ptr<void> dono, void* contexto,
              void (*passo)(void*, handle&), falha_de_processo falha,
              network::event::sendmessage::substituicao substituta, app::chamada::processadores::prioridade inicial,
              app::chamada::processadores::linha linha);

// The way back through the door for a request whose refusal is held:
// `passar(conexao, pedido)` takes it through the bounds and the door again.
struct reentrada {
  void (*passar)(handle conexao, std::shared_ptr<void> pedido) = nullptr;
  std::shared_ptr<void> pedido;
};

// A process with a door: `admitir` runs on the runner's thread that
// received the request, before a worker takes it, and makes the bounds'
// decisions that cost next to nothing (an authorisation's place at its
// endpoint), so that a request refused by a bound waits behind nothing and
// holds no place of the calls. It answers false when it answered the
// request itself, true to go on, with the place it took in `lugar` (none
// when it leaves every check to `executar`), which `executar` then takes
// over.
template <class P>
concept com_porta = requires(P p, const typename P::requisicao& r, servico::lugar_envio& l) {
  { p.admitir(r, l) } -> std::same_as<bool>;
  p.executar(r, l);
};

// Runs a door with nothing escaping, as executar_protegido runs a process:
// true when it answered the request. A failure before it answered leaves
// the request to the worker, which does every check again.
// A refusal the door holds for the pace keeps `volta`, by which it goes
// back through the door when its turn comes.
bool respondido_na_porta(handle& conexao, bool (*admitir)(void*, handle&), void* contexto,
                         network::event::sendmessage::substituicao substituta, const reentrada& volta) noexcept;

// Answers a process the workers did not take with the refusal `motivo`
// (`limite` naming their bound), or ends the connection when the process
// has no failure answer or no memory is left to write one.
void recusar(handle conexao, falha_de_processo falha, app::chamada::trabalhadores::resultado motivo,
             std::size_t limite) noexcept;

// A request of P read without memory to keep it: refused as a call for
// which no thread could be made, nothing of it done.
template <class P>
void sem_memoria(handle conexao) {
  recusar(std::move(conexao), &mensagem_de_falha<P>, app::chamada::trabalhadores::resultado::sem_thread, 0);
}

// What the door and the worker of a process with a door read: the request
// and the place the door took.
template <class P>
struct admitido {
  std::shared_ptr<nk::message> pedido;
  const typename P::requisicao* registro;
  servico::lugar_envio lugar;
};

// The bound of the calls, then the door, then a worker: for a request that
// arrived, or one whose held refusal's turn came.
template <class P>
void passar_pela_porta(handle conexao, std::shared_ptr<admitido<P>> a) {
  auto motivo = app::chamada::trabalhadores::resultado::aceita;
  auto vaga = app::chamada::trabalhadores_chamadas().tomar(motivo);
  if (!vaga) {
    recusar(std::move(conexao), &mensagem_de_falha<P>, motivo, app::chamada::trabalhadores_chamadas().maximo());
    return;
  }
  const reentrada volta{[](handle h, std::shared_ptr<void> p) {
                          passar_pela_porta<P>(std::move(h), std::static_pointer_cast<admitido<P>>(std::move(p)));
                        },
                        a};
  const bool respondido = respondido_na_porta(
      conexao,
      [](void* c, handle& h) {
        auto& lido = *static_cast<admitido<P>*>(c);
        P processo(h);
        return processo.admitir(*lido.registro, lido.lugar);
      },
      a.get(), &substituta_de<P>, volta);
  if (respondido) return;
  const bool com_lugar = a->lugar.has_value();
  const app::chamada::processadores::linha linha = com_lugar ? app::chamada::linha_de(a->lugar->destino()) : 0;
  if (com_lugar) a->lugar->soltar();
  auto* contexto = a.get();
  entregar(
      std::move(conexao), std::move(vaga), std::move(a), contexto,
      [](void* c, handle& h) {
        auto& lido = *static_cast<admitido<P>*>(c);
        if (lido.lugar) lido.lugar->prender();
        P processo(h);
        processo.executar(*lido.registro, lido.lugar);
      },
      &mensagem_de_falha<P>, &substituta_de<P>,
      com_lugar ? app::chamada::processadores::prioridade::admitida : app::chamada::processadores::prioridade::nova,
      linha);
}

template <class P>
void despachar(handle conexao, nk::message& mensagem) {
  using requisicao = typename P::requisicao;
  constexpr std::size_t indice = nk::indice_da_alternativa<requisicao>();
  static_assert(indice < nk::primeira_resposta, "a process serves a request alternative");
  // The request leaves the receive, which ends when this returns.
  std::shared_ptr<nk::message> pedido;
  try {
    pedido = std::make_shared<nk::message>(std::move(mensagem));
  } catch (const std::bad_alloc&) {
    recusar(std::move(conexao), &mensagem_de_falha<P>, app::chamada::trabalhadores::resultado::sem_thread, 0);
    return;
  }
  auto* registro = &std::get<indice>(pedido->base());
  if constexpr (com_porta<P>) {
    std::shared_ptr<admitido<P>> a;
    try {
      a = std::make_shared<admitido<P>>(admitido<P>{std::move(pedido), registro, {}});
    } catch (const std::bad_alloc&) {
      recusar(std::move(conexao), &mensagem_de_falha<P>, app::chamada::trabalhadores::resultado::sem_thread, 0);
      return;
    }
    passar_pela_porta<P>(std::move(conexao), std::move(a));
  } else {
    entregar(
        std::move(conexao), std::move(pedido), registro,
        [](void* c, handle& h) {
          P processo(h);
          processo.executar(*static_cast<const requisicao*>(c));
        },
        &mensagem_de_falha<P>, &substituta_de<P>);
  }
}

}  // namespace detail

// Registers process P for the alternative of its request record. Called at
// start-up, before any connection exists.
template <class P>
void registrar() {
  connection::registrar_processo(nk::indice_da_alternativa<typename P::requisicao>(), &detail::despachar<P>,
                                 &detail::sem_memoria<P>);
}

// Every process of the server; the start-up calls it once.
void registrar_processos();

// Sends at once the door's refusals still held for their pace; the close
// calls it before the runner's threads end. A refusal still held when the
// runner stops ends its connection instead.
void enviar_recusas_adiadas() noexcept;

}  // namespace tovra::app::kanten::processo
