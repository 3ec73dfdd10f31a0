#pragma once

#include <array>
#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "app/chamada/aviso_periodico.h"
#include "velk/core/result.h"
#include "velk/erp/erfb/ambiente.h"
#include "velk/erp/erfb/modelo.h"
#include "velk/erp/erfb/nfe/servico/soap.h"
#include "velk/erp/erfb/nfe/servidor_emissao.h"
#include "velk/erp/estado.h"

namespace tovra::app::chamada {

// The origin of a web service's address: "scheme://host:port", scheme and
// host in lower case, the scheme's port when the address names none
// ("https://nfe.fazenda.sp.gov.br:443"). It names an endpoint to people.
std::string origem_de(std::string_view url);

// An endpoint of the tax authority: the web services of one state, model and
// environment at one emission server (the state's own authorizer, SVC-AN,
// SVC-RS, the national environment). States served at one host are apart:
// one state's slow service holds none of another's share.
struct endpoint {
  velk::erp::v10::estado estado;
  velk::erp::v10::erfb::modelo modelo;
  velk::erp::v10::erfb::ambiente ambiente;
  velk::erp::v10::erfb::nfe::servidor_emissao servidor;
  friend auto operator<=>(const endpoint&, const endpoint&) = default;
};

// The line of the processors an admitted call of the endpoint waits in
// (processadores::linha): never 0, which is the line of no endpoint.
std::size_t linha_de(const endpoint& e) noexcept;

// What an exchange's place is counted under: its endpoint, or the origin of
// its address for an exchange that no operation reserved.
using ponto_envio = std::variant<endpoint, std::string>;

// A document as the door knows it when it is sent again: its key and its
// company, as the front end read them (the head of its XML, the key of a
// document given as data). 0 is no document.
using documento = std::uint64_t;
documento documento_de(std::string_view chave, std::uint64_t empresa) noexcept;

// What wakes a refusal held for the pace when the place it waits for is
// kept for it: `acordar(alvo)`, called with no lock of the door held. It
// may find the refusal answered already, and must then do nothing.
struct despertador {
  void (*acordar)(void* alvo) noexcept = nullptr;
  void* alvo = nullptr;
};

// The exchanges in flight at each endpoint of the tax authority, each
// bounded, so that an endpoint that is slow or silent holds at most its
// share of the server's calls; and all of them together, bounded below the
// calls, so that however many endpoints are slow or silent the calls that
// make no exchange still find room.
//
// A full endpoint serves its refused documents in turn. A document refused
// there is remembered with the time of its first refusal, and waits in line
// from then on once it is sent again (or its refusal is held): one refused
// once and never again (its client issued it in contingency) keeps no place
// from anybody. A place that frees goes at once to the first in line who is
// here: a held refusal, woken for it, or a document whose client comes back
// within moments of each refusal (`volta_breve`), for which the place waits
// about as long as that client took the time before (at most `reserva`). A
// document whose client stays away longer keeps its turn and no place: the
// place goes to the next one here, or, none being here, to whichever call
// arrives first. Back, such a document is held at the door (the front ends
// ask atraso_na_fila) until the next place, which is then its, ahead of
// every document refused after it. The held refusal of a document refused
// later takes no place ahead of one that comes back quickly; that of a
// document that waited longer takes a place kept for one away, which stays
// in line. Lapsed, a kept place is kept once more for its document, first
// in line still; lapsed again, it goes to the next, and the document is out
// of line until it is sent again, when it is back in line from its first
// refusal. A document is forgotten once it took its place, or when it has
// not been seen for `esquecimento`; past `documentos` remembered, new ones
// are not. A place that frees while none is here is kept for nobody.
// Nothing waits on a thread: the table is looked at by the calls that come
// and the places that go.
class envios_por_endpoint {
 public:
  // A place for one exchange at one endpoint, given back when it goes.
  class vaga {
   public:
    vaga(vaga&& outra) noexcept : dono_(outra.dono_), ponto_(std::move(outra.ponto_)), tomada_(outra.tomada_) {
      outra.dono_ = nullptr;
    }
    vaga& operator=(vaga&&) = delete;
    vaga(const vaga&) = delete;
    ~vaga();

   private:
    friend class envios_por_endpoint;
    vaga(envios_por_endpoint* dono, ponto_envio ponto, std::chrono::steady_clock::time_point tomada) noexcept
        : dono_(dono), ponto_(std::move(ponto)), tomada_(tomada) {}
    envios_por_endpoint* dono_;
    ponto_envio ponto_;
    std::chrono::steady_clock::time_point tomada_;
  };

  // Why the thread's latest refused place was refused.
  enum class motivo_recusa { endpoint, todos };

  explicit envios_por_endpoint(std::size_t maximo,
                               std::size_t maximo_todos = std::numeric_limits<std::size_t>::max()) noexcept;

  // One more exchange at `ponto`; nothing when `maximo` are in flight there
  // (motivo_recusa::endpoint) or `maximo_todos` at all endpoints together
  // (motivo_recusa::todos), which ultima_recusa() then tells on this thread.
  // A refusal writes a warning at most once per 10 s per endpoint, naming
  // `endereco` (the web service's origin), and at most once per 10 s for
  // all together, each with how many were refused since the one before.
  // A call for `doc` (0 for none) takes the place kept for it, or a free
  // place none is kept for; one refused for its endpoint is remembered, and
  // documento_recusado() then tells it on this thread.
  std::optional<vaga> tomar(const ponto_envio& ponto, std::string_view endereco, documento doc = 0);
  std::size_t em_andamento(const ponto_envio& ponto) const;
  std::size_t em_andamento() const;
  static motivo_recusa ultima_recusa() noexcept;
  // The document of the thread's latest refusal, when it is remembered; 0
  // otherwise.
  static documento documento_recusado() noexcept;

  // A front end holds the refusal of `doc` for the pace: `d` wakes it when a
  // place is kept for it. `guardada` when it is to wait; `vez_chegou` when a
  // place is kept for it already, and it should go back through the door
  // now; `sem_registro` when the document is not remembered.
  enum class espera { guardada, vez_chegou, sem_registro };
  espera aguardar(documento doc, despertador d) noexcept;
  // The held refusal of `alvo` has been answered: nothing wakes it any more.
  void desistir(documento doc, const void* alvo) noexcept;

  // How long the door holds the refusal of `doc`, and whether a place wakes
  // it (aguardar then tells).
  //
  // A document whose client stays away longer than `volta_breve` is held
  // 75 ms, woken for a place, while fewer of those here are ahead of it
  // than the places expected to free meanwhile. Where the endpoint's
  // clients come back a regular time after each answer, its client is told
  // to be back shortly before a place is expected to free (each place in
  // flight frees its usual time after it was taken, and as often again)
  // that fewer clients were told of than free there, at least `ritmo`, at
  // most 5 s: held 75 ms for a place, the hold goes on past them, nothing
  // waking it any more, so that a client no place came for is back before
  // a later one; with more of those here ahead, the first such place after
  // its absence, nothing waking it. Otherwise about as long as the places
  // of the documents ahead of it take to free, modulo its client's time
  // away (at least `ritmo`, at most 5 s), nothing waking it. A first
  // refusal is held so for every document remembered ahead of it, modulo
  // the time the endpoint's clients usually stay away, made longer where
  // they come back regularly so that its client is back before such a
  // place. A hold for the pace alone is woken all the same.
  //
  // Otherwise, with the refusals paced (`ritmo` above zero), at most `ritmo`:
  // the line is served in the order of the first refusals, about as fast as
  // they came, so a document's turn is due about when it has waited as long
  // as the one last given a place had. One due within `ritmo` is answered
  // 250 ms before then, so that its client is back shortly before its turn;
  // one due within 250 ms, or past its estimate, is held 75 ms at most: a
  // call woken for its turn has its hold in its time. A line that has served
  // nobody yet gives `ritmo`. Unpaced, a document in line is held 75 ms for
  // the next place when fewer of those here are ahead of it than
  // a_frente_maximo(); with more ahead, nothing.
  std::chrono::milliseconds atraso_na_fila(documento doc, std::chrono::milliseconds ritmo) noexcept;

  // The documents remembered, and the places kept, at `ponto`.
  std::size_t aguardando(const ponto_envio& ponto) const;
  std::size_t guardadas(const ponto_envio& ponto) const;

  // How long a kept place waits for its document, how long a document not
  // seen is remembered, and how many are.
  void definir_espera(std::chrono::milliseconds reserva, std::chrono::milliseconds esquecimento,
                      std::size_t documentos) noexcept;

  // A client that comes back within this after each refusal is as good as
  // here: a place waits for it.
  static constexpr std::chrono::milliseconds volta_breve{100};
  // Unpaced, a document is held at the door when fewer of those here are
  // ahead of it in line than the endpoint's places (all of which may free
  // at once, the exchanges having gone out together), and than this.
  static constexpr std::size_t retidas_a_frente = 128;

  // Before the first exchange: the bound per endpoint and the bound of all
  // endpoints together, each at least 1.
  void definir_maximo(std::size_t maximo) noexcept;
  void definir_maximo_todos(std::size_t maximo) noexcept;
  std::size_t maximo() const noexcept;
  std::size_t maximo_todos() const noexcept;

 private:
  void devolver(const ponto_envio& ponto, std::chrono::steady_clock::time_point tomada) noexcept;

  // What the summaries of the refusals name: an endpoint's (with the
  // address the refusal was for), or all endpoints' together.
  struct limite_endpoint {
    ponto_envio ponto;
    std::string endereco;
    std::size_t limite = 0;
    void escrever(std::size_t recusados) const;
  };
  struct limite_todos {
    std::size_t limite = 0;
    void escrever(std::size_t recusados) const;
  };
  using relogio = std::chrono::steady_clock;
  using marca = std::pair<relogio::time_point, documento>;
  struct contagem {
    std::size_t em_andamento = 0;
    aviso_periodico<limite_endpoint> aviso;
    // The documents that wait for a place, by their first refusal.
    std::set<marca> fila;
    // The places kept, by when they lapse.
    std::set<marca> guardadas;
    // Of the places kept, those for a document between two attempts, by
    // its first refusal.
    std::set<marca> fora;
    // Of the line, the documents whose refusal is held, by their first
    // refusal.
    std::set<marca> retidas;
    // The first refusal of the document last given a place.
    std::optional<relogio::time_point> servida;
    // How long apart the places are given back, over the latest second of
    // them: counted from `devolvida`, `devolvidas` since.
    std::optional<relogio::time_point> devolvida;
    std::size_t devolvidas = 0;
    relogio::duration entre_devolucoes{};
    // The documents remembered here: the line, those refused once and away,
    // and those a place is kept for.
    std::size_t lembrados = 0;
    // When each place in flight was taken, and how long a place is usually
    // held: the places free again about then, and, taken at once, as often
    // after that.
    std::vector<relogio::time_point> tomadas;
    relogio::duration duracao{};
    // How long its clients usually stay away after a refusal (one refused
    // the first time is likely to as well), and by how much that varies.
    relogio::duration volta_usual{};
    relogio::duration desvio_volta{};
    // How many clients were told to be back in each stretch of `grao`
    // ahead, by the stretch's number (since the clock's epoch), in a ring.
    struct marcacao {
      std::int64_t trecho = -1;
      std::uint32_t clientes = 0;
    };
    std::array<marcacao, 1024> marcadas{};
  };
  // A document refused at a full endpoint.
  struct aguardado {
    contagem* ponto;
    relogio::time_point primeira;
    relogio::time_point vista;
    // When its kept place lapses; none while it waits.
    std::optional<relogio::time_point> guardada;
    despertador despertar;
    // In its endpoint's line: sent again, or its refusal held.
    bool na_fila = false;
    // A place kept for it lapsed once.
    bool vencida = false;
    // When its latest refusal was answered, and how long its client took
    // to come back after the one before.
    relogio::time_point respondida{};
    relogio::duration volta{};
    // Its entry of `fora`, while it is not in it.
    std::set<marca>::node_type no{};
    // Its refusal is held now, in `retidas` (its entry `no_retida` while
    // not): a place kept for it is taken at once.
    bool retida = false;
    std::set<marca>::node_type no_retida{};
    bool longe = false;
    // Its refusal is held only to space its client's next attempt: a place
    // does not wake it.
    bool espacada = false;
    // Until when a place wakes its held refusal; past it, the hold only
    // spaces its client's next attempt.
    relogio::time_point acordavel_ate = relogio::time_point::max();
    // The stretch its client was told to be back for (see `marcadas`); -1
    // for none.
    std::int64_t trecho = -1;
  };
  // The refusals to wake once the lock is let go.
  struct despertares {
    static constexpr std::size_t maximo = 8;
    despertador d[maximo];
    std::size_t n = 0;
    void operator()() const noexcept;
  };

  void lembrar(contagem& c, documento doc, relogio::time_point agora);
  void enfileirar(aguardado& a, documento doc);
  void esquecer(std::unordered_map<documento, aguardado>::iterator it) noexcept;
  // Lapses the kept places due and forgets the documents not seen for long.
  void vencer(contagem& c, relogio::time_point agora) noexcept;
  // Keeps each free place for the document first in line.
  void repartir(contagem& c, relogio::time_point agora, despertares& acordar) noexcept;
  // The document's place is no longer kept while it is away: its entry
  // comes back to it.
  void soltar_fora(contagem& c, aguardado& a, documento doc) noexcept;
  // How long a place is kept for a document between two attempts.
  relogio::duration reserva_fora(const aguardado& a, relogio::time_point agora) const noexcept;
  // Its refusal is held, or no longer.
  void reter(contagem& c, aguardado& a, documento doc) noexcept;
  void soltar_retida(contagem& c, aguardado& a, documento doc) noexcept;
  // Whether its client came back within moments the time before.
  static bool volta_logo(const aguardado& a) noexcept;
  // The first in line who is here (see the class): `c.fila.end()` when none.
  std::set<marca>::iterator primeiro_presente(contagem& c) noexcept;
  // The most of those here ahead of a document for which it is still held
  // to be woken: the endpoint's places, at most `retidas_a_frente`.
  std::size_t a_frente_maximo() const noexcept;
  // The hold of a refusal of a document whose client stays away between
  // its attempts; zero for one answered at once.
  std::chrono::milliseconds atraso_de_quem_volta_tarde(contagem& c, aguardado& a, documento doc,
                                                       std::chrono::milliseconds ritmo) noexcept;
  // Holds a refusal, nothing waking it, about as long as the places of
  // `a_frente` documents ahead of it take to free (at least `ritmo`), so
  // that its client comes back after them.
  std::chrono::milliseconds espacar(const contagem& c, aguardado& a, std::size_t a_frente,
                                    std::chrono::milliseconds ritmo) noexcept;
  // Seen `agora`: how many places are expected to free at `c` until `ate`.
  static std::size_t devolucoes_ate(const contagem& c, relogio::time_point agora, relogio::time_point ate) noexcept;
  // The time `a`'s client is expected to stay away after its answer: none
  // when the endpoint's clients come back at times too unlike to tell.
  static relogio::duration fora_esperado(const contagem& c, const aguardado& a) noexcept;
  // Seen `agora`: a hold, `espaco` at least, after which the client, away
  // its usual time, is back shortly before a place is expected to free
  // that fewer clients were told of than free there (it is then told of
  // it); none when its return cannot be told or no such place frees within
  // the longest hold, 5 s.
  static std::optional<std::chrono::milliseconds> alinhar(contagem& c, aguardado& a, relogio::time_point agora,
                                                          std::chrono::milliseconds espaco) noexcept;
  // The held refusals whose wake-up is over, first in line, are held only
  // to space their clients' next attempts.
  void acordaveis(contagem& c, relogio::time_point agora) noexcept;
  // How many of those here are ahead of `a` in line, counted up to
  // a_frente_maximo().
  std::size_t presentes_a_frente(const contagem& c, const aguardado& a, documento doc) const noexcept;

  mutable std::mutex mutex_;
  // The endpoints come from the web-service registry: a few hundred at most.
  std::map<ponto_envio, contagem, std::less<>> pontos_;
  std::size_t em_andamento_todos_ = 0;
  aviso_periodico<limite_todos> aviso_todos_;
  std::size_t maximo_;
  std::size_t maximo_todos_;
  std::unordered_map<documento, aguardado> documentos_;
  // The documents remembered, by when they were last seen.
  std::set<marca> vistos_;
  std::chrono::milliseconds reserva_{500};
  std::chrono::milliseconds esquecimento_{10000};
  std::size_t maximo_documentos_ = 4096;
};

// The door of a call begins: the thread's latest refused document is no
// longer its call's.
void esquecer_documento_recusado() noexcept;

// The bound of the server's exchanges, shared by every call; set at start-up.
envios_por_endpoint& envios_chamadas();

// A place the thread's call holds at one endpoint from before it stores
// anything of the exchange it is about to make until that exchange is over.
// While it lives, the thread's exchanges are that endpoint's (a receipt
// query, a consultation of the same document): they take no other place and
// are not refused for the client, the call having committed to them.
class reserva {
 public:
  reserva(reserva&& outra) noexcept;
  reserva& operator=(reserva&&) = delete;
  reserva(const reserva&) = delete;
  ~reserva();

  const endpoint& destino() const noexcept { return destino_; }

  // Hands the place over to another thread, for a call admitted by the
  // thread that received it and run by a worker: `soltar` on the thread
  // that took it (whose exchanges no longer go under it), `prender` on the
  // one that runs the call, before its work. A place let go of and not
  // taken up still holds its share until it goes.
  void soltar() noexcept;
  void prender();

 private:
  friend std::optional<reserva> reservar(const endpoint& e, std::string_view url, velk::core::v6::result::stack& s,
                                         documento doc);
  reserva(const endpoint& e, std::optional<envios_por_endpoint::vaga> v);
  endpoint destino_;
  // Empty when the thread held the endpoint already: the first one counts.
  std::optional<envios_por_endpoint::vaga> vaga_;
  bool ativa_ = true;
  // Whether the place counts among its thread's (reservadas).
  bool presa_ = true;
};

// Checks that the client of the thread's call still waits and takes the
// call's place at the endpoint `e`, whose web service is at `url` (the place
// it holds already, when it does). Nothing, with the refusal pushed on `s`
// (tovra-app-chamada 3; 2 naming the address's origin for a full endpoint;
// 5 when the exchanges of all endpoints together are at their bound), when
// it may not go.
std::optional<reserva> reservar(const endpoint& e, std::string_view url, velk::core::v6::result::stack& s,
                                documento doc = 0);

// What the exchange layer asks before each exchange with the tax authority:
// true to let it go, `troca` holding its place until the exchange is over;
// false, with the reason on `s`, when nothing may be sent. An exchange made
// while the thread's call holds a reservation is the latest one's; any other
// takes a place of its own, counted under the address's origin. Until a byte
// of a front end's call has gone out, its client must still be waiting, here
// and again right before the request's first byte, and the connection is
// given up at its deadline; the call counts as having sent from that byte on,
// and a later exchange of it that sends nothing is then no longer one that
// sent nothing: the call's work is in doubt.
bool antes_da_troca(const std::string& url, velk::erp::v10::erfb::nfe::servico::troca_vigiada& troca,
                    velk::core::v6::result::stack& s);

}  // namespace tovra::app::chamada
