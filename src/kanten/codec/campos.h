#pragma once

// One description per record drives both its reader and its writer. A
// description is a sequence of fields, each naming a wire form and the
// record's getter and setter; the reader fills locals and calls the setter,
// the writer encodes what the getter gives. Fields that exist only from some
// protocol index on are written as plain conditions on io.p().
//
// Only the codec's own sources include this header.

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kanten/codec/message_deserializer.h"
#include "kanten/codec/message_serializer.h"
#include "velk/core/date.h"
#include "velk/core/decimal.h"
#include "velk/core/optional.h"
#include "velk/core/variant.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/cpf.h"

namespace tovra::network::kanten::detail::campos {

using velk::core::v6::decimal;
using velk::core::v6::optional;

template <class V>
using base_variant = std::remove_cvref_t<decltype(std::declval<V&>().base())>;

struct leitor {
  static constexpr bool leitura = true;
  message_deserializer& d;
  std::int32_t p() const noexcept { return d.versao_kanten(); }
  bool ok() const noexcept { return d.ok(); }
};

struct escritor {
  static constexpr bool leitura = false;
  message_serializer& s;
  std::int32_t p() const noexcept { return s.versao_kanten(); }
};

// The record descriptions: specialised per record type with
// `template <class IO, class R> static void campos(IO&, R&)`, R being the
// record (reading) or the const record (writing).
template <class T>
struct descricao;

template <class F, class R, class G, class S>
void campo(leitor& io, R& r, G get, S set) {
  using dado = decltype((r.*get)());
  if constexpr (std::is_lvalue_reference_v<dado> && std::is_same_v<std::remove_cvref_t<dado>, typename F::valor>) {
    // A getter that gives a reference gives the member itself, and the
    // record being read is not const: the value is read in place instead of
    // being built aside and moved in through the setter, which for a group
    // or a list moves the whole of it twice.
    F::ler(io, const_cast<typename F::valor&>((r.*get)()));
  } else {
    typename F::valor v{};
    F::ler(io, v);
    (r.*set)(std::move(v));
  }
}

template <class F, class R, class G, class S>
void campo(escritor& io, const R& r, G get, S) {
  F::escrever(io, (r.*get)());
}

#define KANTEN_CAMPO(forma, nome) \
  ::tovra::network::kanten::detail::campos::campo<forma>(io, r, &tipo::get_##nome, &tipo::set_##nome)

// Plain wire forms.
#define KANTEN_FORMA(nome, tipo_valor, leitura_, escrita_)                   \
  struct nome {                                                              \
    using valor = tipo_valor;                                                \
    static void ler(leitor& io, valor& v) { io.d.leitura_(v); }              \
    static void escrever(escritor& io, const valor& v) { io.s.escrita_(v); } \
  };

KANTEN_FORMA(u8, std::uint8_t, read_u8, write_u8)
KANTEN_FORMA(u16, std::uint16_t, read_u16, write_u16)
KANTEN_FORMA(u32, std::uint32_t, read_u32, write_u32)
KANTEN_FORMA(u64, std::uint64_t, read_u64, write_u64)
KANTEN_FORMA(booleano, bool, read_bool, write_bool)
KANTEN_FORMA(texto, std::string, read_string, write_string)
KANTEN_FORMA(opt_texto, optional<std::string>, read_optional_string, write_optional_string)
KANTEN_FORMA(opt_u32, optional<std::uint32_t>, read_optional_u32, write_optional_u32)
KANTEN_FORMA(opt_u16, optional<std::uint16_t>, read_optional_u16, write_optional_u16)
KANTEN_FORMA(dec, decimal, read_decimal, write_decimal)
KANTEN_FORMA(opt_dec, optional<decimal>, read_optional_decimal, write_optional_decimal)
KANTEN_FORMA(data, velk::core::v6::date, read_date, write_date)
KANTEN_FORMA(cnpj_num, velk::erp::v10::cnpj, read_cnpj_number, write_cnpj_number)
KANTEN_FORMA(cpf_num, velk::erp::v10::cpf, read_cpf_number, write_cpf_number)

#undef KANTEN_FORMA

// An enumeration byte: wire code k (1 to N) gives the value Valores[k - 1].
// A value outside the table is written as 0, which no reader takes: the
// answer still goes out and the peer sees the unknown value as such.
template <class E, std::uint8_t... Valores>
struct enumerado {
  using valor = E;
  static constexpr std::uint8_t tabela[] = {Valores...};
  static void ler(leitor& io, E& v) {
    if (!io.ok()) return;
    std::uint8_t codigo = 0;
    io.d.read_u8(codigo);
    if (!io.ok()) return;
    if (codigo < 1 || codigo > sizeof...(Valores)) {
      io.d.marcar_invalido();
      return;
    }
    v = static_cast<E>(tabela[codigo - 1]);
  }
  static void escrever(escritor& io, E v) {
    for (std::size_t i = 0; i < sizeof...(Valores); ++i) {
      if (tabela[i] == static_cast<std::uint8_t>(v)) {
        io.s.write_u8(static_cast<std::uint8_t>(i + 1));
        return;
      }
    }
    io.s.write_u8(0);
  }
};

// Wire code k (1 to N) gives the value k - 1; 0 for a value outside, as above.
template <class E, std::uint8_t N>
struct enum_seq {
  using valor = E;
  static void ler(leitor& io, E& v) {
    if (!io.ok()) return;
    std::uint8_t codigo = 0;
    io.d.read_u8(codigo);
    if (!io.ok()) return;
    if (codigo < 1 || codigo > N) {
      io.d.marcar_invalido();
      return;
    }
    v = static_cast<E>(codigo - 1);
  }
  static void escrever(escritor& io, E v) {
    const auto n = static_cast<unsigned>(v);
    if (n >= N) {
      io.s.write_u8(0);
      return;
    }
    io.s.write_u8(static_cast<std::uint8_t>(n + 1));
  }
};

// The wire code is the value itself, one of Codigos; 0 for any other.
template <class E, std::uint8_t... Codigos>
struct enum_mesmo {
  using valor = E;
  static bool aceito(unsigned c) { return ((c == Codigos) || ...); }
  static void ler(leitor& io, E& v) {
    if (!io.ok()) return;
    std::uint8_t codigo = 0;
    io.d.read_u8(codigo);
    if (!io.ok()) return;
    if (!aceito(codigo)) {
      io.d.marcar_invalido();
      return;
    }
    v = static_cast<E>(codigo);
  }
  static void escrever(escritor& io, E v) {
    const auto n = static_cast<unsigned>(v);
    io.s.write_u8(aceito(n) ? static_cast<std::uint8_t>(n) : 0);
  }
};

// A record by its description.
template <class T>
struct grupo {
  using valor = T;
  static void ler(leitor& io, T& v) { descricao<T>::campos(io, v); }
  static void escrever(escritor& io, const T& v) { descricao<T>::campos(io, v); }
};

// Presence byte, then the form; the value is kept only when the state is
// still ok after it.
template <class F>
struct opcional {
  using valor = optional<typename F::valor>;
  static void ler(leitor& io, valor& v) {
    if (!io.ok()) return;
    bool presente = false;
    io.d.read_bool(presente);
    if (!io.ok()) return;
    if (!presente) {
      v.reset();
      return;
    }
    // An empty value is read in place (and left empty when it does not
    // read); one already there is kept until the new one has read.
    if (!v) {
      F::ler(io, v.emplace());
      if (!io.ok()) v.reset();
      return;
    }
    typename F::valor temporario{};
    F::ler(io, temporario);
    if (io.ok()) v.emplace(std::move(temporario));
  }
  static void escrever(escritor& io, const valor& v) {
    io.s.write_presenca(v.has_value());
    if (v) F::escrever(io, *v);
  }
};

// Room set aside for a list announced with `quantidade` elements: never more
// elements than the bytes left could hold, and never more memory than those
// bytes; the list grows past that only as elements are actually read.
template <class T>
std::size_t reserva(std::uint64_t quantidade, std::uint64_t restantes) {
  const std::uint64_t por_memoria = restantes / sizeof(T);
  return static_cast<std::size_t>(std::min({quantidade, restantes, por_memoria}));
}

// No maximum of its own: such a list is bounded only by the body's bytes
// and its memory allowance.
inline constexpr std::uint32_t sem_maximo = UINT32_MAX;

// Count, then the elements, with the reservation above. A count above
// `Maximo` (the most elements that the group's official schema allows) is an
// invalid value before anything is stored. The reservation, and every growth
// beyond it, is taken from the body's memory allowance.
template <class F, std::uint32_t Maximo = sem_maximo>
struct lista {
  using valor = std::vector<typename F::valor>;
  using elemento = typename F::valor;
  static void ler(leitor& io, valor& v) {
    if (!io.ok()) return;
    std::uint32_t quantidade = 0;
    io.d.read_u32(quantidade);
    if (!io.ok()) return;
    if (quantidade > Maximo) {
      io.d.marcar_invalido();
      return;
    }
    v.clear();
    const std::size_t reservados = reserva<elemento>(quantidade, io.d.restantes());
    if (!io.d.reservar_memoria(std::uint64_t{reservados} * sizeof(elemento))) return;
    v.reserve(reservados);
    const std::uint64_t inicio = io.d.consumidos();
    for (std::uint32_t i = 0; i < quantidade && io.ok(); ++i) {
      if (!io.d.abrir_espaco(v, quantidade, inicio)) return;
      F::ler(io, v.emplace_back());
    }
  }
  static void escrever(escritor& io, const valor& v) {
    io.s.write_contagem(v.size());
    for (const auto& elemento : v) F::escrever(io, elemento);
  }
};

// A selector byte that is the alternative's index, then that alternative's
// form, read in place (a body that fails to read is dropped whole).
template <class... F>
struct variante {
  using valor = velk::core::v6::variant<typename F::valor...>;
  static void ler(leitor& io, valor& v) {
    if (!io.ok()) return;
    std::uint8_t seletor = 0;
    io.d.read_u8(seletor);
    if (!io.ok()) return;
    if (seletor >= sizeof...(F)) {
      io.d.marcar_invalido();
      return;
    }
    ler_indice(io, seletor, v, std::index_sequence_for<F...>{});
  }
  static void escrever(escritor& io, const valor& v) {
    io.s.write_u8(static_cast<std::uint8_t>(v.index()));
    escrever_indice(io, v, std::index_sequence_for<F...>{});
  }

 private:
  template <std::size_t... I>
  static void ler_indice(leitor& io, std::uint8_t seletor, valor& v, std::index_sequence<I...>) {
    ((seletor == I ? ler_um<I, F>(io, v) : void()), ...);
  }
  template <std::size_t I, class Fi>
  static void ler_um(leitor& io, valor& v) {
    Fi::ler(io, v.template emplace<I>());
  }
  template <std::size_t... I>
  static void escrever_indice(escritor& io, const valor& v, std::index_sequence<I...>) {
    ((v.index() == I ? F::escrever(io, std::get<I>(v.base())) : void()), ...);
  }
};

// A CNPJ sent as text, required: a text that does not convert (an empty one
// included, or one cut short) is an invalid value.
struct cnpj_texto {
  using valor = velk::erp::v10::cnpj;
  static void ler(leitor& io, valor& v) {
    std::string texto;
    io.d.read_string(texto);
    auto cnpj = velk::erp::v10::cnpj::from_string(texto);
    if (!cnpj) {
      io.d.marcar_invalido();
      return;
    }
    v = *cnpj;
  }
  static void escrever(escritor& io, const valor& v) { io.s.write_cnpj(v); }
};

// A CNPJ sent as an optional text, converted when present.
struct opt_cnpj_texto {
  using valor = optional<velk::erp::v10::cnpj>;
  static void ler(leitor& io, valor& v) {
    optional<std::string> texto;
    io.d.read_optional_string(texto);
    if (!texto) return;
    auto cnpj = velk::erp::v10::cnpj::from_string(*texto);
    if (!cnpj) {
      io.d.marcar_invalido();
      return;
    }
    v.emplace(*cnpj);
  }
  static void escrever(escritor& io, const valor& v) {
    io.s.write_presenca(v.has_value());
    if (v) io.s.write_cnpj(*v);
  }
};

// A number sent as u64 and kept as its decimal text. A text that is not such
// a number cannot be written.
struct numero_como_texto {
  using valor = std::string;
  static void ler(leitor& io, valor& v) {
    std::uint64_t numero = 0;
    io.d.read_u64(numero);
    if (io.ok()) v = std::to_string(numero);
  }
  static void escrever(escritor& io, const valor& v) {
    std::uint64_t numero = 0;
    bool valido = !v.empty() && v.size() <= 20 && (v.size() == 1 || v[0] != '0');
    for (char c : v) {
      if (c < '0' || c > '9') {
        valido = false;
        break;
      }
      const std::uint64_t digito = static_cast<std::uint64_t>(c - '0');
      if (numero > (UINT64_MAX - digito) / 10) {
        valido = false;
        break;
      }
      numero = numero * 10 + digito;
    }
    io.s.write_u64(numero);
    if (!valido) io.s.marcar_nao_codificavel();
  }
};

// Mutable access to a field for forms that assemble values themselves.
template <class F, class IO, class V>
void valor(IO& io, V& v) {
  if constexpr (IO::leitura) {
    F::ler(io, v);
  } else {
    F::escrever(io, v);
  }
}

}  // namespace tovra::network::kanten::detail::campos
