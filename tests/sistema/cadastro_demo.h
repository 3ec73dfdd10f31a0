#pragma once

#include <cstdint>
#include <string>

#include "support/paths.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tovra::test::sistema {

// Registers a company as scripts/run registers its demonstration company:
// tovra-demo-empresa over the current gRPC API on the port, state SP, the
// PKCS#12 given (password 1234). Its exit status: 0 registered now, 3
// registered before and brought up to date.
inline process_result cadastrar_como_scripts_run(std::uint16_t porta_grpc, const std::string& cnpj,
                                                 const std::string& pkcs12) {
  temp_dir dir("tovra-demo");
  write_file(dir / "cliente.p12", pkcs12);
  return run_process((binary_dir() / "tests/support/tovra-demo-empresa").string(),
                     {"--port", std::to_string(porta_grpc), "--cnpj", cnpj, "--pkcs12", (dir / "cliente.p12").string(),
                      "--senha", "1234", "--uf", "SP"});
}

}  // namespace tovra::test::sistema
