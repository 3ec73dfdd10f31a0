#include <string>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/detail/documento.h"
#include "app/servico/status/geral_result_category.h"
#include "app/util/data_hora.h"
#include "app/status/geral_result_category.h"
#include "db/connections.h"
#include "repository/entity/empresa.h"
#include "repository/entity/pedido_cancelamento.h"
#include "servico/pilha.h"
#include "servico/cancelamento/cancelamento.h"
#include "servico/cancelamento/detail.h"
#include "sql/chave_duplicada.h"
#include "velk/core/text_formatter.h"

namespace tovra::app::servico {

namespace {
const auto& categoria = log::categoria::servico_pedidocancelamento;
using velk::core::v6::text_formatter;
using velk::core::v6::result::push;
using velk::core::v6::result::stack;
using velk::log::v6::flush;
}  // namespace

resposta::pedido_cancelamento pedido_cancelamento(const requisicao::pedido_cancelamento& requisicao, stack& s) {
  const auto& cnpj = requisicao.cnpj;
  const std::string chave = requisicao.chave.to_string();

  // A company may only queue the cancellation of its own documents.
  detail::validar_cnpj_chave(cnpj, requisicao.chave, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(categoria, "O CNPJ da empresa é inconsistente com o CNPJ da chave de acesso", s, chave,
                                cnpj);
    return {};
  }

  // What the daemon will send is checked now, with the cancellation's own
  // answers: a request it could never send is refused, not queued.
  if (requisicao.chave_substituta) {
    detail::validar_cnpj_chave(cnpj, *requisicao.chave_substituta, s);
    if (s.failed()) {
      log::error_stack_chave_cnpj(
          categoria, "O CNPJ da empresa é inconsistente com o CNPJ da chave de acesso substituta", s, chave, cnpj);
      return {};
    }
  }
  if (!detail::validar_justificativa(requisicao.justificativa, s)) {
    log::error_stack_chave_cnpj(categoria, "Falha ao obter requisição de cancelamento", s, chave, cnpj);
    return {};
  }

  TOVRA::Sql::Error erro;
  auto& db = database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    detail::substituir<app::status::geral_result_category, 2>(s, erro);
    log::error_sql_chave_cnpj(categoria, "Falha ao conectar com o banco de dados", erro, chave, cnpj);
    return {};
  }
  auto empresa = repository::entity::empresa::obter_por_cnpj(db, cnpj, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(
        categoria, text_formatter::format("Falha ao carregar dados da empresa {0} do banco de dados", cnpj.to_string()),
        s, "", cnpj);
    return {};
  }
  if (!empresa) {
    detail::substituir<servico::status::geral_result_category, 1>(s, cnpj);
    velk::log::v6::error(categoria, "Falha ao obter dados da empresa {0}", cnpj.to_string())
            .add_argument("cnpj", cnpj.to_string())
        << flush;
    return {};
  }

  auto guardado = repository::entity::pedido_cancelamento::obter_por_chave(db, requisicao.chave, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(
        categoria,
        text_formatter::format("Falha ao carregar pedido de cancelamento {0} da empresa {1} do banco de dados", chave,
                               cnpj.to_string()),
        s, chave, cnpj);
    return {};
  }
  resposta::pedido_cancelamento r;
  if (!guardado) {
    repository::entity::pedido_cancelamento novo;
    novo.set_cnpj(cnpj);
    novo.set_chave(requisicao.chave);
    novo.set_justificativa(requisicao.justificativa);
    if (requisicao.chave_substituta) novo.set_chave_substituta(*requisicao.chave_substituta);
    const bool salvo = novo.salvar(db, s) && !s.failed();
    if (salvo) {
      r.data_pedido = ::tovra::util::parede_no_fuso(novo.get_data_pedido(), empresa->get_fuso_horario());
      velk::log::v6::information(categoria, "Pedido de cancelamento registrado com sucesso")
              .add_argument("cnpj", cnpj.to_string())
          << flush;
      return r;
    }
    // A concurrent request of the same key stored its row first: this one is
    // answered from that row, as a repeated request is.
    if (tovra::sql::chave_duplicada(s)) {
      s.reset();
      guardado = repository::entity::pedido_cancelamento::obter_por_chave(db, requisicao.chave, s);
    }
    if (s.failed() || !guardado) {
      log::error_stack_chave_cnpj(
          categoria, text_formatter::format("Falha ao salvar pedido de cancelamento: {0}, no banco de dados", chave), s,
          chave, cnpj);
      return {};
    }
  }
  // Another company's request is neither shown nor replaced.
  if (guardado->get_cnpj().to_string() != cnpj.to_string()) {
    detail::substituir<servico::status::geral_result_category, 6>(s, chave);
    velk::log::v6::error(categoria, "Pedido de cancelamento {0} não pertence à empresa {1}", chave, cnpj.to_string())
            .add_argument("chave", chave)
            .add_argument("cnpj", cnpj.to_string())
        << flush;
    return {};
  }
  // A stored request, pending or answered, is only read: asking again is
  // how a client learns its state. A direct cancellation tries again.
  velk::log::v6::information(categoria, "Processo concluído com sucesso")
          .add_argument("chave", chave)
          .add_argument("cnpj", cnpj.to_string())
      << flush;
  // At the company's offset, as a new request is answered: the same
  // request reads the same texts every time.
  r.data_pedido = ::tovra::util::parede_no_fuso(guardado->get_data_pedido(), empresa->get_fuso_horario());
  if (const auto resposta = guardado->get_data_resposta(); resposta.has_value())
    r.data_resposta = ::tovra::util::parede_no_fuso(*resposta, empresa->get_fuso_horario());
  velk::log::v6::information(categoria, "Pedido de cancelamento registrado com sucesso")
          .add_argument("cnpj", cnpj.to_string())
      << flush;
  return r;
}

}  // namespace tovra::app::servico
