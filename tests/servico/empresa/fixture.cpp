#include "fixture.h"

#include "ambiente_certificados.h"
#include "configuration/database_type.h"
#include "db/connections.h"
#include "db/updater.h"
#include "servico/empresa/empresa.h"
#include "sql/database.h"
#include "sql/test_url.h"
#include "velk/log/capturing.h"
#include "velk/log/backend.h"

namespace tovra::test {

namespace vlog = velk::log::v6;

fresh_database* servico_empresa::principal = nullptr;
fresh_database* servico_empresa::xml = nullptr;

// Once per process: the thread connections of the test thread stay on the
// databases they first opened.
void servico_empresa::SetUpTestSuite() {
  if (principal != nullptr) return;
  static fresh_database base_principal("tovra_adm");
  static fresh_database base_xml("tovra_admx");
  principal = &base_principal;
  xml = &base_xml;
  velk::core::v6::result::stack s;
  TOVRA::Sql::Database db;
  ASSERT_TRUE(db.open(sql_url(*principal), s));
  db::updater::criar(db, configuration::database_type::data, s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  TOVRA::Sql::Database dbx;
  ASSERT_TRUE(dbx.open(sql_url(*xml), s));
  db::updater::criar(dbx, configuration::database_type::xml, s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  app::database::definir_url_principal(sql_url(*principal));
  app::database::definir_url_xml(sql_url(*xml));
}

void servico_empresa::TearDownTestSuite() {}

void servico_empresa::SetUp() {
  certificados::gravar_chave(certificados::chave_a);
  auto admin = principal->connect();
  for (const char* tabela : {"certificado", "configuracao", "empresa", "grupo"})
    execute(admin.get(), std::string("DELETE FROM ") + tabela);
  velk::core::v6::result::stack local;
  vlog::set_backend(vlog::backend::capturing, true, local);
  vlog::capturing::clear();
}

void servico_empresa::TearDown() {
  velk::core::v6::result::stack local;
  vlog::set_backend(vlog::backend::capturing, false, local);
  certificados::remover_chave();
}

app::servico::requisicao::instalacao servico_empresa::requisicao_valida(const certificates::certificate& c) {
  app::servico::requisicao::instalacao r;
  r.cnpj = cnpj_teste;
  r.razao_social = QStringLiteral("EMPRESA TESTE LTDA");
  r.uf = QStringLiteral("SP");
  r.codigo_grupo = 7;
  r.nome_grupo = QStringLiteral("grupo sete");
  r.token = QStringLiteral("tk7");
  r.fuso = -10800;
  r.senha_certificado = QStringLiteral("1234");
  r.certificado.assign(c.pkcs12.begin(), c.pkcs12.end());
  return r;
}

void servico_empresa::registrar(const certificates::certificate& c) {
  velk::core::v6::result::stack local;
  app::servico::instalacao(requisicao_valida(c), local);
  std::string detalhe;
  for (const auto& it : local)
    for (const auto& a : it.get_arguments()) detalhe += a.get_name() + "=" + a.get_value() + "; ";
  ASSERT_FALSE(local.failed()) << local.get_message() << " " << detalhe;
}

QVariant servico_empresa::consulta(const std::string& sql) {
  TOVRA::Sql::Database db;
  velk::core::v6::result::stack local;
  EXPECT_TRUE(db.open(sql_url(*principal), local));
  auto r = db.exec(QString::fromStdString(sql), local);
  EXPECT_FALSE(local.failed()) << local.get_message() << " " << sql;
  if (!r.next(local)) return {};
  return r.row().value(std::size_t{0});
}

std::vector<int> servico_empresa::contagens() {
  std::vector<int> n;
  for (const char* tabela : {"grupo", "empresa", "configuracao", "certificado"})
    n.push_back(consulta(std::string("SELECT COUNT(*) FROM ") + tabela).toInt());
  return n;
}

std::vector<std::pair<std::string, int>> servico_empresa::itens(const velk::core::v6::result::stack& st) {
  std::vector<std::pair<std::string, int>> out;
  for (const auto& it : st) out.emplace_back(it.get_category().name(), it.get_value());
  return out;
}

std::vector<vlog::record> servico_empresa::linhas(const std::string& mensagem) {
  std::vector<vlog::record> out;
  for (auto& r : vlog::capturing::get_records())
    if (r.message == mensagem) out.push_back(r);
  return out;
}

std::string servico_empresa::campo(const vlog::record& r, const std::string& nome) {
  for (const auto& f : r.fields)
    if (f.name == nome) return f.value;
  return "<ausente>";
}

}  // namespace tovra::test
