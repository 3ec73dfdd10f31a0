#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "distribuicao_exemplo.h"
#include "kanten/processo/mundo.h"
#include "servico/xml/distribuicao.h"
#include "velk/core/result.h"

// Example documents of the test company as a kanten import carries them.
namespace tovra::test::kanten {

using bytes = std::vector<std::uint8_t>;

inline bytes bv(const std::string& t) { return bytes(t.begin(), t.end()); }

// The distribution XML of example document n, with `antes` put right after its declaration.
inline bytes nfe_proc(std::uint32_t n, const std::string& antes = {}) {
  velk::core::v6::result::stack s;
  const auto k = nfe::chave(n);
  auto xml =
      app::servico::detail::construir_xml_distribuicao_autorizacao(bv(nfe::nfe_assinada(n)), bv(nfe::protocolo(k)), s);
  EXPECT_FALSE(s.failed()) << s.get_message();
  std::string texto(xml.begin(), xml.end());
  const auto fim_declaracao = texto.rfind("?>", 100);
  texto.insert(fim_declaracao == std::string::npos ? 0 : fim_declaracao + 2, antes);
  return bv(texto);
}

inline nk::data::xml_importado documento(std::uint32_t n, std::uint8_t modelo = 55, const std::string& antes = {}) {
  nk::data::xml_importado d;
  d.cnpj = velk::erp::v10::cnpj::from_string("11222333000181").value();
  d.chave = QString::fromStdString(nfe::chave(n).to_string());
  d.modelo = modelo;
  d.serie = 1;
  d.numero = n;
  d.data_emissao = QDate(2024, 5, 7);
  d.hora_emissao = QTime(10, 0);
  d.tipo_emissao = 0;
  d.codigo_numerico = 12345678;
  d.xml_autorizacao = nfe_proc(n, antes);
  return d;
}

// Imports example documents of these numbers over kanten; every one must be stored.
inline void importar(const std::vector<std::uint32_t>& numeros) {
  auto c = mundo::obter().conectar(versao_mais_nova);
  nk::request::importar_xml r;
  for (const auto n : numeros) r.documento_eletronico_importado.push_back(documento(n));
  const auto resposta = trocar(c, nk::message(r), versao_mais_nova);
  ASSERT_TRUE(resposta && resposta->como<86>());
  ASSERT_TRUE(resposta->como<86>()->erros_importacao_documento.empty())
      << resposta->como<86>()->erros_importacao_documento.front().mensagem;
}

}  // namespace tovra::test::kanten
