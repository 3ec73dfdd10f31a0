#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/cryptography/pkcs12.h"
#include "velk/network/proxy.h"

namespace velk::erp::v10::erfb::nfe::servico {

// How one call reaches the web service.
struct configuracao_transporte {
  velk::cryptography::v6::pkcs12 certificado;  // client certificate and key
  std::string arquivo_ca;                      // CA bundle the server is checked against
  velk::core::v6::optional<velk::network::v6::proxy> proxy;
  std::chrono::milliseconds timeout{120000};  // connect and whole exchange
};

struct resposta_http {
  long status = 0;
  std::string corpo;
};

// Sends one SOAP 1.2 request and returns the HTTP answer. On failure the
// stack holds a servico_result_category item (1 exchange, 3 time-out,
// 4 certificate) and the answer is meaningless. The default is libcurl;
// tests replace it to script answers in-process.
class transporte {
 public:
  virtual ~transporte() = default;
  virtual resposta_http enviar(const std::string& url, const std::string& acao, const std::string& envelope,
                               const configuracao_transporte& configuracao, velk::core::v6::result::stack& stack) = 0;
};

// HTTPS over libcurl: the certificate and key go from memory to the TLS
// library (no file), the server is verified against the CA bundle, only
// https URLs, no redirects, at most 16 MiB of answer. Connections stay open
// and are reused per certificate (the opened container, see
// pkcs12::get_identity), server, bundle and proxy, never across two
// certificates; each bundle is read once while its file stays the same. An
// idle connection is closed here once the other side closed or reset it, or
// after 30 s idle, and a pair of certificate and server unused for long is
// let go, so that what is held follows the load. A request goes out again on
// a fresh connection only when the reused one failed before any byte of it
// was written; otherwise the failure is returned.
std::shared_ptr<transporte> criar_transporte_curl();

// The transport of clients that were given none; the libcurl one unless
// replaced. Returns the previous one. Safe to call from any thread.
std::shared_ptr<transporte> definir_transporte_padrao(std::shared_ptr<transporte> t);
std::shared_ptr<transporte> obter_transporte_padrao();

}  // namespace velk::erp::v10::erfb::nfe::servico
