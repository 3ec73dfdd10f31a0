#include "operacoes.h"

#include <utility>

#include "app/util/data_hora.h"
#include "db/connections.h"
#include "repository/entity/insucesso_entrega_nfe.h"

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
  r.cnpj = chave.get_cnpj();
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
    return mundo::obter().consultar_xml("SELECT xml_envio_cartacorrecao FROM doce_xml WHERE chave = " +
                                        sql_chave(chave));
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

servico::requisicao::insucesso_entrega_nfe pedido_insucesso(const velk::erp::v10::erfb::chave_acesso& chave,
                                                            std::uint8_t sequencial) {
  servico::requisicao::insucesso_entrega_nfe r;
  r.cnpj = chave.get_cnpj();
  r.chave = chave;
  r.numero_sequencial = sequencial;
  r.data_hora_emissao = velk::core::v6::datetime::now(-10800);
  r.data_hora_tentativa_entrega = velk::core::v6::datetime::now(-10800);
  r.numero_tentativa_entrega = std::uint16_t{1};
  r.motivo = servico::requisicao::insucesso_entrega_nfe::motivo_insucesso::recusa_recebedor;
  r.hash_tentativa_entrega = "L9ThxnotKPzthJ7hu3bnORuT6xI=";
  return r;
}

servico::requisicao::cancelar_insucesso_entrega_nfe pedido_cancelamento(const velk::erp::v10::erfb::chave_acesso& chave,
                                                                        std::uint8_t sequencial) {
  servico::requisicao::cancelar_insucesso_entrega_nfe r;
  r.cnpj = chave.get_cnpj();
  r.chave = chave;
  r.numero_sequencial = sequencial;
  r.data_hora_emissao = velk::core::v6::datetime::now(-10800);
  return r;
}

std::string situacao_insucesso(const velk::erp::v10::erfb::chave_acesso& chave, int sequencial) {
  const QVariant v =
      mundo::obter().consultar("SELECT situacao FROM doce_insucesso_entrega_nfe WHERE chave = " + sql_chave(chave) +
                               " AND numero_sequencial = " + QString::number(sequencial));
  return "sit=" + (v.isValid() && !v.isNull() ? std::to_string(v.toInt()) : std::string("null"));
}

// " prot=..." when the row holds that protocol, nothing otherwise.
std::string protocolo_insucesso(const velk::erp::v10::erfb::chave_acesso& chave, const char* coluna) {
  const QVariant v =
      mundo::obter().consultar(QString("SELECT %1 FROM doce_insucesso_entrega_nfe WHERE chave = ").arg(coluna) +
                               sql_chave(chave) + " AND numero_sequencial = 1");
  return v.isValid() && !v.isNull() ? " prot=" + v.toString().toStdString() : std::string();
}

QVariant xml_insucesso(const velk::erp::v10::erfb::chave_acesso& chave, const char* coluna) {
  return mundo::obter().consultar_xml(
      QString("SELECT %1 FROM doce_insucesso_entrega_nfe_xml WHERE chave = ").arg(coluna) + sql_chave(chave) +
      " AND numero_sequencial = 1");
}

void gravar_insucesso(const velk::erp::v10::erfb::chave_acesso& chave, std::uint8_t sequencial, std::uint8_t situacao,
                      velk::core::v6::optional<std::uint64_t> protocolo) {
  auto& m = mundo::obter();
  const QDateTime agora = QDateTime::currentDateTime();
  repository::entity::insucesso_entrega_nfe linha(m.empresa().get_id(), QString::fromStdString(mundo::texto(chave)),
                                                  sequencial, agora, agora, {}, 2);
  linha.set_situacao(situacao);
  linha.set_protocolo_autorizacao(protocolo);
  velk::core::v6::result::stack s;
  TOVRA::Sql::Error erro;
  if (!linha.salvar(app::database::obter_conexao_principal(erro), s)) throw std::runtime_error(s.get_message());
}

operacao insucesso() {
  operacao op;
  op.nome = "insucesso_entrega_nfe";
  op.rotulo = "Insucesso Entrega NFe";
  op.preparar = [](const auto& chave) { mundo::obter().criar_documento(chave); };
  op.executar = [](const auto& chave) {
    velk::core::v6::result::stack pilha;
    auto r = servico::insucesso_entrega_nfe(pedido_insucesso(chave), pilha);
    return de(r, pilha);
  };
  op.xml_envio = [](const auto& chave) { return xml_insucesso(chave, "xml_envio_autorizacao"); };
  op.xml_resposta = [](const auto& chave) { return xml_insucesso(chave, "xml_resposta_autorizacao"); };
  op.estado = [](const auto& chave) {
    return situacao_insucesso(chave, 1) + protocolo_insucesso(chave, "protocolo_autorizacao");
  };
  return op;
}

operacao cancelamento() {
  operacao op;
  op.nome = "cancelar_insucesso_entrega_nfe";
  op.rotulo = "Cancelar Insucesso Entrega NFe";
  op.preparar = [](const auto& chave) {
    mundo::obter().criar_documento(chave);
    gravar_insucesso(chave, 1, 2, std::uint64_t{135260000000777});
  };
  op.executar = [](const auto& chave) {
    velk::core::v6::result::stack pilha;
    auto r = servico::cancelar_insucesso_entrega_nfe(pedido_cancelamento(chave), pilha);
    resultado out;
    out.codigo = r.codigo_resposta;
    out.motivo = r.motivo_receita;
    out.protocolo = r.protocolo;
    out.pilha = std::move(pilha);
    return out;
  };
  op.xml_envio = [](const auto& chave) { return xml_insucesso(chave, "xml_envio_cancelamento"); };
  op.xml_resposta = [](const auto& chave) { return xml_insucesso(chave, "xml_resposta_cancelamento"); };
  op.estado = [](const auto& chave) {
    return situacao_insucesso(chave, 1) + protocolo_insucesso(chave, "protocolo_cancelamento");
  };
  return op;
}

servico::requisicao::ator_interessado pedido_ator(const velk::erp::v10::erfb::chave_acesso& chave,
                                                  std::uint8_t sequencial) {
  servico::requisicao::ator_interessado r;
  r.chave = mundo::texto(chave);
  r.numero_sequencial = sequencial;
  r.cnpj = chave.get_cnpj();
  r.id_ator_interessado = velk::erp::v10::cnpj::from_string("11444777000161").value();
  r.tipo_autorizacao = servico::requisicao::ator_interessado::tipo_autorizacao_evento::permite;
  return r;
}

QVariant xml_ator(const velk::erp::v10::erfb::chave_acesso& chave, const char* coluna) {
  return mundo::obter().consultar_xml(QString("SELECT %1 FROM doce_ator_interessado_xml WHERE chave = ").arg(coluna) +
                                      sql_chave(chave) + " AND numero_sequencial = 1");
}

operacao ator() {
  operacao op;
  op.nome = "ator_interessado";
  op.rotulo = "Ator Interessado";
  op.preparar = [](const auto& chave) { mundo::obter().criar_documento(chave); };
  op.executar = [](const auto& chave) {
    velk::core::v6::result::stack pilha;
    auto r = servico::ator_interessado(pedido_ator(chave), pilha);
    return de(r, pilha);
  };
  op.xml_envio = [](const auto& chave) { return xml_ator(chave, "xml_envio"); };
  op.xml_resposta = [](const auto& chave) { return xml_ator(chave, "xml_resposta"); };
  op.estado = [](const auto& chave) { return "prot=" + texto_ou_nulo(xml_ator(chave, "protocolo")); };
  return op;
}

}  // namespace tovra::test::evento
