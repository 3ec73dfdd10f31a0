#include <QStringList>

#include <algorithm>
#include <string>
#include <utility>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/geral_result_category.h"
#include "db/connections.h"
#include "repository/entity/email.h"
#include "repository/entity/empresa.h"
#include "repository/entity/impressao.h"
#include "servico/impressao/impressao.h"
#include "servico/xml/comum.h"
#include "velk/core/converter_result_category.h"
#include "velk/core/text_formatter.h"
#include "velk/log/logger.h"

namespace tovra::app::servico {

namespace {

namespace core = velk::core::v6;
namespace entity = tovra::repository::entity;
namespace vlog = velk::log::v6;
using core::text_formatter;
using core::result::push;
using core::result::stack;

const vlog::category& categoria() { return log::categoria::servico_conectarprintservice; }

const char* texto_bool(bool v) { return v ? "true" : "false"; }

// One call's state: the reply being built and the documents already loaded
// (with whether each holds a cancellation).
class atendimento {
 public:
  atendimento(const requisicao::conectar_print_service& r, TOVRA::Sql::Database& db) : req_(r), db_(db) {}

  bool servir(stack& s) {
    for (const auto& cnpj : req_.lista_cnpj) {
      if (!servir_empresa(cnpj, s)) return false;
    }
    return true;
  }

  resposta::conectar_print_service& resposta() { return out_; }

 private:
  bool servir_empresa(const velk::erp::v10::cnpj& cnpj, stack& s) {
    const auto empresa = detail::carregar_empresa(
        db_, cnpj, categoria(),
        {"Falha ao carregar informações da empresa {0} do banco de dados", "Empresa {0} não cadastrada no servidor"},
        s);
    if (!empresa) return false;
    {
      auto linha = vlog::debug(
          categoria(),
          text_formatter::format("Informações da empresa {0} carregadas do banco de dados", cnpj.to_string()));
      log::add_cnpj(linha, cnpj);
      linha.add_argument("printservice_id", req_.unique_id);
      linha << vlog::flush;
    }
    // The database stamps the change in UTC; the client gets that date and
    // time, a mark to compare with the one it saw last.
    const QDateTime alteracao = empresa->get_data_alteracao().toUTC();
    out_.empresa_data_alteracao.push_back({cnpj, alteracao.date(), alteracao.time()});
    if (req_.printer_requisitar_email && !servir_emails(*empresa, cnpj, s)) return false;
    if (req_.printer_requisitar_impressao && !servir_impressoes(*empresa, cnpj, s)) return false;
    return true;
  }

  enum class carga { carregado, ausente, falhou };

  // Loads the key's document once per call. A key without a document is
  // ausente: its row is consumed and the key goes to the caller's error
  // list. Any other failure (a database away for a moment, a cancelled row
  // whose cancellation XML is missing) is falhou: the row stays pending for
  // the next poll. The stack is reset either way.
  carga carregar(const std::string& chave, const velk::erp::v10::cnpj& cnpj, bool& cancelado, stack& s) {
    const auto it =
        std::find_if(carregados_.begin(), carregados_.end(), [&chave](const auto& par) { return par.first == chave; });
    if (it != carregados_.end()) {
      cancelado = it->second;
      return carga::carregado;
    }
    auto documento = detail::carregar_xmls_print_service(db_, chave, cnpj, s);
    if (s.failed()) {
      const bool ausente =
          &s.current().get_category() == &status::geral_result_category::instance() && s.current().get_value() == 6;
      s.reset();
      return ausente ? carga::ausente : carga::falhou;
    }
    // The loader hands out a cancellation only for a cancelled row, and a
    // cancelled row only with it.
    cancelado = !documento.xml_cancelamento.empty();
    carregados_.emplace_back(chave, cancelado);
    out_.documento_eletronico_printer.push_back(std::move(documento));
    return carga::carregado;
  }

  // The claimed rows are served before they are marked sent: a row whose
  // document could not be loaded stays pending for the next poll.
  bool servir_emails(const entity::empresa& empresa, const velk::erp::v10::cnpj& cnpj, stack& s) {
    const auto servidos = entity::email::listar_pendentes(
        db_, entity::email::situacao::pendente, empresa.get_id(), req_.suporta_fsda,
        [&](const std::vector<entity::email>& emails) { return atender_emails(emails, cnpj, s); }, s);
    if (s.failed()) {
      log::error_stack_chave_cnpj(categoria(), "Falha ao obter emails do banco de dados", s, "", cnpj);
      return false;
    }
    for (const auto& e : servidos) out_.ids_emails.push_back(e.get_id());
    return true;
  }

  // The ids of the rows left pending.
  std::vector<std::uint64_t> atender_emails(const std::vector<entity::email>& emails, const velk::erp::v10::cnpj& cnpj,
                                            stack& s) {
    std::vector<std::uint64_t> pendentes;
    {
      auto linha =
          vlog::debug(categoria(), text_formatter::format("{0} emails da empresa {1} carregados do banco de dados",
                                                          emails.size(), cnpj.to_string()));
      log::add_cnpj(linha, cnpj);
      linha.add_argument("printservice_id", req_.unique_id);
      linha << vlog::flush;
    }
    using tipo = entity::email::tipo_documento;
    for (const auto& e : emails) {
      std::string chave;
      const bool escrita = core::to_text(e.get_chave(), chave);
      {
        auto linha = vlog::debug(
            categoria(), text_formatter::format("Iniciando processamento de email do documento {0}", e.get_chave()));
        log::add_cnpj(linha, cnpj);
        linha.add_argument("chave", chave);
        linha.add_argument("destinatario", e.get_destinatario());
        linha.add_argument("cc", e.get_cc());
        linha.add_argument("cco", e.get_cco());
        linha.add_argument("anexar_danfe", texto_bool(e.get_anexodanfe()));
        linha.add_argument("prioridade", std::to_string(e.get_prioridade()));
        linha.add_argument("tipo_documento", std::to_string(static_cast<unsigned>(e.get_tipo_documento())));
        linha.add_argument("printservice_id", req_.unique_id);
        linha << vlog::flush;
      }
      if (!escrita) {
        push<core::converter_result_category, 2>(s);
        log::error_stack(categoria(), "Chave de acesso inválida", s);
        s.reset();
        out_.chaves_emails_erro.emplace_back("N/A");
        continue;
      }
      bool cancelado = false;
      const carga c = carregar(chave, cnpj, cancelado, s);
      if (c == carga::falhou) {
        pendentes.push_back(e.get_id());
        continue;
      }
      if (c == carga::ausente) {
        out_.chaves_emails_erro.push_back(chave);
        continue;
      }
      const resposta::dados_email_print_service dados{e.get_destinatario(), e.get_cc(), e.get_cco()};
      const resposta::email_print_service simples{chave, e.get_prioridade(), dados};
      const resposta::email_anexo_print_service anexo{chave, e.get_prioridade(),
                                                      static_cast<std::uint8_t>(e.get_anexodanfe() ? 1 : 2), dados};
      switch (e.get_tipo_documento()) {
        case tipo::autorizacao:
          if (cancelado)
            out_.email_cancelamento_documento_eletronico_printer.push_back(simples);
          else
            out_.email_autorizacao_documento_eletronico_printer.push_back(anexo);
          break;
        case tipo::carta_correcao:
          out_.email_carta_correcao_printer.push_back(simples);
          break;
        case tipo::fsda:
          if (cancelado)
            out_.email_cancelamento_documento_eletronico_printer.push_back(simples);
          else
            out_.email_fsda_documento_eletronico_printer.push_back(anexo);
          break;
        case tipo::nfce:
          out_.email_nfce_printer.push_back(simples);
          break;
      }
      finalizado("Processamento de email do documento {0} finalizado", chave, cnpj);
    }
    return pendentes;
  }

  bool servir_impressoes(const entity::empresa& empresa, const velk::erp::v10::cnpj& cnpj, stack& s) {
    QStringList nomes;
    for (const auto& n : req_.lista_impressora) nomes << QString::fromStdString(n);
    const auto servidos = entity::impressao::listar_pendentes(
        db_, entity::impressao::situacao::pendente, empresa.get_id(), nomes, req_.suporta_fsda,
        [&](const std::vector<entity::impressao>& jobs) { return atender_impressoes(jobs, cnpj, s); }, s);
    if (s.failed()) {
      log::error_stack_chave_cnpj(categoria(), "Falha ao obter impressões do banco de dados", s, "", cnpj);
      return false;
    }
    for (const auto& j : servidos) out_.ids_impressoes.push_back(j.get_id());
    return true;
  }

  // The ids of the jobs left pending.
  std::vector<std::uint64_t> atender_impressoes(const std::vector<entity::impressao>& jobs,
                                                const velk::erp::v10::cnpj& cnpj, stack& s) {
    std::vector<std::uint64_t> pendentes;
    {
      auto linha =
          vlog::debug(categoria(), text_formatter::format("{0} impressões da empresa {1} carregadas do banco de dados",
                                                          jobs.size(), cnpj.to_string()));
      log::add_cnpj(linha, cnpj);
      linha.add_argument("printservice_id", req_.unique_id);
      linha << vlog::flush;
    }
    using tipo = entity::impressao::tipo_documento;
    for (const auto& j : jobs) {
      const std::string chave = j.get_chave().toStdString();
      const auto impressora = j.get_impressora();
      {
        auto linha = vlog::debug(categoria(),
                                 text_formatter::format("Iniciando processamento de impressao d documento {0}", chave));
        log::add_cnpj(linha, cnpj);
        linha.add_argument("chave", chave);
        linha.add_argument("prioridade", std::to_string(j.get_prioridade()));
        if (impressora) linha.add_argument("impressora", impressora->toStdString());
        linha.add_argument("tipo_documento", std::to_string(static_cast<unsigned>(j.get_tipo_documento())));
        linha.add_argument("copias", std::to_string(j.get_copias()));
        linha.add_argument("printservice_id", req_.unique_id);
        linha << vlog::flush;
      }
      bool cancelado = false;
      const carga c = carregar(chave, cnpj, cancelado, s);
      if (c == carga::falhou) {
        pendentes.push_back(j.get_id());
        continue;
      }
      if (c == carga::ausente) {
        out_.chaves_impressoes_erro.push_back(chave);
        continue;
      }
      resposta::impressao_print_service entrada{chave, j.get_prioridade(), {}, j.get_copias()};
      if (impressora) entrada.nome_impressora = impressora->toStdString();
      switch (j.get_tipo_documento()) {
        case tipo::autorizacao:
          out_.impressao_autorizacao_documento_eletronico_printer.push_back(entrada);
          break;
        case tipo::carta_correcao:
          out_.impressao_carta_correcao_printer.push_back(entrada);
          break;
        case tipo::fsda:
          out_.impressao_fsda_documento_eletronico_printer.push_back(entrada);
          break;
      }
      finalizado("Processamento de impressao do documento {0} finalizado", chave, cnpj);
    }
    return pendentes;
  }

  void finalizado(const char* mensagem, const std::string& chave, const velk::erp::v10::cnpj& cnpj) {
    auto linha = vlog::debug(categoria(), text_formatter::format(mensagem, chave));
    log::add_cnpj(linha, cnpj);
    linha.add_argument("chave", chave);
    linha.add_argument("printservice_id", req_.unique_id);
    linha << vlog::flush;
  }

  const requisicao::conectar_print_service& req_;
  TOVRA::Sql::Database& db_;
  resposta::conectar_print_service out_;
  std::vector<std::pair<std::string, bool>> carregados_;
};

// Gives claimed rows back; a failure here is logged, the caller's stack
// keeps its own failure.
void devolver(TOVRA::Sql::Database& db, const resposta::conectar_print_service& r) {
  stack s;
  if (!entity::email::liberar(db, r.ids_emails, s) || !entity::impressao::liberar(db, r.ids_impressoes, s)) {
    log::error_stack(categoria(), "Falha ao devolver emails e impressões à fila", s);
  }
}

}  // namespace

resposta::conectar_print_service conectar_print_service(const requisicao::conectar_print_service& requisicao,
                                                        stack& s) {
  TOVRA::Sql::Error erro;
  auto& db = app::database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    detail::substituir<app::status::geral_result_category, 1>(s, erro);
    log::error_sql(categoria(), "Falha ao conectar com o banco de dados", erro);
    return {};
  }
  atendimento a(requisicao, db);
  if (!a.servir(s)) {
    // Rows claimed for the companies before the failure go back to pending.
    devolver(db, a.resposta());
    return {};
  }
  return std::move(a.resposta());
}

bool liberar_print_service(const resposta::conectar_print_service& resposta, stack& s) {
  TOVRA::Sql::Error erro;
  auto& db = app::database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    detail::substituir<app::status::geral_result_category, 2>(s, erro);
    log::error_sql(categoria(), "Falha ao conectar com o banco de dados", erro);
    return false;
  }
  return entity::email::liberar(db, resposta.ids_emails, s) &&
         entity::impressao::liberar(db, resposta.ids_impressoes, s);
}

}  // namespace tovra::app::servico
