#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/log/categorias.h"
#include "configuration/tipo_servico.h"
#include "repository/entity/email.h"
#include "repository/entity/impressao.h"
#include "servico/evento/evento.h"
#include "servico/evento/quadro.h"
#include "servico/par_xml.h"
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

using documento_eletronico = entity::documento_eletronico;

// The letter's request stored before it is sent, for an exchange that may
// not get through: only while no answer is stored, so that a stored pair is
// never split.
bool salvar_envio(detail::quadro_evento& q) {
  const TOVRA::Sql::ByteVector valor(q.xml_envio.data(), q.xml_envio.data() + q.xml_envio.size());
  const documento_eletronico::coluna_xml colunas[] = {
      {.nome = "xml_envio_cartacorrecao", .valor = &valor, .sobrescrever = true}, {}};
  return q.gravar_resposta(database::banco::xml, "doce_xml", [&](TOVRA::Sql::Database& xml, auto& p) {
    return documento_eletronico::salvar_xmls_se(xml, *q.documento, colunas, "xml_resposta_cartacorrecao", nullptr,
                                                nullptr, p);
  });
}

// The letter's date and protocol as a stored row holds them.
struct carta_guardada {
  velk::core::v6::optional<QDateTime> data;
  velk::core::v6::optional<std::uint64_t> protocolo;

  static carta_guardada de(const documento_eletronico& d) {
    return {d.get_data_autorizacao_carta_correcao(), d.get_protocolo_carta_correcao()};
  }
  // Registered after `outra`: the later registration, the higher protocol
  // for one instant.
  bool posterior_a(const carta_guardada& outra) const {
    if (!outra.data.has_value()) return data.has_value();
    if (!data.has_value()) return false;
    if (*data != *outra.data) return *data > *outra.data;
    return protocolo.value_or(0) > outra.protocolo.value_or(0);
  }
  bool operator==(const carta_guardada& o) const { return data == o.data && protocolo == o.protocolo; }
};

// The letter's request and answer as the stored pair, while `vigente` holds.
bool salvar_par(detail::quadro_evento& q, const velk::core::v6::byte_array& resposta,
                const std::function<bool(const documento_eletronico&)>& vigente) {
  bool gravado = false;
  return q.gravar_resposta(database::banco::xml, "doce_xml", [&](TOVRA::Sql::Database& xml, auto& p) {
    return detail::gravar_par_xml(xml, *q.documento, "xml_envio_cartacorrecao", "xml_resposta_cartacorrecao",
                                  q.xml_envio, resposta, vigente, gravado, p);
  });
}

// The registered letter's date and protocol on the document row, written
// only over what was read; when another letter was stored meanwhile, the
// later registration stays: this one is written on top of an earlier one.
bool registrar_carta(detail::quadro_evento& q, const carta_guardada& carta) {
  for (int tentativa = 0; tentativa < 4; ++tentativa) {
    q.documento->set_data_autorizacao_carta_correcao(carta.data);
    if (carta.protocolo.has_value()) q.documento->set_protocolo_carta_correcao(carta.protocolo);
    auto g = documento_eletronico::gravacao::falhou;
    if (!q.gravar_resposta(database::banco::principal, "documento_eletronico", [&](TOVRA::Sql::Database& db, auto& p) {
          g = q.documento->salvar_transicao(db, p);
          return g == documento_eletronico::gravacao::gravada || g == documento_eletronico::gravacao::prevaleceu;
        })) {
      if (g == documento_eletronico::gravacao::ausente && !q.pilha.failed())
        q.empilhar<status::geral_result_category, 6>(q.chave);
      return false;
    }
    if (g == documento_eletronico::gravacao::gravada || !carta.posterior_a(carta_guardada::de(*q.documento)))
      return true;
  }
  return true;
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
  // The endpoint's place before the signature: a refusal costs little.
  if (!q.reservar_envio(velk::erp::v10::erfb::nfe::servidor_emissao::proprio,
                        configuration::tipo_servico::carta_correcao, q.chave) ||
      !q.assinar({}))
    return {};

  if (!q.serializar(q.evento.get_xml(), "Falha ao obter documento de requisição da nota {0}",
                    "Falha ao salvar XML de requisição da nota {0}", q.xml_envio, false) ||
      !q.conectar_xml(2, q.chave))
    return {};
  if (!salvar_envio(q)) {
    q.erro_pilha(
        text_formatter::format("Falha ao salvar o Xml de requisição da nota {0} no banco de dados XML", q.chave));
    return {};
  }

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

  velk::core::v6::byte_array xml_resposta;
  if (!q.serializar(ret.get_xml(), "Falha ao obter documento de resposta da nota {0}",
                    "Falha ao salvar XML de resposta da nota {0}", xml_resposta, false))
    return {};

  // Only a registered letter moves the document's letter date and protocol;
  // the stored pair is the one of the letter the row holds, or a refusal's
  // while the row holds none. A completed duplicate carries the request the
  // authority registered.
  carta_guardada carta{q.data_no_fuso(ret.get_data_registro_evento()), {}};
  if (ret.get_numero_protocolo().has_value()) carta.protocolo = *ret.get_numero_protocolo();
  if (grupo == 0 && !registrar_carta(q, carta)) {
    q.erro_pilha(text_formatter::format("Falha ao salvar documento {0} no banco de dados", q.chave));
    return {};
  }
  // The row the letter's XML pair belongs beside.
  const auto vigente = [&](const documento_eletronico& d) {
    if (grupo != 0) return !d.get_protocolo_carta_correcao().has_value();
    const auto guardada = carta_guardada::de(d);
    return guardada.data == carta.data && (!carta.protocolo || guardada.protocolo == carta.protocolo);
  };
  if (!salvar_par(q, xml_resposta, vigente)) {
    q.erro_pilha(
        text_formatter::format("Falha ao salvar o XML de resposta da nota {0} no banco de dados XML", q.chave));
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
