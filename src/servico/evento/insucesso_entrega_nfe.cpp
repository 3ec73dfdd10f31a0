#include <QString>

#include <string>
#include <string_view>
#include <utility>

#include "app/log/categorias.h"
#include "app/util/data_hora.h"
#include "configuration/tipo_servico.h"
#include "servico/evento/evento.h"
#include "servico/evento/insucesso.h"
#include "servico/evento/quadro.h"
#include "sql/chave_duplicada.h"
#include "velk/core/text_formatter.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/insucesso_entrega_nfe.h"
#include "velk/erp/erfb/nfe/status_resposta.h"

namespace tovra::app::servico {

namespace detail {

std::uint8_t converter_motivo_insucesso(std::uint32_t motivo, velk::core::v6::result::stack& stack) {
  if (motivo <= 3) return static_cast<std::uint8_t>(motivo + 1);
  velk::core::v6::result::stack nova;
  velk::core::v6::result::push<status::geral_result_category, 12>(nova, std::string_view("motivo"));
  stack = std::move(nova);
  return 0;
}

void recusar_situacao_evento(velk::core::v6::result::stack& stack, std::uint8_t situacao) {
  velk::core::v6::result::stack nova;
  velk::core::v6::result::push<status::geral_result_category, 7>(nova, situacao, std::string_view());
  stack = std::move(nova);
}

bool salvar_xml_insucesso(quadro_evento& q, const repository::entity::insucesso_entrega_nfe& linha,
                          repository::entity::detail::tipo_xml tipo, repository::entity::detail::operacao_xml operacao,
                          const velk::erp::v10::erfb::chave_acesso& chave, const velk::core::v6::byte_array& conteudo,
                          std::string_view falha) {
  if (q.gravar_resposta(database::banco::xml, "xml do evento", [&](TOVRA::Sql::Database& xml, auto& p) {
        repository::entity::detail::salvar_xml_evento(linha, xml, tipo, operacao, chave, linha.get_numero_sequencial(),
                                                      conteudo, p);
        return !p.failed();
      }))
    return true;
  q.erro_pilha(velk::core::v6::text_formatter::format(falha, q.chave));
  return false;
}

linha_insucesso salvar_linha_insucesso(quadro_evento& q, repository::entity::insucesso_entrega_nfe& linha) {
  using gravacao = repository::entity::insucesso_entrega_nfe::gravacao;
  gravacao g = gravacao::falhou;
  if (q.gravar_resposta(database::banco::principal, "insucesso_entrega_nfe", [&](TOVRA::Sql::Database& db, auto& p) {
        g = linha.salvar_transicao(db, p);
        return g != gravacao::falhou && !p.failed();
      })) {
    if (g == gravacao::gravada) return linha_insucesso::gravada;
    if (g == gravacao::prevaleceu) return linha_insucesso::prevaleceu;
    // Removed since it was read: nothing of this request is left to save.
    velk::core::v6::result::stack nova;
    velk::core::v6::result::push<status::geral_result_category, 6>(nova, std::string_view(q.chave));
    q.pilha = std::move(nova);
    q.linha(velk::log::v6::level::error,
            velk::core::v6::text_formatter::format(
                "Documento de insucesso na entrega de NFe, de chave {0} e sequencial {1}, não existe no banco de dados",
                q.chave, std::to_string(*q.sequencial)));
    return linha_insucesso::falhou;
  }
  // A concurrent request of the same event inserted its row first and is
  // sending it: refused as that row in flight is.
  if (tovra::sql::chave_duplicada(q.pilha)) {
    recusar_em_andamento(q);
    return linha_insucesso::falhou;
  }
  q.erro_pilha(
      velk::core::v6::text_formatter::format("Falha ao salvar evento da nota {0} com sequencial {1} no banco de dados",
                                             q.chave, std::to_string(*q.sequencial)));
  return linha_insucesso::falhou;
}

void recusar_em_andamento(quadro_evento& q) {
  recusar_situacao_evento(q.pilha, situacao_insucesso::indefinido);
  q.linha(velk::log::v6::level::error,
          velk::core::v6::text_formatter::format("Evento está com situação indefinida para nota {0} com sequencial {1}",
                                                 q.chave, std::to_string(*q.sequencial)));
}

linha_insucesso salvar_resposta_insucesso(quadro_evento& q, repository::entity::insucesso_entrega_nfe& linha,
                                          const velk::xml::v6::element& resposta,
                                          repository::entity::detail::operacao_xml operacao,
                                          const velk::erp::v10::erfb::chave_acesso& chave) {
  velk::core::v6::byte_array bytes;
  // The XML goes with the row: a row another request changed meanwhile
  // keeps its XML as well.
  const linha_insucesso g = salvar_linha_insucesso(q, linha);
  if (g != linha_insucesso::gravada) return g;
  if (!q.serializar(resposta, "Falha ao obter documento de resposta da nota {0}",
                    "Falha ao salvar XML de resposta da nota {0}", bytes, true))
    return linha_insucesso::falhou;
  // The answer goes with the request it answers, in one statement: the one
  // the authority registered when a duplicate was completed, else this
  // request's own, over one that a request of the same event sent again
  // meanwhile stored before it was sent.
  if (q.gravar_resposta(database::banco::xml, "xml do evento", [&](TOVRA::Sql::Database& xml, auto& p) {
        repository::entity::detail::salvar_par_xml_evento(linha.get_nome_tabela_xml(), xml, operacao, chave,
                                                          linha.get_numero_sequencial(), q.xml_envio, bytes, p);
        return !p.failed();
      }))
    return linha_insucesso::gravada;
  q.erro_pilha(velk::core::v6::text_formatter::format(
      "Falha ao salvar o XML de resposta da nota {0} no banco de dados XML", q.chave));
  return linha_insucesso::falhou;
}

}  // namespace detail

namespace {

namespace entity = repository::entity;
namespace req_nfe = velk::erp::v10::erfb::nfe::sefaz_data::requisicao;
namespace resp_nfe = velk::erp::v10::erfb::nfe::sefaz_data::resposta;
namespace situacao = detail::situacao_insucesso;
using entity::detail::operacao_xml;
using entity::detail::tipo_xml;
using velk::core::v6::text_formatter;
using velk::log::v6::level;
using servico_geral = status::geral_result_category;

constexpr unsigned todos_campos = detail::campo_cnpj | detail::campo_chave | detail::campo_sequencial;

}  // namespace

resposta::insucesso_entrega_nfe insucesso_entrega_nfe(const requisicao::insucesso_entrega_nfe& pedido,
                                                      velk::core::v6::result::stack& pilha) {
  auto r = pedido;
  std::string texto_chave;
  velk::core::v6::to_text(r.chave, texto_chave);
  detail::quadro_evento q(log::categoria::servico_insucessoentreganfe, pilha, texto_chave, r.cnpj, r.numero_sequencial,
                          todos_campos);
  const std::string seq = std::to_string(r.numero_sequencial);
  auto mensagem = [&](std::string_view m) { return text_formatter::format(m, q.chave, seq); };

  if (!q.verificar_cnpj_chave(r.chave) || !q.conectar_principal(2) ||
      !q.carregar_empresa("Falha ao carregar empresa {0} do banco de dado", false) ||
      !q.carregar_documento("Erro ao carregar documento {0}", "O documento {0} não existe no servidor", todos_campos))
    return {};
  q.completar_fuso(r.data_hora_emissao);
  q.completar_fuso(r.data_hora_tentativa_entrega);
  if (r.data_hora_hash_tentativa_entrega.has_value()) q.completar_fuso(*r.data_hora_hash_tentativa_entrega);
  if (q.documento->get_situacao() != entity::documento_eletronico::situacao::autorizado) {
    // The situation as its flag value, which the 8-bit form cannot hold.
    velk::core::v6::result::stack nova;
    auto& item = nova.push_item(servico_geral::instance(), 7);
    item.set_argument("situação", std::to_string(static_cast<std::uint32_t>(q.documento->get_situacao())));
    item.set_argument("descrição",
                      "O documento precisa estar autorizado para vinculação do evento de insucesso na entrega da NFe");
    pilha = std::move(nova);
    q.linha(level::error, text_formatter::format("O documento {0} não está autorizado", q.chave));
    return {};
  }

  // A stored event that is in flight, registered or cancelled is refused
  // as such; a concurrent request whose change to the row stood is answered
  // the same way, from the row it stored.
  auto recusar_guardada = [&](const entity::insucesso_entrega_nfe& guardada) {
    switch (guardada.get_situacao()) {
      case situacao::indefinido:
        detail::recusar_situacao_evento(pilha, situacao::indefinido);
        q.linha(level::error, mensagem("Evento está com situação indefinida para nota {0} com sequencial {1}"));
        return true;
      case situacao::autorizado:
        detail::recusar_situacao_evento(pilha, situacao::autorizado);
        q.linha(level::error, mensagem("Evento já está autorizado para a nota {0} com sequencial {1}"));
        return true;
      case situacao::cancelado:
        detail::recusar_situacao_evento(pilha, situacao::cancelado);
        q.linha(level::error, mensagem("Evento já está cancelado para a nota {0} com sequencial {1}"));
        return true;
      default:
        return false;
    }
  };
  using detail::linha_insucesso;

  // The event row: a new record in memory, or a rejected one taken up again.
  const auto motivo_pedido = static_cast<std::uint32_t>(r.motivo);
  auto lida = entity::insucesso_entrega_nfe::obter(*q.principal, q.documento->get_chave(), r.numero_sequencial, pilha);
  if (pilha.failed()) {
    q.erro_pilha("Falha ao carregar evento do banco de dados XML");
    return {};
  }
  const bool nova = !lida.has_value();
  entity::insucesso_entrega_nfe linha;
  // A save that did not land: failed (the stack says why), or another
  // request's change stood and this one is answered as one after it.
  auto nao_gravada = [&](linha_insucesso g) {
    if (g == linha_insucesso::prevaleceu && !recusar_guardada(linha)) detail::recusar_em_andamento(q);
    return resposta::insucesso_entrega_nfe{};
  };
  if (nova) {
    const std::uint8_t motivo = detail::converter_motivo_insucesso(motivo_pedido, pilha);
    linha = entity::insucesso_entrega_nfe(
        q.empresa->get_id(), q.documento->get_chave(), r.numero_sequencial, q.data_no_fuso(r.data_hora_emissao),
        q.data_no_fuso(r.data_hora_tentativa_entrega), r.numero_tentativa_entrega, motivo);
    if (pilha.failed()) {
      q.erro_pilha(
          text_formatter::format("Falha ao criar entidade do banco de dados da requisição da nota {0}", q.chave));
      return {};
    }
  } else {
    linha = *lida;
    // An event left undetermined (its answer lost, or another request's in
    // flight) is sent again: the authority answers the one it registered
    // with a duplicate, which completes it when it is this event.
    const bool de_novo = linha.get_situacao() == situacao::rejeitado || linha.get_situacao() == situacao::indefinido;
    if (!de_novo && recusar_guardada(linha)) return {};
    if (de_novo) {
      linha.set_data_emissao_autorizacao(q.data_no_fuso(r.data_hora_emissao));
      linha.set_data_tentativa_entrega(q.data_no_fuso(r.data_hora_tentativa_entrega));
      linha.set_numero_tentativa_entrega(r.numero_tentativa_entrega);
      const std::uint8_t motivo = detail::converter_motivo_insucesso(motivo_pedido, pilha);
      if (pilha.failed()) {
        q.erro_pilha(
            mensagem("Motivo do insucesso na entrega da NFe inválido na requisição da nota {0} com sequencial {1}"));
        return {};
      }
      linha.set_motivo(motivo);
    }
    // Any other value is one this system never writes: the row goes on as stored.
  }

  if (!q.obter_certificado()) return {};

  if (motivo_pedido > 3) {
    q.substituir<servico_geral, 12>(std::string_view("motivo"));
    q.erro_pilha(
        text_formatter::format("Motivo {0} do insucesso da entrega está inválido", std::to_string(motivo_pedido)));
    return {};
  }
  // The author is the document's issuer at the state of its key, the
  // authority the event goes to, whatever the company's state is now.
  const auto dados = req_nfe::insucesso_entrega_nfe::from_data(
      velk::erp::v10::get_codigo_ibge(r.chave.get_estado()), r.data_hora_tentativa_entrega, r.numero_tentativa_entrega,
      r.motivo, r.justificativa_motivo, r.latitude_gps, r.longitude_gps, r.hash_tentativa_entrega,
      r.data_hora_hash_tentativa_entrega, pilha);
  if (pilha.failed()) {
    q.erro_pilha("Falha ao construir XML do insucesso na entrega de NFe");
    return {};
  }
  q.evento = req_nfe::evento::from_data(dados, r.chave, q.empresa->get_ambiente(), r.data_hora_emissao,
                                        static_cast<std::uint32_t>(r.numero_sequencial), pilha);
  if (pilha.failed()) {
    q.erro_pilha("Falha ao construir XML de evento");
    return {};
  }
  // The endpoint's place before the signature: a refusal costs little.
  if (!q.reservar_envio(velk::erp::v10::erfb::nfe::servidor_emissao::proprio, configuration::tipo_servico::insucesso,
                        q.chave) ||
      !q.assinar("Falha ao obter autenticador da empresa {0}"))
    return {};

  if (!q.escolher_web_service(velk::erp::v10::erfb::nfe::servidor_emissao::proprio,
                              configuration::tipo_servico::insucesso, q.chave, true) ||
      !q.verificar_standby(todos_campos))
    return {};

  // Request storage: the row in `indefinido`, then the request XML.
  if (!q.serializar(q.evento.get_xml(), "Falha ao obter documento de requisição da nota {0}",
                    "Falha ao salvar XML de requisição da nota {0}", q.xml_envio, true) ||
      !q.conectar_xml(2, q.chave))
    return {};
  linha.set_situacao(situacao::indefinido);
  if (const linha_insucesso g = detail::salvar_linha_insucesso(q, linha); g != linha_insucesso::gravada)
    return nao_gravada(g);
  if (!detail::salvar_xml_insucesso(q, linha, tipo_xml::envio, operacao_xml::autorizacao, r.chave, q.xml_envio,
                                    "Falha ao salvar o XML de requisição da nota {0} no banco de dados XML")) {
    // Nothing was sent: the row goes back to what it was, so that the next
    // request is not refused as undefined; a row another request changed
    // since this one wrote it is that request's and stays.
    using gravacao = entity::insucesso_entrega_nfe::gravacao;
    velk::core::v6::result::stack desfazer;
    gravacao desfeito = gravacao::falhou;
    if (nova) {
      desfeito = linha.remover(*q.principal, desfazer);
    } else {
      linha.restaurar_valores(*lida);
      desfeito = linha.salvar_transicao(*q.principal, desfazer);
    }
    if (desfeito == gravacao::falhou || desfazer.failed()) {
      log::error_stack_chave_sequencial_cnpj(
          q.categoria, mensagem("Falha ao salvar evento da nota {0} com sequencial {1} no banco de dados"), desfazer,
          q.chave, r.numero_sequencial, r.cnpj);
      pilha.append(desfazer);
    }
    return {};
  }

  if (!q.enviar() ||
      !q.contar_respostas("A velk-erp retornou {0} respostas de evento para a requisição de insucesso entrega NFe do "
                          "TOVRA. Estas respostas serão ignoradas. Chave utilizada na requisição: {1}",
                          "Insucesso Entrega NFe",
                          "A velk-erp respondeu mais de um evento para a requisição de apenas um", todos_campos))
    return {};

  if (q.grupo_lote() != 0) {
    linha.set_situacao(situacao::rejeitado);
    if (const linha_insucesso g = detail::salvar_linha_insucesso(q, linha); g != linha_insucesso::gravada)
      return nao_gravada(g);
    q.recusar(q.resposta.get_codigo_status(), q.resposta.get_motivo(), false,
              "Não foi possível processar o lote do insucesso na entrega da NFe");
    return detail::com_status<resposta::insucesso_entrega_nfe>(q.resposta.get_codigo_status(), q.resposta.get_motivo());
  }

  const auto resposta_evento = q.visitar<resp_nfe::insucesso_entrega_nfe>();
  if (!resposta_evento.has_value()) return {};
  const resp_nfe::insucesso_entrega_nfe& ret = *resposta_evento;
  const int grupo = velk::erp::v10::erfb::nfe::obter_grupo_status_resposta(ret);
  // A duplicate that did not complete (another event under the number, or
  // none the authority could be asked about) refuses this request and says
  // nothing of the event: the row and its XML stay as they are, so that a
  // registration in flight is still stored.
  if (grupo != 0 && detail::evento_duplicado(q.evento, ret))
    return detail::responder_insucesso<resposta::insucesso_entrega_nfe>(
        q, ret, grupo, "Não foi possível vincular o insucesso na entrega da NFe: {0}",
        &resposta::insucesso_entrega_nfe::data_hora_autorizacao);
  if (grupo == 0) {
    linha.set_situacao(situacao::autorizado);
    linha.set_data_autorizacao(q.data_no_fuso(ret.get_data_hora_registro_evento()));
    linha.set_protocolo_autorizacao(ret.get_numero_protocolo());
  } else {
    linha.set_situacao(situacao::rejeitado);
  }
  if (const linha_insucesso g =
          detail::salvar_resposta_insucesso(q, linha, ret.get_xml(), operacao_xml::autorizacao, r.chave);
      g != linha_insucesso::gravada)
    return nao_gravada(g);

  return detail::responder_insucesso<resposta::insucesso_entrega_nfe>(
      q, ret, grupo, "Não foi possível vincular o insucesso na entrega da NFe: {0}",
      &resposta::insucesso_entrega_nfe::data_hora_autorizacao);
}

}  // namespace tovra::app::servico
