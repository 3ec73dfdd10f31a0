#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/configuracoes.h"
#include "kanten/processo/mundo.h"

namespace tovra::test::kanten {

using velk::erp::v10::erfb::modelo;

inline std::string u8(int v) { return std::string(1, static_cast<char>(v)); }

class base_autorizacao : public testing::Test {
 protected:
  void SetUp() override {
    m.servicos().sefaz().limpar_regras();
    m.servicos().executar("DELETE FROM standby");
    tovra::app::definir_timeout_receita_nfe(20000);
    tovra::app::definir_timeout_receita_nfce(20000);
  }
  void TearDown() override {
    for (const auto& f : m.servicos().sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
  }
  void rejeitar(const std::string& chave, int codigo, const std::string& motivo) {
    sefaz::regra r;
    r.servico = sefaz::servico::autorizacao;
    r.chave = chave;
    r.acao.t = sefaz::cenario::tipo::rejeitar;
    r.acao.codigo = codigo;
    r.acao.motivo = motivo;
    m.servicos().sefaz().adicionar_regra(r);
  }
  mundo& m = mundo::obter();
};

// The status answer's whole frame: the packet and message headers, the status byte and the text.
inline std::string quadro_status(std::uint16_t tipo, int byte, const std::string& texto) {
  return kanten_client::enquadrar(tipo, u8(byte) + kanten_client::texto(texto));
}

// The fields of an authorisation data answer up to the situation byte, read
// from the body as they travel (the date and time bytes raw: an absent date
// goes out as zeros, an absent time as 255, 255, 255).
struct dados_no_fio {
  std::uint32_t codigo_interno = 0;
  std::string chave;
  std::uint16_t codigo_status = 0;
  std::string motivo;
  std::string protocolo;
  std::string data_hora;
  int situacao = -1;
  std::size_t lidos = 0;
};

inline std::optional<dados_no_fio> ler_dados_no_fio(const std::string& b) {
  dados_no_fio d;
  std::size_t i = 0;
  auto inteiro = [&](int n) -> std::optional<std::uint64_t> {
    if (i + n > b.size()) return std::nullopt;
    std::uint64_t v = 0;
    for (int k = 0; k < n; ++k) v = (v << 8) | static_cast<std::uint8_t>(b[i++]);
    return v;
  };
  auto texto = [&]() -> std::optional<std::string> {
    const auto n = inteiro(4);
    if (!n || i + *n > b.size()) return std::nullopt;
    std::string t = b.substr(i, *n);
    i += *n;
    return t;
  };
  const auto ci = inteiro(4);
  const auto chave = texto();
  const auto cs = inteiro(2);
  const auto motivo = texto();
  const auto protocolo = texto();
  if (!ci || !chave || !cs || !motivo || !protocolo || i + 8 > b.size()) return std::nullopt;
  d.codigo_interno = static_cast<std::uint32_t>(*ci);
  d.chave = *chave;
  d.codigo_status = static_cast<std::uint16_t>(*cs);
  d.motivo = *motivo;
  d.protocolo = *protocolo;
  d.data_hora = b.substr(i, 7);
  i += 7;
  d.situacao = static_cast<std::uint8_t>(b[i++]);
  d.lidos = i;
  return d;
}

inline const std::string sem_data_hora = std::string(4, '\0') + std::string(3, '\xff');

}  // namespace tovra::test::kanten
