#include <string>
#include <vector>

#include "kanten/processo/consulta/consulta.h"
#include "kanten/processo/respostas.h"
#include "servico/consulta/consulta.h"

namespace tovra::app::kanten::processo {

namespace {

using filtros = servico::requisicao::consultar_documento_eletronico_filtros;

// The same fixed text in the status response and in the error list.
constexpr const char* falha_dados = "Falha ao obter os dados do documento eletronico";

filtros filtros_comuns(const velk::erp::v10::cnpj& cnpj, std::uint16_t situacoes, std::uint8_t modelo,
                       const velk::core::v6::optional<std::uint32_t>& serie) {
  filtros f;
  f.cnpj = cnpj;
  f.situacoes = situacoes;
  f.modelo = modelo == 0 ? velk::erp::v10::erfb::modelo::nfe : velk::erp::v10::erfb::modelo::nfce;
  f.serie = serie;
  return f;
}

void consultar(const handle& conexao, const filtros& f) {
  pilha stack;
  const auto documentos = servico::consultar_documento_eletronico_filtros(f, stack);
  std::vector<nk::data::documento_eletronico> registros;
  if (!stack.failed()) registros = detail::converter_documentos(documentos, stack);
  if (stack.failed()) {
    detail::responder_consultar_documento_eletronico_filtros(
        conexao,
        detail::registro_de_status<nk::response::consultar_documento_eletronico_filtros>(
            consulta_documento_por_filtros::codigo_falha, falha_dados),
        stack, falha_dados);
    return;
  }
  nk::response::consultar_documento_eletronico_filtros_dados resposta;
  resposta.documento_eletronico = std::move(registros);
  detail::responder_consultar_documento_eletronico_filtros_dados(conexao, std::move(resposta), pilha(), {});
}

}  // namespace

namespace detail {

std::vector<nk::data::documento_eletronico> converter_documentos(
    const std::vector<repository::entity::documento_eletronico>& documentos, pilha& stack) {
  std::vector<nk::data::documento_eletronico> registros;
  registros.reserve(documentos.size());
  for (const auto& documento : documentos) {
    auto registro = converter_documento(documento, true, stack);
    if (!registro) return {};
    registros.push_back(std::move(*registro));
  }
  return registros;
}

}  // namespace detail

void consulta_documento_por_filtros::executar(const requisicao& pedido) {
  filtros f = filtros_comuns(pedido.cnpj, pedido.situacoes, pedido.modelo, pedido.serie);
  f.numero_inicial = pedido.numero_inicial;
  f.numero_final = pedido.numero_final;
  consultar(conexao_, f);
}

void consultar_documento_eletronico_filtros::executar(const requisicao& pedido) {
  filtros f = filtros_comuns(pedido.cnpj, pedido.situacoes, pedido.modelo, pedido.serie);
  f.data_emissao_inicial = pedido.data_emissao_inicial;
  f.data_emissao_final = pedido.data_emissao_final;
  consultar(conexao_, f);
}

}  // namespace tovra::app::kanten::processo
