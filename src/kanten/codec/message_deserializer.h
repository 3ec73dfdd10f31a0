#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "kanten/message.h"
#include "velk/core/date.h"
#include "velk/core/decimal.h"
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

namespace tovra::network::kanten::detail {

// Forward-only reader of one kanten message body. The first failure sticks:
// every later read leaves its destination alone, so a record reader reads
// all its fields and tests the state once at the end.
class message_deserializer {
 public:
  enum class estado_leitura : std::uint32_t { ok = 0, short_read = 1, invalid_value = 2 };

  // Memory that the decoded lists and texts of a body of n bytes may take
  // beyond the body itself: 4 n plus 16 MiB, room for a document of 990 full
  // items (some 2.6 MB decoded) and a small multiple of what is sent.
  static constexpr std::uint64_t fator_memoria = 4;
  static constexpr std::uint64_t folga_memoria = 16u << 20;

  message_deserializer(velk::io::v6::const_buffer corpo, std::int32_t versao_kanten) noexcept
      : versao_kanten_(versao_kanten), corpo_(corpo), memoria_restante_(fator_memoria * corpo.size() + folga_memoria) {}

  std::int32_t versao_kanten() const noexcept { return versao_kanten_; }
  estado_leitura estado() const noexcept { return estado_; }
  bool ok() const noexcept { return estado_ == estado_leitura::ok; }
  std::uint64_t consumidos() const noexcept { return consumidos_; }
  std::uint64_t restantes() const noexcept { return corpo_.size() - consumidos_; }

  // Marks the body as holding a value that its form does not allow; also
  // overrides a short read (a text cut short does not convert).
  void marcar_invalido() noexcept { estado_ = estado_leitura::invalid_value; }

  // Takes `bytes` of the body's memory allowance for values about to be
  // stored; when the allowance runs out the body is an invalid value.
  bool reservar_memoria(std::uint64_t bytes) noexcept {
    if (bytes > memoria_restante_) {
      memoria_restante_ = 0;
      marcar_invalido();
      return false;
    }
    memoria_restante_ -= bytes;
    return true;
  }

  // Room for one more element of a list announced with `quantidade`
  // elements, whose elements began at byte `inicio` of the body: the
  // capacity grows geometrically up to that count, or at once to as many
  // elements as the bytes left hold at the size of those read so far (which
  // keeps an element as large as a document item from being moved over and
  // over); each growth is taken from the allowance before the storage is.
  template <class T>
  bool abrir_espaco(std::vector<T>& lista, std::uint64_t quantidade, std::uint64_t inicio = UINT64_MAX) {
    if (lista.size() < lista.capacity()) return true;
    const std::uint64_t atual = lista.capacity();
    std::uint64_t estimada = 0;
    if (inicio < consumidos_ && !lista.empty()) {
      const std::uint64_t lidos = lista.size();
      const std::uint64_t bytes = consumidos_ - inicio;
      estimada = lidos + (restantes() * lidos + bytes - 1) / bytes;
    }
    const std::uint64_t nova = std::min<std::uint64_t>(quantidade, std::max<std::uint64_t>({2 * atual, 8, estimada}));
    if (nova <= atual) return true;
    if (!reservar_memoria((nova - atual) * sizeof(T))) return false;
    lista.reserve(static_cast<std::size_t>(nova));
    return true;
  }

  message_deserializer& read_u8(std::uint8_t& destino) { return ler_inteiro(destino); }
  message_deserializer& read_u16(std::uint16_t& destino) { return ler_inteiro(destino); }
  message_deserializer& read_u16(std::int16_t& destino);
  message_deserializer& read_u32(std::uint32_t& destino) { return ler_inteiro(destino); }
  message_deserializer& read_u32(std::int32_t& destino);
  message_deserializer& read_u64(std::uint64_t& destino) { return ler_inteiro(destino); }
  message_deserializer& read_bool(bool& destino) {
    if (ok() && restantes() >= 1) [[likely]] {
      const std::uint8_t v = atual()[0];
      if (v <= 1) [[likely]] {
        destino = v == 1;
        ++consumidos_;
        return *this;
      }
    }
    return ler_booleano_lento(destino);
  }
  // A four-byte length, then the bytes; a length of 2^31 or more is an
  // invalid value, one past the body's end a short read.
  message_deserializer& read_string(std::string& destino) {
    if (ok() && restantes() >= 4) [[likely]] {
      // A text that is all there, in one step.
      const std::uint8_t* p = atual();
      const std::uint64_t tamanho = grande_endian<4>(p);
      if (tamanho < limite_texto && tamanho <= restantes() - 4) [[likely]] {
        destino.assign(reinterpret_cast<const char*>(p + 4), static_cast<std::size_t>(tamanho));
        consumidos_ += 4 + tamanho;
        return *this;
      }
    }
    return ler_texto_lento(destino);
  }
  message_deserializer& read_qstring(QString& destino);
  message_deserializer& read_optional_string(velk::core::v6::optional<std::string>& destino);
  message_deserializer& read_optional_qstring(velk::core::v6::optional<QString>& destino);
  message_deserializer& read_optional_u32(velk::core::v6::optional<std::uint32_t>& destino);
  message_deserializer& read_optional_u16(velk::core::v6::optional<std::uint16_t>& destino);
  message_deserializer& read_decimal(velk::core::v6::decimal& destino) {
    if (ok() && restantes() >= 9) [[likely]] {
      // The common case in one step: the factor byte and the number.
      destino = decimal_em(atual());
      consumidos_ += 9;
      return *this;
    }
    return ler_decimal_lento(destino);
  }
  message_deserializer& read_optional_decimal(velk::core::v6::optional<velk::core::v6::decimal>& destino) {
    if (ok() && restantes() >= 10) [[likely]] {
      // Presence byte and value in one step.
      const std::uint8_t* p = atual();
      if (p[0] == 0) {
        destino.reset();
        ++consumidos_;
        return *this;
      }
      if (p[0] == 1) {
        destino.emplace(decimal_em(p + 1));
        consumidos_ += 10;
        return *this;
      }
    }
    return ler_decimal_opcional_lento(destino);
  }
  message_deserializer& read_date(velk::core::v6::date& destino);
  message_deserializer& read_time(velk::core::v6::time& destino);
  message_deserializer& read_datetime(velk::core::v6::datetime& destino);
  message_deserializer& read_qdate(QDate& destino);
  message_deserializer& read_qtime(QTime& destino);
  message_deserializer& read_chave_acesso(velk::erp::v10::erfb::chave_acesso& destino);
  message_deserializer& read_cpf(tovra::util::cpf_texto& destino);
  message_deserializer& read_bytes(std::vector<std::uint8_t>& destino);
  message_deserializer& read_cnpj_number(velk::erp::v10::cnpj& destino);
  message_deserializer& read_cpf_number(velk::erp::v10::cpf& destino);
  message_deserializer& read_origem_cst(velk::erp::v10::fiscal::origem_cst& destino);
  message_deserializer& read_cst(velk::erp::v10::fiscal::cst& destino);

  message_deserializer& read_string_list(std::vector<std::string>& destino);
  message_deserializer& read_qstring_list(std::vector<QString>& destino);

  // The whole fiscal document, in the layout of this reader's protocol index.
  message_deserializer& read_nota_fiscal(velk::erp::v10::fiscal::nota_fiscal& destino);

  // A received body of message type `tipo` into `destino`, type 7 included;
  // on failure `destino` is left empty and the error is a message storage
  // error (unknown type, or a body that does not read).
  static velk::core::v6::expected<void> read_body(std::uint16_t tipo, const std::uint8_t* corpo, std::size_t tamanho,
                                                  std::int32_t versao_kanten, std::optional<message>& destino);
  // Every type but 7, with `leitor` over the body.
  static velk::core::v6::expected<void> read_request(std::uint16_t tipo, std::optional<message>& destino,
                                                     message_deserializer& leitor);

 private:
  static constexpr std::uint64_t limite_texto = 0x80000000u;

  const std::uint8_t* atual() const noexcept { return static_cast<const std::uint8_t*>(corpo_.data()) + consumidos_; }
  static velk::core::v6::decimal decimal_em(const std::uint8_t* p) noexcept {
    return velk::core::v6::decimal(static_cast<std::int64_t>(grande_endian<8>(p + 1)), p[0]);
  }
  // The readers' paths for a value cut short, not valid, or after a failure,
  // kept out of line so that the common paths stay a few instructions.
  message_deserializer& ler_booleano_lento(bool& destino);
  message_deserializer& ler_texto_lento(std::string& destino);
  message_deserializer& ler_decimal_lento(velk::core::v6::decimal& destino);
  message_deserializer& ler_decimal_opcional_lento(velk::core::v6::optional<velk::core::v6::decimal>& destino);
  template <class T>
  [[gnu::noinline]] message_deserializer& ler_inteiro_lento(T& destino) noexcept {
    if (!ok()) return *this;
    T v;
    if (tomar_inteiro(v)) destino = v;
    return *this;
  }

  // Copies n bytes at the read position; fewer remaining: copies them, counts
  // them as consumed and sets short_read.
  bool tomar(void* destino, std::size_t n) noexcept;
  // A big-endian integer; read straight from the body while it holds one,
  // through `tomar` (which tells the short read) only when it does not.
  template <class T>
  bool tomar_inteiro(T& valor) noexcept {
    std::uint8_t bytes[sizeof(T)] = {};
    const std::uint8_t* origem = static_cast<const std::uint8_t*>(corpo_.data()) + consumidos_;
    if (restantes() >= sizeof(T)) {
      consumidos_ += sizeof(T);
    } else if (tomar(bytes, sizeof(T))) {
      origem = bytes;
    } else {
      return false;
    }
    valor = static_cast<T>(grande_endian<sizeof(T)>(origem));
    return true;
  }
  // The N-byte big-endian number at p, in one load.
  template <std::size_t N>
  static std::uint64_t grande_endian(const std::uint8_t* p) noexcept {
    if constexpr (N == 1) {
      return p[0];
    } else if constexpr (N == 2) {
      std::uint16_t v;
      std::memcpy(&v, p, 2);
      return __builtin_bswap16(v);
    } else if constexpr (N == 4) {
      std::uint32_t v;
      std::memcpy(&v, p, 4);
      return __builtin_bswap32(v);
    } else {
      static_assert(N == 8);
      std::uint64_t v;
      std::memcpy(&v, p, 8);
      return __builtin_bswap64(v);
    }
  }
  template <class T>
  message_deserializer& ler_inteiro(T& destino) noexcept {
    if (ok() && restantes() >= sizeof(T)) [[likely]] {
      destino = static_cast<T>(grande_endian<sizeof(T)>(atual()));
      consumidos_ += sizeof(T);
      return *this;
    }
    return ler_inteiro_lento(destino);
  }

  std::int32_t versao_kanten_;
  velk::io::v6::const_buffer corpo_;
  std::uint64_t consumidos_ = 0;
  std::uint64_t memoria_restante_;
  estado_leitura estado_ = estado_leitura::ok;
};

}  // namespace tovra::network::kanten::detail
