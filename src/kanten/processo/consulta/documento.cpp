#include <string>

#include "kanten/processo/consulta/consulta.h"
#include "kanten/processo/respostas.h"
#include "servico/consulta/consulta.h"

namespace tovra::app::kanten::processo {

namespace {

using documento_opcional = velk::core::v6::optional<nk::data::documento_eletronico>;

constexpr const char* falha_dados = "Falha ao obter os dados do documento eletronico";
constexpr const char* nenhum_documento = "Nenhum documento foi emitido";

// The status answer both processes share: the given text is also the text of
// the error list when the stack failed on a connection that takes one.
void responder_status(const handle& conexao, std::int32_t status, const std::string& texto, const pilha& stack) {
  detail::responder_consultar_documento_eletronico(
      conexao, detail::registro_de_status<nk::response::consultar_documento_eletronico>(status, texto), stack, texto);
}

void responder_dados(const handle& conexao, documento_opcional documento) {
  nk::response::consultar_documento_eletronico_dados resposta;
  resposta.documento = std::move(documento);
  detail::responder_consultar_documento_eletronico_dados(conexao, std::move(resposta), pilha(), {});
}

// The data answer of a stored document, or the status answer of a situation
// the protocol cannot carry.
void responder_documento(const handle& conexao,
                         const velk::core::v6::optional<repository::entity::documento_eletronico>& achado,
                         std::int32_t status_falha, const char* texto_falha) {
  documento_opcional registro;
  if (achado) {
    pilha conversao;
    registro = detail::converter_documento(*achado, false, conversao);
    if (!registro) {
      responder_status(conexao, status_falha, texto_falha ? texto_falha : conversao.get_message(), conversao);
      return;
    }
  }
  responder_dados(conexao, std::move(registro));
}

}  // namespace

namespace detail {

documento_opcional converter_documento(const repository::entity::documento_eletronico& documento, bool de_filtro,
                                       pilha& stack) {
  const auto situacao = obter_enum_situacao_kanten(documento.get_situacao(), stack);
  if (!situacao) return {};
  nk::data::documento_eletronico r;
  r.situacao = *situacao;
  r.data_emissao = documento.get_data_emissao().date();
  r.numero = documento.get_numero();
  if (const auto autorizacao = documento.get_data_autorizacao()) {
    r.data_autorizacao = autorizacao->date();
    if (!de_filtro) r.hora_autorizacao = autorizacao->time();
  }
  r.protocolo_autorizacao = texto_protocolo(documento.get_protocolo_autorizacao());
  if (const auto cancelamento = documento.get_data_cancelamento()) r.data_cancelamento = cancelamento->date();
  r.protocolo_cancelamento = texto_protocolo(documento.get_protocolo_cancelamento());
  if (const auto motivo = documento.get_motivo()) r.motivo = motivo->toStdString();
  if (de_filtro) r.chave = documento.get_chave().toStdString();
  r.serie = static_cast<std::int32_t>(documento.get_serie());
  return r;
}

}  // namespace detail

void consultar_documento_eletronico::executar(const requisicao& pedido) {
  servico::requisicao::consultar_documento_eletronico registro{pedido.cnpj, pedido.chave};
  pilha stack;
  const auto achado = servico::consultar_documento_eletronico(registro, stack);
  if (stack.failed()) {
    const char* mensagem = stack.get_message();
    responder_status(conexao_, codigo_falha, mensagem ? mensagem : "", stack);
    return;
  }
  // The stack's message of a situation outside the table, as for a failed query.
  responder_documento(conexao_, achado, codigo_falha, nullptr);
}

void consultar_ultimo_documento_eletronico::executar(const requisicao& pedido) {
  servico::requisicao::consultar_ultimo_documento_eletronico registro;
  registro.cnpj = pedido.cnpj;
  registro.modelo = pedido.modelo == 0 ? 0 : 1;
  registro.serie = pedido.serie;
  pilha stack;
  const auto achado = servico::consultar_ultimo_documento_eletronico(registro, stack);
  if (stack.failed()) {
    responder_status(conexao_, codigo_falha, falha_dados, stack);
    return;
  }
  if (!achado) {
    responder_status(conexao_, 1, nenhum_documento, pilha());
    return;
  }
  responder_documento(conexao_, achado, codigo_falha, falha_dados);
}

void registrar_consulta() {
  registrar<consultar_documento_eletronico>();
  registrar<consultar_ultimo_documento_eletronico>();
  registrar<consulta_documento_por_filtros>();
  registrar<consultar_documento_eletronico_filtros>();
  registrar<consultar_numeracao_inutilizada_filtros>();
  registrar<descartar_documento_eletronico>();
  registrar<resolver_documento_eletronico>();
}

}  // namespace tovra::app::kanten::processo
