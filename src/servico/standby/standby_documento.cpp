#include "servico/standby/standby_documento.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/geral_result_category.h"
#include "db/connections.h"
#include "repository/entity/rejeicao_nfe.h"
#include "servico/relogio.h"
#include "sql/error_kind.h"
#include "sql/retry.h"
#include "velk/core/text_formatter.h"
#include "velk/log/logger.h"
#include "velk/xml/document.h"

namespace tovra::app {

namespace {

using repository::entity::documento_eletronico;
using velk::core::v6::result::stack;
using situacao = documento_eletronico::situacao;

const velk::log::v6::category& categoria() { return log::categoria::standby_documento; }

// The registry's own failure goes on top of what the caller's stack holds,
// so a failure the caller is already reporting is kept beneath it.
template <int Codigo>
void acrescentar(stack& s, const TOVRA::Sql::Error& erro) {
  velk::core::v6::result::push<status::geral_result_category, Codigo>(s, erro);
}

std::string texto_chave(const documento_eletronico& d) { return d.get_chave().toStdString(); }

// The standby rows of the key (one service, or all of them). The key is
// bound, never put into the text.
TOVRA::Sql::Result selecionar(TOVRA::Sql::Database& db, const documento_eletronico& d, const servico_receita* servico,
                              TOVRA::Sql::Error& erro) {
  auto st = db.prepare(servico ? QStringLiteral("SELECT id FROM standby_documento_eletronico WHERE chave = :chave "
                                                "AND servico = :servico")
                               : QStringLiteral("SELECT id FROM standby_documento_eletronico WHERE chave = :chave"),
                       erro);
  if (erro.hasError() || !st.bindValue(QStringLiteral(":chave"), d.get_chave(), erro)) return {};
  if (servico &&
      !st.bindValue(QStringLiteral(":servico"), static_cast<std::int32_t>(codigo_servico_receita(*servico)), erro)) {
    return {};
  }
  return st.execute(erro);
}

// The id of the first row, 0 when there is none; false when reading failed.
bool ler_id(TOVRA::Sql::Database& db, const documento_eletronico& d, const servico_receita* servico, std::uint64_t& id,
            TOVRA::Sql::Error& erro) {
  id = 0;
  auto r = selecionar(db, d, servico, erro);
  if (erro.hasError()) return false;
  if (r.next(erro)) id = r.row().value(QStringLiteral("id")).toULongLong();
  return !erro.hasError();
}

// Undoes a half-done change; its own failure is only logged.
void desfazer(TOVRA::Sql::Database& db, const documento_eletronico& d) {
  stack s;
  db.exec(QStringLiteral("ROLLBACK"), s);
  if (!s.failed()) return;
  const std::string chave = texto_chave(d);
  auto linha = velk::log::v6::critical(categoria(), "Erro ao realizar rollback das alterações no documento {0}", chave);
  log::add_chave(linha, chave);
  linha << velk::log::v6::flush;
}

// What became of one change of the registry.
enum class mudanca { gravada, sem_mudanca, prevaleceu, falhou };

// Saves the situation as a transition from the one the document was read
// with and commits, on the transaction's own stack; on failure logs the
// step, puts its items on the caller's stack and rolls back. When another
// operation stored the document since it was read, its row stands: the
// change is rolled back and the document holds the stored row.
mudanca salvar_e_confirmar(TOVRA::Sql::Database& db, documento_eletronico& d, bool salvar, stack& s) {
  using gravacao = documento_eletronico::gravacao;
  stack propria;
  const std::string chave = texto_chave(d);
  const gravacao g = salvar ? d.salvar_transicao(db, propria) : gravacao::gravada;
  if (g == gravacao::prevaleceu) {
    desfazer(db, d);
    return mudanca::prevaleceu;
  }
  if (g != gravacao::gravada || propria.failed()) {
    log::error_stack_chave(
        categoria(),
        velk::core::v6::text_formatter::format("Falha ao alterar situação do documento {0} no banco de dados", chave),
        propria, chave);
  } else {
    db.exec(QStringLiteral("COMMIT"), propria);
    if (!propria.failed()) return mudanca::gravada;
    log::error_stack_chave(categoria(), "Falha ao commitar alterações no banco de dados", propria, chave);
  }
  s.append(propria);
  desfazer(db, d);
  return mudanca::falhou;
}

bool iniciar_transacao(TOVRA::Sql::Database& db, stack& s) {
  stack propria;
  db.exec(QStringLiteral("START TRANSACTION"), propria);
  if (!propria.failed()) return true;
  s.append(propria);
  return false;
}

bool limite_atingido(servico_receita servico, int codigo_status, std::uint16_t quantidade) {
  if (codigo_status == 225) return quantidade >= 2;
  if (codigo_status == 656) return true;
  return quantidade >= (servico == servico_receita::recepcao_evento ? 3 : 5);
}

// An SQL failure of the registry's own statements: with a conflict, the SQL
// item goes beneath the registry's so that the repetition sees it.
template <int Codigo>
void acrescentar_sql(stack& s, const TOVRA::Sql::Error& erro) {
  if (TOVRA::Sql::errorKind(erro) == TOVRA::Sql::ErrorKind::Conflict) s.append(tovra::sql::to_result_stack(erro));
  acrescentar<Codigo>(s, erro);
}

// The standby row and the document's situation, in one transaction; rolled
// back on failure (on the stack) and when another operation stored the
// document since it was read.
mudanca gravar_habilitacao(TOVRA::Sql::Database& db, documento_eletronico& documento, servico_receita servico,
                           int codigo_status, stack& s) {
  if (!iniciar_transacao(db, s)) return mudanca::falhou;
  TOVRA::Sql::Error erro;
  auto st = db.prepare(QStringLiteral("INSERT INTO standby_documento_eletronico (chave, servico, codigo_status) "
                                      "VALUES (:chave, :servico, :codigo_status)"),
                       erro);
  if (!erro.hasError() && st.bindValue(QStringLiteral(":chave"), documento.get_chave(), erro) &&
      st.bindValue(QStringLiteral(":servico"), static_cast<std::int32_t>(codigo_servico_receita(servico)), erro) &&
      st.bindValue(QStringLiteral(":codigo_status"), static_cast<std::int32_t>(codigo_status), erro)) {
    st.execute(erro);
  }
  if (erro.hasError()) {
    acrescentar_sql<1>(s, erro);
    desfazer(db, documento);
    return mudanca::falhou;
  }
  documento.set_situacao(situacao::standby);
  return salvar_e_confirmar(db, documento, true, s);
}

// Whether the answer stored beside the document's authorisation protocol
// is a denial (110, 301 to 303).
bool resposta_denegada(const documento_eletronico& d) {
  TOVRA::Sql::Error erro;
  auto& xml = database::obter_conexao_xml(erro);
  if (erro.hasError()) return false;
  stack s;
  TOVRA::Sql::ByteVector envio, resposta;
  if (!documento_eletronico::obter_xml_autorizacao(xml, d.get_chave(), envio, resposta, s) || resposta.empty())
    return false;
  velk::xml::v6::document protocolo;
  if (!protocolo.load(velk::core::v6::byte_array(resposta.data(), resposta.size()), s) || s.failed()) return false;
  const auto* raiz = protocolo.get_root_element();
  const auto* cstat = raiz != nullptr ? raiz->find_path({"infProt", "cStat"}) : nullptr;
  if (cstat == nullptr) return false;
  const std::string codigo = cstat->get_text();
  return codigo == "110" || codigo == "301" || codigo == "302" || codigo == "303";
}

// The situation a document leaves its standby for: the one it had before,
// as everything stored tells it. A cancellation or an authorisation by its
// protocol, a denial by the stored answer's status; without a protocol a
// recorded rejection, a contingency document never sent (pending), or else
// a document still in doubt (received with its receipt, sent otherwise):
// never a rejection it did not have, which a discard would take.
situacao situacao_ao_sair(TOVRA::Sql::Database& db, const documento_eletronico& d, stack& s) {
  if (d.get_protocolo_cancelamento()) return situacao::cancelado;
  if (d.get_protocolo_autorizacao()) return resposta_denegada(d) ? situacao::denegado : situacao::autorizado;
  const auto rejeicao = repository::entity::rejeicao_nfe::obter_por_chave(
      db, d.get_chave(), repository::entity::rejeicao_nfe::servico::autorizacao, s);
  if (s.failed()) return situacao::standby;
  if (rejeicao.has_value() && rejeicao->get_codigo_status().has_value()) return situacao::rejeitado;
  if (d.get_numero_recibo()) return situacao::recebido;
  if (d.get_tipo_emissao() == documento_eletronico::tipo_emissao::contingencia_fs_da) return situacao::pendente;
  return situacao::enviado;
}

// Removes the standby row `id` (none for 0); the last one gives the
// document back the situation it had before (situacao_ao_sair), from the
// row as stored now: a switch-on that landed after this document was read
// is lifted too, never left in standby without its row. A document another
// operation stored since it was read keeps what it stored, and its standby
// row stays.
mudanca gravar_desabilitacao(TOVRA::Sql::Database& db, documento_eletronico& documento, std::uint64_t id, stack& s) {
  if (!iniciar_transacao(db, s)) return mudanca::falhou;
  TOVRA::Sql::Error erro;
  if (id != 0) {
    auto st = db.prepare(QStringLiteral("DELETE FROM standby_documento_eletronico WHERE id = :id"), erro);
    if (!erro.hasError() && st.bindValue(QStringLiteral(":id"), id, erro)) st.execute(erro);
  }
  std::uint64_t restante = 0;
  if (erro.hasError() || !ler_id(db, documento, nullptr, restante, erro)) {
    acrescentar_sql<1>(s, erro);
    desfazer(db, documento);
    return mudanca::falhou;
  }
  bool sair = false;
  if (restante == 0) {
    stack leitura;
    auto guardado = documento_eletronico::obter_por_chave(db, documento.get_chave(), leitura);
    if (leitura.failed()) {
      s.append(leitura);
      desfazer(db, documento);
      return mudanca::falhou;
    }
    if (guardado.has_value()) {
      documento = std::move(*guardado);
      sair = documento.get_situacao() == situacao::standby;
    }
  }
  if (sair) {
    const situacao anterior = situacao_ao_sair(db, documento, s);
    if (s.failed()) {
      desfazer(db, documento);
      return mudanca::falhou;
    }
    documento.set_situacao(anterior);
  }
  if (id == 0 && !sair) {
    desfazer(db, documento);
    return mudanca::sem_mudanca;
  }
  return salvar_e_confirmar(db, documento, sair, s);
}

// The service's standby row of the key, read inside a change; false with
// the failure on the change's stack.
bool ler_id_na_mudanca(TOVRA::Sql::Database& db, const documento_eletronico& d, servico_receita servico,
                       std::uint64_t& id, stack& s) {
  TOVRA::Sql::Error leitura;
  if (ler_id(db, d, &servico, id, leitura)) return true;
  acrescentar_sql<1>(s, leitura);
  return false;
}

// One change of the registry, its look-up included, run again when the
// database refused it for a conflict (a server on another node of a cluster
// changed the same rows); each run starts from the document as the caller
// read it, so that a run undone leaves nothing of its own behind. A change
// that failed leaves the document as its last run did; its failure goes on
// top of what the caller's stack holds.
mudanca mudar_repetindo(TOVRA::Sql::Database& db, documento_eletronico& documento,
                        const std::function<mudanca(stack&)>& corpo, stack& s) {
  const documento_eletronico lido = documento;
  mudanca m = mudanca::falhou;
  stack propria;
  const bool ok = ::tovra::sql::repetir_em_conflito(
      db, "standby_documento_eletronico",
      [&](stack& p) {
        documento = lido;
        m = corpo(p);
      },
      propria);
  if (!ok) {
    s.append(propria);
    return mudanca::falhou;
  }
  return m;
}

// The standby row and the situation, unless the row is there already;
// the counters are left to the caller.
mudanca gravar_standby(documento_eletronico& documento, servico_receita servico, int codigo_status, stack& s) {
  TOVRA::Sql::Error erro;
  auto& db = database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    acrescentar<2>(s, erro);
    return mudanca::falhou;
  }
  return mudar_repetindo(
      db, documento,
      [&](stack& p) {
        std::uint64_t id = 0;
        if (!ler_id_na_mudanca(db, documento, servico, id, p)) return mudanca::falhou;
        if (id != 0) {
          const std::string chave = texto_chave(documento);
          auto linha = velk::log::v6::warning(categoria(), "standby já habilitado para o documento {0}", chave);
          log::add_chave(linha, chave);
          linha << velk::log::v6::flush;
          return mudanca::sem_mudanca;
        }
        return gravar_habilitacao(db, documento, servico, codigo_status, p);
      },
      s);
}

// The situation another operation stored since the document was read does
// not allow the change asked for: the document holds it now.
void recusar_situacao(const documento_eletronico& documento, stack& s) {
  velk::core::v6::result::push<servico::status::geral_result_category, 7>(s, documento.get_situacao(),
                                                                          std::string_view());
}

}  // namespace

standby_documento& standby_documento::instancia() {
  static standby_documento registro;
  return registro;
}

std::string standby_documento::montar_chave(const documento_eletronico& documento, servico_receita servico) {
  return documento.get_chave().toStdString() + "-" + std::string(nome_servico_receita(servico));
}

void standby_documento::registrar_falha(documento_eletronico& documento, servico_receita servico, int codigo_status,
                                        stack& s, std::optional<int> codigo_comum) {
  const std::string chave = montar_chave(documento, servico);
  // Counted under the mutex; at the threshold the key's entries are taken
  // out, so that this thread alone writes the standby while others count
  // anew, and the database work runs with the mutex released.
  std::vector<falha> tomadas;
  std::uint64_t zeradas_antes = 0;
  {
    std::lock_guard lock(mutex_);
    // One more failure of the code; the first one only makes its entry.
    auto contar = [&](int codigo) {
      auto [inicio, fim] = falhas.equal_range(chave);
      auto it = std::find_if(inicio, fim, [&](const auto& par) { return par.second.codigo_status == codigo; });
      if (it == fim) {
        falhas.emplace(chave, falha{codigo, 1, servico::relogio::agora_datetime()});
        return false;
      }
      falha& f = it->second;
      if (f.quantidade < std::numeric_limits<std::uint16_t>::max()) ++f.quantidade;
      f.data_ultima = servico::relogio::agora_datetime();
      return limite_atingido(servico, codigo, f.quantidade);
    };
    const bool proprio = contar(codigo_status);
    const bool comum = codigo_comum.has_value() && *codigo_comum != codigo_status && contar(*codigo_comum);
    if (!proprio && !comum) return;
    auto [inicio, fim] = falhas.equal_range(chave);
    for (auto it = inicio; it != fim; ++it) tomadas.push_back(it->second);
    falhas.erase(inicio, fim);
    em_gravacao& g = gravando_[chave];
    ++g.escritores;
    zeradas_antes = g.zeradas;
  }

  const std::string nome(nome_servico_receita(servico));
  const std::string chave_acesso = texto_chave(documento);
  auto linha = velk::log::v6::information(
      categoria(), "Habilitando standby de {0} da nota {1} devido à quantidade de falhas sucessivas", nome,
      chave_acesso);
  log::add_chave(linha, chave_acesso);
  linha.add_argument("servico", nome);
  linha << velk::log::v6::flush;
  const bool ligado = gravar_standby(documento, servico, codigo_status, s) == mudanca::gravada;

  std::lock_guard lock(mutex_);
  const auto g = gravando_.find(chave);
  const bool zerada = g->second.zeradas != zeradas_antes;
  if (--g->second.escritores == 0) gravando_.erase(g);
  // Not switched on: the counts go back, added to what was counted meanwhile,
  // and the next failure of the code tries again; unless a success forgot
  // the key's counts meanwhile, after which counting starts anew.
  if (ligado || zerada) return;
  for (const falha& tomada : tomadas) {
    auto [inicio, fim] = falhas.equal_range(chave);
    auto it =
        std::find_if(inicio, fim, [&](const auto& par) { return par.second.codigo_status == tomada.codigo_status; });
    if (it == fim) {
      falhas.emplace(chave, tomada);
      continue;
    }
    falha& f = it->second;
    const std::uint32_t soma = std::uint32_t{f.quantidade} + tomada.quantidade;
    f.quantidade = static_cast<std::uint16_t>(std::min<std::uint32_t>(soma, std::numeric_limits<std::uint16_t>::max()));
  }
}

void standby_documento::zerar_falhas(const documento_eletronico& documento, servico_receita servico) {
  const std::string chave = montar_chave(documento, servico);
  std::lock_guard lock(mutex_);
  falhas.erase(chave);
  if (const auto g = gravando_.find(chave); g != gravando_.end()) ++g->second.zeradas;
}

bool standby_documento::em_standby(const documento_eletronico& documento, servico_receita servico,
                                   TOVRA::Sql::Database* da_chamada) const {
  const std::string chave = texto_chave(documento);
  TOVRA::Sql::Error erro;
  auto& db = database::retomar_conexao(database::banco::principal, da_chamada, erro);
  if (erro.hasError()) {
    log::error_sql_chave(categoria(), "Falha ao conectar ao banco de dados", erro, chave);
    return false;
  }
  auto r = selecionar(db, documento, &servico, erro);
  if (erro.hasError()) {
    log::error_sql_chave(
        categoria(), velk::core::v6::text_formatter::format("Falha ao obter documento {0} no banco de dados", chave),
        erro, chave);
    return false;
  }
  TOVRA::Sql::Error leitura;
  return r.next(leitura);
}

void standby_documento::habilitar(documento_eletronico& documento, servico_receita servico, int codigo_status,
                                  stack& s) {
  const mudanca m = gravar_standby(documento, servico, codigo_status, s);
  if (m == mudanca::gravada) zerar_falhas(documento, servico);
  if (m == mudanca::prevaleceu) recusar_situacao(documento, s);
}

void standby_documento::desabilitar(documento_eletronico& documento, servico_receita servico, stack& s) {
  TOVRA::Sql::Error erro;
  auto& db = database::obter_conexao_principal(erro);
  if (erro.hasError()) return acrescentar<2>(s, erro);
  const mudanca m = mudar_repetindo(
      db, documento,
      [&](stack& p) {
        std::uint64_t id = 0;
        if (!ler_id_na_mudanca(db, documento, servico, id, p)) return mudanca::falhou;
        // No row of the service: a document left in standby with no row
        // of any service leaves it all the same.
        if (id == 0 && documento.get_situacao() != situacao::standby) return mudanca::sem_mudanca;
        return gravar_desabilitacao(db, documento, id, p);
      },
      s);
  if (m == mudanca::gravada) zerar_falhas(documento, servico);
  if (m == mudanca::prevaleceu) recusar_situacao(documento, s);
}

void standby_documento::expurgar() {
  std::lock_guard lock(mutex_);
  for (auto it = falhas.begin(); it != falhas.end();) {
    const std::int64_t agora = servico::relogio::agora_ms();
    if (it->second.data_ultima.to_milliseconds_since_epoch() + idade_expurgo_ms < agora) {
      it = falhas.erase(it);
    } else {
      ++it;
    }
  }
}

std::uint16_t standby_documento::quantidade_falhas(const documento_eletronico& documento, servico_receita servico,
                                                   int codigo_status) const {
  std::lock_guard lock(mutex_);
  auto [inicio, fim] = falhas.equal_range(montar_chave(documento, servico));
  for (auto it = inicio; it != fim; ++it) {
    if (it->second.codigo_status == codigo_status) return it->second.quantidade;
  }
  return 0;
}

}  // namespace tovra::app
