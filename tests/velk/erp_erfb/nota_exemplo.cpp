#include "nota_exemplo.h"

#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/fiscal/tributacao.h"

namespace tovra::test::nota {

namespace erfb = velk::erp::v10::erfb;
namespace f = velk::erp::v10::fiscal;
namespace core = velk::core::v6;

namespace {

core::decimal d(std::int64_t n, std::uint16_t casas = 2) { return core::decimal(n, casas); }

f::endereco endereco() {
  f::endereco e;
  e.set_logradouro("Rua das Flores");
  e.set_numero_endereco("100");
  e.set_bairro("Centro");
  e.set_ibge_municipio(3550308);
  e.set_nome_municipio("Sao Paulo");
  e.set_uf("SP");
  e.set_cep(std::optional<std::uint32_t>(1001000));
  e.set_ibge_pais(std::optional<std::uint16_t>(1058));
  e.set_pais(std::optional<std::string>("Brasil"));
  return e;
}

f::tributacao_pis_cofins pis_cofins(int tipo, std::int64_t base) {
  f::tributacao_pis_cofins t;
  if (tipo == 0) {
    f::grupo_tributacao_pis_aliquota pis;
    pis.set_cst_pis(f::grupo_tributacao_pis_aliquota::cst_pis::cst_01);
    pis.set_valor_bc_pis(std::optional<core::decimal>(d(base)));
    pis.set_percentual_aliquota_pis(std::optional<core::decimal>(d(165)));
    pis.set_valor_pis(d(base * 165 / 10000));
    t.set_grupo_tributacao_pis(pis);
    f::grupo_tributacao_cofins_aliquota cofins;
    cofins.set_cst_cofins(f::grupo_tributacao_cofins_aliquota::cst_cofins::cst_01);
    cofins.set_valor_bc_cofins(std::optional<core::decimal>(d(base)));
    cofins.set_percentual_aliquota_cofins(std::optional<core::decimal>(d(7600, 3)));
    cofins.set_valor_cofins(d(base * 76 / 1000));
    t.set_grupo_tributacao_cofins(cofins);
  } else if (tipo == 1) {
    f::grupo_tributacao_pis_nt pis;
    pis.set_cst_pis(f::grupo_tributacao_pis_nt::cst_pis::cst_07);
    t.set_grupo_tributacao_pis(pis);
    f::grupo_tributacao_cofins_nt cofins;
    cofins.set_cst_cofins(f::grupo_tributacao_cofins_nt::cst_cofins::cst_07);
    t.set_grupo_tributacao_cofins(cofins);
  } else {
    f::grupo_tributacao_pis_outros pis;
    pis.set_cst_pis(f::grupo_tributacao_pis_outros::cst_pis::cst_99);
    pis.set_valor_bc_pis(std::optional<core::decimal>(d(0)));
    pis.set_percentual_aliquota_pis(std::optional<core::decimal>(d(0)));
    pis.set_valor_pis(d(0));
    t.set_grupo_tributacao_pis(pis);
    f::grupo_tributacao_cofins_outros cofins;
    cofins.set_cst_cofins(f::grupo_tributacao_cofins_outros::cst_cofins::cst_99);
    cofins.set_valor_bc_cofins(std::optional<core::decimal>(d(0)));
    cofins.set_percentual_aliquota_cofins(std::optional<core::decimal>(d(0)));
    cofins.set_valor_cofins(d(0));
    t.set_grupo_tributacao_cofins(cofins);
  }
  return t;
}

template <class G>
void com_st(G& g, std::int64_t valor) {
  g.set_modalidade_bc_icms_st(f::modalidade_bc_icms_st::margem_valor_agregado);
  g.set_percentual_margem_valor_adicionado_icms_st(std::optional<core::decimal>(d(4000)));
  g.set_valor_bc_icms_st(std::optional<core::decimal>(d(valor * 14 / 10)));
  g.set_aliquota_icms_st(std::optional<core::decimal>(d(1800)));
  g.set_valor_icms_st(std::optional<core::decimal>(d(valor * 14 / 10 * 18 / 100 - valor * 18 / 100)));
}

template <class G>
void com_normal(G& g, std::int64_t valor) {
  g.set_modalidade_bc_icms(f::modalidade_bc_icms::valor_operacao);
  g.set_valor_bc_icms(std::optional<core::decimal>(d(valor)));
  g.set_aliquota_icms(std::optional<core::decimal>(d(1800)));
  g.set_valor_icms(std::optional<core::decimal>(d(valor * 18 / 100)));
}

// Every ICMS group the writer knows, in turn.
f::grupo_icms icms(int n, std::int64_t valor) {
  switch (n % 20) {
    case 15: {
      f::grupo_tributacao_icms_02 g;
      g.set_cst(f::cst::cst_02);
      g.set_quantidade_tributada(std::optional<core::decimal>(d(100000, 4)));
      g.set_aliquota_ad_rem(d(147));
      g.set_valor_icms(d(1470));
      return g;
    }
    case 16: {
      f::grupo_tributacao_icms_15 g;
      g.set_cst(f::cst::cst_15);
      g.set_aliquota_ad_rem(d(147));
      g.set_valor_icms(d(1470));
      g.set_aliquota_ad_rem_retencao(d(147));
      g.set_valor_icms_retencao(d(1470));
      return g;
    }
    case 17: {
      f::grupo_tributacao_icms_53 g;
      g.set_cst(f::cst::cst_53);
      g.set_valor_icms_diferido(std::optional<core::decimal>(d(100)));
      return g;
    }
    case 18: {
      f::grupo_tributacao_icms_61 g;
      g.set_cst(f::cst::cst_61);
      g.set_aliquota_ad_rem_retido(d(147));
      g.set_valor_icms_retido(d(1470));
      return g;
    }
    case 19: {
      f::grupo_repasse_icms_st g;
      g.set_tributacao_icms(f::cst::cst_60);
      g.set_valor_bc_icms_st_retido(d(valor));
      g.set_valor_icms_st_retido(d(0));
      g.set_valor_bc_icms_st_destino(d(valor));
      g.set_valor_icms_st_destino(d(0));
      return g;
    }
    case 7: {
      f::grupo_tributacao_icms_10 g;
      g.set_cst(f::cst::cst_10);
      com_normal(g, valor);
      com_st(g, valor);
      return g;
    }
    case 8: {
      f::grupo_tributacao_icms_30 g;
      g.set_cst(f::cst::cst_30);
      com_st(g, valor);
      return g;
    }
    case 9: {
      f::grupo_tributacao_icms_51 g;
      g.set_cst(f::cst::cst_51);
      com_normal(g, valor);
      g.set_percentual_diferimento(std::optional<core::decimal>(d(10000)));
      return g;
    }
    case 10: {
      f::grupo_tributacao_icms_70 g;
      g.set_cst(f::cst::cst_70);
      com_normal(g, valor);
      g.set_percentual_reducao_bc_icms(std::optional<core::decimal>(d(0)));
      com_st(g, valor);
      f::grupo_icms_desonerado des;
      des.set_motivo(f::grupo_icms_desonerado::motivo::outros);
      des.set_valor_icms_desonerado(d(0));
      g.set_grupo_icms_desonerado(std::optional<f::grupo_icms_desonerado>(des));
      return g;
    }
    case 11: {
      f::grupo_tributacao_icms_90 g;
      g.set_cst(f::cst::cst_90);
      f::tributacao_normal_icms_90 normal;
      com_normal(normal, valor);
      g.set_tributacao_normal_icms_90(std::optional<f::tributacao_normal_icms_90>(normal));
      f::tributacao_st_icms_90 st;
      com_st(st, valor);
      g.set_tributacao_st_icms_90(std::optional<f::tributacao_st_icms_90>(st));
      return g;
    }
    case 12: {
      f::grupo_tributacao_icms_201 g;
      g.set_csosn(f::csosn::csosn_201);
      com_st(g, valor);
      g.set_aliquota_de_credito_sn(std::optional<core::decimal>(d(125)));
      g.set_valor_de_credito_sn(std::optional<core::decimal>(d(12)));
      return g;
    }
    case 13: {
      f::grupo_tributacao_icms_202 g;
      g.set_csosn(f::csosn::csosn_203);
      com_st(g, valor);
      return g;
    }
    case 14: {
      f::grupo_tributacao_icms_900 g;
      g.set_csosn(f::csosn::csosn_900);
      f::tributacao_normal_icms_900 normal;
      com_normal(normal, valor);
      g.set_tributacao_normal_icms_900(std::optional<f::tributacao_normal_icms_900>(normal));
      return g;
    }
    case 0: {
      f::grupo_tributacao_icms_00 g;
      g.set_cst(f::cst::cst_00);
      g.set_modalidade_bc_icms(f::modalidade_bc_icms::valor_operacao);
      g.set_valor_bc_icms(std::optional<core::decimal>(d(valor)));
      g.set_aliquota_icms(std::optional<core::decimal>(d(1800)));
      g.set_valor_icms(std::optional<core::decimal>(d(valor * 18 / 100)));
      return g;
    }
    case 1: {
      f::grupo_tributacao_icms_40 g;
      g.set_cst(f::cst::cst_41);
      return g;
    }
    case 2: {
      f::grupo_tributacao_icms_102 g;
      g.set_csosn(f::csosn::csosn_102);
      return g;
    }
    case 3: {
      f::grupo_tributacao_icms_20 g;
      g.set_cst(f::cst::cst_20);
      g.set_modalidade_bc_icms(f::modalidade_bc_icms::valor_operacao);
      g.set_percentual_reducao_bc_icms(std::optional<core::decimal>(d(1000)));
      g.set_valor_bc_icms(std::optional<core::decimal>(d(valor * 9 / 10)));
      g.set_aliquota_icms(std::optional<core::decimal>(d(1200)));
      g.set_valor_icms(std::optional<core::decimal>(d(valor * 9 / 10 * 12 / 100)));
      return g;
    }
    case 4: {
      f::grupo_tributacao_icms_60 g;
      g.set_cst(f::cst::cst_60);
      return g;
    }
    case 5: {
      f::grupo_tributacao_icms_101 g;
      g.set_csosn(f::csosn::csosn_101);
      g.set_aliquota_de_credito_sn(std::optional<core::decimal>(d(125)));
      g.set_valor_de_credito_sn(std::optional<core::decimal>(d(valor * 125 / 10000)));
      return g;
    }
    default: {
      f::grupo_tributacao_icms_500 g;
      g.set_csosn(f::csosn::csosn_500);
      return g;
    }
  }
}

// IBS and CBS of the tax reform: the regular group (with a reduction) or the
// single-phase one, in turn.
f::ibs_cbs ibs_cbs(int i, std::int64_t valor) {
  f::ibs_cbs t;
  t.set_codigo_situacao_tributaria(i % 2 ? 0 : 620);
  t.set_codigo_classificacao_tributaria(i % 2 ? 1 : 620001);
  f::sequencia_ibs_cbs seq;
  if (i % 2) {
    f::grupo_ibs_cbs g;
    g.set_valor_base_calculo(d(valor));
    f::grupo_ibs_uf uf;
    uf.set_aliquota_ibs(d(10));
    f::grupo_informacoes_reducao red;
    red.set_percentual_reducao_aliquota(d(6000));
    red.set_aliquota_efetiva(d(4));
    uf.set_informacoes_reducao(std::optional<f::grupo_informacoes_reducao>(red));
    uf.set_valor_ibs(d(valor / 1000));
    g.set_ibs_uf(uf);
    f::grupo_ibs_municipio mun;
    mun.set_aliquota_ibs(d(0));
    mun.set_valor_ibs(d(0));
    g.set_ibs_municipio(mun);
    g.set_valor_ibs(d(valor / 1000));
    f::grupo_informacoes_cbs cbs;
    cbs.set_aliquota_cbs(d(90));
    cbs.set_valor_cbs(d(valor * 9 / 1000));
    g.set_informacoes_cbs(cbs);
    seq.set_grupo_ibs_cbs(g);
  } else {
    f::grupo_ibs_cbs_monofasico g;
    f::grupo_monofasica_retencao ret;
    ret.set_quantidade_tributada(d(10000, 4));
    ret.set_aliquota_ibs(d(12));
    ret.set_valor_ibs_monofasico(d(12));
    ret.set_aliquota_cbs(d(34));
    ret.set_valor_cbs_monofasico(d(34));
    g.set_grupo_monofasica_retencao(std::optional<f::grupo_monofasica_retencao>(ret));
    g.set_valor_total_ibs_monofasico(d(12));
    g.set_valor_total_cbs_monofasico(d(34));
    seq.set_grupo_ibs_cbs(g);
  }
  t.set_sequencia_ibs_cbs(std::optional<f::sequencia_ibs_cbs>(seq));
  return t;
}

// The item groups that are not taxes, one kind per item number.
void especificos(f::produto& p, int i, std::int64_t valor) {
  switch (i % 9) {
    case 1: {
      f::informacoes_rastreabilidade r;
      r.set_numero_lote("L-42");
      r.set_quantidade_de_produto_no_lote(d(1, 0));
      r.set_data_fabricacao(core::date(1, 1, 2024));
      r.set_data_validade(core::date(1, 1, 2026));
      p.set_lista_informacoes_rastreabilidade({r});
      f::medicamento m;
      m.set_codigo_anvisa(f::codigo_anvisa(std::string("1234567890123")));
      m.set_preco_maximo_consumidor(d(valor * 2));
      p.set_medicamentos(std::optional<std::vector<f::medicamento>>(std::vector<f::medicamento>{m}));
      break;
    }
    case 2: {
      f::arma a;
      a.set_tipo(f::arma::tipo::uso_permitido);
      a.set_numero_serie_arma("A1");
      a.set_numero_serie_cano("C1");
      a.set_descricao("Arma de teste");
      p.set_armas(std::optional<std::vector<f::arma>>(std::vector<f::arma>{a}));
      break;
    }
    case 3: {
      f::combustiveis c;
      c.set_codigo_produto_anp(320102001);
      c.set_descricao_produto_anp("GASOLINA C COMUM");
      c.set_uf_consumo("SP");
      f::encerrante_bomba_combustiveis enc;
      enc.set_identificacao_bico(1);
      enc.set_identificacao_tanque(2);
      enc.set_valor_inicial(d(1000, 3));
      enc.set_valor_final(d(2000, 3));
      c.set_encerrante_bomba_combustiveis(std::optional<f::encerrante_bomba_combustiveis>(enc));
      f::indicador_origem_combustivel o;
      o.set_indicador_importacao(f::indicador_origem_combustivel::indicador_importacao::nacional);
      o.set_codigo_uf(35);
      o.set_percentual_originario(d(10000));
      c.set_indicador_origem_combustivel({o});
      p.set_combustiveis(std::optional<f::combustiveis>(c));
      break;
    }
    case 4: {
      f::declaracao_importacao di;
      di.set_numero_documento_importacao("2412345678");
      di.set_data_registro(core::date(2, 5, 2024));
      di.set_local_desembaraco("Santos");
      di.set_uf_desembaraco("SP");
      di.set_data_desembaraco(core::date(3, 5, 2024));
      di.set_via_transporte(f::declaracao_importacao::via_transporte::maritima);
      di.set_forma_intermedio_importacao(f::declaracao_importacao::forma_intermedio_importacao::conta_propria);
      di.set_codigo_exportador("EXP1");
      f::adicao a;
      a.set_numero_adicao(1);
      a.set_numero_sequencial_da_adicao(1);
      a.set_codigo_fabricante_estrangeiro("FAB1");
      di.set_adicoes({a});
      p.set_declaracao_importacao({di});
      f::tributacao_imposto_importacao ii;
      ii.set_valor_bc_imposto_importacao(d(valor));
      ii.set_valor_despesas_aduaneiras(d(0));
      ii.set_valor_imposto_importacao(d(0));
      p.set_tributacao_importacao(std::optional<f::tributacao_imposto_importacao>(ii));
      break;
    }
    case 5: {
      f::grupo_exportacao ex;
      ex.set_numero_ato_concessorio_drawback(std::optional<std::string>("20240000001"));
      p.set_grupo_exportacao({ex});
      p.set_cest(std::optional<std::uint32_t>(2803800));
      p.set_indicador_escala_relevante(std::optional<std::string>("S"));
      p.set_codigo_beneficio_fiscal_uf(std::optional<std::string>("SP000001"));
      p.set_extipi(std::optional<std::uint16_t>(1));
      break;
    }
    case 6: {
      f::issqn iss;
      iss.set_valor_bc(d(valor));
      iss.set_valor_aliquota(d(500));
      iss.set_valor_issqn(d(valor * 5 / 100));
      iss.set_codigo_municio_de_ocorrencia(3550308);
      iss.set_item_list_servicos("14.01");
      iss.set_indicador_iss(1);
      iss.set_indicador_incentivo(2);
      p.set_tributacao(std::optional<f::tributacao>(f::tributacao(iss)));
      p.set_tributacao_ipi({});
      p.set_tributacao_icms_uf_destino({});
      break;
    }
    case 7: {
      f::tributos_devolvidos dev;
      dev.set_percentual(d(10000));
      f::ipi_devolvido ipi;
      ipi.set_valor(d(0));
      dev.set_ipi(ipi);
      p.set_tributos_devolvidos(std::optional<f::tributos_devolvidos>(dev));
      f::grupo_credito_presumido cred;
      cred.set_codigo_beneficio_fiscal("SP123456");
      cred.set_percentual_credito_presumido(d(100));
      cred.set_valor_credito_presumido(d(10));
      p.set_grupo_credito_presumido({cred});
      break;
    }
    default:
      break;
  }
}

}  // namespace

f::nota_fiscal nota(int itens, const std::string& chave) {
  f::nota_fiscal n;
  n.set_modelo_emissor("55");
  n.set_serie("1");
  n.set_numero(123);
  n.set_chave_44_digitos(chave);
  n.set_data_emissao(core::datetime(core::date(7, 5, 2024), core::time(10, 30, 0, 250), -10800));
  n.set_ibge_uf_emissao(35);
  n.set_ibge_municipio_emissao(3550308);
  n.set_codigo_nf(12345678);
  n.set_tipo_operacao(f::nota_fiscal::tipo_operacao::saida);
  n.set_indicador_operacao(f::nota_fiscal::indicador_operacao::interna);
  n.set_natureza_operacao("VENDA DE MERCADORIA");
  n.set_indicador_presenca(f::nota_fiscal::indicador_presenca::presencial);
  n.set_indicador_finalidade_emissao(f::nota_fiscal::indicador_finalidade_emissao::normal);
  n.set_indicador_ambiente(f::nota_fiscal::indicador_ambiente::homologacao);
  n.set_operacao_consumidor_final(f::nota_fiscal::operacao_consumidor_final::consumidor_final);
  n.set_tipo_emissao(f::tipo_emissao::normal);

  f::emitente e;
  e.set_cnpj(std::optional<velk::erp::v10::cnpj>(velk::erp::v10::cnpj::from_string("11222333000181").value()));
  e.set_razao_social("Empresa Teste Ltda");
  e.set_endereco(endereco());
  e.set_telefone(std::optional<std::string>("1133334444"));
  e.set_ie("111111111111");
  e.set_regime_fiscal(f::emitente::regime_fiscal::regime_normal);
  n.set_emitente(e);

  f::destinatario dest;
  dest.set_cpf(std::optional<std::string>("52998224725"));
  dest.set_razao_social(std::optional<std::string>("Consumidor de Teste"));
  dest.set_endereco(std::optional<f::endereco>(endereco()));
  dest.set_indicador_de_ie(f::destinatario::indicador_de_ie::nao_contribuinte);
  dest.set_email(std::optional<std::string>("cliente@example.com"));
  n.set_destinatario(std::optional<f::destinatario>(dest));

  std::vector<f::produto> produtos;
  std::int64_t total = 0;
  for (int i = 1; i <= itens; ++i) {
    std::int64_t valor = 1000 + i * 37;
    total += valor;
    f::produto p;
    p.set_codigo_produto("P" + std::to_string(i));
    p.set_codigo_de_barras("SEM GTIN");
    p.set_descricao("Produto <" + std::to_string(i) + "> & acessórios");
    p.set_ncm(61091000);
    p.set_cfop(5102);
    p.set_unidade_comercial("UN");
    p.set_quantidade_comercial(d(1, 0));
    p.set_valor_unitario_comercial(d(valor));
    p.set_valor_total_bruto(d(valor));
    p.set_codigo_de_barras_tributavel("SEM GTIN");
    p.set_unidade_tributavel("UN");
    p.set_valor_unitario_tributavel(d(valor));
    p.set_indicador_item_compoe_valor_total(f::produto::indicador_item_compoe_valor_total::compoe);
    p.set_tributacao(std::optional<f::tributacao>(f::tributacao(icms(i, valor))));
    p.set_tributacao_pis_cofins(std::optional<f::tributacao_pis_cofins>(pis_cofins(i % 3, valor)));
    if (itens > 1) especificos(p, i, valor);
    if (i % 3 == 0) p.set_ibs_cbs(std::optional<f::ibs_cbs>(ibs_cbs(i / 3, valor)));
    if (i % 4 == 0) {
      f::tributacao_ipi ipi;
      ipi.set_codigo_enquadramento_ipi(999);
      ipi.set_cst_ipi(i % 8 == 0 ? f::cst_ipi::cst_50 : f::cst_ipi::cst_53);
      f::tributacao_ipi_calculo_aliquota aliquota;
      aliquota.set_valor_bc_ipi(std::optional<core::decimal>(d(valor)));
      aliquota.set_aliquota_ipi(std::optional<core::decimal>(d(500)));
      ipi.set_tributacao_ipi_calculo_aliquota(std::optional<f::tributacao_ipi_calculo_aliquota>(aliquota));
      ipi.set_valor_ipi(std::optional<core::decimal>(d(valor * 5 / 100)));
      p.set_tributacao_ipi(std::optional<f::tributacao_ipi>(ipi));
    }
    if (i % 5 == 0) {
      f::tributacao_icms_uf_destino uf;
      uf.set_valor_bc(d(valor));
      uf.set_aliquota_interna(d(1800));
      uf.set_aliquota_interestadual(d(1200));
      uf.set_percentual_partilha(d(1000000, 4));
      uf.set_valor_icms_uf_destino(d(valor * 6 / 100));
      uf.set_valor_icms_uf_remetente(d(0));
      p.set_tributacao_icms_uf_destino(std::optional<f::tributacao_icms_uf_destino>(uf));
    }
    produtos.push_back(p);
  }
  n.set_produtos(produtos);

  f::total_nfe_icms t;
  t.set_valor_total_dos_produtos_da_nota(d(total));
  t.set_total_da_nota(d(total));
  f::total_nfe tot;
  tot.set_total_icms(t);
  f::total_ibs_cbs ibs;
  ibs.set_total_bc_ibs_cbs(d(total));
  f::total_grupo_ibs gibs;
  gibs.set_total_ibs(d(0));
  ibs.set_total_grupo_ibs(std::optional<f::total_grupo_ibs>(gibs));
  f::total_grupo_cbs gcbs;
  gcbs.set_total_cbs(d(0));
  ibs.set_total_grupo_cbs(std::optional<f::total_grupo_cbs>(gcbs));
  tot.set_total_ibs_cbs(std::optional<f::total_ibs_cbs>(ibs));
  tot.set_total_nfe_geral(std::optional<core::decimal>(d(total)));
  if (itens > 1) {
    f::total_nfe_issqn iss;
    iss.set_data_prestacao_servico(core::date(7, 5, 2024));
    tot.set_total_issqn(std::optional<f::total_nfe_issqn>(iss));
    f::total_nfe_retencao_tributos ret;
    ret.set_valor_irrf(std::optional<core::decimal>(d(0)));
    tot.set_total_nfe_retencao_tributos(std::optional<f::total_nfe_retencao_tributos>(ret));
    f::defensivos_agricolas def;
    def.set_receituario("R-1");
    def.set_cpf_responsavel_tecnico(52998224725ULL);
    f::grupo_agropecuario agro;
    agro.set_informacoes(f::informacoes_agropecuarias(std::vector<f::defensivos_agricolas>{def}));
    n.set_grupo_agropecuario(std::optional<f::grupo_agropecuario>(agro));
    f::total_nfe_icms t2 = tot.get_total_icms();
    t2.set_total_icms_monofasico(std::optional<core::decimal>(d(1470)));
    t2.set_total_quantidade_tributada_icms_monofasico(std::optional<core::decimal>(d(100000, 4)));
    tot.set_total_icms(t2);
    f::informacoes_responsavel_tecnico rt;
    rt.set_cnpj(velk::erp::v10::cnpj::from_string("11222333000181").value());
    rt.set_nome_pessoa_contatada("Suporte");
    rt.set_email("suporte@example.com");
    rt.set_telefone("1133334444");
    f::informacoes_codigo_seguranca csrt;
    csrt.set_identificador_csrt(1);
    csrt.set_hash_csrt("aWpBMlDjIlWUn2ALNSdwzLi2ntE=");
    rt.set_informacoes_codigo_seguranca(std::optional<f::informacoes_codigo_seguranca>(csrt));
    n.set_informacoes_responsavel_tecnico(std::optional<f::informacoes_responsavel_tecnico>(rt));
    f::local_entrega ent;
    ent.set_cpf(std::optional<std::string>("52998224725"));
    ent.set_endereco(endereco());
    n.set_local_entrega(std::optional<f::local_entrega>(ent));
    f::informacoes_comercio_exterior ex;
    ex.set_uf_saida("SP");
    ex.set_local_embarque("Porto de Santos");
    n.set_comercio_exterior(std::optional<f::informacoes_comercio_exterior>(ex));
  }
  n.set_total_nfe(tot);

  f::informacoes_transporte tr;
  tr.set_modalidade_frete(f::informacoes_transporte::modalidade_frete::sem_frete);
  n.set_informacoes_transporte(tr);

  f::detalhes_pagamento pg;
  pg.set_meio_pagamento(f::detalhes_pagamento::meio_pagamento::cartao_credito);
  pg.set_valor_pagamento(d(total));
  f::transacao_tef tef;
  tef.set_tipo_integracao(
      std::optional<f::transacao_tef::tipo_integracao>(f::transacao_tef::tipo_integracao::nao_integrado));
  tef.set_bandeira(std::optional<f::transacao_tef::bandeira>(f::transacao_tef::bandeira::visa));
  tef.set_numero_autorizacao(std::optional<std::string>("123456"));
  pg.set_transacao_tef(std::optional<f::transacao_tef>(tef));

  f::cobranca cobr;
  cobr.set_numero_fatura(std::optional<std::string>("F-1"));
  cobr.set_valor_original_fatura(std::optional<core::decimal>(d(total)));
  cobr.set_valor_liquido(std::optional<core::decimal>(d(total)));
  f::duplicata dup;
  dup.set_numero_duplicata(std::optional<std::string>("001"));
  dup.set_data_vencimento(std::optional<core::date>(core::date(7, 6, 2024)));
  dup.set_valor_duplicata(d(total));
  cobr.set_duplicatas({dup});
  n.set_cobranca(std::optional<f::cobranca>(cobr));

  f::nfe_referenciada ref;
  ref.set_chave_nfe(chave);
  n.set_nfe_referenciadas({ref});
  f::cupom_referenciado cupom;
  cupom.set_modelo(f::cupom_referenciado::modelo::ecf);
  cupom.set_ecf(1);
  cupom.set_coo(4321);
  n.set_cupons_referenciados({cupom});
  f::informacoes_pagamento pag;
  pag.set_detalhes_pagamento({pg});
  n.set_informacoes_pagamento(pag);

  f::informacoes_adicionais adic;
  adic.set_informacoes_complementares(std::optional<std::string>("Pedido 42"));
  f::grupo_processo_referenciado proc;
  proc.set_identificador("0001234-56.2024");
  proc.set_indicador_da_origem(f::grupo_processo_referenciado::indicador_da_origem::justica_federal);
  adic.set_grupo_processo_referenciado({proc});
  n.set_informacoes_adicionais(std::optional<f::informacoes_adicionais>(adic));
  return n;
}

std::string chave() {
  return erfb::chave_acesso::montar(velk::erp::v10::estado::sp, 24, 5, "11222333000181", erfb::modelo::nfe, 1, 123, 1,
                                    12345678)
      .value()
      .to_string();
}

}  // namespace tovra::test::nota
