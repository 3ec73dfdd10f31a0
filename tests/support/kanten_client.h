#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tovra::test {

// A blocking kanten client over loopback for tests: the nanaimo line, the
// start packet, the version exchange and framed messages, byte for byte.
class kanten_client {
 public:
  using milliseconds = std::chrono::milliseconds;

  static std::optional<kanten_client> conectar(std::uint16_t porta);
  // A client over a socket made but not yet connected.
  static kanten_client adotar(int descritor) { return kanten_client(descritor); }
  bool conectar_socket(std::uint16_t porta);

  kanten_client(kanten_client&& other) noexcept;
  kanten_client& operator=(kanten_client&& other) noexcept;
  kanten_client(const kanten_client&) = delete;
  kanten_client& operator=(const kanten_client&) = delete;
  ~kanten_client();

  bool enviar(std::string_view bytes);
  // Up to n bytes, waiting at most `limite` for them; fewer when the peer
  // closes or the time runs out.
  std::string ler(std::size_t n, milliseconds limite = milliseconds(3000));
  // True when the server closes (or resets) the connection within `limite`
  // without sending anything more.
  bool fechado_pelo_servidor(milliseconds limite = milliseconds(3000));
  // Closes with a reset instead of an orderly close.
  void resetar();

  // The whole handshake with `versao`; true when the server accepted it.
  bool handshake(std::uint16_t versao = 34, std::string_view linha = "nanaimo-1.0\r\n");
  // Reads one message sent in one data packet: (type, body).
  std::optional<std::pair<std::uint16_t, std::string>> ler_mensagem(milliseconds limite = milliseconds(3000));

  static std::string u16(std::uint16_t v);
  static std::string u32(std::uint32_t v);
  static std::string pacote(std::uint16_t tipo, std::string_view carga);
  static std::string mensagem(std::uint16_t tipo, std::string_view corpo);
  // One message in one data packet.
  static std::string enquadrar(std::uint16_t tipo, std::string_view corpo) { return pacote(3, mensagem(tipo, corpo)); }
  static std::string texto(std::string_view s) { return u32(static_cast<std::uint32_t>(s.size())) + std::string(s); }

 private:
  explicit kanten_client(int descritor) : descritor_(descritor) {}
  int descritor_ = -1;
};

}  // namespace tovra::test
