#pragma once

#include <string>

#include "velk/core/byte_array.h"
#include "velk/core/expected.h"
#include "velk/core/optional.h"

namespace tovra::configuration::type {

// "contingencia.json": the authorizer names of the national environment and
// of the SVC-AN and SVC-RS contingencies. A name is absent exactly when the
// file lacks its member.
class contingencia {
 public:
  velk::core::v6::optional<std::string> ambiente_nacional() const { return ambiente_nacional_; }
  velk::core::v6::optional<std::string> contingencia_svc_an() const { return contingencia_svc_an_; }
  velk::core::v6::optional<std::string> contingencia_svc_rs() const { return contingencia_svc_rs_; }
  void set_ambiente_nacional(velk::core::v6::optional<std::string> v) { ambiente_nacional_ = std::move(v); }
  void set_contingencia_svc_an(velk::core::v6::optional<std::string> v) { contingencia_svc_an_ = std::move(v); }
  void set_contingencia_svc_rs(velk::core::v6::optional<std::string> v) { contingencia_svc_rs_ = std::move(v); }

  // Each name the other holds replaces this record's.
  void juntar(const contingencia& outro);

  static velk::core::v6::expected<contingencia> montar(const velk::core::v6::byte_array& bytes);
  static velk::core::v6::expected<velk::core::v6::byte_array> gerar(const contingencia& registro);

 private:
  velk::core::v6::optional<std::string> ambiente_nacional_;
  velk::core::v6::optional<std::string> contingencia_svc_an_;
  velk::core::v6::optional<std::string> contingencia_svc_rs_;
};

}  // namespace tovra::configuration::type
