// The SEFAZ double as a program of its own, for scripts: serves on loopback
// until SIGINT or SIGTERM and writes, into the given directory, the CA for
// the client's bundle ("ca.pem"), a client certificate ("cliente.p12",
// password "1234") and the addresses of its services ("web_server.json").
// Each --client-ca FILE (PEM, repeatable) adds an authority whose client
// certificates it accepts besides its own. Each --state UF (two capital
// letters, repeatable) adds that authoriser's addresses, under the prefix
// "/UF", to web_server.json beside SP's. Each --latency WHERE=WHAT
// (repeatable, the last that matches a request wins) sets a latency:
// WHERE is "*", a service, a prefix ("/AM", "/" for SP's addresses) or both
// ("autorizacao/AM"); WHAT is milliseconds, "uniform:MIN:MAX",
// "lognormal:MEDIAN:SIGMA" or "silent". --seed N fixes the delays drawn.
// SIGUSR1 ends every silence: the held requests are answered.
#include <pthread.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/sefaz/sefaz_double.h"

namespace {

bool ler(const std::string& caminho, std::string& conteudo) {
  std::ifstream f(caminho, std::ios::binary);
  if (!f) return false;
  conteudo.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

bool gravar(const std::string& caminho, const std::string& conteudo) {
  std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
  f << conteudo;
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tovra::test::sefaz;
  sefaz_double::opcoes op;
  std::string diretorio = ".";
  std::string cnpj = "11222333000181";
  std::vector<std::pair<std::string, std::string>> autorizadores{{"SP", ""}};
  std::vector<regra_latencia> latencias;
  auto uso = [] {
    std::cerr << "uso: tovra-sefaz-double --schemas DIR [--port N] [--dir DIR] [--cnpj CNPJ] [--client-ca FILE]... "
                 "[--state UF]... [--latency WHERE=WHAT]... [--seed N]\n";
    return 2;
  };
  if (argc % 2 == 0) return uso();
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--schemas")
      op.schemas_dir = argv[i + 1];
    else if (a == "--port")
      op.porta = std::atoi(argv[i + 1]);
    else if (a == "--dir")
      diretorio = argv[i + 1];
    else if (a == "--cnpj")
      cnpj = argv[i + 1];
    else if (a == "--client-ca") {
      std::string pem;
      if (!ler(argv[i + 1], pem)) {
        std::cerr << "tovra-sefaz-double: não foi possível ler " << argv[i + 1] << "\n";
        return 2;
      }
      op.cas_clientes_pem.push_back(std::move(pem));
    } else if (a == "--state") {
      const std::string uf = argv[i + 1];
      if (uf.size() != 2 || !std::isupper(static_cast<unsigned char>(uf[0])) ||
          !std::isupper(static_cast<unsigned char>(uf[1])) || uf == "SP") {
        std::cerr << "tovra-sefaz-double: estado inválido: " << uf << "\n";
        return 2;
      }
      autorizadores.emplace_back(uf, "/" + uf);
    } else if (a == "--latency") {
      auto r = ler_regra_latencia(argv[i + 1]);
      if (!r) {
        std::cerr << "tovra-sefaz-double: latência inválida: " << argv[i + 1] << "\n";
        return 2;
      }
      latencias.push_back(std::move(*r));
    } else if (a == "--seed") {
      char* fim = nullptr;
      errno = 0;
      const unsigned long long semente = std::strtoull(argv[i + 1], &fim, 10);
      if (errno != 0 || fim == argv[i + 1] || *fim != '\0' || argv[i + 1][0] == '-') {
        std::cerr << "tovra-sefaz-double: semente inválida: " << argv[i + 1] << "\n";
        return 2;
      }
      op.semente = semente;
    } else {
      return uso();
    }
  }
  if (op.schemas_dir.empty()) {
    std::cerr << "tovra-sefaz-double: --schemas é obrigatório\n";
    return 2;
  }
  // Blocked before any thread starts, so that only sigwait below takes them.
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGINT);
  sigaddset(&sinais, SIGTERM);
  sigaddset(&sinais, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
  std::unique_ptr<sefaz_double> criado;
  try {
    criado = std::make_unique<sefaz_double>(op);
  } catch (const std::exception& e) {
    std::cerr << "tovra-sefaz-double: " << e.what() << "\n";
    return 1;
  }
  sefaz_double& duplo = *criado;
  for (auto& r : latencias) duplo.definir_latencia(std::move(r));
  if (!gravar(diretorio + "/ca.pem", duplo.ca_pem()) ||
      !gravar(diretorio + "/cliente.p12", duplo.emitir_certificado(cnpj).pkcs12) ||
      !gravar(diretorio + "/web_server.json", duplo.web_server_json(autorizadores))) {
    std::cerr << "tovra-sefaz-double: não foi possível gravar em " << diretorio << "\n";
    return 1;
  }
  std::cout << "porta " << duplo.porta() << std::endl;
  for (servico s :
       {servico::autorizacao, servico::ret_autorizacao, servico::evento, servico::inutilizacao, servico::consulta})
    std::cout << duplo.url(s) << " " << acao(s) << std::endl;
  for (;;) {
    int sinal = 0;
    if (sigwait(&sinais, &sinal) != 0 || sinal != SIGUSR1) return 0;
    duplo.falar();
  }
}
