// Any bytes are read as untrusted XML without a crash, a leak or storage
// beyond the reader's bounds; what parses is handed to every reader of the
// tax authority's documents that takes outside XML (imported documents, the
// distribution XML, the answers) and written back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "velk/erp/erfb/nfe/sefaz_data/distribuicao/autorizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/distribuicao/evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/distribuicao/inutilizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/documento_fiscal.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/inutilizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/consulta.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/inutilizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/lote_autorizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/lote_evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/protocolo_nfe.h"
#include "velk/xml/document.h"

namespace {

namespace sefaz = velk::erp::v10::erfb::nfe::sefaz_data;
namespace xml = velk::xml::v6;
using velk::core::v6::result::stack;

template <typename Leitor>
void ler(const xml::element& raiz) {
  stack s;
  (void)Leitor::from_xml(raiz, s);
}

}  // namespace

// OpenSSL keeps what it loads on first use (the key decoders, the digest
// methods) for the rest of the process, where the leak check at the end of
// the run finds it unreachable: allocations made inside libcrypto are not
// counted, every other one still is.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcrypto.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  xml::document documento;
  stack s;
  if (!documento.load(std::string_view(reinterpret_cast<const char*>(dados), tamanho), s)) return 0;
  const xml::element& raiz = *documento.get_root();
  ler<sefaz::distribuicao::autorizacao>(raiz);
  ler<sefaz::distribuicao::evento>(raiz);
  ler<sefaz::distribuicao::inutilizacao>(raiz);
  {
    // What an import checks of a document and an event it read.
    stack r;
    const auto d = sefaz::requisicao::documento_fiscal::from_xml(raiz, r);
    std::string digest;
    if (!r.failed()) (void)d.verificar_assinatura(digest, r);
    stack e;
    const auto ev = sefaz::requisicao::evento::from_xml(raiz, e);
    if (!e.failed()) (void)ev.verificar_assinatura(e);
  }
  ler<sefaz::requisicao::inutilizacao>(raiz);
  ler<sefaz::resposta::consulta>(raiz);
  ler<sefaz::resposta::inutilizacao>(raiz);
  ler<sefaz::resposta::lote_autorizacao>(raiz);
  ler<sefaz::resposta::protocolo_nfe>(raiz);
  {
    stack r;
    (void)sefaz::resposta::lote_evento::from_xml(documento, r);
  }
  stack escrita;
  (void)documento.save(escrita);
  return 0;
}
