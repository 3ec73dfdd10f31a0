#pragma once

#include <gtest/gtest.h>

#include <string>

#include "configuration/error.h"
#include "velk/configuration/parser/error.h"
#include "velk/core/byte_array.h"
#include "velk/core/error.h"

// What a configuration builder's failure must be: its type, member path and
// code, checked on the velk error the builder returned.
namespace tovra::test::configuracao {

enum class tipo {
  nenhum,             // success expected
  campo_ausente,      // field_not_found
  valor_invalido,     // invalid_value
  falha_parsing,      // parsing_failure
  geral,              // general_error
  versao,             // unsupported_version (codigo = the version)
  kind_diferente,     // kind_mismatch
  kind_desconhecido,  // unsupported_kind
};

struct falha {
  tipo t = tipo::nenhum;
  const char* caminho = "";
  std::int64_t codigo = 0;
};

inline falha ok() { return {}; }
inline falha ausente(const char* caminho) { return {tipo::campo_ausente, caminho, 0}; }
inline falha invalido(const char* caminho, int codigo) { return {tipo::valor_invalido, caminho, codigo}; }
inline falha parsing(const char* caminho, int codigo) { return {tipo::falha_parsing, caminho, codigo}; }
inline falha geral() { return {tipo::geral, "", 0}; }
inline falha versao(std::int64_t v) { return {tipo::versao, "", v}; }
inline falha kind_diferente() { return {tipo::kind_diferente, "", 0}; }
inline falha kind_desconhecido() { return {tipo::kind_desconhecido, "", 0}; }

inline velk::core::v6::byte_array bytes(std::string_view texto) { return velk::core::v6::byte_array(texto); }

inline void verificar(const velk::core::v6::error& e, const falha& f) {
  namespace perr = velk::configuration::v5::parser::error;
  namespace cerr = tovra::configuration::error;
  EXPECT_FALSE(e.get_message().empty());
  switch (f.t) {
    case tipo::nenhum:
      ADD_FAILURE() << "unexpected error: " << e.get_message();
      return;
    case tipo::campo_ausente: {
      const auto* v = e.get_if<perr::field_not_found>();
      ASSERT_NE(v, nullptr) << e.get_message();
      EXPECT_EQ(v->get_path(), f.caminho);
      return;
    }
    case tipo::valor_invalido: {
      const auto* v = e.get_if<perr::invalid_value>();
      ASSERT_NE(v, nullptr) << e.get_message();
      EXPECT_EQ(v->get_path(), f.caminho);
      EXPECT_EQ(v->get_code(), f.codigo) << f.caminho;
      return;
    }
    case tipo::falha_parsing: {
      const auto* v = e.get_if<cerr::parsing_failure>();
      ASSERT_NE(v, nullptr) << e.get_message();
      EXPECT_EQ(v->campo(), f.caminho);
      EXPECT_EQ(v->codigo(), f.codigo);
      return;
    }
    case tipo::geral:
      EXPECT_NE(e.get_if<cerr::general_error>(), nullptr) << e.get_message();
      EXPECT_EQ(e.get_message().rfind("General Error: ", 0), 0u) << e.get_message();
      return;
    case tipo::versao: {
      const auto* v = e.get_if<cerr::unsupported_version>();
      ASSERT_NE(v, nullptr) << e.get_message();
      EXPECT_EQ(v->versao(), static_cast<std::uint32_t>(f.codigo));
      EXPECT_EQ(e.get_message(), "Versão " + std::to_string(f.codigo) + " não suportada");
      return;
    }
    case tipo::kind_diferente:
      EXPECT_NE(e.get_if<cerr::kind_mismatch>(), nullptr) << e.get_message();
      EXPECT_EQ(e.get_message(), "Kind do documento difere do esperado");
      return;
    case tipo::kind_desconhecido:
      EXPECT_NE(e.get_if<cerr::unsupported_kind>(), nullptr) << e.get_message();
      EXPECT_EQ(e.get_message(), "Tipo de configuração não suportado");
      return;
  }
}

// Runs a builder on the text and checks the failure, or returns the record.
template <class Registro, class Builder>
bool montar(Builder builder, std::string_view texto, const falha& f, Registro& registro) {
  auto r = builder(bytes(texto));
  if (f.t == tipo::nenhum) {
    if (!r) {
      ADD_FAILURE() << "failed: " << r.get_error().get_message() << "\n" << texto;
      return false;
    }
    registro = r.value();
    return true;
  }
  if (r) {
    ADD_FAILURE() << "accepted: " << texto;
    return false;
  }
  SCOPED_TRACE(texto);
  verificar(r.get_error(), f);
  return false;
}

}  // namespace tovra::test::configuracao
