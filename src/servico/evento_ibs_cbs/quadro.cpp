#include "servico/evento_ibs_cbs/quadro.h"

#include <chrono>
#include <utility>

#include "app/configuracoes.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/authenticator_result_category.h"
#include "app/util/xml.h"
#include "configuration/tipo_servico.h"
#include "configuration/web_service_info.h"
#include "db/connections.h"
#include "servico/consulta/evento_registrado.h"
#include "servico/prazo_resposta.h"
#include "servico/standby/servico_receita.h"
#include "servico/standby/standby_documento.h"
#include "servico/standby/standby_empresa.h"
#include "velk/core/converter.h"
#include "velk/core/text_formatter.h"
#include "velk/erp/erfb/nfe/servidor_emissao.h"
#include "velk/erp/erfb/nfe/status_resposta.h"
#include "velk/xml/document.h"

namespace tovra::app::servico::detail::ibs_cbs {

namespace {

using velk::core::v6::text_formatter;
using velk::log::v6::level;
using servico_geral = status::geral_result_category;
using app_geral = app::status::geral_result_category;
using repository::entity::detail::operacao_xml;
using repository::entity::detail::tipo_xml;
constexpr auto recepcao_evento = servico_receita::recepcao_evento;

std::string texto(const velk::erp::v10::erfb::chave_acesso& chave) {
  std::string t;
  velk::core::v6::to_text(chave, t);
  return t;
}

velk::erp::v10::erfb::modelo modelo_de(const repository::entity::documento_eletronico& d) {
  return static_cast<velk::erp::v10::erfb::modelo>(static_cast<std::int32_t>(d.get_modelo()));
}

}  // namespace

quadro::quadro(const perfil& perfil_operacao, const velk::erp::v10::erfb::chave_acesso& chave,
               std::uint8_t numero_sequencial, pilha_resultado& pilha)
    : p(perfil_operacao),
      chave_(chave),
      texto_chave_(texto(chave)),
      numero_sequencial_(numero_sequencial),
      cnpj_(chave.get_cnpj()),
      pilha_(pilha) {}

void quadro::erro_pilha(std::string_view mensagem) const {
  if (p.cancelamento)
    log::error_stack_chave_sequencial_cnpj(p.categoria, mensagem, pilha_, texto_chave_, numero_sequencial_, cnpj_);
  else
    log::error_stack_chave_cnpj(p.categoria, mensagem, pilha_, texto_chave_, cnpj_);
}

void quadro::erro_pilha_cnpj(std::string_view mensagem) const {
  log::error_stack_chave_cnpj(p.categoria, mensagem, pilha_, texto_chave_, cnpj_);
}

void quadro::linha(level nivel, std::string_view mensagem, bool com_chave, bool com_sequencial) const {
  velk::log::v6::logger registro(nivel, p.categoria, mensagem);
  log::add_cnpj(registro, cnpj_);
  if (com_chave) log::add_chave(registro, texto_chave_);
  if (com_sequencial) log::add_numero_sequencial(registro, numero_sequencial_);
  registro << velk::log::v6::flush;
}

bool quadro::preparar() {
  const bool c = p.cancelamento;
  const std::string texto_cnpj = cnpj_.to_string();
  TOVRA::Sql::Error erro;
  principal_ = &database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    substituir<app_geral, 2>(erro);
    // Only the cancellation's line names the key and the sequence number.
    if (c)
      log::error_sql_chave_sequencial_cnpj(p.categoria, "Falha ao conectar com o banco de dados", erro, texto_chave_,
                                           numero_sequencial_, cnpj_);
    else
      log::error_sql_chave_cnpj(p.categoria, "Falha ao conectar com o banco de dados", erro, "", cnpj_);
    return false;
  }

  empresa_ = repository::entity::empresa::obter_por_cnpj(*principal_, cnpj_, pilha_);
  if (pilha_.failed()) {
    const std::string m = text_formatter::format("Falha ao carregar empresa {0} do banco de dados", texto_cnpj);
    if (c)
      erro_pilha(m);
    else
      log::error_stack_chave_cnpj(p.categoria, m, pilha_, "", cnpj_);
    return false;
  }
  if (!empresa_.has_value()) {
    substituir<servico_geral, 1>(cnpj_);
    linha(level::error, text_formatter::format("A empresa {0} não possui cadastro no servidor", texto_cnpj), c, c);
    return false;
  }
  if (standby_empresa::instancia().em_standby(*empresa_, recepcao_evento)) {
    substituir<servico_geral, 4>();
    linha(level::error, text_formatter::format("A empresa {0} está em standby", texto_cnpj), c, c);
    return false;
  }

  documento_ = repository::entity::documento_eletronico::obter_por_chave(*principal_,
                                                                         QString::fromStdString(texto_chave_), pilha_);
  if (pilha_.failed()) {
    erro_pilha(text_formatter::format(
        c ? "Erro ao carregar documento {0} do banco de dados" : "Erro ao carregar documento {0}", texto_chave_));
    return false;
  }
  if (!documento_.has_value()) {
    substituir<servico_geral, 6>(std::string_view(texto_chave_));
    linha(level::error,
          text_formatter::format(
              c ? "O documento {0} não existe no servidor" : "O documento não {0} no existe no servidor", texto_chave_),
          true, c);
    return false;
  }
  if (documento_->get_situacao() != repository::entity::documento_eletronico::situacao::autorizado) {
    substituir<servico_geral, 7>(documento_->get_situacao(), std::string_view("O documento não está autorizado"));
    linha(level::error, text_formatter::format("O documento {0} não está autorizado", texto_chave_), true, true);
    return false;
  }
  if (standby_documento::instancia().em_standby(*documento_, recepcao_evento)) {
    const QByteArray chave_documento = documento_->get_chave().toUtf8();
    substituir<servico_geral, 13>(std::string_view(chave_documento.constData(), chave_documento.size()));
    linha(level::error, text_formatter::format("O documento {0} está em standby", texto_chave_), true, c);
    return false;
  }
  return true;
}

bool quadro::obter_certificado() {
  const bool c = p.cancelamento;
  autenticador_ = authentication_manager::instance().obter(*empresa_, pilha_);
  if (pilha_.failed() || !autenticador_) {
    const bool invalido = pilha_.failed() && (pilha_.get_value() == 2 || pilha_.get_value() == 6) &&
                          &pilha_.get_category() == &app::status::authenticator_result_category::instance();
    if (!invalido) return false;
    if (standby_empresa::instancia().em_standby(*empresa_, recepcao_evento)) {
      empilhar<servico_geral, 4>();
      linha(level::error, "A empresa está em standby", c, c);
      return false;
    }
    log::warning_cnpj(p.categoria,
                      text_formatter::format(c ? "Certificado inválido, habilitando standby para empresa {0} por tempo "
                                                 "indeterminado"
                                               : "Certificado não é válido, habilitando standby para empresa {0} por "
                                                 "tempo indeterminado",
                                             cnpj_.to_string()),
                      cnpj_);
    habilitar_standby_servicos_receita(*empresa_);
    return false;
  }
  cliente_.set_auth(autenticador_->get_pkcs12(), autenticador_->get_arquivo_ca());
  cliente_.set_proxy(obter_proxy());
  cliente_.set_versao(empresa_->get_versao_documento());
  cliente_.set_timeout(std::chrono::milliseconds(obter_timeout_receita(modelo_de(*documento_))));
  return true;
}

bool quadro::assinar() {
  evento_.assinar(autenticador_->get_pkcs12(), pilha_);
  if (pilha_.failed()) {
    erro_pilha_cnpj("Falha ao assinar XML de evento");
    return false;
  }
  lote_.append(evento_);
  return true;
}

bool quadro::serializar(const velk::xml::v6::element& elemento, std::string_view falha_documento,
                        std::string_view falha_serializacao, velk::core::v6::byte_array& saida) {
  velk::xml::v6::document doc;
  doc.append_node(elemento, pilha_);
  if (pilha_.failed()) {
    erro_pilha(text_formatter::format(falha_documento, texto_chave_));
    return false;
  }
  const velk::core::v6::byte_array bytes = doc.save(pilha_);
  if (pilha_.failed()) {
    erro_pilha(text_formatter::format(falha_serializacao, texto_chave_));
    return false;
  }
  saida = ::tovra::util::remover_declaracao_xml(bytes);
  return true;
}

void quadro::recusar_registrado() {
  if (p.cancelamento) {
    substituir<status::evento_result_category, 4>(chave_, numero_sequencial_);
    linha(velk::log::v6::level::error, "Evento informado já se encontra cancelado", true, true);
  } else {
    substituir<status::evento_result_category, 2>(chave_, numero_sequencial_);
    linha(velk::log::v6::level::error, "Evento já se encontra autorizado", true, true);
  }
}

bool quadro::gravar_envio() {
  if (!serializar(evento_.get_xml(), "Falha ao obter documento de requisição da nota {0}",
                  "Falha ao salvar XML de requisição da nota {0}", xml_envio_))
    return false;
  TOVRA::Sql::Error erro;
  xml_ = &database::obter_conexao_xml(erro);
  if (erro.hasError()) {
    substituir<app_geral, 2>(erro);
    if (p.cancelamento)
      log::error_sql_chave_sequencial_cnpj(p.categoria, "Falha ao conectar com o banco de dados XML", erro,
                                           texto_chave_, numero_sequencial_, cnpj_);
    else
      log::error_sql_chave_cnpj(p.categoria, "Falha ao conectar com o banco de dados XML", erro, texto_chave_, cnpj_);
    return false;
  }
  if (p.cancelamento)
    linha_trabalho->set_data_emissao_cancelamento(evento_.get_data_hora_evento());
  else
    linha_trabalho->set_data_emissao_autorizacao(evento_.get_data_hora_evento());
  // A concurrent request of the same event inserted its row first, or its
  // outcome was stored since the row was read: refused as a second request
  // in sequence is, the stored row untouched.
  const bool gravada = linha_trabalho->salvar_se(
      *principal_, p.cancelamento ? linha_evento::condicao::sem_cancelamento : linha_evento::condicao::sem_protocolo,
      pilha_);
  if (!gravada && !pilha_.failed()) {
    recusar_registrado();
    return false;
  }
  if (pilha_.failed()) {
    erro_pilha(text_formatter::format("Falha ao salvar evento da nota {0} com sequencial {1} no banco de dados",
                                      texto_chave_, std::to_string(numero_sequencial_)));
    return false;
  }
  repository::entity::detail::salvar_xml_evento(*linha_trabalho, *xml_, tipo_xml::envio,
                                                p.cancelamento ? operacao_xml::cancelamento : operacao_xml::autorizacao,
                                                chave_, linha_trabalho->get_numero_sequencial(), xml_envio_, pilha_);
  if (pilha_.failed()) {
    erro_pilha(
        text_formatter::format("Falha ao salvar o XML de requisição da nota {0} no banco de dados XML", texto_chave_));
    return false;
  }
  return true;
}

bool quadro::reservar_envio() {
  return detail::reservar_envio(
      vaga_, p.categoria, texto_chave_, cnpj_, velk::erp::v10::erfb::nfe::servidor_emissao::proprio,
      evento_.get_chave_acesso().get_estado(), modelo_de(*documento_), configuration::tipo_servico::evento_ibs_cbs,
      empresa_->get_versao_documento(), empresa_->get_ambiente(), pilha_);
}

bool quadro::enviar() {
  const auto web_service = web_service_info::obter_web_server_info(
      web_service_info::obter_tabela(), velk::erp::v10::erfb::nfe::servidor_emissao::proprio,
      evento_.get_chave_acesso().get_estado(), modelo_de(*documento_), configuration::tipo_servico::evento_ibs_cbs,
      empresa_->get_versao_documento(), empresa_->get_ambiente(), pilha_);
  if (pilha_.failed()) {
    erro_pilha("Não existe um web service para atender esta requisição");
    return false;
  }
  resposta_lote_ = cliente_.executar(lote_, web_service, pilha_);
  prazo_resposta_ = prazo_gravar_resposta(documento_->get_modelo());
  if (pilha_.failed()) {
    if (!detail::avisar_recusa(p.categoria, texto_chave_, cnpj_, pilha_))
      erro_pilha(text_formatter::format("Não foi possível obter resposta: {0}", std::string(pilha_.get_message())));
    return false;
  }
  return true;
}

void quadro::contar_falha(std::uint16_t codigo_status) {
  standby_documento::instancia().registrar_falha(*documento_, recepcao_evento, codigo_status, pilha_);
}

// A refused event counts under its own status code, so that a code with a
// threshold of its own (225, 656) reaches it, and under the batch's status
// code as well, the same for every refusal, so that refusals with different
// codes still add up to the document's standby.
void quadro::contar_recusa(std::uint16_t codigo_evento) {
  standby_documento::instancia().registrar_falha(*documento_, recepcao_evento, codigo_evento, pilha_,
                                                 resposta_lote_.get_codigo_status());
}

velk::core::v6::optional<resposta_nfe::evento_ibs_cbs> quadro::verificar_resposta(resposta::evento_ibs_cbs& saida) {
  const std::size_t quantidade = resposta_lote_.get_eventos().size();
  if (quantidade != 1) {
    linha(level::critical, text_formatter::format(p.falha_contagem, std::to_string(quantidade), texto_chave_), true,
          p.cancelamento);
    substituir<app_geral, 1>(p.titulo,
                             std::string_view(p.cancelamento ? "A velk-erp respondeu mais de um evento para a "
                                                               "requisição de apenas um"
                                                             : "A velkerp respondeu mais de um evento para a "
                                                               "requisição de apenas um"));
    return {};
  }
  const int grupo = velk::erp::v10::erfb::nfe::obter_grupo_status_resposta(resposta_lote_);
  if (grupo != velk::erp::v10::erfb::nfe::grupo_status_sucesso) {
    // A batch outcome of the rejection group counts against the document;
    // 104 (processed) does not.
    if (grupo == velk::erp::v10::erfb::nfe::grupo_status_rejeitado && resposta_lote_.get_codigo_status() != 104)
      contar_falha(resposta_lote_.get_codigo_status());
    saida.motivo = resposta_lote_.get_motivo();
    saida.codigo_status = resposta_lote_.get_codigo_status();
    empilhar<servico_geral, 10>(static_cast<std::uint32_t>(resposta_lote_.get_codigo_status()),
                                std::string_view(resposta_lote_.get_motivo()));
    if (p.cancelamento)
      linha(level::error, text_formatter::format(p.falha_lote, texto_chave_, std::to_string(numero_sequencial_)), true,
            true);
    else
      erro_pilha(p.falha_lote);
    return {};
  }
  visitante_resposta_ibs_cbs visitante{p, pilha_, {}};
  visitante.visitar(resposta_lote_.get_eventos().front());
  if (pilha_.failed()) {
    erro_pilha("Erro ao verificar documento de resposta");
    return {};
  }
  if (!visitante.resposta.has_value()) {
    substituir<app_geral, 1>(p.titulo, std::string_view("Documento de resposta está vazio"));
    erro_pilha("Documento de resposta vazio");
    return {};
  }
  // An event whose first answer was lost: the one the authority registered
  // then, request and answer, is stored and answered.
  if (!completar_evento_duplicado(evento_, cnpj_, *visitante.resposta, completado_, pilha_)) {
    erro_pilha("Falha ao consultar o evento registrado na receita");
    return {};
  }
  if (completado_) {
    if (!serializar(evento_.get_xml(), "Falha ao obter documento de requisição da nota {0}",
                    "Falha ao salvar XML de requisição da nota {0}", xml_envio_))
      return {};
    if (p.cancelamento)
      linha_trabalho->set_data_emissao_cancelamento(evento_.get_data_hora_evento());
    else
      linha_trabalho->set_data_emissao_autorizacao(evento_.get_data_hora_evento());
  }
  return visitante.resposta;
}

bool quadro::reconectando(database::banco banco, std::string_view operacao,
                          const std::function<bool(TOVRA::Sql::Database&, pilha_resultado&)>& corpo) {
  TOVRA::Sql::Error erro;
  if (database::repetir_reconectando(banco, prazo_resposta_, operacao, corpo, erro, pilha_)) return true;
  if (erro.hasError()) substituir<app_geral, 2>(erro);
  return false;
}

bool quadro::salvar_linha_resposta() {
  // A duplicate completed from the authority writes only over an event it
  // has not registered; the answer to a request of its own may also find
  // its registration stored already (by a concurrent request that completed
  // it first).
  const bool gravada = reconectando(database::banco::principal, "evento ibs/cbs", [&](auto& db, auto& s) {
    using c = linha_evento::condicao;
    return linha_trabalho->salvar_se(db,
                                     p.cancelamento ? (completado_ ? c::sem_cancelamento : c::mesmo_cancelamento)
                                                    : (completado_ ? c::sem_protocolo : c::mesmo_protocolo),
                                     s);
  });
  if (gravada) return true;
  if (pilha_.failed()) {
    erro_pilha(text_formatter::format("Falha ao salvar evento da nota {0} com sequencial {1} no banco de dados",
                                      texto_chave_, std::to_string(numero_sequencial_)));
    return false;
  }
  return false;
}

bool quadro::gravar_resposta(const velk::core::v6::byte_array& xml) {
  // The answer goes with the request it answers: the registered one when it
  // was completed from the authority.
  if (reconectando(database::banco::xml, "xml do evento", [&](auto& db, auto& s) {
        repository::entity::detail::salvar_par_xml_evento(
            linha_trabalho->get_nome_tabela_xml(), db,
            p.cancelamento ? operacao_xml::cancelamento : operacao_xml::autorizacao, chave_,
            linha_trabalho->get_numero_sequencial(), xml_envio_, xml, s);
        return !s.failed();
      }))
    return true;
  erro_pilha(
      text_formatter::format("Falha ao salvar o XML de resposta da nota {0} no banco de dados XML", texto_chave_));
  return false;
}

void quadro::linha_sucesso(const resposta_nfe::evento_ibs_cbs& r) const {
  velk::log::v6::logger registro(level::information, p.categoria,
                                 text_formatter::format("Serviço finalizado com sucesso: {0}: {1} - {2}", texto_chave_,
                                                        std::to_string(r.get_codigo_status()), r.get_motivo()));
  log::add_chave(registro, texto_chave_);
  if (p.cancelamento) log::add_numero_sequencial(registro, numero_sequencial_);
  log::add_cnpj(registro, cnpj_);
  registro << velk::log::v6::flush;
}

resposta::evento_ibs_cbs quadro::registrar_evento(const resposta_nfe::evento_ibs_cbs& r) {
  linha_trabalho->set_data_autorizacao(r.get_data_registro_evento());
  if (velk::erp::v10::erfb::nfe::obter_grupo_status_resposta(r) == velk::erp::v10::erfb::nfe::grupo_status_sucesso) {
    // Only an accepted answer makes the row authorised; one without a
    // protocol leaves it to be sent again.
    linha_trabalho->set_protocolo_autorizacao(r.get_numero_protocolo());
    standby_documento::instancia().zerar_falhas(*documento_, recepcao_evento);
  } else {
    contar_recusa(r.get_codigo_status());
    if (pilha_.failed()) {
      erro_pilha(text_formatter::format("Falha ao adicionar rejeição da nota {0} com sequencial {1}", texto_chave_,
                                        std::to_string(numero_sequencial_)));
      pilha_.reset();
    }
  }
  linha_trabalho->set_motivo(r.get_motivo());
  velk::core::v6::byte_array xml;
  if (!serializar(r.get_xml(), "Falha ao obter documento de resposta da nota {0}",
                  "Falha ao salvar XML de resposta da nota {0}", xml))
    return {};
  if (!salvar_linha_resposta()) {
    if (pilha_.failed()) return {};
    // Another request of the event stored its registration first: its pair
    // is the one the authority holds, which a completed duplicate carries too.
    if (completado_ && !gravar_resposta(xml)) return {};
    recusar_registrado();
    return {};
  }
  if (!gravar_resposta(xml)) return {};
  linha_sucesso(r);
  return {r.get_motivo(), r.get_codigo_status(), r.get_numero_protocolo()};
}

resposta::evento_ibs_cbs quadro::registrar_cancelamento(const resposta_nfe::evento_ibs_cbs& r) {
  velk::core::v6::byte_array xml;
  if (!serializar(r.get_xml(), "Falha ao obter documento de resposta da nota {0}",
                  "Falha ao salvar XML de resposta da nota {0}", xml))
    return {};
  const bool aceito =
      velk::erp::v10::erfb::nfe::obter_grupo_status_resposta(r) == velk::erp::v10::erfb::nfe::grupo_status_sucesso;
  if (aceito) {
    linha_trabalho->set_data_cancelamento(r.get_data_registro_evento());
    linha_trabalho->set_protocolo_cancelamento(r.get_numero_protocolo());
  }
  // A refusal changes no column, but neither may its pair replace a
  // cancellation another request stored meanwhile.
  if (!salvar_linha_resposta()) {
    if (pilha_.failed()) return {};
    if (completado_ && !gravar_resposta(xml)) return {};
    recusar_registrado();
    return {};
  }
  if (!gravar_resposta(xml)) return {};
  if (aceito) {
    standby_documento::instancia().zerar_falhas(*documento_, recepcao_evento);
    linha_sucesso(r);
    return {r.get_motivo(), r.get_codigo_status(), r.get_numero_protocolo()};
  }
  contar_recusa(r.get_codigo_status());
  empilhar<servico_geral, 10>(static_cast<std::uint32_t>(r.get_codigo_status()), std::string_view(r.get_motivo()));
  erro_pilha(text_formatter::format("Não foi possível cancelar o evento da documento: {0}", texto_chave_));
  return {r.get_motivo(), r.get_codigo_status(), {}};
}

resposta::evento_ibs_cbs quadro::concluir() {
  // The endpoint's place before the signature: a refusal costs little.
  if (!reservar_envio() || !assinar() || !gravar_envio() || !enviar()) return {};
  resposta::evento_ibs_cbs saida;
  const auto r = verificar_resposta(saida);
  if (!r.has_value()) return saida;
  return p.cancelamento ? registrar_cancelamento(*r) : registrar_evento(*r);
}

}  // namespace tovra::app::servico::detail::ibs_cbs
