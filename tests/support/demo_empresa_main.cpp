// Registers one company through the server's own gRPC registration, as a
// client would: used by scripts/run for its demonstration company. A company
// that is already registered (a second run on the same database) is not an
// error.
#include <grpcpp/client_context.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "support/grpc_client.h"
#include "tovra/grpc/service/empresa.grpc.pb.h"

namespace {

int uso() {
  std::cerr
      << "uso: tovra-demo-empresa --port N --cnpj CNPJ --pkcs12 FILE --senha SENHA [--uf UF] [--razao-social TEXTO]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long porta = 0;
  std::string cnpj, arquivo, senha, uf = "SP", razao_social = "EMPRESA DE DEMONSTRACAO LTDA";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--port")
      porta = std::strtol(argv[i + 1], nullptr, 10);
    else if (a == "--cnpj")
      cnpj = argv[i + 1];
    else if (a == "--pkcs12")
      arquivo = argv[i + 1];
    else if (a == "--senha")
      senha = argv[i + 1];
    else if (a == "--uf")
      uf = argv[i + 1];
    else if (a == "--razao-social")
      razao_social = argv[i + 1];
    else
      return uso();
  }
  if (porta <= 0 || porta > 65535 || cnpj.empty() || arquivo.empty()) return uso();
  std::ifstream f(arquivo, std::ios::binary);
  const std::string certificado((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (!f.good() && !f.eof()) {
    std::cerr << "tovra-demo-empresa: não foi possível ler " << arquivo << "\n";
    return 1;
  }

  tovra::grpc::request::empresa::Cadastrar pedido;
  pedido.set_cnpj(cnpj);
  pedido.set_razao_social(razao_social);
  pedido.set_uf(uf);
  pedido.set_senha_certificado(senha);
  pedido.set_certificado(certificado);
  tovra::grpc::response::empresa::Cadastrar resposta;
  ::grpc::ClientContext ctx;
  tovra::test::grpc::prazo(ctx);
  auto stub = tovra::grpc::service::Empresa::NewStub(tovra::test::grpc::canal(static_cast<std::uint16_t>(porta)));
  const ::grpc::Status status = stub->Cadastrar(&ctx, pedido, &resposta);
  if (status.ok()) {
    std::cout << "empresa " << cnpj << " cadastrada\n";
    return 0;
  }
  // The registration refuses a company it already has, with this text.
  if (status.error_code() == ::grpc::StatusCode::CANCELLED &&
      status.error_message().find("já cadastrada") != std::string::npos) {
    std::cout << "empresa " << cnpj << " já cadastrada\n";
    return 0;
  }
  std::cerr << "tovra-demo-empresa: Cadastrar falhou (" << static_cast<int>(status.error_code())
            << "): " << status.error_message() << "\n";
  return 1;
}
