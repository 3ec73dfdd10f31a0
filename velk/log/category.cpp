#include "velk/log/category.h"

#include <utility>

namespace velk::log::v6 {

category::category(std::string name) : name_(std::move(name)) {}

category::~category() = default;

}  // namespace velk::log::v6
