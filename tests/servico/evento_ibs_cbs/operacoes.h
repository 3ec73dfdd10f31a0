#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../evento/ambiente.h"
#include "servico/evento_ibs_cbs/evento_ibs_cbs.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/erfb/chave_acesso.h"

// The seven IBS/CBS operations behind one face, so that one table of
// outcomes runs against each: what to store before the call, the call, and
// where its outcome lands (the operation's own row, or the event it
// cancels, with their protocol and XML columns).
namespace tovra::test::ibs_cbs {

using chave_acesso = velk::erp::v10::erfb::chave_acesso;
using evento::mundo;

struct resultado {
  app::servico::resposta::evento_ibs_cbs resposta;
  velk::core::v6::result::stack pilha;
};

struct operacao {
  const char* nome;
  const char* rotulo;   // debug_operation of the operation's internal errors
  const char* tabela;   // where the outcome is recorded
  bool cancelamento;
  std::function<resultado(const chave_acesso&, std::uint8_t)> executar;
};

// The seven, cancellation last; the cancellation's target is a registered
// delivery-forecast event of the same key and sequence number.
const std::vector<operacao>& operacoes();

// A registered event (authorisation protocol) of the table, for a key and
// sequence number, as an earlier call left it.
void gravar_evento(const char* tabela, const chave_acesso& chave, std::uint8_t seq, const char* protocolo_autorizacao,
                   const char* protocolo_cancelamento = nullptr);

// One column of the row of the key and sequence number (null when none);
// the XML variant reads the event's XML table.
QVariant coluna(const char* tabela, const char* coluna, const chave_acesso& chave, std::uint8_t seq);
QVariant coluna_xml(const char* tabela, const char* coluna, const chave_acesso& chave, std::uint8_t seq);
std::string texto(const QVariant& v);  // "null" for NULL
std::string bytes(const QVariant& v);  // empty for NULL

// Every item of the stack with its arguments, for failure messages.
std::string descrever(const velk::core::v6::result::stack& pilha);

// The requests of each event, with every group filled (several items,
// stock control, referenced document) or with the least the schema takes.
app::servico::requisicao::atualizar_previsao_entrega pedido_previsao(const chave_acesso& chave, std::uint8_t seq);
app::servico::requisicao::fornecimento_nao_realizado pedido_fornecimento(const chave_acesso& chave, std::uint8_t seq,
                                                                        bool completo);
app::servico::requisicao::perda_durante_transporte pedido_perda(const chave_acesso& chave, std::uint8_t seq,
                                                                bool completo);
app::servico::requisicao::consumo_pessoal pedido_consumo(const chave_acesso& chave, std::uint8_t seq, bool completo);
app::servico::requisicao::importacao_alc_zfm pedido_importacao(const chave_acesso& chave, std::uint8_t seq,
                                                              bool completo);
app::servico::requisicao::liberar_credito_presumido pedido_credito(const chave_acesso& chave, std::uint8_t seq);

}  // namespace tovra::test::ibs_cbs
