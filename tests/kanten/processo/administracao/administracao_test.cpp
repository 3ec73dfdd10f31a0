#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "configuration/database_type.h"
#include "configuration/type/backup.h"
#include "configuration/type/database.h"
#include "kanten/processo/mundo.h"
#include "ler_arquivo.h"
#include "support/temp_dir.h"

namespace tovra::test::kanten {
namespace {

namespace fs = std::filesystem;
using velk::core::v6::time;

std::string ler(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void gravar(const fs::path& p, const velk::core::v6::byte_array& bytes) {
  write_file(p, std::string_view(bytes.chars(), bytes.size()), 0600);
}

class administracao_kanten : public testing::Test {
 protected:
  fs::path backup_json() const { return cancelamento::diretorio_configuracao() / "backup.json"; }

  void gravar_backup_json(const std::string& diretorio, bool externo) {
    configuration::type::backup b;
    b.set_realizado_externamente(externo);
    b.set_diretorio(diretorio);
    gravar(backup_json(), configuration::type::backup::gerar(b).value());
  }

  // The services' own databases, with the test server's account.
  void gravar_database_json() {
    const auto& p = m.servicos().base_principal();
    configuration::type::database_connection principal;
    principal.set_host(p.host());
    principal.set_port(p.port());
    principal.set_user(p.user());
    principal.set_password(p.password());
    principal.set_name(p.name());
    auto xml = principal;
    xml.set_name(m.servicos().base_xml().name());
    xml.set_database_type(configuration::database_type::xml);
    configuration::type::database d;
    d.set_main_database(principal);
    d.set_xml_database(xml);
    gravar(cancelamento::diretorio_configuracao() / "database.json", configuration::type::database::gerar(d).value());
  }

  mundo& m = mundo::obter();
};

// One test, since the backup keeps the outcome of the last run.
TEST_F(administracao_kanten, backup_configurado_e_executado) {
  std::error_code e;
  fs::remove(backup_json(), e);
  // Without settings: status 2 with the operation's text, also on the newest version.
  for (const auto versao : {versao_sem_lista, versao_mais_nova}) {
    auto c = m.conectar(versao);
    esperar_status(trocar(c, nk::message(nk::request::backup{}), versao), 69, 3,
                   "Arquivo não encontrado: " + backup_json().string());
  }
  nk::request::configurar_backup pedido{{time(2, 30, 0), time(14, 0, 0)}, ""};
  {
    auto c = m.conectar(versao_sem_lista);
    esperar_status(trocar(c, nk::message(pedido), versao_sem_lista), 67, 3, "O arquivo de configuração não existe");
    auto d = m.conectar(versao_lista_erros);
    esperar_lista(trocar(d, nk::message(pedido), versao_lista_erros), "O arquivo de configuração não existe",
                  {{"O arquivo de configuração não existe", {{"file_path", backup_json().string()}}}});
  }

  temp_dir destino{"tovra-kanten-backup"};
  fs::permissions(destino.path(), fs::perms::owner_all, fs::perm_options::replace);
  gravar_backup_json("/nao/usado", false);
  gravar_database_json();
  pedido.diretorio = destino.path().string();
  for (const auto versao : versoes_de_teste()) {
    SCOPED_TRACE(versao);
    auto c = m.conectar(versao);
    esperar_status(trocar(c, nk::message(pedido), versao), 67, 1, "");
  }
  const auto lido = configuration::type::backup::montar(velk::core::v6::byte_array(ler(backup_json()))).value();
  EXPECT_EQ(lido.diretorio().to_string(), destino.path().string());
  EXPECT_EQ(lido.horarios(), pedido.hora_backup);

  // The real dump and archive, in the directory just configured.
  {
    auto c = m.conectar(versao_mais_nova);
    esperar_status(trocar(c, nk::message(nk::request::backup{}), versao_mais_nova, std::chrono::minutes(5)), 69, 1,
                   "Backup realizado com sucesso");
  }
  std::vector<fs::path> arquivos;
  for (const auto& entrada : fs::directory_iterator(destino.path())) arquivos.push_back(entrada.path());
  ASSERT_EQ(arquivos.size(), 1u);
  EXPECT_EQ(arquivos[0].extension(), ".zip");
  std::string erro;
  const auto membros = ler_arquivo(ler(arquivos[0]), erro);
  EXPECT_EQ(erro, "");
  ASSERT_EQ(membros.size(), 2u);
  for (const auto& membro : membros) EXPECT_NE(membro.dados.find("CREATE TABLE"), std::string::npos) << membro.nome;

  // A directory from the client is checked when the backup runs.
  pedido.diretorio = "relativo/backups";
  {
    auto c = m.conectar(versao_mais_nova);
    esperar_status(trocar(c, nk::message(pedido), versao_mais_nova), 67, 1, "");
    esperar_status(trocar(c, nk::message(nk::request::backup{}), versao_mais_nova, std::chrono::minutes(5)), 69, 3,
                   "Diretório de backup inválido (relativo/backups): o caminho não é absoluto");
  }

  // Made outside the server: the backup says so with its own status, never the error list.
  gravar_backup_json(destino.path().string(), true);
  for (const auto versao : {versao_sem_lista, versao_lista_erros}) {
    SCOPED_TRACE(versao);
    auto c = m.conectar(versao);
    esperar_status(trocar(c, nk::message(nk::request::backup{}), versao), 69, 3, "Backup é realizado externamente");
    const std::string externo = "O backup está configurado para ser realizado externamente";
    const auto r = trocar(c, nk::message(pedido), versao);
    if (indice_de(versao) >= 23)
      esperar_lista(r, externo, {{externo, {}}});
    else
      esperar_status(r, 67, 3, externo);
  }
  EXPECT_EQ(configuration::type::backup::montar(velk::core::v6::byte_array(ler(backup_json())))
                .value()
                .diretorio()
                .to_string(),
            destino.path().string());
  fs::remove(backup_json(), e);
}

TEST_F(administracao_kanten, standby_da_empresa_e_do_documento) {
  const auto empresa = m.servicos().cnpj;
  auto linhas = [&] {
    return m.servicos()
        .consultar(QStringLiteral("SELECT COUNT(*) FROM standby s JOIN empresa e ON e.id = s.idempresa "
                                  "WHERE e.cnpj = '%1' AND s.data_fim > UTC_TIMESTAMP()")
                       .arg(QString::fromStdString(empresa.to_string())))
        .toInt();
  };
  for (const auto versao : versoes_de_teste()) {
    SCOPED_TRACE(versao);
    auto c = m.conectar(versao);
    esperar_status(trocar(c, nk::message(nk::request::configurar_standby{empresa, 1}), versao), 73, 1, "");
    EXPECT_EQ(linhas(), 7);
    esperar_status(trocar(c, nk::message(nk::request::configurar_standby{empresa, 0}), versao), 73, 1, "");
    EXPECT_EQ(linhas(), 0);
  }

  const auto documento = m.servicos().guardar(velk::erp::v10::erfb::modelo::nfe, 9101,
                                              repository::entity::documento_eletronico::situacao::autorizado);
  const std::string chave = documento.get_chave().toStdString();
  auto linhas_documento = [&] {
    return m.servicos()
        .consultar(QStringLiteral("SELECT COUNT(*) FROM standby_documento_eletronico WHERE chave = '%1'")
                       .arg(QString::fromStdString(chave)))
        .toInt();
  };
  const std::string fixo = "Erro ao configurar standby por chave de acesso";
  const std::string desconhecida = "35240511222333000181550010000099991000099999";
  for (const auto versao : versoes_de_teste()) {
    SCOPED_TRACE(versao);
    auto c = m.conectar(versao);
    esperar_status(trocar(c, nk::message(nk::request::configurar_standby_documento{chave, true}), versao), 89, 1, "");
    EXPECT_EQ(linhas_documento(), 7);
    esperar_status(trocar(c, nk::message(nk::request::configurar_standby_documento{chave, false}), versao), 89, 1, "");
    EXPECT_EQ(linhas_documento(), 0);
    // A key of no stored document, also one that is not 44 digits: the fixed text.
    for (const auto& k : {desconhecida, std::string("123")}) {
      const auto r = trocar(c, nk::message(nk::request::configurar_standby_documento{k, true}), versao);
      if (indice_de(versao) >= 23)
        esperar_lista(r, fixo, {{"O documento eletrônico não foi encontrado", {{"chave", k}}}});
      else
        esperar_status(r, 89, 2, fixo);
    }
  }
}

TEST_F(administracao_kanten, status_e_versao_do_servidor_em_cada_versao) {
  for (const auto versao : versoes_de_teste()) {
    SCOPED_TRACE(versao);
    auto c = m.conectar(versao);
    const auto status = trocar(c, nk::message(nk::request::obter_status{}), versao);
    ASSERT_TRUE(status && status->como<103>()) << (status ? status->tipo : 0);
    const auto& bancos = status->como<103>()->lista_status;
    ASSERT_EQ(bancos.size(), 2u);
    EXPECT_EQ(bancos[0].database, "tovra");
    EXPECT_EQ(bancos[1].database, "xml");
    for (const auto& b : bancos) {
      EXPECT_FALSE(b.mysql_version.empty());
      EXPECT_GT(b.max_connections, 0u);
      EXPECT_GT(b.active_connections, 0u);
      EXPECT_GT(b.database_version, 0u);
    }
    EXPECT_TRUE(status->como<103>()->mensagem.empty());

    const auto v = trocar(c, nk::message(nk::request::obter_versao{}), versao);
    ASSERT_TRUE(v && v->como<95>()) << (v ? v->tipo : 0);
    EXPECT_EQ(v->como<95>()->versao_tovra, "2.13.1");
    std::vector<std::string> nomes;
    for (const auto& d : v->como<95>()->dependencias) {
      nomes.push_back(d.nome);
      EXPECT_FALSE(d.versao_atual.empty());
    }
    EXPECT_EQ(nomes, (std::vector<std::string>{"velk-base", "velk-json", "velk-io", "velk-network", "velk-erp"}));
  }
}

// A status query that fails on the XML database: no item at all, not even the main database's.
TEST_F(administracao_kanten, status_sem_itens_quando_uma_base_falha) {
  m.servicos().executar_xml("RENAME TABLE meta_informacoes TO meta_informacoes_fora");
  for (const auto versao : versoes_de_teste()) {
    SCOPED_TRACE(versao);
    auto c = m.conectar(versao);
    const auto r = trocar(c, nk::message(nk::request::obter_status{}), versao);
    ASSERT_TRUE(r);
    if (indice_de(versao) >= 23) {
      ASSERT_EQ(r->tipo, 87);
      ASSERT_NE(r->como<84>(), nullptr);
      EXPECT_FALSE(r->como<84>()->texto.empty());
      continue;
    }
    ASSERT_TRUE(r->como<103>()) << r->tipo;
    EXPECT_TRUE(r->como<103>()->lista_status.empty());
    EXPECT_FALSE(r->como<103>()->mensagem.empty());
  }
  m.servicos().executar_xml("RENAME TABLE meta_informacoes_fora TO meta_informacoes");
  auto c = m.conectar(versao_mais_nova);
  const auto r = trocar(c, nk::message(nk::request::obter_status{}), versao_mais_nova);
  ASSERT_TRUE(r && r->como<103>());
  EXPECT_EQ(r->como<103>()->lista_status.size(), 2u);
}

}  // namespace
}  // namespace tovra::test::kanten
