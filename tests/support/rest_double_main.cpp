// The rejection-service stand-in as a program, for local runs: listens on
// loopback, prints its base URL and serves until SIGTERM or SIGINT. The
// Authorization value it accepts is read from the file named by
// TOVRA_REST_DOUBLE_AUTHORIZATION_FILE (never from the command line, where
// other users could see it).
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "support/rest_double.h"

int main(int argc, char** argv) {
  const char* arquivo = std::getenv("TOVRA_REST_DOUBLE_AUTHORIZATION_FILE");
  if (arquivo == nullptr || argc > 2) {
    std::cerr << "uso: TOVRA_REST_DOUBLE_AUTHORIZATION_FILE=<arquivo> tovra-rest-double [cnpj]\n";
    return 1;
  }
  std::ifstream in(arquivo);
  std::stringstream token;
  token << in.rdbuf();
  std::string autorizacao = token.str();
  while (!autorizacao.empty() && (autorizacao.back() == '\n' || autorizacao.back() == '\r')) autorizacao.pop_back();
  if (!in || autorizacao.empty()) {
    std::cerr << "tovra-rest-double: cannot read the Authorization value\n";
    return 1;
  }
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGTERM);
  sigaddset(&sinais, SIGINT);
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);  // before the server's threads start
  tovra::test::rest_double servico(autorizacao);
  std::cout << servico.base_url(argc == 2 ? argv[1] : "11222333000181") << std::endl;
  int recebido = 0;
  sigwait(&sinais, &recebido);
  return 0;
}
