#include <QString>

#include <string>
#include <string_view>

#include "app/log/categorias.h"
#include "app/util/data_hora.h"
#include "configuration/tipo_servico.h"
#include "servico/evento/evento.h"
#include "servico/evento/insucesso.h"
#include "servico/evento/quadro.h"
#include "velk/core/converter.h"
#include "velk/core/text_formatter.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/insucesso_entrega_nfe.h"
#include "velk/erp/erfb/nfe/status_resposta.h"

namespace tovra::app::servico {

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
using app_geral = app::status::geral_result_category;

constexpr unsigned todos_campos = detail::campo_cnpj | detail::campo_chave | detail::campo_sequencial;

}  // namespace

resposta::cancelar_insucesso_entrega_nfe cancelar_insucesso_entrega_nfe(
    const requisicao::cancelar_insucesso_entrega_nfe& pedido, velk::core::v6::result::stack& pilha) {
  auto r = pedido;
  std::string texto_chave;
  velk::core::v6::to_text(r.chave, texto_chave);
  detail::quadro_evento q(log::categoria::servico_cancelarinsucessoentreganfe, pilha, texto_chave, r.cnpj,
                          r.numero_sequencial, todos_campos);
  const std::string seq = std::to_string(r.numero_sequencial);
  auto mensagem = [&](std::string_view m) { return text_formatter::format(m, q.chave, seq); };

  if (!q.verificar_cnpj_chave(r.chave) || !q.conectar_principal(2) ||
      !q.carregar_empresa("Falha ao carregar empresa {0} do banco de dado", false) ||
      !q.carregar_documento("Erro ao carregar documento {0} do banco de dados",
                            "O documento {0} não existe no servidor", todos_campos))
    return {};
  q.completar_fuso(r.data_hora_emissao);

  // Only a registered delivery failure with its protocol can be cancelled.
  auto lida = entity::insucesso_entrega_nfe::obter(*q.principal, q.documento->get_chave(), r.numero_sequencial, pilha);
  if (pilha.failed()) {
    q.erro_pilha("Falha ao carregar evento do banco de dados XML");
    return {};
  }
  if (!lida.has_value()) {
    q.substituir<servico_geral, 6>(std::string_view(q.chave));
    q.linha(
        level::error,
        mensagem(
            "Documento de insucesso na entrega de NFe, de chave {0} e sequencial {1}, não existe no banco de dados"));
    return {};
  }
  entity::insucesso_entrega_nfe linha = *lida;
  // An undetermined, rejected or cancelled event is refused as such; a
  // concurrent request whose change to the row stood is answered the same
  // way, from the row it stored, or as an event in flight.
  auto recusar_guardada = [&](const entity::insucesso_entrega_nfe& guardada) {
    switch (guardada.get_situacao()) {
      // Not known to be registered: the event is sent again first.
      case situacao::indefinido:
        detail::recusar_situacao_evento(pilha, situacao::indefinido);
        q.linha(level::error, mensagem("Evento está com situação indefinida para nota {0} com sequencial {1}"));
        return true;
      case situacao::rejeitado:
        detail::recusar_situacao_evento(pilha, situacao::rejeitado);
        q.linha(level::error,
                mensagem("Evento está rejeitado e não pode ser cancelado para a nota {0} com sequencial {1}"));
        return true;
      case situacao::cancelado:
        q.substituir<servico_geral, 3>(std::string_view(q.chave));
        q.linha(level::error, mensagem("Evento já está está cancelado para a nota {0} com sequencial {1}"));
        return true;
      default:
        return false;
    }
  };
  using detail::linha_insucesso;
  // A save that did not land: failed (the stack says why), or another
  // request's change stood and this one is answered as one after it.
  auto nao_gravada = [&](linha_insucesso g) {
    if (g == linha_insucesso::prevaleceu && !recusar_guardada(linha)) detail::recusar_em_andamento(q);
    return resposta::cancelar_insucesso_entrega_nfe{};
  };
  if (recusar_guardada(linha)) return {};
  if (linha.get_situacao() == situacao::indefinido || linha.get_situacao() == situacao::autorizado)
    linha.set_data_emissao_cancelamento(q.data_no_fuso(r.data_hora_emissao));
  const auto protocolo = linha.get_protocolo_autorizacao();
  if (!protocolo.has_value()) {
    q.substituir<app_geral, 1>(std::string_view("cancelar_insucesso_entrega_nfe"),
                               std::string_view("Autorizado sem protocolo"));
    q.linha(level::error,
            mensagem("Evento está autorizado porém não possui protocolo de autorização para a nota {0} com "
                     "sequencial {1}"));
    return {};
  }

  if (!q.obter_certificado()) return {};

  // The author's state is the document's, the authority the event goes to.
  const auto dados = req_nfe::cancelamento_insucesso_entrega_nfe::from_data(
      velk::erp::v10::get_codigo_ibge(r.chave.get_estado()), *protocolo, pilha);
  if (pilha.failed()) {
    q.erro_pilha_cnpj("Falha ao construir XML do cancelamento do insucesso na entrega de NFe");
    return {};
  }
  q.evento = req_nfe::evento::from_data(dados, r.chave, q.empresa->get_ambiente(), r.data_hora_emissao,
                                        static_cast<std::uint32_t>(r.numero_sequencial), pilha);
  if (pilha.failed()) {
    q.erro_pilha_cnpj("Falha ao construir XML de evento");
    return {};
  }
  // The endpoint's place before the signature: a refusal costs little.
  if (!q.reservar_envio(velk::erp::v10::erfb::nfe::servidor_emissao::proprio, configuration::tipo_servico::insucesso,
                        q.chave) ||
      !q.assinar({}, false))
    return {};

  if (!q.escolher_web_service(velk::erp::v10::erfb::nfe::servidor_emissao::proprio,
                              configuration::tipo_servico::insucesso, q.chave, true) ||
      !q.verificar_standby(todos_campos))
    return {};

  // Request storage: the row with its new emission time, then the request XML.
  const QByteArray texto_documento = q.documento->get_chave().toUtf8();
  velk::erp::v10::erfb::chave_acesso chave_xml;
  if (q.substituir_conversao(velk::core::v6::value_converter<velk::erp::v10::erfb::chave_acesso>::make_value(
          chave_xml, texto_documento.constData(), texto_documento.size()))) {
    log::error_stack(q.categoria, "Chave de acesso inválida", pilha);
    return {};
  }
  if (!q.serializar(q.evento.get_xml(), "Falha ao obter documento de requisição da nota {0}",
                    "Falha ao salvar XML de requisição da nota {0}", q.xml_envio, true) ||
      !q.conectar_xml(2, q.chave))
    return {};
  if (const linha_insucesso g = detail::salvar_linha_insucesso(q, linha); g != linha_insucesso::gravada)
    return nao_gravada(g);
  if (!detail::salvar_xml_insucesso(q, linha, tipo_xml::envio, operacao_xml::cancelamento, chave_xml, q.xml_envio,
                                    "Falha ao salvar o XML de requisição da nota {0} no banco de dados XML"))
    return {};

  if (!q.enviar() ||
      !q.contar_respostas("A velk-erp retornou {0} respostas de evento para a requisição de cancelamento de insucesso "
                          "entrega NFe. Estas respostas serão ignoradas. Chave utilizada na requisição: {1}",
                          "Cancelar Insucesso Entrega NFe",
                          "A velk-erp respondeu mais de um evento para a requisição de apenas um", todos_campos))
    return {};

  if (q.grupo_lote() != 0) {
    q.empilhar_recusa(q.resposta.get_codigo_status(), q.resposta.get_motivo());
    q.linha(level::error,
            mensagem("Não foi possível processar o lote do insucesso na entrega da NFe de chave {0} e sequencial {1}"));
    return detail::com_status<resposta::cancelar_insucesso_entrega_nfe>(q.resposta.get_codigo_status(),
                                                                        q.resposta.get_motivo());
  }

  const auto resposta_evento = q.visitar<resp_nfe::cancelamento_insucesso_entrega_nfe>();
  if (!resposta_evento.has_value()) return {};
  const resp_nfe::cancelamento_insucesso_entrega_nfe& ret = *resposta_evento;
  const int grupo = velk::erp::v10::erfb::nfe::obter_grupo_status_resposta(ret);
  // A duplicate that did not complete (another event under the number, or
  // none the authority could be asked about) refuses this request and says
  // nothing of the event: the row and its XML stay as they are, so that a
  // registration in flight is still stored.
  if (grupo != 0 && detail::evento_duplicado(q.evento, ret))
    return detail::responder_insucesso<resposta::cancelar_insucesso_entrega_nfe>(
        q, ret, grupo, "Não foi possível vincular o cancelamento do insucesso na entrega da NFe: {0}",
        &resposta::cancelar_insucesso_entrega_nfe::data_hora_cancelamento);
  if (grupo == 0) {
    linha.set_situacao(situacao::cancelado);
    linha.set_data_cancelamento(q.data_no_fuso(ret.get_data_hora_registro_evento()));
    linha.set_protocolo_cancelamento(ret.get_numero_protocolo());
  }
  if (const linha_insucesso g =
          detail::salvar_resposta_insucesso(q, linha, ret.get_xml(), operacao_xml::cancelamento, chave_xml);
      g != linha_insucesso::gravada)
    return nao_gravada(g);

  return detail::responder_insucesso<resposta::cancelar_insucesso_entrega_nfe>(
      q, ret, grupo, "Não foi possível vincular o cancelamento do insucesso na entrega da NFe: {0}",
      &resposta::cancelar_insucesso_entrega_nfe::data_hora_cancelamento);
}

}  // namespace tovra::app::servico
