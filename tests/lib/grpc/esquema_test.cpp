// Walks the generated descriptor pool and compares every .proto file of both
// gRPC APIs with the tables in esquema_atual.txt and esquema_legado.txt.
// Existing clients are compiled against these schemas: a swapped field number,
// a plain type where a wrapper belongs or a method out of order breaks them
// without any error on our side.

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "support/paths.h"

namespace {

namespace pb = google::protobuf;

const std::filesystem::path& raiz_fonte = tovra::test::source_dir();

// "tovra.grpc.data.Decimal" in package "tovra.grpc.data" -> "Decimal".
std::string nome_relativo(const std::string& nome_completo, const std::string& pacote) {
  if (!pacote.empty() && nome_completo.rfind(pacote + ".", 0) == 0) {
    return nome_completo.substr(pacote.size() + 1);
  }
  return nome_completo;
}

std::string nome_tipo(const pb::FieldDescriptor& campo) {
  if (campo.is_map()) {
    const auto* entrada = campo.message_type();
    return "map<" + nome_tipo(*entrada->map_key()) + "," + nome_tipo(*entrada->map_value()) + ">";
  }
  switch (campo.type()) {
    case pb::FieldDescriptor::TYPE_MESSAGE:
      return campo.message_type()->full_name();
    case pb::FieldDescriptor::TYPE_ENUM:
      return campo.enum_type()->full_name();
    default:
      return campo.type_name();
  }
}

// Options other than the ones the schema uses on purpose show up in the
// description, so that the comparison catches them.
template <class Opcoes>
bool tem_outras_opcoes(Opcoes opcoes) {
  if constexpr (requires { opcoes.clear_deprecated(); }) {
    opcoes.clear_deprecated();
  }
  return opcoes.ByteSizeLong() != 0;
}

void descrever_enum(const pb::EnumDescriptor& tipo, const std::string& pacote, std::ostream& saida) {
  saida << "enum " << nome_relativo(tipo.full_name(), pacote);
  if (tem_outras_opcoes(tipo.options())) {
    saida << " options";
  }
  saida << '\n';
  for (int i = 0; i < tipo.value_count(); ++i) {
    const auto& valor = *tipo.value(i);
    saida << "  " << valor.number() << ' ' << valor.name();
    if (valor.options().deprecated()) {
      saida << " deprecated";
    }
    if (tem_outras_opcoes(valor.options())) {
      saida << " options";
    }
    saida << '\n';
  }
}

void descrever_mensagem(const pb::Descriptor& tipo, const std::string& pacote, std::ostream& saida) {
  saida << "message " << nome_relativo(tipo.full_name(), pacote);
  if (tem_outras_opcoes(tipo.options())) {
    saida << " options";
  }
  if (tipo.extension_range_count() > 0 || tipo.extension_count() > 0) {
    saida << " extensions";
  }
  if (tipo.reserved_range_count() > 0 || tipo.reserved_name_count() > 0) {
    saida << " reserved";
  }
  saida << '\n';
  for (int i = 0; i < tipo.field_count(); ++i) {
    const auto& campo = *tipo.field(i);
    saida << "  " << campo.number() << ' ' << campo.name() << ' ' << nome_tipo(campo);
    if (campo.is_repeated() && !campo.is_map()) {
      saida << " repeated";
    }
    if (campo.has_optional_keyword()) {
      saida << " optional";
    }
    if (const auto* grupo = campo.real_containing_oneof()) {
      saida << " oneof " << grupo->name();
    }
    if (campo.options().deprecated()) {
      saida << " deprecated";
    }
    if (tem_outras_opcoes(campo.options())) {
      saida << " options";
    }
    if (campo.has_json_name()) {
      saida << " json_name=" << campo.json_name();
    }
    if (campo.is_repeated() && campo.is_packable() && !campo.is_packed()) {
      saida << " unpacked";
    }
    saida << '\n';
  }
  for (int i = 0; i < tipo.enum_type_count(); ++i) {
    descrever_enum(*tipo.enum_type(i), pacote, saida);
  }
  for (int i = 0; i < tipo.nested_type_count(); ++i) {
    const auto& aninhada = *tipo.nested_type(i);
    if (!aninhada.options().map_entry()) {
      descrever_mensagem(aninhada, pacote, saida);
    }
  }
}

// The file in the same text form as the tables.
std::string descrever_arquivo(const pb::FileDescriptor& arquivo) {
  std::ostringstream saida;
  const std::string& pacote = arquivo.package();
  saida << "file " << arquivo.name() << '\n';
  if (arquivo.syntax() != pb::FileDescriptor::SYNTAX_PROTO3) {
    saida << "syntax " << pb::FileDescriptor::SyntaxName(arquivo.syntax()) << '\n';
  }
  saida << "package " << pacote << '\n';
  for (int i = 0; i < arquivo.dependency_count(); ++i) {
    saida << "import " << arquivo.dependency(i)->name() << '\n';
  }
  if (arquivo.extension_count() > 0) {
    saida << "extensions\n";
  }
  for (int i = 0; i < arquivo.enum_type_count(); ++i) {
    descrever_enum(*arquivo.enum_type(i), pacote, saida);
  }
  for (int i = 0; i < arquivo.message_type_count(); ++i) {
    descrever_mensagem(*arquivo.message_type(i), pacote, saida);
  }
  for (int i = 0; i < arquivo.service_count(); ++i) {
    const auto& servico = *arquivo.service(i);
    saida << "service " << servico.name();
    if (tem_outras_opcoes(servico.options())) {
      saida << " options";
    }
    saida << '\n';
    for (int j = 0; j < servico.method_count(); ++j) {
      const auto& metodo = *servico.method(j);
      saida << "  /" << servico.full_name() << '/' << metodo.name() << ' '
            << (metodo.client_streaming() ? "stream " : "") << metodo.input_type()->full_name() << " -> "
            << (metodo.server_streaming() ? "stream " : "") << metodo.output_type()->full_name();
      if (tem_outras_opcoes(metodo.options())) {
        saida << " options";
      }
      saida << '\n';
    }
  }
  return saida.str();
}

// Table text -> one block per file, keyed by its path; '#' lines and blank
// lines are not part of a block.
std::map<std::string, std::string> ler_tabela(const std::filesystem::path& caminho) {
  std::ifstream entrada{caminho};
  EXPECT_TRUE(entrada) << caminho;
  std::map<std::string, std::string> blocos;
  std::string linha;
  std::string atual;
  while (std::getline(entrada, linha)) {
    if (linha.empty() || linha.front() == '#') {
      continue;
    }
    if (linha.rfind("file ", 0) == 0) {
      atual = linha.substr(5);
      EXPECT_FALSE(blocos.contains(atual)) << "repeated in the table: " << atual;
    }
    EXPECT_FALSE(atual.empty()) << "line outside a file block: " << linha;
    blocos[atual] += linha + '\n';
  }
  return blocos;
}

std::map<std::string, std::string> tabela_completa() {
  const auto dir = raiz_fonte / "tests/lib/grpc";
  auto blocos = ler_tabela(dir / "esquema_atual.txt");
  for (auto& [nome, texto] : ler_tabela(dir / "esquema_legado.txt")) {
    EXPECT_TRUE(blocos.emplace(nome, std::move(texto)).second) << "in both tables: " << nome;
  }
  return blocos;
}

TEST(esquema_grpc, cada_arquivo_confere_com_a_tabela) {
  const auto esperado = tabela_completa();
  ASSERT_EQ(esperado.size(), 158u);
  const auto* pool = pb::DescriptorPool::generated_pool();
  for (const auto& [nome, texto] : esperado) {
    const auto* arquivo = pool->FindFileByName(nome);
    if (arquivo == nullptr) {
      ADD_FAILURE() << "not in the generated pool: " << nome;
      continue;
    }
    EXPECT_EQ(descrever_arquivo(*arquivo), texto);
  }
}

TEST(esquema_grpc, arvore_de_proto_e_a_da_tabela) {
  std::set<std::string> em_disco;
  const auto raiz = raiz_fonte / "src/lib/grpc";
  for (const auto& entrada : std::filesystem::recursive_directory_iterator(raiz / "tovra")) {
    if (entrada.is_regular_file() && entrada.path().extension() == ".proto") {
      em_disco.insert(entrada.path().lexically_relative(raiz).generic_string());
    }
  }
  std::set<std::string> na_tabela;
  for (const auto& [nome, texto] : tabela_completa()) {
    na_tabela.insert(nome);
  }
  EXPECT_EQ(em_disco, na_tabela);
}

// Every file is proto3 and sets java_package and no other file option; the
// current API's java_package ends with the file's own package.
TEST(esquema_grpc, opcoes_de_arquivo) {
  const auto* pool = pb::DescriptorPool::generated_pool();
  for (const auto& [nome, texto] : tabela_completa()) {
    const auto* arquivo = pool->FindFileByName(nome);
    ASSERT_NE(arquivo, nullptr) << nome;
    const auto& opcoes = arquivo->options();
    EXPECT_EQ(arquivo->syntax(), pb::FileDescriptor::SYNTAX_PROTO3) << nome;
    EXPECT_TRUE(opcoes.has_java_package()) << nome;
    auto outras = opcoes;
    outras.clear_java_package();
    EXPECT_EQ(outras.ByteSizeLong(), 0u) << nome;
    const std::string& java = opcoes.java_package();
    if (nome.rfind("tovra/grpc/", 0) == 0) {
      const std::string sufixo = "." + arquivo->package();
      EXPECT_TRUE(java.size() > sufixo.size() && java.compare(java.size() - sufixo.size(), sufixo.size(), sufixo) == 0)
          << nome << ": " << java;
    } else {
      EXPECT_NE(java.find('.'), std::string::npos) << nome << ": " << java;
    }
  }
}

}  // namespace
