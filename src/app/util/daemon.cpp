#include "app/util/daemon.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "app/util/ambiente.h"
#include "velk/io/private_file.h"

namespace tovra::util {

namespace {

constexpr mode_t modo_log = 0640;

std::string texto_erro(const char* etapa, int numero) {
  char buffer[256];
  std::string texto = etapa;
  texto += ": ";
  texto += ::strerror_r(numero, buffer, sizeof buffer);
  return texto;
}

bool falhar_no_terminal(const char* etapa, int numero) {
  std::cerr << texto_erro(etapa, numero) << std::endl;
  return false;
}

void escrever_tudo(int fd, const std::string& texto) { velk::io::v6::write_all(fd, texto.data(), texto.size()); }

bool fechar_descritores_herdados() {
  std::string caminho = "/proc/" + std::to_string(::getpid()) + "/fd";
  DIR* diretorio = ::opendir(caminho.c_str());
  if (diretorio == nullptr) return falhar_no_terminal("opendir", errno);
  int proprio = ::dirfd(diretorio);
  while (dirent* entrada = ::readdir(diretorio)) {
    const char* nome = entrada->d_name;
    if (*nome == '\0' || std::strspn(nome, "0123456789") != std::strlen(nome)) continue;
    int fd = std::atoi(nome);
    if (fd > 2 && fd != proprio) ::close(fd);
  }
  ::closedir(diretorio);
  return true;
}

bool restaurar_sinais() {
  for (int sinal = 1; sinal <= 64; ++sinal) {
    struct sigaction acao {};
    acao.sa_handler = SIG_DFL;
    if (::sigemptyset(&acao.sa_mask) != 0) return falhar_no_terminal("sigemptyset", errno);
    acao.sa_flags = 0;
    if (::sigaction(sinal, &acao, nullptr) != 0 && errno != EINVAL) return falhar_no_terminal("sigaction", errno);
  }
  sigset_t vazio;
  if (::sigemptyset(&vazio) != 0) return falhar_no_terminal("sigemptyset", errno);
  int resultado = ::pthread_sigmask(SIG_SETMASK, &vazio, nullptr);
  if (resultado != 0) return falhar_no_terminal("pthread_sigmask", resultado);
  return true;
}

// Opens a log file of the daemon without following a symbolic link and only
// when it is a regular file of the process's own user; then truncates it
// (unless appending) and gives it its mode, whatever was there before. A
// file of another user is named before any open, which a sticky /tmp may
// refuse with a less telling error.
int abrir_log(const std::string& caminho, bool acrescentar, std::string& motivo) {
  namespace io = velk::io::v6;
  motivo.clear();
  io::private_file_rules regras;
  regras.mode = modo_log;
  regras.exact_mode = false;
  auto fd = io::open_private_file_for_writing(io::path{caminho}, regras,
                                              acrescentar ? io::private_write::append : io::private_write::truncate);
  if (fd) return fd.value().release();
  const auto* e = fd.get_error().get_if<io::private_file_error>();
  if (e->get_fault() == io::private_file_fault::not_regular) {
    motivo = caminho + " is not a regular file; it is left as it is";
  } else if (e->get_fault() == io::private_file_fault::wrong_owner) {
    motivo = caminho + " belongs to another user (uid " + std::to_string(e->get_owner()) + "); it is left as it is";
  } else {
    errno = e->get_error_number();
  }
  return -1;
}

[[noreturn]] void esperar_relato(pid_t intermediario, int leitura) {
  int status = 0;
  while (::waitpid(intermediario, &status, 0) < 0) {
    if (errno == EINTR) continue;
    std::cerr << texto_erro("waitpid", errno) << std::endl;
    std::exit(1);
  }
  std::string relato;
  for (;;) {
    char byte;
    ssize_t lido = ::read(leitura, &byte, 1);
    if (lido < 0) {
      if (errno == EINTR) continue;
      std::cerr << texto_erro("read", errno) << std::endl;
      std::exit(1);
    }
    if (lido == 0) break;
    relato += byte;
  }
  ::close(leitura);
  if (!relato.empty()) std::cout << "Child message: " << relato << std::endl;
  std::exit(0);
}

bool relatar_falha(int escrita, const char* etapa, int numero) {
  escrever_tudo(escrita, texto_erro(etapa, numero));
  ::close(escrita);
  return false;
}

// A refused log file is reported with the reason, any other failure with
// the system's description.
bool relatar_falha_log(int escrita, const char* etapa, const std::string& motivo) {
  if (motivo.empty()) return relatar_falha(escrita, etapa, errno);
  escrever_tudo(escrita, std::string(etapa) + ": " + motivo);
  ::close(escrita);
  return false;
}

}  // namespace

std::string diretorio_relatos_daemon() {
  std::string valor = obter_variavel_ambiente("TOVRA_DAEMON_LOG_DIR");
  if (valor.empty() || valor.front() != '/') return "/tmp";
  return valor;
}

bool daemonize() {
  const std::string diretorio = diretorio_relatos_daemon();
  return daemonize({diretorio + "/tovra_stdout.log", diretorio + "/tovra_stderr.log", false});
}

bool daemonize(const arquivos_daemon& arquivos) {
  if (!fechar_descritores_herdados()) return false;
  if (!restaurar_sinais()) return false;

  int tubo[2];
  if (::pipe2(tubo, O_CLOEXEC) != 0) return falhar_no_terminal("pipe", errno);
  std::cout.flush();
  std::cerr.flush();

  pid_t primeiro = ::fork();
  if (primeiro < 0) {
    int numero = errno;
    ::close(tubo[0]);
    ::close(tubo[1]);
    return falhar_no_terminal("fork (parent)", numero);
  }
  if (primeiro > 0) {
    ::close(tubo[1]);
    esperar_relato(primeiro, tubo[0]);
  }

  ::setsid();
  pid_t segundo = ::fork();
  if (segundo < 0) {
    escrever_tudo(tubo[1], texto_erro("fork (intermediate)", errno));
    ::close(tubo[0]);
    ::close(tubo[1]);
    ::_exit(1);
  }
  if (segundo > 0) ::_exit(0);

  ::close(tubo[0]);
  int escrita = tubo[1];
  // Explicit modes on every file the daemon creates; the mask only keeps
  // what it creates later from being writable by others.
  ::umask(027);
  if (::chdir("/") != 0) return relatar_falha(escrita, "chdir", errno);
  int entrada = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (entrada < 0) return relatar_falha(escrita, "open (stdin)", errno);
  std::string motivo;
  int saida = abrir_log(arquivos.saida, arquivos.acrescentar, motivo);
  if (saida < 0) return relatar_falha_log(escrita, "open (stdout)", motivo);
  int erro = abrir_log(arquivos.erro, arquivos.acrescentar, motivo);
  if (erro < 0) return relatar_falha_log(escrita, "open (stderr)", motivo);
  if (::dup2(entrada, STDIN_FILENO) < 0) return relatar_falha(escrita, "dup2 (stdin)", errno);
  if (::dup2(saida, STDOUT_FILENO) < 0) return relatar_falha(escrita, "dup2 (stdout)", errno);
  if (::dup2(erro, STDERR_FILENO) < 0) return relatar_falha(escrita, "dup2 (stderr)", errno);
  ::close(entrada);
  ::close(saida);
  ::close(erro);
  ::close(escrita);
  return true;
}

}  // namespace tovra::util
