#include "db/connections.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "app/chamada/contexto.h"
#include "app/chamada/fila_espera.h"
#include "app/chamada/processadores.h"
#include "sql/driver_manager.h"
#include "sql/retry.h"
#include "velk/erp/erfb/nfe/servico/antes_da_troca.h"

namespace tovra::app::database {

namespace {

// The SQL category's code of a wait for a connection that ran out.
constexpr int sem_conexao_livre = 16;

// The sessions of one database: those lent to threads, those idle, and
// the places reserved for another program's connection, `abertas` in all,
// never more than `limite`. A session is opened outside the lock, so a
// server that does not answer stalls only the threads that need it. The
// threads that find every place taken wait in the order they came, each
// served in turn as places come back, never passed by one that asks later.
struct pool {
  // What a waiter is handed: a place, with an idle session or room to open one.
  struct entrega {
    TOVRA::Sql::Database sessao;
    bool com_sessao = false;
  };
  using fila = tovra::app::chamada::fila_espera<entrega>;

  std::mutex mutex;
  fila esperando;
  QUrl url;
  // Counts the URLs stored: a session opened under an earlier one is not
  // kept once it is given back.
  std::uint64_t geracao = 0;
  std::uint32_t limite = limite_padrao_conexoes;
  std::size_t abertas = 0;
  std::vector<TOVRA::Sql::Database> ociosas;

  // Takes a place (an idle session into `sessao`, or room for a new one)
  // within the wait `espera` allows, with the URL and its count at that
  // moment; false when none came to it in time. `antes_de_esperar` runs
  // once, unlocked, before the thread waits; the wait is outside the
  // processors, and the thread asks for its turn again holding the place.
  bool tomar(const tovra::app::chamada::espera& espera, TOVRA::Sql::Database& sessao,
             const std::function<void()>& antes_de_esperar, QUrl& de_url, std::uint64_t& de_geracao) {
    std::unique_lock trava(mutex);
    bool avisado = !antes_de_esperar;
    for (;;) {
      // A free place goes to whoever asks only when nobody waits for one.
      if (esperando.vazia() && (!ociosas.empty() || abertas < limite)) {
        if (!ociosas.empty()) {
          sessao = std::move(ociosas.back());
          ociosas.pop_back();
        } else {
          ++abertas;
        }
        de_url = url;
        de_geracao = geracao;
        return true;
      }
      if (avisado) break;
      avisado = true;
      trava.unlock();
      antes_de_esperar();
      trava.lock();
    }
    fila::lugar eu;
    bool servido = false;
    {
      const tovra::app::chamada::fora_dos_processadores fora(tovra::app::chamada::processadores::prioridade::admitida);
      servido = esperando.aguardar(trava, eu, espera.fim, olhar_cliente, [&espera] {
        return !espera.enquanto_cliente_aguarda || tovra::app::chamada::cliente_aguardando();
      });
      if (servido) {
        if (eu.carga.com_sessao) sessao = std::move(eu.carga.sessao);
        de_url = url;
        de_geracao = geracao;
      }
      trava.unlock();
    }
    return servido;
  }

  // Hands what is free (idle sessions, then room under the limit) to the
  // first waiters, in their order.
  void servir(std::unique_lock<std::mutex>&) noexcept {
    while (!esperando.vazia()) {
      const bool ociosa = !ociosas.empty();
      if (!ociosa && abertas >= limite) return;
      fila::lugar* l = esperando.servir();
      if (ociosa) {
        l->carga.sessao = std::move(ociosas.back());
        l->carga.com_sessao = true;
        ociosas.pop_back();
      } else {
        ++abertas;
      }
      fila::acordar(*l);
    }
  }

  // Gives a place back, with its session kept idle when `manter` (and its
  // URL is still the stored one, and the limit has room for it); a session
  // not kept is handed back to the caller, to be closed outside the lock.
  TOVRA::Sql::Database devolver(TOVRA::Sql::Database sessao, bool manter, std::uint64_t de_geracao) {
    std::unique_lock trava(mutex);
    if (manter && de_geracao == geracao && abertas <= limite) {
      ociosas.push_back(std::move(sessao));
    } else {
      --abertas;
    }
    servir(trava);
    return sessao;
  }

  // How often a waiter whose client may go looks whether it went.
  static constexpr std::chrono::milliseconds olhar_cliente{250};
};

void antes_da_troca();

// Built after the driver registry, so that it is destroyed first: the idle
// sessions close before the client library ends.
struct pools {
  pools() {
    (void)TOVRA::Sql::detail::DriverManager::instance();
    velk::erp::v10::erfb::nfe::servico::definir_antes_da_troca(&antes_da_troca);
  }
  pool principal;
  pool xml;
};

pools& todos() {
  static pools p;
  return p;
}

pool& de(banco b) { return b == banco::principal ? todos().principal : todos().xml; }

tovra::app::chamada::espera espera_da_thread() { return tovra::app::chamada::prazo_de_espera(espera_por_conexao); }

// The calling thread's handle to one database and whether a place of the
// pool is lent to it (its session, or one being opened again).
class da_thread final : public TOVRA::Sql::Database::Source {
 public:
  explicit da_thread(banco b) : banco_(b), handle_(this) { (void)todos(); }
  ~da_thread() { devolver(true); }
  da_thread(const da_thread&) = delete;
  da_thread& operator=(const da_thread&) = delete;

  TOVRA::Sql::Database& handle() { return handle_; }
  bool emprestada() const { return emprestada_; }

  bool lend(TOVRA::Sql::Database& handle, TOVRA::Sql::Error& error) override;
  // Opens the session anew at the stored URL.
  void reabrir(TOVRA::Sql::Error& error);
  // Gives the place back, unless its session is inside a transaction or
  // still in use; at the thread's end (`saindo`) such a session is closed.
  void devolver(bool saindo = false);

 private:
  banco banco_;
  TOVRA::Sql::Database handle_;
  bool emprestada_ = false;
  std::uint64_t geracao_ = 0;
};

da_thread& da_thread_de(banco b) {
  if (b == banco::principal) {
    thread_local da_thread principal(banco::principal);
    return principal;
  }
  thread_local da_thread xml(banco::xml);
  return xml;
}

bool da_thread::lend(TOVRA::Sql::Database& handle, TOVRA::Sql::Error& error) {
  error.clear();
  if (emprestada_) {
    // The place is this thread's already; only its session failed to open.
    reabrir(error);
    return !error.hasError();
  }
  TOVRA::Sql::Database sessao;
  std::function<void()> antes_de_esperar;
  if (banco_ == banco::principal) antes_de_esperar = [] { da_thread_de(banco::xml).devolver(); };
  QUrl url;
  if (!de(banco_).tomar(espera_da_thread(), sessao, antes_de_esperar, url, geracao_)) {
    error.set(sem_conexao_livre);
    return false;
  }
  emprestada_ = true;
  handle = std::move(sessao);
  if (!handle.resumable()) handle.open(url, error);
  return !error.hasError();
}

void da_thread::reabrir(TOVRA::Sql::Error& error) {
  pool& p = de(banco_);
  QUrl url;
  {
    std::lock_guard trava(p.mutex);
    url = p.url;
  }
  handle_.open(url, error);
}

void da_thread::devolver(bool saindo) {
  if (!emprestada_) return;
  const bool presa = handle_.inTransaction() || handle_.inUse();
  if (presa && !saindo) return;
  emprestada_ = false;
  const bool manter = !presa && handle_.looksAlive();
  // What the pool does not keep closes here, outside its lock.
  TOVRA::Sql::Database fechada = de(banco_).devolver(std::move(handle_), manter, geracao_);
}

TOVRA::Sql::Database& obter(banco b, TOVRA::Sql::Error& error) {
  da_thread& t = da_thread_de(b);
  TOVRA::Sql::Database& conexao = t.handle();
  error.clear();
  if (!t.emprestada()) {
    t.lend(conexao, error);
    return conexao;
  }
  // A connection inside a transaction is handed out as it is, before any
  // ping: a new session would carry on without the transaction, so its
  // statements are left to fail until its owner rolls it back.
  if (conexao.inTransaction() || conexao.ping()) {
    return conexao;
  }
  t.reabrir(error);
  return conexao;
}

void definir_url(banco b, const QUrl& url) {
  pool& p = de(b);
  std::vector<TOVRA::Sql::Database> fechadas;
  {
    std::unique_lock trava(p.mutex);
    p.url = url;
    ++p.geracao;
    fechadas.swap(p.ociosas);
    p.abertas -= fechadas.size();
    p.servir(trava);
  }
}

void antes_da_troca() { devolver_conexoes(); }

}  // namespace

void definir_url_principal(const QUrl& url) { definir_url(banco::principal, url); }

void definir_url_xml(const QUrl& url) { definir_url(banco::xml, url); }

void definir_limite_conexoes(banco b, std::uint32_t limite) {
  pool& p = de(b);
  std::vector<TOVRA::Sql::Database> fechadas;
  {
    std::unique_lock trava(p.mutex);
    p.limite = std::max<std::uint32_t>(limite, 1);
    while (p.abertas > p.limite && !p.ociosas.empty()) {
      fechadas.push_back(std::move(p.ociosas.back()));
      p.ociosas.pop_back();
      --p.abertas;
    }
    p.servir(trava);
  }
}

void definir_bancos(const QUrl& principal, const QUrl& xml, const tovra::configuration::type::database& bancos) {
  definir_limite_conexoes(banco::principal, bancos.main_database().opt_max_conexoes().value_or(limite_padrao_conexoes));
  definir_limite_conexoes(banco::xml, bancos.xml_database().opt_max_conexoes().value_or(limite_padrao_conexoes));
  definir_url_principal(principal);
  definir_url_xml(xml);
}

TOVRA::Sql::Database& obter_conexao_principal(TOVRA::Sql::Error& error) { return obter(banco::principal, error); }

TOVRA::Sql::Database& obter_conexao_xml(TOVRA::Sql::Error& error) { return obter(banco::xml, error); }

void devolver_conexoes() {
  da_thread_de(banco::principal).devolver();
  da_thread_de(banco::xml).devolver();
}

reserva_de_conexao::reserva_de_conexao(banco b) : banco_(b) {
  da_thread_de(b).devolver();
  // An idle session taken for the place is closed: the place is the other
  // program's connection now.
  TOVRA::Sql::Database ociosa;
  QUrl url;
  std::uint64_t geracao = 0;
  reservada_ = de(b).tomar(espera_da_thread(), ociosa, {}, url, geracao);
}

reserva_de_conexao::~reserva_de_conexao() {
  if (reservada_) (void)de(banco_).devolver(TOVRA::Sql::Database(), false, 0);
}

TOVRA::Sql::Database& retomar_conexao(banco b, TOVRA::Sql::Database* da_chamada, TOVRA::Sql::Error& error) {
  if (da_chamada != nullptr && da_chamada->resumable()) {
    error.clear();
    return *da_chamada;
  }
  return obter(b, error);
}

bool repetir_reconectando(banco b, std::chrono::steady_clock::time_point prazo, std::string_view operacao,
                          const std::function<bool(TOVRA::Sql::Database&, velk::core::v6::result::stack&)>& corpo,
                          TOVRA::Sql::Error& erro, velk::core::v6::result::stack& s) {
  return repetir_reconectando(b, nullptr, prazo, operacao, corpo, erro, s);
}

bool repetir_reconectando(banco b, TOVRA::Sql::Database* da_chamada, std::chrono::steady_clock::time_point prazo,
                          std::string_view operacao,
                          const std::function<bool(TOVRA::Sql::Database&, velk::core::v6::result::stack&)>& corpo,
                          TOVRA::Sql::Error& erro, velk::core::v6::result::stack& s) {
  // Only the first run may take the call's connection: a run after a lost
  // one fetches (and so checks) it again.
  TOVRA::Sql::Database* primeira = da_chamada;
  return ::tovra::sql::repetir_reconectando(
      prazo, operacao,
      [b, &primeira](TOVRA::Sql::Error& e) -> TOVRA::Sql::Database& {
        TOVRA::Sql::Database* atual = std::exchange(primeira, nullptr);
        return retomar_conexao(b, atual, e);
      },
      corpo, erro, s);
}

}  // namespace tovra::app::database
