#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velk/core/date.h"
#include "velk/core/decimal.h"
#include "velk/core/error.h"
#include "velk/core/expected.h"
#include "velk/core/optional.h"
#include "velk/io/buffer.h"

class QString;
class QDate;
class QTime;

namespace velk::erp::v10 {
class cnpj;
class cpf;
namespace erfb {
class chave_acesso;
}
namespace fiscal {
enum class origem_cst : std::uint8_t;
enum class cst : std::uint8_t;
class nota_fiscal;
}  // namespace fiscal
}  // namespace velk::erp::v10

namespace tovra::util {
class cpf_texto;
}

namespace tovra::network::event::sendmessage {

// Failure of a message writer; code 1 is a body that cannot be encoded.
struct error {
  int codigo = 0;
  std::string message() const;
};

// Never throws: without memory for the error, code 5 stands in.
velk::core::v6::error criar_erro(int codigo) noexcept;

}  // namespace tovra::network::event::sendmessage

namespace tovra::network::kanten::detail {

// Where a framed message goes: room is reserved at the end, filled, then
// committed (the connection's output buffer has this shape).
//
// An output may also take a frame's last large text by reference (an
// attachment): its bytes go out from the message itself after the committed
// ones, so a large answer (a download archive) is never copied into the
// output. The message must outlive the attachment.
class saida_mensagem {
 public:
  virtual ~saida_mensagem() = default;
  virtual velk::io::v6::mutable_buffer preparar_saida(std::size_t n) = 0;
  virtual void confirmar_saida(std::size_t n) = 0;
  virtual bool aceita_anexo() const noexcept { return false; }
  // Commits n bytes and then the attachment, as one step.
  virtual void confirmar_com_anexo(std::size_t n, velk::io::v6::const_buffer anexo) noexcept {
    (void)n;
    (void)anexo;
  }
};

// An output that keeps everything in a byte vector.
class saida_vetor final : public saida_mensagem {
 public:
  velk::io::v6::mutable_buffer preparar_saida(std::size_t n) override;
  void confirmar_saida(std::size_t n) override;
  const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t confirmados_ = 0;
};

// One pass of a body over a fixed area. Every value adds its full size to the
// running count whether or not it fits, so a pass that ran out of room tells
// the exact size for the next one; a value that cannot be encoded ends the
// writer with an error.
class message_serializer {
 public:
  enum class estado_escrita : std::int32_t { ok = 0, sem_espaco = 1, nao_codificavel = 2 };

  // A text from this size on may be taken as the attachment.
  static constexpr std::size_t minimo_anexo = 64u * 1024u;

  message_serializer(velk::io::v6::mutable_buffer destino, std::int32_t versao_kanten,
                     bool permite_anexo = false) noexcept
      : versao_kanten_(versao_kanten), destino_(destino), permite_anexo_(permite_anexo) {}

  std::int32_t versao_kanten() const noexcept { return versao_kanten_; }
  estado_escrita estado() const noexcept { return estado_; }
  // The body's whole size, the attachment included.
  std::uint64_t contagem() const noexcept { return escritos_ + nao_escritos_ + anexo_.size(); }
  // What the area must hold: the body without its attachment.
  std::uint64_t contagem_na_area() const noexcept { return escritos_ + nao_escritos_; }
  // The text taken by reference, empty when none; it is the body's end only
  // when nothing was written after it (otherwise the body is written again
  // without one).
  velk::io::v6::const_buffer anexo() const noexcept { return anexo_; }
  bool anexo_no_fim() const noexcept { return anexo_.size() == 0 || fim_anexo_ == escritos_ + nao_escritos_; }
  void marcar_nao_codificavel() noexcept { estado_ = estado_escrita::nao_codificavel; }

  message_serializer& write_u8(std::uint8_t valor) { return escrever_inteiro(valor); }
  message_serializer& write_u16(std::uint16_t valor) { return escrever_inteiro(valor); }
  message_serializer& write_u32(std::uint32_t valor) { return escrever_inteiro(valor); }
  message_serializer& write_u64(std::uint64_t valor) { return escrever_inteiro(valor); }
  message_serializer& write_bool(bool valor) { return write_u8(valor ? 1 : 0); }
  message_serializer& write_presenca(bool presente) { return write_u8(presente ? 1 : 0); }
  // A list's item count; more than 2^32 - 1 items cannot be encoded.
  message_serializer& write_contagem(std::size_t quantidade);
  // A four-byte length, then the bytes; a text of 2^32 bytes or more cannot
  // be encoded. The bytes must be the message's own: a large text at the
  // body's end may be sent from them after the writer has returned.
  message_serializer& write_string(std::string_view valor) {
    if (estado_ == estado_escrita::ok && destino_.size() - escritos_ >= 4 + valor.size() && valor.size() <= UINT32_MAX)
        [[likely]] {
      // Length and text straight into the area in one room check.
      std::uint8_t tamanho[4];
      grande_endian(tamanho, static_cast<std::uint32_t>(valor.size()));
      auto* p = static_cast<std::uint8_t*>(destino_.data()) + escritos_;
      std::memcpy(p, tamanho, 4);
      if (!valor.empty()) std::memcpy(p + 4, valor.data(), valor.size());
      escritos_ += 4 + valor.size();
      return *this;
    }
    return escrever_texto_lento(valor);
  }
  // The same for a text made for the message (a conversion), which is gone
  // once the writer returns: it is always copied into the body.
  message_serializer& write_texto_convertido(std::string_view valor);
  message_serializer& write_qstring(const QString& valor);
  message_serializer& write_bytes(const std::vector<std::uint8_t>& valor);
  message_serializer& write_optional_string(const velk::core::v6::optional<std::string>& valor) {
    write_presenca(valor.has_value());
    if (valor) write_string(*valor);
    return *this;
  }
  message_serializer& write_optional_u32(const velk::core::v6::optional<std::uint32_t>& valor);
  message_serializer& write_optional_u16(const velk::core::v6::optional<std::uint16_t>& valor);
  // Factor byte, then the unscaled number; a factor above 255 cannot be encoded.
  message_serializer& write_decimal(const velk::core::v6::decimal& valor) {
    if (valor.get_factor() <= 255 && estado_ == estado_escrita::ok && destino_.size() - escritos_ >= 9) [[likely]] {
      // Straight into the area: a 9-byte staging copy would read back two
      // fresh stores in one load, which the processor cannot forward.
      std::uint8_t numero[8];
      grande_endian(numero, static_cast<std::uint64_t>(valor.get_number()));
      auto* p = static_cast<std::uint8_t*>(destino_.data()) + escritos_;
      p[0] = static_cast<std::uint8_t>(valor.get_factor());
      std::memcpy(p + 1, numero, 8);
      escritos_ += 9;
      return *this;
    }
    return escrever_decimal_lento(valor);
  }
  message_serializer& write_optional_decimal(const velk::core::v6::optional<velk::core::v6::decimal>& valor) {
    write_presenca(valor.has_value());
    if (valor) write_decimal(*valor);
    return *this;
  }
  message_serializer& write_date(const velk::core::v6::date& valor);
  message_serializer& write_time(const velk::core::v6::time& valor);
  message_serializer& write_datetime(const velk::core::v6::datetime& valor);
  message_serializer& write_qdate(const QDate& valor);
  message_serializer& write_qtime(const QTime& valor);
  message_serializer& write_chave_acesso(const velk::erp::v10::erfb::chave_acesso& valor);
  message_serializer& write_cnpj(const velk::erp::v10::cnpj& valor);
  message_serializer& write_cpf(const tovra::util::cpf_texto& valor);
  message_serializer& write_cnpj_number(const velk::erp::v10::cnpj& valor);
  message_serializer& write_cpf_number(const velk::erp::v10::cpf& valor);
  message_serializer& write_origem_cst(velk::erp::v10::fiscal::origem_cst valor);
  message_serializer& write_cst(velk::erp::v10::fiscal::cst valor);
  message_serializer& write_string_list(const std::vector<std::string>& valor);
  message_serializer& write_qstring_list(const std::vector<QString>& valor);

  message_serializer& write_nota_fiscal(const velk::erp::v10::fiscal::nota_fiscal& valor);

  // Raw bytes, counted; true when all of them fit.
  bool append_bytes(const void* dados, std::size_t n);

 private:
  // A text that does not fit, or cannot be encoded.
  message_serializer& escrever_texto_lento(std::string_view valor);
  // A decimal that does not fit, or cannot be encoded.
  message_serializer& escrever_decimal_lento(const velk::core::v6::decimal& valor);
  // Big-endian, straight into the area while there is room; the counting
  // path of append_bytes only once there is not.
  template <class T>
  message_serializer& escrever_inteiro(T valor) {
    std::uint8_t bytes[sizeof(T)];
    grande_endian(bytes, valor);
    return escrever_bloco(bytes);
  }
  // v as big-endian bytes, in one store.
  template <class T>
  static void grande_endian(std::uint8_t (&bytes)[sizeof(T)], T v) noexcept {
    if constexpr (sizeof(T) == 1) {
      bytes[0] = static_cast<std::uint8_t>(v);
    } else if constexpr (sizeof(T) == 2) {
      const std::uint16_t b = __builtin_bswap16(static_cast<std::uint16_t>(v));
      std::memcpy(bytes, &b, 2);
    } else if constexpr (sizeof(T) == 4) {
      const std::uint32_t b = __builtin_bswap32(static_cast<std::uint32_t>(v));
      std::memcpy(bytes, &b, 4);
    } else {
      static_assert(sizeof(T) == 8);
      const std::uint64_t b = __builtin_bswap64(static_cast<std::uint64_t>(v));
      std::memcpy(bytes, &b, 8);
    }
  }
  template <std::size_t N>
  message_serializer& escrever_bloco(const std::uint8_t (&bytes)[N]) {
    if (estado_ == estado_escrita::ok && destino_.size() - escritos_ >= N) {
      std::memcpy(static_cast<std::uint8_t*>(destino_.data()) + escritos_, bytes, N);
      escritos_ += N;
      return *this;
    }
    append_bytes(bytes, N);
    return *this;
  }

  std::int32_t versao_kanten_;
  velk::io::v6::mutable_buffer destino_;
  std::uint64_t escritos_ = 0;
  // Counted but not written: the values past the area's end and those that
  // cannot be encoded. Kept apart so that a written value updates one
  // counter only.
  std::uint64_t nao_escritos_ = 0;
  estado_escrita estado_ = estado_escrita::ok;
  bool permite_anexo_;
  velk::io::v6::const_buffer anexo_;
  std::uint64_t fim_anexo_ = 0;
};

using corpo_mensagem = void (*)(message_serializer&, const void* registro);

// Encodes a body (one pass of 1024 bytes, a second one at the exact size when
// it did not fit) and appends packet header, message header and body as one
// frame: on an error or an exception (no memory for the reservation) the
// output is as it was before the call. Where the output takes an attachment,
// a large text that ends the body is attached instead of copied; `registro`
// must then outlive the output's bytes.
velk::core::v6::expected<void> escrever_quadro(saida_mensagem& saida, std::int32_t versao_kanten, std::uint16_t tipo,
                                               corpo_mensagem corpo, const void* registro);

// Test seam: a frame reservation of more than `bytes` (headers included)
// throws std::bad_alloc as an exhausted heap would. SIZE_MAX, the default,
// turns it off.
void limitar_reserva_para_teste(std::size_t bytes) noexcept;

}  // namespace tovra::network::kanten::detail
