#pragma once

#include <QVariant>

#include <chrono>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kanten/message.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/erfb/modelo.h"
#include "velk/erp/fiscal/nota_fiscal.h"
#include "velk/xml/element.h"
#include "servico/cancelamento/mundo.h"
#include "support/kanten_client.h"

// The world of the kanten process tests: the service world of the
// cancellation tests (private MariaDB, a company of SP with its certificate,
// the SEFAZ double and the registries pointing at it) and the real kanten
// server on loopback with every process registered and its own workers.
namespace tovra::test::kanten {

namespace nk = tovra::network::kanten;

// Protocol versions on the wire: the oldest, one from each band where the
// answers change (QR code from index 8, message code from 18, the error list
// from 23), and the newest.
inline constexpr std::uint16_t versao_mais_antiga = 1;
inline constexpr std::uint16_t versao_qrcode = 9;        // index 8
inline constexpr std::uint16_t versao_mensagem = 20;     // index 18
inline constexpr std::uint16_t versao_sem_lista = 24;    // index 22
inline constexpr std::uint16_t versao_lista_erros = 25;  // index 23
inline constexpr std::uint16_t versao_mais_nova = 34;    // index 32
inline const std::vector<std::uint16_t>& versoes_de_teste() {
  static const std::vector<std::uint16_t> v{versao_mais_antiga, versao_qrcode,      versao_mensagem,
                                            versao_sem_lista,   versao_lista_erros, versao_mais_nova};
  return v;
}
std::int32_t indice_de(std::uint16_t versao);

// One answer as the client received it: the message type, the body bytes and
// the body read back by the codec for the connection's protocol index.
struct resposta {
  std::uint16_t tipo = 0;
  std::string corpo;
  std::optional<nk::message> mensagem;

  template <std::size_t I>
  const nk::alternativa_t<I>* como() const {
    if (!mensagem || mensagem->index() != I) return nullptr;
    return &std::get<I>(mensagem->base());
  }
};

// The real kanten server on loopback with its own runner and workers, as the
// start-up runs it; it serves whatever processes are registered.
class servidor_kanten {
 public:
  explicit servidor_kanten(int trabalhadores = 4);
  ~servidor_kanten();
  servidor_kanten(const servidor_kanten&) = delete;
  servidor_kanten& operator=(const servidor_kanten&) = delete;

  std::uint16_t porta() const { return porta_; }
  // A client that completed the handshake at the wire version `versao`.
  kanten_client conectar(std::uint16_t versao);

 private:
  struct estado;
  estado* estado_ = nullptr;
  std::uint16_t porta_ = 0;
};

class mundo {
 public:
  static mundo& obter();

  cancelamento::mundo& servicos() { return cancelamento::mundo::obter(); }
  std::uint16_t porta() const { return servidor_->porta(); }
  kanten_client conectar(std::uint16_t versao) { return servidor_->conectar(versao); }

 private:
  mundo();
  std::unique_ptr<servidor_kanten> servidor_;
};

// Adds the national environment ("AN", where the interested-party event
// goes) to the web-service registry, pointing at the world's double; once per
// program, before the first request that needs it.
void registrar_ambiente_nacional();

// A stored BLOB (an XML column) as text; empty for NULL.
std::string bytes_coluna(const QVariant& valor);

// The request framed by the server's own codec for the protocol index of `versao`.
std::string pedido(const nk::message& mensagem, std::uint16_t versao);

// Reads one answer and decodes its body for the protocol index of `versao`.
std::optional<resposta> ler_resposta(kanten_client& cliente, std::uint16_t versao,
                                     std::chrono::milliseconds limite = std::chrono::milliseconds(30000));

// Sends one request and reads its answer.
std::optional<resposta> trocar(kanten_client& cliente, const nk::message& mensagem, std::uint16_t versao,
                               std::chrono::milliseconds limite = std::chrono::milliseconds(30000));

// Each call a document number of its own, so that no case meets another's
// document at the double or in the databases.
std::uint32_t proximo_numero();

// The key of the world's company for a document of series 1.
velk::erp::v10::erfb::chave_acesso chave_de(velk::erp::v10::erfb::modelo modelo, std::uint32_t numero);

// Document data of the world's company with `itens` items.
velk::erp::v10::fiscal::nota_fiscal nota(int itens, velk::erp::v10::erfb::modelo modelo, std::uint32_t numero);

// A whole document as XML bytes (the fixture of the fiscal layer); with
// `so_infnfe` only its infNFe element as the root.
std::vector<std::uint8_t> xml_documento(velk::erp::v10::erfb::modelo modelo, std::uint32_t numero,
                                        bool so_infnfe = false);

// The error list's entries as (message, arguments) for comparisons.
std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> entradas(
    const nk::response::lista_erros& lista);

// A valid CNPJ text whose first twelve digits are `base` (with leading zeros).
std::string cnpj_valido(std::uint64_t base);

// The status byte and the text of a status answer ("status byte, then the
// text"); nullopt when the body is not of that form.
std::optional<std::pair<int, std::string>> status_e_texto(const resposta& r);

// An answer as a failure message shows it: its type and, for an error list
// or a status answer, its text (an error list's entries with their
// arguments too); "no answer" for none.
std::string descrever(const std::optional<resposta>& r);

// Checks a status answer of message type `tipo`: its status byte and text.
void esperar_status(const std::optional<resposta>& r, std::uint16_t tipo, int byte_status, const std::string& texto);

// Checks an error-list answer: its text and its entries in order.
void esperar_lista(const std::optional<resposta>& r, const std::string& texto,
                   const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>& itens);

}  // namespace tovra::test::kanten
