#include <string>

#include "escritor.h"

// An item of the document: its product group and what follows its taxes.
namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao::detail {

xml::element escritor::declaracao(const f::declaracao_importacao& di) {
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
    if (doc->index() == 0)
      texto(e, "CNPJ", std::get<0>(doc->base()).to_string());
    else
      texto(e, "CPF", std::get<1>(doc->base()).to_string());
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

xml::element escritor::combustivel(const f::combustiveis& c) {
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

xml::element escritor::item(const f::produto& p, int n, bool nfce) {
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
  texto(prod, "qTrib",
        dec(p.get_quantidade_tributavel() ? *p.get_quantidade_tributavel() : p.get_quantidade_comercial(), 0, 4,
            "qTrib"));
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
  if (p.get_codigo_do_produto_ordem_de_compra())
    texto(prod, "nItemPed", std::to_string(*p.get_codigo_do_produto_ordem_de_compra()));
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

  det.append_child(imposto(p, nfce));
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

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao::detail
