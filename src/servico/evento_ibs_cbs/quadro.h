#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "app/log/log.h"
#include "app/servico/status/evento_result_category.h"
#include "app/status/geral_result_category.h"
#include "app/util/fatal.h"
#include "db/connections.h"
#include "repository/authentication_manager.h"
#include "repository/entity/detail/evento_ibs_cbs.h"
#include "repository/entity/documento_eletronico.h"
#include "repository/entity/empresa.h"
#include "servico/evento_ibs_cbs/evento_ibs_cbs.h"
#include "servico/pilha.h"
#include "servico/reserva_envio.h"
#include "sql/database.h"
#include "velk/core/byte_array.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/lote_evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/lote_evento.h"
#include "velk/erp/erfb/nfe/servico/clientes.h"
#include "velk/log/category.h"
#include "velk/log/level.h"
#include "velk/log/logger.h"

// The one frame that every IBS/CBS event operation runs, its cancellation
// included: the checks of the company, the document and the stored event,
// the certificate, the signed request stored before anything is sent, the
// exchange, the answer's checks and its storage. An operation supplies its
// texts, how it finds its event row and how it builds its event data.
namespace tovra::app::servico::detail::ibs_cbs {

namespace requisicao_nfe = velk::erp::v10::erfb::nfe::sefaz_data::requisicao;
namespace resposta_nfe = velk::erp::v10::erfb::nfe::sefaz_data::resposta;
using pilha_resultado = velk::core::v6::result::stack;
using linha_evento = repository::entity::detail::evento_ibs_cbs;

// The texts and the log category of one operation.
struct perfil {
  const velk::log::v6::category& categoria;
  // debug_operation of the operation's internal errors.
  std::string_view titulo;
  // The critical line of an answer batch without exactly one event answer:
  // {0} the number of answers, {1} the key.
  std::string_view falha_contagem;
  // The error line of an answer batch that was not processed.
  std::string_view falha_lote;
  // The cancellation of an event: its lines carry the sequence number, it
  // writes the cancellation columns and a refusal is a failure.
  bool cancelamento = false;
};

// Takes the one event answer apart: the IBS/CBS answer is kept; any other
// kind replaces the stack with an internal error and is logged with the
// received type's name.
struct visitante_resposta_ibs_cbs {
  const perfil& p;
  pilha_resultado& pilha;
  velk::core::v6::optional<resposta_nfe::evento_ibs_cbs> resposta;

  void operator()(const resposta_nfe::evento_ibs_cbs& r) { resposta = r; }

  template <class Outro>
  void operator()(const Outro&) {
    servico::detail::substituir<app::status::geral_result_category, 1>(
        pilha, p.titulo, std::string_view("A velk-erp disponibilizou tipo de evento errado na resposta"));
    velk::log::v6::critical(p.categoria, "Tipo de resposta difere do esperado")
            .add_argument("evento_recebido", std::string_view(typeid(Outro).name()))
        << velk::log::v6::flush;
  }

  void visitar(const resposta_nfe::evento& r) {
    if (r.valueless_by_exception()) ::tovra::util::fatal("[velk::core::visit]: Valueless variant found", 1);
    velk::core::v6::visit(*this, r);
  }
};

// The working state of one call and its steps. A step answers false when it
// ended the operation, with its result on the stack and its line written.
class quadro {
 public:
  quadro(const perfil& p, const velk::erp::v10::erfb::chave_acesso& chave, std::uint8_t numero_sequencial,
         pilha_resultado& pilha);

  // The company by the key's CNPJ, its standby, the document, its situation
  // and its standby.
  bool preparar();
  // The certificate holder; an invalid certificate puts the company in
  // standby. The event client is configured with it.
  bool obter_certificado();

  // The request event from the operation's data, read at the company's
  // offset now.
  // The event goes under the request's sequence number, or `sequencial`.
  template <class Dados>
  bool montar_evento(const Dados& dados, velk::core::v6::optional<std::uint8_t> sequencial = {}) {
    evento_ = requisicao_nfe::evento::from_data(dados, chave_, empresa_->get_ambiente(),
                                                velk::core::v6::datetime::now(empresa_->get_fuso_horario()),
                                                sequencial.value_or(numero_sequencial_), pilha_);
    if (!pilha_.failed()) return true;
    erro_pilha_cnpj("Falha ao construir XML de evento");
    return false;
  }

  // Signs the event, stores the working row and the request XML, sends the
  // batch and checks the answer; then books the answer.
  resposta::evento_ibs_cbs concluir();

  // ---- what the operations use ----
  // An error line with the stack: with the sequence number for the
  // cancellation, else with the key and the CNPJ.
  void erro_pilha(std::string_view mensagem) const;
  void erro_pilha_cnpj(std::string_view mensagem) const;
  // A plain line; fields cnpj, chave, numero_sequencial as asked.
  void linha(velk::log::v6::level nivel, std::string_view mensagem, bool com_chave, bool com_sequencial) const;
  template <class Categoria, int N, class... Args>
  void substituir(Args&&... args) {
    servico::detail::substituir<Categoria, N>(pilha_, std::forward<Args>(args)...);
  }
  template <class Categoria, int N, class... Args>
  void empilhar(Args&&... args) {
    velk::core::v6::result::push<Categoria, N>(pilha_, std::forward<Args>(args)...);
  }

  const perfil& p;
  TOVRA::Sql::Database& principal() { return *principal_; }
  const repository::entity::empresa& empresa() const { return *empresa_; }
  const velk::erp::v10::erfb::chave_acesso& chave() const { return chave_; }
  const std::string& texto_chave() const { return texto_chave_; }
  std::uint8_t numero_sequencial() const { return numero_sequencial_; }
  pilha_resultado& pilha() { return pilha_; }
  // The row the operation works on: its own, or the event it cancels.
  velk::core::v6::optional<linha_evento> linha_trabalho;

 private:
  bool assinar();
  bool serializar(const velk::xml::v6::element& elemento, std::string_view falha_documento,
                  std::string_view falha_serializacao, velk::core::v6::byte_array& saida);
  // The call's place at the event's web service, taken before the request
  // is stored (reserva_envio.h).
  bool reservar_envio();
  bool gravar_envio();
  bool enviar();
  velk::core::v6::optional<resposta_nfe::evento_ibs_cbs> verificar_resposta(resposta::evento_ibs_cbs& saida);
  resposta::evento_ibs_cbs registrar_evento(const resposta_nfe::evento_ibs_cbs& r);
  resposta::evento_ibs_cbs registrar_cancelamento(const resposta_nfe::evento_ibs_cbs& r);
  bool gravar_resposta(const velk::core::v6::byte_array& xml);
  // The answer's save on the thread's connection, run again on a new
  // session until prazo_resposta_ while only the connection failed; a
  // connection that could not be had replaces the stack with app general
  // code 2.
  bool reconectando(database::banco banco, std::string_view operacao,
                    const std::function<bool(TOVRA::Sql::Database&, pilha_resultado&)>& corpo);
  // The working row with the answer; false with a clean stack when another
  // request's outcome of the event stands, false with its line written on a
  // failure.
  bool salvar_linha_resposta();
  // The refusal of an event whose outcome another request stored.
  void recusar_registrado();
  void linha_sucesso(const resposta_nfe::evento_ibs_cbs& r) const;
  void contar_falha(std::uint16_t codigo_status);
  void contar_recusa(std::uint16_t codigo_evento);

  const velk::erp::v10::erfb::chave_acesso chave_;
  const std::string texto_chave_;
  const std::uint8_t numero_sequencial_;
  velk::erp::v10::cnpj cnpj_;
  pilha_resultado& pilha_;
  TOVRA::Sql::Database* principal_ = nullptr;
  TOVRA::Sql::Database* xml_ = nullptr;
  velk::core::v6::optional<repository::entity::empresa> empresa_;
  velk::core::v6::optional<repository::entity::documento_eletronico> documento_;
  std::shared_ptr<authenticator> autenticador_;
  velk::erp::v10::erfb::nfe::servico::evento cliente_;
  requisicao_nfe::evento evento_;
  requisicao_nfe::lote_evento lote_;
  velk::erp::v10::erfb::nfe::sefaz_data::resposta::lote_evento resposta_lote_;
  // The signed request as stored; the registered one once completado_.
  velk::core::v6::byte_array xml_envio_;
  bool completado_ = false;
  std::chrono::steady_clock::time_point prazo_resposta_{};
  vaga_envio vaga_;
};

// The event row of an operation of its own: the stored row of the key and
// sequence number unless the tax authority already registered it, else a
// new row of the company.
template <class Entidade>
bool carregar_proprio(quadro& q) {
  auto lida =
      Entidade::obter(q.principal(), q.chave(), q.numero_sequencial(), q.empresa().get_fuso_horario(), q.pilha());
  if (q.pilha().failed()) {
    q.erro_pilha_cnpj("Falha ao carregar informações do evento no banco de dados");
    return false;
  }
  if (lida.has_value() && lida->get_protocolo_autorizacao().has_value()) {
    q.empilhar<status::evento_result_category, 2>(q.chave(), q.numero_sequencial());
    q.linha(velk::log::v6::level::error, "Evento já se encontra autorizado", true, true);
    return false;
  }
  if (lida.has_value())
    q.linha_trabalho = linha_evento(std::move(*lida));
  else
    q.linha_trabalho =
        linha_evento(Entidade(q.chave(), q.numero_sequencial(), q.empresa().get_id(), q.empresa().get_fuso_horario()));
  return true;
}

// One operation with an event row of its own: monta(q) builds the event data
// and the request event (false when it failed, its line written).
template <class Entidade, class Montar>
resposta::evento_ibs_cbs executar(const perfil& p, const velk::erp::v10::erfb::chave_acesso& chave,
                                  std::uint8_t numero_sequencial, pilha_resultado& pilha, Montar monta) {
  quadro q(p, chave, numero_sequencial, pilha);
  if (!q.preparar() || !carregar_proprio<Entidade>(q) || !q.obter_certificado() || !monta(q)) return {};
  return q.concluir();
}

}  // namespace tovra::app::servico::detail::ibs_cbs
