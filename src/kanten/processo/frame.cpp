#include "kanten/processo/frame.h"

#include <exception>
#include <mutex>
#include <new>
#include <utility>

#include "app/chamada/contexto.h"
#include "app/chamada/envios.h"
#include "app/chamada/ritmo.h"
#include "app/chamada/trabalhadores.h"
#include "app/servico/status/geral_result_category.h"
#include "app/servico/status/item_relatado.h"
#include "app/status/chamada_result_category.h"
#include "app/util/data_hora.h"
#include "kanten/event/sendmessage.h"
#include "kanten/log.h"
#include "kanten/processo/detail.h"
#include "servico/chamada.h"
#include "servico/relato.h"
#include "velk/log/escape.h"
#include "velk/log/logger.h"

namespace tovra::app::kanten::processo {

namespace vlog = velk::log::v6;

const processo_result_category& processo_result_category::instance() {
  static const processo_result_category object;
  return object;
}

const char* processo_result_category::name() const noexcept { return "tovra-app-kanten-processo"; }

const char* processo_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "A situação do documento não é válida";
    case 2:
      return "O modelo do documento não é válido";
    case 3:
      return "Falha interna ao processar a requisição";
    case 4:
      return "Não foi possível escrever a resposta da requisição";
  }
  show_invalid_value_message_and_exit(code);
}

void processo_result_category::create(item& it, code<1>, std::uint32_t situacao) const {
  it.set_argument("situacao", std::to_string(situacao));
}
void processo_result_category::create(item& it, code<2>, std::uint32_t modelo) const {
  it.set_argument("modelo", std::to_string(modelo));
}
void processo_result_category::create(item& it, code<3>, std::string_view descricao) const {
  it.set_argument("descricao", descricao);
}
void processo_result_category::create(item& it, code<4>, std::string_view descricao) const {
  it.set_argument("descricao", descricao);
}

velk::core::v6::optional<nk::data::situacao_documento> obter_enum_situacao_kanten(std::uint32_t situacao,
                                                                                  pilha& stack) {
  for (std::uint32_t i = 0; i < 9; ++i) {
    if (situacao == (1u << i)) return static_cast<nk::data::situacao_documento>(i);
  }
  velk::core::v6::result::push<processo_result_category, 1>(stack, situacao);
  vlog::error(tovra::kanten::log::connection(), "Situação de documento fora da tabela do protocolo: {0}", situacao)
      << vlog::flush;
  return {};
}

std::string texto_protocolo(const velk::core::v6::optional<std::uint64_t>& protocolo) {
  return protocolo ? std::to_string(*protocolo) : std::string();
}

std::pair<QDate, QTime> data_e_hora(const velk::core::v6::optional<velk::core::v6::datetime>& valor) {
  if (!valor) return {QDate(), QTime()};
  const QDateTime local = tovra::util::converter_para_qdatetime(*valor);
  return {local.date(), local.time()};
}

std::string texto_para_log(std::string_view texto) { return vlog::escape_text(texto); }
std::string texto_para_log(const QString& texto) { return vlog::escape_text(texto.toStdString()); }

namespace detail {

namespace {

const velk::core::v6::result::stack::argument* argumento(const velk::core::v6::result::stack::item& item,
                                                         std::string_view nome) {
  for (const auto& a : item.get_arguments()) {
    if (a.get_name() == nome) return &a;
  }
  return nullptr;
}

}  // namespace

std::string obter_texto_falha(const pilha& stack) {
  if (stack.empty()) return {};
  const auto& item = servico::item_relatado_ao_cliente(stack);
  if (item.get_value() == 10 && item.get_category() == servico::status::geral_result_category::instance()) {
    const auto* codigo = argumento(item, "receita_codigo_status");
    const auto* motivo = argumento(item, "receita_motivo");
    if (codigo && motivo) return codigo->get_value() + " - " + motivo->get_value();
  }
  std::string texto = app::status::texto_para_cliente(item);
  const auto* interno = argumento(item, "codigo_erro_interno");
  if (interno && !interno->get_value().empty()) texto += " (" + interno->get_value() + ")";
  return texto;
}

nk::response::lista_erros montar_lista_erros(const pilha& stack, std::string texto) {
  nk::response::lista_erros lista;
  lista.texto = std::move(texto);
  lista.erros.reserve(stack.size());
  const auto acrescentar = [&lista](const velk::core::v6::result::stack::item& original) {
    const auto& item = servico::item_ao_cliente(original);
    nk::data::erro e;
    e.mensagem = item.get_message();
    e.argumentos.reserve(item.get_arguments().size());
    for (const auto& a : item.get_arguments())
      if (servico::argumento_ao_cliente(a)) e.argumentos.emplace_back(a.get_name(), a.get_value());
    lista.erros.push_back(std::move(e));
  };
  // The reported item leads, as the list's text does; the rest follow newest first.
  const auto* relatado = stack.empty() ? nullptr : &servico::status::item_relatado(stack);
  if (relatado != nullptr) acrescentar(*relatado);
  for (const auto& item : stack)
    if (&item != relatado) acrescentar(item);
  return lista;
}

void concluir_envio(handle& conexao, const velk::core::v6::expected<void>& resultado) {
  connection::concluir_envio(conexao, resultado);
}

namespace {

namespace ctx = velk::io::v6::context;

void enviar_agora(handle conexao, nk::message mensagem, network::event::sendmessage::substituicao substituta) {
  auto postado =
      network::event::sendmessage::enviar(std::move(conexao), std::move(mensagem), &concluir_envio, substituta);
  if (!postado) {
    vlog::debug(tovra::kanten::log::connection(), "Erro ao adicionar operação de envio ao cliente.")
            .add_argument("error_description", postado.get_error().get_message())
        << vlog::flush;
  }
}

class resposta_adiada;

// While a door runs on this thread: its way back, for a refusal it holds.
const reentrada*& volta_corrente() noexcept {
  thread_local const reentrada* volta = nullptr;
  return volta;
}

// While a held refusal's request goes through the door again on this
// thread: the door's refusal is sent at once.
bool& de_novo() noexcept {
  thread_local bool sim = false;
  return sim;
}

// The answers held for their delay, so that the close can send them at once.
// Its mutex comes before the runner's: an answer is put on the runner and
// woken with it held, and takes itself off without the runner's.
struct adiadas {
  std::mutex mutex;
  resposta_adiada* primeira = nullptr;
};

adiadas& respostas_adiadas() noexcept {
  // Never destroyed: a runner may stop after the static objects are gone.
  static auto* lista = new adiadas;
  return *lista;
}

// An answer held on the runner for its delay, then handed to the send. It
// owns its connection's handle until then; a runner stopped first ends the
// connection, since the client would otherwise wait for nothing.
class resposta_adiada final : public ctx::monitor::proceeding::process_operation {
 public:
  resposta_adiada(handle conexao, nk::message&& mensagem, network::event::sendmessage::substituicao substituta)
      : conexao_(std::move(conexao)), mensagem_(std::move(mensagem)), substituta_(substituta) {}

  // The refusal is of a full endpoint for `doc`: when its turn comes, it
  // goes back through the door by `volta` instead of being sent.
  void esperar_vez(app::chamada::documento doc, const reentrada& volta) noexcept {
    namespace ch = app::chamada;
    doc_ = doc;
    volta_ = volta;
    if (ch::envios_chamadas().aguardar(doc, {&resposta_adiada::acordar, this}) ==
        ch::envios_por_endpoint::espera::vez_chegou)
      acordar(this);
  }

  // A place is kept for the document of the held answer `alvo`, when it is
  // still held.
  static void acordar(void* alvo) noexcept {
    auto& lista = respostas_adiadas();
    std::lock_guard lock(lista.mutex);
    for (auto* a = lista.primeira; a; a = a->proxima_) {
      if (a != alvo) continue;
      a->acordada_ = true;
      a->wake_up();
      return;
    }
  }

  // Puts it on the runner of its connection, listed; false, nothing held,
  // when the runner refuses it.
  bool postar(std::chrono::milliseconds atraso) noexcept {
    auto& lista = respostas_adiadas();
    std::lock_guard lock(lista.mutex);
    auto postado = conexao_->get_runner()->post_delayed_operation(ctx::timeout(atraso.count()), this);
    if (!postado) return false;
    proxima_ = lista.primeira;
    if (proxima_) proxima_->anterior_ = this;
    lista.primeira = this;
    listada_ = true;
    return true;
  }
  // What a refused post leaves to send at once.
  nk::message devolver() noexcept { return std::move(mensagem_); }

  // Wakes every held answer; with the list's mutex held.
  static void acordar_todas(adiadas& lista) noexcept {
    for (auto* a = lista.primeira; a; a = a->proxima_) a->wake_up();
  }

 protected:
  velk::core::v6::expected<ctx::monitor::proceeding::state> process() override {
    const bool acordada = retirar();
    if (doc_ != 0) app::chamada::envios_chamadas().desistir(doc_, this);
    if (acordada && volta_.passar != nullptr) {
      handle conexao = conexao_;
      de_novo() = true;
      try {
        volta_.passar(std::move(conexao_), std::move(volta_.pedido));
      } catch (...) {
        // Without an answer the client would wait for nothing.
        conexao->encerrar();
      }
      de_novo() = false;
      return ctx::monitor::proceeding::state::finished;
    }
    enviar_agora(std::move(conexao_), std::move(mensagem_), substituta_);
    return ctx::monitor::proceeding::state::finished;
  }
  void complete(const velk::core::v6::expected<void>&) noexcept override {
    retirar();
    if (doc_ != 0) app::chamada::envios_chamadas().desistir(doc_, this);
    if (conexao_) conexao_->encerrar();
  }

 private:
  // Takes it off the list; whether its turn came meanwhile.
  bool retirar() noexcept {
    auto& lista = respostas_adiadas();
    std::lock_guard lock(lista.mutex);
    if (!listada_) return false;
    (anterior_ ? anterior_->proxima_ : lista.primeira) = proxima_;
    if (proxima_) proxima_->anterior_ = anterior_;
    listada_ = false;
    return acordada_;
  }

  handle conexao_;
  nk::message mensagem_;
  network::event::sendmessage::substituicao substituta_;
  resposta_adiada* anterior_ = nullptr;
  resposta_adiada* proxima_ = nullptr;
  bool listada_ = false;
  // Under the list's mutex: a place is kept for its document.
  bool acordada_ = false;
  app::chamada::documento doc_ = 0;
  reentrada volta_;
};

// Holds the answer for `atraso`; false, the message left with the caller,
// when there is no memory or no runner for it.
bool adiar(const handle& conexao, nk::message& mensagem, std::chrono::milliseconds atraso,
           network::event::sendmessage::substituicao substituta) noexcept {
  auto* adiada = ctx::monitor::allocate<resposta_adiada>(conexao, std::move(mensagem), substituta);
  if (!adiada) return false;
  if (adiada->postar(atraso)) {
    const auto doc = app::chamada::envios_por_endpoint::documento_recusado();
    if (doc != 0 && volta_corrente() != nullptr) adiada->esperar_vez(doc, *volta_corrente());
    return true;
  }
  mensagem = adiada->devolver();
  ctx::monitor::operation::free(adiada);
  return false;
}

}  // namespace

namespace {

// The pace of the door's refusal on this thread: none for a request that
// came back through the door, the line's for a document in it.
std::chrono::milliseconds ritmo_da_recusa() noexcept {
  namespace ch = app::chamada;
  if (de_novo()) return std::chrono::milliseconds(0);
  const auto ritmo = ch::atraso_de_recusa();
  const auto doc = ch::envios_por_endpoint::documento_recusado();
  if (doc == 0) return ritmo;
  // Unpaced too, the line may hold a document back for its turn, when its
  // request can go through the door again.
  if (ritmo.count() == 0 && volta_corrente() == nullptr) return ritmo;
  return ch::envios_chamadas().atraso_na_fila(doc, ritmo);
}

}  // namespace

recusa_da_porta::recusa_da_porta() noexcept : anterior_(std::exchange(atraso_corrente(), ritmo_da_recusa())) {}

recusa_da_porta::~recusa_da_porta() { atraso_corrente() = anterior_; }

void postar_mensagem(handle conexao, nk::message mensagem) {
  ++respostas_postadas();
  if (atraso_corrente().count() > 0 && adiar(conexao, mensagem, atraso_corrente(), substituicao_corrente())) return;
  enviar_agora(std::move(conexao), std::move(mensagem), substituicao_corrente());
}

void enviar_lista_erros_copia(const handle& conexao, const nk::response::lista_erros& lista) {
  postar_mensagem(conexao, nk::message(std::in_place_index<84>, lista));
}

std::string texto_resposta_grande() { return processo_result_category::instance().message(4); }

void executar_protegido(handle& conexao, void (*passo)(void*, handle&), void* contexto, falha_de_processo falha,
                        network::event::sendmessage::substituicao substituta) {
  const auto antes = respostas_postadas();
  const auto substituicao_anterior = substituicao_corrente();
  substituicao_corrente() = substituta;
  const char* descricao = nullptr;
  std::string texto_excecao;
  try {
    passo(contexto, conexao);
  } catch (const std::bad_alloc&) {
    descricao = "out-of-memory";
  } catch (const std::exception& e) {
    try {
      texto_excecao = e.what();
      descricao = texto_excecao.c_str();
    } catch (...) {
      descricao = "exception";
    }
  } catch (...) {
    descricao = "exception";
  }
  substituicao_corrente() = substituicao_anterior;
  // The process's database sessions go back before the worker takes other work.
  servico::etapa_concluida();
  if (!descricao) return;
  // The answer goes out before the line about the failure: the line needs
  // memory, which may be what the process lacked.
  bool respondido = respostas_postadas() != antes;
  if (!respondido) {
    try {
      auto mensagem = falha ? falha(conexao->versao_kanten(), processo_result_category::instance().message(3))
                            : std::optional<nk::message>();
      if (mensagem) {
        postar_mensagem(conexao, std::move(*mensagem));
        respondido = true;
      }
    } catch (...) {
    }
  }
  try {
    vlog::error(tovra::kanten::log::connection(), "Falha ao executar o processo da requisição")
            .add_argument("error_description", descricao)
        << vlog::flush;
  } catch (...) {
  }
  // Without an answer the client would wait for nothing.
  if (!respondido) conexao->encerrar();
}

namespace {

// The client of a kanten call: there while its connection is open.
class cliente_kanten final : public app::chamada::cliente {
 public:
  explicit cliente_kanten(const network::kanten::stream& conexao) noexcept : conexao_(conexao) {}
  bool aguardando() const noexcept override { return conexao_.cliente_presente(); }

 private:
  const network::kanten::stream& conexao_;
};

}  // namespace

void entregar(handle conexao, std::shared_ptr<void> dono, void* contexto, void (*passo)(void*, handle&),
              falha_de_processo falha, network::event::sendmessage::substituicao substituta) {
  auto motivo = app::chamada::trabalhadores::resultado::aceita;
  auto vaga = app::chamada::trabalhadores_chamadas().tomar(motivo);
  if (!vaga) {
    recusar(std::move(conexao), falha, motivo, app::chamada::trabalhadores_chamadas().maximo());
    return;
  }
  entregar(std::move(conexao), std::move(vaga), std::move(dono), contexto, passo, falha, substituta,
           app::chamada::processadores::prioridade::nova, 0);
}

void entregar(handle conexao, app::chamada::trabalhadores::vaga vaga, std::shared_ptr<void> dono, void* contexto,
              void (*passo)(void*, handle&), falha_de_processo falha,
              network::event::sendmessage::substituicao substituta, app::chamada::processadores::prioridade inicial,
              app::chamada::processadores::linha linha) {
  auto aceita = app::chamada::trabalhadores::resultado::sem_thread;
  try {
    aceita = app::chamada::trabalhadores_chamadas().submeter(
        std::move(vaga),
        [conexao, dono, contexto, passo, falha, substituta]() mutable {
          const cliente_kanten cliente(*conexao);
          const app::chamada::escopo escopo(cliente);
          executar_protegido(conexao, passo, contexto, falha, substituta);
        },
        inicial, linha);
  } catch (...) {
    // No memory to hand the work over: refused as a worker that could not be made.
  }
  if (aceita == app::chamada::trabalhadores::resultado::aceita) return;
  recusar(std::move(conexao), falha, aceita, 0);
}

bool respondido_na_porta(handle& conexao, bool (*admitir)(void*, handle&), void* contexto,
                         network::event::sendmessage::substituicao substituta, const reentrada& volta) noexcept {
  const auto antes = respostas_postadas();
  const auto substituicao_anterior = substituicao_corrente();
  substituicao_corrente() = substituta;
  const auto volta_anterior = std::exchange(volta_corrente(), &volta);
  app::chamada::esquecer_documento_recusado();
  bool seguir = true;
  try {
    seguir = admitir(contexto, conexao);
  } catch (...) {
    seguir = respostas_postadas() == antes;
  }
  volta_corrente() = volta_anterior;
  substituicao_corrente() = substituicao_anterior;
  return !seguir;
}

void recusar(handle conexao, falha_de_processo falha, app::chamada::trabalhadores::resultado motivo,
             std::size_t limite) noexcept {
  try {
    pilha s;
    switch (motivo) {
      case app::chamada::trabalhadores::resultado::limite:
        velk::core::v6::result::push<app::status::chamada_result_category, 1>(s, limite);
        break;
      case app::chamada::trabalhadores::resultado::encerrando:
        velk::core::v6::result::push<app::status::chamada_result_category, 4>(s);
        break;
      default:
        velk::core::v6::result::push<app::status::chamada_result_category, 6>(s);
        break;
    }
    auto mensagem = falha ? falha(conexao->versao_kanten(), obter_texto_falha(s)) : std::optional<nk::message>();
    if (mensagem) {
      // A copy: should the post throw, the connection is still there to end.
      postar_mensagem(conexao, std::move(*mensagem));
      return;
    }
  } catch (...) {
  }
  // Without an answer the client would wait for nothing.
  conexao->encerrar();
}

}  // namespace detail

void enviar_recusas_adiadas() noexcept {
  auto& lista = detail::respostas_adiadas();
  std::lock_guard lock(lista.mutex);
  detail::resposta_adiada::acordar_todas(lista);
}

}  // namespace tovra::app::kanten::processo
