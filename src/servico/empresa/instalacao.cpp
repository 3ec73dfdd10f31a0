#include <string>
#include <unordered_map>

#include "app/chamada/processadores.h"
#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/geral_result_category.h"
#include "app/servico/status/instalacao_result_category.h"
#include "app/status/geral_result_category.h"
#include "app/util/qstring_converter.h"
#include "db/connections.h"
#include "repository/entity/certificado.h"
#include "repository/entity/empresa.h"
#include "repository/entity/grupo.h"
#include "servico/empresa/comum.h"
#include "servico/empresa/empresa.h"
#include "sql/chave_duplicada.h"
#include "sql/error_kind.h"
#include "sql/retry.h"
#include "velk/core/text_formatter.h"
#include "velk/log/logger.h"

namespace tovra::app::servico {

namespace {

using velk::core::v6::text_formatter;
using velk::core::v6::result::stack;
namespace entity = repository::entity;

const auto& categoria = log::categoria::servico_instalacao;

// Rolls back unless committed; the rollback runs on a stack of its own.
class transacao {
 public:
  explicit transacao(TOVRA::Sql::Database& db) : db_(db) {}
  ~transacao() {
    if (!aberta_) return;
    stack local;
    db_.exec(QStringLiteral("ROLLBACK"), local);
  }
  transacao(const transacao&) = delete;
  transacao& operator=(const transacao&) = delete;

  bool iniciar(stack& s) {
    db_.exec(QStringLiteral("START TRANSACTION"), s);
    aberta_ = !s.failed();
    return aberta_;
  }
  bool confirmar(stack& s) {
    db_.exec(QStringLiteral("COMMIT"), s);
    if (s.failed()) return false;
    aberta_ = false;
    return true;
  }

 private:
  TOVRA::Sql::Database& db_;
  bool aberta_ = false;
};

// How a run of the registration ended.
enum class desfecho { feito, falhou, repetir };

// A refusal of the database for a conflict with another transaction: on a
// cluster, another node's registration of the same company or group,
// ordered first, met this one's rows at its certification or while it ran.
// The database rolled the whole transaction back.
bool conflito(const stack& s) { return tovra::sql::error_kind(s) == TOVRA::Sql::ErrorKind::Conflict; }

// A unique key that another registration filled first, the company's or its
// new group's, on this node or (found as a conflict) on another: what this
// run read is out of date, and only a new run can say which of the two it
// met (the company already registered, or a group to join).
bool outra_gravou_primeiro(const stack& s) { return tovra::sql::chave_duplicada(s) || conflito(s); }

// Steps 8 to 11 inside the transaction: the group (found or created), the
// company with its configuration and the certificate.
desfecho gravar(TOVRA::Sql::Database& db, const requisicao::instalacao& r, stack& s) {
  const std::string texto = r.cnpj.to_string();
  auto grupo = entity::grupo::obter_por_codigo(db, r.codigo_grupo, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(
        categoria, text_formatter::format("Falha ao carregar dados do grupo {0} do banco de dados", r.codigo_grupo), s,
        "", r.cnpj);
    return desfecho::falhou;
  }
  if (!grupo) {
    entity::grupo novo(r.codigo_grupo, r.nome_grupo);
    novo.set_token(r.token);
    if (!novo.inserir(db, s)) {
      if (outra_gravou_primeiro(s)) return desfecho::repetir;
      log::error_stack_chave_cnpj(categoria,
                                  text_formatter::format("Falha ao salvar grupo {0} no banco de dados", r.nome_grupo),
                                  s, "", r.cnpj);
      return desfecho::falhou;
    }
    grupo.emplace(novo);
  }

  entity::empresa empresa(*grupo, r.cnpj);
  empresa.set_ambiente(velk::erp::v10::erfb::ambiente::homologacao);
  empresa.set_email(r.email);
  empresa.set_fuso_horario(r.fuso);
  empresa.set_modo_emissao(velk::erp::v10::fiscal::tipo_emissao::normal);
  empresa.set_razao_social(r.razao_social);
  empresa.set_uf(r.uf);
  empresa.set_versao_documento(velk::erp::v10::erfb::nfe::versao::v4_00);
  if (!empresa.salvar_em_transacao(db, s)) {
    if (outra_gravou_primeiro(s)) return desfecho::repetir;
    log::error_stack_chave_cnpj(
        categoria, text_formatter::format("Falha ao salvar empresa {0} no banco de dados", texto), s, "", r.cnpj);
    return desfecho::falhou;
  }

  entity::certificado certificado(empresa);
  certificado.set_dados_pkcs12(velk::core::v6::byte_array(r.certificado.data(), r.certificado.size()));
  certificado.set_senha(r.senha_certificado.toUtf8().toStdString());
  if (!certificado.salvar(db, s)) {
    if (conflito(s)) return desfecho::repetir;
    log::error_stack_chave_cnpj(
        categoria, text_formatter::format("Falha ao salvar o certificado da empresa {0} no banco de dados", texto), s,
        "", r.cnpj);
    return desfecho::falhou;
  }
  return desfecho::feito;
}

// One run of the registration, from the company's lookup to the commit.
desfecho cadastrar(const requisicao::instalacao& r, stack& s) {
  const std::string texto = r.cnpj.to_string();
  TOVRA::Sql::Error erro;
  auto& db = database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    detail::substituir<app::status::geral_result_category, 2>(s, erro);
    log::error_sql_chave_cnpj(categoria, "Falha ao conectar com o banco de dados", erro, "", r.cnpj);
    return desfecho::falhou;
  }

  const auto existente = repository::entity::empresa::obter_por_cnpj(db, r.cnpj, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(
        categoria, text_formatter::format("Falha ao carregar empresa {0} do banco de dados", texto), s, "", r.cnpj);
    return desfecho::falhou;
  }
  if (existente) {
    detail::substituir<status::instalacao_result_category, 1>(s, r.cnpj);
    detail::erro_cnpj(categoria, text_formatter::format("Empresa {0} já cadastrada no servidor", texto), r.cnpj);
    return desfecho::falhou;
  }
  if (r.uf.isEmpty()) {
    const std::unordered_map<std::string, std::string> argumentos{
        {"nome_argumento", "uf"}, {"descricao_argumento", "UF da empresa a ser cadastrada"}};
    detail::substituir<status::geral_result_category, 8>(s, argumentos);
    detail::erro_cnpj(categoria, text_formatter::format("UF da empresa {0} não possui valor", texto), r.cnpj);
    return desfecho::falhou;
  }

  const velk::core::v6::byte_array dados(r.certificado.data(), r.certificado.size());
  if (!detail::abrir_certificado_novo(categoria, dados, r.senha_certificado.toUtf8().toStdString(), r.cnpj,
                                      "O certificado da empresa {0} está vencido.", s)) {
    return desfecho::falhou;
  }

  // One transaction, so that no company is left without its certificate.
  transacao t(db);
  if (!t.iniciar(s)) {
    log::error_stack_chave_cnpj(
        categoria, text_formatter::format("Falha ao salvar empresa {0} no banco de dados", texto), s, "", r.cnpj);
    return desfecho::falhou;
  }
  if (const auto d = gravar(db, r, s); d != desfecho::feito) return d;
  if (!t.confirmar(s)) {
    if (conflito(s)) return desfecho::repetir;
    log::error_stack_chave_cnpj(
        categoria, text_formatter::format("Falha ao salvar empresa {0} no banco de dados", texto), s, "", r.cnpj);
    return desfecho::falhou;
  }

  auto linha = velk::log::v6::information(categoria, "A empresa {0}({1}) foi cadastrada", texto, r.razao_social);
  log::add_cnpj(linha, r.cnpj);
  linha << velk::log::v6::flush;
  return desfecho::feito;
}

}  // namespace

// Registrations of one company, or of one new group, sent at once: the one
// that stores the row first goes on, and each other one, refused by the
// unique key (or, through another node of a cluster, by a conflict at its
// certification), runs again from its start once its transaction is rolled
// back, so that it answers what is stored ("A empresa já está cadastrada") or
// joins the group the other stored. Each run again follows another's commit,
// so the runs are few; one after a conflict waits a short random pause
// first, as every transaction repeated on a conflict does, so that two that
// met through a deadlock seldom meet again.
void instalacao(const requisicao::instalacao& r, stack& s) {
  for (int execucao = 1;; ++execucao) {
    if (cadastrar(r, s) != desfecho::repetir) return;
    if (execucao == tovra::sql::tentativas_conflito) {
      log::error_stack_chave_cnpj(
          categoria, text_formatter::format("Falha ao salvar empresa {0} no banco de dados", r.cnpj.to_string()), s, "",
          r.cnpj);
      return;
    }
    auto linha = velk::log::v6::debug(categoria,
                                      "O cadastro da empresa foi gravado antes por outra requisição; o "
                                      "cadastro é repetido");
    log::add_cnpj(linha, r.cnpj);
    linha << velk::log::v6::flush;
    if (conflito(s)) tovra::app::chamada::pausar(tovra::sql::pausa_conflito(execucao));
    s.reset();
  }
}

}  // namespace tovra::app::servico
