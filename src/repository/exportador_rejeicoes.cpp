#include "repository/exportador_rejeicoes.h"

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/util/data_hora.h"
#include "db/connections.h"
#include "repository/entity/rejeicao_nfe.h"
#include "sql/chave_duplicada.h"
#include "velk/core/text_formatter.h"
#include "velk/core/version.h"
#include "velk/erp/version.h"
#include "velk/log/logger.h"

namespace tovra::app::exportador_rejeicoes {

namespace {

using repository::entity::rejeicao_nfe;
using velk::core::v6::result::stack;

const velk::log::v6::category& categoria() { return log::categoria::exportadorrejeicoes; }

std::string utf8(const QString& t) { return t.toStdString(); }

// Saves read again after another write came first at most this often.
constexpr int tentativas = 5;

// Reads the key's row, has `aplicar` turn it (none when the key has no row)
// into the record to save, or into none to stop (having logged why), and
// saves what it changed. When another write came first (another thread of
// the server, the exporter's mark or its withdrawal of the row) the row is
// read again and the change made on what is stored, so neither is lost.
// `erro` logs a failure with its stack; true when saved.
template <class Aplicar, class Erro>
bool gravar(TOVRA::Sql::Database& db, const QString& chave, const char* falha_leitura, Aplicar&& aplicar, Erro&& erro) {
  stack s;
  for (int tentativa = 1;; ++tentativa) {
    auto lida = rejeicao_nfe::obter_por_chave(db, chave, rejeicao_nfe::servico::autorizacao, s);
    if (s.failed()) {
      erro(falha_leitura, s);
      return false;
    }
    velk::core::v6::optional<rejeicao_nfe> registro = aplicar(std::move(lida));
    if (!registro) return false;
    const std::uint64_t id = registro->get_id();
    const std::uint64_t versao = registro->get_versao_registro();
    const auto g = registro->salvar_transicao(db, s);
    if (g == rejeicao_nfe::gravacao::gravada) return true;
    // A row the same key got from another thread meanwhile is one more write that came first.
    const bool outra_primeiro = g != rejeicao_nfe::gravacao::falhou || (id == 0 && ::tovra::sql::chave_duplicada(s));
    if (!outra_primeiro || tentativa == tentativas) {
      if (g != rejeicao_nfe::gravacao::falhou) {
        velk::core::v6::result::push<rejeicao_nfe::status_category, 1>(s, id, versao);
      }
      erro("Falha ao salvar rejeição no banco de dados", s);
      return false;
    }
    s.reset();
  }
}

}  // namespace

QString webservice_id(const QString& chave) {
  return chave.mid(6, 14) + chave.mid(20, 2) + chave.mid(22, 3) + chave.mid(25, 9);
}

std::string info_app() {
  return std::string("tovra/2.13.1 ") + "velk-base/6.0.0 (" + "rt: " + velk::core::v6::get_version_string() + ") " +
         "velk-erp/10.0.1 (" + "rt: " + velk::erp::v10::get_version_string() + ")";
}

void registrar(const repository::entity::empresa& empresa, const QString& chave, int codigo_status,
               const QString& motivo, const velk::core::v6::datetime& data,
               velk::erp::v10::erfb::nfe::versao versao_layout, TOVRA::Sql::Database* da_chamada) {
  const std::string texto_chave = utf8(chave);
  const auto cnpj = empresa.get_cnpj();
  TOVRA::Sql::Error erro;
  auto& db = database::retomar_conexao(database::banco::principal, da_chamada, erro);
  if (erro.hasError()) {
    log::error_sql_chave_cnpj(categoria(), "Falha ao conectar com o banco de dados", erro, texto_chave, cnpj);
    return;
  }
  const QDateTime instante = util::converter_para_qdatetime(data);
  const auto aplicar = [&](velk::core::v6::optional<rejeicao_nfe> lida) -> velk::core::v6::optional<rejeicao_nfe> {
    velk::core::v6::optional<rejeicao_nfe> registro;
    if (lida) {
      if (lida->get_idempresa() != empresa.get_id() || lida->get_chave_acesso() != chave ||
          lida->get_servico() != rejeicao_nfe::servico::autorizacao) {
        log::error_stack_chave_cnpj(categoria(), "Rejeição com informações inconsistentes. Ignorando.", stack{},
                                    texto_chave, cnpj);
        return {};
      }
      registro = std::move(lida);
      registro->set_codigo_status(codigo_status);
      registro->set_motivo(motivo);
      registro->set_data_rejeicao(instante);
      registro->set_versao_layout(versao_layout);
    } else {
      if (chave.size() != 44) {
        log::error_stack_chave_cnpj(categoria(), "Uma chave inválida foi informada para a rejeição.", stack{},
                                    texto_chave, cnpj);
        return {};
      }
      registro.emplace(empresa, chave, codigo_status, motivo, instante, versao_layout,
                       rejeicao_nfe::servico::autorizacao, webservice_id(chave));
    }
    registro->set_info_app(QString::fromStdString(info_app()));
    return registro;
  };
  const auto falha = [&](const char* mensagem, const stack& pilha) {
    log::error_stack_chave_cnpj(categoria(), mensagem, pilha, texto_chave, cnpj);
  };
  if (!gravar(db, chave, "Falha ao carregar rejeição do banco de dados", aplicar, falha)) return;
  auto linha = velk::log::v6::information(
      categoria(), velk::core::v6::text_formatter::format(
                       "Rejeição de autorização com a chave {0} adicionada/atualizada.", texto_chave));
  log::add_cnpj(linha, cnpj);
  log::add_chave(linha, texto_chave);
  linha << velk::log::v6::flush;
}

void marcar_exclusao(const QString& chave, TOVRA::Sql::Database* da_chamada) {
  const std::string texto_chave = utf8(chave);
  TOVRA::Sql::Error erro;
  auto& db = database::retomar_conexao(database::banco::principal, da_chamada, erro);
  if (erro.hasError()) {
    log::error_sql_chave(categoria(), "Falha ao conectar com o banco de dados", erro, texto_chave);
    return;
  }
  const auto aplicar = [](velk::core::v6::optional<rejeicao_nfe> lida) {
    if (lida) {
      lida->set_codigo_status(velk::core::v6::nullopt);
      lida->set_motivo(velk::core::v6::nullopt);
      lida->set_data_rejeicao(velk::core::v6::nullopt);
    }
    return lida;
  };
  const auto falha = [&](const char* mensagem, const stack& pilha) {
    log::error_stack_chave(categoria(), mensagem, pilha, texto_chave);
  };
  if (!gravar(db, chave, "Falha ao carregar rejeição do banco de dadas", aplicar, falha)) return;
  auto linha = velk::log::v6::information(
      categoria(), velk::core::v6::text_formatter::format(
                       "Rejeição de autorização com a chave {0} marcada para exclusão.", texto_chave));
  log::add_chave(linha, texto_chave);
  linha << velk::log::v6::flush;
}

}  // namespace tovra::app::exportador_rejeicoes
