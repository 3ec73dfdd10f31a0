#include <string>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/detail/xml_evento.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/geral_result_category.h"
#include "app/util/data_hora.h"
#include "db/connections.h"
#include "repository/entity/detail/precedencia.h"
#include "repository/entity/email_cancelamento.h"
#include "servico/pilha.h"
#include "servico/prazo_resposta.h"
#include "servico/cancelamento/detail.h"
#include "servico/consulta/detail.h"
#include "servico/par_xml.h"
#include "servico/standby/standby_documento.h"
#include "velk/core/text_formatter.h"
#include "velk/erp/erfb/nfe/status_resposta.h"
#include "velk/xml/document.h"

namespace tovra::app::servico::detail {

namespace {
const auto& categoria = log::categoria::servico_cancelar;
using velk::core::v6::result::push;
using velk::core::v6::result::stack;

// The status of a stored cancellation answer that names the protocol;
// empty when it does not read as one.
velk::core::v6::optional<int> status_guardado(const TOVRA::Sql::ByteVector& bytes,
                                              const velk::core::v6::optional<std::uint64_t>& protocolo) {
  if (bytes.empty() || !protocolo.has_value()) return {};
  stack s;
  velk::xml::v6::document documento;
  if (!documento.load(velk::core::v6::byte_array(bytes.data(), bytes.size()), s) || s.failed()) return {};
  const auto resposta = velk::erp::v10::erfb::nfe::sefaz_data::resposta::cancelamento::from_xml(documento, s);
  if (s.failed() || resposta.get_numero_protocolo() != protocolo) return {};
  return resposta.get_codigo_status();
}

}  // namespace

resposta::cancelar registrar_resposta_cancelamento(
    const requisicao::cancelar& requisicao, repository::entity::documento_eletronico& documento,
    const velk::erp::v10::erfb::nfe::sefaz_data::resposta::cancelamento& cancelamento,
    const velk::erp::v10::erfb::nfe::sefaz_data::requisicao::evento& evento, const velk::core::v6::byte_array& envio,
    const velk::core::v6::byte_array& xml_resposta, stack& s) {
  using documento_eletronico = repository::entity::documento_eletronico;
  namespace resp = velk::erp::v10::erfb::nfe::sefaz_data::resposta;
  const auto& cnpj = requisicao.cnpj;
  std::string chave;
  if (!texto_chave(requisicao.chave, chave, s)) {
    push<servico::status::geral_result_category, 12>(s, "chave_acesso");
    const std::string texto = requisicao.chave.to_string();
    velk::log::v6::error(categoria, "Campo com valor inválido: chave acesso {0}", texto)
            .add_argument("chave", texto)
            .add_argument("cnpj", cnpj.to_string())
        << velk::log::v6::flush;
    return {};
  }

  resposta::cancelar r;
  r.motivo = cancelamento.get_motivo();
  r.codigo_status = cancelamento.get_codigo_status();
  // Answered at the company's offset, as it is stored.
  r.data_cancelamento = cancelamento.get_data_registro_evento();
  if (documento.get_fuso_horario() != 0)
    r.data_cancelamento = util::parede_no_fuso(*r.data_cancelamento, documento.get_fuso_horario());
  if (cancelamento.get_numero_protocolo()) r.protocolo = *cancelamento.get_numero_protocolo();

  r.xml = obter_xml_evento(evento, resp::evento(cancelamento), s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(categoria, "Erro ao obter distribuição do XML de resposta", s, chave, cnpj);
    return {};
  }
  r.codigo_interno = static_cast<std::int32_t>(documento.get_codigo_numerico_interno());

  const auto prazo = prazo_gravar_resposta(documento.get_modelo());
  TOVRA::Sql::Error erro;
  auto sem_conexao = [&] {
    detail::substituir<app::status::geral_result_category, 2>(s, erro);
    log::error_sql_chave(categoria, "Falha ao conectar com o banco de dados", erro, chave);
    return resposta::cancelar{};
  };
  auto falha_documento = [&] {
    log::error_stack_chave_cnpj(
        categoria, velk::core::v6::text_formatter::format("Falha ao salvar documento {0} no banco de dados", chave), s,
        chave, cnpj);
    return resposta::cancelar{};
  };
  // The stored row this answer's XML belongs beside: the row this
  // cancellation cancelled, or, for an answer that cancelled nothing, a row
  // that nothing cancelled.
  const velk::core::v6::optional<std::uint64_t> protocolo = r.protocolo;
  auto vigente = [&](const documento_eletronico& lido) {
    if (!protocolo.has_value()) return lido.get_situacao() != documento_eletronico::situacao::cancelado;
    return repository::entity::detail::guarda_desfecho(lido, documento_eletronico::situacao::cancelado, protocolo);
  };

  bool desta = true;  // the stored row is this cancellation's
  if (r.protocolo) {
    // The authority has cancelled the document: a database that is away for
    // a moment does not lose it. The cancellation outranks every situation
    // but a cancellation or a denial stored meanwhile, which is the outcome.
    documento.set_situacao(documento_eletronico::situacao::cancelado);
    documento.set_motivo(QString::fromStdString(r.motivo));
    documento.set_protocolo_cancelamento(*r.protocolo);
    documento.set_data_cancelamento(util::converter_para_qdatetime(*r.data_cancelamento));
    auto g = documento_eletronico::gravacao::falhou;
    if (!database::repetir_reconectando(
            database::banco::principal, prazo, "documento_eletronico",
            [&](TOVRA::Sql::Database& db, stack& p) {
              g = documento.salvar_transicao(db, p);
              return g == documento_eletronico::gravacao::gravada || g == documento_eletronico::gravacao::prevaleceu;
            },
            erro, s)) {
      if (erro.hasError()) return sem_conexao();
      if (g == documento_eletronico::gravacao::ausente && !s.failed())
        push<servico::status::geral_result_category, 6>(s, chave);
      return falha_documento();
    }
    desta = g == documento_eletronico::gravacao::gravada;
  }

  if (desta && !xml_resposta.empty()) {
    bool gravado = false;
    if (!database::repetir_reconectando(
            database::banco::xml, prazo, "doce_xml",
            [&](TOVRA::Sql::Database& xml, stack& p) {
              return gravar_par_xml(xml, documento, "xml_envio_cancelamento", "xml_resposta_cancelamento", envio,
                                    xml_resposta, vigente, gravado, p);
            },
            erro, s)) {
      if (erro.hasError()) detail::substituir<app::status::geral_result_category, 2>(s, erro);
      log::error_stack_chave_cnpj(
          categoria,
          velk::core::v6::text_formatter::format("Erro ao salvar XML de resposta: chave documento {0}", chave), s,
          chave, cnpj);
      return {};
    }
  }

  if (!desta) {
    // Answered as stored: the outcome that holds the row, the cancellation
    // that cancelled it or the denial it had, with its protocol and date.
    r.protocolo.reset();
    r.data_cancelamento.reset();
    r.xml = {};
    protocolo_data_desfecho(documento, r.protocolo, r.data_cancelamento);
    if (r.data_cancelamento.has_value() && documento.get_fuso_horario() != 0)
      r.data_cancelamento = util::parede_no_fuso(*r.data_cancelamento, documento.get_fuso_horario());
    r.motivo = documento.get_motivo().value_or(QString()).toStdString();
    const bool cancelada = documento.get_situacao() == documento_eletronico::situacao::cancelado;
    // The stored answer's own status (a 155, say); 135 while it cannot be
    // read, as the cancelled row says. A denial is told as the row holds it.
    r.codigo_status = cancelada ? 135 : repository::entity::detail::codigo_status_desfecho(documento.get_situacao());
    auto& xml = database::obter_conexao_xml(erro);
    if (erro.hasError()) return sem_conexao();
    TOVRA::Sql::ByteVector envio_guardado, resposta_guardada;
    stack leitura;
    if (cancelada && documento_eletronico::obter_xml_cancelamento(xml, documento.get_chave(), envio_guardado,
                                                                  resposta_guardada, leitura)) {
      if (auto codigo = status_guardado(resposta_guardada, r.protocolo)) r.codigo_status = *codigo;
      auto guardado = documento_eletronico::montar_xml_evento(envio_guardado, resposta_guardada, leitura);
      if (!leitura.failed()) r.xml = std::move(guardado);
    }
  } else if (r.protocolo) {
    // This save cancelled the document: its own e-mail goes out again, as
    // the cancellation.
    auto& db = database::obter_conexao_principal(erro);
    if (erro.hasError()) return sem_conexao();
    bool reenfileirado = false;
    if (!repository::entity::reenfileirar_email_cancelamento(db, documento.get_chave(), reenfileirado, s) ||
        s.failed()) {
      log::error_stack_chave(categoria, "Falha ao salvar e-mail no banco de dados", s, chave);
      return {};
    }
  }

  const int grupo = velk::erp::v10::erfb::nfe::obter_grupo_status_resposta(cancelamento);
  if (grupo == velk::erp::v10::erfb::nfe::grupo_status_sucesso) {
    standby_documento::instancia().zerar_falhas(documento, servico_receita::recepcao_evento);
    return r;
  }
  if (grupo == velk::erp::v10::erfb::nfe::grupo_status_rejeitado && r.codigo_status != 104)
    standby_documento::instancia().registrar_falha(documento, servico_receita::recepcao_evento, r.codigo_status, s);
  push<servico::status::geral_result_category, 10>(s, static_cast<std::uint32_t>(r.codigo_status), r.motivo);
  log::error_stack_chave_cnpj(categoria, "O serviço foi finalizado com erros", s, chave, cnpj);
  return r;
}

}  // namespace tovra::app::servico::detail
