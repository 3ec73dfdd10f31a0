#include "kanten/message.h"

#include <memory>
#include <type_traits>

namespace tovra::network::kanten {

// The members are declared noexcept in the header without naming the records;
// this keeps that promise tied to what the records really do.
static_assert(std::is_nothrow_move_constructible_v<message_alternativas>);

message::message() = default;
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
