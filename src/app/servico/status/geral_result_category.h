#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "app/servico/status/categoria_base.h"

namespace tovra::app::servico::status {

// Result category "tovra-app-servico-geral": failures shared by many
// business operations. Codes 2 and 5 are not assigned.
class geral_result_category final : public velk::core::v6::result::category {
 public:
  template <int N>
  using code = velk::core::v6::result::code<geral_result_category, N>;
  using item = velk::core::v6::result::stack::item;

  static const geral_result_category& instance();

  const char* name() const noexcept override;
  const char* message(int code) const override;

  void create(item& it, code<1>, const velk::erp::v10::cnpj& cnpj) const {
    it.set_argument("cnpj", forma::texto(cnpj));
  }
  void create(item& it, code<3>, std::string_view chave) const { it.set_argument("chave", chave); }
  void create(item&, code<4>) const {}
  void create(item& it, code<6>, std::string_view chave) const { it.set_argument("chave", chave); }

  // The situation of a stored document, written by its own converter
  // ("Autorizado", ...); an integral value is an event's situation number.
  template <class Situacao>
  requires(!std::is_integral_v<Situacao>) void create(item& it, code<7>, const Situacao& situacao,
                                                      std::string_view descricao) const {
    std::string texto;
    velk::core::v6::to_text(situacao, texto);
    set_situacao(it, texto, descricao);
  }
  void create(item& it, code<7>, std::uint8_t situacao, std::string_view descricao) const {
    set_situacao(it, std::to_string(situacao), descricao);
  }

  void create(item& it, code<8>, const std::unordered_map<std::string, std::string>& argumentos) const {
    for (const auto& [nome, valor] : argumentos) it.set_argument(nome, valor);
  }
  void create(item& it, code<9>, const velk::erp::v10::cnpj& cnpj) const {
    it.set_argument("cnpj", forma::texto(cnpj));
  }
  void create(item& it, code<10>, std::uint32_t codigo_status, std::string_view motivo) const {
    it.set_argument("receita_codigo_status", forma::texto(codigo_status));
    it.set_argument("receita_motivo", motivo);
  }
  void create(item&, code<11>) const {}
  void create(item& it, code<12>, std::string_view campo) const { it.set_argument("campo", campo); }
  void create(item& it, code<13>, std::string_view chave) const { it.set_argument("chave", chave); }

  // Emission types of the fiscal model, written by their own converter; a
  // value it cannot write gives "unknown", each argument on its own.
  template <class TipoEmissao>
  void create(item& it, code<14>, const TipoEmissao& documento, const TipoEmissao& empresa) const {
    it.set_argument("tipo_emissao_documento", texto_tipo_emissao(documento));
    it.set_argument("tipo_emissao_empresa", texto_tipo_emissao(empresa));
  }

  void create(item& it, code<15>, std::string_view idade_permitida) const {
    it.set_argument("idade_permitida", idade_permitida);
  }
  void create(item& it, code<16>, std::string_view intervalo_permitido) const {
    it.set_argument("intervalo_permitido", intervalo_permitido);
  }
  void create(item& it, code<17>, std::string_view chave) const { it.set_argument("chave", chave); }
  void create(item& it, code<18>, std::string_view chave, const velk::erp::v10::cnpj& cnpj) const {
    it.set_argument("chave", chave);
    it.set_argument("cnpj", forma::texto(cnpj));
  }
  void create(item& it, code<19>, const velk::erp::v10::cnpj& cnpj) const {
    it.set_argument("cnpj", forma::texto(cnpj));
  }
  void create(item& it, code<20>, const velk::erp::v10::cnpj& cnpj,
              const velk::erp::v10::erfb::chave_acesso& chave) const {
    it.set_argument("cnpj", forma::texto(cnpj));
    it.set_argument("chave_acesso", forma::texto(chave));
  }

 private:
  geral_result_category() = default;

  static void set_situacao(item& it, const std::string& situacao, std::string_view descricao) {
    it.set_argument("situação", situacao);
    if (!descricao.empty()) it.set_argument("descrição", descricao);
  }

  template <class T>
  static std::string texto_tipo_emissao(const T& valor) {
    std::string texto;
    if (!velk::core::v6::to_text(valor, texto)) texto = "unknown";
    return texto;
  }
};

}  // namespace tovra::app::servico::status
