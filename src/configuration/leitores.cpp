#include "configuration/leitores.h"

#include <limits>

#include "configuration/error.h"
#include "velk/configuration/parser/error.h"
#include "velk/core/converter.h"
#include "velk/core/converter_result_category.h"
#include "velk/core/result.h"

namespace tovra::configuration {

namespace core = velk::core::v6;
namespace json = velk::json::v6;
namespace perr = velk::configuration::v5::parser::error;

core::error tipo_errado(std::string_view caminho) {
  return perr::make_invalid_value(std::string(caminho), perr::invalid_value::wrong_type);
}

std::string caminho_membro(std::string_view pai, std::string_view nome) {
  std::string c;
  c.reserve(pai.size() + 1 + nome.size());
  c.append(pai).append(".").append(nome);
  return c;
}

std::string caminho_elemento(std::string_view pai, std::size_t indice) {
  std::string c(pai);
  c.append("[").append(std::to_string(indice)).append("]");
  return c;
}

core::expected<const json::value*> obter_membro_opcional(std::string_view pai, std::string_view nome,
                                                         const json::value& valor_pai) {
  const json::object* objeto = valor_pai.get_object();
  if (objeto == nullptr) return tipo_errado(pai);
  const std::size_t vezes = objeto->count(nome);
  if (vezes > 1) return perr::make_invalid_value(caminho_membro(pai, nome), perr::invalid_value::repeated);
  return objeto->find(nome);
}

core::expected<const json::value*> obter_membro(std::string_view pai, std::string_view nome,
                                                const json::value& valor_pai) {
  auto membro = obter_membro_opcional(pai, nome, valor_pai);
  if (!membro) return membro.get_error();
  if (membro.value() == nullptr) return perr::make_field_not_found(caminho_membro(pai, nome));
  return membro.value();
}

core::expected<std::uint32_t> converter_inteiro(std::string_view caminho, const json::value& valor) {
  const json::number* numero = valor.get_number();
  if (numero == nullptr) return tipo_errado(caminho);
  const auto inteiro = numero->get_integer();
  if (!inteiro || *inteiro < 0 || *inteiro > std::numeric_limits<std::uint32_t>::max())
    return perr::make_invalid_value(std::string(caminho), perr::invalid_value::bad_number);
  return static_cast<std::uint32_t>(*inteiro);
}

core::expected<std::int32_t> converter_inteiro_32(std::string_view caminho, const json::value& valor) {
  const json::number* numero = valor.get_number();
  if (numero == nullptr) return tipo_errado(caminho);
  const auto inteiro = numero->get_integer();
  if (!inteiro || *inteiro < std::numeric_limits<std::int32_t>::min() ||
      *inteiro > std::numeric_limits<std::int32_t>::max())
    return perr::make_invalid_value(std::string(caminho), perr::invalid_value::bad_number);
  return static_cast<std::int32_t>(*inteiro);
}

core::expected<std::string> converter_texto(std::string_view caminho, const json::value& valor) {
  const json::string* texto = valor.get_string();
  if (texto == nullptr) return tipo_errado(caminho);
  return texto->get_text();
}

core::expected<kind> converter_kind(std::string_view caminho, const json::value& valor) {
  const json::string* texto = valor.get_string();
  if (texto == nullptr) return tipo_errado(caminho);
  kind k{};
  if (from_chars(k, texto->get_text()) != 0) return core::make_error(error::unsupported_kind{});
  return k;
}

core::expected<std::vector<core::time>> converter_lista_horarios(std::string_view caminho, const json::value& valor) {
  const json::array* lista = valor.get_array();
  if (lista == nullptr) return tipo_errado(caminho);
  std::vector<core::time> horarios;
  horarios.reserve(lista->size());
  for (std::size_t i = 0; i < lista->size(); ++i) {
    const std::string c = caminho_elemento(caminho, i);
    const json::string* texto = lista->get(i).get_string();
    if (texto == nullptr) return tipo_errado(c);
    core::time horario;
    if (core::from_text(horario, texto->get_text()) != 0)
      return perr::make_invalid_value(c, perr::invalid_value::bad_text);
    horarios.push_back(horario);
  }
  return horarios;
}

core::expected<tipo_servico> converter_tipo_servico(std::string_view caminho, const json::value& valor) {
  const json::string* texto = valor.get_string();
  if (texto == nullptr) return tipo_errado(caminho);
  tipo_servico servico{};
  if (from_chars(servico, texto->get_text()) != 0)
    return core::make_error(error::parsing_failure(error::parsing_failure::bad_value, std::string(caminho)));
  return servico;
}

core::expected<std::uint32_t> obter_inteiro(std::string_view pai, std::string_view nome, const json::value& valor_pai) {
  auto membro = obter_membro(pai, nome, valor_pai);
  if (!membro) return membro.get_error();
  return converter_inteiro(caminho_membro(pai, nome), *membro.value());
}

core::expected<std::uint32_t> obter_porta(std::string_view pai, std::string_view nome, const json::value& valor_pai) {
  auto porta = obter_inteiro(pai, nome, valor_pai);
  if (!porta) return porta.get_error();
  if (porta.value() > maior_porta)
    return perr::make_invalid_value(caminho_membro(pai, nome), perr::invalid_value::bad_number);
  return porta.value();
}

core::expected<bool> obter_booleano(std::string_view pai, std::string_view nome, const json::value& valor_pai) {
  auto membro = obter_membro(pai, nome, valor_pai);
  if (!membro) return membro.get_error();
  const json::boolean* b = membro.value()->get_boolean();
  if (b == nullptr) return tipo_errado(caminho_membro(pai, nome));
  return b->get_bool();
}

core::expected<std::string> obter_texto(std::string_view pai, std::string_view nome, const json::value& valor_pai) {
  auto membro = obter_membro(pai, nome, valor_pai);
  if (!membro) return membro.get_error();
  return converter_texto(caminho_membro(pai, nome), *membro.value());
}

core::expected<kind> obter_kind(std::string_view pai, std::string_view nome, const json::value& valor_pai) {
  auto membro = obter_membro(pai, nome, valor_pai);
  if (!membro) return membro.get_error();
  return converter_kind(caminho_membro(pai, nome), *membro.value());
}

core::expected<std::vector<core::time>> obter_lista_horarios(std::string_view pai, std::string_view nome,
                                                             const json::value& valor_pai) {
  auto membro = obter_membro(pai, nome, valor_pai);
  if (!membro) return membro.get_error();
  return converter_lista_horarios(caminho_membro(pai, nome), *membro.value());
}

namespace {

core::expected<documento_lido> ler(const core::byte_array& bytes, kind proprio,
                                   std::initializer_list<std::uint32_t> versoes, bool checar_versao) {
  documento_lido lido;
  core::result::stack rs;
  if (!lido.documento.load(bytes, rs)) {
    // The parser's message, with where it stopped.
    std::string texto = rs.get_message();
    for (const auto& a : rs.get_argument_range())
      if (a.get_name() == "offset") texto += " (offset " + a.get_value() + ")";
    return error::make_general_error(std::move(texto));
  }
  const json::value& raiz = lido.documento.get_value();
  auto versao = obter_inteiro(caminho_raiz, "version", raiz);
  if (!versao) return versao.get_error();
  auto k = obter_kind(caminho_raiz, "kind", raiz);
  if (!k) return k.get_error();
  if (k.value() != proprio) return core::make_error(error::kind_mismatch{});
  lido.versao = versao.value();
  if (checar_versao) {
    bool aceita = false;
    for (auto v : versoes) aceita = aceita || v == lido.versao;
    if (!aceita) return core::make_error(error::unsupported_version(lido.versao));
  }
  return lido;
}

}  // namespace

core::expected<documento_lido> ler_documento(const core::byte_array& bytes, kind proprio,
                                             std::initializer_list<std::uint32_t> versoes) {
  return ler(bytes, proprio, versoes, true);
}

core::expected<documento_lido> ler_documento(const core::byte_array& bytes, kind proprio) {
  return ler(bytes, proprio, {}, false);
}

core::expected<json::object> iniciar_objeto(std::uint32_t versao, kind proprio) {
  std::size_t tamanho = 64;
  std::string texto(tamanho, '\0');
  int r = to_chars(texto.data(), tamanho, proprio);
  if (r == 1) {
    texto.assign(tamanho, '\0');
    r = to_chars(texto.data(), tamanho, proprio);
  }
  if (r != 0) return erro_conversao(r == 1 ? 3 : r);
  texto.resize(tamanho);
  json::object raiz;
  raiz.set_value("version", como_inteiro(versao));
  raiz.set_value("kind", como_texto(std::move(texto)));
  return raiz;
}

core::expected<core::byte_array> salvar(json::object raiz) {
  json::document documento{json::value{std::move(raiz)}};
  core::result::stack rs;
  core::byte_array bytes = documento.save(json::document::format::indented, rs);
  if (rs.failed()) return error::make_general_error(rs.get_message());
  return bytes;
}

core::error erro_conversao(int status) {
  core::result::stack rs;
  core::converter_result_category::push_status(rs, status == 2 ? 2 : 3);
  return error::make_general_error(rs.get_message());
}

json::value como_texto(std::string texto) { return json::value{json::string{std::move(texto)}}; }

json::value como_inteiro(std::int64_t numero) { return json::value{json::number{numero}}; }

json::value como_booleano(bool valor) { return json::value{json::boolean{valor}}; }

}  // namespace tovra::configuration
