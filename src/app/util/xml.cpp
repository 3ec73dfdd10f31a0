#include "app/util/xml.h"

#include "app/util/diretorio_padrao.h"
#include "velk/io/file.h"

namespace tovra::util {

namespace {

constexpr std::string_view declaracoes[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
    "<?xml version=\"1.0\"?>",
};

constexpr std::string_view inicio_erro = "***ERRO AO TENTAR CONVERTER O DOCUMENTO DA RECEITA PARA UM XML***";

// Read, write, create and truncate; owner read and write, group read.
constexpr velk::io::v6::open_mode modo_xml_log{8 | 16 | 1 | 4};
constexpr velk::io::v6::permission_set permissoes_xml_log{1 | 2 | 8};

bool nome_simples(std::string_view nome) {
  return !nome.empty() && nome.find('/') == std::string_view::npos && nome.find('\0') == std::string_view::npos &&
         nome != "." && nome != "..";
}

}  // namespace

velk::core::v6::byte_array remover_declaracao_xml(const velk::core::v6::byte_array& xml) {
  std::string_view texto = xml.to_string_view();
  for (std::string_view declaracao : declaracoes) {
    if (!texto.starts_with(declaracao)) continue;
    std::size_t inicio = declaracao.size();
    while (inicio < texto.size() &&
           (texto[inicio] == '\r' || texto[inicio] == '\n' || texto[inicio] == '\t' || texto[inicio] == ' '))
      ++inicio;
    return velk::core::v6::byte_array(texto.substr(inicio));
  }
  return xml;
}

velk::core::v6::byte_array texto_erro_conversao_xml(const velk::core::v6::result::stack& stack) {
  std::string texto(inicio_erro);
  for (const auto& item : stack) {
    texto += '\n';
    texto += item.get_message();
    for (const auto& argumento : item.get_arguments()) {
      texto += argumento.get_name();
      texto += ": ";
      texto += argumento.get_value();
      texto += '\n';
    }
  }
  return velk::core::v6::byte_array(texto);
}

bool salvar_xml_log(std::string_view nome_base, const velk::core::v6::byte_array& xml, std::string& caminho) {
  if (!nome_simples(nome_base)) return false;
  std::string nome(nome_base);
  nome += ".xml";
  velk::io::v6::path destino(get_standard_file_path(standard_directory::xmllog, nome));
  auto arquivo = velk::io::v6::file::open(destino, modo_xml_log, permissoes_xml_log);
  if (!arquivo.has_value()) return false;
  caminho = arquivo.value().get_path().to_string();
  arquivo.value().write(xml);
  arquivo.value().close();
  return true;
}

bool salvar_xml_log(std::string_view nome_base, const velk::xml::v6::document& xml, std::string& caminho) {
  velk::core::v6::result::stack stack;
  auto bytes = xml.save(stack);
  if (stack.failed()) return salvar_xml_log(nome_base, texto_erro_conversao_xml(stack), caminho);
  return salvar_xml_log(nome_base, bytes, caminho);
}

bool salvar_xml_log(std::string_view nome_base, const velk::xml::v6::element& xml, std::string& caminho) {
  velk::core::v6::result::stack stack;
  velk::xml::v6::document documento;
  if (!documento.append_node(xml, stack) || stack.failed())
    return salvar_xml_log(nome_base, texto_erro_conversao_xml(stack), caminho);
  return salvar_xml_log(nome_base, documento, caminho);
}

}  // namespace tovra::util
