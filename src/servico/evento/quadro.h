#pragma once

#include <QDateTime>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/log/log.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/geral_result_category.h"
#include "configuration/tipo_servico.h"
#include "db/connections.h"
#include "repository/authentication_manager.h"
#include "repository/entity/documento_eletronico.h"
#include "repository/entity/empresa.h"
#include "servico/consulta/evento_registrado.h"
#include "servico/evento/visitante_resposta_evento.h"
#include "servico/reserva_envio.h"
#include "sql/database.h"
#include "velk/core/byte_array.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/estado.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/lote_evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/lote_evento.h"
#include "velk/erp/erfb/nfe/servico/clientes.h"
#include "velk/erp/erfb/nfe/servidor_emissao.h"
#include "velk/erp/erfb/nfe/web_server_info.h"
#include "velk/log/category.h"
#include "velk/log/level.h"
#include "velk/xml/element.h"

namespace tovra::app::servico::detail {

// The named fields of a plain log line of an event operation, written in
// the order cnpj, chave, numero_sequencial.
enum campos_linha : unsigned { campo_cnpj = 1, campo_chave = 2, campo_sequencial = 4 };

// The steps that the four NF-e event operations share, over the working
// state of one call. Each operation runs them in its own order with its own
// texts and codes; a step answers false when it stopped the operation, with
// its result on the stack and its log line written. Nothing here retries
// and nothing undoes an earlier step.
class quadro_evento {
 public:
  using stack = velk::core::v6::result::stack;

  // chave: the key text of the log lines; sequencial: present when the
  // member's structured lines carry the event sequence number.
  quadro_evento(const velk::log::v6::category& categoria, stack& pilha, std::string chave,
                const velk::erp::v10::cnpj& cnpj, velk::core::v6::optional<std::uint8_t> sequencial, unsigned campos);

  // ---- log lines ----
  // An error line with the stack: with the sequence number when the member has one.
  void erro_pilha(std::string_view mensagem) const;
  // An error line with the key, the CNPJ and the stack, never the sequence number.
  void erro_pilha_cnpj(std::string_view mensagem) const;
  // A line with the member's fields, or the given ones.
  void linha(velk::log::v6::level nivel, std::string_view mensagem) const { linha(nivel, mensagem, campos_); }
  void linha(velk::log::v6::level nivel, std::string_view mensagem, unsigned campos) const;
  template <class Erro>
  void erro_sql(std::string_view mensagem, const Erro& erro, std::string_view chave) const;

  // ---- stack ----
  template <class Categoria, int N, class... Args>
  void substituir(Args&&... args) {
    stack nova;
    velk::core::v6::result::push<Categoria, N>(nova, std::forward<Args>(args)...);
    pilha = std::move(nova);
  }
  template <class Categoria, int N, class... Args>
  void empilhar(Args&&... args) {
    velk::core::v6::result::push<Categoria, N>(pilha, std::forward<Args>(args)...);
  }
  // The converter's failure for a make_value status (2 and 3); false when it is no failure.
  bool substituir_conversao(int status);

  // ---- steps ----
  // The CNPJ root of the key against the request's.
  bool verificar_cnpj_chave(const velk::erp::v10::erfb::chave_acesso& chave);
  // The thread's main connection; a failure replaces the stack with app
  // geral code `codigo` (2, or 1 for the interested party).
  bool conectar_principal(int codigo);
  bool carregar_empresa(std::string_view falha_leitura, bool verificar_fuso);
  // A date of the authority or of the request as it is stored: its
  // wall-clock at the loaded company's offset (its own when the company has
  // none on record).
  QDateTime data_no_fuso(const velk::core::v6::datetime& data) const;
  // A date-time of the request given without an offset is the loaded
  // company's wall-clock: it is placed at the company's offset.
  void completar_fuso(velk::core::v6::datetime& data) const;
  bool carregar_documento(std::string_view falha_leitura, std::string_view nao_existe, unsigned campos_nao_existe);
  // The certificate holder (invalid certificate: standby handling) and the
  // event client configured with it.
  bool obter_certificado();
  // Second fetch of the holder, then the signature and the batch of one.
  // falha_autenticador: the line of a failed fetch, none when empty.
  bool assinar(std::string_view falha_autenticador, bool com_sequencial = true);
  // The element as a document without XML declaration.
  bool serializar(const velk::xml::v6::element& elemento, std::string_view falha_documento,
                  std::string_view falha_serializacao, velk::core::v6::byte_array& saida, bool com_sequencial);
  bool conectar_xml(int codigo, std::string_view chave_log);
  bool escolher_web_service(velk::erp::v10::erfb::nfe::servidor_emissao servidor, configuration::tipo_servico servico,
                            std::string_view chave_log, bool com_sequencial);
  bool verificar_standby(unsigned campos_empresa);
  // The call's place at the event's web service, taken before anything of
  // the event is stored and held as long as the frame (reserva_envio.h).
  bool reservar_envio(velk::erp::v10::erfb::nfe::servidor_emissao servidor, configuration::tipo_servico servico,
                      std::string_view chave_log);
  bool enviar();
  // Exactly one event answer, else app geral code 1 with the texts given.
  bool contar_respostas(std::string_view mensagem, std::string_view operacao, std::string_view debug_message,
                        unsigned campos);
  int grupo_lote() const;

  template <class Esperado>
  velk::core::v6::optional<Esperado> visitar();

  // Servico geral code 10 on top of the stack.
  void empilhar_recusa(std::uint32_t codigo_status, std::string_view motivo) {
    empilhar<status::geral_result_category, 10>(codigo_status, motivo);
  }
  // Failure recording of a refused answer: the document's failure counted
  // when `contar`, code 10 on top, then the error line.
  void recusar(std::uint16_t codigo_status, std::string_view motivo, bool contar, std::string_view mensagem);
  // A save of what the authority answered, on the thread's connection to
  // `banco`: once the answer is in (enviar), run again on a new session
  // while only the connection failed, for as long as the authority may take
  // to answer; before it, once. A connection that could not be had
  // replaces the stack with the app general code conectar_principal was
  // given; any other failure is left as the save left it. The caller
  // writes the line.
  bool gravar_resposta(database::banco banco, std::string_view operacao,
                       const std::function<bool(TOVRA::Sql::Database&, stack&)>& corpo);

  // Completion: the document's failures for event reception forgotten.
  void esquecer_falhas();
  void linha_sucesso(std::uint16_t codigo_status, std::string_view motivo) const;

  velk::erp::v10::erfb::modelo modelo() const;

  const velk::log::v6::category& categoria;
  stack& pilha;
  const std::string chave;
  const velk::erp::v10::cnpj cnpj;
  const velk::core::v6::optional<std::uint8_t> sequencial;

  TOVRA::Sql::Database* principal = nullptr;
  TOVRA::Sql::Database* xml = nullptr;
  velk::core::v6::optional<repository::entity::empresa> empresa;
  velk::core::v6::optional<repository::entity::documento_eletronico> documento;
  std::shared_ptr<authenticator> autenticador;
  velk::erp::v10::erfb::nfe::servico::evento cliente;
  velk::erp::v10::erfb::nfe::sefaz_data::requisicao::evento evento;
  velk::erp::v10::erfb::nfe::sefaz_data::requisicao::lote_evento lote;
  velk::core::v6::byte_array xml_envio;
  velk::erp::v10::erfb::nfe::web_server_info web_service;
  velk::erp::v10::erfb::nfe::sefaz_data::resposta::lote_evento resposta;
  // The answer was a duplicate completed from the authority: `evento` and
  // `xml_envio` are now the request it registered, to be stored with it.
  bool completado = false;
  vaga_envio vaga;

 private:
  unsigned campos_;
  int codigo_conexao_ = 2;
  std::chrono::steady_clock::time_point prazo_resposta_{};
};

// A response record with the tax authority's status and motive only.
template <class Resposta>
Resposta com_status(std::uint16_t codigo_status, const std::string& motivo) {
  Resposta r;
  r.codigo_resposta = codigo_status;
  r.motivo_receita = motivo;
  return r;
}

template <class Erro>
void quadro_evento::erro_sql(std::string_view mensagem, const Erro& erro, std::string_view chave_log) const {
  if (sequencial.has_value())
    log::error_sql_chave_sequencial_cnpj(categoria, mensagem, erro, chave_log, *sequencial, cnpj);
  else
    log::error_sql_chave_cnpj(categoria, mensagem, erro, chave_log, cnpj);
}

template <class Esperado>
velk::core::v6::optional<Esperado> quadro_evento::visitar() {
  visitante_resposta_evento<Esperado> visitante(pilha);
  visitante.visitar(resposta.get_eventos().front());
  if (pilha.failed()) {
    erro_pilha("Erro ao verificar documento de resposta");
    return {};
  }
  // An event whose first answer was lost: the one the authority registered
  // then, request and answer, is stored and answered.
  if (visitante.resposta_evento.has_value() &&
      !completar_evento_duplicado(evento, cnpj, *visitante.resposta_evento, completado, pilha)) {
    erro_pilha("Falha ao consultar o evento registrado na receita");
    return {};
  }
  if (completado && !serializar(evento.get_xml(), "Falha ao obter documento de requisição da nota {0}",
                                "Falha ao salvar XML de requisição da nota {0}", xml_envio, sequencial.has_value()))
    return {};
  return visitante.resposta_evento;
}

}  // namespace tovra::app::servico::detail
