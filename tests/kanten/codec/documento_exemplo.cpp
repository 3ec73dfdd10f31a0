#include "documento_exemplo.h"

#include <utility>

namespace {

namespace f = velk::erp::v10::fiscal;
using velk::core::v6::date;
using velk::core::v6::datetime;
using velk::core::v6::decimal;
using velk::core::v6::time;

decimal d(std::int64_t n, std::uint16_t fator = 2) { return decimal(n, fator); }

velk::erp::v10::cnpj cnpj_valido() { return *velk::erp::v10::cnpj::from_string("11222333000181"); }

template <class T>
T fcp(std::int64_t base) {
  T g;
  g.set_valor_bc(d(base));
  g.set_percentual(d(base + 1));
  g.set_valor(d(base + 2));
  return g;
}

f::grupo_icms_desonerado desonerado() {
  f::grupo_icms_desonerado g;
  g.set_motivo(f::grupo_icms_desonerado::motivo::outros);
  g.set_valor_icms_desonerado(d(55));
  g.set_indicador_deducao(f::grupo_icms_desonerado::indicador_deducao::deduz);
  return g;
}

f::informacoes_icms_efetivo efetivo() {
  f::informacoes_icms_efetivo g;
  g.set_percentual_reducao_bc(d(1));
  g.set_valor_bc(d(2));
  g.set_aliquota(d(3));
  g.set_valor(d(4));
  return g;
}

f::grupo_icms_st_retido st_retido() {
  f::grupo_icms_st_retido g;
  g.set_valor_bc_icms_retido(d(10));
  g.set_aliquota_suportada_consumidor_final(d(11));
  g.set_valor_icms_st_retido(d(12));
  g.set_valor_icms_proprio_substituto(d(13));
  return g;
}

template <class T>
void normal(T& g) {
  g.set_modalidade_bc_icms(f::modalidade_bc_icms::valor_operacao);
  g.set_valor_bc_icms(d(100));
  g.set_aliquota_icms(d(18));
}

template <class T>
void st(T& g) {
  g.set_modalidade_bc_icms_st(f::modalidade_bc_icms_st::pauta);
  g.set_percentual_margem_valor_adicionado_icms_st(d(30));
  g.set_valor_bc_icms_st(d(130));
  g.set_aliquota_icms_st(d(18));
  g.set_valor_icms_st(d(5));
}

f::endereco endereco() {
  f::endereco e;
  e.set_cep(88000000u);
  e.set_logradouro("Rua das Flores");
  e.set_numero_endereco("10");
  e.set_complemento(std::string("sala 2"));
  e.set_bairro("Centro");
  e.set_pais(std::string("Brasil"));
  e.set_ibge_municipio(4205407);
  e.set_uf("SC");
  e.set_nome_municipio("Florianópolis");
  e.set_ibge_pais(std::uint16_t{1058});
  return e;
}

}  // namespace

std::vector<f::grupo_icms> grupos_icms_exemplo() {
  std::vector<f::grupo_icms> v;
  {
    f::grupo_tributacao_icms_00 g;
    g.set_origem_mercadoria(f::origem_cst{2});
    g.set_cst(f::cst::cst_00);
    normal(g);
    g.set_valor_icms(d(18));
    g.set_fcp(fcp<f::grupo_fcp>(1));
    v.emplace_back(g);
  }
  {
    f::grupo_tributacao_icms_10 g;
    g.set_cst(f::cst::cst_10);
    normal(g);
    st(g);
    g.set_fcp(fcp<f::grupo_fcp>(2));
    g.set_fcp_st_retido(fcp<f::grupo_fcp_st_retido>(3));
    v.emplace_back(g);
  }
  {
    f::grupo_tributacao_icms_20 g;
    g.set_cst(f::cst::cst_20);
    normal(g);
    g.set_percentual_reducao_bc_icms(d(10));
    g.set_fcp(fcp<f::grupo_fcp>(4));
    g.set_grupo_icms_desonerado(desonerado());
    v.emplace_back(g);
  }
  {
    f::grupo_tributacao_icms_30 g;
    g.set_cst(f::cst::cst_30);
    st(g);
    g.set_fcp_st_retido(fcp<f::grupo_fcp_st_retido>(5));
    g.set_grupo_icms_desonerado(desonerado());
    v.emplace_back(g);
  }
  {
    f::grupo_tributacao_icms_40 g;
    g.set_cst(f::cst::cst_41);
    g.set_grupo_icms_desonerado(desonerado());
    v.emplace_back(g);
  }
  {
    f::grupo_tributacao_icms_51 g;
    g.set_cst(f::cst::cst_51);
    normal(g);
    g.set_percentual_diferimento(d(33));
    g.set_fcp(fcp<f::grupo_fcp>(6));
    g.set_codigo_beneficio_fiscal_reducao_bc_icms(std::string("SC123456"));
    v.emplace_back(g);
  }
  {
    f::grupo_tributacao_icms_60 g;
    g.set_cst(f::cst::cst_60);
    g.set_icms_st_retido(st_retido());
    g.set_fcp_st_retido_anteriormente(fcp<f::grupo_fcp_st_retido_anteriormente>(7));
    g.set_informacoes_icms_efetivo(efetivo());
    v.emplace_back(g);
  }
  {
    f::grupo_tributacao_icms_70 g;
    g.set_cst(f::cst::cst_70);
    normal(g);
    st(g);
    g.set_fcp(fcp<f::grupo_fcp>(8));
    g.set_fcp_st_retido(fcp<f::grupo_fcp_st_retido>(9));
    g.set_grupo_icms_desonerado(desonerado());
    v.emplace_back(g);
  }
  {
    f::grupo_tributacao_icms_90 g;
    g.set_cst(f::cst::cst_90);
    f::tributacao_normal_icms_90 n;
    normal(n);
    n.set_fcp(fcp<f::grupo_fcp>(10));
    g.set_tributacao_normal_icms_90(n);
    f::tributacao_st_icms_90 s;
    st(s);
    s.set_fcp_st_retido(fcp<f::grupo_fcp_st_retido>(11));
    g.set_tributacao_st_icms_90(s);
    g.set_grupo_icms_desonerado(desonerado());
    v.emplace_back(g);
  }
  {
    f::grupo_tributacao_icms_101 g;
    g.set_csosn(f::csosn::csosn_101);
    g.set_aliquota_de_credito_sn(d(2));
    g.set_valor_de_credito_sn(d(3));
    v.emplace_back(g);
  }
  {
    f::grupo_tributacao_icms_102 g;
    g.set_origem_mercadoria(f::origem_cst{8});
    g.set_csosn(f::csosn::csosn_400);
    v.emplace_back(g);
  }
  {
    f::grupo_tributacao_icms_201 g;
    g.set_csosn(f::csosn::csosn_201);
    st(g);
    g.set_valor_de_credito_sn(d(3));
    g.set_fcp_st_retido(fcp<f::grupo_fcp_st_retido>(12));
    v.emplace_back(g);
  }
  {
    f::grupo_tributacao_icms_202 g;
    g.set_csosn(f::csosn::csosn_203);
    st(g);
    g.set_fcp_st_retido(fcp<f::grupo_fcp_st_retido>(13));
    v.emplace_back(g);
  }
  {
    f::grupo_tributacao_icms_500 g;
    g.set_csosn(f::csosn::csosn_500);
    g.set_icms_st_retido(st_retido());
    g.set_fcp_st_retido_anteriormente(fcp<f::grupo_fcp_st_retido_anteriormente>(14));
    g.set_informacoes_icms_efetivo(efetivo());
    v.emplace_back(g);
  }
  {
    f::grupo_tributacao_icms_900 g;
    g.set_csosn(f::csosn::csosn_900);
    f::tributacao_normal_icms_900 n;
    normal(n);
    g.set_tributacao_normal_icms_900(n);
    f::tributacao_st_icms_900 s;
    st(s);
    s.set_fcp_st_retido(fcp<f::grupo_fcp_st_retido>(15));
    g.set_tributacao_st_icms_900(s);
    f::tributacao_credito_sn_icms_900 c;
    c.set_aliquota_de_credito_sn(d(1));
    c.set_valor_de_credito_sn(d(2));
    g.set_tributacao_credito_sn_icms_900(c);
    v.emplace_back(g);
  }
  {
    f::grupo_repasse_icms_st g;
    g.set_tributacao_icms(f::cst::cst_60);
    g.set_valor_bc_icms_st_retido(d(1));
    g.set_valor_icms_st_retido(d(2));
    g.set_valor_bc_icms_st_destino(d(3));
    g.set_valor_icms_st_destino(d(4));
    v.emplace_back(g);
  }
  {
    f::grupo_tributacao_icms_02 g;
    g.set_cst(f::cst::cst_02);
    g.set_quantidade_tributada(d(1000, 4));
    g.set_aliquota_ad_rem(d(12));
    g.set_valor_icms(d(120));
    v.emplace_back(g);
  }
  {
    f::grupo_tributacao_icms_15 g;
    g.set_cst(f::cst::cst_15);
    g.set_aliquota_ad_rem(d(12));
    g.set_valor_icms(d(120));
    g.set_quantidade_tributada_retencao(d(7));
    g.set_aliquota_ad_rem_retencao(d(8));
    g.set_valor_icms_retencao(d(9));
    f::grupo_reducao_ad_rem r;
    r.set_percentual_reducao(d(50));
    r.set_motivo(f::grupo_reducao_ad_rem::motivo_reducao::outros);
    g.set_reducao_ad_rem(r);
    v.emplace_back(g);
  }
  {
    f::grupo_tributacao_icms_53 g;
    g.set_cst(f::cst::cst_53);
    g.set_aliquota_ad_rem_diferido(d(3));
    v.emplace_back(g);
  }
  {
    f::grupo_tributacao_icms_61 g;
    g.set_cst(f::cst::cst_61);
    g.set_quantidade_tributada_retida(d(5));
    g.set_aliquota_ad_rem_retido(d(6));
    g.set_valor_icms_retido(d(7));
    v.emplace_back(g);
  }
  return v;
}

f::produto item_exemplo(f::tributacao tributacao) {
  f::produto p;
  p.set_codigo_produto("P-1");
  p.set_codigo_de_barras("7891234567895");
  p.set_descricao("Parafuso");
  p.set_ncm(73181500);
  p.set_cfop(5102);
  p.set_cest(1234567u);
  p.set_unidade_comercial("UN");
  p.set_quantidade_comercial(d(20000, 4));
  p.set_valor_unitario_comercial(d(150));
  p.set_valor_total_bruto(d(300));
  p.set_codigo_de_barras_tributavel("SEM GTIN");
  p.set_unidade_tributavel("UN");
  p.set_quantidade_tributavel(d(2, 0));
  p.set_valor_unitario_tributavel(d(150));
  p.set_valor_frete(d(10));
  p.set_valor_desconto(d(5));
  p.set_indicador_item_compoe_valor_total(f::produto::indicador_item_compoe_valor_total::compoe);
  p.set_pedido_ordem_de_compra(std::string("PED-9"));
  p.set_codigo_do_produto_ordem_de_compra(3u);
  p.set_valor_total_tributos(d(40));
  p.set_informacoes_adicionais(std::string("item"));
  {
    f::declaracao_importacao di;
    di.set_numero_documento_importacao("DI-1");
    di.set_data_registro(date(2, 3, 2024));
    di.set_local_desembaraco("Itajaí");
    di.set_uf_desembaraco("SC");
    di.set_data_desembaraco(date(4, 3, 2024));
    di.set_via_transporte(f::declaracao_importacao::via_transporte::maritima);
    di.set_valor_afrmm(d(9));
    di.set_forma_intermedio_importacao(f::declaracao_importacao::forma_intermedio_importacao::encomenda);
    di.set_documento_importador(f::documento_importador(std::in_place_index<0>, cnpj_valido()));
    di.set_uf_importador(std::string("SP"));
    di.set_codigo_exportador("EXP");
    f::adicao a;
    a.set_numero_adicao(1);
    a.set_numero_sequencial_da_adicao(2);
    a.set_codigo_fabricante_estrangeiro("FAB");
    a.set_valor_desconto(d(1));
    a.set_ato_concessorio_drawback(std::string("123"));
    di.set_adicoes({a});
    p.set_declaracao_importacao({di});
  }
  p.set_tributacao(std::move(tributacao));
  {
    f::tributacao_ipi ipi;
    ipi.set_cnpj_produtor(cnpj_valido());
    ipi.set_quantidade_selo_controle(4);
    ipi.set_classe_enquadramento_ipi("999");
    ipi.set_cst_ipi(f::cst_ipi::cst_50);
    f::tributacao_ipi_calculo_aliquota aliquota;
    aliquota.set_valor_bc_ipi(d(300));
    aliquota.set_aliquota_ipi(d(5));
    ipi.set_tributacao_ipi_calculo_aliquota(aliquota);
    ipi.set_valor_ipi(d(15));
    ipi.set_codigo_enquadramento_ipi(999);
    p.set_tributacao_ipi(ipi);
  }
  {
    f::tributacao_imposto_importacao ii;
    ii.set_valor_bc_imposto_importacao(d(1));
    ii.set_valor_despesas_aduaneiras(d(2));
    ii.set_valor_imposto_importacao(d(3));
    p.set_tributacao_importacao(ii);
  }
  {
    f::tributacao_pis_cofins pc;
    f::grupo_tributacao_pis_outros pis;
    pis.set_cst_pis(f::grupo_tributacao_pis_outros::cst_pis{23});
    pis.set_valor_pis(d(7));
    pc.set_grupo_tributacao_pis(pis);
    f::grupo_tributacao_cofins_nt cofins;
    cofins.set_cst_cofins(f::grupo_tributacao_cofins_nt::cst_cofins{5});
    pc.set_grupo_tributacao_cofins(cofins);
    p.set_tributacao_pis_cofins(pc);
  }
  {
    f::tributacao_icms_uf_destino uf;
    uf.set_valor_bc(d(300));
    uf.set_percentual_fundo_combate_pobreza(d(2));
    uf.set_valor_icms_fundo_combate_pobreza(d(6));
    uf.set_valor_bc_fcp(d(300));
    p.set_tributacao_icms_uf_destino(uf);
  }
  {
    f::combustiveis c;
    c.set_codigo_produto_anp(210203001);
    c.set_descricao_produto_anp("GLP");
    c.set_uf_consumo("SC");
    f::informacoes_combustivel_glp glp;
    glp.set_percentual_gas_natural_nacional(d(30, 0));
    glp.set_percentual_derivado_do_petroleo(d(70, 0));
    c.set_informacoes_glp(glp);
    f::encerrante_bomba_combustiveis e;
    e.set_identificacao_bico(1);
    e.set_identificacao_bomba(std::uint16_t{2});
    e.set_identificacao_tanque(3);
    e.set_valor_inicial(d(100));
    e.set_valor_final(d(200));
    e.set_percentual_biodiesel(d(12));
    c.set_encerrante_bomba_combustiveis(e);
    f::indicador_origem_combustivel o;
    o.set_indicador_importacao(f::indicador_origem_combustivel::indicador_importacao{1});
    o.set_codigo_uf(35);
    o.set_percentual_originario(d(100, 0));
    c.set_indicador_origem_combustivel({o});
    p.set_combustiveis(c);
  }
  {
    f::grupo_exportacao e;
    e.set_numero_ato_concessorio_drawback(std::string("42"));
    e.set_numero_registro_exportacao(std::uint64_t{77});
    e.set_quantidade_exportada(d(1));
    p.set_grupo_exportacao({e});
  }
  p.set_indicador_escala_relevante(std::string("S"));
  p.set_cnpj_fabricante(cnpj_valido());
  p.set_extipi(std::uint16_t{12});
  p.set_valor_seguro(d(3));
  {
    f::informacoes_rastreabilidade r;
    r.set_numero_lote("L1");
    r.set_quantidade_de_produto_no_lote(d(5));
    r.set_data_fabricacao(date(1, 1, 2024));
    r.set_data_validade(date(1, 1, 2026));
    p.set_lista_informacoes_rastreabilidade({r});
  }
  {
    f::tributos_devolvidos t;
    t.set_percentual(d(100));
    f::ipi_devolvido ipi;
    ipi.set_valor(d(9));
    t.set_ipi(ipi);
    p.set_tributos_devolvidos(t);
  }
  {
    f::medicamento m;
    m.set_codigo_anvisa(f::codigo_anvisa(std::in_place_index<1>, [] {
      f::medicamento_isento i;
      i.set_motivo("isento");
      return i;
    }()));
    m.set_preco_maximo_consumidor(d(999));
    f::medicamento m2;
    m2.set_codigo_anvisa(f::codigo_anvisa(std::in_place_index<0>, std::string("1234567890123")));
    p.set_medicamentos(std::vector<f::medicamento>{m, m2});
  }
  {
    f::grupo_credito_presumido g;
    g.set_codigo_beneficio_fiscal("CP1");
    g.set_percentual_credito_presumido(d(1));
    g.set_valor_credito_presumido(d(2));
    p.set_grupo_credito_presumido({g});
  }
  {
    f::ibs_cbs ibs;
    ibs.set_codigo_situacao_tributaria(0);
    ibs.set_codigo_classificacao_tributaria(1);
    f::grupo_ibs_cbs g;
    g.set_valor_base_calculo(d(300));
    f::grupo_ibs_uf uf;
    uf.set_aliquota_ibs(d(1));
    f::grupo_informacoes_reducao red;
    red.set_percentual_reducao_aliquota(d(60));
    red.set_aliquota_efetiva(d(4));
    uf.set_informacoes_reducao(red);
    g.set_ibs_uf(uf);
    f::grupo_informacoes_cbs cbs;
    cbs.set_aliquota_cbs(d(9));
    g.set_informacoes_cbs(cbs);
    f::sequencia_ibs_cbs seq;
    seq.set_grupo_ibs_cbs(g);
    ibs.set_sequencia_ibs_cbs(seq);
    p.set_ibs_cbs(ibs);
  }
  p.set_total_item(d(305));
  return p;
}

f::nota_fiscal documento_exemplo(bool com_issqn) {
  f::nota_fiscal n;
  n.set_modelo_emissor("55");
  n.set_serie("1");
  n.set_numero(1234);
  n.set_chave_44_digitos("42240511222333000181550010000012341000012345");
  n.set_data_saida_entrada(datetime(date(2, 5, 2024), time(8, 0, 0), -10800));
  n.set_data_emissao(datetime(date(1, 5, 2024), time(10, 30, 0), -10800));
  n.set_ibge_uf_emissao(42);
  n.set_ibge_municipio_emissao(4205407);
  n.set_indice_pagamento(f::nota_fiscal::indice_pagamento::a_prazo);
  n.set_operacao_consumidor_final(f::nota_fiscal::operacao_consumidor_final::consumidor_final);
  n.set_codigo_nf(12345);
  n.set_tipo_operacao(f::nota_fiscal::tipo_operacao::saida);
  n.set_indicador_operacao(f::nota_fiscal::indicador_operacao::interestadual);
  n.set_natureza_operacao("Venda");
  n.set_indicador_presenca(f::nota_fiscal::indicador_presenca{5});
  n.set_indicador_finalidade_emissao(f::nota_fiscal::indicador_finalidade_emissao::ajuste);
  n.set_indicador_ambiente(f::nota_fiscal::indicador_ambiente::homologacao);
  std::vector<f::produto> itens;
  for (auto& g : grupos_icms_exemplo()) itens.push_back(item_exemplo(f::tributacao(std::in_place_index<0>, g)));
  if (com_issqn) {
    f::issqn s;
    s.set_valor_bc(d(100));
    s.set_valor_aliquota(d(5));
    s.set_valor_issqn(d(5));
    s.set_codigo_municio_de_ocorrencia(4205407);
    s.set_item_list_servicos("14.01");
    s.set_indicador_iss(1);
    s.set_indicador_incentivo(2);
    itens.push_back(item_exemplo(f::tributacao(std::in_place_index<1>, s)));
  }
  n.set_produtos(itens);
  {
    f::total_nfe t;
    f::total_nfe_icms icms;
    icms.set_total_da_nota(d(6000));
    icms.set_total_fecop(d(1));
    icms.set_total_fcp(d(2));
    icms.set_total_icms_monofasico(d(3));
    t.set_total_icms(icms);
    f::total_nfe_issqn iss;
    iss.set_valor_servico(d(100));
    iss.set_data_prestacao_servico(date(1, 5, 2024));
    t.set_total_issqn(iss);
    f::total_nfe_retencao_tributos ret;
    ret.set_valor_irrf(d(4));
    t.set_total_nfe_retencao_tributos(ret);
    f::total_ibs_cbs ibs;
    ibs.set_total_bc_ibs_cbs(d(300));
    f::total_grupo_cbs cbs;
    cbs.set_total_cbs(d(27));
    ibs.set_total_grupo_cbs(cbs);
    t.set_total_ibs_cbs(ibs);
    t.set_total_nfe_geral(d(6027));
    n.set_total_nfe(t);
  }
  {
    f::destinatario dest;
    dest.set_cpf(std::string("52998224725"));
    dest.set_razao_social(std::string("Fulano"));
    dest.set_endereco(endereco());
    dest.set_indicador_de_ie(f::destinatario::indicador_de_ie{2});
    dest.set_inscricao_suframa(std::string("SUF"));
    n.set_destinatario(dest);
  }
  {
    f::emitente e;
    e.set_cnpj(cnpj_valido());
    e.set_razao_social("Empresa");
    e.set_endereco(endereco());
    e.set_ie("123");
    e.set_regime_fiscal(f::emitente::regime_fiscal::regime_normal);
    e.set_inscricao_municipal(std::string("IM"));
    e.set_cnae(4711302u);
    n.set_emitente(e);
  }
  {
    f::nfe_referenciada r;
    r.set_chave_nfe("42240511222333000181550010000012341000012345");
    n.set_nfe_referenciadas({r});
    f::nf_referenciada nf;
    nf.set_uf_emitente(42);
    nf.set_ano_mes_emissao(2405);
    nf.set_cnpj(cnpj_valido());
    nf.set_modelo(1);
    nf.set_serie("A");
    nf.set_numero(9);
    n.set_nf_referenciadas({nf});
    f::nfp_referenciada nfp;
    nfp.set_cpf(std::string("52998224725"));
    nfp.set_ie("ISENTO");
    nfp.set_modelo(f::nfp_referenciada::modelo{1});
    n.set_nfp_referenciadas({nfp});
    f::cupom_referenciado cupom;
    cupom.set_modelo(f::cupom_referenciado::modelo{2});
    cupom.set_ecf(1);
    cupom.set_coo(2);
    n.set_cupons_referenciados({cupom});
  }
  {
    f::informacoes_transporte t;
    t.set_modalidade_frete(f::informacoes_transporte::modalidade_frete::sem_frete);
    f::transportador tr;
    tr.set_documento(f::documento_transportador(std::in_place_index<1>, cnpj_valido()));
    tr.set_razao_social(std::string("Transportes"));
    t.set_transportador(tr);
    f::veiculo_transporte v;
    v.set_placa("ABC1D23");
    v.set_uf("SC");
    t.set_veiculo(v);
    f::volume vol;
    vol.set_quantidade(3);
    vol.set_peso_bruto(d(1500, 3));
    t.set_volumes({vol});
    n.set_informacoes_transporte(t);
  }
  {
    f::informacoes_pagamento pg;
    f::detalhes_pagamento det;
    det.set_indicador_forma_pagamento(f::detalhes_pagamento::indicador_forma_pagamento::a_prazo);
    det.set_meio_pagamento(f::detalhes_pagamento::meio_pagamento{12});
    det.set_valor_pagamento(d(6000));
    f::transacao_tef tef;
    tef.set_tipo_integracao(f::transacao_tef::tipo_integracao::integrado);
    tef.set_cnpj(cnpj_valido());
    tef.set_bandeira(f::transacao_tef::bandeira::ticket);
    tef.set_numero_autorizacao(std::string("AUT"));
    tef.set_cnpj_beneficiario(cnpj_valido());
    tef.set_id_terminal_pagamento(std::string("T1"));
    det.set_transacao_tef(tef);
    det.set_descricao_meio_pagamento(std::string("vale"));
    pg.set_detalhes_pagamento({det});
    pg.set_valor_total_troco(d(0));
    n.set_informacoes_pagamento(pg);
  }
  {
    f::cobranca c;
    c.set_numero_fatura(std::string("F1"));
    f::duplicata dup;
    dup.set_numero_duplicata(std::string("001"));
    dup.set_data_vencimento(date(1, 6, 2024));
    dup.set_valor_duplicata(d(6000));
    c.set_duplicatas({dup});
    n.set_cobranca(c);
  }
  {
    f::informacoes_adicionais ia;
    ia.set_informacoes_complementares(std::string("obs"));
    f::grupo_processo_referenciado proc;
    proc.set_identificador("PROC");
    proc.set_indicador_da_origem(f::grupo_processo_referenciado::indicador_da_origem::outros);
    ia.set_grupo_processo_referenciado({proc});
    n.set_informacoes_adicionais(ia);
  }
  {
    f::informacoes_comercio_exterior ce;
    ce.set_uf_saida("SC");
    ce.set_local_embarque("Porto");
    n.set_comercio_exterior(ce);
  }
  n.set_tipo_emissao(f::tipo_emissao{7});
  n.set_justificativa_entrada_contingencia(std::string("sem rede"));
  n.set_data_contingencia(datetime(date(1, 5, 2024), time(9, 0, 0), -7200));
  {
    f::local_entrega le;
    le.set_cnpj(cnpj_valido());
    le.set_endereco(endereco());
    n.set_local_entrega(le);
  }
  {
    f::autorizacao_acesso_xml a;
    a.set_cpf(std::string("52998224725"));
    f::autorizacao_acesso_xml b;
    b.set_cnpj(cnpj_valido());
    n.set_autorizacoes_acesso_xml({a, b});
  }
  {
    f::informacoes_responsavel_tecnico rt;
    rt.set_cnpj(cnpj_valido());
    rt.set_nome_pessoa_contatada("Beltrano");
    rt.set_email("b@example.com");
    rt.set_telefone("4833334444");
    f::informacoes_codigo_seguranca cs;
    cs.set_identificador_csrt(1);
    cs.set_hash_csrt("hash");
    rt.set_informacoes_codigo_seguranca(cs);
    n.set_informacoes_responsavel_tecnico(rt);
  }
  n.set_indicador_intermediador(f::nota_fiscal::indicador_intermediador::com_intermediador);
  {
    f::informacoes_intermediador im;
    im.set_cnpj(cnpj_valido());
    im.set_identificador_cadastrado("loja");
    n.set_informacoes_intermediador(im);
  }
  {
    f::grupo_agropecuario ag;
    f::guia_de_transito guia;
    guia.set_tipo_guia(f::guia_de_transito::tipo_guia::guia_florestal);
    guia.set_uf_emissao("SC");
    guia.set_numero(5);
    ag.set_informacoes(guia);
    n.set_grupo_agropecuario(ag);
  }
  return n;
}
