#include "velk/erp/erfb/nfe/sefaz_data/requisicao/carta_correcao.h"

#include "comum.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

using namespace eventos;

namespace {

constexpr const char* condicao_uso =
    "A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de dezembro de 1970 "
    "e pode ser utilizada para regularizacao de erro ocorrido na emissao de documento fiscal, desde que o erro nao "
    "esteja relacionado com: I - as variaveis que determinam o valor do imposto tais como: base de calculo, "
    "aliquota, diferenca de preco, quantidade, valor da operacao ou da prestacao; II - a correcao de dados "
    "cadastrais que implique mudanca do remetente ou do destinatario; III - a data de emissao ou de saida.";

}  // namespace

carta_correcao carta_correcao::from_data(std::string correcao, res::stack& stack) {
  if (!texto_valido(correcao, 15, 1000)) {
    invalido(stack, "xCorrecao", "de 15 a 1000 caracteres, sem espaços nas pontas");
    return {};
  }
  carta_correcao c;
  c.correcao_ = std::move(correcao);
  return c;
}

carta_correcao carta_correcao::from_xml(const xml::element& det, res::stack& stack) {
  if (det.get_name() != "detEvento") {
    mal_formado(stack, det, "detEvento");
    return {};
  }
  carta_correcao c;
  if (!filho_texto(det, "xCorrecao", c.correcao_, stack)) return {};
  return c;
}

xml::element carta_correcao::get_xml() const {
  xml::element det("detEvento");
  det.set_attribute("versao", "1.00");
  det.append_child(com_texto("descEvento", "Carta de Correcao"));
  det.append_child(com_texto("xCorrecao", correcao_));
  det.append_child(com_texto("xCondUso", condicao_uso));
  return det;
}

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
