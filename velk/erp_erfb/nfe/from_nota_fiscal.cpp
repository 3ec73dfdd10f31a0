#include <cstdio>
#include <string>
#include <string_view>

#include "velk/core/converter.h"
#include "velk/core/decimal.h"
#include "velk/erp/erfb/nfe/sefaz_data/namespaces.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/documento_fiscal.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"
#include "velk/erp/fiscal/tributacao.h"
#include "velk/erp/version.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

namespace res = velk::core::v6::result;
namespace xml = velk::xml::v6;
namespace core = velk::core::v6;
namespace f = velk::erp::v10::fiscal;

namespace {

std::string zeros(std::uint64_t n, int largura) {
  std::string t = std::to_string(n);
  if (static_cast<int>(t.size()) < largura) t.insert(0, static_cast<std::size_t>(largura) - t.size(), '0');
  return t;
}

// Builds the NFe; the first failure stops every later write.
class escritor {
 public:
  explicit escritor(res::stack& stack) : stack_(stack) {}

  bool ok() const { return ok_; }

  void falha(int codigo, std::string motivo) {
    if (!ok_) return;
    ok_ = false;
    if (codigo == 3) res::push<sefaz_data_result_category, 3>(stack_, motivo);
    else res::push<sefaz_data_result_category, 9>(stack_, motivo);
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

  static void texto(xml::element& e, const char* nome, std::string valor) { e.append_text_child(nome, std::move(valor)); }
  template <class T>
  void opcional(xml::element& e, const char* nome, const core::optional<T>& valor) {
    if (valor) e.append_text_child(nome, *valor);
  }
  void opcional_v2(xml::element& e, const char* nome, const core::optional<core::decimal>& valor) {
    if (valor) e.append_text_child(nome, v2(*valor, nome));
  }

  xml::element endereco(const char* nome, const f::endereco& end, const core::optional<std::string>& fone) {
    xml::element e(nome);
    texto(e, "xLgr", end.get_logradouro());
    texto(e, "nro", end.get_numero_endereco());
    opcional(e, "xCpl", end.get_complemento());
    texto(e, "xBairro", end.get_bairro());
    texto(e, "cMun", zeros(end.get_ibge_municipio(), 7));
    texto(e, "xMun", end.get_nome_municipio());
    texto(e, "UF", end.get_uf());
    if (end.get_cep()) texto(e, "CEP", zeros(*end.get_cep(), 8));
    if (end.get_ibge_pais()) texto(e, "cPais", zeros(*end.get_ibge_pais(), 4));
    opcional(e, "xPais", end.get_pais());
    opcional(e, "fone", fone);
    return e;
  }

  void fcp(xml::element& g, const core::optional<f::grupo_fcp>& fcp, bool com_base) {
    if (!fcp) return;
    if (com_base) texto(g, "vBCFCP", v2(fcp->get_valor_bc(), "vBCFCP"));
    texto(g, "pFCP", p4(fcp->get_percentual(), "pFCP"));
    texto(g, "vFCP", v2(fcp->get_valor(), "vFCP"));
  }

  void desonerado(xml::element& g, const core::optional<f::grupo_icms_desonerado>& d) {
    if (!d) return;
    texto(g, "vICMSDeson", v2(d->get_valor_icms_desonerado(), "vICMSDeson"));
    texto(g, "motDesICMS", codigo(d->get_motivo(), "motDesICMS"));
    if (d->get_indicador_deducao()) texto(g, "indDeduzDeson", codigo(*d->get_indicador_deducao(), "indDeduzDeson"));
  }

  void retidos(xml::element& g, const core::optional<f::grupo_icms_st_retido>& st,
               const core::optional<f::grupo_fcp_st_retido_anteriormente>& fcp,
               const core::optional<f::informacoes_icms_efetivo>& efetivo) {
    if (st) {
      texto(g, "vBCSTRet", v2(st->get_valor_bc_icms_retido(), "vBCSTRet"));
      texto(g, "pST", p4(st->get_aliquota_suportada_consumidor_final(), "pST"));
      opcional_v2(g, "vICMSSubstituto", st->get_valor_icms_proprio_substituto());
      texto(g, "vICMSSTRet", v2(st->get_valor_icms_st_retido(), "vICMSSTRet"));
    }
    if (fcp) {
      texto(g, "vBCFCPSTRet", v2(fcp->get_valor_bc(), "vBCFCPSTRet"));
      texto(g, "pFCPSTRet", p4(fcp->get_percentual(), "pFCPSTRet"));
      texto(g, "vFCPSTRet", v2(fcp->get_valor(), "vFCPSTRet"));
    }
    if (efetivo) {
      texto(g, "pRedBCEfet", p4(efetivo->get_percentual_reducao_bc(), "pRedBCEfet"));
      texto(g, "vBCEfet", v2(efetivo->get_valor_bc(), "vBCEfet"));
      texto(g, "pICMSEfet", p4(efetivo->get_aliquota(), "pICMSEfet"));
      texto(g, "vICMSEfet", v2(efetivo->get_valor(), "vICMSEfet"));
    }
  }

  template <class G>
  xml::element inicio(const char* nome, const G& g) {
    xml::element e(nome);
    texto(e, "orig", codigo(g.get_origem_mercadoria(), "orig"));
    texto(e, "CST", codigo(g.get_cst(), "CST"));
    return e;
  }
  template <class G>
  xml::element inicio_sn(const char* nome, const G& g) {
    xml::element e(nome);
    texto(e, "orig", codigo(g.get_origem_mercadoria(), "orig"));
    texto(e, "CSOSN", codigo(g.get_csosn(), "CSOSN"));
    return e;
  }
  void normal(xml::element& e, f::modalidade_bc_icms mod, const core::optional<core::decimal>* reducao,
              const core::optional<core::decimal>& bc, const core::optional<core::decimal>& aliquota,
              const core::optional<core::decimal>& valor) {
    texto(e, "modBC", codigo(mod, "modBC"));
    if (reducao && *reducao) texto(e, "pRedBC", p4(**reducao, "pRedBC"));
    texto(e, "vBC", bc ? v2(*bc, "vBC") : "0.00");
    texto(e, "pICMS", aliquota ? p4(*aliquota, "pICMS") : "0.00");
    texto(e, "vICMS", valor ? v2(*valor, "vICMS") : "0.00");
  }

  template <class G>
  void st(xml::element& e, const G& g) {
    texto(e, "modBCST", codigo(g.get_modalidade_bc_icms_st(), "modBCST"));
    if (g.get_percentual_margem_valor_adicionado_icms_st())
      texto(e, "pMVAST", p4(*g.get_percentual_margem_valor_adicionado_icms_st(), "pMVAST"));
    if (g.get_percentual_reducao_bc_icms_st())
      texto(e, "pRedBCST", p4(*g.get_percentual_reducao_bc_icms_st(), "pRedBCST"));
    texto(e, "vBCST", g.get_valor_bc_icms_st() ? v2(*g.get_valor_bc_icms_st(), "vBCST") : "0.00");
    texto(e, "pICMSST", g.get_aliquota_icms_st() ? p4(*g.get_aliquota_icms_st(), "pICMSST") : "0.00");
    texto(e, "vICMSST", g.get_valor_icms_st() ? v2(*g.get_valor_icms_st(), "vICMSST") : "0.00");
    if (const auto& fcp = g.get_fcp_st_retido()) {
      texto(e, "vBCFCPST", v2(fcp->get_valor_bc(), "vBCFCPST"));
      texto(e, "pFCPST", p4(fcp->get_percentual(), "pFCPST"));
      texto(e, "vFCPST", v2(fcp->get_valor(), "vFCPST"));
    }
  }

  xml::element icms(const f::grupo_icms& grupo) {
    xml::element icms("ICMS");
    core::visit(
        [&](const auto& g) {
          using G = std::decay_t<decltype(g)>;
          if constexpr (std::is_same_v<G, f::grupo_tributacao_icms_00>) {
            auto e = inicio("ICMS00", g);
            normal(e, g.get_modalidade_bc_icms(), nullptr, g.get_valor_bc_icms(), g.get_aliquota_icms(),
                   g.get_valor_icms());
            fcp(e, g.get_fcp(), false);
            icms.append_child(std::move(e));
          } else if constexpr (std::is_same_v<G, f::grupo_tributacao_icms_20>) {
            auto e = inicio("ICMS20", g);
            normal(e, g.get_modalidade_bc_icms(), &g.get_percentual_reducao_bc_icms(), g.get_valor_bc_icms(),
                   g.get_aliquota_icms(), g.get_valor_icms());
            fcp(e, g.get_fcp(), true);
            desonerado(e, g.get_grupo_icms_desonerado());
            icms.append_child(std::move(e));
          } else if constexpr (std::is_same_v<G, f::grupo_tributacao_icms_10>) {
            auto e = inicio("ICMS10", g);
            normal(e, g.get_modalidade_bc_icms(), nullptr, g.get_valor_bc_icms(), g.get_aliquota_icms(),
                   g.get_valor_icms());
            fcp(e, g.get_fcp(), true);
            st(e, g);
            icms.append_child(std::move(e));
          } else if constexpr (std::is_same_v<G, f::grupo_tributacao_icms_30>) {
            auto e = inicio("ICMS30", g);
            st(e, g);
            desonerado(e, g.get_grupo_icms_desonerado());
            icms.append_child(std::move(e));
          } else if constexpr (std::is_same_v<G, f::grupo_tributacao_icms_51>) {
            auto e = inicio("ICMS51", g);
            texto(e, "modBC", codigo(g.get_modalidade_bc_icms(), "modBC"));
            if (g.get_percentual_reducao_bc_icms()) texto(e, "pRedBC", p4(*g.get_percentual_reducao_bc_icms(), "pRedBC"));
            opcional(e, "cBenefRBC", g.get_codigo_beneficio_fiscal_reducao_bc_icms());
            opcional_v2(e, "vBC", g.get_valor_bc_icms());
            if (g.get_aliquota_icms()) texto(e, "pICMS", p4(*g.get_aliquota_icms(), "pICMS"));
            opcional_v2(e, "vICMSOp", g.get_valor_icms_operacao());
            if (g.get_percentual_diferimento()) texto(e, "pDif", p4(*g.get_percentual_diferimento(), "pDif"));
            opcional_v2(e, "vICMSDif", g.get_valor_icms_diferido());
            opcional_v2(e, "vICMS", g.get_valor_icms());
            fcp(e, g.get_fcp(), true);
            icms.append_child(std::move(e));
          } else if constexpr (std::is_same_v<G, f::grupo_tributacao_icms_70>) {
            auto e = inicio("ICMS70", g);
            normal(e, g.get_modalidade_bc_icms(), &g.get_percentual_reducao_bc_icms(), g.get_valor_bc_icms(),
                   g.get_aliquota_icms(), g.get_valor_icms());
            fcp(e, g.get_fcp(), true);
            st(e, g);
            desonerado(e, g.get_grupo_icms_desonerado());
            icms.append_child(std::move(e));
          } else if constexpr (std::is_same_v<G, f::grupo_tributacao_icms_90>) {
            auto e = inicio("ICMS90", g);
            if (const auto& n = g.get_tributacao_normal_icms_90()) {
              texto(e, "modBC", codigo(n->get_modalidade_bc_icms(), "modBC"));
              texto(e, "vBC", n->get_valor_bc_icms() ? v2(*n->get_valor_bc_icms(), "vBC") : "0.00");
              if (n->get_percentual_reducao_bc_icms()) texto(e, "pRedBC", p4(*n->get_percentual_reducao_bc_icms(), "pRedBC"));
              texto(e, "pICMS", n->get_aliquota_icms() ? p4(*n->get_aliquota_icms(), "pICMS") : "0.00");
              texto(e, "vICMS", n->get_valor_icms() ? v2(*n->get_valor_icms(), "vICMS") : "0.00");
              fcp(e, n->get_fcp(), true);
            }
            if (const auto& t = g.get_tributacao_st_icms_90()) st(e, *t);
            desonerado(e, g.get_grupo_icms_desonerado());
            icms.append_child(std::move(e));
          } else if constexpr (std::is_same_v<G, f::grupo_tributacao_icms_201>) {
            auto e = inicio_sn("ICMSSN201", g);
            st(e, g);
            if (g.get_aliquota_de_credito_sn()) texto(e, "pCredSN", p4(*g.get_aliquota_de_credito_sn(), "pCredSN"));
            opcional_v2(e, "vCredICMSSN", g.get_valor_de_credito_sn());
            icms.append_child(std::move(e));
          } else if constexpr (std::is_same_v<G, f::grupo_tributacao_icms_202>) {
            auto e = inicio_sn("ICMSSN202", g);
            st(e, g);
            icms.append_child(std::move(e));
          } else if constexpr (std::is_same_v<G, f::grupo_tributacao_icms_900>) {
            auto e = inicio_sn("ICMSSN900", g);
            if (const auto& n = g.get_tributacao_normal_icms_900()) {
              texto(e, "modBC", codigo(n->get_modalidade_bc_icms(), "modBC"));
              texto(e, "vBC", n->get_valor_bc_icms() ? v2(*n->get_valor_bc_icms(), "vBC") : "0.00");
              if (n->get_percentual_reducao_bc_icms()) texto(e, "pRedBC", p4(*n->get_percentual_reducao_bc_icms(), "pRedBC"));
              texto(e, "pICMS", n->get_aliquota_icms() ? p4(*n->get_aliquota_icms(), "pICMS") : "0.00");
              texto(e, "vICMS", n->get_valor_icms() ? v2(*n->get_valor_icms(), "vICMS") : "0.00");
            }
            if (const auto& t = g.get_tributacao_st_icms_900()) st(e, *t);
            if (const auto& c = g.get_tributacao_credito_sn_icms_900()) {
              texto(e, "pCredSN", p4(c->get_aliquota_de_credito_sn(), "pCredSN"));
              texto(e, "vCredICMSSN", v2(c->get_valor_de_credito_sn(), "vCredICMSSN"));
            }
            icms.append_child(std::move(e));
          } else if constexpr (std::is_same_v<G, f::grupo_tributacao_icms_02>) {
            auto e = inicio("ICMS02", g);
            if (g.get_quantidade_tributada()) texto(e, "qBCMono", dec(*g.get_quantidade_tributada(), 0, 4, "qBCMono"));
            texto(e, "adRemICMS", p4(g.get_aliquota_ad_rem(), "adRemICMS"));
            texto(e, "vICMSMono", v2(g.get_valor_icms(), "vICMSMono"));
            icms.append_child(std::move(e));
          } else if constexpr (std::is_same_v<G, f::grupo_tributacao_icms_15>) {
            auto e = inicio("ICMS15", g);
            if (g.get_quantidade_tributada()) texto(e, "qBCMono", dec(*g.get_quantidade_tributada(), 0, 4, "qBCMono"));
            texto(e, "adRemICMS", p4(g.get_aliquota_ad_rem(), "adRemICMS"));
            texto(e, "vICMSMono", v2(g.get_valor_icms(), "vICMSMono"));
            if (g.get_quantidade_tributada_retencao())
              texto(e, "qBCMonoReten", dec(*g.get_quantidade_tributada_retencao(), 0, 4, "qBCMonoReten"));
            texto(e, "adRemICMSReten", p4(g.get_aliquota_ad_rem_retencao(), "adRemICMSReten"));
            texto(e, "vICMSMonoReten", v2(g.get_valor_icms_retencao(), "vICMSMonoReten"));
            if (const auto& r = g.get_reducao_ad_rem()) {
              texto(e, "pRedAdRem", v2(r->get_percentual_reducao(), "pRedAdRem"));
              texto(e, "motRedAdRem", codigo(r->get_motivo(), "motRedAdRem"));
            }
            icms.append_child(std::move(e));
          } else if constexpr (std::is_same_v<G, f::grupo_tributacao_icms_53>) {
            auto e = inicio("ICMS53", g);
            opcional_v2(e, "vICMSMonoDif", g.get_valor_icms_diferido());
            if (g.get_quantidade_tributada_diferida())
              texto(e, "qBCMonoDif", dec(*g.get_quantidade_tributada_diferida(), 0, 4, "qBCMonoDif"));
            if (g.get_aliquota_ad_rem_diferido()) texto(e, "adRemICMSDif", p4(*g.get_aliquota_ad_rem_diferido(), "adRemICMSDif"));
            icms.append_child(std::move(e));
          } else if constexpr (std::is_same_v<G, f::grupo_tributacao_icms_61>) {
            auto e = inicio("ICMS61", g);
            if (g.get_quantidade_tributada_retida())
              texto(e, "qBCMonoRet", dec(*g.get_quantidade_tributada_retida(), 0, 4, "qBCMonoRet"));
            texto(e, "adRemICMSRet", p4(g.get_aliquota_ad_rem_retido(), "adRemICMSRet"));
            texto(e, "vICMSMonoRet", v2(g.get_valor_icms_retido(), "vICMSMonoRet"));
            icms.append_child(std::move(e));
          } else if constexpr (std::is_same_v<G, f::grupo_repasse_icms_st>) {
            xml::element e("ICMSST");
            texto(e, "orig", codigo(g.get_origem_mercadoria(), "orig"));
            texto(e, "CST", codigo(g.get_tributacao_icms(), "CST"));
            texto(e, "vBCSTRet", v2(g.get_valor_bc_icms_st_retido(), "vBCSTRet"));
            texto(e, "vICMSSTRet", v2(g.get_valor_icms_st_retido(), "vICMSSTRet"));
            texto(e, "vBCSTDest", v2(g.get_valor_bc_icms_st_destino(), "vBCSTDest"));
            texto(e, "vICMSSTDest", v2(g.get_valor_icms_st_destino(), "vICMSSTDest"));
            icms.append_child(std::move(e));
          } else if constexpr (std::is_same_v<G, f::grupo_tributacao_icms_40>) {
            auto e = inicio("ICMS40", g);
            desonerado(e, g.get_grupo_icms_desonerado());
            icms.append_child(std::move(e));
          } else if constexpr (std::is_same_v<G, f::grupo_tributacao_icms_60>) {
            auto e = inicio("ICMS60", g);
            retidos(e, g.get_icms_st_retido(), g.get_fcp_st_retido_anteriormente(), g.get_informacoes_icms_efetivo());
            icms.append_child(std::move(e));
          } else if constexpr (std::is_same_v<G, f::grupo_tributacao_icms_101>) {
            auto e = inicio_sn("ICMSSN101", g);
            texto(e, "pCredSN", g.get_aliquota_de_credito_sn() ? p4(*g.get_aliquota_de_credito_sn(), "pCredSN") : "0.00");
            texto(e, "vCredICMSSN",
                  g.get_valor_de_credito_sn() ? v2(*g.get_valor_de_credito_sn(), "vCredICMSSN") : "0.00");
            icms.append_child(std::move(e));
          } else if constexpr (std::is_same_v<G, f::grupo_tributacao_icms_102>) {
            icms.append_child(inicio_sn("ICMSSN102", g));
          } else if constexpr (std::is_same_v<G, f::grupo_tributacao_icms_500>) {
            auto e = inicio_sn("ICMSSN500", g);
            retidos(e, g.get_icms_st_retido(), g.get_fcp_st_retido_anteriormente(), g.get_informacoes_icms_efetivo());
            icms.append_child(std::move(e));
          } else {
            static_assert(sizeof(G) == 0, "ICMS group without writer");
          }
        },
        grupo);
    return icms;
  }

  template <class Aliq, class NT, class Outr, class V>
  void pis_cofins(xml::element& imposto, const char* nome, const V& variante) {
    const std::string n = nome;
    xml::element raiz(nome);
    core::visit(
        [&](const auto& g) {
          using G = std::decay_t<decltype(g)>;
          auto cst = [&] {
            if constexpr (std::is_same_v<G, Aliq> || std::is_same_v<G, NT> || std::is_same_v<G, Outr>) {
              if constexpr (requires { g.get_cst_pis(); }) return codigo(g.get_cst_pis(), "CST");
              else return codigo(g.get_cst_cofins(), "CST");
            }
          };
          auto valores = [&](xml::element& e, const auto& bc, const auto& aliquota, const auto& valor) {
            if (!bc || !aliquota) {
              nao_suportado(n + " por quantidade");
              return;
            }
            texto(e, "vBC", v2(*bc, "vBC"));
            texto(e, ("p" + n).c_str(), p4(*aliquota, "p" + n));
            texto(e, ("v" + n).c_str(), v2(valor, "v" + n));
          };
          if constexpr (std::is_same_v<G, Aliq>) {
            xml::element e((n + "Aliq").c_str());
            texto(e, "CST", cst());
            if constexpr (requires { g.get_valor_pis(); })
              valores(e, g.get_valor_bc_pis(), g.get_percentual_aliquota_pis(), g.get_valor_pis());
            else
              valores(e, g.get_valor_bc_cofins(), g.get_percentual_aliquota_cofins(), g.get_valor_cofins());
            raiz.append_child(std::move(e));
          } else if constexpr (std::is_same_v<G, NT>) {
            xml::element e((n + "NT").c_str());
            texto(e, "CST", cst());
            raiz.append_child(std::move(e));
          } else {
            xml::element e((n + "Outr").c_str());
            texto(e, "CST", cst());
            if constexpr (requires { g.get_valor_pis(); })
              valores(e, g.get_valor_bc_pis(), g.get_percentual_aliquota_pis(), g.get_valor_pis());
            else
              valores(e, g.get_valor_bc_cofins(), g.get_percentual_aliquota_cofins(), g.get_valor_cofins());
            raiz.append_child(std::move(e));
          }
        },
        variante);
    imposto.append_child(std::move(raiz));
  }

  void reducao(xml::element& e, const core::optional<f::grupo_informacoes_reducao>& r) {
    if (!r) return;
    xml::element g("gRed");
    texto(g, "pRedAliq", p4(r->get_percentual_reducao_aliquota(), "pRedAliq"));
    texto(g, "pAliqEfet", p4(r->get_aliquota_efetiva(), "pAliqEfet"));
    e.append_child(std::move(g));
  }

  template <class G>
  xml::element parcela(const char* nome, const char* aliquota, const char* valor, const G& g, const core::decimal& a,
                       const core::decimal& v) {
    xml::element e(nome);
    texto(e, aliquota, p4(a, aliquota));
    reducao(e, g.get_informacoes_reducao());
    texto(e, valor, v2(v, valor));
    return e;
  }

  template <class G>
  xml::element mono(const char* nome, const char* sufixo, const G& g) {
    const std::string s = sufixo;
    xml::element e(nome);
    texto(e, ("qBCMono" + s).c_str(), dec(g.get_quantidade_tributada(), 4, 4, "qBCMono"));
    texto(e, ("adRemIBS" + s).c_str(), p4(g.get_aliquota_ibs(), "adRemIBS"));
    texto(e, ("vIBSMono" + s).c_str(), v2(g.get_valor_ibs_monofasico(), "vIBSMono"));
    texto(e, ("adRemCBS" + s).c_str(), p4(g.get_aliquota_cbs(), "adRemCBS"));
    texto(e, ("vCBSMono" + s).c_str(), v2(g.get_valor_cbs_monofasico(), "vCBSMono"));
    return e;
  }

  // IBS and CBS of the tax reform (IBSCBS).
  xml::element ibs_cbs(const f::ibs_cbs& t) {
    xml::element e("IBSCBS");
    texto(e, "CST", zeros(t.get_codigo_situacao_tributaria(), 3));
    texto(e, "cClassTrib", zeros(t.get_codigo_classificacao_tributaria(), 6));
    if (!t.get_sequencia_ibs_cbs()) return e;
    core::visit(
        [&](const auto& g) {
          using G = std::decay_t<decltype(g)>;
          if constexpr (std::is_same_v<G, f::grupo_ibs_cbs>) {
            xml::element x("gIBSCBS");
            texto(x, "vBC", v2(g.get_valor_base_calculo(), "vBC"));
            x.append_child(parcela("gIBSUF", "pIBSUF", "vIBSUF", g.get_ibs_uf(), g.get_ibs_uf().get_aliquota_ibs(),
                                   g.get_ibs_uf().get_valor_ibs()));
            x.append_child(parcela("gIBSMun", "pIBSMun", "vIBSMun", g.get_ibs_municipio(),
                                   g.get_ibs_municipio().get_aliquota_ibs(), g.get_ibs_municipio().get_valor_ibs()));
            texto(x, "vIBS", v2(g.get_valor_ibs(), "vIBS"));
            x.append_child(parcela("gCBS", "pCBS", "vCBS", g.get_informacoes_cbs(), g.get_informacoes_cbs().get_aliquota_cbs(),
                                   g.get_informacoes_cbs().get_valor_cbs()));
            e.append_child(std::move(x));
          } else {
            xml::element x("gIBSCBSMono");
            if (const auto& r = g.get_grupo_monofasica_retencao()) x.append_child(mono("gMonoReten", "Reten", *r));
            if (const auto& r = g.get_grupo_monofasica_retida()) x.append_child(mono("gMonoRet", "Ret", *r));
            if (const auto& dif = g.get_grupo_diferimento_monofasica()) {
              xml::element y("gMonoDif");
              texto(y, "pDifIBS", p4(dif->get_percentual_ibs_diferido(), "pDifIBS"));
              texto(y, "vIBSMonoDif", v2(dif->get_valor_ibs_diferido(), "vIBSMonoDif"));
              texto(y, "pDifCBS", p4(dif->get_percentual_cbs_diferido(), "pDifCBS"));
              texto(y, "vCBSMonoDif", v2(dif->get_valor_cbs_diferido(), "vCBSMonoDif"));
              x.append_child(std::move(y));
            }
            texto(x, "vTotIBSMonoItem", v2(g.get_valor_total_ibs_monofasico(), "vTotIBSMonoItem"));
            texto(x, "vTotCBSMonoItem", v2(g.get_valor_total_cbs_monofasico(), "vTotCBSMonoItem"));
            e.append_child(std::move(x));
          }
        },
        t.get_sequencia_ibs_cbs()->get_grupo_ibs_cbs());
    return e;
  }

  std::string data(const core::date& d, std::string_view campo) {
    std::string t;
    if (!core::to_text(d, t)) falha(9, std::string(campo));
    return t;
  }

  xml::element declaracao(const f::declaracao_importacao& di) {
    xml::element e("DI");
    texto(e, "nDI", di.get_numero_documento_importacao());
    texto(e, "dDI", data(di.get_data_registro(), "dDI"));
    texto(e, "xLocDesemb", di.get_local_desembaraco());
    texto(e, "UFDesemb", di.get_uf_desembaraco());
    texto(e, "dDesemb", data(di.get_data_desembaraco(), "dDesemb"));
    texto(e, "tpViaTransp", codigo(di.get_via_transporte(), "tpViaTransp"));
    opcional_v2(e, "vAFRMM", di.get_valor_afrmm());
    texto(e, "tpIntermedio", codigo(di.get_forma_intermedio_importacao(), "tpIntermedio"));
    if (const auto& doc = di.get_documento_importador()) {
      if (doc->index() == 0) texto(e, "CNPJ", std::get<0>(doc->base()).to_string());
      else texto(e, "CPF", std::get<1>(doc->base()).to_string());
    }
    opcional(e, "UFTerceiro", di.get_uf_importador());
    texto(e, "cExportador", di.get_codigo_exportador());
    for (const auto& a : di.get_adicoes()) {
      xml::element x("adi");
      texto(x, "nAdicao", std::to_string(a.get_numero_adicao()));
      texto(x, "nSeqAdic", std::to_string(a.get_numero_sequencial_da_adicao()));
      texto(x, "cFabricante", a.get_codigo_fabricante_estrangeiro());
      opcional_v2(x, "vDescDI", a.get_valor_desconto());
      opcional(x, "nDraw", a.get_ato_concessorio_drawback());
      e.append_child(std::move(x));
    }
    return e;
  }

  xml::element combustivel(const f::combustiveis& c) {
    xml::element e("comb");
    texto(e, "cProdANP", zeros(c.get_codigo_produto_anp(), 9));
    texto(e, "descANP", c.get_descricao_produto_anp());
    if (const auto& glp = c.get_informacoes_glp()) {
      texto(e, "pGLP", p4(glp->get_percentual_derivado_do_petroleo(), "pGLP"));
      texto(e, "pGNn", p4(glp->get_percentual_gas_natural_nacional(), "pGNn"));
      texto(e, "pGNi", p4(glp->get_percentual_gas_natural_importado(), "pGNi"));
      texto(e, "vPart", v2(glp->get_valor_partida(), "vPart"));
    }
    opcional(e, "CODIF", c.get_codigo_autorizacao_codif());
    if (c.get_quantidade_faturada_temperatura_ambiente())
      texto(e, "qTemp", dec(*c.get_quantidade_faturada_temperatura_ambiente(), 4, 4, "qTemp"));
    texto(e, "UFCons", c.get_uf_consumo());
    if (const auto& cide = c.get_informacoes_cide_combustiveis()) {
      xml::element x("CIDE");
      texto(x, "qBCProd", dec(cide->get_base_de_calculo(), 0, 4, "qBCProd"));
      texto(x, "vAliqProd", dec(cide->get_valor_aliquota(), 0, 4, "vAliqProd"));
      texto(x, "vCIDE", v2(cide->get_valor_cide(), "vCIDE"));
      e.append_child(std::move(x));
    }
    if (const auto& enc = c.get_encerrante_bomba_combustiveis()) {
      xml::element x("encerrante");
      texto(x, "nBico", std::to_string(enc->get_identificacao_bico()));
      if (enc->get_identificacao_bomba()) texto(x, "nBomba", std::to_string(*enc->get_identificacao_bomba()));
      texto(x, "nTanque", std::to_string(enc->get_identificacao_tanque()));
      texto(x, "vEncIni", dec(enc->get_valor_inicial(), 3, 3, "vEncIni"));
      texto(x, "vEncFin", dec(enc->get_valor_final(), 3, 3, "vEncFin"));
      e.append_child(std::move(x));
      if (enc->get_percentual_biodiesel()) texto(e, "pBio", p4(*enc->get_percentual_biodiesel(), "pBio"));
    }
    for (const auto& o : c.get_indicador_origem_combustivel()) {
      xml::element x("origComb");
      texto(x, "indImport", codigo(o.get_indicador_importacao(), "indImport"));
      texto(x, "cUFOrig", std::to_string(o.get_codigo_uf()));
      texto(x, "pOrig", p4(o.get_percentual_originario(), "pOrig"));
      e.append_child(std::move(x));
    }
    return e;
  }

  xml::element issqn(const f::issqn& t) {
    xml::element e("ISSQN");
    texto(e, "vBC", v2(t.get_valor_bc(), "vBC"));
    texto(e, "vAliq", p4(t.get_valor_aliquota(), "vAliq"));
    texto(e, "vISSQN", v2(t.get_valor_issqn(), "vISSQN"));
    texto(e, "cMunFG", zeros(t.get_codigo_municio_de_ocorrencia(), 7));
    texto(e, "cListServ", t.get_item_list_servicos());
    opcional_v2(e, "vISSRet", t.get_valor_retencao_iss());
    texto(e, "indISS", std::to_string(t.get_indicador_iss()));
    texto(e, "indIncentivo", std::to_string(t.get_indicador_incentivo()));
    return e;
  }

  xml::element ipi(const f::tributacao_ipi& t) {
    xml::element e("IPI");
    if (t.get_cnpj_produtor()) texto(e, "CNPJProd", t.get_cnpj_produtor()->to_string());
    if (t.get_codigo_selo_controle_ipi()) {
      texto(e, "cSelo", *t.get_codigo_selo_controle_ipi());
      texto(e, "qSelo", std::to_string(t.get_quantidade_selo_controle()));
    }
    texto(e, "cEnq", zeros(t.get_codigo_enquadramento_ipi(), 3));
    const std::string cst = codigo(t.get_cst_ipi(), "IPI/CST");
    if (cst == "00" || cst == "49" || cst == "50" || cst == "99") {
      xml::element trib("IPITrib");
      texto(trib, "CST", cst);
      if (const auto& a = t.get_tributacao_ipi_calculo_aliquota()) {
        texto(trib, "vBC", a->get_valor_bc_ipi() ? v2(*a->get_valor_bc_ipi(), "vBC") : "0.00");
        texto(trib, "pIPI", a->get_aliquota_ipi() ? p4(*a->get_aliquota_ipi(), "pIPI") : "0.00");
      } else {
        nao_suportado("IPITrib por unidade");
      }
      texto(trib, "vIPI", t.get_valor_ipi() ? v2(*t.get_valor_ipi(), "vIPI") : "0.00");
      e.append_child(std::move(trib));
    } else {
      xml::element nt("IPINT");
      texto(nt, "CST", cst);
      e.append_child(std::move(nt));
    }
    return e;
  }

  xml::element item(const f::produto& p, int n, bool nfce) {
    xml::element det("det");
    det.set_attribute("nItem", std::to_string(n));
    xml::element prod("prod");
    texto(prod, "cProd", p.get_codigo_produto());
    texto(prod, "cEAN", p.get_codigo_de_barras());
    texto(prod, "xProd", p.get_descricao());
    texto(prod, "NCM", p.get_ncm() < 100 ? zeros(p.get_ncm(), 2) : zeros(p.get_ncm(), 8));
    if (p.get_cest()) {
      texto(prod, "CEST", zeros(*p.get_cest(), 7));
      opcional(prod, "indEscala", p.get_indicador_escala_relevante());
      if (p.get_cnpj_fabricante()) texto(prod, "CNPJFab", p.get_cnpj_fabricante()->to_string());
    } else if (p.get_indicador_escala_relevante() || p.get_cnpj_fabricante()) {
      falha(9, "indEscala/CNPJFab sem CEST");
    }
    opcional(prod, "cBenef", p.get_codigo_beneficio_fiscal_uf());
    for (const auto& g : p.get_grupo_credito_presumido()) {
      xml::element e("gCred");
      texto(e, "cCredPresumido", g.get_codigo_beneficio_fiscal());
      texto(e, "pCredPresumido", p4(g.get_percentual_credito_presumido(), "pCredPresumido"));
      texto(e, "vCredPresumido", v2(g.get_valor_credito_presumido(), "vCredPresumido"));
      prod.append_child(std::move(e));
    }
    if (p.get_extipi()) texto(prod, "EXTIPI", zeros(*p.get_extipi(), 2));
    texto(prod, "CFOP", zeros(p.get_cfop(), 4));
    texto(prod, "uCom", p.get_unidade_comercial());
    texto(prod, "qCom", dec(p.get_quantidade_comercial(), 0, 4, "qCom"));
    texto(prod, "vUnCom", dec(p.get_valor_unitario_comercial(), 0, 10, "vUnCom"));
    texto(prod, "vProd", v2(p.get_valor_total_bruto(), "vProd"));
    texto(prod, "cEANTrib", p.get_codigo_de_barras_tributavel());
    texto(prod, "uTrib", p.get_unidade_tributavel());
    texto(prod, "qTrib", dec(p.get_quantidade_tributavel() ? *p.get_quantidade_tributavel() : p.get_quantidade_comercial(),
                             0, 4, "qTrib"));
    texto(prod, "vUnTrib", dec(p.get_valor_unitario_tributavel(), 0, 10, "vUnTrib"));
    opcional_v2(prod, "vFrete", p.get_valor_frete());
    opcional_v2(prod, "vSeg", p.get_valor_seguro());
    opcional_v2(prod, "vDesc", p.get_valor_desconto());
    opcional_v2(prod, "vOutro", p.get_valor_despesas_acessorias());
    texto(prod, "indTot", codigo(p.get_indicador_item_compoe_valor_total(), "indTot"));
    for (const auto& di : p.get_declaracao_importacao()) prod.append_child(declaracao(di));
    for (const auto& ex : p.get_grupo_exportacao()) {
      xml::element e("detExport");
      opcional(e, "nDraw", ex.get_numero_ato_concessorio_drawback());
      if (ex.get_numero_registro_exportacao() || ex.get_chave_acesso_nfe_recebida() || ex.get_quantidade_exportada()) {
        xml::element ind("exportInd");
        texto(ind, "nRE", ex.get_numero_registro_exportacao() ? zeros(*ex.get_numero_registro_exportacao(), 12) : "");
        texto(ind, "chNFe", ex.get_chave_acesso_nfe_recebida() ? *ex.get_chave_acesso_nfe_recebida() : "");
        texto(ind, "qExport", ex.get_quantidade_exportada() ? dec(*ex.get_quantidade_exportada(), 0, 4, "qExport") : "0");
        e.append_child(std::move(ind));
      }
      prod.append_child(std::move(e));
    }
    opcional(prod, "xPed", p.get_pedido_ordem_de_compra());
    if (p.get_codigo_do_produto_ordem_de_compra()) texto(prod, "nItemPed", std::to_string(*p.get_codigo_do_produto_ordem_de_compra()));
    for (const auto& r : p.get_lista_informacoes_rastreabilidade()) {
      xml::element e("rastro");
      texto(e, "nLote", r.get_numero_lote());
      texto(e, "qLote", dec(r.get_quantidade_de_produto_no_lote(), 3, 3, "qLote"));
      texto(e, "dFab", data(r.get_data_fabricacao(), "dFab"));
      texto(e, "dVal", data(r.get_data_validade(), "dVal"));
      opcional(e, "cAgreg", r.get_codigo_agregacao());
      prod.append_child(std::move(e));
    }
    const int especificos = (p.get_medicamentos() ? 1 : 0) + (p.get_armas() ? 1 : 0) + (p.get_combustiveis() ? 1 : 0);
    if (especificos > 1) falha(9, "med/arma/comb juntos");
    if (const auto& meds = p.get_medicamentos()) {
      if (meds->size() != 1) falha(9, "med");
      for (const auto& m : *meds) {
        xml::element e("med");
        if (m.get_codigo_anvisa().index() == 0) {
          texto(e, "cProdANVISA", std::get<0>(m.get_codigo_anvisa().base()));
        } else {
          texto(e, "cProdANVISA", "ISENTO");
          texto(e, "xMotivoIsencao", std::get<1>(m.get_codigo_anvisa().base()).get_motivo());
        }
        texto(e, "vPMC", v2(m.get_preco_maximo_consumidor(), "vPMC"));
        prod.append_child(std::move(e));
      }
    }
    if (const auto& armas = p.get_armas()) {
      for (const auto& a : *armas) {
        xml::element e("arma");
        texto(e, "tpArma", codigo(a.get_tipo(), "tpArma"));
        texto(e, "nSerie", a.get_numero_serie_arma());
        texto(e, "nCano", a.get_numero_serie_cano());
        texto(e, "descr", a.get_descricao());
        prod.append_child(std::move(e));
      }
    }
    if (const auto& c = p.get_combustiveis()) prod.append_child(combustivel(*c));
    det.append_child(std::move(prod));

    xml::element imposto("imposto");
    opcional_v2(imposto, "vTotTrib", p.get_valor_total_tributos());
    const bool servico = p.get_tributacao() && p.get_tributacao()->index() == 1;
    if (!p.get_tributacao()) {
      falha(9, "det/imposto/ICMS");
    } else if (!servico) {
      imposto.append_child(icms(std::get<0>(p.get_tributacao()->base())));
    }
    if (const auto& ipi = p.get_tributacao_ipi()) imposto.append_child(this->ipi(*ipi));
    if (const auto& ii = p.get_tributacao_importacao()) {
      if (servico) falha(9, "II com ISSQN");
      xml::element e("II");
      texto(e, "vBC", v2(ii->get_valor_bc_imposto_importacao(), "vBC"));
      texto(e, "vDespAdu", v2(ii->get_valor_despesas_aduaneiras(), "vDespAdu"));
      texto(e, "vII", v2(ii->get_valor_imposto_importacao(), "vII"));
      texto(e, "vIOF", ii->get_valor_imposto_operacoes_financeiras() ? v2(*ii->get_valor_imposto_operacoes_financeiras(), "vIOF")
                                                                       : "0.00");
      imposto.append_child(std::move(e));
    }
    if (servico) imposto.append_child(this->issqn(std::get<1>(p.get_tributacao()->base())));
    if (p.get_tributacao_pis_cofins()) {
      pis_cofins<f::grupo_tributacao_pis_aliquota, f::grupo_tributacao_pis_nt, f::grupo_tributacao_pis_outros>(
          imposto, "PIS", p.get_tributacao_pis_cofins()->get_grupo_tributacao_pis());
      pis_cofins<f::grupo_tributacao_cofins_aliquota, f::grupo_tributacao_cofins_nt, f::grupo_tributacao_cofins_outros>(
          imposto, "COFINS", p.get_tributacao_pis_cofins()->get_grupo_tributacao_cofins());
    } else if (!nfce) {
      falha(9, "det/imposto/PIS");
    }
    if (const auto& uf = p.get_tributacao_icms_uf_destino()) {
      xml::element e("ICMSUFDest");
      texto(e, "vBCUFDest", v2(uf->get_valor_bc(), "vBCUFDest"));
      opcional_v2(e, "vBCFCPUFDest", uf->get_valor_bc_fcp());
      if (uf->get_percentual_fundo_combate_pobreza())
        texto(e, "pFCPUFDest", p4(*uf->get_percentual_fundo_combate_pobreza(), "pFCPUFDest"));
      texto(e, "pICMSUFDest", p4(uf->get_aliquota_interna(), "pICMSUFDest"));
      texto(e, "pICMSInter", v2(uf->get_aliquota_interestadual(), "pICMSInter"));
      texto(e, "pICMSInterPart", dec(uf->get_percentual_partilha(), 2, 4, "pICMSInterPart"));
      opcional_v2(e, "vFCPUFDest", uf->get_valor_icms_fundo_combate_pobreza());
      texto(e, "vICMSUFDest", v2(uf->get_valor_icms_uf_destino(), "vICMSUFDest"));
      texto(e, "vICMSUFRemet", v2(uf->get_valor_icms_uf_remetente(), "vICMSUFRemet"));
      imposto.append_child(std::move(e));
    }
    if (const auto& ibs = p.get_ibs_cbs()) imposto.append_child(ibs_cbs(*ibs));
    det.append_child(std::move(imposto));
    if (const auto& dev = p.get_tributos_devolvidos()) {
      xml::element e("impostoDevol");
      texto(e, "pDevol", dec(dev->get_percentual(), 2, 2, "pDevol"));
      xml::element ipi("IPI");
      texto(ipi, "vIPIDevol", v2(dev->get_ipi().get_valor(), "vIPIDevol"));
      e.append_child(std::move(ipi));
      det.append_child(std::move(e));
    }
    opcional(det, "infAdProd", p.get_informacoes_adicionais());
    if (p.get_total_item()) texto(det, "vItem", v2(*p.get_total_item(), "vItem"));
    return det;
  }

 private:
  res::stack& stack_;
  bool ok_ = true;
};

// Optional elements whose layout type refuses zero: a zero value is left out.
constexpr std::pair<std::string_view, std::string_view> opcionais_sem_zero[] = {
    {"ICMS10", "pMVAST"}, {"ICMS10", "pRedBCST"}, {"ICMS30", "pMVAST"}, {"ICMS30", "pRedBCST"},
    {"ICMS70", "pMVAST"}, {"ICMS70", "pRedBCST"}, {"ICMS90", "pMVAST"}, {"ICMS90", "pRedBC"},
    {"ICMS90", "pRedBCST"}, {"ICMSSN201", "pMVAST"}, {"ICMSSN201", "pRedBCST"}, {"ICMSSN202", "pMVAST"},
    {"ICMSSN202", "pRedBCST"}, {"ICMSSN900", "pMVAST"}, {"ICMSSN900", "pRedBC"}, {"ICMSSN900", "pRedBCST"},
    {"ISSQN", "vDeducao"}, {"ISSQN", "vDescCond"}, {"ISSQN", "vDescIncond"}, {"ISSQN", "vISSRet"},
    {"ISSQN", "vOutro"}, {"ISSQNtot", "vBC"}, {"ISSQNtot", "vCOFINS"}, {"ISSQNtot", "vDeducao"},
    {"ISSQNtot", "vDescCond"}, {"ISSQNtot", "vDescIncond"}, {"ISSQNtot", "vISS"}, {"ISSQNtot", "vISSRet"},
    {"ISSQNtot", "vOutro"}, {"ISSQNtot", "vPIS"}, {"ISSQNtot", "vServ"}, {"adi", "vDescDI"},
    {"comb", "pBio"}, {"prod", "vDesc"}, {"prod", "vFrete"}, {"prod", "vOutro"}, {"prod", "vSeg"},
    {"retTrib", "vBCIRRF"}, {"retTrib", "vBCRetPrev"}, {"retTrib", "vIRRF"}, {"retTrib", "vRetCOFINS"},
    {"retTrib", "vRetCSLL"}, {"retTrib", "vRetPIS"}, {"retTrib", "vRetPrev"}, {"total", "vNFTot"},
};

bool zero(const std::string& t) {
  if (t.empty()) return false;
  for (char c : t)
    if (c != '0' && c != '.') return false;
  return true;
}

void sem_zeros_opcionais(xml::element& e) {
  auto& filhos = e.get_children();
  std::erase_if(filhos, [&](const xml::element& f) {
    if (!f.is_element()) return false;
    for (const auto& [pai, nome] : opcionais_sem_zero)
      if (pai == e.get_name() && nome == f.get_name()) return zero(f.get_text());
    return false;
  });
  for (auto& f : filhos)
    if (f.is_element()) sem_zeros_opcionais(f);
}

core::datetime sem_milissegundos(const core::datetime& d) {
  const auto& t = d.get_time();
  return core::datetime(d.get_date(), core::time(t.get_hour(), t.get_minute(), t.get_second()), d.get_offset());
}

std::string texto_datetime(const core::datetime& d) {
  std::string t;
  core::to_text(sem_milissegundos(d), t);
  return t;
}

}  // namespace

documento_fiscal documento_fiscal::from_nota_fiscal(const f::nota_fiscal& nota, nfe::versao versao, res::stack& stack) {
  if (versao != nfe::versao::v4_00) {
    res::push<sefaz_data_result_category, 2>(stack, "3.10");
    return {};
  }
  escritor w(stack);
  auto chave = chave_acesso::from_string(nota.get_chave_44_digitos());
  if (!chave) {
    w.falha(3, nota.get_chave_44_digitos());
    return {};
  }
  const auto& k = chave.value();
  const bool nfce = k.get_modelo() == modelo::nfce;
  const auto& emit = nota.get_emitente();
  const auto& dh = nota.get_data_emissao();
  const std::string tp_emis = std::string(f::codigo_nfe(nota.get_tipo_emissao()));
  // The key must say what the data say.
  const bool confere = nota.get_ibge_uf_emissao() == get_codigo_ibge(k.get_estado()) &&
                       nota.get_modelo_emissor() == std::to_string(get_codigo_modelo(k.get_modelo())) &&
                       nota.get_serie() == std::to_string(k.get_serie()) && nota.get_numero() == k.get_numero() &&
                       nota.get_codigo_nf() == k.get_codigo_numerico() &&
                       tp_emis == std::to_string(k.get_tipo_emissao()) && emit.get_cnpj() &&
                       emit.get_cnpj()->to_string() == k.get_documento_emitente() &&
                       dh.get_date().get_year() % 100 == k.get_ano() && dh.get_date().get_month() == k.get_mes();
  if (!confere) {
    w.falha(3, nota.get_chave_44_digitos());
    return {};
  }
  const auto& tot = nota.get_total_nfe();

  xml::element nfe("NFe", {"", namespace_nfe});
  xml::element inf("infNFe");
  xml::element exporta;
  inf.set_attribute("Id", "NFe" + k.to_string());
  inf.set_attribute("versao", "4.00");

  xml::element ide("ide");
  escritor::texto(ide, "cUF", std::to_string(get_codigo_ibge(k.get_estado())));
  escritor::texto(ide, "cNF", zeros(k.get_codigo_numerico(), 8));
  escritor::texto(ide, "natOp", nota.get_natureza_operacao());
  escritor::texto(ide, "mod", nota.get_modelo_emissor());
  escritor::texto(ide, "serie", std::to_string(k.get_serie()));
  escritor::texto(ide, "nNF", std::to_string(k.get_numero()));
  escritor::texto(ide, "dhEmi", texto_datetime(dh));
  if (nota.get_data_saida_entrada()) escritor::texto(ide, "dhSaiEnt", texto_datetime(*nota.get_data_saida_entrada()));
  escritor::texto(ide, "tpNF", w.codigo(nota.get_tipo_operacao(), "tpNF"));
  escritor::texto(ide, "idDest", w.codigo(nota.get_indicador_operacao(), "idDest"));
  escritor::texto(ide, "cMunFG", zeros(nota.get_ibge_municipio_emissao(), 7));
  escritor::texto(ide, "tpImp", nfce ? "4" : "1");
  escritor::texto(ide, "tpEmis", tp_emis);
  escritor::texto(ide, "cDV", std::to_string(k.get_digito_verificador()));
  escritor::texto(ide, "tpAmb", w.codigo(nota.get_indicador_ambiente(), "tpAmb"));
  escritor::texto(ide, "finNFe", w.codigo(nota.get_indicador_finalidade_emissao(), "finNFe"));
  escritor::texto(ide, "indFinal", w.codigo(nota.get_operacao_consumidor_final(), "indFinal"));
  escritor::texto(ide, "indPres", w.codigo(nota.get_indicador_presenca(), "indPres"));
  if (nota.get_indicador_intermediador())
    escritor::texto(ide, "indIntermed", w.codigo(*nota.get_indicador_intermediador(), "indIntermed"));
  escritor::texto(ide, "procEmi", "0");
  escritor::texto(ide, "verProc", std::string("velk-erp ") + get_version_string());
  if (nota.get_data_contingencia()) escritor::texto(ide, "dhCont", texto_datetime(*nota.get_data_contingencia()));
  w.opcional(ide, "xJust", nota.get_justificativa_entrada_contingencia());
  for (const auto& r : nota.get_nfe_referenciadas()) {
    xml::element e("NFref");
    escritor::texto(e, "refNFe", r.get_chave_nfe());
    ide.append_child(std::move(e));
  }
  for (const auto& r : nota.get_nf_referenciadas()) {
    xml::element e("NFref"), x("refNF");
    escritor::texto(x, "cUF", std::to_string(r.get_uf_emitente()));
    escritor::texto(x, "AAMM", zeros(r.get_ano_mes_emissao(), 4));
    escritor::texto(x, "CNPJ", r.get_cnpj().to_string());
    escritor::texto(x, "mod", zeros(r.get_modelo(), 2));
    escritor::texto(x, "serie", r.get_serie());
    escritor::texto(x, "nNF", std::to_string(r.get_numero()));
    e.append_child(std::move(x));
    ide.append_child(std::move(e));
  }
  for (const auto& r : nota.get_nfp_referenciadas()) {
    xml::element e("NFref"), x("refNFP");
    escritor::texto(x, "cUF", std::to_string(r.get_uf_emitente()));
    escritor::texto(x, "AAMM", zeros(r.get_ano_mes_emissao(), 4));
    if (r.get_cnpj()) escritor::texto(x, "CNPJ", r.get_cnpj()->to_string());
    else if (r.get_cpf()) escritor::texto(x, "CPF", *r.get_cpf());
    escritor::texto(x, "IE", r.get_ie());
    escritor::texto(x, "mod", w.codigo(r.get_modelo(), "refNFP/mod"));
    escritor::texto(x, "serie", r.get_serie());
    escritor::texto(x, "nNF", std::to_string(r.get_numero()));
    e.append_child(std::move(x));
    ide.append_child(std::move(e));
  }
  for (const auto& r : nota.get_cupons_referenciados()) {
    xml::element e("NFref"), x("refECF");
    escritor::texto(x, "mod", w.codigo(r.get_modelo(), "refECF/mod"));
    escritor::texto(x, "nECF", zeros(r.get_ecf(), 3));
    escritor::texto(x, "nCOO", zeros(r.get_coo(), 6));
    e.append_child(std::move(x));
    ide.append_child(std::move(e));
  }
  inf.append_child(std::move(ide));

  xml::element e_emit("emit");
  escritor::texto(e_emit, "CNPJ", emit.get_cnpj()->to_string());
  escritor::texto(e_emit, "xNome", emit.get_razao_social());
  w.opcional(e_emit, "xFant", emit.get_nome_fantasia());
  e_emit.append_child(w.endereco("enderEmit", emit.get_endereco(), emit.get_telefone()));
  escritor::texto(e_emit, "IE", emit.get_ie());
  w.opcional(e_emit, "IEST", emit.get_iest());
  if (emit.get_inscricao_municipal()) {
    escritor::texto(e_emit, "IM", *emit.get_inscricao_municipal());
    if (emit.get_cnae()) escritor::texto(e_emit, "CNAE", zeros(*emit.get_cnae(), 7));
  }
  escritor::texto(e_emit, "CRT", w.codigo(emit.get_regime_fiscal(), "CRT"));
  inf.append_child(std::move(e_emit));

  if (const auto& dest = nota.get_destinatario()) {
    xml::element e_dest("dest");
    if (dest->get_cnpj()) escritor::texto(e_dest, "CNPJ", dest->get_cnpj()->to_string());
    else if (dest->get_cpf()) escritor::texto(e_dest, "CPF", *dest->get_cpf());
    else if (dest->get_indicador_estrangeiro()) escritor::texto(e_dest, "idEstrangeiro", *dest->get_indicador_estrangeiro());
    w.opcional(e_dest, "xNome", dest->get_razao_social());
    if (dest->get_endereco()) e_dest.append_child(w.endereco("enderDest", *dest->get_endereco(), dest->get_telefone()));
    escritor::texto(e_dest, "indIEDest", w.codigo(dest->get_indicador_de_ie(), "indIEDest"));
    w.opcional(e_dest, "IE", dest->get_ie());
    w.opcional(e_dest, "ISUF", dest->get_inscricao_suframa());
    w.opcional(e_dest, "email", dest->get_email());
    inf.append_child(std::move(e_dest));
  }
  if (const auto& ent = nota.get_local_entrega()) {
    xml::element e("entrega");
    if (ent->get_cnpj()) escritor::texto(e, "CNPJ", ent->get_cnpj()->to_string());
    else if (ent->get_cpf()) escritor::texto(e, "CPF", *ent->get_cpf());
    xml::element end = w.endereco("x", ent->get_endereco(), {});
    for (auto& c : end.get_children()) e.append_child(std::move(c));
    inf.append_child(std::move(e));
  }
  for (const auto& aut : nota.get_autorizacoes_acesso_xml()) {
    xml::element e("autXML");
    if (aut.get_cnpj()) escritor::texto(e, "CNPJ", aut.get_cnpj()->to_string());
    else if (aut.get_cpf()) escritor::texto(e, "CPF", *aut.get_cpf());
    inf.append_child(std::move(e));
  }
  int n = 0;
  for (const auto& p : nota.get_produtos()) inf.append_child(w.item(p, ++n, nfce));
  if (n == 0) w.falha(9, "det");

  const auto& t = tot.get_total_icms();
  xml::element total("total"), icms_tot("ICMSTot");
  escritor::texto(icms_tot, "vBC", w.v2(t.get_total_base_normal(), "vBC"));
  escritor::texto(icms_tot, "vICMS", w.v2(t.get_total_icms_normal(), "vICMS"));
  escritor::texto(icms_tot, "vICMSDeson", w.v2(t.get_total_desonerado(), "vICMSDeson"));
  w.opcional_v2(icms_tot, "vFCPUFDest", t.get_total_icms_fcp() ? t.get_total_icms_fcp() : t.get_total_fecop());
  w.opcional_v2(icms_tot, "vICMSUFDest", t.get_total_icms_destino());
  w.opcional_v2(icms_tot, "vICMSUFRemet", t.get_total_icms_remetente());
  escritor::texto(icms_tot, "vFCP", w.v2(t.get_total_fcp(), "vFCP"));
  escritor::texto(icms_tot, "vBCST", w.v2(t.get_total_base_st(), "vBCST"));
  escritor::texto(icms_tot, "vST", w.v2(t.get_total_retido(), "vST"));
  escritor::texto(icms_tot, "vFCPST", w.v2(t.get_total_fcp_retido(), "vFCPST"));
  escritor::texto(icms_tot, "vFCPSTRet", w.v2(t.get_total_fcp_retido_anteriormente(), "vFCPSTRet"));
  if (t.get_total_icms_monofasico() || t.get_total_icms_monofasico_retencao() || t.get_total_icms_monofasico_retido()) {
    auto par = [&](const char* q, const char* v, const auto& quantidade, const auto& valor) {
      if (!valor) return;
      if (quantidade) escritor::texto(icms_tot, q, w.v2(*quantidade, q));
      escritor::texto(icms_tot, v, w.v2(*valor, v));
    };
    par("qBCMono", "vICMSMono", t.get_total_quantidade_tributada_icms_monofasico(), t.get_total_icms_monofasico());
    par("qBCMonoReten", "vICMSMonoReten", t.get_total_quantidade_tributada_icms_monofasico_retencao(),
        t.get_total_icms_monofasico_retencao());
    par("qBCMonoRet", "vICMSMonoRet", t.get_total_quantidade_tributada_icms_monofasico_retido(),
        t.get_total_icms_monofasico_retido());
  }
  escritor::texto(icms_tot, "vProd", w.v2(t.get_valor_total_dos_produtos_da_nota(), "vProd"));
  escritor::texto(icms_tot, "vFrete", w.v2(t.get_total_frete(), "vFrete"));
  escritor::texto(icms_tot, "vSeg", w.v2(t.get_total_seguro(), "vSeg"));
  escritor::texto(icms_tot, "vDesc", w.v2(t.get_valor_total_do_desconto_da_nota(), "vDesc"));
  escritor::texto(icms_tot, "vII", w.v2(t.get_total_imposto_de_importacao(), "vII"));
  escritor::texto(icms_tot, "vIPI", w.v2(t.get_total_ipi(), "vIPI"));
  escritor::texto(icms_tot, "vIPIDevol", w.v2(t.get_total_ipi_devolvido(), "vIPIDevol"));
  escritor::texto(icms_tot, "vPIS", w.v2(t.get_total_imposto_pis(), "vPIS"));
  escritor::texto(icms_tot, "vCOFINS", w.v2(t.get_total_imposto_confins(), "vCOFINS"));
  escritor::texto(icms_tot, "vOutro", w.v2(t.get_total_despesas_acessorias(), "vOutro"));
  escritor::texto(icms_tot, "vNF", w.v2(t.get_total_da_nota(), "vNF"));
  w.opcional_v2(icms_tot, "vTotTrib", t.get_total_dos_tributos_do_item());
  total.append_child(std::move(icms_tot));
  if (const auto& iss = tot.get_total_issqn()) {
    xml::element e("ISSQNtot");
    w.opcional_v2(e, "vServ", iss->get_valor_servico());
    w.opcional_v2(e, "vBC", iss->get_valor_base_calculo());
    w.opcional_v2(e, "vISS", iss->get_valor_iss());
    w.opcional_v2(e, "vPIS", iss->get_valor_pis());
    w.opcional_v2(e, "vCOFINS", iss->get_valor_cofins());
    escritor::texto(e, "dCompet", w.data(iss->get_data_prestacao_servico(), "dCompet"));
    w.opcional_v2(e, "vISSRet", iss->get_valor_iss_retido());
    total.append_child(std::move(e));
  }
  if (const auto& ret = tot.get_total_nfe_retencao_tributos()) {
    xml::element e("retTrib");
    w.opcional_v2(e, "vRetPIS", ret->get_valor_pis_retido());
    w.opcional_v2(e, "vRetCOFINS", ret->get_valor_cofins_retido());
    w.opcional_v2(e, "vRetCSLL", ret->get_valor_csll_retido());
    w.opcional_v2(e, "vBCIRRF", ret->get_valor_base_calculo_irrf());
    w.opcional_v2(e, "vIRRF", ret->get_valor_irrf());
    w.opcional_v2(e, "vBCRetPrev", ret->get_valor_bc_retencao_previdencia());
    w.opcional_v2(e, "vRetPrev", ret->get_valor_retencao_previdencia());
    total.append_child(std::move(e));
  }
  if (const auto& ibs = tot.get_total_ibs_cbs()) {
    xml::element e("IBSCBSTot");
    escritor::texto(e, "vBCIBSCBS", w.v2(ibs->get_total_bc_ibs_cbs(), "vBCIBSCBS"));
    if (const auto& g = ibs->get_total_grupo_ibs()) {
      xml::element x("gIBS");
      auto parte = [&](const char* nome, const char* valor, const auto& p) {
        xml::element y(nome);
        escritor::texto(y, "vDif", w.v2(p.get_total_diferimento(), "vDif"));
        escritor::texto(y, "vDevTrib", w.v2(p.get_total_devolucao(), "vDevTrib"));
        escritor::texto(y, valor, w.v2(p.get_total(), valor));
        x.append_child(std::move(y));
      };
      parte("gIBSUF", "vIBSUF", g->get_total_grupo_ibs_uf());
      parte("gIBSMun", "vIBSMun", g->get_total_grupo_ibs_municipio());
      escritor::texto(x, "vIBS", w.v2(g->get_total_ibs(), "vIBS"));
      escritor::texto(x, "vCredPres", w.v2(g->get_total_cred_pres(), "vCredPres"));
      escritor::texto(x, "vCredPresCondSus", w.v2(g->get_total_cred_pres_sus(), "vCredPresCondSus"));
      e.append_child(std::move(x));
    }
    if (const auto& g = ibs->get_total_grupo_cbs()) {
      xml::element x("gCBS");
      escritor::texto(x, "vDif", w.v2(g->get_total_diferimento(), "vDif"));
      escritor::texto(x, "vDevTrib", w.v2(g->get_total_devolucao_tributos(), "vDevTrib"));
      escritor::texto(x, "vCBS", w.v2(g->get_total_cbs(), "vCBS"));
      escritor::texto(x, "vCredPres", w.v2(g->get_total_cred_pres(), "vCredPres"));
      escritor::texto(x, "vCredPresCondSus", w.v2(g->get_total_cred_pres_sus(), "vCredPresCondSus"));
      e.append_child(std::move(x));
    }
    total.append_child(std::move(e));
  }
  w.opcional_v2(total, "vNFTot", tot.get_total_nfe_geral());
  inf.append_child(std::move(total));

  const auto& tr = nota.get_informacoes_transporte();
  xml::element transp("transp");
  escritor::texto(transp, "modFrete", w.codigo(tr.get_modalidade_frete(), "modFrete"));
  if (const auto& ta = tr.get_transportador()) {
    xml::element e("transporta");
    if (ta->get_documento()) {
      const auto& d = *ta->get_documento();
      if (d.index() == 0) escritor::texto(e, "CPF", std::get<0>(d.base()).to_string());
      else escritor::texto(e, "CNPJ", std::get<1>(d.base()).to_string());
    }
    w.opcional(e, "xNome", ta->get_razao_social());
    w.opcional(e, "IE", ta->get_ie());
    w.opcional(e, "xEnder", ta->get_endereco());
    w.opcional(e, "xMun", ta->get_municipio());
    w.opcional(e, "UF", ta->get_uf());
    transp.append_child(std::move(e));
  }
  if (const auto& v = tr.get_veiculo()) {
    xml::element e("veicTransp");
    escritor::texto(e, "placa", v->get_placa());
    escritor::texto(e, "UF", v->get_uf());
    w.opcional(e, "RNTC", v->get_rntc());
    transp.append_child(std::move(e));
  }
  for (const auto& vol : tr.get_volumes()) {
    xml::element e("vol");
    escritor::texto(e, "qVol", std::to_string(vol.get_quantidade()));
    w.opcional(e, "esp", vol.get_especie());
    w.opcional(e, "marca", vol.get_marca());
    w.opcional(e, "nVol", vol.get_numeracao());
    if (vol.get_peso_liquido()) escritor::texto(e, "pesoL", w.dec(*vol.get_peso_liquido(), 3, 3, "pesoL"));
    if (vol.get_peso_bruto()) escritor::texto(e, "pesoB", w.dec(*vol.get_peso_bruto(), 3, 3, "pesoB"));
    transp.append_child(std::move(e));
  }
  inf.append_child(std::move(transp));

  if (const auto& cobr = nota.get_cobranca()) {
    xml::element e("cobr");
    if (cobr->get_numero_fatura() || cobr->get_valor_original_fatura() || cobr->get_valor_desconto() ||
        cobr->get_valor_liquido()) {
      xml::element fat("fat");
      w.opcional(fat, "nFat", cobr->get_numero_fatura());
      w.opcional_v2(fat, "vOrig", cobr->get_valor_original_fatura());
      w.opcional_v2(fat, "vDesc", cobr->get_valor_desconto());
      w.opcional_v2(fat, "vLiq", cobr->get_valor_liquido());
      e.append_child(std::move(fat));
    }
    for (const auto& dup : cobr->get_duplicatas()) {
      xml::element x("dup");
      w.opcional(x, "nDup", dup.get_numero_duplicata());
      if (dup.get_data_vencimento()) {
        std::string data;
        if (!core::to_text(*dup.get_data_vencimento(), data)) w.falha(9, "dVenc");
        escritor::texto(x, "dVenc", data);
      }
      escritor::texto(x, "vDup", w.v2(dup.get_valor_duplicata(), "vDup"));
      e.append_child(std::move(x));
    }
    inf.append_child(std::move(e));
  }

  xml::element pag("pag");
  for (const auto& d : nota.get_informacoes_pagamento().get_detalhes_pagamento()) {
    xml::element e("detPag");
    if (d.get_indicador_forma_pagamento())
      escritor::texto(e, "indPag", w.codigo(*d.get_indicador_forma_pagamento(), "indPag"));
    escritor::texto(e, "tPag", w.codigo(d.get_meio_pagamento(), "tPag"));
    w.opcional(e, "xPag", d.get_descricao_meio_pagamento());
    escritor::texto(e, "vPag", w.v2(d.get_valor_pagamento(), "vPag"));
    if (const auto& tef = d.get_transacao_tef()) {
      xml::element card("card");
      escritor::texto(card, "tpIntegra",
                      tef->get_tipo_integracao() ? w.codigo(*tef->get_tipo_integracao(), "tpIntegra") : "2");
      if (tef->get_cnpj()) escritor::texto(card, "CNPJ", tef->get_cnpj()->to_string());
      if (tef->get_bandeira()) escritor::texto(card, "tBand", w.codigo(*tef->get_bandeira(), "tBand"));
      w.opcional(card, "cAut", tef->get_numero_autorizacao());
      if (tef->get_cnpj_beneficiario()) escritor::texto(card, "CNPJReceb", tef->get_cnpj_beneficiario()->to_string());
      w.opcional(card, "idTermPag", tef->get_id_terminal_pagamento());
      e.append_child(std::move(card));
    }
    pag.append_child(std::move(e));
  }
  w.opcional_v2(pag, "vTroco", nota.get_informacoes_pagamento().get_valor_total_troco());
  inf.append_child(std::move(pag));

  if (const auto& ex = nota.get_comercio_exterior()) {
    xml::element e("exporta");
    escritor::texto(e, "UFSaidaPais", ex->get_uf_saida());
    escritor::texto(e, "xLocExporta", ex->get_local_embarque());
    w.opcional(e, "xLocDespacho", ex->get_local_despacho());
    exporta = std::move(e);
  }
  if (const auto& im = nota.get_informacoes_intermediador()) {
    xml::element e("infIntermed");
    escritor::texto(e, "CNPJ", im->get_cnpj().to_string());
    escritor::texto(e, "idCadIntTran", im->get_identificador_cadastrado());
    inf.append_child(std::move(e));
  }
  if (const auto& adic = nota.get_informacoes_adicionais()) {
    xml::element e("infAdic");
    w.opcional(e, "infAdFisco", adic->get_informacoes_adicionais_fisco());
    w.opcional(e, "infCpl", adic->get_informacoes_complementares());
    for (const auto& proc : adic->get_grupo_processo_referenciado()) {
      xml::element x("procRef");
      escritor::texto(x, "nProc", proc.get_identificador());
      escritor::texto(x, "indProc", w.codigo(proc.get_indicador_da_origem(), "indProc"));
      e.append_child(std::move(x));
    }
    inf.append_child(std::move(e));
  }
  if (exporta.is_element() && !exporta.get_name().empty()) inf.append_child(std::move(exporta));
  if (const auto& rt = nota.get_informacoes_responsavel_tecnico()) {
    xml::element e("infRespTec");
    escritor::texto(e, "CNPJ", rt->get_cnpj().to_string());
    escritor::texto(e, "xContato", rt->get_nome_pessoa_contatada());
    escritor::texto(e, "email", rt->get_email());
    escritor::texto(e, "fone", rt->get_telefone());
    if (const auto& csrt = rt->get_informacoes_codigo_seguranca()) {
      escritor::texto(e, "idCSRT", zeros(csrt->get_identificador_csrt(), 2));
      escritor::texto(e, "hashCSRT", csrt->get_hash_csrt());
    }
    inf.append_child(std::move(e));
  }
  if (const auto& agro = nota.get_grupo_agropecuario()) {
    xml::element e("agropecuario");
    const auto& info = agro->get_informacoes();
    if (info.index() == 0) {
      for (const auto& d : std::get<0>(info.base())) {
        xml::element x("defensivo");
        escritor::texto(x, "nReceituario", d.get_receituario());
        escritor::texto(x, "CPFRespTec", zeros(d.get_cpf_responsavel_tecnico(), 11));
        e.append_child(std::move(x));
      }
    } else {
      const auto& g = std::get<1>(info.base());
      xml::element x("guiaTransito");
      escritor::texto(x, "tpGuia", w.codigo(g.get_tipo_guia(), "tpGuia"));
      escritor::texto(x, "UFGuia", g.get_uf_emissao());
      w.opcional(x, "serieGuia", g.get_serie());
      escritor::texto(x, "nGuia", std::to_string(g.get_numero()));
      e.append_child(std::move(x));
    }
    inf.append_child(std::move(e));
  }
  sem_zeros_opcionais(inf);
  if (const auto* ruim = xml::find_invalid_text(inf)) w.falha(9, "texto inválido em " + ruim->get_name());
  nfe.append_child(std::move(inf));
  if (!w.ok()) return {};
  return from_xml(std::move(nfe), stack);
}

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
