#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <utility>

#include "app/chamada/aviso_periodico.h"
#include "app/configuracoes.h"
#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/geral_result_category.h"
#include "db/connections.h"
#include "repository/entity/email.h"
#include "repository/entity/empresa.h"
#include "repository/entity/impressao.h"
#include "repository/entity/detail/reivindicacao.h"
#include "servico/impressao/assentamento.h"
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

// Print-service clients poll without a pause, a thousand times a second and
// more: a poll that cannot reach the database writes its line at most once
// per 10 s, with the polls that failed so since the line before.
struct sem_banco {
  TOVRA::Sql::Error erro;
  void escrever(std::size_t falhas) const {
    auto linha = vlog::error(categoria(), "Falha ao conectar com o banco de dados");
    log::add_sql_error(linha, erro);
    linha.add_argument("chamadas_com_falha", std::to_string(falhas));
    linha << vlog::flush;
  }
};

void avisar_sem_banco(const TOVRA::Sql::Error& erro) {
  // Never destroyed: a poll may still fail while the process ends.
  static auto* const aviso = new tovra::app::chamada::aviso_periodico<sem_banco>();
  aviso->contar(sem_banco{erro});
}

// When the claim of a reply lapses by itself, on this host's clock: the
// database stamped it a moment after the call began.
std::chrono::steady_clock::time_point prazo_da_reivindicacao(const resposta::conectar_print_service& r) {
  return r.reivindicada_em + app::obter_validade_reivindicacao();
}

detail::assentamento assentamento_da_resposta(const resposta::conectar_print_service& r, bool entregue) {
  return {QString::fromStdString(r.token_reivindicacao), r.ids_emails, r.ids_impressoes, entregue,
          prazo_da_reivindicacao(r)};
}

// One call's state: the reply being built and the documents already loaded
// (with whether each holds a cancellation).
class atendimento {
 public:
  atendimento(const requisicao::conectar_print_service& r, TOVRA::Sql::Database& db) : req_(r), db_(db) {
    out_.token_reivindicacao = entity::detail::token_reivindicacao().toStdString();
    out_.reivindicada_em = std::chrono::steady_clock::now();
  }

  bool servir(stack& s) {
    for (const auto& cnpj : req_.lista_cnpj) {
      if (!servir_empresa(cnpj, s)) return false;
    }
    return true;
  }

  resposta::conectar_print_service& resposta() { return out_; }

  // Gives rows of this call's claim back to the queue; a failure is logged,
  // the call's stack keeps its own.
  void devolver(std::vector<std::uint64_t> emails, std::vector<std::uint64_t> impressoes) const {
    stack s;
    if (!detail::assentar({token(), std::move(emails), std::move(impressoes), false, prazo_da_reivindicacao(out_)}, s))
      log::error_stack(categoria(), "Falha ao devolver emails e impressões à fila", s);
  }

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

  // The claimed rows stay held by the reply's claim; those whose document
  // could not be loaded go back to pending at once.
  bool servir_emails(const entity::empresa& empresa, const velk::erp::v10::cnpj& cnpj, stack& s) {
    std::vector<std::uint64_t> incertos;
    const auto emails = entity::email::listar_pendentes(db_, entity::email::situacao::pendente, empresa.get_id(),
                                                        req_.suporta_fsda, token(), incertos, s);
    if (s.failed()) {
      out_.ids_emails.insert(out_.ids_emails.end(), incertos.begin(), incertos.end());
      log::error_stack_chave_cnpj(categoria(), "Falha ao obter emails do banco de dados", s, "", cnpj);
      return false;
    }
    const auto pendentes = atender_emails(emails, cnpj, s);
    for (const auto& e : emails) {
      if (std::find(pendentes.begin(), pendentes.end(), e.get_id()) == pendentes.end())
        out_.ids_emails.push_back(e.get_id());
    }
    devolver(pendentes, {});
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
    std::vector<std::uint64_t> incertos;
    const auto jobs = entity::impressao::listar_pendentes(db_, entity::impressao::situacao::pendente, empresa.get_id(),
                                                          nomes, req_.suporta_fsda, token(), incertos, s);
    if (s.failed()) {
      out_.ids_impressoes.insert(out_.ids_impressoes.end(), incertos.begin(), incertos.end());
      log::error_stack_chave_cnpj(categoria(), "Falha ao obter impressões do banco de dados", s, "", cnpj);
      return false;
    }
    const auto pendentes = atender_impressoes(jobs, cnpj, s);
    for (const auto& j : jobs) {
      if (std::find(pendentes.begin(), pendentes.end(), j.get_id()) == pendentes.end())
        out_.ids_impressoes.push_back(j.get_id());
    }
    devolver({}, pendentes);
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

  QString token() const { return QString::fromStdString(out_.token_reivindicacao); }

  const requisicao::conectar_print_service& req_;
  TOVRA::Sql::Database& db_;
  resposta::conectar_print_service out_;
  std::vector<std::pair<std::string, bool>> carregados_;
};

}  // namespace

resposta::conectar_print_service conectar_print_service(const requisicao::conectar_print_service& requisicao,
                                                        stack& s) {
  TOVRA::Sql::Error erro;
  auto& db = app::database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    detail::substituir<app::status::geral_result_category, 2>(s, erro);
    avisar_sem_banco(erro);
    return {};
  }
  atendimento a(requisicao, db);
  if (!a.servir(s)) {
    // Rows claimed for the companies before the failure go back to pending.
    a.devolver(a.resposta().ids_emails, a.resposta().ids_impressoes);
    return {};
  }
  return std::move(a.resposta());
}

bool confirmar_print_service(const resposta::conectar_print_service& resposta, stack& s) {
  if (detail::assentar(assentamento_da_resposta(resposta, true), s)) return true;
  log::error_stack(categoria(), "Falha ao confirmar a entrega de emails e impressões", s);
  return false;
}

bool liberar_print_service(const resposta::conectar_print_service& resposta, stack& s) {
  return detail::assentar(assentamento_da_resposta(resposta, false), s);
}

void encerrar_print_service() { detail::encerrar_assentamentos(); }

}  // namespace tovra::app::servico
