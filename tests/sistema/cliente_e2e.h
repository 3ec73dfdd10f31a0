#pragma once

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "support/certificates.h"
#include "support/grpc_client.h"
#include "support/sefaz/sefaz_double.h"

// What the whole-system tests share: one call to a real server's port, the
// requests the SEFAZ double received, a company certificate of the
// authority the double trusts.
namespace tovra::test::sistema {

// One unary call of a generated stub's method to the server on the port,
// with a deadline `limite` from now (none when `limite` is not positive).
template <class Stub, class Req, class Resp>
::grpc::Status chamar(std::uint16_t porta, ::grpc::Status (Stub::*metodo)(::grpc::ClientContext*, const Req&, Resp*),
                      const Req& pedido, Resp& resposta, std::chrono::milliseconds limite = std::chrono::seconds(30)) {
  Stub stub(tovra::test::grpc::canal(porta));
  ::grpc::ClientContext ctx;
  if (limite > std::chrono::milliseconds::zero()) tovra::test::grpc::prazo(ctx, limite);
  return (stub.*metodo)(&ctx, pedido, &resposta);
}

// Waits until the condition holds; false when it did not within `limite`.
template <class Condicao>
bool esperar(Condicao condicao, std::chrono::milliseconds limite = std::chrono::seconds(30)) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (!condicao()) {
    if (std::chrono::steady_clock::now() > fim) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A rule of the double for the key's requests of one service, for `vezes`
// requests (-1: all of them).
inline void regra(sefaz::sefaz_double& duplo, sefaz::servico servico, const std::string& chave, sefaz::cenario c,
                  int vezes = 1) {
  sefaz::regra r;
  r.servico = servico;
  r.chave = chave;
  r.acao = std::move(c);
  r.vezes = vezes;
  duplo.adicionar_regra(r);
}

// A rule holding the key's next request of the service at a new gate:
// before the double processes it when `antes`, else with its answer built.
inline std::shared_ptr<sefaz::portao> reter(sefaz::sefaz_double& duplo, sefaz::servico servico,
                                            const std::string& chave, bool antes, sefaz::cenario c = {}) {
  auto p = std::make_shared<sefaz::portao>();
  c.retencao = p;
  c.reter_antes = antes;
  regra(duplo, servico, chave, std::move(c));
  return p;
}

// Requests of the service the double received whose content holds every text.
inline std::size_t requisicoes(const sefaz::sefaz_double& duplo, sefaz::servico servico,
                               std::initializer_list<std::string> textos) {
  std::size_t n = 0;
  for (const auto& r : duplo.requisicoes()) {
    if (r.servico != servico) continue;
    bool todos = true;
    for (const auto& t : textos) todos = todos && r.conteudo.find(t) != std::string::npos;
    if (todos) ++n;
  }
  return n;
}

// A PKCS#12 of a new company, issued now by the test authority.
inline std::string certificado_empresa(const std::string& cnpj, const std::string& senha,
                                       const std::string& razao_social) {
  certificates::options o;
  o.cnpj = cnpj;
  o.password = senha;
  o.common_name = razao_social + ":" + cnpj;
  const auto c = certificates::make(o);
  return std::string(reinterpret_cast<const char*>(c.pkcs12.data()), c.pkcs12.size());
}

}  // namespace tovra::test::sistema
