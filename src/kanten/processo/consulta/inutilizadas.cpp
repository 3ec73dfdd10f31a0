#include <algorithm>
#include <string>
#include <vector>

#include "kanten/processo/consulta/consulta.h"
#include "kanten/processo/respostas.h"
#include "repository/entity/detail/modelo.h"
#include "servico/inutilizacao/inutilizacao.h"

namespace tovra::app::kanten::processo {

void consultar_numeracao_inutilizada_filtros::executar(const requisicao& pedido) {
  servico::requisicao::consultar_numeracao_inutilizada_filtros registro;
  registro.cnpj = pedido.cnpj;
  registro.data_inicial = pedido.data_inicio;
  registro.data_final = pedido.data_final;
  if (pedido.modelo)
    registro.modelo = *pedido.modelo == 0 ? velk::erp::v10::erfb::modelo::nfe : velk::erp::v10::erfb::modelo::nfce;
  registro.serie = pedido.serie;
  registro.numero_inicial = pedido.numeracao_inicio;
  registro.numero_final = pedido.numeracao_final;

  pilha stack;
  const auto inutilizacoes = servico::consultar_numeracao_inutilizada_filtros(registro, stack);
  if (stack.failed()) {
    // The status response carries the stack's message; the error list, with
    // no text given, the failure text of the first item.
    const char* mensagem = stack.get_message();
    detail::responder_consultar_numeracao_inutilizada_filtros(
        conexao_,
        detail::registro_de_status<nk::response::consultar_numeracao_inutilizada_filtros>(codigo_falha,
                                                                                          mensagem ? mensagem : ""),
        stack, {});
    return;
  }

  nk::response::consultar_numeracao_inutilizada_filtros_dados resposta;
  resposta.inutilizacao.reserve(inutilizacoes.size());
  for (const auto& i : inutilizacoes) {
    nk::data::inutilizacao r;
    r.numero_inicial = i.get_numero_nota_inicial();
    r.numero_final = i.get_numero_nota_final();
    r.modelo =
        static_cast<std::uint8_t>(std::min<std::uint32_t>(repository::entity::detail::to_value(i.get_modelo()), 255));
    r.serie = static_cast<std::uint16_t>(std::min<std::uint32_t>(i.get_serie(), 65535));
    r.data_emissao = i.get_data_emissao();
    resposta.inutilizacao.push_back(std::move(r));
  }
  detail::responder_consultar_numeracao_inutilizada_filtros_dados(conexao_, std::move(resposta), pilha(), {});
}

}  // namespace tovra::app::kanten::processo
