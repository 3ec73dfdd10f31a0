#include "servico/backup/execucao.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>
#include <utility>

#include "app/chamada/processadores.h"
#include "app/log/categorias.h"
#include "app/log/log.h"
#include "configuration/arquivo.h"
#include "configuration/kind.h"
#include "configuration/type/database.h"
#include "db/connections.h"
#include "sql/error.h"
#include "servico/backup/processo.h"
#include "servico/relogio.h"
#include "velk/core/text_formatter.h"
#include "velk/io/private_file.h"
#include "velk/log/logger.h"

namespace tovra::app::backup {

namespace {

namespace fs = std::filesystem;
using velk::core::v6::text_formatter;
using velk::log::v6::flush;

const auto& categoria = log::categoria::backup;

std::atomic<bool> backup_em_andamento{false};

std::mutex mutex_limites;
limites_backup limites_atuais;

// A directory made with mkdtemp (mode 0700), removed with its content. It
// is locked while it lives, so that a later run tells what a killed run
// left (unlocked) from what a run in progress uses, here or in another
// server of this user.
class diretorio_privado {
 public:
  explicit diretorio_privado(const std::string& modelo) {
    // A run that cleans up may take a new directory before it is locked;
    // then another is made.
    for (int tentativa = 0; tentativa < 3 && caminho_.empty(); ++tentativa) {
      std::string caminho = modelo;
      if (::mkdtemp(caminho.data()) == nullptr) return;
      const int fd = ::open(caminho.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat aberto {};
      struct stat atual {};
      if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &aberto) == 0 && ::lstat(caminho.c_str(), &atual) == 0 &&
          aberto.st_dev == atual.st_dev && aberto.st_ino == atual.st_ino) {
        caminho_ = std::move(caminho);
        trava_ = fd;
      } else {
        ::close(fd);
      }
    }
  }
  ~diretorio_privado() {
    if (caminho_.empty()) return;
    std::error_code erro;
    fs::remove_all(caminho_, erro);
    ::close(trava_);
  }
  diretorio_privado(const diretorio_privado&) = delete;
  diretorio_privado& operator=(const diretorio_privado&) = delete;

  bool criado() const { return !caminho_.empty(); }
  const std::string& caminho() const { return caminho_; }

 private:
  std::string caminho_;
  int trava_ = -1;
};

// A name diretorio_privado gives from `prefixo`: six letters or digits after it.
bool nome_privado(const std::string& nome, const std::string& prefixo) {
  if (nome.size() != prefixo.size() + 6 || nome.compare(0, prefixo.size(), prefixo) != 0) return false;
  return std::all_of(nome.begin() + static_cast<std::ptrdiff_t>(prefixo.size()), nome.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes the directories of `pai` named by diretorio_privado from `prefixo`
// that a killed run left: real directories (no links), this user's, that no
// run holds locked.
void remover_restos(const std::string& pai, const std::string& prefixo) {
  std::error_code erro;
  for (fs::directory_iterator it(pai, erro), fim; !erro && it != fim; it.increment(erro)) {
    const std::string nome = it->path().filename().string();
    if (!nome_privado(nome, prefixo)) continue;
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat aberto {};
    if (::fstat(fd, &aberto) == 0 && aberto.st_ino == info.st_ino && aberto.st_dev == info.st_dev &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      std::error_code remocao;
      fs::remove_all(it->path(), remocao);
      velk::log::v6::warning(log::categoria::backup, "Removidos os arquivos de um backup interrompido: {0}",
                             it->path().string())
              .add_argument("path", it->path().string())
          << velk::log::v6::flush;
    }
    ::close(fd);
  }
}

std::string modelo_temporario(const char* prefixo) {
  return (QDir::tempPath() + QLatin1Char('/')).toStdString() + prefixo + "XXXXXX";
}

constexpr const char* prefixo_dumps = "tovra-backup-";
constexpr const char* prefixo_opcoes = "tovra-mysqldump-";
constexpr const char* prefixo_compactacao = ".tovra-zip-";

// The first lines of a program's error output for its failure line: at most
// 5 lines and 1024 bytes, one line of valid UTF-8 without control
// characters, and never `segredo`.
std::string primeiras_linhas(const std::string& erros, const std::string& segredo) {
  std::string texto = erros;
  if (!segredo.empty()) {
    for (std::size_t p = 0; (p = texto.find(segredo, p)) != std::string::npos; p += 8)
      texto.replace(p, segredo.size(), "********");
  }
  std::string out;
  int linhas = 0;
  std::size_t inicio = 0;
  while (inicio < texto.size() && linhas < 5) {
    std::size_t fim = texto.find('\n', inicio);
    if (fim == std::string::npos) fim = texto.size();
    std::string linha = texto.substr(inicio, fim - inicio);
    inicio = fim + 1;
    for (char& c : linha) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    while (!linha.empty() && linha.back() == ' ') linha.pop_back();
    if (linha.empty()) continue;
    if (!out.empty()) out += " | ";
    out += linha;
    ++linhas;
  }
  if (out.size() > 1024) out.resize(1024);
  // A cut in the middle of a character, or bytes that were never UTF-8, become U+FFFD.
  return QString::fromUtf8(out.data(), static_cast<int>(out.size())).toStdString();
}

// The error output, when there is some, as a field of a failure line.
velk::log::v6::logger& com_erros(velk::log::v6::logger& linha, const std::string& erros) {
  if (!erros.empty()) linha.add_argument("error_output", erros);
  return linha;
}

void erro_banco(const std::string& mensagem, const std::string& banco, const std::string& erros = {}) {
  auto linha = velk::log::v6::error(categoria, mensagem);
  linha.add_argument("database", banco);
  com_erros(linha, erros) << flush;
}

// MySQL's option-file quoting: inside double quotes a backslash escapes the
// next character, so the password arrives unchanged whatever it holds.
std::string valor_opcao(const std::string& senha) {
  std::string texto = "\"";
  for (const char c : senha) {
    switch (c) {
      case '\\':
        texto += "\\\\";
        break;
      case '"':
        texto += "\\\"";
        break;
      case '\n':
        texto += "\\n";
        break;
      case '\r':
        texto += "\\r";
        break;
      case '\t':
        texto += "\\t";
        break;
      default:
        texto += c;
    }
  }
  return texto + "\"";
}

bool dump_completo(const std::string& arquivo) {
  std::ifstream entrada(arquivo, std::ios::binary);
  std::string linha;
  while (std::getline(entrada, linha))
    if (linha.find("Dump completed") != std::string::npos) return true;
  return false;
}

// The date of an archive name, from its day, month and two-digit year.
QDate data_do_nome(const std::string& nome) {
  const int dia = std::stoi(nome.substr(5, 2));
  const int mes = std::stoi(nome.substr(7, 2));
  const int ano = 2000 + std::stoi(nome.substr(9, 2));
  return QDate(ano, mes, dia);
}

backup_status terminar(const backup_status& status) {
  definir_status_backup(status);
  backup_em_andamento.store(false);
  return obter_status_backup();
}

}  // namespace

void definir_limites_backup(const limites_backup& limites) {
  std::lock_guard<std::mutex> trava(mutex_limites);
  limites_atuais = limites;
}

limites_backup obter_limites_backup() {
  std::lock_guard<std::mutex> trava(mutex_limites);
  return limites_atuais;
}

velk::core::v6::datetime agora_local() {
  const std::int64_t ms = servico::relogio::agora_ms();
  const auto segundos = static_cast<std::time_t>(ms / 1000);
  // The zone is read again each time, as cron does: a host moved to another
  // zone schedules by its new clock without a restart.
  ::tzset();
  std::tm partes{};
  const std::int32_t fuso =
      ::localtime_r(&segundos, &partes) != nullptr ? static_cast<std::int32_t>(partes.tm_gmtoff) : 0;
  return velk::core::v6::datetime::from_milliseconds_since_epoch(ms, fuso);
}

std::string nome_arquivo_backup(const velk::core::v6::datetime& quando) {
  const auto& d = quando.get_date();
  const auto& t = quando.get_time();
  std::array<char, 32> texto{};
  std::snprintf(texto.data(), texto.size(), "tovra%02u%02u%02u%02u%02u.zip", unsigned(d.get_day()),
                unsigned(d.get_month()), unsigned(d.get_year() % 100), unsigned(t.get_hour()),
                unsigned(t.get_minute()));
  return texto.data();
}

std::vector<std::string> listar_arquivos_backup(const std::string& diretorio) {
  static const std::regex padrao("tovra[0-9]{10}\\..*", std::regex::icase);
  const std::string base = diretorio.empty() ? std::string(".") : diretorio;
  std::vector<std::pair<std::string, struct timespec>> achados;
  std::error_code erro;
  for (fs::directory_iterator it(base, erro), fim; !erro && it != fim; it.increment(erro)) {
    const std::string nome = it->path().filename().string();
    if (!std::regex_match(nome, padrao)) continue;
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    achados.emplace_back(nome, info.st_mtim);
  }
  std::sort(achados.begin(), achados.end(), [](const auto& a, const auto& b) {
    if (a.second.tv_sec != b.second.tv_sec) return a.second.tv_sec > b.second.tv_sec;
    return a.second.tv_nsec > b.second.tv_nsec;
  });
  std::vector<std::string> nomes;
  for (auto& a : achados) nomes.push_back(std::move(a.first));
  return nomes;
}

std::optional<std::string> verificar_diretorio_backup(const std::string& diretorio) {
  if (diretorio.empty() || diretorio.front() != '/') return std::string("o caminho não é absoluto");
  struct stat info {};
  if (::lstat(diretorio.c_str(), &info) != 0) return std::string(std::strerror(errno));
  if (S_ISLNK(info.st_mode)) return std::string("o caminho é um link simbólico");
  if (!S_ISDIR(info.st_mode)) return std::string("o caminho não é um diretório");
  if (info.st_uid != ::geteuid()) return std::string("o diretório não pertence ao usuário do serviço");
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return std::string("o diretório pode ser alterado pelo grupo ou por outros usuários");
  return std::nullopt;
}

backup_status realizar_backup(const velk::core::v6::datetime& quando,
                              const tovra::configuration::type::backup& config) {
  // A backup waits on its dumps and its archive, programs of their own.
  const tovra::app::chamada::fora_dos_processadores fora;
  bool livre = false;
  if (!backup_em_andamento.compare_exchange_strong(livre, true)) {
    while (backup_em_andamento.load()) std::this_thread::sleep_for(std::chrono::seconds(1));
    return obter_status_backup();
  }
  try {
    // What a killed run left: both databases' dumps in plain text, and a password.
    const std::string temporario = QDir::tempPath().toStdString();
    remover_restos(temporario, prefixo_dumps);
    remover_restos(temporario, prefixo_opcoes);
    const auto caminho = app::configuration::obter_caminho_arquivo(tovra::configuration::kind::database);
    auto bytes = app::configuration::ler_arquivo(caminho);
    if (!bytes) {
      log::error_config(categoria,
                        text_formatter::format("Falha ao ler arquivo de configuração: {0}", caminho.to_string()),
                        bytes.get_error());
      const auto status = terminar({false, bytes.get_error().get_message()});
      velk::log::v6::error(categoria, status.mensagem) << flush;
      return status;
    }
    auto bancos = tovra::configuration::type::database::montar(bytes.value());
    if (!bancos) {
      const auto status = terminar({false, bancos.get_error().get_message()});
      velk::log::v6::error(categoria, status.mensagem) << flush;
      return status;
    }
    const auto principal = bancos.value().main_database();
    const auto xml = bancos.value().xml_database();
    const auto falha_dump = [](const std::string& banco) {
      return terminar({false, text_formatter::format("Não foi possível executar o backup do {0}", banco)});
    };

    const std::string diretorio = config.diretorio().to_string();
    if (const auto motivo = verificar_diretorio_backup(diretorio)) {
      const auto status =
          terminar({false, text_formatter::format("Diretório de backup inválido ({0}): {1}", diretorio, *motivo)});
      velk::log::v6::error(categoria, status.mensagem).add_argument("path", diretorio) << flush;
      return status;
    }

    remover_restos(diretorio, prefixo_compactacao);
    diretorio_privado dumps(modelo_temporario(prefixo_dumps));
    if (!dumps.criado()) {
      erro_banco("Não foi possível criar o diretório temporário do backup", principal.name());
      return falha_dump(principal.name());
    }
    // Both dumps share one directory and the archive takes bare names.
    if (principal.name() == xml.name()) {
      erro_banco("Os bancos principal e xml têm o mesmo nome; os dumps não podem ser separados", xml.name());
      return falha_dump(xml.name());
    }
    for (const auto* banco : {&principal, &xml}) {
      // The dump's connection takes a place of the server's own pool of
      // the database, so that the server stays within its limit.
      const app::database::reserva_de_conexao reserva(banco == &principal ? app::database::banco::principal
                                                                          : app::database::banco::xml);
      if (!reserva) {
        erro_banco(TOVRA::Sql::make_error_code(16).message(), banco->name());
        return falha_dump(banco->name());
      }
      if (banco->port() > 65535 ||
          !gerar_dump(banco->host(), banco->user(), banco->password(), banco->name(),
                      dumps.caminho() + "/" + banco->name(), static_cast<std::uint16_t>(banco->port()))) {
        return falha_dump(banco->name());
      }
    }
    if (!compactar_backup(diretorio, dumps.caminho(), quando))
      return terminar({false, "Não foi possível compactar os arquivos do backup"});
    remover_backups_antigos(diretorio);
    return terminar({true, "Backup realizado com sucesso"});
  } catch (...) {
    backup_em_andamento.store(false);
    throw;
  }
}

bool gerar_dump(const std::string& host, const std::string& usuario, const std::string& senha, const std::string& banco,
                const std::string& arquivo_dump, std::uint16_t porta) {
  // The dumps' directory is private and fresh, so the dump is a new file.
  auto aberto = velk::io::v6::create_private_file(velk::io::v6::path{arquivo_dump});
  if (!aberto) {
    erro_banco("Impossível criar o arquivo dump", banco);
    return false;
  }
  velk::io::v6::descriptor dump = std::move(aberto.value());

  // The password file lives apart from the dumps and only for this dump.
  diretorio_privado opcoes(modelo_temporario(prefixo_opcoes));
  const std::string arquivo_opcoes = opcoes.caminho() + "/opcoes.cnf";
  bool opcoes_gravadas = false;
  if (opcoes.criado()) {
    const std::string conteudo = "[client]\npassword=" + valor_opcao(senha) + "\n";
    auto fd = velk::io::v6::create_private_file(velk::io::v6::path{arquivo_opcoes});
    opcoes_gravadas = fd && velk::io::v6::write_all(fd.value().get(), conteudo.data(), conteudo.size());
  }
  if (!opcoes_gravadas) {
    erro_banco("Não foi possível criar o arquivo de opções do `mysqldump`", banco);
    return false;
  }

  const auto limites = obter_limites_backup();
  processo mysqldump;
  if (!mysqldump.iniciar("mysqldump",
                         {"--defaults-extra-file=" + arquivo_opcoes, "--single-transaction", "--quick", "-h", host,
                          "-P", std::to_string(porta), "-u", usuario, banco},
                         true)) {
    erro_banco(text_formatter::format("Impossível iniciar `mysqldump` para o banco {0}", banco), banco);
    return false;
  }
  velk::log::v6::information(categoria, "O `mysqldump` foi inicializado").add_argument("database", banco) << flush;

  std::array<char, 16384> buffer{};
  bool silencio = false;
  for (;;) {
    const ssize_t n = mysqldump.ler(buffer.data(), buffer.size(), limites.silencio);
    if (n == -1) {
      silencio = true;
      break;
    }
    if (n == 0) break;
    if (n < 0) {
      velk::log::v6::error(categoria, "Não foi possível obter os dados de saída do `mysqldump`")
              .add_argument("database", banco)
              .add_argument("QFileErrorMessage", std::string_view(std::strerror(errno)))
          << flush;
      return false;
    }
    if (!velk::io::v6::write_all(dump.get(), buffer.data(), static_cast<std::size_t>(n))) {
      velk::log::v6::error(categoria, "Não foi possível escrever os dados do backup no arquivo de saída")
              .add_argument("database", banco)
              .add_argument("QFileErrorMessage", std::string_view(std::strerror(errno)))
          << flush;
      return false;
    }
  }

  // The output ended: the child gets the same limit to end as well.
  const fim_processo fim = silencio ? fim_processo{} : mysqldump.aguardar(limites.silencio);
  const auto erros = [&] { return primeiras_linhas(mysqldump.erros(), senha); };
  if (!fim.terminou) {
    mysqldump.matar();
    erro_banco(text_formatter::format("O `mysqldump` ficou {0} milisegundos sem responder",
                                      static_cast<std::int64_t>(limites.silencio.count())),
               banco, erros());
    return false;
  }
  if (fim.sinal) {
    erro_banco("O processo `mysqldump` teve uma finalização inesperada", banco, erros());
    return false;
  }
  if (fim.codigo != 0) {
    auto linha = velk::log::v6::error(categoria, "Processo `mysqldump` finalizado com erros");
    linha.add_argument("database", banco).add_argument("error_code", std::to_string(fim.codigo));
    com_erros(linha, erros()) << flush;
    return false;
  }
  if (!dump_completo(arquivo_dump)) {
    erro_banco(text_formatter::format("Arquivo dump incompleto: {0}", arquivo_dump), banco, erros());
    return false;
  }
  velk::log::v6::information(categoria, "Backup do banco {0} finalizado com sucesso", banco)
          .add_argument("database", banco)
      << flush;
  return true;
}

bool compactar_backup(const std::string& diretorio, const std::string& diretorio_dump,
                      const velk::core::v6::datetime& quando) {
  const std::string nome = nome_arquivo_backup(quando);
  std::error_code erro_fs;
  const std::string arquivo = fs::absolute(fs::path(diretorio) / nome, erro_fs).string();
  const auto erro_zip = [&](const std::string& mensagem, const std::string& erros = {}) {
    auto linha = velk::log::v6::error(categoria, mensagem);
    linha.add_argument("file_path", arquivo).add_argument("temp_path", diretorio_dump);
    com_erros(linha, erros) << flush;
    return false;
  };

  // zip writes into a private directory beside the archive; the result
  // gets mode 0600 before it replaces the archive, so no dump is ever
  // readable by others. An existing archive is updated, as zip would.
  diretorio_privado trabalho((fs::path(arquivo).parent_path() / prefixo_compactacao).string() + "XXXXXX");
  if (!trabalho.criado()) return erro_zip("Não foi possível iniciar o processo de compactação");
  const std::string temporario = trabalho.caminho() + "/" + nome;
  struct stat info {};
  if (::lstat(arquivo.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode) || !fs::copy_file(arquivo, temporario, erro_fs))
      return erro_zip("Não foi possível iniciar o processo de compactação");
  }

  const auto limites = obter_limites_backup();
  processo zip;
  if (!zip.iniciar("zip", {"-jr", temporario, diretorio_dump}, false))
    return erro_zip("Não foi possível iniciar o processo de compactação");
  const fim_processo fim = zip.aguardar(limites.compactacao);
  const auto erros = [&] { return primeiras_linhas(zip.erros(), {}); };
  if (!fim.terminou) {
    zip.matar();
    return erro_zip("Não foi possível finalizar o processo de compactação", erros());
  }
  if (fim.sinal) return erro_zip("O processo `zip` teve uma finalização inesperada", erros());
  if (fim.codigo != 0) {
    auto linha =
        velk::log::v6::error(categoria, "O processo `zip` foi finalizado com o código de erro {0}", fim.codigo);
    linha.add_argument("file_path", arquivo)
        .add_argument("temp_path", diretorio_dump)
        .add_argument("error_code", std::to_string(fim.codigo));
    com_erros(linha, erros()) << flush;
    return false;
  }
  if (::chmod(temporario.c_str(), 0600) != 0 || ::rename(temporario.c_str(), arquivo.c_str()) != 0)
    return erro_zip(text_formatter::format("Não foi possível gravar o arquivo de backup: {0}",
                                           std::string_view(std::strerror(errno))));
  return true;
}

void remover_backups_antigos(const std::string& diretorio, const QDate& hoje) {
  const std::string base = diretorio.empty() ? std::string(".") : diretorio;
  for (const auto& nome : listar_arquivos_backup(diretorio)) {
    const QDate data = data_do_nome(nome);
    if (!data.isValid()) {
      velk::log::v6::warning(categoria, "Não foi possível identificar a data do arquivo {0} para remoção", nome)
              .add_argument("path", diretorio)
              .add_argument("file", nome)
          << flush;
      continue;
    }
    if (data.daysTo(hoje) < 8) continue;
    const std::string caminho = (fs::path(base) / nome).string();
    if (::unlink(caminho.c_str()) != 0) {
      velk::log::v6::error(categoria, "Não foi possível apagar o arquivo `{0}`", nome)
              .add_argument("path", diretorio)
              .add_argument("file", nome)
              .add_argument("error", std::string_view(std::strerror(errno)))
          << flush;
    }
  }
}

void remover_backups_antigos(const std::string& diretorio) {
  // Today by the same clock that names the archives.
  const auto hoje = agora_local().get_date();
  remover_backups_antigos(diretorio, QDate(hoje.get_year(), hoje.get_month(), hoje.get_day()));
}

}  // namespace tovra::app::backup
