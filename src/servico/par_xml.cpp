#include "servico/par_xml.h"

#include <vector>

#include "app/status/geral_result_category.h"
#include "db/connections.h"
#include "servico/pilha.h"

namespace tovra::app::servico::detail {

namespace {

using documento_eletronico = repository::entity::documento_eletronico;

TOVRA::Sql::ByteVector para_vetor(const velk::core::v6::byte_array& bytes) {
  const auto* inicio = reinterpret_cast<const unsigned char*>(bytes.data());
  return TOVRA::Sql::ByteVector(inicio, inicio + bytes.size());
}

}  // namespace

bool gravar_xmls_desfecho(TOVRA::Sql::Database& xml, const documento_eletronico& documento,
                          std::initializer_list<coluna_desfecho> colunas, const char* guarda,
                          const std::function<bool(const documento_eletronico&)>& vigente, bool& gravado,
                          velk::core::v6::result::stack& s, const opcoes_desfecho& opcoes) {
  gravado = false;
  TOVRA::Sql::Error erro;
  auto& principal = database::retomar_conexao(database::banco::principal, opcoes.principal, erro);
  if (erro.hasError()) {
    substituir<app::status::geral_result_category, 2>(s, erro);
    return false;
  }
  std::vector<TOVRA::Sql::ByteVector> valores;
  valores.reserve(colunas.size());
  std::vector<documento_eletronico::coluna_xml> lista;
  for (const auto& c : colunas) {
    valores.push_back(c.valor != nullptr ? para_vetor(*c.valor) : TOVRA::Sql::ByteVector());
    lista.push_back({c.nome, c.valor != nullptr ? &valores.back() : nullptr, nullptr, true});
  }
  lista.push_back({});
  return documento_eletronico::salvar_xmls_vigentes(principal, xml, documento, lista.data(), guarda, vigente,
                                                    opcoes.linha_recem_gravada, gravado, s);
}

bool gravar_par_xml(TOVRA::Sql::Database& xml, const documento_eletronico& documento, const char* coluna_envio,
                    const char* coluna_resposta, const velk::core::v6::byte_array& envio,
                    const velk::core::v6::byte_array& resposta,
                    const std::function<bool(const documento_eletronico&)>& vigente, bool& gravado,
                    velk::core::v6::result::stack& s) {
  return gravar_xmls_desfecho(xml, documento, {{coluna_envio, &envio}, {coluna_resposta, &resposta}}, coluna_resposta,
                              vigente, gravado, s);
}

}  // namespace tovra::app::servico::detail
