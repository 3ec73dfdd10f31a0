#include <gtest/gtest.h>

#include <libxml/xmlmemory.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "velk/xml/detail/libxml2.h"
#include "velk/xml/document.h"
#include "velk/xml/result_category.h"

namespace xml = velk::xml::v6;
namespace res = velk::core::v6::result;

namespace {

// libxml2's allocations through these while a test runs: with `limitada`,
// from the `restantes`-th on each fails, as when the system has no memory left.
bool limitada = false;
long restantes = 0;

bool permitida() { return !limitada || restantes-- > 0; }
void* alocar(std::size_t n) { return permitida() ? std::malloc(n) : nullptr; }
void* realocar(void* p, std::size_t n) { return permitida() ? std::realloc(p, n) : nullptr; }
char* duplicar(const char* t) { return permitida() ? ::strdup(t) : nullptr; }
void liberar(void* p) { std::free(p); }

// libxml2 allocating through the functions above, `n` allocations left.
class limite_libxml2 {
 public:
  explicit limite_libxml2(long n) {
    xmlMemGet(&liberar_, &alocar_, &realocar_, &duplicar_);
    xmlMemSetup(liberar, alocar, realocar, duplicar);
    restantes = n;
    limitada = true;
  }
  ~limite_libxml2() {
    limitada = false;
    xmlMemSetup(liberar_, alocar_, realocar_, duplicar_);
  }
  limite_libxml2(const limite_libxml2&) = delete;
  limite_libxml2& operator=(const limite_libxml2&) = delete;

 private:
  xmlFreeFunc liberar_ = nullptr;
  xmlMallocFunc alocar_ = nullptr;
  xmlReallocFunc realocar_ = nullptr;
  xmlStrdupFunc duplicar_ = nullptr;
};

const std::string texto =
    "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe1\" versao=\"4.00\">"
    "<ide><cUF>35</cUF><natOp>Venda &amp; entrega</natOp></ide>"
    "<emit><xNome>Empresa &lt;Teste&gt;</xNome><enderEmit xLgr=\"Rua &quot;A&quot;\"/></emit>"
    "</infNFe><infNFeSupl><qrCode><![CDATA[https://x/?p=1&q=2]]></qrCode></infNFeSupl>"
    "<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:SignedInfo/></ds:Signature></NFe>";

}  // namespace

// Every allocation of libxml2 failing in turn, from the first on, while a
// valid document is read and while its libxml2 form and canonical text are
// made: each attempt gives the whole document (or its exact canonical text),
// or fails for want of memory, never calls the text badly formed nor leaves
// a node out.
TEST(xml_memoria, falta_de_memoria_nunca_culpa_o_documento) {
  res::stack s;
  xml::document esperado;
  ASSERT_TRUE(esperado.load(texto, s));
  std::string canonico_esperado;
  {
    auto d = xml::detail::para_libxml2(esperado);
    ASSERT_TRUE(d);
    ASSERT_TRUE(xml::detail::c14n(d.get(), xmlDocGetRootElement(d.get()), canonico_esperado, s));
  }
  int falhas_leitura = 0, falhas_escrita = 0;
  bool leu = false, escreveu = false;
  for (long n = 0; n < 2000 && !(leu && escreveu); ++n) {
    SCOPED_TRACE(n);
    if (!leu) {
      res::stack leitura;
      xml::document d;
      bool lido = false;
      try {
        const limite_libxml2 limite(n);
        lido = d.load(texto, leitura);
      } catch (const std::bad_alloc&) {
        ++falhas_leitura;
      }
      if (lido) {
        leu = true;
        EXPECT_EQ(d, esperado);
      } else if (leitura.failed()) {
        ++falhas_leitura;
        EXPECT_TRUE(xml::falta_de_memoria(leitura)) << leitura.get_message();
      }
    }
    if (!escreveu) {
      res::stack escrita;
      std::string canonico;
      bool feito = false;
      {
        const limite_libxml2 limite(n);
        auto d = xml::detail::para_libxml2(esperado);
        feito = d && xml::detail::c14n(d.get(), xmlDocGetRootElement(d.get()), canonico, escrita);
      }
      if (feito) {
        escreveu = true;
        EXPECT_EQ(canonico, canonico_esperado);
      } else {
        ++falhas_escrita;
        // An empty libxml2 form is for the caller to report as such.
        if (escrita.failed()) {
          EXPECT_TRUE(xml::falta_de_memoria(escrita)) << escrita.get_message();
        }
      }
    }
  }
  EXPECT_TRUE(leu && escreveu);
  EXPECT_GT(falhas_leitura, 10);
  EXPECT_GT(falhas_escrita, 10);
}
