#include <algorithm>
#include <string>
#include <vector>

#include "app/util/data_hora.h"
#include "kanten/processo/consulta/consulta.h"
#include "kanten/processo/respostas.h"
#include "repository/entity/detail/modelo.h"
#include "servico/inutilizacao/inutilizacao.h"

namespace tovra::app::kanten::processo {

void consultar_numeracao_inutilizada_filtros::executar(const requisicao& pedido) {
  servico::requisicao::consultar_numeracao_inutilizada_filtros registro;
  registro.cnpj = pedido.cnpj;
  // The bounds come without zone: the company's wall-clock, which the
  // operation places at its offset.
  auto parede = [](const velk::core::v6::optional<QDateTime>& d) -> velk::core::v6::optional<velk::core::v6::datetime> {
    if (!d) return {};
    return ::tovra::util::parede_sem_fuso(d->date(), d->time());
  };
  registro.data_inicial = parede(pedido.data_inicio);
  registro.data_final = parede(pedido.data_final);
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
    // The company's wall-clock, carried without zone as the protocol's dates are.
    const QDateTime emissao = i.get_data_emissao();
    r.data_emissao = QDateTime(emissao.date(), emissao.time(), Qt::UTC);
    resposta.inutilizacao.push_back(std::move(r));
  }
  detail::responder_consultar_numeracao_inutilizada_filtros_dados(conexao_, std::move(resposta), pilha(), {});
}

}  // namespace tovra::app::kanten::processo
