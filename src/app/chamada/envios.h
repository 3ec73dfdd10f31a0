#pragma once

#include <compare>
#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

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

// The exchanges in flight at each endpoint of the tax authority, each
// bounded, so that an endpoint that is slow or silent holds at most its
// share of the server's calls; and all of them together, bounded below the
// calls, so that however many endpoints are slow or silent the calls that
// make no exchange still find room.
class envios_por_endpoint {
 public:
  // A place for one exchange at one endpoint, given back when it goes.
  class vaga {
   public:
    vaga(vaga&& outra) noexcept : dono_(outra.dono_), ponto_(std::move(outra.ponto_)) { outra.dono_ = nullptr; }
    vaga& operator=(vaga&&) = delete;
    vaga(const vaga&) = delete;
    ~vaga();

   private:
    friend class envios_por_endpoint;
    vaga(envios_por_endpoint* dono, ponto_envio ponto) noexcept : dono_(dono), ponto_(std::move(ponto)) {}
    envios_por_endpoint* dono_;
    ponto_envio ponto_;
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
  std::optional<vaga> tomar(const ponto_envio& ponto, std::string_view endereco);
  std::size_t em_andamento(const ponto_envio& ponto) const;
  std::size_t em_andamento() const;
  static motivo_recusa ultima_recusa() noexcept;

  // Before the first exchange: the bound per endpoint and the bound of all
  // endpoints together, each at least 1.
  void definir_maximo(std::size_t maximo) noexcept;
  void definir_maximo_todos(std::size_t maximo) noexcept;
  std::size_t maximo() const noexcept;
  std::size_t maximo_todos() const noexcept;

 private:
  void devolver(const ponto_envio& ponto) noexcept;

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
  struct contagem {
    std::size_t em_andamento = 0;
    aviso_periodico<limite_endpoint> aviso;
  };
  mutable std::mutex mutex_;
  // The endpoints come from the web-service registry: a few hundred at most.
  std::map<ponto_envio, contagem, std::less<>> pontos_;
  std::size_t em_andamento_todos_ = 0;
  aviso_periodico<limite_todos> aviso_todos_;
  std::size_t maximo_;
  std::size_t maximo_todos_;
};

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
  friend std::optional<reserva> reservar(const endpoint& e, std::string_view url, velk::core::v6::result::stack& s);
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
std::optional<reserva> reservar(const endpoint& e, std::string_view url, velk::core::v6::result::stack& s);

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
