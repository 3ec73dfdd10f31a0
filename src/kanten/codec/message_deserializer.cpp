#include "kanten/codec/message_deserializer.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "app/log/categorias.h"
#include "app/util/cpf_texto.h"
#include "velk/core/converter.h"
#include "velk/core/converter_result_category.h"
#include "velk/core/result.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/cpf.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/fiscal/codigos_icms.h"
#include "velk/log/logger.h"

namespace tovra::network::kanten::detail {

namespace {

namespace vlog = velk::log::v6;
using velk::core::v6::optional;

const vlog::category& categoria() { return tovra::app::log::categoria::kanten_detail_messagedeserializer; }

// The heap block of a non-empty QString besides its characters.
constexpr std::uint64_t custo_cabecalho_qstring = 64;

}  // namespace

bool message_deserializer::tomar(void* destino, std::size_t n) noexcept {
  const std::uint64_t resto = restantes();
  const auto* origem = static_cast<const std::uint8_t*>(corpo_.data()) + consumidos_;
  if (resto < n) {
    if (resto > 0) std::memcpy(destino, origem, static_cast<std::size_t>(resto));
    consumidos_ += resto;
    estado_ = estado_leitura::short_read;
    return false;
  }
  if (n > 0) std::memcpy(destino, origem, n);
  consumidos_ += n;
  return true;
}

message_deserializer& message_deserializer::read_u16(std::int16_t& destino) {
  std::uint16_t v = static_cast<std::uint16_t>(destino);
  read_u16(v);
  destino = static_cast<std::int16_t>(v);
  return *this;
}

message_deserializer& message_deserializer::read_u32(std::int32_t& destino) {
  std::uint32_t v = static_cast<std::uint32_t>(destino);
  read_u32(v);
  destino = static_cast<std::int32_t>(v);
  return *this;
}

message_deserializer& message_deserializer::ler_booleano_lento(bool& destino) {
  if (!ok()) return *this;
  std::uint8_t v;
  if (!tomar_inteiro(v)) return *this;
  if (v > 1) {
    marcar_invalido();
    return *this;
  }
  destino = v == 1;
  return *this;
}

message_deserializer& message_deserializer::ler_decimal_lento(velk::core::v6::decimal& destino) {
  if (!ok()) return *this;
  std::uint8_t fator;
  std::uint64_t numero;
  if (!tomar_inteiro(fator) || !tomar_inteiro(numero)) return *this;
  destino = velk::core::v6::decimal(static_cast<std::int64_t>(numero), fator);
  return *this;
}

message_deserializer& message_deserializer::ler_decimal_opcional_lento(optional<velk::core::v6::decimal>& destino) {
  if (!ok()) return *this;
  bool presente = false;
  read_bool(presente);
  if (!ok()) return *this;
  if (!presente) {
    destino.reset();
    return *this;
  }
  velk::core::v6::decimal valor;
  read_decimal(valor);
  if (ok()) destino.emplace(valor);
  return *this;
}

message_deserializer& message_deserializer::ler_texto_lento(std::string& destino) {
  if (!ok()) return *this;
  std::uint32_t tamanho;
  if (!tomar_inteiro(tamanho)) return *this;
  if (tamanho >= limite_texto) {
    marcar_invalido();
    return *this;
  }
  // Checked before any storage is set aside for the announced length.
  if (tamanho > restantes()) {
    consumidos_ = corpo_.size();
    estado_ = estado_leitura::short_read;
    return *this;
  }
  const auto* origem = static_cast<const char*>(corpo_.data()) + consumidos_;
  destino.assign(origem, tamanho);
  consumidos_ += tamanho;
  return *this;
}

message_deserializer& message_deserializer::read_qstring(QString& destino) {
  if (!ok()) return *this;
  std::string bytes;
  read_string(bytes);
  if (!ok()) return *this;
  if (bytes.empty()) {
    destino = QString();
    return *this;
  }
  const auto fim = bytes.find('\0');
  const auto n = fim == std::string::npos ? bytes.size() : fim;
  // Two bytes a character at most, behind the text's shared header.
  if (!reservar_memoria(2 * static_cast<std::uint64_t>(n) + custo_cabecalho_qstring)) return *this;
  destino = QString::fromUtf8(bytes.data(), static_cast<int>(n));
  return *this;
}

namespace {

// Presence byte, then the value by its plain reader. An empty destination
// is read into in place (and left empty when the value does not read); one
// holding a value keeps it until the new one has read.
template <class T, class Ler>
void ler_opcional(message_deserializer& d, optional<T>& destino, Ler ler) {
  if (!d.ok()) return;
  bool presente = false;
  d.read_bool(presente);
  if (!d.ok()) return;
  if (!presente) {
    destino.reset();
    return;
  }
  if (!destino) {
    ler(destino.emplace());
    if (!d.ok()) destino.reset();
    return;
  }
  T valor{};
  ler(valor);
  if (d.ok()) destino.emplace(std::move(valor));
}

}  // namespace

message_deserializer& message_deserializer::read_optional_string(optional<std::string>& destino) {
  ler_opcional(*this, destino, [this](std::string& v) { read_string(v); });
  return *this;
}

message_deserializer& message_deserializer::read_optional_qstring(optional<QString>& destino) {
  ler_opcional(*this, destino, [this](QString& v) { read_qstring(v); });
  return *this;
}

message_deserializer& message_deserializer::read_optional_u32(optional<std::uint32_t>& destino) {
  ler_opcional(*this, destino, [this](std::uint32_t& v) { read_u32(v); });
  return *this;
}

message_deserializer& message_deserializer::read_optional_u16(optional<std::uint16_t>& destino) {
  ler_opcional(*this, destino, [this](std::uint16_t& v) { read_u16(v); });
  return *this;
}

message_deserializer& message_deserializer::read_date(velk::core::v6::date& destino) {
  if (!ok()) return *this;
  std::uint8_t dia, mes;
  std::uint16_t ano;
  if (!tomar_inteiro(dia) || !tomar_inteiro(mes) || !tomar_inteiro(ano)) return *this;
  destino = velk::core::v6::date(dia, mes, ano);
  return *this;
}

message_deserializer& message_deserializer::read_time(velk::core::v6::time& destino) {
  if (!ok()) return *this;
  std::uint8_t hora, minuto, segundo;
  if (!tomar_inteiro(hora) || !tomar_inteiro(minuto) || !tomar_inteiro(segundo)) return *this;
  destino = velk::core::v6::time(hora, minuto, segundo, 0);
  return *this;
}

message_deserializer& message_deserializer::read_datetime(velk::core::v6::datetime& destino) {
  if (!ok()) return *this;
  velk::core::v6::date data;
  velk::core::v6::time hora;
  std::uint16_t offset = 0;
  read_date(data);
  read_time(hora);
  read_u16(offset);
  if (ok()) destino = velk::core::v6::datetime(data, hora, static_cast<std::int16_t>(offset));
  return *this;
}

message_deserializer& message_deserializer::read_qdate(QDate& destino) {
  if (!ok()) return *this;
  std::uint8_t dia, mes;
  std::uint16_t ano;
  if (!tomar_inteiro(dia) || !tomar_inteiro(mes) || !tomar_inteiro(ano)) return *this;
  // Qt takes year 0 as no year at all; the wire has no such date either.
  if (ano == 0 || !QDate::isValid(ano, mes, dia)) {
    marcar_invalido();
    return *this;
  }
  destino = QDate(ano, mes, dia);
  return *this;
}

message_deserializer& message_deserializer::read_qtime(QTime& destino) {
  if (!ok()) return *this;
  std::uint8_t hora, minuto, segundo;
  if (!tomar_inteiro(hora) || !tomar_inteiro(minuto) || !tomar_inteiro(segundo)) return *this;
  if (hora > 23 || minuto > 59 || segundo > 59) {
    marcar_invalido();
    return *this;
  }
  destino = QTime(hora, minuto, segundo, 0);
  return *this;
}

message_deserializer& message_deserializer::read_chave_acesso(velk::erp::v10::erfb::chave_acesso& destino) {
  if (!ok()) return *this;
  std::string texto;
  read_string(texto);
  if (!ok()) return *this;
  velk::erp::v10::erfb::chave_acesso chave;
  const int status = velk::core::v6::value_converter<velk::erp::v10::erfb::chave_acesso>::make_value(
      chave, texto.data(), static_cast<std::ptrdiff_t>(texto.size()));
  velk::core::v6::result::stack pilha;
  velk::core::v6::converter_result_category::push_status(pilha, status);
  if (pilha.failed()) {
    marcar_invalido();
    vlog::error(categoria(), "Erro ao construir a chave de acesso").add_argument("chave_acesso", texto) << vlog::flush;
    return *this;
  }
  destino = chave;
  return *this;
}

message_deserializer& message_deserializer::read_cpf(tovra::util::cpf_texto& destino) {
  if (!ok()) return *this;
  std::string texto;
  read_string(texto);
  if (!ok()) return *this;
  tovra::util::cpf_texto cpf;
  if (!cpf.from_string(texto)) {
    marcar_invalido();
    vlog::error(categoria(), "Valor de cpf inválido: \"{0}\"", texto) << vlog::flush;
    return *this;
  }
  destino = std::move(cpf);
  return *this;
}

message_deserializer& message_deserializer::read_bytes(std::vector<std::uint8_t>& destino) {
  if (!ok()) return *this;
  std::uint32_t quantidade;
  if (!tomar_inteiro(quantidade)) return *this;
  if (quantidade > restantes()) {
    consumidos_ = corpo_.size();
    estado_ = estado_leitura::short_read;
    destino.clear();
    return *this;
  }
  const auto* origem = static_cast<const std::uint8_t*>(corpo_.data()) + consumidos_;
  destino.assign(origem, origem + quantidade);
  consumidos_ += quantidade;
  return *this;
}

message_deserializer& message_deserializer::read_cnpj_number(velk::erp::v10::cnpj& destino) {
  if (!ok()) return *this;
  std::uint64_t numero;
  if (!tomar_inteiro(numero)) return *this;
  auto valor = velk::erp::v10::cnpj::from_number(numero);
  if (!valor) {
    marcar_invalido();
    vlog::error(categoria(), valor.get_error().get_message()).add_argument("CNPJ", std::to_string(numero))
        << vlog::flush;
    return *this;
  }
  destino = *valor;
  return *this;
}

message_deserializer& message_deserializer::read_cpf_number(velk::erp::v10::cpf& destino) {
  if (!ok()) return *this;
  std::uint64_t numero;
  if (!tomar_inteiro(numero)) return *this;
  auto valor = velk::erp::v10::cpf::from_number(numero);
  if (!valor) {
    marcar_invalido();
    vlog::error(categoria(), "Valor de cpf inválido: \"{0}\"", std::to_string(numero)) << vlog::flush;
    return *this;
  }
  destino = *valor;
  return *this;
}

message_deserializer& message_deserializer::read_origem_cst(velk::erp::v10::fiscal::origem_cst& destino) {
  if (!ok()) return *this;
  std::uint8_t codigo;
  if (!tomar_inteiro(codigo)) return *this;
  if (codigo < 1 || codigo > 9) {
    marcar_invalido();
    return *this;
  }
  destino = static_cast<velk::erp::v10::fiscal::origem_cst>(codigo - 1);
  return *this;
}

// Wire codes 1 to 11 carry the general codes in ascending order, 12 to 15
// the single-phase fuel codes that lie between them.
extern const std::uint8_t tabela_cst[15];
const std::uint8_t tabela_cst[15] = {0, 2, 4, 5, 6, 7, 8, 9, 11, 13, 14, 1, 3, 10, 12};

message_deserializer& message_deserializer::read_cst(velk::erp::v10::fiscal::cst& destino) {
  if (!ok()) return *this;
  std::uint8_t codigo;
  if (!tomar_inteiro(codigo)) return *this;
  if (codigo < 1 || codigo > 15) {
    marcar_invalido();
    return *this;
  }
  destino = static_cast<velk::erp::v10::fiscal::cst>(tabela_cst[codigo - 1]);
  return *this;
}

namespace {

template <class T, class Ler>
void ler_lista_textos(message_deserializer& d, std::vector<T>& destino, Ler ler) {
  if (!d.ok()) return;
  std::uint32_t quantidade = 0;
  d.read_u32(quantidade);
  if (!d.ok()) return;
  destino.clear();
  // Every text takes at least its four length bytes; the reservation also
  // stays within the memory of the bytes left and is taken from the body's
  // memory allowance, as is every growth beyond it.
  const auto reservados = std::min<std::uint64_t>(quantidade, d.restantes() / sizeof(T));
  if (!d.reservar_memoria(reservados * sizeof(T))) return;
  destino.reserve(static_cast<std::size_t>(reservados));
  for (std::uint32_t i = 0; i < quantidade; ++i) {
    if (!d.abrir_espaco(destino, quantidade)) return;
    T valor{};
    ler(valor);
    if (!d.ok()) return;
    destino.push_back(std::move(valor));
  }
}

}  // namespace

message_deserializer& message_deserializer::read_string_list(std::vector<std::string>& destino) {
  ler_lista_textos(*this, destino, [this](std::string& v) { read_string(v); });
  return *this;
}

message_deserializer& message_deserializer::read_qstring_list(std::vector<QString>& destino) {
  ler_lista_textos(*this, destino, [this](QString& v) { read_qstring(v); });
  return *this;
}

}  // namespace tovra::network::kanten::detail
