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
            nao_suportado("ICMS");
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

  xml::element item(const f::produto& p, int n, bool nfce) {
    xml::element det("det");
    det.set_attribute("nItem", std::to_string(n));
    if (!p.get_declaracao_importacao().empty()) nao_suportado("DI");
    if (!p.get_grupo_exportacao().empty()) nao_suportado("detExport");
    if (!p.get_lista_informacoes_rastreabilidade().empty()) nao_suportado("rastro");
    if (p.get_combustiveis()) nao_suportado("comb");
    if (p.get_medicamentos()) nao_suportado("med");
    if (p.get_armas()) nao_suportado("arma");
    if (!p.get_grupo_credito_presumido().empty()) nao_suportado("gCred");
    if (p.get_tributacao_ipi()) nao_suportado("IPI");
    if (p.get_tributacao_importacao()) nao_suportado("II");
    if (p.get_tributacao_icms_uf_destino()) nao_suportado("ICMSUFDest");
    if (p.get_tributos_devolvidos()) nao_suportado("impostoDevol");
    if (p.get_ibs_cbs()) nao_suportado("IBSCBS");
    if (p.get_indicador_escala_relevante() || p.get_cnpj_fabricante() || p.get_codigo_beneficio_fiscal_uf() ||
        p.get_extipi())
      nao_suportado("indEscala/CNPJFab/cBenef/EXTIPI");

    xml::element prod("prod");
    texto(prod, "cProd", p.get_codigo_produto());
    texto(prod, "cEAN", p.get_codigo_de_barras());
    texto(prod, "xProd", p.get_descricao());
    texto(prod, "NCM", p.get_ncm() < 100 ? zeros(p.get_ncm(), 2) : zeros(p.get_ncm(), 8));
    if (p.get_cest()) texto(prod, "CEST", zeros(*p.get_cest(), 7));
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
    opcional(prod, "xPed", p.get_pedido_ordem_de_compra());
    if (p.get_codigo_do_produto_ordem_de_compra()) texto(prod, "nItemPed", std::to_string(*p.get_codigo_do_produto_ordem_de_compra()));
    det.append_child(std::move(prod));

    xml::element imposto("imposto");
    opcional_v2(imposto, "vTotTrib", p.get_valor_total_tributos());
    if (!p.get_tributacao()) {
      falha(9, "det/imposto/ICMS");
    } else if (p.get_tributacao()->index() == 0) {
      imposto.append_child(icms(std::get<0>(p.get_tributacao()->base())));
    } else {
      nao_suportado("ISSQN");
    }
    if (p.get_tributacao_pis_cofins()) {
      pis_cofins<f::grupo_tributacao_pis_aliquota, f::grupo_tributacao_pis_nt, f::grupo_tributacao_pis_outros>(
          imposto, "PIS", p.get_tributacao_pis_cofins()->get_grupo_tributacao_pis());
      pis_cofins<f::grupo_tributacao_cofins_aliquota, f::grupo_tributacao_cofins_nt, f::grupo_tributacao_cofins_outros>(
          imposto, "COFINS", p.get_tributacao_pis_cofins()->get_grupo_tributacao_cofins());
    } else if (!nfce) {
      falha(9, "det/imposto/PIS");
    }
    det.append_child(std::move(imposto));
    opcional(det, "infAdProd", p.get_informacoes_adicionais());
    if (p.get_total_item()) texto(det, "vItem", v2(*p.get_total_item(), "vItem"));
    return det;
  }

 private:
  res::stack& stack_;
  bool ok_ = true;
};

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
  if (!nota.get_nfe_referenciadas().empty() || !nota.get_nf_referenciadas().empty() ||
      !nota.get_nfp_referenciadas().empty() || !nota.get_cupons_referenciados().empty())
    w.nao_suportado("NFref");
  if (nota.get_local_entrega()) w.nao_suportado("entrega");
  if (nota.get_cobranca()) w.nao_suportado("cobr");
  if (nota.get_comercio_exterior()) w.nao_suportado("exporta");
  if (nota.get_grupo_agropecuario()) w.nao_suportado("agropecuario");
  const auto& tot = nota.get_total_nfe();
  if (tot.get_total_issqn() || tot.get_total_nfe_retencao_tributos() || tot.get_total_ibs_cbs() ||
      tot.get_total_nfe_geral())
    w.nao_suportado("ISSQNtot/retTrib/IBSCBSTot/vNFTot");

  xml::element nfe("NFe", {"", namespace_nfe});
  xml::element inf("infNFe");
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
  if (t.get_total_icms_monofasico() || t.get_total_icms_monofasico_retencao() || t.get_total_icms_monofasico_retido())
    w.nao_suportado("ICMSTot monofásico");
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

  xml::element pag("pag");
  for (const auto& d : nota.get_informacoes_pagamento().get_detalhes_pagamento()) {
    xml::element e("detPag");
    if (d.get_indicador_forma_pagamento())
      escritor::texto(e, "indPag", w.codigo(*d.get_indicador_forma_pagamento(), "indPag"));
    escritor::texto(e, "tPag", w.codigo(d.get_meio_pagamento(), "tPag"));
    w.opcional(e, "xPag", d.get_descricao_meio_pagamento());
    escritor::texto(e, "vPag", w.v2(d.get_valor_pagamento(), "vPag"));
    if (d.get_transacao_tef()) w.nao_suportado("card");
    pag.append_child(std::move(e));
  }
  w.opcional_v2(pag, "vTroco", nota.get_informacoes_pagamento().get_valor_total_troco());
  inf.append_child(std::move(pag));

  if (const auto& im = nota.get_informacoes_intermediador()) {
    xml::element e("infIntermed");
    escritor::texto(e, "CNPJ", im->get_cnpj().to_string());
    escritor::texto(e, "idCadIntTran", im->get_identificador_cadastrado());
    inf.append_child(std::move(e));
  }
  if (const auto& adic = nota.get_informacoes_adicionais()) {
    if (!adic->get_grupo_processo_referenciado().empty()) w.nao_suportado("procRef");
    xml::element e("infAdic");
    w.opcional(e, "infAdFisco", adic->get_informacoes_adicionais_fisco());
    w.opcional(e, "infCpl", adic->get_informacoes_complementares());
    inf.append_child(std::move(e));
  }
  if (const auto& rt = nota.get_informacoes_responsavel_tecnico()) {
    xml::element e("infRespTec");
    escritor::texto(e, "CNPJ", rt->get_cnpj().to_string());
    escritor::texto(e, "xContato", rt->get_nome_pessoa_contatada());
    escritor::texto(e, "email", rt->get_email());
    escritor::texto(e, "fone", rt->get_telefone());
    if (rt->get_informacoes_codigo_seguranca()) w.nao_suportado("idCSRT");
    inf.append_child(std::move(e));
  }
  nfe.append_child(std::move(inf));
  if (!w.ok()) return {};
  return from_xml(nfe, stack);
}

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
