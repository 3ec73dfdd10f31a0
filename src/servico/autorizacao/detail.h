#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "repository/entity/documento_eletronico.h"
#include "repository/entity/empresa.h"
#include "servico/autorizacao/requisicao.h"
#include "servico/autorizacao/resposta.h"
#include "servico/pilha.h"
#include "servico/reserva_envio.h"
#include "sql/database.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/cryptography/pkcs12.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/documento_fiscal.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/lote_autorizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/lote_autorizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/protocolo_nfe.h"
#include "velk/erp/erfb/nfe/versao_qrcode.h"

// The steps of the authorisation, shared by its three entries.
namespace tovra::app::servico::detail {

using documento_fiscal = velk::erp::v10::erfb::nfe::sefaz_data::requisicao::documento_fiscal;
using resposta_lote = velk::erp::v10::erfb::nfe::sefaz_data::resposta::lote_autorizacao;
using requisicao_lote = velk::erp::v10::erfb::nfe::sefaz_data::requisicao::lote_autorizacao;
using protocolo_nfe = velk::erp::v10::erfb::nfe::sefaz_data::resposta::protocolo_nfe;
using documento_eletronico = tovra::repository::entity::documento_eletronico;
using empresa = tovra::repository::entity::empresa;
using stack = velk::core::v6::result::stack;

enum class base_dados { principal, xml };

// The thread's two connections as one call holds them: each is fetched, with
// its ping, at its first use in the call, and every later step takes it
// again without a round trip while its session looks alive.
struct conexoes {
  TOVRA::Sql::Database* principal = nullptr;
  TOVRA::Sql::Database* xml = nullptr;
};

// The call's connection; null when it cannot be opened, with the stack
// replaced by app general code 2 and the error line written (with the CNPJ
// when one is given).
TOVRA::Sql::Database* conectar(base_dados base, conexoes& c, std::string_view chave, const velk::erp::v10::cnpj* cnpj,
                               stack& s);

// One column of the key's doce_xml row, replacing what it held.
bool salvar_coluna_xml(TOVRA::Sql::Database& xml, const documento_eletronico& documento, const char* coluna,
                       const velk::core::v6::byte_array& bytes, stack& s);

// The 44 digits of a key.
std::string texto_chave(const velk::erp::v10::erfb::chave_acesso& chave);
std::string texto_chave(const documento_eletronico& documento);

// The company with its group and configuration, for an authorisation: empty
// with the stack failed and the failure logged.
velk::core::v6::optional<empresa> carregar_empresa_autorizacao(const velk::erp::v10::cnpj& cnpj, conexoes& c, stack& s);

// The final line "Nota {0}: {1} - {2}" of a successful operation.
void log_resultado_autorizacao(std::string_view chave, const velk::erp::v10::cnpj& cnpj,
                               const resposta::autorizacao& resposta, std::int64_t tempo_total);

// The work of the re-sending of a registered document, without its final line.
resposta::autorizacao autorizar_documento_registrado(const requisicao::autorizar_documento_registrado& requisicao,
                                                     conexoes& c, stack& s);

// The call's place at the endpoint the document goes to (reserva_envio.h),
// taken before the costly work of its authorisation (the company's load, the
// QR code, the certificate, the signature), so that a call its endpoint
// refuses costs little; none for an FS-DA document, which is not sent now.
// Each entry takes it as soon as it holds the document and keeps it in `vaga`
// until its answer; the flow takes it again, which a call holding it already
// finds held (its front end's, reservar_autorizacao_xml), and a place `vaga`
// holds at another endpoint gives way to the document's. False with the
// refusal on the stack, its line written when a line is due (never for a
// bound's).
bool reservar_autorizacao(const documento_fiscal& documento, const velk::erp::v10::cnpj& cnpj, vaga_envio& vaga,
                          stack& s);
// The same for a document given as data, before it is built: from its key
// and its environment.
bool reservar_autorizacao(const velk::erp::v10::erfb::chave_acesso& chave,
                          velk::erp::v10::fiscal::nota_fiscal::indicador_ambiente ambiente,
                          const velk::erp::v10::cnpj& cnpj, vaga_envio& vaga, stack& s);

// Certificate check, signing, registration, standby checks, exchange, answer and jobs.
// `situacao_lida` and `tentativas_lidas`, with `ja_registrado`: the stored
// row is sent only while it still holds that situation and count of sends,
// otherwise it is answered as stored.
resposta::autorizacao autorizar_documento_fiscal(
    const empresa& e, documento_fiscal documento, const velk::core::v6::optional<std::string>& impressora,
    const velk::core::v6::optional<requisicao::opcoes_email>& email, bool ja_registrado,
    const velk::core::v6::optional<documento_eletronico::situacao>& situacao_lida,
    const velk::core::v6::optional<std::uint32_t>& tentativas_lidas, conexoes& c, stack& s);

velk::core::v6::optional<velk::cryptography::v6::pkcs12> obter_certificado_autorizacao(const empresa& e, stack& s);

// Completes an NFC-e's QR code and key-query address.
void gerar_dados_qrcode(documento_fiscal& documento, const velk::core::v6::optional<std::string>& token_id,
                        const velk::core::v6::optional<std::string>& token_csc,
                        velk::erp::v10::erfb::nfe::versao_qrcode versao, const empresa& e, stack& s);

// `token_pedido`: what names the request a first send's registration wrote
// (documento_eletronico::trocar_xml), empty when it wrote none of its own.
std::shared_ptr<documento_eletronico> registrar_documento_autorizacao(const empresa& e,
                                                                      const documento_fiscal& documento,
                                                                      bool ja_registrado,
                                                                      velk::core::v6::optional<std::string>& qrcode,
                                                                      velk::core::v6::optional<std::string>& email,
                                                                      QString& token_pedido, conexoes& c, stack& s);

// The request of a first send none of whose bytes went out taken back, while
// the row is still registered and never sent and the XML row still holds the
// write `token_pedido` names: the key's next new authorisation takes the row
// over and sends, as it does a row registered without its request, and
// nothing of it is in doubt. A request written again since by another
// operation stays. A failure is logged; the row then keeps its request.
void retirar_pedido_nao_enviado(const documento_eletronico& documento, const QString& token_pedido, const empresa& e,
                                conexoes& c);

// The batch answer of the tax authority; `tempo_resposta` grows by the
// milliseconds spent in the exchange. The signed document is moved into
// `lote`, the batch sent, where it stays for the processing of the answer.
// `resolvido`: another operation stored the authority's outcome meanwhile
// (the document holds the stored row); nothing more is asked and the empty
// answer is not to be processed.
resposta_lote enviar_lote_autorizacao(const empresa& e, documento_eletronico& documento, documento_fiscal&& assinado,
                                      requisicao_lote& lote, std::uint64_t& tempo_resposta, bool& resolvido,
                                      conexoes& c, stack& s);

// `situacao_anterior` and `enviado_antes`: the row's situation before this
// send, and whether it had been sent before (a count of sends).
resposta::autorizacao processar_resposta_autorizacao(documento_eletronico& documento, const empresa& e,
                                                     const documento_fiscal& assinado, const resposta_lote& lote,
                                                     std::uint32_t situacao_anterior, bool enviado_antes, conexoes& c,
                                                     stack& s);

// The answer told by the stored row: its situation and reason, and for an
// outcome of the authority its status, protocol and date (with the
// distribution XML of an authorised one).
resposta::autorizacao resposta_guardada(const documento_eletronico& documento, const empresa& e, conexoes& c);

struct contexto_resposta_autorizacao {
  stack& s;
  conexoes& c;
  documento_eletronico& documento;
  const empresa& e;
  const resposta_lote& lote;
  const documento_fiscal& assinado;
};

bool protocolo_da_chave(contexto_resposta_autorizacao& contexto, const protocolo_nfe& protocolo);

resposta::autorizacao classificar_protocolo_autorizacao(const documento_eletronico& documento, const empresa& e,
                                                        const protocolo_nfe& protocolo,
                                                        const documento_fiscal& assinado, stack& s);
// The outcome of a batch the authority answered without a protocol of the
// document: a refusal of the batch or of the message (656, 999, 108/109, a
// schema or certificate refusal, a code of no outcome), which judged nothing
// of it. A document the authority may hold already (in flight or pending
// before this send, sent before, or received in this batch) stays in doubt,
// pending or as sent, until the authority says what it holds; only the first
// send of a document never sent is a rejection, but for a paralysed service,
// which leaves a document issued in contingency in doubt as well.
resposta::autorizacao resultado_lote_autorizacao(const resposta_lote& lote, const documento_eletronico& documento,
                                                 std::uint32_t situacao_anterior, bool enviado_antes);
void registrar_falha_autorizacao(contexto_resposta_autorizacao& contexto, std::uint32_t codigo_status,
                                 const std::string& motivo);

void registrar_impressao(const empresa& e, const documento_eletronico& documento, const std::string& impressora,
                         conexoes& c);
void registrar_email(const empresa& e, const documento_eletronico& documento, const std::string& destinatario,
                     const requisicao::opcoes_email& opcoes, conexoes& c);

}  // namespace tovra::app::servico::detail
