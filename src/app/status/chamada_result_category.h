#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "velk/core/result.h"

namespace tovra::app::status {

// Result category "tovra-app-chamada": a call refused before its work, or an
// exchange with the tax authority refused before anything of it was sent.
class chamada_result_category final : public velk::core::v6::result::category {
 public:
  template <int N>
  using code = velk::core::v6::result::code<chamada_result_category, N>;
  using item = velk::core::v6::result::stack::item;

  static const chamada_result_category& instance();

  const char* name() const noexcept override;
  const char* message(int code) const override;

  // 1: as many calls as the server takes are in flight.
  void create(item& it, code<1>, std::uint64_t limite) const { it.set_argument("limite", std::to_string(limite)); }
  // 2: as many exchanges as the bound of the web service's endpoint are in flight there.
  void create(item& it, code<2>, std::string_view web_service, std::uint64_t limite) const {
    it.set_argument("web_service", web_service);
    it.set_argument("limite", std::to_string(limite));
  }
  // 3: the client no longer waits for the answer.
  void create(item&, code<3>) const {}
  // 4: the server is stopping.
  void create(item&, code<4>) const {}
  // 5: as many exchanges as the bound of all endpoints together are in flight.
  void create(item& it, code<5>, std::uint64_t limite) const { it.set_argument("limite", std::to_string(limite)); }
  // 6: no thread could be made to run the call (nor the memory to hand it over).
  void create(item&, code<6>) const {}

 private:
  chamada_result_category() = default;
};

// Whether the stack's current item refuses its call for a bound (the calls
// in flight, an endpoint's exchanges, all endpoints' together, no thread
// for the call): the bound's
// own summary line stands for every such refusal, and none has a line of its
// own.
bool recusa_por_limite(const velk::core::v6::result::stack& s);

// The text a client is given for an item: its message, with the endpoint's
// origin in parentheses for a full one and for a connection to it that
// failed before anything was sent.
std::string texto_para_cliente(const velk::core::v6::result::stack::item& item);

}  // namespace tovra::app::status
