#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rejeicoes/ws/data/rejeicao.h"
#include "velk/core/byte_array.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"

namespace tovra::rejeicoes_app::ws {

// Client of the remote rejection service: list (GET), create (POST), replace
// (PUT) and delete (DELETE), each on its own libcurl handle and connection.
// Failures leave the stack holding one item of status_category.
class client {
 public:
  client() = default;
  explicit client(std::int64_t timeout_ms) : timeout_ms_(timeout_ms) {}

  std::int64_t get_timeout() const noexcept { return timeout_ms_; }

  std::vector<data::rejeicao> consultar_rejeicoes(const std::string& identificador,
                                                  velk::core::v6::result::stack& stack) const;
  void inserir_rejeicao(const data::rejeicao& r, velk::core::v6::result::stack& stack) const;
  void atualizar_rejeicao(const data::rejeicao& r, velk::core::v6::result::stack& stack) const;
  void remover_rejeicao(const std::string& identificador, velk::core::v6::result::stack& stack) const;

  // The base URL, and with a key "/" and the key as one percent-encoded path
  // segment.
  static std::string montar_url(const velk::core::v6::optional<std::string>& chave);

  // The trace line of one call of libcurl's debug callback, none for a kind
  // it does not trace. The Authorization value never shows, in whatever
  // kind and form libcurl reports it (sent headers over HTTP/1.1, HTTP/2's
  // information lines). Exposed for tests.
  static velk::core::v6::optional<std::string> texto_trace(curl_infotype tipo, std::string_view dados);
  // `texto` with the value of every "authorization: value" and every
  // occurrence of `valor` masked.
  static std::string mascarar_autorizacao(std::string_view texto, std::string_view valor);
  // The hex dump of one block of libcurl data, as it is given.
  static std::string formatar_dump(std::string_view rotulo, std::string_view dados);

 private:
  struct curl_deleter {
    void operator()(CURL* h) const noexcept { curl_easy_cleanup(h); }
  };
  struct slist_deleter {
    void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
  };
  using handle = std::unique_ptr<CURL, curl_deleter>;
  using header_list = std::unique_ptr<curl_slist, slist_deleter>;

  struct upload_state {
    std::uint64_t posicao = 0;
    const velk::core::v6::byte_array* corpo = nullptr;
  };

  enum class metodo { get, post, put, del };

  void executar(metodo m, const std::string& url, const velk::core::v6::byte_array& corpo,
                velk::core::v6::byte_array* resposta, velk::core::v6::result::stack& stack) const;

  static bool acrescentar(header_list& lista, const char* cabecalho);
  static header_list montar_cabecalhos(velk::core::v6::result::stack& stack);
  static handle criar_contexto(curl_slist* cabecalhos, std::int64_t timeout_ms, bool seguir_redirecionamento,
                               velk::core::v6::result::stack& stack);
  static velk::core::v6::byte_array executar_requisicao(CURL* h, const std::string& url,
                                                        const velk::core::v6::byte_array& corpo, bool escrita,
                                                        velk::core::v6::result::stack& stack);
  template <class T>
  static bool definir_opcao(CURL* h, CURLoption opcao, T valor, velk::core::v6::result::stack& stack);
  static void adicionar_erro_curl(CURLcode codigo, std::string_view funcao);

  static std::size_t callback_escrita(char* dados, std::size_t tamanho, std::size_t quantidade, void* destino);
  static std::size_t callback_leitura(char* destino, std::size_t tamanho, std::size_t quantidade, void* estado);
  static int callback_debug(CURL* h, curl_infotype tipo, char* dados, std::size_t tamanho, void* ponteiro);

  std::int64_t timeout_ms_ = 0;
};

}  // namespace tovra::rejeicoes_app::ws
