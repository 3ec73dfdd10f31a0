// The transport while the exchange's thread finds no memory for its
// answer: the program replaces malloc, calloc and realloc with ones that
// refuse that thread one block, the n-th asked for after the request's first
// byte went out, so it runs apart from the other transport tests. The C++
// heap is left alone (operator new takes its memory from glibc directly):
// the refusals are libcurl's and OpenSSL's.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <new>
#include <string>

#include "support/paths.h"
#include "support/sefaz/sefaz_double.h"
#include "support/temp_dir.h"
#include "velk/erp/erfb/nfe/servico/result_category.h"
#include "velk/erp/erfb/nfe/servico/soap.h"

namespace {

// Set on the exchange's thread by its first byte out.
thread_local bool armado = false;
// The blocks still given before the one refused; below 0, none refused.
thread_local long restantes = -1;
thread_local long negadas = 0;

bool negado() {
  if (!armado || restantes < 0) return false;
  if (restantes-- > 0) return false;
  ++negadas;
  errno = ENOMEM;
  return true;
}

}  // namespace

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t n, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);

void* malloc(std::size_t size) { return negado() ? nullptr : __libc_malloc(size); }
void* calloc(std::size_t n, std::size_t size) { return negado() ? nullptr : __libc_calloc(n, size); }
void* realloc(void* pointer, std::size_t size) { return negado() ? nullptr : __libc_realloc(pointer, size); }
}

void* operator new(std::size_t n) {
  if (void* p = __libc_malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t) noexcept { __libc_free(p); }

namespace {

namespace nfe = velk::erp::v10::erfb::nfe;
namespace srv = velk::erp::v10::erfb::nfe::servico;
namespace sefaz = tovra::test::sefaz;
namespace res = velk::core::v6::result;
using namespace std::chrono_literals;

// Each allocation of the exchange after the request's first byte refused
// once, the answer arriving after the request is whole: the exchange is
// answered or fails as one in doubt, never left to its time-out. Refused
// the buffer of the answer's first TLS record, OpenSSL's read failed and
// libcurl took it for "nothing yet", polling the readable socket until the
// time-out.
TEST(transporte_sem_memoria, alocacao_recusada_depois_do_envio_nao_espera_o_tempo_limite) {
  sefaz::sefaz_double::opcoes op;
  op.schemas_dir = tovra::test::schemas_dir().string();
  sefaz::sefaz_double duplo(op);
  tovra::test::temp_dir dir("tovra-servico-memoria");
  std::ofstream(dir / "ca.pem") << duplo.ca_pem();
  const auto emitido = duplo.emitir_certificado("11222333000181");
  res::stack rs_cert;
  srv::configuracao_transporte cfg;
  cfg.certificado = velk::cryptography::v6::pkcs12::from_byte_array(velk::core::v6::byte_array(emitido.pkcs12),
                                                                    emitido.senha, rs_cert);
  ASSERT_FALSE(rs_cert.failed());
  cfg.arquivo_ca = (dir / "ca.pem").string();
  cfg.timeout = 10s;
  cfg.enviado = [] { armado = true; };

  nfe::web_server_info ws;
  ws.set_endpoint_url(duplo.url(sefaz::servico::consulta));
  ws.set_action_url(sefaz::acao(sefaz::servico::consulta));
  ws.set_namespace_url(sefaz::namespace_wsdl(sefaz::servico::consulta));
  const std::string envelope =
      srv::montar_envelope(ws,
                           "<consSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                           "<xServ>CONSULTAR</xServ><chNFe>35240511222333000181550010000090021123456780</chNFe>"
                           "</consSitNFe>");
  int falhas = 0;
  // Until an exchange needs fewer allocations than the one refused.
  for (long n = 0; n < 2000; ++n) {
    SCOPED_TRACE(n);
    sefaz::regra r;
    r.servico = sefaz::servico::consulta;
    r.acao.t = sefaz::cenario::tipo::atraso;
    r.acao.atraso = 50ms;
    r.vezes = 1;
    duplo.limpar_regras();
    duplo.adicionar_regra(r);
    auto t = srv::criar_transporte_curl();
    res::stack rs;
    negadas = 0;
    restantes = n;
    const auto resposta = t->enviar(ws.get_endpoint_url(), ws.get_action_url(), envelope, cfg, rs);
    armado = false;
    restantes = -1;
    if (negadas == 0) {
      EXPECT_GT(n, 0);
      EXPECT_FALSE(rs.failed());
      break;
    }
    if (!rs.failed()) {
      EXPECT_EQ(resposta.status, 200);
      continue;
    }
    ++falhas;
    EXPECT_EQ(rs.get_category(), nfe::servico_result_category::instance());
    EXPECT_EQ(rs.get_value(), 1) << rs.current().get_message();
  }
  EXPECT_GT(falhas, 0);
}

}  // namespace
