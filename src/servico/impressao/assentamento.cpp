#include "servico/impressao/assentamento.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/status/geral_result_category.h"
#include "db/connections.h"
#include "repository/entity/email.h"
#include "repository/entity/impressao.h"
#include "servico/pilha.h"
#include "sql/error_kind.h"
#include "sql/retry.h"
#include "velk/log/logger.h"

namespace tovra::app::servico::detail {

namespace {

namespace entity = tovra::repository::entity;
namespace vlog = velk::log::v6;
using velk::core::v6::result::stack;

const vlog::category& categoria_assentamento() { return log::categoria::servico_conectarprintservice; }

bool executar_assentamento(TOVRA::Sql::Database& db, const assentamento& a, stack& s) {
  if (a.entregue)
    return entity::email::confirmar(db, a.emails, a.token, s) &&
           entity::impressao::confirmar(db, a.impressoes, a.token, s);
  return entity::email::devolver(db, a.emails, a.token, s) && entity::impressao::devolver(db, a.impressoes, a.token, s);
}

void registrar_assentamento(vlog::logger&& l, const assentamento& a) {
  l.add_argument("token", a.token.toStdString());
  l.add_argument("emails", std::to_string(a.emails.size()));
  l.add_argument("impressoes", std::to_string(a.impressoes.size()));
  l.add_argument("entregue", a.entregue ? "true" : "false");
  l << vlog::flush;
}

// One run on the thread's connection, opened anew when its session is
// gone. `perdida`: it failed only because the database could not be
// reached or the session was lost.
bool tentar_assentar(const assentamento& a, bool& perdida, stack& s) {
  TOVRA::Sql::Error erro;
  auto& db = app::database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    perdida = ::tovra::sql::falha_de_conexao(TOVRA::Sql::errorKind(erro));
    substituir<app::status::geral_result_category, 1>(s, erro);
    return false;
  }
  if (executar_assentamento(db, a, s)) return true;
  perdida = ::tovra::sql::falha_de_conexao(::tovra::sql::error_kind(s));
  return false;
}

// The settlements that met a database away, run again by a thread of their
// own so that no front end's thread waits for the database to come back.
class repeticoes {
 public:
  static repeticoes& instancia() {
    static repeticoes r;
    return r;
  }
  ~repeticoes() { encerrar(); }

  // False once the stop has come.
  bool adiar(assentamento a) {
    std::lock_guard<std::mutex> trava(mutex_);
    if (parado_) return false;
    if (!thread_.joinable()) thread_ = std::thread([this] { laco(); });
    fila_.push_back(std::move(a));
    sinal_.notify_all();
    return true;
  }

  void encerrar() {
    {
      std::lock_guard<std::mutex> trava(mutex_);
      parado_ = true;
    }
    sinal_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }

 private:
  repeticoes() = default;

  void laco() {
    std::unique_lock<std::mutex> trava(mutex_);
    for (int tentativa = 1;;) {
      sinal_.wait(trava, [this] { return parado_ || !fila_.empty(); });
      if (parado_) break;
      std::deque<assentamento> lote = std::move(fila_);
      fila_.clear();
      trava.unlock();
      std::deque<assentamento> ainda;
      for (auto& a : lote) {
        if (std::chrono::steady_clock::now() >= a.prazo) {
          registrar_assentamento(
              vlog::warning(categoria_assentamento(),
                            "Reivindicação de emails e impressões não assentada; os trabalhos voltam à "
                            "fila quando ela vencer"),
              a);
          continue;
        }
        stack s;
        bool perdida = false;
        if (tentar_assentar(a, perdida, s)) {
          registrar_assentamento(
              vlog::information(
                  categoria_assentamento(),
                  "Reivindicação de emails e impressões assentada depois de reconectar ao banco de dados"),
              a);
        } else if (perdida) {
          ainda.push_back(std::move(a));
        } else {
          log::error_stack(categoria_assentamento(), "Falha ao assentar a reivindicação de emails e impressões", s);
        }
      }
      // The thread waits next, for its pause or for more work: the pool's
      // place (a session, or one that failed to open) goes back meanwhile.
      app::database::devolver_conexoes();
      trava.lock();
      if (ainda.empty()) {
        tentativa = 1;
        continue;
      }
      for (auto& a : ainda) fila_.push_back(std::move(a));
      sinal_.wait_for(trava, ::tovra::sql::pausa_reconexao(tentativa++), [this] { return parado_; });
    }
    for (const auto& a : fila_)
      registrar_assentamento(
          vlog::warning(categoria_assentamento(),
                        "Reivindicação de emails e impressões não assentada; os trabalhos voltam à fila quando ela "
                        "vencer"),
          a);
    fila_.clear();
  }

  std::mutex mutex_;
  std::condition_variable sinal_;
  std::deque<assentamento> fila_;
  std::thread thread_;
  bool parado_ = false;
};

}  // namespace

bool assentar(const assentamento& a, stack& s) {
  if (a.emails.empty() && a.impressoes.empty()) return true;
  bool perdida = false;
  if (tentar_assentar(a, perdida, s)) return true;
  if (!perdida) return false;
  // Once more at once: a session lost (a reset, a node gone behind a shared
  // address) is mostly followed by one that answers.
  stack segunda;
  if (tentar_assentar(a, perdida, segunda)) {
    s.reset();
    return true;
  }
  s = std::move(segunda);
  if (!perdida) return false;
  if (repeticoes::instancia().adiar(a))
    registrar_assentamento(
        vlog::warning(categoria_assentamento(),
                      "Reivindicação de emails e impressões será assentada quando o banco de dados voltar"),
        a);
  return false;
}

void encerrar_assentamentos() { repeticoes::instancia().encerrar(); }

}  // namespace tovra::app::servico::detail
