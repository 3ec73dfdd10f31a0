#include "rejeicoes/sincronizador.h"

#include <QDateTime>

#include <string>

#include "app/log/log.h"
#include "rejeicoes/conexao.h"
#include "rejeicoes/log.h"
#include "rejeicoes/status_category.h"
#include "rejeicoes/ws/client.h"
#include "velk/core/text_formatter.h"

namespace tovra::rejeicoes_app::sincronizador {

namespace {

using repository::entity::rejeicao_nfe;
using velk::core::v6::result::stack;
namespace vlog = velk::log::v6;

constexpr std::uint32_t limite_por_selecao = 100;
constexpr std::int64_t timeout_ms = 15000;

std::string utf8(const QString& s) { return s.toUtf8().toStdString(); }

// Where each selection goes on at the next pass. After a full page the next
// pass takes the rows after it, after a short one it starts again at the
// newest: rows the service keeps refusing never hold back older ones, and
// every row is offered within one round of the whole backlog.
velk::core::v6::optional<rejeicao_nfe::posicao_envio> continuar_nao_enviadas;
velk::core::v6::optional<rejeicao_nfe::posicao_envio> continuar_desatualizadas;

// One page of a selection, moving its place on.
std::vector<rejeicao_nfe> selecionar(TOVRA::Sql::Database& db, rejeicao_nfe::situacao_envio situacao,
                                     velk::core::v6::optional<rejeicao_nfe::posicao_envio>& continuar, stack& s) {
  auto pagina = rejeicao_nfe::listar_pagina_para_envio(db, situacao, limite_por_selecao, continuar, s);
  if (s.failed()) return {};
  continuar = pagina.completa ? pagina.ultima : velk::core::v6::nullopt;
  return std::move(pagina.linhas);
}

// Every line of a row starts with its web-service id.
std::string texto_linha(const rejeicao_nfe& linha, std::string_view mensagem) {
  return utf8(linha.get_webservice_id()) + ": " + std::string(mensagem);
}

bool para_enviar(const rejeicao_nfe& linha) {
  return linha.get_codigo_status().has_value() && linha.get_motivo().has_value() &&
         linha.get_data_rejeicao().has_value() && *linha.get_codigo_status() != 104;
}

// Whether the service holds the row's record, with the warnings of a
// service that answered with the wrong records.
bool encontrada(const rejeicao_nfe& linha, const std::vector<ws::data::rejeicao>& registros) {
  const std::string id = utf8(linha.get_webservice_id());
  if (registros.empty()) return false;
  if (registros.size() == 1) {
    if (registros[0].id == id) return true;
    vlog::warning(log::sincronizador,
                  texto_linha(linha, velk::core::v6::text_formatter::format(
                                         "A consulta por uma rejeição retornou uma rejeição diferente da consultada: "
                                         "'{0}'. Este é um BUG do webserver.",
                                         registros[0].id)))
        << vlog::flush;
    return false;
  }
  vlog::warning(
      log::sincronizador,
      texto_linha(linha, velk::core::v6::text_formatter::format(
                             "A consulta por uma rejeição retornou {0} rejeições. Este é um BUG do webserver.",
                             registros.size())))
      << vlog::flush;
  for (const auto& r : registros)
    if (r.id == id) return true;
  return false;
}

// Sends or withdraws one row; failures are left on the stack.
void sincronizar_linha(rejeicao_nfe& linha, stack& s) {
  const ws::client cliente(timeout_ms);
  const std::string id = utf8(linha.get_webservice_id());
  auto registros = cliente.consultar_rejeicoes(id, s);
  if (s.failed()) return;
  const bool achou = encontrada(linha, registros);
  TOVRA::Sql::Database& db = *obter_conexao();
  if (para_enviar(linha)) {
    ws::data::rejeicao registro = converter_rejeicao(linha, s);
    if (s.failed()) return;
    if (achou) {
      cliente.atualizar_rejeicao(registro, s);
    } else {
      cliente.inserir_rejeicao(registro, s);
    }
    if (s.failed()) return;
    linha.set_versao_registro_enviado(linha.get_versao_registro());
    linha.salvar(db, s);
    return;
  }
  if (achou) {
    cliente.remover_rejeicao(id, s);
    if (s.failed()) return;
  }
  linha.remover(db, s);
}

}  // namespace

vlog::logger& operator<<(vlog::logger& linha, const identificadores& ids) {
  linha.add_argument("database_id", std::to_string(ids.id));
  linha.add_argument("webservice_id", utf8(ids.webservice_id));
  return linha;
}

ws::data::rejeicao converter_rejeicao(const rejeicao_nfe& linha, stack& s) {
  ws::data::rejeicao r;
  const std::string chave = utf8(linha.get_chave_acesso());
  if (!r.preencher_chave(chave)) {
    raise(s, 7).set_argument("chave_acesso", chave);
    return {};
  }
  // At the company's offset, as the row is read: "2024-05-03T14:07:09-03:00".
  const QDateTime data = linha.get_data_rejeicao().value();
  r.data_rejeicao = utf8(data.toOffsetFromUtc(data.offsetFromUtc()).toString(Qt::ISODate));
  r.id = utf8(linha.get_webservice_id());
  r.motivo = utf8(linha.get_motivo().value());
  r.codigo_status = std::to_string(linha.get_codigo_status().value());
  switch (linha.get_versao_layout()) {
    case velk::erp::v10::erfb::nfe::versao::v3_10:
      r.versao_layout = "3.10";
      break;
    case velk::erp::v10::erfb::nfe::versao::v4_00:
      r.versao_layout = "4.00";
      break;
    default:
      r.versao_layout = "**unknown (" + std::to_string(static_cast<int>(linha.get_versao_layout())) + ")**";
  }
  if (linha.get_info_app().has_value()) r.application_info = utf8(*linha.get_info_app());
  return r;
}

bool sincronizar_lote(std::vector<rejeicao_nfe> linhas) {
  unsigned falhas = 0;
  for (rejeicao_nfe& linha : linhas) {
    stack s;
    sincronizar_linha(linha, s);
    const identificadores ids{linha.get_webservice_id(), linha.get_id()};
    if (s.failed() && s.get_category() == rejeicao_nfe::status_category::instance() && s.get_value() == 1) {
      auto l = vlog::warning(log::sincronizador,
                             texto_linha(linha,
                                         "A rejeição está desatualizada, será feita uma nova tentativa de "
                                         "envio em instantes"));
      app::log::add_result_stack(l, s);
      l << ids << vlog::flush;
    } else if (s.failed()) {
      ++falhas;
      auto l = vlog::error(log::sincronizador, texto_linha(linha, "Erro ao sincronizar a rejeição"));
      app::log::add_result_stack(l, s);
      l << ids << vlog::flush;
    } else {
      auto l = vlog::information(log::sincronizador, texto_linha(linha, "Rejeição sincronizada"));
      l << ids << vlog::flush;
    }
  }
  return static_cast<double>(falhas) <= 0.3 * static_cast<double>(linhas.size());
}

void recomecar_selecoes() {
  continuar_nao_enviadas.reset();
  continuar_desatualizadas.reset();
}

bool sincronizar() {
  TOVRA::Sql::Database& db = *obter_conexao();
  stack s;
  auto nao_enviadas = selecionar(db, rejeicao_nfe::situacao_envio::nao_enviada, continuar_nao_enviadas, s);
  if (s.failed()) {
    app::log::error_stack(log::sincronizador, "Falha ao obter as rejeições não enviadas", s);
    return false;
  }
  const bool primeiro = sincronizar_lote(std::move(nao_enviadas));
  auto desatualizadas = selecionar(db, rejeicao_nfe::situacao_envio::desatualizada, continuar_desatualizadas, s);
  if (s.failed()) {
    app::log::error_stack(log::sincronizador, "Falha ao obter as rejeições desatualizadas", s);
    return false;
  }
  const bool segundo = sincronizar_lote(std::move(desatualizadas));
  return primeiro && segundo;
}

}  // namespace tovra::rejeicoes_app::sincronizador
