#pragma once

#include <grpcpp/completion_queue.h>

#include "grpc/old_grpc/call_data.h"
#include "servico/autorizacao/autorizacao.h"
#include "tovra/old-grpc/message/RequisicaoAutorizacao.pb.h"
#include "tovra/old-grpc/message/RespostaAutorizacao.pb.h"
#include "tovra/old-grpc/message/RequisicaoInutilizacao.pb.h"
#include "tovra/old-grpc/message/RespostaInutilizacao.pb.h"
#include "tovra/old-grpc/message/RequisicaoCancelamento.pb.h"
#include "tovra/old-grpc/message/RespostaCancelamento.pb.h"
#include "tovra/old-grpc/message/RequisicaoDescartarDocumento.pb.h"
#include "tovra/old-grpc/message/RespostaDescartarDocumento.pb.h"
#include "tovra/old-grpc/message/RequisicaoResolverDocumento.pb.h"
#include "tovra/old-grpc/message/RespostaResolverDocumento.pb.h"
#include "tovra/old-grpc/message/RequisicaoRecuperarXml.pb.h"
#include "tovra/old-grpc/message/RespostaRecuperarXml.pb.h"
#include "tovra/old-grpc/message/RequisicaoCartaCorrecao.pb.h"
#include "tovra/old-grpc/message/RespostaCartaCorrecao.pb.h"
#include "tovra/old-grpc/message/RequisicaoConsultarDocumentoEletronico.pb.h"
#include "tovra/old-grpc/message/RespostaConsultarDocumentoEletronico.pb.h"
#include "tovra/old-grpc/message/RequisicaoConsultarUltimoDocumentoEletronico.pb.h"
#include "tovra/old-grpc/message/RespostaConsultarUltimoDocumentoEletronico.pb.h"
#include "tovra/old-grpc/message/RequisicaoInsucessoEntregaNFe.pb.h"
#include "tovra/old-grpc/message/RespostaInsucessoEntregaNFe.pb.h"
#include "tovra/old-grpc/message/RequisicaoCancelarInsucessoEntregaNFe.pb.h"
#include "tovra/old-grpc/message/RespostaCancelarInsucessoEntregaNFe.pb.h"
#include "tovra/old-grpc/service/NFe.grpc.pb.h"

// The call objects of the legacy NFe service, one per method.
namespace tovra::app::old_grpc::method::nfe {

using servico = TOVRA::Grpc::Service::NFe::AsyncService;
namespace mensagem = TOVRA::Grpc::Message;

// Authorises an NF-e or NFC-e given as XML.
class autorizacao final : public chamada<autorizacao, servico, mensagem::RequisicaoAutorizacao,
                                         mensagem::RespostaAutorizacao, &servico::RequestAutorizar> {
 public:
  using chamada::chamada;

 private:
  porta admitir() override;
  void process() override;
  // The door's refusal is in the answer already.
  void responder_recusa() override { responder(); }

  // The endpoint's place the door took, which the work takes over.
  tovra::app::servico::lugar_envio lugar_;
};

// Voids a range of document numbers.
class inutilizacao final : public chamada<inutilizacao, servico, mensagem::RequisicaoInutilizacao,
                                          mensagem::RespostaInutilizacao, &servico::RequestInutilizar> {
 public:
  using chamada::chamada;

 private:
  void process() override;
};

// Cancels an authorised document, plainly or by substitution.
class cancelar final : public chamada<cancelar, servico, mensagem::RequisicaoCancelamento,
                                      mensagem::RespostaCancelamento, &servico::RequestCancelar> {
 public:
  using chamada::chamada;

 private:
  void process() override;
};

// Discards a document that never took effect.
class descartar final : public chamada<descartar, servico, mensagem::RequisicaoDescartarDocumento,
                                       mensagem::RespostaDescartarDocumento, &servico::RequestDescartar> {
 public:
  using chamada::chamada;

 private:
  void process() override;
};

// Reconciles a document in doubt with the tax authority.
class resolver final : public chamada<resolver, servico, mensagem::RequisicaoResolverDocumento,
                                      mensagem::RespostaResolverDocumento, &servico::RequestResolver> {
 public:
  using chamada::chamada;

 private:
  void process() override;
};

// The stored XML of a document.
class recuperar_xml final : public chamada<recuperar_xml, servico, mensagem::RequisicaoRecuperarXml,
                                           mensagem::RespostaRecuperarXml, &servico::RequestRecuperarXml> {
 public:
  using chamada::chamada;

 private:
  void process() override;
};

// Sends a correction letter.
class carta_correcao final : public chamada<carta_correcao, servico, mensagem::RequisicaoCartaCorrecao,
                                            mensagem::RespostaCartaCorrecao, &servico::RequestCartaCorrecao> {
 public:
  using chamada::chamada;

 private:
  void process() override;
};

// The stored document of a key.
class consultar_documento_eletronico final
    : public chamada<consultar_documento_eletronico, servico, mensagem::RequisicaoConsultarDocumentoEletronico,
                     mensagem::RespostaConsultarDocumentoEletronico, &servico::RequestConsultarDocumentoEletronico> {
 public:
  using chamada::chamada;

 private:
  void process() override;
};

// The stored document with the highest number of a model and series.
class consultar_ultimo_documento_eletronico final
    : public chamada<
          consultar_ultimo_documento_eletronico, servico, mensagem::RequisicaoConsultarUltimoDocumentoEletronico,
          mensagem::RespostaConsultarUltimoDocumentoEletronico, &servico::RequestConsultarUltimoDocumentoEletronico> {
 public:
  using chamada::chamada;

 private:
  void process() override;
};

// Sends a delivery-failure event.
class insucesso_entrega_nfe final
    : public chamada<insucesso_entrega_nfe, servico, mensagem::RequisicaoInsucessoEntregaNFe,
                     mensagem::RespostaInsucessoEntregaNFe, &servico::RequestInsucessoEntregaNFe> {
 public:
  using chamada::chamada;

 private:
  void process() override;
};

// Cancels a delivery-failure event.
class cancelar_insucesso_entrega_nfe final
    : public chamada<cancelar_insucesso_entrega_nfe, servico, mensagem::RequisicaoCancelarInsucessoEntregaNFe,
                     mensagem::RespostaCancelarInsucessoEntregaNFe, &servico::RequestCancelarInsucessoEntregaNFe> {
 public:
  using chamada::chamada;

 private:
  void process() override;
};

// Puts a waiting call object of every method on the queue; keeps
// no reference to them.
class starter {
 public:
  starter(servico* assincrono, ::grpc::ServerCompletionQueue* fila);
};

}  // namespace tovra::app::old_grpc::method::nfe
