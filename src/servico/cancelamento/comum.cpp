#include <string>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/detail/documento.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/geral_result_category.h"
#include "db/connections.h"
#include "servico/pilha.h"
#include "servico/cancelamento/detail.h"
#include "velk/core/converter.h"
#include "velk/core/converter_result_category.h"
#include "velk/core/text_formatter.h"
#include "velk/xml/document.h"

namespace tovra::app::servico::detail {

namespace {
const auto& categoria = log::categoria::servico_cancelar;
}

velk::core::v6::optional<repository::entity::empresa> carregar_empresa_cancelamento(const velk::erp::v10::cnpj& cnpj,
                                                                                    velk::core::v6::result::stack& s) {
  TOVRA::Sql::Error erro;
  auto& db = database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    detail::substituir<app::status::geral_result_category, 2>(s, erro);
    log::error_sql_chave_cnpj(categoria, "Falha ao conectar com o banco de dados", erro, "", cnpj);
    return {};
  }
  auto empresa = repository::entity::empresa::obter_por_cnpj(db, cnpj, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(categoria,
                                velk::core::v6::text_formatter::format(
                                    "Falha ao carregar dados da empresa {0} do banco de dados", cnpj.to_string()),
                                s, "", cnpj);
    return {};
  }
  if (!empresa) {
    detail::substituir<servico::status::geral_result_category, 1>(s, cnpj);
    velk::log::v6::error(categoria, "Empresa {0} não cadastrada no servidor", cnpj.to_string())
            .add_argument("cnpj", cnpj.to_string())
        << velk::log::v6::flush;
    return {};
  }
  if (!fuso_horario_valido(*empresa)) {
    detail::substituir<servico::status::geral_result_category, 9>(s, empresa->get_cnpj());
    velk::log::v6::error(categoria, "Empresa {0} está com fuso horário inválido", cnpj.to_string())
            .add_argument("cnpj", cnpj.to_string())
        << velk::log::v6::flush;
    return {};
  }
  return empresa;
}

velk::core::v6::byte_array xml_para_bytes(const velk::xml::v6::element& elemento, velk::core::v6::result::stack& s) {
  velk::xml::v6::document documento;
  if (!documento.append_node(elemento, s)) {
    log::error_stack(categoria, "Falha ao construir documento", s);
    return {};
  }
  return documento.save(s);
}

bool texto_chave(const velk::erp::v10::erfb::chave_acesso& chave, std::string& texto,
                 velk::core::v6::result::stack& s) {
  const int status = velk::core::v6::make_text(chave, texto);
  if (status == velk::core::v6::converter_ok) return true;
  if (status == velk::core::v6::converter_invalid_parameter)
    velk::core::v6::result::push<velk::core::v6::converter_result_category, 1>(s);
  else
    velk::core::v6::result::push<velk::core::v6::converter_result_category, 2>(s);
  return false;
}

bool validar_justificativa(const std::string& justificativa, velk::core::v6::result::stack& s) {
  // The event is built as the cancellation builds it, whose checks begin
  // with the justification; a protocol of the right form stands in for the
  // document's, known only when the document is cancelled.
  constexpr std::uint64_t protocolo_de_forma_valida = 100000000000000ULL;
  (void)velk::erp::v10::erfb::nfe::sefaz_data::requisicao::cancelamento::from_data(justificativa,
                                                                                   protocolo_de_forma_valida, s);
  return !s.failed();
}

}  // namespace tovra::app::servico::detail
