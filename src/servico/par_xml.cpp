#include "servico/par_xml.h"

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

// Whether the document row, read now, is one `vigente` accepts; false with
// the stack failed on a failure.
bool linha_vigente(const documento_eletronico& documento,
                   const std::function<bool(const documento_eletronico&)>& vigente, velk::core::v6::result::stack& s) {
  TOVRA::Sql::Error erro;
  auto& db = database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    substituir<app::status::geral_result_category, 2>(s, erro);
    return false;
  }
  const auto lido = documento_eletronico::obter_por_chave(db, documento.get_chave(), s);
  return !s.failed() && lido.has_value() && vigente(*lido);
}

// Writers of one key only meet here a few at a time; past this many rounds
// something else keeps changing the row, and the last read decides.
constexpr int rodadas = 8;

}  // namespace

bool gravar_par_xml(TOVRA::Sql::Database& xml, const documento_eletronico& documento, const char* coluna_envio,
                    const char* coluna_resposta, const velk::core::v6::byte_array& envio,
                    const velk::core::v6::byte_array& resposta,
                    const std::function<bool(const documento_eletronico&)>& vigente, bool& gravado,
                    velk::core::v6::result::stack& s) {
  gravado = false;
  const auto valor_envio = para_vetor(envio);
  const auto valor_resposta = para_vetor(resposta);
  const documento_eletronico::coluna_xml par[] = {
      {coluna_envio, &valor_envio, nullptr, true}, {coluna_resposta, &valor_resposta, nullptr, true}, {}};
  for (int i = 0;; ++i) {
    velk::core::v6::optional<TOVRA::Sql::ByteVector> lida;
    const documento_eletronico::coluna_xml leitura[] = {{coluna_resposta, nullptr, &lida, false}, {}};
    if (!documento_eletronico::obter_xmls(xml, documento, leitura, s)) return false;
    if (lida.has_value() && *lida == valor_resposta) {
      gravado = true;
      return true;
    }
    if (i == rodadas || !linha_vigente(documento, vigente, s)) return !s.failed();
    if (lida.has_value()) {
      if (!documento_eletronico::salvar_xmls_se(xml, documento, par, coluna_resposta, &*lida, s)) return false;
      continue;
    }
    // No answer read: none stored, or an empty one.
    const TOVRA::Sql::ByteVector vazia;
    if (!documento_eletronico::salvar_xmls_se(xml, documento, par, coluna_resposta, nullptr, s) ||
        !documento_eletronico::salvar_xmls_se(xml, documento, par, coluna_resposta, &vazia, s))
      return false;
  }
}

}  // namespace tovra::app::servico::detail
