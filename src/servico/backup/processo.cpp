#include "servico/backup/processo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

extern char** environ;

namespace tovra::app::backup {

namespace {

class acoes_spawn {
 public:
  acoes_spawn() { ::posix_spawn_file_actions_init(&acoes_); }
  ~acoes_spawn() { ::posix_spawn_file_actions_destroy(&acoes_); }
  posix_spawn_file_actions_t* get() { return &acoes_; }

 private:
  posix_spawn_file_actions_t acoes_;
};

}  // namespace

processo::~processo() { matar(); }

bool processo::iniciar(const std::string& programa, const std::vector<std::string>& argumentos, bool ler_saida) {
  int tubo[2] = {-1, -1};
  if (ler_saida && ::pipe2(tubo, O_CLOEXEC) != 0) return false;
  int tubo_erro[2] = {-1, -1};
  if (::pipe2(tubo_erro, O_CLOEXEC) != 0) {
    if (ler_saida) {
      ::close(tubo[0]);
      ::close(tubo[1]);
    }
    return false;
  }
  // Read without waiting: the child may end with a grandchild still holding it.
  ::fcntl(tubo_erro[0], F_SETFL, ::fcntl(tubo_erro[0], F_GETFL) | O_NONBLOCK);
  acoes_spawn acoes;
  ::posix_spawn_file_actions_addopen(acoes.get(), 0, "/dev/null", O_RDONLY, 0);
  if (ler_saida)
    ::posix_spawn_file_actions_adddup2(acoes.get(), tubo[1], 1);
  else
    ::posix_spawn_file_actions_addopen(acoes.get(), 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_adddup2(acoes.get(), tubo_erro[1], 2);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(programa.c_str()));
  for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The child gets the default signal dispositions and an empty mask.
  posix_spawnattr_t atributos;
  ::posix_spawnattr_init(&atributos);
  sigset_t vazio;
  sigset_t todos;
  sigemptyset(&vazio);
  sigfillset(&todos);
  ::posix_spawnattr_setsigmask(&atributos, &vazio);
  ::posix_spawnattr_setsigdefault(&atributos, &todos);
  ::posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  const int erro = ::posix_spawnp(&pid, programa.c_str(), acoes.get(), &atributos, argv.data(), environ);
  ::posix_spawnattr_destroy(&atributos);
  if (ler_saida) ::close(tubo[1]);
  ::close(tubo_erro[1]);
  if (erro != 0) {
    if (ler_saida) ::close(tubo[0]);
    ::close(tubo_erro[0]);
    return false;
  }
  pid_ = pid;
  saida_ = ler_saida ? tubo[0] : -1;
  erro_ = tubo_erro[0];
  erros_.clear();
  return true;
}

void processo::tomar_erros() {
  char buffer[4096];
  while (erro_ >= 0) {
    const ssize_t n = ::read(erro_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // At the end of the output the pipe is done with; otherwise it holds nothing now.
      if (n == 0 || errno != EAGAIN) {
        ::close(erro_);
        erro_ = -1;
      }
      return;
    }
    const std::size_t cabe = std::min(limite_erros - erros_.size(), static_cast<std::size_t>(n));
    erros_.append(buffer, cabe);
  }
}

ssize_t processo::ler(char* destino, std::size_t tamanho, std::chrono::milliseconds limite) {
  const auto prazo = std::chrono::steady_clock::now() + limite;
  for (;;) {
    const auto restante =
        std::chrono::duration_cast<std::chrono::milliseconds>(prazo - std::chrono::steady_clock::now());
    if (restante.count() <= 0) return -1;
    pollfd p[2] = {{saida_, POLLIN, 0}, {erro_, POLLIN, 0}};
    const int n = ::poll(p, erro_ >= 0 ? 2 : 1, static_cast<int>(restante.count()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -2;
    }
    if (n == 0) return -1;
    if (erro_ >= 0 && p[1].revents != 0) tomar_erros();
    if (p[0].revents == 0) continue;
    const ssize_t lidos = ::read(saida_, destino, tamanho);
    if (lidos < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return lidos < 0 ? -2 : lidos;
  }
}

fim_processo processo::aguardar(std::chrono::milliseconds limite) {
  fim_processo fim;
  if (pid_ < 0) return fim;
  const auto prazo = std::chrono::steady_clock::now() + limite;
  for (;;) {
    int estado = 0;
    tomar_erros();
    const pid_t r = ::waitpid(pid_, &estado, WNOHANG);
    if (r == pid_) {
      tomar_erros();
      pid_ = -1;
      fim.terminou = true;
      fim.sinal = WIFSIGNALED(estado);
      fim.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
      return fim;
    }
    if (r < 0 && errno != EINTR) {
      pid_ = -1;
      return fim;
    }
    if (std::chrono::steady_clock::now() >= prazo) return fim;
    if (erro_ >= 0) {
      pollfd p{erro_, POLLIN, 0};
      ::poll(&p, 1, 10);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

void processo::matar() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int estado = 0;
    while (::waitpid(pid_, &estado, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  if (saida_ >= 0) {
    ::close(saida_);
    saida_ = -1;
  }
  if (erro_ >= 0) {
    ::close(erro_);
    erro_ = -1;
  }
}

}  // namespace tovra::app::backup
