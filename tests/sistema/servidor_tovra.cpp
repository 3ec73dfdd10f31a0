#include "servidor_tovra.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/paths.h"
#include "support/porta.h"
#include "support/temp_dir.h"

namespace tovra::test::sistema {

using tovra::test::porta_livre;

namespace {

std::filesystem::path diretorio_configuracao() {
  const char* d = std::getenv("TOVRA_CONFIG_DIR");
  if (d == nullptr) throw std::runtime_error("TOVRA_CONFIG_DIR is not set");
  return d;
}

}  // namespace

std::unique_ptr<background_process> iniciar_tovra_canc(std::chrono::milliseconds espera) {
  process_options o;
  o.unset = {"TOVRA_DAEMON_TYPE"};
  o.env = {{"TOVRA_CANC_ESPERA_MS", std::to_string(espera.count())}};
  return std::make_unique<background_process>((binary_dir() / "src/app/tovra-canc").string(),
                                              std::vector<std::string>{}, o);
}

servidor_tovra::servidor_tovra(const opcoes_servidor& o, const std::string& programa)
    : opcoes_(o), programa_(programa) {
  escolher_portas();
  lancar();
}

void servidor_tovra::escolher_portas() {
  grpc_ = porta_livre();
  do legado_ = porta_livre();
  while (legado_ == grpc_);
  do kanten_ = porta_livre();
  while (kanten_ == grpc_ || kanten_ == legado_);
}

void servidor_tovra::lancar() {
  const auto& o = opcoes_;
  const auto& programa = programa_;
  const auto arquivo = diretorio_configuracao() / "tovra_service.json";
  std::filesystem::remove(arquivo);
  const auto threads = std::to_string(o.threads);
  const std::string extras_servidor = o.campos_extras_servidores.empty() ? "" : ", " + o.campos_extras_servidores;
  auto servidor = [&](const char* nome, std::uint16_t porta) {
    return std::string("\"") + nome + R"(": {"port": )" + std::to_string(porta) + R"(, "process_threads": )" + threads +
           R"(, "opt_endereco": "127.0.0.1")" + extras_servidor + "}";
  };
  write_file(
      arquivo,
      R"({"version": 3, "kind": "tovra_service", )" + servidor("grpc", grpc_) + ", " + servidor("old_grpc", legado_) +
          ", " + servidor("kanten", kanten_) + R"(, "timeout_receita_nfce_ms": )" + std::to_string(o.timeout_nfce_ms) +
          R"(, "timeout_receita_nfe_ms": )" + std::to_string(o.timeout_nfe_ms) + R"(, "duracao_standby_minutos": 15)" +
          (o.validade_reivindicacao_s == 0
               ? std::string()
               : R"(, "opt_validade_reivindicacao_segundos": )" + std::to_string(o.validade_reivindicacao_s)) +
          (o.campos_extras.empty() ? "" : ", " + o.campos_extras) + "}");
  process_options po;
  po.unset = {"TOVRA_DAEMON_TYPE"};
  if (!o.tz.empty()) po.env.emplace_back("TZ", o.tz);
  std::string executavel = programa.empty() ? (binary_dir() / "src/app/tovra").string() : programa;
  std::vector<std::string> argumentos;
  // prlimit sets the limits on itself and runs the program in its place.
  if (o.limite_descritores > 0) {
    const auto limite = std::to_string(o.limite_descritores);
    argumentos.push_back("--nofile=" + limite + ":" + limite);
  }
  if (o.limite_espaco > 0) {
    const auto limite = std::to_string(o.limite_espaco);
    argumentos.push_back("--as=" + limite + ":" + limite);
  }
  if (!argumentos.empty()) {
    argumentos.push_back(executavel);
    executavel = "prlimit";
  }
  if (!o.processadores.empty()) {
    // taskset sets the affinity on itself and runs the program in its place,
    // so that every thread of the program inherits it.
    argumentos.insert(argumentos.begin(), {"-c", o.processadores, executavel});
    executavel = "taskset";
  }
  processo_ = std::make_unique<background_process>(executavel, argumentos, po);
}

void elevar_limite_de_arquivos() {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return;
  r.rlim_cur = r.rlim_max;
  (void)::setrlimit(RLIMIT_NOFILE, &r);
}

servidor_tovra::~servidor_tovra() {
  if (processo_ && processo_->running()) (void)parar(std::chrono::seconds(20));
}

bool servidor_tovra::iniciado(std::chrono::milliseconds limite) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (std::chrono::steady_clock::now() < fim) {
    const std::string saida = processo_->err_so_far();
    if (saida.find("TOVRA iniciado com sucesso") != std::string::npos) return true;
    if (!processo_->running()) {
      // A port taken meanwhile: the gRPC servers name the address, kanten's
      // socket does not.
      const bool porta_tomada = saida.find("Não foi possível escutar em 127.0.0.1:") != std::string::npos ||
                                saida.find("Erro ao iniciar o socket do servidor Tovra") != std::string::npos;
      if (!porta_tomada || relancamentos_ >= 2) return false;
      ++relancamentos_;
      (void)processo_->wait(std::chrono::seconds(10));
      escolher_portas();
      lancar();
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool servidor_tovra::rodando() { return processo_->running(); }

void servidor_tovra::matar() {
  processo_->send_signal(SIGKILL);
  (void)processo_->wait(std::chrono::seconds(10));
}

process_result servidor_tovra::parar(std::chrono::milliseconds limite) {
  processo_->send_signal(SIGTERM);
  return processo_->wait(limite);
}

std::string servidor_tovra::err() const { return processo_->err_so_far(); }

std::string parar_todos(std::initializer_list<servidor_tovra*> servidores) {
  std::string falhas;
  int i = 0;
  for (auto* s : servidores) {
    const std::string qual = "server " + std::to_string(i++);
    if (!s->rodando()) falhas += qual + " had ended before its stop\n";
    const auto r = s->parar();
    if (r.exit_code != 0) falhas += qual + " stopped with " + std::to_string(r.exit_code) + ":\n" + r.err + "\n";
  }
  return falhas;
}

void exportar_variaveis(const std::string& linhas) {
  std::istringstream entrada(linhas);
  const std::regex exportacao("^export ([A-Z_]+)=(.*)$");
  for (std::string linha; std::getline(entrada, linha);) {
    std::smatch m;
    if (std::regex_match(linha, m, exportacao)) ::setenv(m[1].str().c_str(), m[2].str().c_str(), 1);
  }
}

}  // namespace tovra::test::sistema
