// Registers one company through the server's own gRPC registration, as a
// client would: used by scripts/run for its demonstration company. The
// company gets the time zone of its state, so that every operation works on
// it. A company already registered (an earlier run on the same database) is
// told apart from a failure: its certificate and its time zone are brought up
// to date. With --cadastrada the caller knows it is registered (scripts/run
// looks in the database), and no registration is tried, so that the server
// logs no refusal of one.
//
// Exit status: 0 registered now, 3 registered before and brought up to date,
// 1 failed, 2 wrong usage.
#include <grpcpp/client_context.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "support/grpc_client.h"
#include "tovra/grpc/service/empresa.grpc.pb.h"

namespace {

int uso() {
  std::cerr << "uso: tovra-demo-empresa --port N --cnpj CNPJ --pkcs12 FILE --senha SENHA [--uf UF] [--fuso SEGUNDOS]\n"
               "                          [--token TOKEN] [--razao-social TEXTO] [--cadastrada]\n";
  return 2;
}

// The standard offset of each state's capital, in seconds east of UTC.
std::optional<int> fuso_da_uf(const std::string& uf) {
  struct estado {
    const char* uf;
    int fuso;
  };
  static constexpr estado estados[] = {
      {"AC", -18000}, {"AL", -10800}, {"AM", -14400}, {"AP", -10800}, {"BA", -10800}, {"CE", -10800}, {"DF", -10800},
      {"ES", -10800}, {"GO", -10800}, {"MA", -10800}, {"MG", -10800}, {"MS", -14400}, {"MT", -14400}, {"PA", -10800},
      {"PB", -10800}, {"PE", -10800}, {"PI", -10800}, {"PR", -10800}, {"RJ", -10800}, {"RN", -10800}, {"RO", -14400},
      {"RR", -14400}, {"RS", -10800}, {"SC", -10800}, {"SE", -10800}, {"SP", -10800}, {"TO", -10800},
  };
  for (const auto& e : estados)
    if (uf == e.uf) return e.fuso;
  return std::nullopt;
}

bool falhou(const char* etapa, const ::grpc::Status& status) {
  if (status.ok()) return false;
  std::cerr << "tovra-demo-empresa: " << etapa << " falhou (" << static_cast<int>(status.error_code())
            << "): " << status.error_message() << "\n";
  return true;
}

enum class cadastro { feito, ja_havia, falhou };

cadastro cadastrar(tovra::grpc::service::Empresa::Stub& stub, const std::string& cnpj, const std::string& razao_social,
                   const std::string& uf, const std::string& token, std::int32_t fuso, const std::string& senha,
                   const std::string& certificado) {
  tovra::grpc::request::empresa::Cadastrar pedido;
  pedido.set_cnpj(cnpj);
  pedido.set_razao_social(razao_social);
  pedido.set_uf(uf);
  pedido.set_nome_grupo("DEMONSTRACAO");
  pedido.set_token(token);
  pedido.set_fuso(fuso);
  pedido.set_senha_certificado(senha);
  pedido.set_certificado(certificado);
  tovra::grpc::response::empresa::Cadastrar resposta;
  ::grpc::ClientContext ctx;
  tovra::test::grpc::prazo(ctx);
  const ::grpc::Status status = stub.Cadastrar(&ctx, pedido, &resposta);
  if (status.ok()) return cadastro::feito;
  // The registration refuses a company it already has with this text.
  if (status.error_code() == ::grpc::StatusCode::CANCELLED && status.error_message() == "A empresa já está cadastrada")
    return cadastro::ja_havia;
  falhou("Cadastrar", status);
  return cadastro::falhou;
}

}  // namespace

int main(int argc, char** argv) {
  long porta = 0;
  std::string cnpj, arquivo, senha, uf = "SP", razao_social = "EMPRESA DE DEMONSTRACAO LTDA", token = "000001";
  std::optional<long> fuso;
  bool cadastrada = false;
  for (int i = 1; i < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--cadastrada") {
      cadastrada = true;
      --i;
      continue;
    }
    if (i + 1 >= argc) return uso();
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
    else if (a == "--fuso")
      fuso = std::strtol(argv[i + 1], nullptr, 10);
    else if (a == "--token")
      token = argv[i + 1];
    else if (a == "--razao-social")
      razao_social = argv[i + 1];
    else
      return uso();
  }
  if (porta <= 0 || porta > 65535 || cnpj.empty() || arquivo.empty()) return uso();
  if (!fuso) {
    const auto da_uf = fuso_da_uf(uf);
    if (!da_uf) {
      std::cerr << "tovra-demo-empresa: UF " << uf << " desconhecida; informe --fuso\n";
      return 2;
    }
    fuso = *da_uf;
  }
  if (*fuso < -43200 || *fuso > 50400) return uso();
  std::ifstream f(arquivo, std::ios::binary);
  const std::string certificado((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (!f.is_open() || (!f.good() && !f.eof())) {
    std::cerr << "tovra-demo-empresa: não foi possível ler " << arquivo << "\n";
    return 1;
  }

  auto stub = tovra::grpc::service::Empresa::NewStub(tovra::test::grpc::canal(static_cast<std::uint16_t>(porta)));
  if (!cadastrada) {
    switch (cadastrar(*stub, cnpj, razao_social, uf, token, static_cast<std::int32_t>(*fuso), senha, certificado)) {
      case cadastro::feito:
        std::cout << "empresa " << cnpj << " cadastrada\n";
        return 0;
      case cadastro::falhou:
        return 1;
      case cadastro::ja_havia:
        break;
    }
  }

  tovra::grpc::request::empresa::AtualizarCertificado novo;
  novo.set_cnpj(cnpj);
  novo.set_senha(senha);
  novo.set_certificado(certificado);
  tovra::grpc::response::empresa::AtualizarCertificado rnovo;
  if (falhou("AtualizarCertificado",
             tovra::test::grpc::chamar(*stub, &tovra::grpc::service::Empresa::Stub::AtualizarCertificado, novo, rnovo)))
    return 1;
  tovra::grpc::request::empresa::AlterarConfiguracoesGerais gerais;
  gerais.set_cnpj(cnpj);
  gerais.set_fuso(static_cast<std::int32_t>(*fuso));
  gerais.set_versao_documento(tovra::grpc::data::VERSAO_4_00);
  tovra::grpc::response::empresa::AlterarConfiguracoesGerais rgerais;
  if (falhou("AlterarConfiguracoesGerais",
             tovra::test::grpc::chamar(*stub, &tovra::grpc::service::Empresa::Stub::AlterarConfiguracoesGerais, gerais,
                                       rgerais)))
    return 1;
  std::cout << "empresa " << cnpj << " já cadastrada; certificado e fuso horário atualizados\n";
  return 3;
}
