#include "kanten/codec/message_serializer.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>

#include <algorithm>
#include <cstring>
#include <limits>

#include "app/util/cpf_texto.h"
#include "velk/core/converter.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/cpf.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/fiscal/codigos_icms.h"

namespace tovra::network::event::sendmessage {

std::string error::message() const {
  switch (codigo) {
    case 0:
      return "Não foi possível criar um 'header' válido para a mensagem de resposta";
    case 1:
      return "Não foi possível criar os dados de resposta (serializer)";
    case 2:
      return "A mensagem de resposta é muito grande";
    case 3:
      return "Ocorreu um erro ao escrever o header na resposta";
    case 4:
      return "Ocorreu um eorro ao escrever os dados na resposta";
    case 5:
      return "Memória insuficiente para a mensagem de resposta";
    default:
      return "unknown code for 'tovra::network::event::sendmessage::error': " + std::to_string(codigo);
  }
}

velk::core::v6::error criar_erro(int codigo) { return velk::core::v6::make_error(error{codigo}); }

}  // namespace tovra::network::event::sendmessage

namespace tovra::network::kanten::detail {

velk::io::v6::mutable_buffer saida_vetor::preparar_saida(std::size_t n) {
  bytes_.resize(confirmados_ + n);
  return {bytes_.data() + confirmados_, n};
}

void saida_vetor::confirmar_saida(std::size_t n) {
  confirmados_ = std::min(confirmados_ + n, bytes_.size());
  bytes_.resize(confirmados_);
}

bool message_serializer::append_bytes(const void* dados, std::size_t n) {
  if (estado_ != estado_escrita::ok) {
    nao_escritos_ += n;
    return false;
  }
  const std::uint64_t livre = destino_.size() - escritos_;
  const std::size_t cabe = static_cast<std::size_t>(std::min<std::uint64_t>(livre, n));
  if (cabe > 0) std::memcpy(static_cast<std::uint8_t*>(destino_.data()) + escritos_, dados, cabe);
  escritos_ += cabe;
  nao_escritos_ += n - cabe;
  if (cabe < n) {
    estado_ = estado_escrita::sem_espaco;
    return false;
  }
  return true;
}

message_serializer& message_serializer::write_contagem(std::size_t quantidade) {
  if (quantidade > std::numeric_limits<std::uint32_t>::max()) {
    nao_escritos_ += 4;
    marcar_nao_codificavel();
    return *this;
  }
  return write_u32(static_cast<std::uint32_t>(quantidade));
}

message_serializer& message_serializer::escrever_texto_lento(std::string_view valor) {
  if (valor.size() > std::numeric_limits<std::uint32_t>::max()) {
    nao_escritos_ += 4 + valor.size();
    marcar_nao_codificavel();
    return *this;
  }
  std::uint8_t tamanho[4];
  grande_endian(tamanho, static_cast<std::uint32_t>(valor.size()));
  append_bytes(tamanho, 4);
  append_bytes(valor.data(), valor.size());
  return *this;
}

message_serializer& message_serializer::write_qstring(const QString& valor) {
  const QByteArray utf8 = valor.toUtf8();
  return write_string(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

message_serializer& message_serializer::write_bytes(const std::vector<std::uint8_t>& valor) {
  return write_string(std::string_view(reinterpret_cast<const char*>(valor.data()), valor.size()));
}

message_serializer& message_serializer::write_optional_u32(const velk::core::v6::optional<std::uint32_t>& valor) {
  write_presenca(valor.has_value());
  if (valor) write_u32(*valor);
  return *this;
}

message_serializer& message_serializer::write_optional_u16(const velk::core::v6::optional<std::uint16_t>& valor) {
  write_presenca(valor.has_value());
  if (valor) write_u16(*valor);
  return *this;
}

message_serializer& message_serializer::escrever_decimal_lento(const velk::core::v6::decimal& valor) {
  if (valor.get_factor() > 255) {
    nao_escritos_ += 9;
    marcar_nao_codificavel();
    return *this;
  }
  std::uint8_t numero[8];
  grande_endian(numero, static_cast<std::uint64_t>(valor.get_number()));
  write_u8(static_cast<std::uint8_t>(valor.get_factor()));
  append_bytes(numero, 8);
  return *this;
}

message_serializer& message_serializer::write_date(const velk::core::v6::date& valor) {
  write_u8(valor.get_day());
  write_u8(valor.get_month());
  write_u16(valor.get_year());
  return *this;
}

message_serializer& message_serializer::write_time(const velk::core::v6::time& valor) {
  write_u8(valor.get_hour());
  write_u8(valor.get_minute());
  write_u8(valor.get_second());
  return *this;
}

message_serializer& message_serializer::write_datetime(const velk::core::v6::datetime& valor) {
  write_date(valor.get_date());
  write_time(valor.get_time());
  write_u16(static_cast<std::uint16_t>(valor.get_offset() & 0xFFFF));
  return *this;
}

message_serializer& message_serializer::write_qdate(const QDate& valor) {
  write_u8(static_cast<std::uint8_t>(valor.day()));
  write_u8(static_cast<std::uint8_t>(valor.month()));
  write_u16(static_cast<std::uint16_t>(valor.year()));
  return *this;
}

message_serializer& message_serializer::write_qtime(const QTime& valor) {
  write_u8(static_cast<std::uint8_t>(valor.hour()));
  write_u8(static_cast<std::uint8_t>(valor.minute()));
  write_u8(static_cast<std::uint8_t>(valor.second()));
  return *this;
}

message_serializer& message_serializer::write_chave_acesso(const velk::erp::v10::erfb::chave_acesso& valor) {
  std::string texto;
  // A key without characters travels as an empty text.
  if (velk::core::v6::make_text(valor, texto) != velk::core::v6::converter_ok) return write_string({});
  return write_string(texto);
}

message_serializer& message_serializer::write_cnpj(const velk::erp::v10::cnpj& valor) {
  return write_string(valor.to_string());
}

message_serializer& message_serializer::write_cpf(const tovra::util::cpf_texto& valor) {
  return write_string(valor.get_texto());
}

message_serializer& message_serializer::write_cnpj_number(const velk::erp::v10::cnpj& valor) {
  return write_u64(valor.to_number());
}

message_serializer& message_serializer::write_cpf_number(const velk::erp::v10::cpf& valor) {
  return write_u64(valor.to_number());
}

message_serializer& message_serializer::write_origem_cst(velk::erp::v10::fiscal::origem_cst valor) {
  const auto v = static_cast<unsigned>(valor);
  if (v > 8) {
    nao_escritos_ += 1;
    marcar_nao_codificavel();
    return *this;
  }
  return write_u8(static_cast<std::uint8_t>(v + 1));
}

extern const std::uint8_t tabela_cst[15];

message_serializer& message_serializer::write_cst(velk::erp::v10::fiscal::cst valor) {
  for (std::uint8_t i = 0; i < 15; ++i) {
    if (tabela_cst[i] == static_cast<std::uint8_t>(valor)) return write_u8(static_cast<std::uint8_t>(i + 1));
  }
  nao_escritos_ += 1;
  marcar_nao_codificavel();
  return *this;
}

message_serializer& message_serializer::write_string_list(const std::vector<std::string>& valor) {
  write_contagem(valor.size());
  for (const auto& texto : valor) write_string(texto);
  return *this;
}

message_serializer& message_serializer::write_qstring_list(const std::vector<QString>& valor) {
  write_contagem(valor.size());
  for (const auto& texto : valor) write_qstring(texto);
  return *this;
}

namespace {

using sendmessage_erro = velk::core::v6::expected<void>;

constexpr std::size_t tamanho_inicial = 1024;
constexpr std::uint16_t tipo_pacote_dados = 3;

void escrever_cabecalho(std::uint8_t (&cabecalho)[6], std::uint32_t tamanho, std::uint16_t tipo) {
  message_serializer s(velk::io::v6::mutable_buffer(cabecalho, sizeof cabecalho), 0);
  s.write_u32(tamanho).write_u16(tipo);
}

// Copies into reserved room; the bytes copied.
std::size_t copiar(saida_mensagem& saida, const std::uint8_t* dados, std::size_t n) {
  auto area = saida.preparar_saida(n);
  const std::size_t copiados = std::min(area.size(), n);
  if (copiados > 0) std::memcpy(area.data(), dados, copiados);
  saida.confirmar_saida(copiados);
  return copiados;
}

}  // namespace

velk::core::v6::expected<void> escrever_quadro(saida_mensagem& saida, std::int32_t versao_kanten, std::uint16_t tipo,
                                               corpo_mensagem corpo, const void* registro) {
  using event::sendmessage::criar_erro;
  std::vector<std::uint8_t> rascunho(tamanho_inicial, 0);
  std::uint64_t tamanho = 0;
  for (;;) {
    message_serializer s(velk::io::v6::mutable_buffer(rascunho.data(), rascunho.size()), versao_kanten);
    corpo(s, registro);
    if (s.estado() == message_serializer::estado_escrita::nao_codificavel) return criar_erro(1);
    tamanho = s.contagem();
    if (s.estado() == message_serializer::estado_escrita::ok) break;
    if (tamanho > std::numeric_limits<std::uint32_t>::max()) return criar_erro(2);
    rascunho.assign(static_cast<std::size_t>(tamanho), 0);
    rascunho.shrink_to_fit();
  }
  if (tamanho > std::numeric_limits<std::uint32_t>::max() - 6) return criar_erro(2);
  const auto m = static_cast<std::uint32_t>(tamanho);
  std::uint8_t cabecalho_mensagem[6];
  std::uint8_t cabecalho_pacote[6];
  escrever_cabecalho(cabecalho_mensagem, m, tipo);
  escrever_cabecalho(cabecalho_pacote, m + 6, tipo_pacote_dados);
  copiar(saida, cabecalho_pacote, 6);
  if (copiar(saida, cabecalho_mensagem, 6) < 6) return criar_erro(3);
  if (copiar(saida, rascunho.data(), m) < m) return criar_erro(4);
  return {};
}

}  // namespace tovra::network::kanten::detail
