#include <string>
#include <type_traits>

#include "escritor.h"
#include "velk/erp/fiscal/tributacao.h"

// The tax groups of an item: ICMS, IPI, II, ISSQN, PIS/COFINS, ICMSUFDest and IBS/CBS.
namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao::detail {

void escritor::fcp(xml::element& g, const core::optional<f::grupo_fcp>& fcp, bool com_base) {
  if (!fcp) return;
  if (com_base) texto(g, "vBCFCP", v2(fcp->get_valor_bc(), "vBCFCP"));
  texto(g, "pFCP", p4(fcp->get_percentual(), "pFCP"));
  texto(g, "vFCP", v2(fcp->get_valor(), "vFCP"));
}

void escritor::desonerado(xml::element& g, const core::optional<f::grupo_icms_desonerado>& d) {
  if (!d) return;
  texto(g, "vICMSDeson", v2(d->get_valor_icms_desonerado(), "vICMSDeson"));
  texto(g, "motDesICMS", codigo(d->get_motivo(), "motDesICMS"));
  if (d->get_indicador_deducao()) texto(g, "indDeduzDeson", codigo(*d->get_indicador_deducao(), "indDeduzDeson"));
}

void escritor::retidos(xml::element& g, const core::optional<f::grupo_icms_st_retido>& st,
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
xml::element escritor::inicio(const char* nome, const G& g) {
  xml::element e(nome);
  texto(e, "orig", codigo(g.get_origem_mercadoria(), "orig"));
  texto(e, "CST", codigo(g.get_cst(), "CST"));
  return e;
}

template <class G>
xml::element escritor::inicio_sn(const char* nome, const G& g) {
  xml::element e(nome);
  texto(e, "orig", codigo(g.get_origem_mercadoria(), "orig"));
  texto(e, "CSOSN", codigo(g.get_csosn(), "CSOSN"));
  return e;
}

void escritor::normal(xml::element& e, f::modalidade_bc_icms mod, const core::optional<core::decimal>* reducao,
                      const core::optional<core::decimal>& bc, const core::optional<core::decimal>& aliquota,
                      const core::optional<core::decimal>& valor) {
  texto(e, "modBC", codigo(mod, "modBC"));
  if (reducao && *reducao) texto(e, "pRedBC", p4(**reducao, "pRedBC"));
  texto(e, "vBC", bc ? v2(*bc, "vBC") : "0.00");
  texto(e, "pICMS", aliquota ? p4(*aliquota, "pICMS") : "0.00");
  texto(e, "vICMS", valor ? v2(*valor, "vICMS") : "0.00");
}

template <class G>
void escritor::st(xml::element& e, const G& g) {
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

xml::element escritor::icms(const f::grupo_icms& grupo) {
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
            if (n->get_percentual_reducao_bc_icms())
              texto(e, "pRedBC", p4(*n->get_percentual_reducao_bc_icms(), "pRedBC"));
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
            if (n->get_percentual_reducao_bc_icms())
              texto(e, "pRedBC", p4(*n->get_percentual_reducao_bc_icms(), "pRedBC"));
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
          if (g.get_aliquota_ad_rem_diferido())
            texto(e, "adRemICMSDif", p4(*g.get_aliquota_ad_rem_diferido(), "adRemICMSDif"));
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
void escritor::pis_cofins(xml::element& imposto, const char* nome, const V& variante) {
  const std::string n = nome;
  xml::element raiz(nome);
  core::visit(
      [&](const auto& g) {
        using G = std::decay_t<decltype(g)>;
        auto cst = [&] {
          if constexpr (std::is_same_v<G, Aliq> || std::is_same_v<G, NT> || std::is_same_v<G, Outr>) {
            if constexpr (requires { g.get_cst_pis(); })
              return codigo(g.get_cst_pis(), "CST");
            else
              return codigo(g.get_cst_cofins(), "CST");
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

void escritor::reducao(xml::element& e, const core::optional<f::grupo_informacoes_reducao>& r) {
  if (!r) return;
  xml::element g("gRed");
  texto(g, "pRedAliq", p4(r->get_percentual_reducao_aliquota(), "pRedAliq"));
  texto(g, "pAliqEfet", p4(r->get_aliquota_efetiva(), "pAliqEfet"));
  e.append_child(std::move(g));
}

template <class G>
xml::element escritor::parcela(const char* nome, const char* aliquota, const char* valor, const G& g,
                               const core::decimal& a, const core::decimal& v) {
  xml::element e(nome);
  texto(e, aliquota, p4(a, aliquota));
  reducao(e, g.get_informacoes_reducao());
  texto(e, valor, v2(v, valor));
  return e;
}

template <class G>
xml::element escritor::mono(const char* nome, const char* sufixo, const G& g) {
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
xml::element escritor::ibs_cbs(const f::ibs_cbs& t) {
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
          x.append_child(parcela("gCBS", "pCBS", "vCBS", g.get_informacoes_cbs(),
                                 g.get_informacoes_cbs().get_aliquota_cbs(), g.get_informacoes_cbs().get_valor_cbs()));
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

xml::element escritor::issqn(const f::issqn& t) {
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

xml::element escritor::ipi(const f::tributacao_ipi& t) {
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

xml::element escritor::imposto(const f::produto& p, bool nfce) {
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
    texto(e, "vIOF",
          ii->get_valor_imposto_operacoes_financeiras() ? v2(*ii->get_valor_imposto_operacoes_financeiras(), "vIOF")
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
  return imposto;
}

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao::detail
