#pragma once

#include <string>
#include <string_view>

namespace velk::log::v6 {

// A named source of records ("tovra.dfe.serverservice"). Meant to be a static
// object; its name never changes, so any thread may log on it without a lock.
class category {
 public:
  explicit category(std::string name);
  category(const category&) = delete;
  category& operator=(const category&) = delete;
  ~category();

  const std::string& get_name() const noexcept { return name_; }

 private:
  std::string name_;
};

}  // namespace velk::log::v6
