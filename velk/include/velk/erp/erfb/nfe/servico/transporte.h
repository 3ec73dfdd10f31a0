#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/cryptography/pkcs12.h"
#include "velk/network/proxy.h"

namespace velk::erp::v10::erfb::nfe::servico {

// The bound of connect, proxy tunnel and TLS handshake a configuration
// starts with: 5 s unless the program set another. Safe from any thread.
void definir_timeout_conexao_padrao(std::chrono::milliseconds timeout) noexcept;
std::chrono::milliseconds obter_timeout_conexao_padrao() noexcept;

// How one call reaches the web service.
struct configuracao_transporte {
  velk::cryptography::v6::pkcs12 certificado;  // client certificate and key
  std::string arquivo_ca;                      // CA bundle the server is checked against
  velk::core::v6::optional<velk::network::v6::proxy> proxy;
  std::chrono::milliseconds timeout{120000};  // the whole exchange
  // Connect, proxy tunnel and TLS handshake together, within `timeout`.
  std::chrono::milliseconds timeout_conexao = obter_timeout_conexao_padrao();

  // What the exchange's watcher set (servico::chamar), empty otherwise.
  // The connection is given up at `prazo_conexao` while no byte of the
  // request has gone out.
  std::optional<std::chrono::steady_clock::time_point> prazo_conexao;
  // Asked while the connection is made and right before the request's first
  // byte, on the calling thread: false ends the exchange with nothing sent,
  // its reason pushed on the stack given.
  std::function<bool(velk::core::v6::result::stack&)> pode_enviar;
  // Called on the calling thread once the request's first byte is written.
  std::function<void()> enviado;
  // An earlier exchange of the same work went out: a connection that fails
  // before this request's first byte is a failure of the exchange (1, or 3
  // for a time-out), as its work is in doubt whatever this one sent.
  bool envio_anterior = false;
};

struct resposta_http {
  long status = 0;
  std::string corpo;
};

// Sends one SOAP 1.2 request and returns the HTTP answer. On failure the
// stack holds a servico_result_category item (1 exchange, 3 time-out, both
// once a byte of the request went out; 6 the connection failed before the
// request's first byte, unless `envio_anterior`; 4 certificate), or the
// refusal of `pode_enviar`, and the answer is meaningless. The default is libcurl; tests replace it
// to script answers in-process.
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
// was written; otherwise the failure is returned. Whether the connection is
// new or kept, `pode_enviar` is asked once it is up, right before the
// request's first byte, and about once a second while it is being made.
std::shared_ptr<transporte> criar_transporte_curl();

// The transport of clients that were given none; the libcurl one unless
// replaced. Returns the previous one. Safe to call from any thread.
std::shared_ptr<transporte> definir_transporte_padrao(std::shared_ptr<transporte> t);
std::shared_ptr<transporte> obter_transporte_padrao();

}  // namespace velk::erp::v10::erfb::nfe::servico
