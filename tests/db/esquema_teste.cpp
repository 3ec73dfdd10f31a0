#include "esquema_teste.h"

#include "db/updater.h"
#include "sql/test_url.h"

#include "support/paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace tovra::test::esquema {

namespace {

using configuration::database_type;
using configuration::type::database_connection;
using velk::core::v6::result::stack;

std::string ler(const std::string& arquivo) {
  std::ifstream in(source_dir() / "tests/db/fixtures" / arquivo);
  EXPECT_TRUE(in) << arquivo;
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void substituir(std::string& texto, const std::string& de, const std::string& para) {
  for (std::size_t p = texto.find(de); p != std::string::npos; p = texto.find(de, p + para.size())) {
    texto.replace(p, de.size(), para);
  }
}

}  // namespace

database_connection entrada(const db_settings& settings, const std::string& nome, database_type tipo) {
  database_connection e;
  e.set_host(settings.host);
  e.set_port(settings.port);
  e.set_user(settings.user);
  e.set_password(settings.password);
  e.set_name(nome);
  e.set_database_type(tipo);
  return e;
}

void carregar(const fresh_database& banco, const std::vector<std::string>& arquivos,
              const std::vector<std::pair<std::string, std::string>>& trocas) {
  auto conexao = banco.connect();
  for (const auto& arquivo : arquivos) {
    std::string texto = ler(arquivo);
    for (const auto& [de, para] : trocas) {
      substituir(texto, de, para);
    }
    std::string sem_comentarios;
    std::istringstream linhas(texto);
    for (std::string linha; std::getline(linhas, linha);) {
      if (linha.rfind("--", 0) != 0) {
        sem_comentarios += linha + "\n";
      }
    }
    std::size_t inicio = 0;
    for (std::size_t fim; (fim = sem_comentarios.find(";\n", inicio)) != std::string::npos; inicio = fim + 2) {
      const std::string sql = sem_comentarios.substr(inicio, fim - inicio);
      if (sql.find_first_not_of(" \n") != std::string::npos) {
        execute(conexao.get(), sql);
      }
    }
  }
}

std::vector<std::vector<std::string>> linhas(const std::string& banco, const std::string& sql) {
  TOVRA::Sql::Database db;
  TOVRA::Sql::Error error;
  EXPECT_TRUE(db.open(sql_url(test_db_settings(), banco), error));
  auto result = db.exec(QString::fromStdString(sql), error);
  EXPECT_FALSE(error.hasError()) << sql << ": " << error.code().value();
  std::vector<std::vector<std::string>> todas;
  while (result.next(error)) {
    const auto row = result.row();
    std::vector<std::string> celulas;
    for (std::size_t i = 0; i < row.count(); ++i) {
      const QVariant v = row.value(i);
      if (!v.isValid()) {
        celulas.push_back("\\N");
      } else if (v.userType() == qMetaTypeId<TOVRA::Sql::ByteVector>()) {
        const auto bytes = v.value<TOVRA::Sql::ByteVector>();
        celulas.emplace_back(bytes.begin(), bytes.end());
      } else {
        celulas.push_back(v.toString().toStdString());
      }
    }
    todas.push_back(std::move(celulas));
  }
  return todas;
}

std::vector<std::string> consultar(const std::string& banco, const std::string& sql) {
  std::vector<std::string> r;
  for (const auto& celulas : linhas(banco, sql)) {
    std::string linha;
    for (std::size_t i = 0; i < celulas.size(); ++i) {
      linha += (i ? "|" : "") + celulas[i];
    }
    r.push_back(linha);
  }
  return r;
}

std::set<std::string> esquema(const std::string& banco) {
  const std::string onde = " WHERE TABLE_SCHEMA = '" + banco + "'";
  std::set<std::string> r;
  for (const auto& c : linhas(banco, "SELECT TABLE_NAME, ENGINE FROM information_schema.TABLES" + onde)) {
    r.insert("table " + c[0] + " " + c[1]);
  }
  for (const auto& c :
       linhas(banco,
              "SELECT TABLE_NAME, COLUMN_NAME, ORDINAL_POSITION, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT, "
              "EXTRA, CHARACTER_SET_NAME, GENERATION_EXPRESSION FROM information_schema.COLUMNS" +
                  onde)) {
    r.insert("column " + c[0] + "." + c[1] + " #" + c[2] + " " + c[3] + " " + c[4] + " default=" + c[5] + " " + c[6] +
             " " + c[7] + (c[8] == "\\N" ? "" : " as " + c[8]));
  }
  std::map<std::string, std::string> indices;
  for (const auto& c : linhas(banco,
                              "SELECT TABLE_NAME, INDEX_NAME, NON_UNIQUE, COLUMN_NAME FROM "
                              "information_schema.STATISTICS" +
                                  onde + " ORDER BY TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX")) {
    auto& linha = indices["index " + c[0] + "." + c[1] + " unique=" + (c[2] == "0" ? "1" : "0") + " ("];
    linha += (linha.empty() ? "" : ",") + c[3];
  }
  for (const auto& [chave, colunas] : indices) {
    r.insert(chave + colunas + ")");
  }
  std::map<std::string, std::pair<std::string, std::string>> fks;
  for (const auto& c :
       linhas(banco,
              "SELECT k.TABLE_NAME, k.CONSTRAINT_NAME, k.COLUMN_NAME, k.REFERENCED_TABLE_NAME, r.UPDATE_RULE, "
              "r.DELETE_RULE FROM information_schema.KEY_COLUMN_USAGE k JOIN "
              "information_schema.REFERENTIAL_CONSTRAINTS r ON r.CONSTRAINT_SCHEMA = k.TABLE_SCHEMA AND "
              "r.CONSTRAINT_NAME = k.CONSTRAINT_NAME AND r.TABLE_NAME = k.TABLE_NAME WHERE k.TABLE_SCHEMA = '" +
                  banco +
                  "' AND k.REFERENCED_TABLE_NAME IS NOT NULL ORDER BY k.TABLE_NAME, k.CONSTRAINT_NAME, "
                  "k.ORDINAL_POSITION")) {
    auto& fk = fks["fk " + c[0] + "." + c[1]];
    fk.first += (fk.first.empty() ? "" : ",") + c[2];
    fk.second = " -> " + c[3] + " " + c[4] + " " + c[5];
  }
  for (const auto& [chave, fk] : fks) {
    r.insert(chave + " (" + fk.first + ")" + fk.second);
  }
  return r;
}

std::set<std::string> menos(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::set<std::string> r;
  for (const auto& l : a) {
    if (!b.count(l)) {
      r.insert(l);
    }
  }
  return r;
}

std::string texto(const std::set<std::string>& linhas) {
  std::string r;
  for (const auto& l : linhas) {
    r += "  " + l + "\n";
  }
  return r;
}

std::string pilha(const stack& s) {
  std::string r;
  for (const auto& item : s) {
    r += std::string(item.get_category().name()) + "#" + std::to_string(item.get_value());
    for (const auto& a : item.get_arguments()) {
      r += " " + a.get_name() + "=" + a.get_value();
    }
    r += "\n";
  }
  return r;
}

std::set<std::string> conteudo(const std::string& banco) {
  std::set<std::string> r;
  const auto tabelas = linhas(banco, "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + banco +
                                         "' ORDER BY TABLE_NAME");
  for (const auto& t : tabelas) {
    std::string colunas;
    for (const auto& c :
         linhas(banco,
                "SELECT COLUMN_NAME, COLUMN_DEFAULT LIKE 'current_timestamp%' OR EXTRA LIKE '%on update%' FROM "
                "information_schema.COLUMNS WHERE TABLE_SCHEMA = '" +
                    banco + "' AND TABLE_NAME = '" + t[0] + "' ORDER BY ORDINAL_POSITION")) {
      colunas += std::string(colunas.empty() ? "" : ", ") +
                 (c[1] == "1" ? "`" + c[0] + "` IS NOT NULL" : "HEX(`" + c[0] + "`)");
    }
    for (const auto& linha : consultar(banco, "SELECT " + colunas + " FROM `" + t[0] + "`")) {
      r.insert(t[0] + ": " + linha);
    }
  }
  return r;
}

std::set<std::string> so_no_atualizado(bool renomeou_test_standby) {
  std::set<std::string> r = {
      "column certificado.nome #3 varchar(256) YES default=NULL  utf8mb3",
      "column certificado.senha #4 varchar(255) NO default=\\N  utf8mb3",
      "column certificado.dados_pkcs12 #5 mediumblob NO default=\\N  \\N",
      "column certificado_empresa.idcertificado #1 bigint(20) unsigned NO default=\\N  \\N",
      "column certificado_empresa.idempresa #2 bigint(20) unsigned NO default=\\N  \\N",
      "index certificado.fk_idempresa_certificado unique=0 (idempresa)",
      "index certificado_empresa.PRIMARY unique=1 (idcertificado,idempresa)",
      "index certificado_empresa.fk_idempresa_certificado_empresa_idx unique=0 (idempresa)",
      "index rejeicao_nfe.chave_acesso_UNIQUE unique=1 (chave_acesso)",
      "table certificado_empresa InnoDB",
  };
  if (!renomeou_test_standby) {
    r.insert("index documento_eletronico.fk_idempresa_documento_eletronico_idx unique=0 (idempresa)");
  }
  return r;
}

std::set<std::string> so_no_novo(bool renomeou_test_standby) {
  std::set<std::string> r = {
      "column certificado.senha #3 varchar(255) NO default=\\N  utf8mb3",
      "column certificado.dados_pkcs12 #4 mediumblob NO default=\\N  \\N",
      "index certificado.fk_idempresa_certificado_idx unique=0 (idempresa)",
      "index rejeicao_nfe.chave_acesso_UNIQUE unique=1 (chave_acesso,servico)",
  };
  if (!renomeou_test_standby) {
    r.insert(
        "index documento_eletronico.idx_documento_eletronico_idempresa_modelo_data_emissao unique=0 "
        "(idempresa,modelo,data_emissao)");
    r.insert(
        "index documento_eletronico.idx_documento_eletronico_idempresa_modelo_serie_numero unique=0 "
        "(idempresa,modelo,serie,numero)");
  }
  return r;
}

std::set<std::string> esquema_novo(database_type tipo) {
  fresh_database novo{tipo == database_type::data ? "tovra_novo_data" : "tovra_novo_xml"};
  execute(admin_connection().get(), "DROP DATABASE `" + novo.name() + "`");
  stack s;
  atualizar(novo.name(), tipo, s);
  EXPECT_TRUE(s.empty()) << pilha(s);
  return esquema(novo.name());
}

std::uint64_t versao(const std::string& banco, database_type tipo) {
  auto admin = admin_connection();
  if (query_value(admin.get(),
                  "SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" + banco + "'") == "0") {
    return 0;
  }
  if (consultar(banco, "SHOW TABLES LIKE 'meta_informacoes'").empty()) {
    return tipo == database_type::xml ? 1 : 0;
  }
  const auto v = consultar(banco, "SELECT versao_bd FROM meta_informacoes");
  return v.empty() ? 1 : std::stoull(v.front());
}

void atualizar(const std::string& banco, database_type tipo, stack& s) {
  const auto e = entrada(test_db_settings(), banco, tipo);
  db::updater::atualizar(tipo, banco, db::updater::montar_url(e, s), s);
}

}  // namespace tovra::test::esquema
