#pragma once

#include <string_view>

#include "velk/core/result.h"

namespace velk::archive::v6 {

// Archive writing: 1 the format is not known, 2 the filter is not known or
// cannot be added, 3 the archive cannot be opened, 4 an entry is refused,
// 5 an entry's data cannot be written, 6 an entry cannot be finished, 7 the
// archive cannot be finished, 8 a call out of order (before open, after
// finish, on a finished entry). `motivo` carries libarchive's own text.
class result_category final : public velk::core::v6::result::category {
 public:
  static const result_category& instance();
  const char* name() const noexcept override;
  const char* message(int code) const override;

  template <int N>
  void create(velk::core::v6::result::stack::item&, velk::core::v6::result::code<result_category, N>) const {}
  template <int N>
  void create(velk::core::v6::result::stack::item& item, velk::core::v6::result::code<result_category, N>,
              std::string_view motivo) const {
    item.set_argument("motivo", motivo);
  }

 private:
  result_category() = default;
};

}  // namespace velk::archive::v6
