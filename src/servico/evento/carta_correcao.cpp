#include <QString>

#include <string>
#include <string_view>

#include "app/log/categorias.h"
#include "configuration/tipo_servico.h"
#include "repository/entity/email.h"
#include "repository/entity/impressao.h"
#include "servico/evento/evento.h"
#include "servico/evento/quadro.h"
#include "app/util/data_hora.h"
#include "velk/core/converter.h"
#include "velk/core/text_formatter.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/carta_correcao.h"
#include "velk/erp/erfb/nfe/status_resposta.h"

namespace tovra::app::servico {

namespace {

namespace entity = repository::entity;
namespace req_nfe = velk::erp::v10::erfb::nfe::sefaz_data::requisicao;
namespace resp_nfe = velk::erp::v10::erfb::nfe::sefaz_data::resposta;
using detail::campo_chave;
using detail::campo_cnpj;
using velk::core::v6::text_formatter;
using velk::log::v6::level;

// One doce_xml column of the document, always overwritten: only the last
// registered letter's pair is kept.
bool salvar_coluna(detail::quadro_evento& q, const char* coluna, const velk::core::v6::byte_array& bytes) {
  const TOVRA::Sql::ByteVector valor(bytes.data(), bytes.data() + bytes.size());
  const entity::documento_eletronico::coluna_xml colunas[] = {{.nome = coluna, .valor = &valor, .sobrescrever = true},
                                                              {}};
  return q.gravar_resposta(database::banco::xml, "doce_xml", [&](TOVRA::Sql::Database& xml, auto& p) {
    return entity::documento_eletronico::salvar_xmls(xml, *q.documento, colunas, p);
  });
}

// The print job of the letter: the key's job of kind carta_correcao put
// back in the queue, or a new one.
bool enfileirar_impressao(detail::quadro_evento& q, const requisicao::carta_correcao& r) {
  const QString chave = QString::fromStdString(q.chave);
  auto encontrada = entity::impressao::obter_por_chave(*q.principal, chave,
                                                       entity::impressao::tipo_documento::carta_correcao, q.pilha);
  entity::impressao job;
  if (!q.pilha.failed()) {
    if (encontrada.has_value()) job = std::move(*encontrada);
    job.set_idempresa(q.empresa->get_id());
    job.set_chave(chave);
    job.set_enviou(0);
    job.set_prioridade(10);
    job.set_tipo_documento(entity::impressao::tipo_documento::carta_correcao);
    job.set_copias(1);
    if (r.nome_impressora.has_value()) job.set_impressora(QString::fromStdString(*r.nome_impressora));
  }
  if (q.pilha.failed() || !job.enfileirar(*q.principal, q.pilha)) {
    q.erro_pilha_cnpj(text_formatter::format("Falha ao salvar impressão da nota {0} no banco de dados", q.chave));
    return false;
  }
  return true;
}

bool enfileirar_email(detail::quadro_evento& q, const requisicao::carta_correcao& r) {
  entity::email job;
  job.set_idempresa(q.empresa->get_id());
  job.set_destinatario(r.email_destinatario);
  const QByteArray texto = q.documento->get_chave().toUtf8();
  velk::erp::v10::erfb::chave_acesso chave;
  const int status = velk::core::v6::value_converter<velk::erp::v10::erfb::chave_acesso>::make_value(
      chave, texto.constData(), texto.size());
  if (q.substituir_conversao(status)) {
    log::error_stack(q.categoria, "Chave de acesso inválida", q.pilha);
    return false;
  }
  job.set_chave(chave);
  job.set_enviado(false);
  job.set_anexodanfe(true);
  job.set_prioridade(10);
  job.set_tipo_documento(entity::email::tipo_documento::carta_correcao);
  if (!job.salvar(*q.principal, q.pilha)) {
    q.erro_pilha_cnpj(text_formatter::format("Erro ao salvar e-mail da nota {0} no banco de dados", q.chave));
    return false;
  }
  return true;
}

}  // namespace

resposta::carta_correcao carta_correcao(const requisicao::carta_correcao& r, velk::core::v6::result::stack& pilha) {
  std::string texto_chave;
  velk::core::v6::to_text(r.chave, texto_chave);
  detail::quadro_evento q(log::categoria::servico_cartacorrecao, pilha, texto_chave, r.cnpj, {},
                          campo_cnpj | campo_chave);

  if (!q.verificar_cnpj_chave(r.chave) || !q.conectar_principal(2) ||
      !q.carregar_empresa("Falha ao carregar empresa {0} do banco de dado", true) ||
      !q.carregar_documento("Erro ao carregar documento {0}", "O documento não {0} no existe no servidor",
                            campo_chave) ||
      !q.obter_certificado())
    return {};

  // The event's date-time comes from the clock, in the company's offset.
  const auto dados = req_nfe::carta_correcao::from_data(r.correcao, pilha);
  if (pilha.failed()) {
    q.erro_pilha("Falha ao construir XML de carta de correção");
    return {};
  }
  q.evento = req_nfe::evento::from_data(dados, r.chave, q.empresa->get_ambiente(),
                                        velk::core::v6::datetime::now(q.empresa->get_fuso_horario()),
                                        r.numero_sequencial, pilha);
  if (pilha.failed()) {
    q.erro_pilha("Falha ao construir XML de evento");
    return {};
  }
  if (!q.assinar({})) return {};

  // The stored pair must stay the one of the letter the document's protocol
  // names: with a registered letter the new request waits for its own
  // registration; otherwise it is stored before it is sent.
  const bool carta_registrada = q.documento->get_protocolo_carta_correcao().has_value();
  auto salvar_envio = [&] {
    if (salvar_coluna(q, "xml_envio_cartacorrecao", q.xml_envio)) return true;
    q.erro_pilha(
        text_formatter::format("Falha ao salvar o Xml de requisição da nota {0} no banco de dados XML", q.chave));
    return false;
  };
  if (!q.serializar(q.evento.get_xml(), "Falha ao obter documento de requisição da nota {0}",
                    "Falha ao salvar XML de requisição da nota {0}", q.xml_envio, false) ||
      !q.conectar_xml(2, q.chave) || (!carta_registrada && !salvar_envio()))
    return {};

  if (!q.escolher_web_service(velk::erp::v10::erfb::nfe::servidor_emissao::proprio,
                              configuration::tipo_servico::carta_correcao, q.chave, false) ||
      !q.verificar_standby(campo_cnpj) || !q.enviar() ||
      !q.contar_respostas("A velkerp retornou {0} respostas de evento para a requisição de carta correção do "
                          "TOVRAEstas respostas serão ignoradas. Chave utilizada na requisição: {1}",
                          "Carta Correção", "A velkerp respondeu mais de um evento para a requisição de apenas um",
                          campo_chave | campo_cnpj))
    return {};

  // Refusals of status group 3 count towards the document's standby, but
  // for status 104.
  auto recusar = [&](int grupo, std::uint16_t codigo_status, const std::string& motivo, std::string_view mensagem) {
    q.recusar(codigo_status, motivo, grupo == velk::erp::v10::erfb::nfe::grupo_status_rejeitado && codigo_status != 104,
              mensagem);
    auto recusa = detail::com_status<resposta::carta_correcao>(codigo_status, motivo);
    recusa.protocolo = std::uint64_t{0};
    return recusa;
  };

  if (const int grupo = q.grupo_lote(); grupo != 0)
    return recusar(grupo, q.resposta.get_codigo_status(), q.resposta.get_motivo(),
                   "Não foi possível vincular a carta de correção");

  const auto resposta_evento = q.visitar<resp_nfe::carta_correcao>();
  if (!resposta_evento.has_value()) return {};
  const resp_nfe::carta_correcao& ret = *resposta_evento;
  const int grupo = velk::erp::v10::erfb::nfe::obter_grupo_status_resposta(ret);

  // Only a registered letter moves the document's letter date and protocol.
  if (grupo == 0) {
    q.documento->set_data_autorizacao_carta_correcao(q.data_no_fuso(ret.get_data_registro_evento()));
    if (ret.get_numero_protocolo().has_value()) q.documento->set_protocolo_carta_correcao(ret.get_numero_protocolo());
  }
  velk::core::v6::byte_array xml_resposta;
  if (!q.serializar(ret.get_xml(), "Falha ao obter documento de resposta da nota {0}",
                    "Falha ao salvar XML de resposta da nota {0}", xml_resposta, false))
    return {};
  const bool guardar_par = grupo == 0 || !carta_registrada;
  // A duplicate completed from the authority is stored with the request it
  // registered, not the one sent again.
  if (grupo == 0 && (carta_registrada || q.completado) && !salvar_envio()) return {};
  if (guardar_par && !salvar_coluna(q, "xml_resposta_cartacorrecao", xml_resposta)) {
    q.erro_pilha(
        text_formatter::format("Falha ao salvar o XML de resposta da nota {0} no banco de dados XML", q.chave));
    return {};
  }
  if (grupo == 0 && !q.gravar_resposta(database::banco::principal, "documento_eletronico",
                                       [&](TOVRA::Sql::Database& db, auto& p) { return q.documento->salvar(db, p); })) {
    q.erro_pilha(text_formatter::format("Falha ao salvar documento {0} no banco de dados", q.chave));
    return {};
  }

  if (grupo != 0)
    return recusar(grupo, ret.get_codigo_status(), ret.get_motivo(),
                   text_formatter::format("Não foi possível vincular a carta de correção: {0}", q.chave));
  q.esquecer_falhas();

  if (r.imprimir && !enfileirar_impressao(q, r)) return {};
  if (!enfileirar_email(q, r)) return {};

  auto pronta = detail::com_status<resposta::carta_correcao>(ret.get_codigo_status(), ret.get_motivo());
  pronta.protocolo = ret.get_numero_protocolo();
  q.linha_sucesso(ret.get_codigo_status(), ret.get_motivo());
  return pronta;
}

}  // namespace tovra::app::servico
