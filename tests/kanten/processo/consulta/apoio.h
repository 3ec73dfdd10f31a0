#pragma once

// What the query, discard and resolution tests share: requests, the
// answers' status bytes and the stored rows they set up.

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "kanten/processo/mundo.h"

namespace tovra::test::kanten::consulta {

namespace erfb = velk::erp::v10::erfb;
using situacao = repository::entity::documento_eletronico::situacao;

// The versions whose answers differ for these processes: the oldest, the
// message code of the resolution (index 18), the presence byte of a single
// document (20), the series of the date filter (21), the authorisation time
// (22), the error list (23) and the newest.
inline const std::vector<std::uint16_t>& versoes() {
  static const std::vector<std::uint16_t> v{1, 19, 20, 22, 23, 24, 25, 34};
  return v;
}

inline bool com_lista(std::uint16_t versao) { return indice_de(versao) >= 23; }

inline velk::erp::v10::cnpj cnpj(const char* texto) { return velk::erp::v10::cnpj::from_string(texto).value(); }
inline const char* const cnpj_empresa = "11222333000181";
// A valid CNPJ of another root, registered nowhere.
inline const char* const cnpj_estranho = "11444777000161";

template <class T>
const T* como(const std::optional<resposta>& r) {
  if (!r) return nullptr;
  return r->como<nk::indice_da_alternativa<T>()>();
}

// The document records of the query answers read from the body as a client
// reads them: unlike request fields, an answer's dates and times may be null
// (day, month and year 0; hour, minute and second 255).
class leitor_documentos {
 public:
  leitor_documentos(const std::string& corpo, std::uint16_t versao) : b_(corpo), indice_(indice_de(versao)) {}

  // Message type 29; from index 20 a presence byte comes first.
  velk::core::v6::optional<nk::data::documento_eletronico> um() {
    if (indice_ >= 20 && u8() == 0) return {};
    return documento();
  }
  // Message type 32.
  std::vector<nk::data::documento_eletronico> lista() {
    std::vector<nk::data::documento_eletronico> r;
    for (std::uint32_t n = u32(); n > 0 && ok(); --n) r.push_back(documento());
    return r;
  }
  // True when every byte was read, no more.
  bool ok() const { return ok_ && i_ <= b_.size(); }
  bool fim() const { return ok_ && i_ == b_.size(); }

 private:
  nk::data::documento_eletronico documento() {
    static constexpr int bytes_situacao[] = {1, 2, 3, 4, 5, 6, 7, 8, 13};
    nk::data::documento_eletronico r;
    const int byte = u8();
    const auto* achado = std::find(std::begin(bytes_situacao), std::end(bytes_situacao), byte);
    ok_ = ok_ && achado != std::end(bytes_situacao);
    r.situacao = static_cast<nk::data::situacao_documento>(achado - std::begin(bytes_situacao));
    r.data_emissao = data();
    r.numero = u32();
    r.data_autorizacao = data();
    if (indice_ >= 22) r.hora_autorizacao = hora();
    r.protocolo_autorizacao = texto();
    r.data_cancelamento = data();
    r.protocolo_cancelamento = texto();
    r.motivo = texto();
    r.chave = texto();
    r.serie = static_cast<std::int32_t>(u32());
    return r;
  }
  std::uint32_t byte_em(std::size_t k) {
    if (i_ + k >= b_.size()) {
      ok_ = false;
      return 0;
    }
    return static_cast<unsigned char>(b_[i_ + k]);
  }
  std::uint32_t inteiro(std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < n; ++k) v = (v << 8) | byte_em(k);
    i_ += n;
    return v;
  }
  int u8() { return static_cast<int>(inteiro(1)); }
  std::uint32_t u32() { return inteiro(4); }
  std::string texto() {
    const std::uint32_t n = u32();
    if (!ok_ || i_ + n > b_.size()) {
      ok_ = false;
      return {};
    }
    std::string t = b_.substr(i_, n);
    i_ += n;
    return t;
  }
  QDate data() {
    const int dia = u8(), mes = u8();
    const int ano = static_cast<int>(inteiro(2));
    if (dia == 0 && mes == 0 && ano == 0) return {};
    return QDate(ano, mes, dia);
  }
  QTime hora() {
    const int h = u8(), m = u8(), s = u8();
    if (h == 255 && m == 255 && s == 255) return {};
    return QTime(h, m, s);
  }

  const std::string& b_;
  std::int32_t indice_;
  std::size_t i_ = 0;
  bool ok_ = true;
};

inline velk::core::v6::optional<nk::data::documento_eletronico> documento_de(const std::optional<resposta>& r,
                                                                             std::uint16_t versao) {
  EXPECT_TRUE(r && r->tipo == 29) << (r ? r->tipo : 0);
  if (!r) return {};
  leitor_documentos l(r->corpo, versao);
  auto d = l.um();
  EXPECT_TRUE(l.fim());
  return d;
}

inline std::vector<nk::data::documento_eletronico> documentos_de(const std::optional<resposta>& r,
                                                                 std::uint16_t versao) {
  EXPECT_TRUE(r && r->tipo == 32) << (r ? r->tipo : 0);
  if (!r) return {};
  leitor_documentos l(r->corpo, versao);
  auto d = l.lista();
  EXPECT_TRUE(l.fim());
  return d;
}

// A status body: the status byte, then the text with its length.
inline std::string corpo_status(int byte, const std::string& texto) {
  return std::string(1, static_cast<char>(byte)) + kanten_client::texto(texto);
}

// One request on a fresh connection at `versao`.
inline std::optional<resposta> pedir(const nk::message& m, std::uint16_t versao) {
  auto cliente = mundo::obter().conectar(versao);
  return trocar(cliente, m, versao);
}

// One request and the whole frame of its answer as it arrived: packet
// header, message header and body.
inline std::string quadro_recebido(kanten_client& cliente, const nk::message& m, std::uint16_t versao) {
  if (!cliente.enviar(pedido(m, versao))) return {};
  std::string quadro = cliente.ler(12, std::chrono::milliseconds(30000));
  if (quadro.size() < 12) return quadro;
  std::uint32_t n = 0;
  for (int i = 6; i < 10; ++i) n = (n << 8) | static_cast<unsigned char>(quadro[i]);
  return quadro + cliente.ler(n, std::chrono::milliseconds(30000));
}

// Sets a stored column of the key's row directly, as another program would.
inline void alterar(const erfb::chave_acesso& k, const std::string& atribuicao) {
  mundo::obter().servicos().executar("UPDATE documento_eletronico SET " + atribuicao + " WHERE chave = '" +
                                     k.to_string() + "'");
}

inline erfb::chave_acesso chave_guardada(const repository::entity::documento_eletronico& d) {
  return erfb::chave_acesso::from_string(d.get_chave().toStdString()).value();
}

// The error list's text and entries, when the answer is one.
inline void esperar_lista(const std::optional<resposta>& r, const std::string& texto,
                          const std::vector<std::string>& mensagens) {
  const auto* lista = como<nk::response::lista_erros>(r);
  ASSERT_NE(lista, nullptr) << (r ? r->tipo : 0);
  EXPECT_EQ(r->tipo, 87);
  EXPECT_EQ(lista->texto, texto);
  std::vector<std::string> vistas;
  for (const auto& e : lista->erros) vistas.push_back(e.mensagem);
  EXPECT_EQ(vistas, mensagens);
}

// A failure answer: the error list with `texto_lista` and the items'
// messages on the protocols that carry it, else the status message `tipo`
// with its status byte and text.
struct status_falha {
  std::uint16_t tipo;
  int byte;
  std::string texto;
};
inline void esperar_falha(const std::optional<resposta>& r, std::uint16_t versao, const status_falha& status,
                          const std::string& texto_lista, const std::vector<std::string>& itens) {
  ASSERT_TRUE(r);
  if (com_lista(versao)) {
    esperar_lista(r, texto_lista, itens);
    return;
  }
  EXPECT_EQ(r->tipo, status.tipo);
  EXPECT_EQ(r->corpo, corpo_status(status.byte, status.texto));
}

}  // namespace tovra::test::kanten::consulta
