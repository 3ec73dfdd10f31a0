#pragma once

#include <QString>

#include <string>

#include "velk/core/converter.h"
#include "velk/core/converter_result_category.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/erfb/chave_acesso.h"

namespace tovra::repository::entity::detail {

// The key's 44 digits for a statement. A key the converter cannot write (an
// empty one) pushes the converter's code, 1 or 2, and gives no text.
inline velk::core::v6::optional<QString> texto_chave(const velk::erp::v10::erfb::chave_acesso& chave,
                                                     velk::core::v6::result::stack& stack) {
  std::string texto;
  const int status = velk::core::v6::make_text(chave, texto);
  if (status != velk::core::v6::converter_ok) {
    velk::core::v6::converter_result_category::push_status(stack, status);
    return {};
  }
  return QString::fromLatin1(texto.data(), static_cast<int>(texto.size()));
}

}  // namespace tovra::repository::entity::detail
