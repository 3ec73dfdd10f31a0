#include "nfe_exemplo.h"

#include <cstdio>

#include "velk/erp/erfb/nfe/sefaz_data/namespaces.h"

namespace tovra::test::nfe {

namespace xml = velk::xml::v6;
namespace erfb = velk::erp::v10::erfb;

namespace {

std::string moeda(long centavos) {
  char b[32];
  std::snprintf(b, sizeof b, "%ld.%02ld", centavos / 100, centavos % 100);
  return b;
}

void filhos(xml::element& e, std::initializer_list<std::pair<const char*, std::string>> campos) {
  for (const auto& [nome, valor] : campos) e.append_text_child(nome, valor);
}

xml::element endereco(const char* nome, bool emitente) {
  xml::element e(nome);
  filhos(e, {{"xLgr", "Rua das Flores"},
             {"nro", "100"},
             {"xBairro", "Centro"},
             {"cMun", "3550308"},
             {"xMun", "Sao Paulo"},
             {"UF", "SP"},
             {"CEP", "01001000"},
             {"cPais", "1058"},
             {"xPais", "Brasil"}});
  if (emitente) e.append_text_child("fone", "1133334444");
  return e;
}

// One item; the tax group alternates with the item number.
xml::element item(int n, long valor) {
  xml::element det("det");
  det.set_attribute("nItem", std::to_string(n));
  xml::element prod("prod");
  filhos(prod, {{"cProd", "P" + std::to_string(n)},
                {"cEAN", "SEM GTIN"},
                {"xProd", "Produto & cia <" + std::to_string(n) + ">"},
                {"NCM", "61091000"},
                {"CFOP", "5102"},
                {"uCom", "UN"},
                {"qCom", "1.0000"},
                {"vUnCom", moeda(valor) + "00000000"},
                {"vProd", moeda(valor)},
                {"cEANTrib", "SEM GTIN"},
                {"uTrib", "UN"},
                {"qTrib", "1.0000"},
                {"vUnTrib", moeda(valor) + "00000000"},
                {"indTot", "1"}});
  det.append_child(std::move(prod));
  xml::element imposto("imposto");
  xml::element icms("ICMS");
  switch (n % 3) {
    case 0: {
      xml::element g("ICMS00");
      filhos(g, {{"orig", "0"},
                 {"CST", "00"},
                 {"modBC", "3"},
                 {"vBC", moeda(valor)},
                 {"pICMS", "18.00"},
                 {"vICMS", moeda(valor * 18 / 100)}});
      icms.append_child(std::move(g));
      break;
    }
    case 1: {
      xml::element g("ICMS40");
      filhos(g, {{"orig", "0"}, {"CST", "41"}});
      icms.append_child(std::move(g));
      break;
    }
    default: {
      xml::element g("ICMSSN102");
      filhos(g, {{"orig", "0"}, {"CSOSN", "102"}});
      icms.append_child(std::move(g));
    }
  }
  imposto.append_child(std::move(icms));
  xml::element pis("PIS"), pisnt("PISNT");
  pisnt.append_text_child("CST", "07");
  pis.append_child(std::move(pisnt));
  imposto.append_child(std::move(pis));
  xml::element cofins("COFINS"), cofinsnt("COFINSNT");
  cofinsnt.append_text_child("CST", "07");
  cofins.append_child(std::move(cofinsnt));
  imposto.append_child(std::move(cofins));
  det.append_child(std::move(imposto));
  return det;
}

}  // namespace

erfb::chave_acesso chave(const opcoes& o) {
  return erfb::chave_acesso::montar(o.estado, 24, 5, o.cnpj, o.modelo, 1, o.numero, o.tipo_emissao, 12345678).value();
}

xml::element documento(const opcoes& o) {
  const auto k = chave(o);
  const bool nfce = o.modelo == erfb::modelo::nfce;
  xml::element nfe("NFe", {"", erfb::nfe::namespace_nfe});
  xml::element inf("infNFe");
  inf.set_attribute("Id", "NFe" + k.to_string());
  inf.set_attribute("versao", "4.00");

  xml::element ide("ide");
  filhos(ide, {{"cUF", std::to_string(velk::erp::v10::get_codigo_ibge(o.estado))},
               {"cNF", "12345678"},
               {"natOp", "VENDA"},
               {"mod", nfce ? "65" : "55"},
               {"serie", "1"},
               {"nNF", std::to_string(o.numero)},
               {"dhEmi", "2024-05-07T10:30:00-03:00"},
               {"tpNF", "1"},
               {"idDest", "1"},
               {"cMunFG", "3550308"},
               {"tpImp", nfce ? "4" : "1"},
               {"tpEmis", std::to_string(o.tipo_emissao)},
               {"cDV", std::to_string(k.get_digito_verificador())},
               {"tpAmb", "2"},
               {"finNFe", "1"},
               {"indFinal", "1"},
               {"indPres", "1"},
               {"procEmi", "0"},
               {"verProc", "tovra 2.13"}});
  if (o.tipo_emissao != 1)
    filhos(ide, {{"dhCont", "2024-05-07T10:00:00-03:00"}, {"xJust", "Sem comunicacao com a SEFAZ"}});
  inf.append_child(std::move(ide));

  xml::element emit("emit");
  filhos(emit, {{"CNPJ", o.cnpj}, {"xNome", "Empresa Teste Ltda"}});
  emit.append_child(endereco("enderEmit", true));
  filhos(emit, {{"IE", "111111111111"}, {"CRT", "3"}});
  inf.append_child(std::move(emit));

  if (o.dest != opcoes::destinatario::nenhum) {
    xml::element dest("dest");
    if (o.dest == opcoes::destinatario::cnpj)
      filhos(dest, {{"CNPJ", "00000000000191"}});
    else
      filhos(dest, {{"CPF", "52998224725"}});
    dest.append_text_child("xNome", "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");
    if (!nfce) dest.append_child(endereco("enderDest", false));
    dest.append_text_child("indIEDest", "9");
    if (!o.email.empty()) dest.append_text_child("email", o.email);
    inf.append_child(std::move(dest));
  }

  long total = 0, total_icms = 0, base = 0;
  for (int i = 1; i <= o.itens; ++i) {
    long valor = 1000 + i * 137;
    total += valor;
    if (i % 3 == 0) {
      base += valor;
      total_icms += valor * 18 / 100;
    }
    inf.append_child(item(i, valor));
  }

  xml::element totais("total"), icms_tot("ICMSTot");
  filhos(icms_tot, {{"vBC", moeda(base)},
                    {"vICMS", moeda(total_icms)},
                    {"vICMSDeson", "0.00"},
                    {"vFCP", "0.00"},
                    {"vBCST", "0.00"},
                    {"vST", "0.00"},
                    {"vFCPST", "0.00"},
                    {"vFCPSTRet", "0.00"},
                    {"vProd", moeda(total)},
                    {"vFrete", "0.00"},
                    {"vSeg", "0.00"},
                    {"vDesc", "0.00"},
                    {"vII", "0.00"},
                    {"vIPI", "0.00"},
                    {"vIPIDevol", "0.00"},
                    {"vPIS", "0.00"},
                    {"vCOFINS", "0.00"},
                    {"vOutro", "0.00"},
                    {"vNF", moeda(total)}});
  totais.append_child(std::move(icms_tot));
  inf.append_child(std::move(totais));

  xml::element transp("transp");
  transp.append_text_child("modFrete", "9");
  inf.append_child(std::move(transp));

  xml::element pag("pag"), det_pag("detPag");
  filhos(det_pag, {{"tPag", "01"}, {"vPag", moeda(total)}});
  pag.append_child(std::move(det_pag));
  inf.append_child(std::move(pag));

  xml::element inf_adic("infAdic");
  inf_adic.append_text_child("infCpl", "Documento emitido por ME ou EPP; texto com acentuação: ção, é, ü");
  inf.append_child(std::move(inf_adic));

  nfe.append_child(std::move(inf));
  return nfe;
}

}  // namespace tovra::test::nfe
