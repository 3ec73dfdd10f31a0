#include "operacoes.h"

#include <utility>

namespace tovra::test::evento {

namespace {

namespace servico = app::servico;

template <class Resposta>
resultado de(const Resposta& r, velk::core::v6::result::stack& pilha) {
  resultado out;
  out.codigo = static_cast<int>(r.codigo_resposta);
  out.motivo = r.motivo_receita;
  out.protocolo = r.protocolo;
  out.pilha = std::move(pilha);
  return out;
}

}  // namespace

servico::requisicao::carta_correcao pedido_carta(const velk::erp::v10::erfb::chave_acesso& chave) {
  servico::requisicao::carta_correcao r;
  r.cnpj = mundo::obter().cnpj;
  r.chave = chave;
  r.data_evento = velk::core::v6::datetime::now(-10800);
  r.numero_sequencial = 1;
  r.correcao = "Correção do endereço do destinatário para Rua Dois, 200";
  r.email_destinatario = "fiscal@example.com";
  return r;
}

operacao carta() {
  operacao op;
  op.nome = "carta_correcao";
  op.rotulo = "Carta Correção";
  op.preparar = [](const auto& chave) { mundo::obter().criar_documento(chave); };
  op.executar = [](const auto& chave) {
    velk::core::v6::result::stack pilha;
    auto r = servico::carta_correcao(pedido_carta(chave), pilha);
    return de(r, pilha);
  };
  op.xml_envio = [](const auto& chave) {
    return mundo::obter().consultar_xml("SELECT xml_envio_cartacorrecao FROM doce_xml WHERE chave = " + sql_chave(chave));
  };
  op.xml_resposta = [](const auto& chave) {
    return mundo::obter().consultar_xml("SELECT xml_resposta_cartacorrecao FROM doce_xml WHERE chave = " +
                                        sql_chave(chave));
  };
  op.estado = [](const auto& chave) {
    return "cc=" + texto_ou_nulo(mundo::obter().consultar(
                       "SELECT protocolo_carta_correcao FROM documento_eletronico WHERE chave = " + sql_chave(chave)));
  };
  return op;
}

}  // namespace tovra::test::evento
