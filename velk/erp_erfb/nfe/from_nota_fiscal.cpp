#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "escritor.h"
#include "velk/core/converter.h"
#include "velk/core/decimal.h"
#include "velk/erp/erfb/nfe/sefaz_data/namespaces.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/documento_fiscal.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"
#include "velk/erp/version.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao::detail {

namespace {

// Optional elements whose layout type refuses zero: a zero value is left out.
constexpr std::pair<std::string_view, std::string_view> opcionais_sem_zero[] = {
    {"ICMS10", "pMVAST"},      {"ICMS10", "pRedBCST"},      {"ICMS30", "pMVAST"},      {"ICMS30", "pRedBCST"},
    {"ICMS70", "pMVAST"},      {"ICMS70", "pRedBCST"},      {"ICMS90", "pMVAST"},      {"ICMS90", "pRedBC"},
    {"ICMS90", "pRedBCST"},    {"ICMSSN201", "pMVAST"},     {"ICMSSN201", "pRedBCST"}, {"ICMSSN202", "pMVAST"},
    {"ICMSSN202", "pRedBCST"}, {"ICMSSN900", "pMVAST"},     {"ICMSSN900", "pRedBC"},   {"ICMSSN900", "pRedBCST"},
    {"ISSQN", "vDeducao"},     {"ISSQN", "vDescCond"},      {"ISSQN", "vDescIncond"},  {"ISSQN", "vISSRet"},
    {"ISSQN", "vOutro"},       {"ISSQNtot", "vBC"},         {"ISSQNtot", "vCOFINS"},   {"ISSQNtot", "vDeducao"},
    {"ISSQNtot", "vDescCond"}, {"ISSQNtot", "vDescIncond"}, {"ISSQNtot", "vISS"},      {"ISSQNtot", "vISSRet"},
    {"ISSQNtot", "vOutro"},    {"ISSQNtot", "vPIS"},        {"ISSQNtot", "vServ"},     {"adi", "vDescDI"},
    {"comb", "pBio"},          {"prod", "vDesc"},           {"prod", "vFrete"},        {"prod", "vOutro"},
    {"prod", "vSeg"},          {"retTrib", "vBCIRRF"},      {"retTrib", "vBCRetPrev"}, {"retTrib", "vIRRF"},
    {"retTrib", "vRetCOFINS"}, {"retTrib", "vRetCSLL"},     {"retTrib", "vRetPIS"},    {"retTrib", "vRetPrev"},
    {"total", "vNFTot"},
};

// The parents in the table, each once.
constexpr std::string_view pais_sem_zero[] = {"ICMS10",    "ICMS30",    "ICMS70",  "ICMS90",   "ICMSSN201",
                                              "ICMSSN202", "ICMSSN900", "ISSQN",   "ISSQNtot", "adi",
                                              "comb",      "prod",      "retTrib", "total"};
static_assert(
    [] {
      for (const auto& [pai, nome] : opcionais_sem_zero) {
        bool achou = false;
        for (auto p : pais_sem_zero) achou = achou || p == pai;
        if (!achou) return false;
      }
      return true;
    }(),
    "every parent of the table is in pais_sem_zero");

}  // namespace

bool recusa_zero(std::string_view pai, std::string_view nome) {
  // Most elements are no parent in the table.
  if (std::find(std::begin(pais_sem_zero), std::end(pais_sem_zero), pai) == std::end(pais_sem_zero)) return false;
  for (const auto& [p, n] : opcionais_sem_zero)
    if (p == pai && n == nome) return true;
  return false;
}

xml::element escritor::endereco(const char* nome, const f::endereco& end, const core::optional<std::string>& fone) {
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

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao::detail

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

namespace res = velk::core::v6::result;
namespace xml = velk::xml::v6;
namespace core = velk::core::v6;
namespace f = velk::erp::v10::fiscal;

using detail::escritor;
using detail::zeros;

namespace {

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
  w.texto(ide, "cUF", std::to_string(get_codigo_ibge(k.get_estado())));
  w.texto(ide, "cNF", zeros(k.get_codigo_numerico(), 8));
  w.texto(ide, "natOp", nota.get_natureza_operacao());
  w.texto(ide, "mod", nota.get_modelo_emissor());
  w.texto(ide, "serie", std::to_string(k.get_serie()));
  w.texto(ide, "nNF", std::to_string(k.get_numero()));
  w.texto(ide, "dhEmi", texto_datetime(dh));
  if (nota.get_data_saida_entrada()) w.texto(ide, "dhSaiEnt", texto_datetime(*nota.get_data_saida_entrada()));
  w.texto(ide, "tpNF", w.codigo(nota.get_tipo_operacao(), "tpNF"));
  w.texto(ide, "idDest", w.codigo(nota.get_indicador_operacao(), "idDest"));
  w.texto(ide, "cMunFG", zeros(nota.get_ibge_municipio_emissao(), 7));
  w.texto(ide, "tpImp", nfce ? "4" : "1");
  w.texto(ide, "tpEmis", tp_emis);
  w.texto(ide, "cDV", std::to_string(k.get_digito_verificador()));
  w.texto(ide, "tpAmb", w.codigo(nota.get_indicador_ambiente(), "tpAmb"));
  w.texto(ide, "finNFe", w.codigo(nota.get_indicador_finalidade_emissao(), "finNFe"));
  w.texto(ide, "indFinal", w.codigo(nota.get_operacao_consumidor_final(), "indFinal"));
  w.texto(ide, "indPres", w.codigo(nota.get_indicador_presenca(), "indPres"));
  if (nota.get_indicador_intermediador())
    w.texto(ide, "indIntermed", w.codigo(*nota.get_indicador_intermediador(), "indIntermed"));
  w.texto(ide, "procEmi", "0");
  w.texto(ide, "verProc", std::string("velk-erp ") + get_version_string());
  if (nota.get_data_contingencia()) w.texto(ide, "dhCont", texto_datetime(*nota.get_data_contingencia()));
  w.opcional(ide, "xJust", nota.get_justificativa_entrada_contingencia());
  for (const auto& r : nota.get_nfe_referenciadas()) {
    xml::element e("NFref");
    w.texto(e, "refNFe", r.get_chave_nfe());
    ide.append_child(std::move(e));
  }
  for (const auto& r : nota.get_nf_referenciadas()) {
    xml::element e("NFref"), x("refNF");
    w.texto(x, "cUF", std::to_string(r.get_uf_emitente()));
    w.texto(x, "AAMM", zeros(r.get_ano_mes_emissao(), 4));
    w.texto(x, "CNPJ", r.get_cnpj().to_string());
    w.texto(x, "mod", zeros(r.get_modelo(), 2));
    w.texto(x, "serie", r.get_serie());
    w.texto(x, "nNF", std::to_string(r.get_numero()));
    e.append_child(std::move(x));
    ide.append_child(std::move(e));
  }
  for (const auto& r : nota.get_nfp_referenciadas()) {
    xml::element e("NFref"), x("refNFP");
    w.texto(x, "cUF", std::to_string(r.get_uf_emitente()));
    w.texto(x, "AAMM", zeros(r.get_ano_mes_emissao(), 4));
    if (r.get_cnpj())
      w.texto(x, "CNPJ", r.get_cnpj()->to_string());
    else if (r.get_cpf())
      w.texto(x, "CPF", *r.get_cpf());
    w.texto(x, "IE", r.get_ie());
    w.texto(x, "mod", w.codigo(r.get_modelo(), "refNFP/mod"));
    w.texto(x, "serie", r.get_serie());
    w.texto(x, "nNF", std::to_string(r.get_numero()));
    e.append_child(std::move(x));
    ide.append_child(std::move(e));
  }
  for (const auto& r : nota.get_cupons_referenciados()) {
    xml::element e("NFref"), x("refECF");
    w.texto(x, "mod", w.codigo(r.get_modelo(), "refECF/mod"));
    w.texto(x, "nECF", zeros(r.get_ecf(), 3));
    w.texto(x, "nCOO", zeros(r.get_coo(), 6));
    e.append_child(std::move(x));
    ide.append_child(std::move(e));
  }
  inf.append_child(std::move(ide));

  xml::element e_emit("emit");
  w.texto(e_emit, "CNPJ", emit.get_cnpj()->to_string());
  w.texto(e_emit, "xNome", emit.get_razao_social());
  w.opcional(e_emit, "xFant", emit.get_nome_fantasia());
  e_emit.append_child(w.endereco("enderEmit", emit.get_endereco(), emit.get_telefone()));
  w.texto(e_emit, "IE", emit.get_ie());
  w.opcional(e_emit, "IEST", emit.get_iest());
  if (emit.get_inscricao_municipal()) {
    w.texto(e_emit, "IM", *emit.get_inscricao_municipal());
    if (emit.get_cnae()) w.texto(e_emit, "CNAE", zeros(*emit.get_cnae(), 7));
  }
  w.texto(e_emit, "CRT", w.codigo(emit.get_regime_fiscal(), "CRT"));
  inf.append_child(std::move(e_emit));

  if (const auto& dest = nota.get_destinatario()) {
    xml::element e_dest("dest");
    if (dest->get_cnpj())
      w.texto(e_dest, "CNPJ", dest->get_cnpj()->to_string());
    else if (dest->get_cpf())
      w.texto(e_dest, "CPF", *dest->get_cpf());
    else if (dest->get_indicador_estrangeiro())
      w.texto(e_dest, "idEstrangeiro", *dest->get_indicador_estrangeiro());
    w.opcional(e_dest, "xNome", dest->get_razao_social());
    if (dest->get_endereco()) e_dest.append_child(w.endereco("enderDest", *dest->get_endereco(), dest->get_telefone()));
    w.texto(e_dest, "indIEDest", w.codigo(dest->get_indicador_de_ie(), "indIEDest"));
    w.opcional(e_dest, "IE", dest->get_ie());
    w.opcional(e_dest, "ISUF", dest->get_inscricao_suframa());
    w.opcional(e_dest, "email", dest->get_email());
    inf.append_child(std::move(e_dest));
  }
  if (const auto& ent = nota.get_local_entrega()) {
    xml::element e("entrega");
    if (ent->get_cnpj())
      w.texto(e, "CNPJ", ent->get_cnpj()->to_string());
    else if (ent->get_cpf())
      w.texto(e, "CPF", *ent->get_cpf());
    xml::element end = w.endereco("x", ent->get_endereco(), {});
    for (auto& c : end.get_children()) e.append_child(std::move(c));
    inf.append_child(std::move(e));
  }
  for (const auto& aut : nota.get_autorizacoes_acesso_xml()) {
    xml::element e("autXML");
    if (aut.get_cnpj())
      w.texto(e, "CNPJ", aut.get_cnpj()->to_string());
    else if (aut.get_cpf())
      w.texto(e, "CPF", *aut.get_cpf());
    inf.append_child(std::move(e));
  }
  int n = 0;
  for (const auto& p : nota.get_produtos()) inf.append_child(w.item(p, ++n, nfce));
  if (n == 0) w.falha(9, "det");

  const auto& t = tot.get_total_icms();
  xml::element total("total"), icms_tot("ICMSTot");
  w.texto(icms_tot, "vBC", w.v2(t.get_total_base_normal(), "vBC"));
  w.texto(icms_tot, "vICMS", w.v2(t.get_total_icms_normal(), "vICMS"));
  w.texto(icms_tot, "vICMSDeson", w.v2(t.get_total_desonerado(), "vICMSDeson"));
  w.opcional_v2(icms_tot, "vFCPUFDest", t.get_total_icms_fcp() ? t.get_total_icms_fcp() : t.get_total_fecop());
  w.opcional_v2(icms_tot, "vICMSUFDest", t.get_total_icms_destino());
  w.opcional_v2(icms_tot, "vICMSUFRemet", t.get_total_icms_remetente());
  w.texto(icms_tot, "vFCP", w.v2(t.get_total_fcp(), "vFCP"));
  w.texto(icms_tot, "vBCST", w.v2(t.get_total_base_st(), "vBCST"));
  w.texto(icms_tot, "vST", w.v2(t.get_total_retido(), "vST"));
  w.texto(icms_tot, "vFCPST", w.v2(t.get_total_fcp_retido(), "vFCPST"));
  w.texto(icms_tot, "vFCPSTRet", w.v2(t.get_total_fcp_retido_anteriormente(), "vFCPSTRet"));
  if (t.get_total_icms_monofasico() || t.get_total_icms_monofasico_retencao() || t.get_total_icms_monofasico_retido()) {
    auto par = [&](const char* q, const char* v, const auto& quantidade, const auto& valor) {
      if (!valor) return;
      if (quantidade) w.texto(icms_tot, q, w.v2(*quantidade, q));
      w.texto(icms_tot, v, w.v2(*valor, v));
    };
    par("qBCMono", "vICMSMono", t.get_total_quantidade_tributada_icms_monofasico(), t.get_total_icms_monofasico());
    par("qBCMonoReten", "vICMSMonoReten", t.get_total_quantidade_tributada_icms_monofasico_retencao(),
        t.get_total_icms_monofasico_retencao());
    par("qBCMonoRet", "vICMSMonoRet", t.get_total_quantidade_tributada_icms_monofasico_retido(),
        t.get_total_icms_monofasico_retido());
  }
  w.texto(icms_tot, "vProd", w.v2(t.get_valor_total_dos_produtos_da_nota(), "vProd"));
  w.texto(icms_tot, "vFrete", w.v2(t.get_total_frete(), "vFrete"));
  w.texto(icms_tot, "vSeg", w.v2(t.get_total_seguro(), "vSeg"));
  w.texto(icms_tot, "vDesc", w.v2(t.get_valor_total_do_desconto_da_nota(), "vDesc"));
  w.texto(icms_tot, "vII", w.v2(t.get_total_imposto_de_importacao(), "vII"));
  w.texto(icms_tot, "vIPI", w.v2(t.get_total_ipi(), "vIPI"));
  w.texto(icms_tot, "vIPIDevol", w.v2(t.get_total_ipi_devolvido(), "vIPIDevol"));
  w.texto(icms_tot, "vPIS", w.v2(t.get_total_imposto_pis(), "vPIS"));
  w.texto(icms_tot, "vCOFINS", w.v2(t.get_total_imposto_confins(), "vCOFINS"));
  w.texto(icms_tot, "vOutro", w.v2(t.get_total_despesas_acessorias(), "vOutro"));
  w.texto(icms_tot, "vNF", w.v2(t.get_total_da_nota(), "vNF"));
  w.opcional_v2(icms_tot, "vTotTrib", t.get_total_dos_tributos_do_item());
  total.append_child(std::move(icms_tot));
  if (const auto& iss = tot.get_total_issqn()) {
    xml::element e("ISSQNtot");
    w.opcional_v2(e, "vServ", iss->get_valor_servico());
    w.opcional_v2(e, "vBC", iss->get_valor_base_calculo());
    w.opcional_v2(e, "vISS", iss->get_valor_iss());
    w.opcional_v2(e, "vPIS", iss->get_valor_pis());
    w.opcional_v2(e, "vCOFINS", iss->get_valor_cofins());
    w.texto(e, "dCompet", w.data(iss->get_data_prestacao_servico(), "dCompet"));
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
    w.texto(e, "vBCIBSCBS", w.v2(ibs->get_total_bc_ibs_cbs(), "vBCIBSCBS"));
    if (const auto& g = ibs->get_total_grupo_ibs()) {
      xml::element x("gIBS");
      auto parte = [&](const char* nome, const char* valor, const auto& p) {
        xml::element y(nome);
        w.texto(y, "vDif", w.v2(p.get_total_diferimento(), "vDif"));
        w.texto(y, "vDevTrib", w.v2(p.get_total_devolucao(), "vDevTrib"));
        w.texto(y, valor, w.v2(p.get_total(), valor));
        x.append_child(std::move(y));
      };
      parte("gIBSUF", "vIBSUF", g->get_total_grupo_ibs_uf());
      parte("gIBSMun", "vIBSMun", g->get_total_grupo_ibs_municipio());
      w.texto(x, "vIBS", w.v2(g->get_total_ibs(), "vIBS"));
      w.texto(x, "vCredPres", w.v2(g->get_total_cred_pres(), "vCredPres"));
      w.texto(x, "vCredPresCondSus", w.v2(g->get_total_cred_pres_sus(), "vCredPresCondSus"));
      e.append_child(std::move(x));
    }
    if (const auto& g = ibs->get_total_grupo_cbs()) {
      xml::element x("gCBS");
      w.texto(x, "vDif", w.v2(g->get_total_diferimento(), "vDif"));
      w.texto(x, "vDevTrib", w.v2(g->get_total_devolucao_tributos(), "vDevTrib"));
      w.texto(x, "vCBS", w.v2(g->get_total_cbs(), "vCBS"));
      w.texto(x, "vCredPres", w.v2(g->get_total_cred_pres(), "vCredPres"));
      w.texto(x, "vCredPresCondSus", w.v2(g->get_total_cred_pres_sus(), "vCredPresCondSus"));
      e.append_child(std::move(x));
    }
    total.append_child(std::move(e));
  }
  w.opcional_v2(total, "vNFTot", tot.get_total_nfe_geral());
  inf.append_child(std::move(total));

  const auto& tr = nota.get_informacoes_transporte();
  xml::element transp("transp");
  w.texto(transp, "modFrete", w.codigo(tr.get_modalidade_frete(), "modFrete"));
  if (const auto& ta = tr.get_transportador()) {
    xml::element e("transporta");
    if (ta->get_documento()) {
      const auto& d = *ta->get_documento();
      if (d.index() == 0)
        w.texto(e, "CPF", std::get<0>(d.base()).to_string());
      else
        w.texto(e, "CNPJ", std::get<1>(d.base()).to_string());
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
    w.texto(e, "placa", v->get_placa());
    w.texto(e, "UF", v->get_uf());
    w.opcional(e, "RNTC", v->get_rntc());
    transp.append_child(std::move(e));
  }
  for (const auto& vol : tr.get_volumes()) {
    xml::element e("vol");
    w.texto(e, "qVol", std::to_string(vol.get_quantidade()));
    w.opcional(e, "esp", vol.get_especie());
    w.opcional(e, "marca", vol.get_marca());
    w.opcional(e, "nVol", vol.get_numeracao());
    if (vol.get_peso_liquido()) w.texto(e, "pesoL", w.dec(*vol.get_peso_liquido(), 3, 3, "pesoL"));
    if (vol.get_peso_bruto()) w.texto(e, "pesoB", w.dec(*vol.get_peso_bruto(), 3, 3, "pesoB"));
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
        w.texto(x, "dVenc", data);
      }
      w.texto(x, "vDup", w.v2(dup.get_valor_duplicata(), "vDup"));
      e.append_child(std::move(x));
    }
    inf.append_child(std::move(e));
  }

  xml::element pag("pag");
  for (const auto& d : nota.get_informacoes_pagamento().get_detalhes_pagamento()) {
    xml::element e("detPag");
    if (d.get_indicador_forma_pagamento()) w.texto(e, "indPag", w.codigo(*d.get_indicador_forma_pagamento(), "indPag"));
    w.texto(e, "tPag", w.codigo(d.get_meio_pagamento(), "tPag"));
    w.opcional(e, "xPag", d.get_descricao_meio_pagamento());
    w.texto(e, "vPag", w.v2(d.get_valor_pagamento(), "vPag"));
    if (const auto& tef = d.get_transacao_tef()) {
      xml::element card("card");
      w.texto(card, "tpIntegra", tef->get_tipo_integracao() ? w.codigo(*tef->get_tipo_integracao(), "tpIntegra") : "2");
      if (tef->get_cnpj()) w.texto(card, "CNPJ", tef->get_cnpj()->to_string());
      if (tef->get_bandeira()) w.texto(card, "tBand", w.codigo(*tef->get_bandeira(), "tBand"));
      w.opcional(card, "cAut", tef->get_numero_autorizacao());
      if (tef->get_cnpj_beneficiario()) w.texto(card, "CNPJReceb", tef->get_cnpj_beneficiario()->to_string());
      w.opcional(card, "idTermPag", tef->get_id_terminal_pagamento());
      e.append_child(std::move(card));
    }
    pag.append_child(std::move(e));
  }
  w.opcional_v2(pag, "vTroco", nota.get_informacoes_pagamento().get_valor_total_troco());
  inf.append_child(std::move(pag));

  if (const auto& ex = nota.get_comercio_exterior()) {
    xml::element e("exporta");
    w.texto(e, "UFSaidaPais", ex->get_uf_saida());
    w.texto(e, "xLocExporta", ex->get_local_embarque());
    w.opcional(e, "xLocDespacho", ex->get_local_despacho());
    exporta = std::move(e);
  }
  if (const auto& im = nota.get_informacoes_intermediador()) {
    xml::element e("infIntermed");
    w.texto(e, "CNPJ", im->get_cnpj().to_string());
    w.texto(e, "idCadIntTran", im->get_identificador_cadastrado());
    inf.append_child(std::move(e));
  }
  if (const auto& adic = nota.get_informacoes_adicionais()) {
    xml::element e("infAdic");
    w.opcional(e, "infAdFisco", adic->get_informacoes_adicionais_fisco());
    w.opcional(e, "infCpl", adic->get_informacoes_complementares());
    for (const auto& proc : adic->get_grupo_processo_referenciado()) {
      xml::element x("procRef");
      w.texto(x, "nProc", proc.get_identificador());
      w.texto(x, "indProc", w.codigo(proc.get_indicador_da_origem(), "indProc"));
      e.append_child(std::move(x));
    }
    inf.append_child(std::move(e));
  }
  if (exporta.is_element() && !exporta.get_name().empty()) inf.append_child(std::move(exporta));
  if (const auto& rt = nota.get_informacoes_responsavel_tecnico()) {
    xml::element e("infRespTec");
    w.texto(e, "CNPJ", rt->get_cnpj().to_string());
    w.texto(e, "xContato", rt->get_nome_pessoa_contatada());
    w.texto(e, "email", rt->get_email());
    w.texto(e, "fone", rt->get_telefone());
    if (const auto& csrt = rt->get_informacoes_codigo_seguranca()) {
      w.texto(e, "idCSRT", zeros(csrt->get_identificador_csrt(), 2));
      w.texto(e, "hashCSRT", csrt->get_hash_csrt());
    }
    inf.append_child(std::move(e));
  }
  if (const auto& agro = nota.get_grupo_agropecuario()) {
    xml::element e("agropecuario");
    const auto& info = agro->get_informacoes();
    if (info.index() == 0) {
      for (const auto& d : std::get<0>(info.base())) {
        xml::element x("defensivo");
        w.texto(x, "nReceituario", d.get_receituario());
        w.texto(x, "CPFRespTec", zeros(d.get_cpf_responsavel_tecnico(), 11));
        e.append_child(std::move(x));
      }
    } else {
      const auto& g = std::get<1>(info.base());
      xml::element x("guiaTransito");
      w.texto(x, "tpGuia", w.codigo(g.get_tipo_guia(), "tpGuia"));
      w.texto(x, "UFGuia", g.get_uf_emissao());
      w.opcional(x, "serieGuia", g.get_serie());
      w.texto(x, "nGuia", std::to_string(g.get_numero()));
      e.append_child(std::move(x));
    }
    inf.append_child(std::move(e));
  }
  // Rare: only then is the tree walked, to name the first such element.
  if (w.texto_invalido())
    if (const auto* ruim = xml::find_invalid_text(inf)) w.falha(9, "texto inválido em " + ruim->get_name());
  nfe.append_child(std::move(inf));
  if (!w.ok()) return {};
  return from_xml(std::move(nfe), stack);
}

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
