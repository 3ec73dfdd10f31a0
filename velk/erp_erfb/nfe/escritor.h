#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "velk/core/converter.h"
#include "velk/core/date.h"
#include "velk/core/decimal.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"
#include "velk/erp/fiscal/codigo_nfe.h"
#include "velk/erp/fiscal/endereco.h"
#include "velk/erp/fiscal/produto.h"
#include "velk/xml/element.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao::detail {

namespace res = velk::core::v6::result;
namespace xml = velk::xml::v6;
namespace core = velk::core::v6;
namespace f = velk::erp::v10::fiscal;

inline std::string zeros(std::uint64_t n, int largura) {
  std::string t = std::to_string(n);
  if (static_cast<int>(t.size()) < largura) t.insert(0, static_cast<std::size_t>(largura) - t.size(), '0');
  return t;
}

// True for an optional element, by its parent's name and its own, whose
// layout type refuses zero (from_nota_fiscal.cpp).
bool recusa_zero(std::string_view pai, std::string_view nome);

// Builds the NFe; the first failure stops every later write.
class escritor {
 public:
  explicit escritor(res::stack& stack) : stack_(stack) {}

  bool ok() const { return ok_; }

  void falha(int codigo, std::string motivo) {
    if (!ok_) return;
    ok_ = false;
    if (codigo == 3)
      res::push<sefaz_data_result_category, 3>(stack_, motivo);
    else
      res::push<sefaz_data_result_category, 9>(stack_, motivo);
  }
  void nao_suportado(std::string_view grupo) { falha(9, "grupo " + std::string(grupo) + " não suportado"); }

  // A decimal with between `minimo` and `maximo` decimal places.
  std::string dec(const core::decimal& d, int minimo, int maximo, std::string_view campo) {
    core::decimal v = d;
    auto casas = static_cast<int>(v.get_factor());
    int alvo = casas < minimo ? minimo : (casas > maximo ? maximo : casas);
    if (alvo != casas && !v.rescale(static_cast<std::uint16_t>(alvo))) {
      falha(9, std::string(campo));
      return "0";
    }
    if (v.get_number() < 0) {
      falha(9, std::string(campo));
      return "0";
    }
    std::string t;
    core::to_text(v, t);
    return t;
  }
  std::string v2(const core::decimal& d, std::string_view campo) { return dec(d, 2, 2, campo); }
  std::string p4(const core::decimal& d, std::string_view campo) { return dec(d, 2, 4, campo); }

  template <class E>
  std::string codigo(E valor, std::string_view campo) {
    auto c = f::codigo_nfe(valor);
    if (c.empty()) falha(9, std::string(campo));
    return std::string(c);
  }

  // Every text of the document is added here, so it is looked at once, as it
  // is made: an optional zero that the layout refuses is left out, and text
  // that XML cannot carry is noted for the end of the build.
  void texto(xml::element& e, const char* nome, std::string valor) {
    if (!xml::is_valid_text(valor)) texto_invalido_ = true;
    if (zero(valor) && recusa_zero(e.get_name(), nome)) return;
    e.append_text_child(nome, std::move(valor));
  }
  template <class T>
  void opcional(xml::element& e, const char* nome, const core::optional<T>& valor) {
    if (valor) texto(e, nome, *valor);
  }
  void opcional_v2(xml::element& e, const char* nome, const core::optional<core::decimal>& valor) {
    if (valor) texto(e, nome, v2(*valor, nome));
  }
  bool texto_invalido() const { return texto_invalido_; }

  std::string data(const core::date& d, std::string_view campo) {
    std::string t;
    if (!core::to_text(d, t)) falha(9, std::string(campo));
    return t;
  }

  // An address group of a party (from_nota_fiscal.cpp).
  xml::element endereco(const char* nome, const f::endereco& end, const core::optional<std::string>& fone);
  // The det group of the item numbered `n` (from_nota_fiscal_item.cpp).
  xml::element item(const f::produto& p, int n, bool nfce);

 private:
  // Parts of the product group.
  xml::element declaracao(const f::declaracao_importacao& di);
  xml::element combustivel(const f::combustiveis& c);

  // The tax groups (from_nota_fiscal_impostos.cpp).
  xml::element imposto(const f::produto& p, bool nfce);
  void fcp(xml::element& g, const core::optional<f::grupo_fcp>& fcp, bool com_base);
  void desonerado(xml::element& g, const core::optional<f::grupo_icms_desonerado>& d);
  void retidos(xml::element& g, const core::optional<f::grupo_icms_st_retido>& st,
               const core::optional<f::grupo_fcp_st_retido_anteriormente>& fcp,
               const core::optional<f::informacoes_icms_efetivo>& efetivo);
  template <class G>
  xml::element inicio(const char* nome, const G& g);
  template <class G>
  xml::element inicio_sn(const char* nome, const G& g);
  void normal(xml::element& e, f::modalidade_bc_icms mod, const core::optional<core::decimal>* reducao,
              const core::optional<core::decimal>& bc, const core::optional<core::decimal>& aliquota,
              const core::optional<core::decimal>& valor);
  template <class G>
  void st(xml::element& e, const G& g);
  xml::element icms(const f::grupo_icms& grupo);
  template <class Aliq, class NT, class Outr, class V>
  void pis_cofins(xml::element& imposto, const char* nome, const V& variante);
  void reducao(xml::element& e, const core::optional<f::grupo_informacoes_reducao>& r);
  template <class G>
  xml::element parcela(const char* nome, const char* aliquota, const char* valor, const G& g, const core::decimal& a,
                       const core::decimal& v);
  template <class G>
  xml::element mono(const char* nome, const char* sufixo, const G& g);
  xml::element ibs_cbs(const f::ibs_cbs& t);
  xml::element issqn(const f::issqn& t);
  xml::element ipi(const f::tributacao_ipi& t);

  static bool zero(std::string_view t) {
    if (t.empty() || t[0] != '0') return false;
    for (char c : t)
      if (c != '0' && c != '.') return false;
    return true;
  }

  res::stack& stack_;
  bool ok_ = true;
  bool texto_invalido_ = false;
};

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao::detail
