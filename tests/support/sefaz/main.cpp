// The SEFAZ double as a program of its own, for scripts: serves on loopback
// until SIGINT or SIGTERM and writes, into the given directory, the CA for
// the client's bundle ("ca.pem"), a client certificate ("cliente.p12",
// password "1234") and the addresses of its services ("web_server.json").
// Each --client-ca FILE (PEM, repeatable) adds an authority whose client
// certificates it accepts besides its own.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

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
    } else {
      std::cerr << "uso: tovra-sefaz-double --schemas DIR [--port N] [--dir DIR] [--cnpj CNPJ] [--client-ca FILE]...\n";
      return 2;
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
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
  std::unique_ptr<sefaz_double> criado;
  try {
    criado = std::make_unique<sefaz_double>(op);
  } catch (const std::exception& e) {
    std::cerr << "tovra-sefaz-double: " << e.what() << "\n";
    return 1;
  }
  sefaz_double& duplo = *criado;
  if (!gravar(diretorio + "/ca.pem", duplo.ca_pem()) ||
      !gravar(diretorio + "/cliente.p12", duplo.emitir_certificado(cnpj).pkcs12) ||
      !gravar(diretorio + "/web_server.json", duplo.web_server_json())) {
    std::cerr << "tovra-sefaz-double: não foi possível gravar em " << diretorio << "\n";
    return 1;
  }
  std::cout << "porta " << duplo.porta() << std::endl;
  for (servico s :
       {servico::autorizacao, servico::ret_autorizacao, servico::evento, servico::inutilizacao, servico::consulta})
    std::cout << duplo.url(s) << " " << acao(s) << std::endl;
  int sinal = 0;
  sigwait(&sinais, &sinal);
  return 0;
}
