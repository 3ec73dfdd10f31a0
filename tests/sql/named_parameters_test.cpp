#include "sql/mysql/prepared_statement.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using TOVRA::Sql::detail::mysql::rewriteNamedParameters;

struct caso {
  const char* texto;
  const char* enviado;
  std::vector<const char*> nomes;
};

TEST(NamedParameters, RewritesNamesOutsideQuotesOnly) {
  const caso casos[] = {
      {"UPDATE doce_ator_interessado_xml SET data = :data, protocolo = :protocolo, xml_resposta = :xml_resposta "
       "WHERE chave = :chave AND numero_sequencial = :numero_sequencial",
       "UPDATE doce_ator_interessado_xml SET data = ?, protocolo = ?, xml_resposta = ? WHERE chave = ? AND "
       "numero_sequencial = ?",
       {":data", ":protocolo", ":xml_resposta", ":chave", ":numero_sequencial"}},
      {"SELECT :a, :a", "SELECT ?, ?", {":a", ":a"}},
      {"SELECT ':x', \":y\", :z", "SELECT ':x', \":y\", ?", {":z"}},
      {"SELECT 'it\\'s :no', :yes", "SELECT 'it\\'s :no', ?", {":yes"}},
      {"SELECT \"a\\\":b\" , :c", "SELECT \"a\\\":b\" , ?", {":c"}},
      {"SELECT 'a'':b'", "SELECT 'a'':b'", {}},
      {"SELECT a::b, :1, : x", "SELECT a::b, :1, : x", {}},
      {"SELECT :nome-1", "SELECT ?-1", {":nome"}},
      {":_x9", "?", {":_x9"}},
      {"SELECT :", "SELECT :", {}},
      {"SELECT `:k` FROM t", "SELECT `?` FROM t", {":k"}},
      {"SELECT :a, 'unclosed :b", "SELECT :a, 'unclosed :b", {":a"}},
  };
  for (const auto& c : casos) {
    const auto rewritten = rewriteNamedParameters(QString::fromUtf8(c.texto));
    EXPECT_EQ(rewritten.text.toStdString(), c.enviado) << c.texto;
    std::vector<std::string> names;
    for (const auto& name : rewritten.names) {
      names.push_back(name.toStdString());
    }
    EXPECT_EQ(names, std::vector<std::string>(c.nomes.begin(), c.nomes.end())) << c.texto;
  }
}

}  // namespace
