#include "repository/entity/certificado.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <string>

#include "ambiente_certificados.h"
#include "configuration/database_type.h"
#include "db/updater.h"
#include "repository/protecao_senha.h"
#include "sql/test_url.h"
#include "support/certificates.h"
#include "support/mariadb.h"

namespace tovra::repository::entity {
namespace {

using velk::core::v6::result::stack;
namespace certificados = test::certificados;
namespace protecao = repository::protecao_senha;

class Certificado : public testing::Test {
 protected:
  void SetUp() override {
    certificados::gravar_chave(certificados::chave_a);
    ASSERT_TRUE(db.open(test::sql_url(fresh), s));
    db::updater::criar(db, configuration::database_type::data, s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    auto admin = fresh.connect();
    test::execute(admin.get(), "INSERT INTO grupo (codigo, nome) VALUES (1, 'g')");
    test::execute(admin.get(),
                  "INSERT INTO empresa (cnpj, razao_social, idgrupo, uf, email) VALUES "
                  "('11222333000181', 'e', 1, 'SP', ''), ('11444777000161', 'f', 1, 'SP', '')");
    test::execute(admin.get(),
                  "INSERT INTO configuracao (idempresa, modo_emissao, versao_documento, fuso_horario, ambiente) "
                  "VALUES (1, 1, 2, 0, 2), (2, 1, 2, 0, 2)");
    e = empresa::obter_por_cnpj(db, velk::erp::v10::cnpj::from_string("11222333000181").value(), s).value();
    outra = empresa::obter_por_cnpj(db, velk::erp::v10::cnpj::from_string("11444777000161").value(), s).value();
  }
  void TearDown() override { certificados::remover_chave(); }

  certificado novo(const std::string& senha = "s3nh@ '\\\"") {
    certificado c(e);
    c.set_senha(senha);
    c.set_dados_pkcs12(velk::core::v6::byte_array::from_string(std::string("\x30\x82\x00\xff\x00zz", 7)));
    return c;
  }

  std::string senha_armazenada(std::uint64_t id) {
    auto r = db.exec(QStringLiteral("SELECT senha FROM certificado WHERE id = %1").arg(id), s);
    EXPECT_TRUE(r.next(s));
    return r.row().value(std::size_t{0}).toString().toStdString();
  }

  std::uint64_t linhas() {
    auto r = db.exec(QStringLiteral("SELECT COUNT(*) FROM certificado"), s);
    EXPECT_TRUE(r.next(s));
    return r.row().value(std::size_t{0}).toULongLong();
  }

  void expect_protecao(int codigo) {
    ASSERT_TRUE(s.failed());
    EXPECT_TRUE(s.get_category() == protecao::status_category::instance());
    EXPECT_EQ(s.get_value(), codigo);
    s.reset();
  }

  test::fresh_database fresh{"tovra_cert"};
  TOVRA::Sql::Database db;
  stack s;
  empresa e{grupo(0, {}), {}};
  empresa outra{grupo(0, {}), {}};
};

TEST_F(Certificado, PasswordIsStoredProtectedAndReadBackInClear) {
  certificado c = novo();
  ASSERT_TRUE(c.salvar(db, s)) << s.get_message();
  ASSERT_NE(c.get_id(), 0u);
  const std::string armazenada = senha_armazenada(c.get_id());
  EXPECT_TRUE(protecao::protegida(armazenada)) << armazenada;
  EXPECT_EQ(armazenada.find("s3nh@"), std::string::npos);

  auto lido = certificado::obter_por_empresa(db, e, s);
  ASSERT_TRUE(lido.has_value()) << s.get_message();
  EXPECT_EQ(lido->get_id(), c.get_id());
  EXPECT_EQ(lido->get_idempresa(), e.get_id());
  EXPECT_EQ(lido->get_senha(), "s3nh@ '\\\"");
  const auto lidos = lido->get_dados_pkcs12();
  const auto gravados = c.get_dados_pkcs12();
  EXPECT_EQ(std::string(lidos.chars(), lidos.size()), std::string(gravados.chars(), gravados.size()));
  EXPECT_FALSE(lido->is_senha_em_claro());

  // Saving again updates the same row; each save takes a fresh nonce.
  lido->set_senha("outra");
  ASSERT_TRUE(lido->salvar(db, s));
  EXPECT_EQ(linhas(), 1u);
  EXPECT_NE(senha_armazenada(c.get_id()), armazenada);
  EXPECT_EQ(certificado::obter_por_empresa(db, e, s)->get_senha(), "outra");

  // The longest accepted password fits the column; a longer one is refused.
  lido->set_senha(std::string(protecao::tamanho_maximo_senha, 'x'));
  ASSERT_TRUE(lido->salvar(db, s)) << s.get_message();
  EXPECT_EQ(certificado::obter_por_empresa(db, e, s)->get_senha(), std::string(protecao::tamanho_maximo_senha, 'x'));
  lido->set_senha(std::string(protecao::tamanho_maximo_senha + 1, 'x'));
  EXPECT_FALSE(lido->salvar(db, s));
  expect_protecao(4);
}

// A file up to 1 MiB is stored whole (a long chain past the 64 KB of a
// BLOB included); one past it is refused naming the field, a password too
// long for its column by the protection, and nothing is written.
TEST_F(Certificado, SizesPastTheColumnsAreRefusedNamingTheField) {
  struct caso {
    std::size_t bytes;
    std::size_t senha;
    const char* categoria;  // empty: stored
    int codigo;
  };
  const caso casos[] = {
      {200 * 1024, 20, "", 0},
      {1'048'576, 100, "", 0},
      {1'048'577, 20, "tovra-app-servico-empresa", 7},
      {1024, 250, "tovra-repository-senha-certificado", 4},
  };
  for (const caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes, password of " + std::to_string(c.senha));
    const std::uint64_t antes = linhas();
    certificado novo_(e);
    novo_.set_senha(std::string(c.senha, 'p'));
    novo_.set_dados_pkcs12(velk::core::v6::byte_array::from_string(std::string(c.bytes, '\x5a')));
    EXPECT_EQ(novo_.salvar(db, s), c.codigo == 0) << s.get_message();
    if (c.codigo == 0) {
      ASSERT_FALSE(s.failed());
      auto r =
          db.exec(QStringLiteral("SELECT LENGTH(dados_pkcs12) FROM certificado WHERE id = %1").arg(novo_.get_id()), s);
      ASSERT_TRUE(r.next(s));
      EXPECT_EQ(r.row().value(std::size_t{0}).toULongLong(), c.bytes);
      continue;
    }
    ASSERT_TRUE(s.failed());
    EXPECT_STREQ(s.get_category().name(), c.categoria);
    EXPECT_EQ(s.get_value(), c.codigo);
    s.reset();
    EXPECT_EQ(linhas(), antes);
  }
}

TEST_F(Certificado, NewestRowOfTheCompanyIsRead) {
  certificado a = novo("primeira");
  ASSERT_TRUE(a.salvar(db, s));
  certificado b = novo("segunda");
  ASSERT_TRUE(b.salvar(db, s));
  EXPECT_EQ(certificado::obter_por_empresa(db, e, s)->get_senha(), "segunda");
  EXPECT_FALSE(certificado::obter_por_empresa(db, outra, s).has_value());
  EXPECT_FALSE(s.failed());

  // An id without a row updates nothing and is no failure.
  certificado fantasma = certificado::obter_por_empresa(db, e, s).value();
  auto admin = fresh.connect();
  test::execute(admin.get(), "DELETE FROM certificado");
  EXPECT_TRUE(fantasma.salvar(db, s));
  EXPECT_EQ(linhas(), 0u);
}

TEST_F(Certificado, ClearRowIsReadAsItIsAndRewrittenProtected) {
  auto admin = fresh.connect();
  test::execute(admin.get(), "INSERT INTO certificado (idempresa, senha, dados_pkcs12) VALUES (1, 'clara', 'x')");
  auto lido = certificado::obter_por_empresa(db, e, s);
  ASSERT_TRUE(lido.has_value());
  EXPECT_EQ(lido->get_senha(), "clara");
  EXPECT_TRUE(lido->is_senha_em_claro());
  ASSERT_TRUE(lido->salvar(db, s));
  EXPECT_TRUE(protecao::protegida(senha_armazenada(lido->get_id())));
  EXPECT_EQ(certificado::obter_por_empresa(db, e, s)->get_senha(), "clara");
}

TEST_F(Certificado, WithoutAUsableKeyNothingIsStoredOrDeciphered) {
  certificado c = novo();
  ASSERT_TRUE(c.salvar(db, s));

  struct caso {
    const char* conteudo;
    mode_t modo;
    int codigo;
  };
  const caso casos[] = {
      {nullptr, 0600, 1},                // no file
      {certificados::chave_a, 0644, 1},  // readable by others
      {"0011", 0600, 1},                 // too short
      {certificados::chave_b, 0600, 3},  // another key
  };
  for (const auto& k : casos) {
    if (k.conteudo == nullptr)
      certificados::remover_chave();
    else
      certificados::gravar_chave(k.conteudo, k.modo);
    EXPECT_FALSE(certificado::obter_por_empresa(db, e, s).has_value()) << k.codigo;
    expect_protecao(k.codigo);
    if (k.codigo == 1) {
      certificado nova = novo();
      EXPECT_FALSE(nova.salvar(db, s));
      expect_protecao(1);
      EXPECT_EQ(nova.get_id(), 0u);
    }
  }
  EXPECT_EQ(linhas(), 1u);
  certificados::gravar_chave(std::string(certificados::chave_a) + "\n");
  EXPECT_EQ(certificado::obter_por_empresa(db, e, s)->get_senha(), "s3nh@ '\\\"");
}

TEST(ProtecaoSenha, DamagedTextDoesNotDecipher) {
  protecao::chave k{};
  k[0] = 1;
  stack s;
  const std::string p = protecao::proteger(k, "abc", s);
  ASSERT_FALSE(s.failed());
  EXPECT_EQ(protecao::decifrar(k, p, s).value(), "abc");
  std::string alterada = p;
  alterada[protecao::marcador.size() + 20] = alterada[protecao::marcador.size() + 20] == 'A' ? 'B' : 'A';
  const std::string casos[] = {alterada, p.substr(0, p.size() - 4), std::string(protecao::marcador) + "!!!", "abc"};
  for (const auto& c : casos) {
    EXPECT_FALSE(protecao::decifrar(k, c, s).has_value()) << c;
    EXPECT_EQ(s.get_value(), 3);
    s.reset();
  }
  EXPECT_EQ(protecao::decifrar(k, protecao::proteger(k, "", s), s).value(), "");
}

}  // namespace
}  // namespace tovra::repository::entity
