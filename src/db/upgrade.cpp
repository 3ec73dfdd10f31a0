#include "db/upgrade.h"

#include "db/info_status.h"
#include "db/tables.h"
#include "app/util/diretorio_padrao.h"
#include "sql/fatal.h"

#include <QFile>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovra::db {

namespace {

using configuration::database_type;
using info::status::result_category;
using velk::core::v6::result::push;
using velk::core::v6::result::stack;

struct corte {
  std::uint64_t passo;
  std::size_t comandos;
};
thread_local std::optional<corte> corte_armado;
thread_local bool trava_de_teste_recusada = false;

using detail::execucao;

// A step of one statement; code 1 names its description on failure.
class basic_version_upgrader final : public detail::version_upgrader {
 public:
  basic_version_upgrader(std::string descricao, std::string sql)
      : descricao_(std::move(descricao)), sql_(std::move(sql)) {}

  bool upgrade(execucao& banco, stack& s) override {
    TOVRA::Sql::Error error;
    if (!banco.executar_sem_linhas(sql_, error)) {
      push<result_category, 1>(s, database_type::data, descricao_);
      return false;
    }
    return true;
  }

 private:
  std::string descricao_;
  std::string sql_;
};

// A step that creates one table unless it exists; code 9 names it on
// failure.
class create_table_upgrader final : public detail::version_upgrader {
 public:
  create_table_upgrader(database_type tipo, std::uint64_t versao, std::string tabela, const char* sql)
      : tipo_(tipo), versao_(versao), tabela_(std::move(tabela)), sql_(se_nao_existir(sql)) {}

  bool upgrade(execucao& banco, stack& s) override {
    TOVRA::Sql::Error error;
    if (!banco.executar_sem_linhas(sql_, error)) {
      push<result_category, 9>(s, tipo_, versao_, tabela_, error);
      return false;
    }
    return true;
  }

 private:
  database_type tipo_;
  std::uint64_t versao_;
  std::string tabela_;
  std::string sql_;
};

// Statements run in order; the first failure is reported as an ALTER TABLE
// of its table.
class alter_tables_upgrader final : public detail::version_upgrader {
 public:
  alter_tables_upgrader(database_type tipo, std::uint64_t versao,
                        std::vector<std::pair<std::string, std::string>> passos)
      : tipo_(tipo), versao_(versao), passos_(std::move(passos)) {}

  bool upgrade(execucao& banco, stack& s) override {
    TOVRA::Sql::Error error;
    for (const auto& [tabela, sql] : passos_) {
      if (!banco.executar_sem_linhas(sql, error)) {
        push<result_category, 6>(s, tipo_, versao_, tabela, error);
        return false;
      }
    }
    return true;
  }

 private:
  database_type tipo_;
  std::uint64_t versao_;
  std::vector<std::pair<std::string, std::string>> passos_;
};

// Certificates move from files into the table. Run again, every statement
// finds its change made, and each certificate is written again with the
// same bytes and company.
class data_version_8_upgrader final : public detail::version_upgrader {
 public:
  bool upgrade(execucao& banco, stack& s) override {
    const std::pair<const char*, std::string> passos[] = {
        {"Incluir na tabela certificado o campo dados_pkcs12",
         "ALTER TABLE `certificado` ADD COLUMN IF NOT EXISTS `dados_pkcs12` BLOB AFTER `senha`, ADD COLUMN IF NOT "
         "EXISTS `idempresa` BIGINT UNSIGNED AFTER `id`"},
        {"Criar a tabela 'standby'", se_nao_existir(tabelas::standby_v8)},
        {"Apagar as colunas de standby da tabela 'configuracao'",
         "ALTER TABLE configuracao DROP COLUMN IF EXISTS inicio_stand_by, DROP COLUMN IF EXISTS fim_stand_by"},
        {"Corrigir os valores de 'data_alteracao' da tabela 'documento_eletronico'",
         "UPDATE `documento_eletronico` SET `data_alteracao`=CURRENT_TIMESTAMP() WHERE `data_alteracao` IS NULL"},
        {"Alterar o valor default do campo 'data_alteracao' da tabela 'documento_eletronico'",
         "ALTER TABLE `documento_eletronico` MODIFY `data_alteracao` DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP "
         "ON UPDATE CURRENT_TIMESTAMP"},
        {"Inserir a coluna `chave_substituta` na tabela 'pedido_cancelamento'",
         "ALTER TABLE `pedido_cancelamento`  ADD COLUMN IF NOT EXISTS `chave_substituta` CHAR(44) AFTER `chave`"},
    };
    TOVRA::Sql::Error error;
    for (const auto& [descricao, sql] : passos) {
      if (!banco.executar_sem_linhas(sql, error)) {
        push<result_category, 2>(s, database_type::data, std::string(descricao), error);
        return false;
      }
    }
    return migrar_certificados(banco, s);
  }

 private:
  // Moves the certificate files named by `certificado`.`nome` into the
  // table. A certificate of several companies is written once per link, in
  // the order of the links, so that every run leaves it with the same one.
  static bool migrar_certificados(execucao& banco, stack& s) {
    constexpr std::uint64_t versao = 8;
    static const std::string atualizar =
        "UPDATE certificado SET dados_pkcs12 = :dados, idempresa = :idemp WHERE id = :id";
    TOVRA::Sql::Error error;
    auto linhas = banco.executar(
        "SELECT `certificado_empresa`.`idcertificado`, `certificado_empresa`.`idempresa`, `certificado`.`nome`  "
        "FROM `certificado_empresa` INNER JOIN `certificado` ON `certificado_empresa`.`idcertificado` = "
        "`certificado`.`id` ORDER BY `certificado_empresa`.`idcertificado`, `certificado_empresa`.`idempresa`",
        error);
    if (error.hasError()) {
      push<result_category, 3>(s, database_type::data, versao, std::string("certificado_empresa"), error);
      return false;
    }
    auto update = banco.banco().prepare(QString::fromStdString(atualizar), error);
    if (error.hasError()) {
      push<result_category, 4>(s, database_type::data, versao, error);
      return false;
    }
    while (linhas.next(error)) {
      const TOVRA::Sql::Row row = linhas.row();
      const QVariant nome = row.value(QStringLiteral("nome"));
      const QString texto = nome.userType() == QMetaType::QString ? nome.toString() : QString();
      const QString caminho = QString::fromStdString(
          tovra::util::get_standard_file_path(tovra::util::standard_directory::certificados, texto.toStdString()));
      velk::core::v6::byte_array dados;
      if (!ler_arquivo(caminho, dados, s)) {
        return false;
      }
      const std::uint64_t id = row.value(QStringLiteral("idcertificado")).toULongLong();
      const std::uint64_t idempresa = row.value(QStringLiteral("idempresa")).toULongLong();
      if (!update.bindValue(QStringLiteral(":dados"), TOVRA::Sql::Value(std::move(dados)), error) ||
          !update.bindValue(QStringLiteral(":id"), TOVRA::Sql::Value(id), error) ||
          !update.bindValue(QStringLiteral(":idemp"), TOVRA::Sql::Value(idempresa), error)) {
        return false;
      }
      if (!banco.executar(update, atualizar, error)) {
        push<result_category, 5>(s, database_type::data, versao, std::string("certificado"), error);
        return false;
      }
    }
    if (error.hasError()) {
      // The rows of a plain query are all in memory; a failure here is a
      // cell that could not be read.
      push<result_category, 3>(s, database_type::data, versao, std::string("certificado_empresa"), error);
      return false;
    }
    if (!banco.executar_sem_linhas(
            "ALTER TABLE `certificado` MODIFY COLUMN `dados_pkcs12` BLOB NOT NULL, MODIFY COLUMN `idempresa` "
            "BIGINT UNSIGNED NOT NULL, MODIFY COLUMN `nome` VARCHAR(256), ADD CONSTRAINT "
            "`fk_idempresa_certificado` FOREIGN KEY IF NOT EXISTS (`idempresa`) REFERENCES `empresa` (`id`) ON "
            "DELETE NO ACTION ON UPDATE NO ACTION",
            error)) {
      push<result_category, 6>(s, database_type::data, versao, std::string("certificado"), error);
      return false;
    }
    if (!banco.executar_sem_linhas(
            "ALTER TABLE `certificado_empresa` DROP FOREIGN KEY IF EXISTS `fk_idcertificado_certificado_empresa`, "
            "DROP FOREIGN KEY IF EXISTS `fk_idempresa_certificado_empresa`",
            error)) {
      push<result_category, 6>(s, database_type::data, versao, std::string("certificado_empresa"), error);
      return false;
    }
    return true;
  }

  static bool ler_arquivo(const QString& caminho, velk::core::v6::byte_array& dados, stack& s) {
    constexpr std::uint64_t versao = 8;
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::ReadOnly)) {
      push<result_category, 10>(s, database_type::data, versao, caminho.toStdString());
      return false;
    }
    char pedaco[4096];
    while (!arquivo.atEnd()) {
      const qint64 lidos = arquivo.read(pedaco, sizeof pedaco);
      if (lidos < 0) {
        push<result_category, 11>(s, database_type::data, versao, caminho.toStdString());
        return false;
      }
      if (lidos == 0) {
        break;
      }
      dados.append(pedaco, static_cast<std::size_t>(lidos));
    }
    return true;
  }
};

// Where `test_standby` exists it becomes `standby`, and the document
// indexes change. The rename goes last: once it is done nothing tells that
// the table existed, so a step cut off before it still finds the table and
// makes the index change again (a change already made).
class data_version_10_upgrader final : public detail::version_upgrader {
 public:
  bool upgrade(execucao& banco, stack& s) override {
    constexpr std::uint64_t versao = 10;
    TOVRA::Sql::Error error;
    if (!banco.executar_sem_linhas("SELECT 1 FROM `test_standby` LIMIT 1", error)) {
      const auto details = error.driverError();
      if (details && details->code() == QStringLiteral("1146")) {
        return true;
      }
      push<result_category, 7>(s, database_type::data, versao, std::string("test_standby"), error);
      return false;
    }
    if (!banco.executar_sem_linhas(
            "ALTER TABLE `documento_eletronico` ADD INDEX IF NOT EXISTS "
            "`idx_documento_eletronico_idempresa_modelo_data_emissao` (`idempresa`, `modelo`, `data_emissao`), ADD "
            "INDEX IF NOT EXISTS `idx_documento_eletronico_idempresa_modelo_serie_numero` (`idempresa`, `modelo`, "
            "`serie`, `numero`), DROP INDEX IF EXISTS `fk_idempresa_documento_eletronico_idx`",
            error)) {
      push<result_category, 6>(s, database_type::data, versao, std::string("documento_eletronico"), error);
      return false;
    }
    if (!banco.executar_sem_linhas("RENAME TABLE `test_standby` TO `standby`", error)) {
      push<result_category, 8>(s, database_type::data, versao, std::string("test_standby"), error);
      return false;
    }
    return true;
  }
};

// The standby service codes move down by one. Run twice they would move
// twice, so they move in the transaction that records the step.
class data_version_11_upgrader final : public detail::version_upgrader {
 public:
  bool upgrade(execucao& banco, stack& s) override {
    TOVRA::Sql::Error error;
    if (!banco.executar_sem_linhas(se_nao_existir(tabelas::standby_documento_eletronico), error)) {
      push<result_category, 9>(s, database_type::data, versao, std::string("standby_documento_eletronico"), error);
      return false;
    }
    return true;
  }

  bool mover_dados(execucao& banco, stack& s) override {
    TOVRA::Sql::Error error;
    for (int n = 6; n <= 8; ++n) {
      const std::string sql =
          "UPDATE `standby` SET `servico` = " + std::to_string(n - 1) + " WHERE `servico` = " + std::to_string(n);
      if (!banco.executar_sem_linhas(sql, error)) {
        push<result_category, 5>(s, database_type::data, versao, std::string("standby"), error);
        return false;
      }
    }
    return true;
  }

 private:
  static constexpr std::uint64_t versao = 11;
};

// The unique key of a voided range. Two servers on two cluster nodes could
// each store the same range before it; of such rows the first stored stays
// (the earliest data_emissao, then the lowest id: a cluster hands out ids
// in turns, not in order of time). They all name the same XML row. Run
// again, the delete finds no copy left.
class data_version_24_upgrader final : public detail::version_upgrader {
 public:
  bool upgrade(execucao& banco, stack& s) override {
    constexpr std::uint64_t versao = 24;
    TOVRA::Sql::Error error;
    if (!banco.executar_sem_linhas(
            "DELETE posterior FROM `inutilizacao` posterior JOIN `inutilizacao` anterior ON anterior.`idempresa` = "
            "posterior.`idempresa` AND anterior.`ano` = posterior.`ano` AND anterior.`modelo` = posterior.`modelo` "
            "AND anterior.`serie` = posterior.`serie` AND anterior.`numero_nota_inicial` = "
            "posterior.`numero_nota_inicial` AND anterior.`numero_nota_final` = posterior.`numero_nota_final` AND "
            "(COALESCE(anterior.`data_emissao`, '9999-12-31 23:59:59'), anterior.`id`) < "
            "(COALESCE(posterior.`data_emissao`, '9999-12-31 23:59:59'), posterior.`id`)",
            error)) {
      push<result_category, 5>(s, database_type::data, versao, std::string("inutilizacao"), error);
      return false;
    }
    if (!banco.executar_sem_linhas(
            "ALTER TABLE `inutilizacao` ADD UNIQUE INDEX IF NOT EXISTS `faixa_UNIQUE` (`idempresa`, `ano`, "
            "`modelo`, `serie`, `numero_nota_inicial`, `numero_nota_final`)",
            error)) {
      push<result_category, 6>(s, database_type::data, versao, std::string("inutilizacao"), error);
      return false;
    }
    return true;
  }
};

// The sequence numbers of the cancellations of IBS/CBS events. Before it a
// cancellation went under the number of the event it cancels: each one
// sent keeps that number, those the authority accepted first, so that one
// sent again goes under it and a new one takes another. The first row of a
// number wins, so the rows go in with the step's version, all at once.
class data_version_26_upgrader final : public detail::version_upgrader {
 public:
  bool upgrade(execucao& banco, stack& s) override {
    TOVRA::Sql::Error error;
    if (!banco.executar_sem_linhas(se_nao_existir(tabelas::sequencial_cancelamento_evento), error)) {
      push<result_category, 9>(s, database_type::data, versao, std::string("sequencial_cancelamento_evento"), error);
      return false;
    }
    return true;
  }

  bool mover_dados(execucao& banco, stack& s) override {
    TOVRA::Sql::Error error;
    constexpr std::pair<const char*, const char*> eventos[] = {
        {"liberar_credito_presumido", "112110"},  {"importacao_alc_zfm", "112120"},
        {"perda_durante_transporte", "112130"},   {"fornecimento_nao_realizado", "112140"},
        {"atualizar_previsao_entrega", "112150"}, {"consumo_pessoal", "211120"},
    };
    for (const char* condicao : {"`protocolo_cancelamento` IS NOT NULL",
                                 "`protocolo_cancelamento` IS NULL AND `data_emissao_cancelamento` IS NOT NULL"}) {
      for (const auto& [tabela, tipo] : eventos) {
        const std::string sql = std::string(
                                    "INSERT IGNORE INTO `sequencial_cancelamento_evento` (`chave`, "
                                    "`numero_sequencial`, `tipo_evento`, `numero_sequencial_evento`) SELECT "
                                    "`chave`, `numero_sequencial`, '") +
                                tipo + "', `numero_sequencial` FROM `" + tabela + "` WHERE " + condicao +
                                " ORDER BY `chave`, `numero_sequencial`";
        if (!banco.executar_sem_linhas(sql, error)) {
          push<result_category, 5>(s, database_type::data, versao, std::string("sequencial_cancelamento_evento"),
                                   error);
          return false;
        }
      }
    }
    return true;
  }

 private:
  static constexpr std::uint64_t versao = 26;
};

// Version 1 of the XML database is told by the missing `meta_informacoes`,
// so that table appears only together with its row: it is filled under
// another name and renamed, one atomic statement.
class xml_version_2_upgrader final : public detail::version_upgrader {
 public:
  bool upgrade(execucao& banco, stack& s) override {
    const std::pair<const char*, std::string> tabelas_novas[] = {
        {"doce_insucesso_entrega_nfe_xml", se_nao_existir(tabelas::doce_insucesso_entrega_nfe_xml)},
        {"doce_ator_interessado_xml", se_nao_existir(tabelas::doce_ator_interessado_xml_v2)},
    };
    TOVRA::Sql::Error error;
    for (const auto& [tabela, sql] : tabelas_novas) {
      if (!banco.executar_sem_linhas(sql, error)) {
        return falhou(tabela, error, s);
      }
    }
    auto meta = banco.executar("SHOW TABLES LIKE 'meta_informacoes'", error);
    const bool existe = !error.hasError() && meta.next(error);
    if (error.hasError()) {
      return falhou("meta_informacoes", error, s);
    }
    if (existe) {
      return true;
    }
    const char* const passos[] = {
        "CREATE TABLE IF NOT EXISTS `meta_informacoes_nova` (`versao_bd` BIGINT UNSIGNED NOT NULL, PRIMARY KEY "
        "(`versao_bd`)) ENGINE = InnoDB",
        "INSERT IGNORE INTO `meta_informacoes_nova` ( versao_bd ) VALUES ( '1' )",
        "RENAME TABLE `meta_informacoes_nova` TO `meta_informacoes`",
    };
    for (const char* sql : passos) {
      if (!banco.executar_sem_linhas(sql, error)) {
        return falhou("meta_informacoes", error, s);
      }
    }
    return true;
  }

 private:
  static bool falhou(const char* tabela, const TOVRA::Sql::Error& error, stack& s) {
    push<result_category, 9>(s, database_type::xml, std::uint64_t{2}, std::string(tabela), error);
    return false;
  }
};

// An ALTER TABLE that adds indexes or a generated column to a table that
// may be big, run without a lock: the database builds them while the table
// takes writes, or refuses the statement instead of locking it. What it
// cannot run so as one statement (a virtual column and an index on it)
// goes in two.
std::string sem_bloquear(std::string alter) { return alter + ", ALGORITHM=INPLACE, LOCK=NONE"; }

template <class T, class... Args>
std::shared_ptr<detail::version_upgrader> passo(Args&&... args) {
  return std::make_shared<T>(std::forward<Args>(args)...);
}

std::shared_ptr<detail::version_upgrader> criar_tabela(database_type tipo, std::uint64_t versao, const char* tabela,
                                                       const char* sql) {
  return passo<create_table_upgrader>(tipo, versao, std::string(tabela), sql);
}

std::shared_ptr<detail::version_upgrader> alterar(database_type tipo, std::uint64_t versao,
                                                  std::vector<std::pair<std::string, std::string>> passos) {
  return passo<alter_tables_upgrader>(tipo, versao, std::move(passos));
}

}  // namespace

namespace detail {

void cortar(std::uint64_t passo, std::size_t comandos) { corte_armado = corte{passo, comandos}; }

void nao_cortar() { corte_armado.reset(); }

void sem_trava(bool ligado) { trava_de_teste_recusada = ligado; }

bool trava_recusada() { return trava_de_teste_recusada; }

void execucao::iniciar_passo(std::uint64_t versao) {
  passo_ = versao;
  comandos_do_passo_ = 0;
  if (corte_armado && versao > corte_armado->passo) {
    corte_armado.reset();
    database_.close();
    throw corte_de_teste{};
  }
}

void execucao::antes_do_comando() {
  if (corte_armado && passo_ == corte_armado->passo && comandos_do_passo_++ == corte_armado->comandos) {
    corte_armado.reset();
    database_.close();
    throw corte_de_teste{};
  }
}

bool execucao::registrar(const std::string& sql, const TOVRA::Sql::Error& error) {
  if (error.hasError()) {
    comando_falho_ = sql;
    erro_ = error;
    return false;
  }
  comando_falho_.clear();
  erro_.clear();
  return true;
}

TOVRA::Sql::Result execucao::executar(const std::string& sql, TOVRA::Sql::Error& error) {
  antes_do_comando();
  auto result = database_.exec(QString::fromStdString(sql), error);
  registrar(sql, error);
  return result;
}

bool execucao::executar_sem_linhas(const std::string& sql, TOVRA::Sql::Error& error) {
  executar(sql, error);
  return !error.hasError();
}

bool execucao::executar(TOVRA::Sql::PreparedStatement& comando, const std::string& sql, TOVRA::Sql::Error& error) {
  antes_do_comando();
  comando.execute(error);
  return registrar(sql, error);
}

}  // namespace detail

// The steps of each database. Every statement checks what it creates or
// removes, so that a start after a cut anywhere completes the upgrade: a
// column is added with ADD COLUMN IF NOT EXISTS and dropped with DROP
// COLUMN IF EXISTS, an index with ADD INDEX IF NOT EXISTS and DROP INDEX IF
// EXISTS, a table with CREATE TABLE IF NOT EXISTS (criar_tabela adds it);
// MODIFY COLUMN and an UPDATE that its own WHERE ends are the same when run
// again. A data change that a second run would repeat goes in the step's
// mover_dados, which commits with the step's version. A new step takes the
// next version and the same shape of statement, and the CREATE TABLE of its
// table changes to match, e.g.
//   {32, alterar(D::data, 32,
//                {{"impressao", sem_bloquear("ALTER TABLE `impressao` ADD INDEX IF NOT EXISTS `x_idx` (`x`)")}})},
std::map<std::uint64_t, std::shared_ptr<detail::version_upgrader>> get_upgrade_list(database_type tipo) {
  using D = database_type;
  switch (tipo) {
    case D::data:
      return {
          {2, passo<basic_version_upgrader>(
                  "Incluir na tabela 'empresa' os campos 'email' e 'data_alteracao'",
                  "ALTER TABLE `empresa`  ADD COLUMN IF NOT EXISTS `email` VARCHAR(60) NOT NULL AFTER `uf`, ADD "
                  "COLUMN IF NOT EXISTS `data_alteracao` DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE "
                  "CURRENT_TIMESTAMP AFTER `email`")},
          {3, passo<basic_version_upgrader>(
                  "Atualizar campo 'email'",
                  "UPDATE email SET tipo_documento = 1 WHERE tipo_documento != 2 and tipo_documento != 3")},
          {4, passo<basic_version_upgrader>("Incluir na tabela 'configuracao' o campo 'inicio_stand_by'",
                                            "ALTER TABLE `configuracao` ADD COLUMN IF NOT EXISTS `inicio_stand_by` "
                                            "DATETIME DEFAULT NULL AFTER `logotipo`")},
          {5, passo<basic_version_upgrader>("Incluir na tabela 'impressao' o campo de 'copias'",
                                            "ALTER TABLE impressao ADD COLUMN IF NOT EXISTS `copias` SMALLINT "
                                            "UNSIGNED NOT NULL AFTER `tipo_documento`")},
          {6, passo<basic_version_upgrader>("Incluir na tabela 'configuracao' o campo de 'fim_stand_by'",
                                            "ALTER TABLE `configuracao` ADD COLUMN IF NOT EXISTS `fim_stand_by` "
                                            "DATETIME DEFAULT NULL AFTER `inicio_stand_by`")},
          {7, passo<basic_version_upgrader>("Adicionar a tabela `pedido_cancelamento`",
                                            se_nao_existir(tabelas::pedido_cancelamento_v7))},
          {8, passo<data_version_8_upgrader>()},
          {9, passo<basic_version_upgrader>("Adicionar a tabela 'rejeicao_nfe'",
                                            se_nao_existir(tabelas::rejeicao_nfe_v9))},
          {10, passo<data_version_10_upgrader>()},
          {11, passo<data_version_11_upgrader>()},
          {12,
           passo<basic_version_upgrader>("Incluir índice na tabela 'empresa'",
                                         "ALTER TABLE `empresa` ADD UNIQUE INDEX IF NOT EXISTS `id_UNIQUE` (`id`)")},
          {13, criar_tabela(D::data, 13, "doce_insucesso_entrega_nfe", tabelas::doce_insucesso_entrega_nfe_v13)},
          {14, alterar(D::data, 14,
                       {
                           {"doce_insucesso_entrega_nfe",
                            "ALTER TABLE `doce_insucesso_entrega_nfe`MODIFY COLUMN `protocolo_autorizacao` VARCHAR(17) "
                            "DEFAULT NULL, MODIFY COLUMN `protocolo_cancelamento` VARCHAR(17) DEFAULT NULL"},
                           {"documento_eletronico",
                            "ALTER TABLE `documento_eletronico`MODIFY COLUMN `protocolo_autorizacao` VARCHAR(17), "
                            "MODIFY COLUMN `protocolo_cancelamento` VARCHAR(17), MODIFY COLUMN "
                            "`protocolo_carta_correcao` VARCHAR(17) DEFAULT NULL"},
                       })},
          {15, criar_tabela(D::data, 15, "perda_durante_transporte", tabelas::perda_durante_transporte)},
          {16, criar_tabela(D::data, 16, "fornecimento_nao_realizado", tabelas::fornecimento_nao_realizado)},
          {17, criar_tabela(D::data, 17, "liberar_credito_presumido", tabelas::liberar_credito_presumido)},
          {18, criar_tabela(D::data, 18, "importacao_alc_zfm", tabelas::importacao_alc_zfm)},
          {19, criar_tabela(D::data, 19, "consumo_pessoal", tabelas::consumo_pessoal)},
          {20, criar_tabela(D::data, 20, "atualizar_previsao_entrega", tabelas::atualizar_previsao_entrega)},
          {21, passo<basic_version_upgrader>("Ampliar na tabela 'certificado' o campo 'senha'",
                                             "ALTER TABLE `certificado` MODIFY COLUMN `senha` VARCHAR(255) NOT NULL")},
          {22, alterar(D::data, 22,
                       {{"impressao",
                         "ALTER TABLE `impressao` ADD COLUMN IF NOT EXISTS `data_reivindicacao` DATETIME(3) NULL "
                         "DEFAULT NULL"},
                        {"email",
                         "ALTER TABLE `email` ADD COLUMN IF NOT EXISTS `data_reivindicacao` DATETIME(3) NULL DEFAULT "
                         "NULL"}})},
          {23, alterar(D::data, 23,
                       {{"pedido_cancelamento",
                         "ALTER TABLE `pedido_cancelamento` ADD COLUMN IF NOT EXISTS `data_reivindicacao` DATETIME(3) "
                         "NULL DEFAULT NULL"}})},
          {24, passo<data_version_24_upgrader>()},
          {25, alterar(D::data, 25,
                       {{"impressao",
                         "ALTER TABLE `impressao` ADD COLUMN IF NOT EXISTS `token_reivindicacao` CHAR(32) NULL "
                         "DEFAULT NULL"},
                        {"email",
                         "ALTER TABLE `email` ADD COLUMN IF NOT EXISTS `token_reivindicacao` CHAR(32) NULL DEFAULT "
                         "NULL"},
                        {"pedido_cancelamento",
                         "ALTER TABLE `pedido_cancelamento` ADD COLUMN IF NOT EXISTS `token_reivindicacao` CHAR(32) "
                         "NULL DEFAULT NULL"}})},
          {26, passo<data_version_26_upgrader>()},
          // Company standby by who set it (a renewed certificate lifts its
          // own only), and certificates of long chains past 64 KB. The
          // standby key changes in one statement, so never half.
          {27,
           alterar(D::data, 27,
                   {{"standby",
                     "ALTER TABLE `standby` ADD COLUMN IF NOT EXISTS `origem` TINYINT UNSIGNED NOT NULL DEFAULT "
                     "0, DROP INDEX IF EXISTS `idempresa_servico_UNIQUE`, ADD UNIQUE KEY IF NOT EXISTS "
                     "`idempresa_servico_origem_UNIQUE` (`idempresa`, `servico`, `origem`)"},
                    {"certificado", "ALTER TABLE `certificado` MODIFY COLUMN `dados_pkcs12` MEDIUMBLOB NOT NULL"}})},
          // A count of the sends of each document, which a send claims: two
          // resolutions of one document in doubt send it once.
          {28, alterar(D::data, 28,
                       {{"documento_eletronico",
                         "ALTER TABLE `documento_eletronico` ADD COLUMN IF NOT EXISTS `tentativas_envio` INT "
                         "UNSIGNED NOT NULL DEFAULT 0"}})},
          // Indexes that start with what the queues' polls, claims and
          // re-queues, the cancellation daemon's pass and the download's walk
          // in key order filter on, so that their cost does not grow with the
          // history. Each can be added again over itself.
          {29,
           alterar(
               D::data, 29,
               {{"impressao", sem_bloquear("ALTER TABLE `impressao` ADD INDEX IF NOT EXISTS "
                                           "`idx_impressao_idempresa_enviou_reivindicacao` "
                                           "(`idempresa`, `enviou`, `data_reivindicacao`)")},
                {"email", sem_bloquear("ALTER TABLE `email` ADD INDEX IF NOT EXISTS "
                                       "`idx_email_idempresa_enviado_reivindicacao` (`idempresa`, `enviado`, "
                                       "`data_reivindicacao`), ADD INDEX IF NOT EXISTS `idx_email_chave` (`chave`)")},
                {"pedido_cancelamento", sem_bloquear("ALTER TABLE `pedido_cancelamento` ADD INDEX IF NOT EXISTS "
                                                     "`idx_pedido_cancelamento_data_resposta` (`data_resposta`)")},
                {"documento_eletronico",
                 sem_bloquear("ALTER TABLE `documento_eletronico` ADD INDEX IF NOT EXISTS "
                              "`idx_documento_eletronico_idempresa_modelo_chave` (`idempresa`, `modelo`, `chave`)")}})},
          // Indexes that start with what a number range without series, the
          // listing of voided ranges and the rejection exporter's selections
          // filter on. What marks a rejection as waiting is a comparison of
          // two of its columns, so the database keeps it in a generated
          // column that the index can hold, added before its index: the two
          // in one statement would lock the table. Each can be added again
          // over itself.
          {30,
           alterar(
               D::data, 30,
               {{"documento_eletronico",
                 sem_bloquear("ALTER TABLE `documento_eletronico` ADD INDEX IF NOT EXISTS "
                              "`idx_documento_eletronico_idempresa_modelo_numero` (`idempresa`, `modelo`, `numero`)")},
                {"inutilizacao", sem_bloquear("ALTER TABLE `inutilizacao` ADD INDEX IF NOT EXISTS "
                                              "`idx_inutilizacao_idempresa_data_emissao` (`idempresa`, "
                                              "`data_emissao`), ADD INDEX IF NOT EXISTS "
                                              "`idx_inutilizacao_idempresa_numero` (`idempresa`, "
                                              "`numero_nota_inicial`)")},
                {"rejeicao_nfe", sem_bloquear(std::string("ALTER TABLE `rejeicao_nfe` ADD COLUMN IF NOT EXISTS ") +
                                              tabelas::situacao_envio_rejeicao_nfe)},
                {"rejeicao_nfe", sem_bloquear("ALTER TABLE `rejeicao_nfe` ADD INDEX IF NOT EXISTS "
                                              "`idx_rejeicao_nfe_situacao_envio` (`situacao_envio`, "
                                              "`data_atualizacao_registro`)")}})},
          // Indexes of the reads that still grew with what they do not
          // answer: a queue's pending rows in id order, which a claim of ten
          // reads ten of whatever the backlog (InnoDB ends every index with
          // the primary key; naming it says the order is wanted), and the
          // voided ranges of one series, by their numbers. Each can be added
          // again over itself.
          {31,
           alterar(D::data, 31,
                   {{"email", sem_bloquear("ALTER TABLE `email` ADD INDEX IF NOT EXISTS "
                                           "`idx_email_idempresa_enviado_id` (`idempresa`, `enviado`, `id`)")},
                    {"impressao", sem_bloquear("ALTER TABLE `impressao` ADD INDEX IF NOT EXISTS "
                                               "`idx_impressao_idempresa_enviou_id` (`idempresa`, `enviou`, `id`)")},
                    {"inutilizacao", sem_bloquear("ALTER TABLE `inutilizacao` ADD INDEX IF NOT EXISTS "
                                                  "`idx_inutilizacao_idempresa_modelo_serie` (`idempresa`, "
                                                  "`modelo`, `serie`, `numero_nota_inicial`)")}})},
      };
    case D::xml:
      return {
          {2, passo<xml_version_2_upgrader>()},
          {3, alterar(D::xml, 3,
                      {{"doce_ator_interessado_xml",
                        "ALTER TABLE `doce_ator_interessado_xml`MODIFY COLUMN `protocolo` VARCHAR(17)"}})},
          {4, criar_tabela(D::xml, 4, "doce_perda_durante_transporte_xml", tabelas::doce_perda_durante_transporte_xml)},
          {5, criar_tabela(D::xml, 5, "doce_fornecimento_nao_realizado_xml",
                           tabelas::doce_fornecimento_nao_realizado_xml)},
          {6,
           criar_tabela(D::xml, 6, "doce_liberar_credito_presumido_xml", tabelas::doce_liberar_credito_presumido_xml)},
          {7, criar_tabela(D::xml, 7, "doce_importacao_alc_zfm_xml", tabelas::doce_importacao_alc_zfm_xml)},
          {8, criar_tabela(D::xml, 8, "doce_consumo_pessoal_xml", tabelas::doce_consumo_pessoal_xml)},
          {9, criar_tabela(D::xml, 9, "doce_atualizar_previsao_entrega_xml",
                           tabelas::doce_atualizar_previsao_entrega_xml)},
          // What names the write that left a document's XML row as it is,
          // when that write asked for a name: a first send's request is
          // taken back only while the row holds that very write, not the
          // same bytes written again by another operation. Added at the end
          // with a NULL default, it is instant and can be added again over
          // itself.
          {10, alterar(D::xml, 10,
                       {{"doce_xml",
                         "ALTER TABLE `doce_xml` ADD COLUMN IF NOT EXISTS `token_gravacao` CHAR(32) NULL DEFAULT "
                         "NULL"}})},
      };
  }
  TOVRA::Sql::detail::unreachable("tovra::db::get_upgrade_list");
}

std::uint64_t get_lastest_database_version(database_type tipo) {
  if (tipo != database_type::data && tipo != database_type::xml) {
    TOVRA::Sql::detail::unreachable("tovra::db::get_lastest_database_version");
  }
  return get_upgrade_list(tipo).rbegin()->first;
}

}  // namespace tovra::db
