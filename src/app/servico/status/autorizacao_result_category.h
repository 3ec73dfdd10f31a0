#pragma once

#include <cstdint>
#include <string_view>

#include "app/servico/status/categoria_base.h"

namespace tovra::app::servico::status {

// Result category "tovra-app-servico-autorizacao".
class autorizacao_result_category final : public velk::core::v6::result::category {
 public:
  static const autorizacao_result_category& instance();

  const char* name() const noexcept override;
  const char* message(int code) const override;

  void create(velk::core::v6::result::stack::item&,
              velk::core::v6::result::code<autorizacao_result_category, 1>) const {}
  void create(velk::core::v6::result::stack::item&,
              velk::core::v6::result::code<autorizacao_result_category, 2>) const {}
  void create(velk::core::v6::result::stack::item&,
              velk::core::v6::result::code<autorizacao_result_category, 3>) const {}
  void create(velk::core::v6::result::stack::item&,
              velk::core::v6::result::code<autorizacao_result_category, 4>) const {}
  void create(velk::core::v6::result::stack::item&,
              velk::core::v6::result::code<autorizacao_result_category, 5>) const {}
  void create(velk::core::v6::result::stack::item&,
              velk::core::v6::result::code<autorizacao_result_category, 6>) const {}
  void create(velk::core::v6::result::stack::item&,
              velk::core::v6::result::code<autorizacao_result_category, 7>) const {}
  void create(velk::core::v6::result::stack::item& item, velk::core::v6::result::code<autorizacao_result_category, 8>,
              std::string_view chave) const {
    item.set_argument("chave", chave);
  }
  void create(velk::core::v6::result::stack::item& item, velk::core::v6::result::code<autorizacao_result_category, 9>,
              std::string_view chave) const {
    item.set_argument("chave", chave);
  }
  void create(velk::core::v6::result::stack::item&,
              velk::core::v6::result::code<autorizacao_result_category, 10>) const {}
  void create(velk::core::v6::result::stack::item& item, velk::core::v6::result::code<autorizacao_result_category, 11>,
              std::string_view chave) const {
    item.set_argument("chave", chave);
  }
  void create(velk::core::v6::result::stack::item& item, velk::core::v6::result::code<autorizacao_result_category, 12>,
              std::string_view versao) const {
    item.set_argument("versao", versao);
  }
  // 13 to 17: a value the request gives differs from the document's own
  // (its key, series, number, numeric code, emission date).
  template <int valor>
  requires(valor >= 13 && valor <= 17) void create(velk::core::v6::result::stack::item& item,
                                                   velk::core::v6::result::code<autorizacao_result_category, valor>,
                                                   std::string_view requisicao, std::string_view xml) const {
    item.set_argument("requisicao", requisicao);
    item.set_argument("xml", xml);
  }
  // An authorised document whose distribution XML is still not stored.
  void create(velk::core::v6::result::stack::item& item, velk::core::v6::result::code<autorizacao_result_category, 18>,
              std::string_view chave) const {
    item.set_argument("chave", chave);
  }

 private:
  autorizacao_result_category() = default;
};

}  // namespace tovra::app::servico::status
