#include "servico/xml/comum.h"

#include <string>

#include "app/log/log.h"
#include "app/servico/status/geral_result_category.h"
#include "velk/core/converter_result_category.h"
#include "velk/core/text_formatter.h"
#include "velk/log/logger.h"

namespace tovra::app::servico::detail {

bool ler_chave(std::string_view texto, velk::erp::v10::erfb::chave_acesso& chave, velk::core::v6::result::stack& s) {
  using velk::core::v6::converter_result_category;
  const int conversao = velk::core::v6::from_text(chave, texto);
  if (conversao == velk::core::v6::converter_ok) return true;
  if (conversao == velk::core::v6::converter_invalid_parameter)
    substituir<converter_result_category, 1>(s);
  else
    substituir<converter_result_category, 2>(s);
  return false;
}

velk::core::v6::optional<repository::entity::empresa> carregar_empresa(TOVRA::Sql::Database& db,
                                                                       const velk::erp::v10::cnpj& cnpj,
                                                                       const velk::log::v6::category& categoria,
                                                                       const textos_empresa& textos,
                                                                       velk::core::v6::result::stack& s) {
  using velk::core::v6::text_formatter;
  const std::string texto = cnpj.to_string();
  auto empresa = repository::entity::empresa::obter_por_cnpj(db, cnpj, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(categoria, text_formatter::format(textos.falha_consulta, texto), s, "", cnpj);
    return {};
  }
  if (!empresa) {
    substituir<status::geral_result_category, 1>(s, cnpj);
    auto linha = velk::log::v6::error(categoria, text_formatter::format(textos.ausente, texto));
    linha.add_argument(textos.campo_cnpj, texto);
    linha << velk::log::v6::flush;
  }
  return empresa;
}

}  // namespace tovra::app::servico::detail
