#include "db/updater_status.h"

#include "db/sql_error_arguments.h"

namespace tovra::db::updater {

void adicionar_erro_sql(velk::core::v6::result::stack::item& item, const TOVRA::Sql::Error& error) {
  detail::adicionar_argumentos_sql(item, error);
}

namespace status {

namespace {

void kind_argument(result_category::item& it, configuration::database_type kind) {
  it.set_argument(detail::argumento_tipo, detail::texto_tipo(kind));
}

}  // namespace

const result_category& result_category::instance() {
  static const result_category category;
  return category;
}

const char* result_category::name() const noexcept { return "tovra-db-updater-result_category"; }

const char* result_category::message(int code) const {
  switch (code) {
    case 1:
      return "Falha ao ler arquivo de configuração do banco de dados";
    case 2:
      return "Falha ao montar configuração do banco de dados a partir do arquivo";
    case 3:
      return "Arquivo de configuração do banco de dados possui valor em branco";
    case 4:
      return "Erro conexão mysql";
    case 5:
      return "O banco de dados não existe";
    case 6:
      return "Erro ao conectar no banco";
    case 7:
      return "Erro ao criar banco de dados";
    case 8:
      return "Erro ao consultar a versão do banco de dados";
    case 9:
      return "Falha ao obter os dados do registro da tabela 'meta_informacoes'";
    case 10:
      return "A versão atual do banco não é válida";
    case 11:
      return "A versão atual do banco é mais recente que a versão suportada pelo atualizador";
    case 12:
      return "O banco de dados está desatualizado";
    case 13:
      return "Erro ao gravar a versão atual do banco";
    case 14:
      return "Erro ao criar tabela";
    case 15:
      return "Erro ao inserir valor no banco de dados";
    case 16:
      return "Erro ao obter lista de tabelas do banco de dados";
    case 17:
      return "Erro ao ler lista de tabelas";
    case 18:
      return "Erro ao obter a tabela 'meta_informacoes'";
    case 19:
      return "Erro ao recuperar informações da tabela";
    case 20:
      return "Erro ao recuperar dados do banco";
    case 21:
      return "Passo de atualização do banco não concluído; a próxima inicialização tentará de novo";
    case 22:
      return "Criação do banco não concluída; a próxima inicialização tentará de novo";
    default:
      show_invalid_value_message_and_exit(code);
  }
}

void result_category::create(item& it, code<3>, tipo kind) const { kind_argument(it, kind); }

void result_category::create(item& it, code<4>, tipo kind, const TOVRA::Sql::Error& error) const {
  kind_argument(it, kind);
  adicionar_erro_sql(it, error);
}

#define TOVRA_DB_KIND_NAME_SQL(N, ARG)                                                                                 \
  void result_category::create(item& it, code<N>, tipo kind, const std::string& value, const TOVRA::Sql::Error& error) \
      const {                                                                                                          \
    kind_argument(it, kind);                                                                                           \
    it.set_argument(ARG, value);                                                                                       \
    adicionar_erro_sql(it, error);                                                                                     \
  }

TOVRA_DB_KIND_NAME_SQL(5, "database_name")
TOVRA_DB_KIND_NAME_SQL(6, "database_name")
TOVRA_DB_KIND_NAME_SQL(7, "database_name")
TOVRA_DB_KIND_NAME_SQL(14, "tabela")
TOVRA_DB_KIND_NAME_SQL(15, "tabela")
TOVRA_DB_KIND_NAME_SQL(18, "table_name")
TOVRA_DB_KIND_NAME_SQL(19, "table_name")
#undef TOVRA_DB_KIND_NAME_SQL

#define TOVRA_DB_KIND_SQL(N)                                                                         \
  void result_category::create(item& it, code<N>, tipo kind, const TOVRA::Sql::Error& error) const { \
    kind_argument(it, kind);                                                                         \
    adicionar_erro_sql(it, error);                                                                   \
  }

TOVRA_DB_KIND_SQL(8)
TOVRA_DB_KIND_SQL(13)
TOVRA_DB_KIND_SQL(16)
TOVRA_DB_KIND_SQL(17)
#undef TOVRA_DB_KIND_SQL

void result_category::create(item&, code<9>) const {}

void result_category::create(item& it, code<10>, tipo kind, std::uint64_t current) const {
  kind_argument(it, kind);
  it.set_argument("current version", std::to_string(current));
}

void result_category::create(item& it, code<11>, tipo kind, std::uint64_t current, std::uint64_t latest) const {
  kind_argument(it, kind);
  it.set_argument("current version", std::to_string(current));
  it.set_argument("latest version", std::to_string(latest));
}

void result_category::create(item& it, code<12>, tipo kind, std::uint64_t current, std::uint64_t latest) const {
  create(it, code<11>{}, kind, current, latest);
}

void result_category::create(item& it, code<20>, const std::string& tabela, const TOVRA::Sql::Error& error) const {
  it.set_argument("tabela", tabela);
  adicionar_erro_sql(it, error);
}

namespace {

void comando_e_erro(result_category::item& it, const std::string& statement, const TOVRA::Sql::Error& error) {
  if (!statement.empty()) {
    it.set_argument("statement", statement);
  }
  if (error.hasError()) {
    adicionar_erro_sql(it, error);
  }
}

}  // namespace

void result_category::create(item& it, code<21>, tipo kind, std::uint64_t version, const std::string& statement,
                             const TOVRA::Sql::Error& error) const {
  kind_argument(it, kind);
  it.set_argument("version", std::to_string(version));
  comando_e_erro(it, statement, error);
}

void result_category::create(item& it, code<22>, tipo kind, const std::string& statement,
                             const TOVRA::Sql::Error& error) const {
  kind_argument(it, kind);
  comando_e_erro(it, statement, error);
}

}  // namespace status
}  // namespace tovra::db::updater
