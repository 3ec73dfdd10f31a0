#include "velk/launcher/launcher.h"

#include <curl/curl.h>
#include <libxml/parser.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <xmlsec/crypto.h>
#include <xmlsec/xmlsec.h>

#include <mutex>

namespace velk::launcher::v6 {

namespace {

struct global_state {
  std::mutex mutex;
  bool initialized = false;
  bool curl = false;
  bool curl_requested = false;
};

global_state& state() {
  static global_state* const object = new global_state();
  return *object;
}

void push(core::v6::result::stack& stack, int code) { stack.push_item(launcher_result_category::instance(), code); }

}  // namespace

namespace curl {

void request_initialization() {
  std::lock_guard lock(state().mutex);
  state().curl_requested = true;
}

}  // namespace curl

void global_initialize(core::v6::result::stack& stack) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.initialized) return;

  if (OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr) != 1) {
    push(stack, 1);
    return;
  }
  xmlInitParser();
  if (xmlSecInit() < 0) {
    push(stack, 2);
    xmlCleanupParser();
    return;
  }
  if (xmlSecCheckVersion() != 1 || xmlSecCryptoAppInit(nullptr) < 0) {
    push(stack, 3);
    xmlSecShutdown();
    xmlCleanupParser();
    return;
  }
  if (xmlSecCryptoInit() < 0) {
    push(stack, 3);
    xmlSecCryptoAppShutdown();
    xmlSecShutdown();
    xmlCleanupParser();
    return;
  }
  if (s.curl_requested) {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      push(stack, 4);
      xmlSecCryptoShutdown();
      xmlSecCryptoAppShutdown();
      xmlSecShutdown();
      xmlCleanupParser();
      return;
    }
    s.curl = true;
  }
  s.initialized = true;
}

void global_finalize() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.initialized) return;
  if (s.curl) curl_global_cleanup();
  s.curl = false;
  xmlSecCryptoShutdown();
  xmlSecCryptoAppShutdown();
  xmlSecShutdown();
  xmlCleanupParser();
  s.initialized = false;
}

void thread_initialize(core::v6::result::stack& stack) {
  // OpenSSL 3, libxml2 and libcurl keep no state that a thread must set up;
  // refuse only a thread started before the libraries were.
  if (!is_initialized()) push(stack, 1);
}

bool is_initialized() noexcept {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.initialized;
}

const launcher_result_category& launcher_result_category::instance() {
  static const launcher_result_category object;
  return object;
}

const char* launcher_result_category::name() const noexcept { return "velk-launcher"; }

const char* launcher_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "Falha ao inicializar a biblioteca OpenSSL";
    case 2:
      return "Falha ao inicializar a biblioteca xmlsec";
    case 3:
      return "Falha ao inicializar o módulo criptográfico da biblioteca xmlsec";
    case 4:
      return "Falha ao inicializar a biblioteca curl";
  }
  show_invalid_value_message_and_exit(code);
}

const char* get_version_string() noexcept { return "6.0.0"; }

}  // namespace velk::launcher::v6
