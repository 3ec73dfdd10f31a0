#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "velk/core/result.h"

namespace tovra::app::chamada {

// The origin of a web service's address: "scheme://host:port", scheme and
// host in lower case, the scheme's port when the address names none
// ("https://nfe.fazenda.sp.gov.br:443"). Exchanges with one origin share its
// server, whatever the path.
std::string origem_de(std::string_view url);

// The exchanges in flight with each endpoint of the tax authority, each
// bounded, so that an endpoint that is slow or silent holds at most its
// share of the server's calls.
class envios_por_origem {
 public:
  // A place for one exchange at one origin, given back when it goes.
  class vaga {
   public:
    vaga(vaga&& outra) noexcept : dono_(outra.dono_), origem_(std::move(outra.origem_)) { outra.dono_ = nullptr; }
    vaga& operator=(vaga&&) = delete;
    vaga(const vaga&) = delete;
    ~vaga();

    const std::string& origem() const noexcept { return origem_; }

   private:
    friend class envios_por_origem;
    vaga(envios_por_origem* dono, std::string origem) noexcept : dono_(dono), origem_(std::move(origem)) {}
    envios_por_origem* dono_;
    std::string origem_;
  };

  explicit envios_por_origem(std::size_t maximo) noexcept;

  // One more exchange at `origem`; nothing when `maximo` are in flight there.
  // A refusal writes a warning at most once per 10 s per origin, with how
  // many were refused since the one before.
  std::optional<vaga> tomar(const std::string& origem);
  std::size_t em_andamento(const std::string& origem) const;

  // Before the first exchange: the bound per origin, at least 1.
  void definir_maximo(std::size_t maximo) noexcept;
  std::size_t maximo() const noexcept;

 private:
  void devolver(const std::string& origem) noexcept;

  struct contagem {
    std::size_t em_andamento = 0;
    std::size_t recusados = 0;
    std::optional<std::chrono::steady_clock::time_point> ultimo_aviso;
  };
  mutable std::mutex mutex_;
  // The origins come from the web-service registry: a few dozen at most.
  std::map<std::string, contagem, std::less<>> origens_;
  std::size_t maximo_;
};

// The bound of the server's exchanges, shared by every call; set at start-up.
envios_por_origem& envios_chamadas();

// A place the thread's call holds at one endpoint from before it stores
// anything of the exchange it is about to make until that exchange is over.
// While it lives, the thread's exchanges with that origin take no other place
// and are not refused for the client: the call has committed to them.
class reserva {
 public:
  reserva(reserva&& outra) noexcept;
  reserva& operator=(reserva&&) = delete;
  reserva(const reserva&) = delete;
  ~reserva();

  const std::string& origem() const noexcept { return origem_; }

 private:
  friend std::optional<reserva> reservar(std::string_view url, velk::core::v6::result::stack& s);
  reserva(std::string origem, std::optional<envios_por_origem::vaga> v);
  std::string origem_;
  // Empty when the thread held the origin already: the first one counts.
  std::optional<envios_por_origem::vaga> vaga_;
};

// Checks that the client of the thread's call still waits and takes the
// call's place at the endpoint of `url` (the place it holds already, when it
// does). Nothing, with the refusal pushed on `s` (tovra-app-chamada 3, or 2
// naming the endpoint), when it may not go.
std::optional<reserva> reservar(std::string_view url, velk::core::v6::result::stack& s);

// What the exchange layer asks before each exchange with the tax authority:
// true to let it go, `retida` holding its place until the exchange is over;
// false, with the reason on `s`, when nothing may be sent. A place the call
// reserved for the origin is used, else one is taken; before the first
// exchange of a front end's call its client must still be waiting.
bool antes_da_troca(const std::string& url, std::shared_ptr<void>& retida, velk::core::v6::result::stack& s);

}  // namespace tovra::app::chamada
