#include "ambiente.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "support/temp_dir.h"
#include "velk/core/result.h"
#include "velk/log/backend.h"
#include "velk/log/capturing.h"

namespace tovra::test::backup {

namespace fs = std::filesystem;

namespace {

struct diretorios {
  temp_dir raiz{"tovra-backup-test"};
  fs::path configuracao = raiz / "etc";
  fs::path temporario = raiz / "tmp";
  diretorios() {
    fs::create_directory(configuracao);
    fs::create_directory(temporario);
    ::setenv("TOVRA_CONFIG_DIR", configuracao.c_str(), 1);
    ::setenv("TMPDIR", temporario.c_str(), 1);
  }
};

diretorios& obter() {
  static diretorios d;
  return d;
}

// Before main: nothing may resolve these directories earlier.
[[maybe_unused]] const bool iniciado = (obter(), true);

void gravar(const fs::path& caminho, const velk::core::v6::byte_array& bytes) {
  write_file(caminho, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 0600);
}

}  // namespace

const fs::path& diretorio_configuracao() { return obter().configuracao; }
const fs::path& diretorio_temporario() { return obter().temporario; }

void gravar_backup_json(const std::string& diretorio, const std::vector<velk::core::v6::time>& horarios, bool externo) {
  configuration::type::backup b;
  b.set_realizado_externamente(externo);
  b.set_diretorio(diretorio);
  b.set_horarios(horarios);
  gravar(diretorio_configuracao() / "backup.json", configuration::type::backup::gerar(b).value());
}

void gravar_database_json(const configuration::type::database& bancos) {
  gravar(diretorio_configuracao() / "database.json", configuration::type::database::gerar(bancos).value());
}

configuration::type::database bancos_ficticios() {
  configuration::type::database_connection principal;
  principal.set_host("127.0.0.1");
  principal.set_port(3306);
  principal.set_name("tovra_principal");
  principal.set_user("tovra");
  principal.set_password("x");
  auto xml = principal;
  xml.set_name("tovra_xml");
  xml.set_database_type(configuration::database_type::xml);
  configuration::type::database d;
  d.set_main_database(principal);
  d.set_xml_database(xml);
  return d;
}

path_substituto::path_substituto(bool sem_sistema) {
  std::string modelo = (diretorio_temporario() / "bin-XXXXXX").string();
  if (::mkdtemp(modelo.data()) == nullptr) throw std::runtime_error("mkdtemp");
  dir_ = modelo;
  const char* atual = std::getenv("PATH");
  path_anterior_ = atual ? atual : "";
  const std::string novo = sem_sistema ? dir_.string() : dir_.string() + ":" + path_anterior_;
  ::setenv("PATH", novo.c_str(), 1);
}

path_substituto::~path_substituto() {
  ::setenv("PATH", path_anterior_.c_str(), 1);
  std::error_code e;
  fs::remove_all(dir_, e);
}

void path_substituto::programa(const std::string& nome, const std::string& corpo) const {
  write_file(dir_ / nome, "#!/bin/sh\n" + corpo + "\n", 0700);
}

void path_substituto::do_sistema(const std::string& nome) const {
  for (const char* d : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    if (fs::exists(fs::path(d) / nome)) {
      fs::create_symlink(fs::path(d) / nome, dir_ / nome);
      return;
    }
  }
  throw std::runtime_error("no " + nome);
}

std::vector<std::string> temporarios(const std::string& prefixo) {
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(diretorio_temporario())) {
    const std::string nome = e.path().filename().string();
    if (nome.rfind(prefixo, 0) == 0) nomes.push_back(nome);
  }
  return nomes;
}

std::vector<velk::log::v6::record> linhas(const std::string& mensagem) {
  std::vector<velk::log::v6::record> out;
  for (auto& r : velk::log::v6::capturing::get_records())
    if (r.message == mensagem) out.push_back(r);
  return out;
}

std::string campo(const velk::log::v6::record& r, const std::string& nome) {
  for (const auto& f : r.fields)
    if (f.name == nome) return f.value;
  return "<ausente>";
}

void capturar(bool ligado) {
  velk::core::v6::result::stack s;
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, ligado, s);
  velk::log::v6::capturing::clear();
}

}  // namespace tovra::test::backup
