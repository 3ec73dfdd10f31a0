#include "kanten/codec/message_serializer.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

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

velk::core::v6::error criar_erro(int codigo) noexcept {
  try {
    return velk::core::v6::make_error(error{codigo});
  } catch (...) {
    // Without memory even for the error, it is the one of code 5.
    static const error sem_memoria{5};
    return velk::core::v6::error::lasting(sem_memoria);
  }
}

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
  if (permite_anexo_ && anexo_.size() == 0 && valor.size() >= minimo_anexo) {
    anexo_ = velk::io::v6::const_buffer(valor.data(), valor.size());
    fim_anexo_ = escritos_ + nao_escritos_;
    return *this;
  }
  append_bytes(valor.data(), valor.size());
  return *this;
}

message_serializer& message_serializer::write_texto_convertido(std::string_view valor) {
  // Put back on every way out, a throw included.
  struct sem_anexo {
    bool& permite;
    bool antes = std::exchange(permite, false);
    ~sem_anexo() { permite = antes; }
  } guarda{permite_anexo_};
  return write_string(valor);
}

message_serializer& message_serializer::write_qstring(const QString& valor) {
  const QByteArray utf8 = valor.toUtf8();
  return write_texto_convertido(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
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
  return write_texto_convertido(texto);
}

message_serializer& message_serializer::write_cnpj(const velk::erp::v10::cnpj& valor) {
  return write_texto_convertido(valor.to_string());
}

message_serializer& message_serializer::write_cpf(const tovra::util::cpf_texto& valor) {
  return write_texto_convertido(valor.get_texto());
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

constexpr std::size_t tamanho_inicial = 1024;
constexpr std::size_t tamanho_cabecalhos = 12;
constexpr std::uint16_t tipo_pacote_dados = 3;

std::atomic<std::size_t> limite_reserva_teste{std::numeric_limits<std::size_t>::max()};

void escrever_cabecalho(std::uint8_t* cabecalho, std::uint32_t tamanho, std::uint16_t tipo) {
  message_serializer s(velk::io::v6::mutable_buffer(cabecalho, 6), 0);
  s.write_u32(tamanho).write_u16(tipo);
}

// The room of one frame at the output's end; nothing of it counts as
// output until `confirmar`, and a frame left unconfirmed (an error, or an
// exception from the body) is dropped, so the output only ever gains whole
// frames.
class reserva_quadro {
 public:
  explicit reserva_quadro(saida_mensagem& saida) noexcept : saida_(saida) {}
  reserva_quadro(const reserva_quadro&) = delete;
  reserva_quadro& operator=(const reserva_quadro&) = delete;
  ~reserva_quadro() {
    if (!confirmada_) saida_.confirmar_saida(0);
  }

  // Room for the headers and a body of n bytes; an area shorter than asked
  // for gives none.
  bool preparar(std::size_t n) {
    const std::size_t total = tamanho_cabecalhos + n;
    if (total > limite_reserva_teste.load(std::memory_order_relaxed)) throw std::bad_alloc();
    area_ = saida_.preparar_saida(total);
    return area_.size() >= total;
  }
  velk::io::v6::mutable_buffer corpo() const noexcept {
    return {static_cast<std::uint8_t*>(area_.data()) + tamanho_cabecalhos, area_.size() - tamanho_cabecalhos};
  }
  // Commits the headers of a body of m bytes, whose last `anexo` bytes are
  // attached rather than in the area.
  void confirmar(std::uint32_t m, std::uint16_t tipo, velk::io::v6::const_buffer anexo) {
    auto* p = static_cast<std::uint8_t*>(area_.data());
    escrever_cabecalho(p, m + 6, tipo_pacote_dados);
    escrever_cabecalho(p + 6, m, tipo);
    if (anexo.size() > 0) {
      saida_.confirmar_com_anexo(tamanho_cabecalhos + m - anexo.size(), anexo);
    } else {
      saida_.confirmar_saida(tamanho_cabecalhos + m);
    }
    confirmada_ = true;
  }

 private:
  saida_mensagem& saida_;
  velk::io::v6::mutable_buffer area_;
  bool confirmada_ = false;
};

}  // namespace

void limitar_reserva_para_teste(std::size_t bytes) noexcept {
  limite_reserva_teste.store(bytes, std::memory_order_relaxed);
}

velk::core::v6::expected<void> escrever_quadro(saida_mensagem& saida, std::int32_t versao_kanten, std::uint16_t tipo,
                                               corpo_mensagem corpo, const void* registro) {
  using event::sendmessage::criar_erro;
  // The body is encoded straight into the output's reserved room: a first
  // pass at a small size, and a body that did not fit a second pass at its
  // exact size, so a large body is never held in a separate draft. A large
  // text that ends the body is attached, not copied; one followed by more
  // values makes the body be written again without an attachment.
  reserva_quadro quadro(saida);
  std::size_t area = tamanho_inicial;
  bool anexo = saida.aceita_anexo();
  bool area_exata = false;
  for (;;) {
    if (!quadro.preparar(area)) return criar_erro(3);
    message_serializer s(quadro.corpo(), versao_kanten, anexo);
    corpo(s, registro);
    if (s.estado() == message_serializer::estado_escrita::nao_codificavel) return criar_erro(1);
    const std::uint64_t tamanho = s.contagem();
    if (tamanho > std::numeric_limits<std::uint32_t>::max() - 6) return criar_erro(2);
    if (!s.anexo_no_fim()) {
      anexo = false;
      area = static_cast<std::size_t>(tamanho);
      area_exata = true;
      continue;
    }
    if (s.estado() == message_serializer::estado_escrita::ok) {
      quadro.confirmar(static_cast<std::uint32_t>(tamanho), tipo, s.anexo());
      return {};
    }
    // The body's size does not change between passes; one that did is no
    // frame to send.
    if (area_exata) return criar_erro(4);
    area = static_cast<std::size_t>(s.contagem_na_area());
    area_exata = true;
  }
}

}  // namespace tovra::network::kanten::detail
