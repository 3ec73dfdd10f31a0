#include "kanten/message.h"

#include <memory>
#include <type_traits>

namespace tovra::network::kanten {

// The members are declared noexcept in the header without naming the records;
// this keeps that promise tied to what the records really do.
static_assert(std::is_nothrow_move_constructible_v<message_alternativas>);

static_assert(quantidade_alternativas == 105);

message::message() = default;

template <std::size_t I>
message::message(std::in_place_index_t<I> indice, alternativa_t<I>&& registro)
    : message_alternativas(indice, std::move(registro)) {}

// One construction per alternative, here and nowhere else.
#define TOVRA_KANTEN_CONSTRUCAO(I) template message::message(std::in_place_index_t<I>, alternativa_t<I>&&);
// clang-format off
#define TOVRA_KANTEN_DEZENA(D)                                                                  \
  TOVRA_KANTEN_CONSTRUCAO(D##0) TOVRA_KANTEN_CONSTRUCAO(D##1) TOVRA_KANTEN_CONSTRUCAO(D##2)     \
  TOVRA_KANTEN_CONSTRUCAO(D##3) TOVRA_KANTEN_CONSTRUCAO(D##4) TOVRA_KANTEN_CONSTRUCAO(D##5)     \
  TOVRA_KANTEN_CONSTRUCAO(D##6) TOVRA_KANTEN_CONSTRUCAO(D##7) TOVRA_KANTEN_CONSTRUCAO(D##8)     \
  TOVRA_KANTEN_CONSTRUCAO(D##9)
// clang-format on
TOVRA_KANTEN_DEZENA()
TOVRA_KANTEN_DEZENA(1)
TOVRA_KANTEN_DEZENA(2)
TOVRA_KANTEN_DEZENA(3)
TOVRA_KANTEN_DEZENA(4)
TOVRA_KANTEN_DEZENA(5)
TOVRA_KANTEN_DEZENA(6)
TOVRA_KANTEN_DEZENA(7)
TOVRA_KANTEN_DEZENA(8)
TOVRA_KANTEN_DEZENA(9)
TOVRA_KANTEN_CONSTRUCAO(100)
TOVRA_KANTEN_CONSTRUCAO(101)
TOVRA_KANTEN_CONSTRUCAO(102)
TOVRA_KANTEN_CONSTRUCAO(103)
TOVRA_KANTEN_CONSTRUCAO(104)
#undef TOVRA_KANTEN_DEZENA
#undef TOVRA_KANTEN_CONSTRUCAO
message::message(const message& outra) = default;
message::message(message&& outra) noexcept = default;
message::~message() = default;

// The variant's own assignments compile into one branch per pair of
// alternatives; a new value in place of the old gives the same message at a
// hundredth of the code.
message& message::operator=(message&& outra) noexcept {
  if (this != &outra) {
    this->~message();
    std::construct_at(this, std::move(outra));
  }
  return *this;
}

message& message::operator=(const message& outra) {
  message copia(outra);
  return *this = std::move(copia);
}

}  // namespace tovra::network::kanten
