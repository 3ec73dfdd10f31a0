#pragma once

#include <grpcpp/completion_queue.h>

#include "grpc/old_grpc/call_data.h"
#include "tovra/old-grpc/message/RequisicaoInstalacao.pb.h"
#include "tovra/old-grpc/message/RespostaInstalacao.pb.h"
#include "tovra/old-grpc/message/RequisicaoAlterarInformacoesEmpresa.pb.h"
#include "tovra/old-grpc/message/RespostaAlterarInformacoesEmpresa.pb.h"
#include "tovra/old-grpc/message/RequisicaoMudarAmbiente.pb.h"
#include "tovra/old-grpc/message/RespostaMudarAmbiente.pb.h"
#include "tovra/old-grpc/message/RequisicaoAlterarModoEmissao.pb.h"
#include "tovra/old-grpc/message/RespostaAlterarModoEmissao.pb.h"
#include "tovra/old-grpc/message/RequisicaoAlterarConfiguracoesGerais.pb.h"
#include "tovra/old-grpc/message/RespostaAlterarConfiguracoesGerais.pb.h"
#include "tovra/old-grpc/message/RequisicaoAtualizarCertificado.pb.h"
#include "tovra/old-grpc/message/RespostaAtualizarCertificado.pb.h"
#include "tovra/old-grpc/message/RequisicaoConfigurarStandBy.pb.h"
#include "tovra/old-grpc/message/RespostaConfigurarStandBy.pb.h"
#include "tovra/old-grpc/message/RequisicaoConsultarVencimentoCertificado.pb.h"
#include "tovra/old-grpc/message/RespostaConsultarVencimentoCertificado.pb.h"
#include "tovra/old-grpc/message/RequisicaoConfigurarStandByDocumento.pb.h"
#include "tovra/old-grpc/message/RespostaConfigurarStandByDocumento.pb.h"
#include "tovra/old-grpc/service/Configuracao.grpc.pb.h"

// The call objects of the legacy Configuracao service, one per method.
namespace tovra::app::old_grpc::method::configuracao {

using servico = TOVRA::Grpc::Service::Configuracao::AsyncService;
namespace mensagem = TOVRA::Grpc::Message;

// Registers a company with its group and certificate.
class instalacao final : public chamada<instalacao, servico, mensagem::RequisicaoInstalacao,
                                        mensagem::RespostaInstalacao, &servico::RequestInstalar> {
 public:
  using chamada::chamada;

 private:
  void process() override;
};

// Changes a company's e-mail, name and state.
class alterar_informacoes_empresa final
    : public chamada<alterar_informacoes_empresa, servico, mensagem::RequisicaoAlterarInformacoesEmpresa,
                     mensagem::RespostaAlterarInformacoesEmpresa, &servico::RequestAlterarInformacoesEmpresa> {
 public:
  using chamada::chamada;

 private:
  void process() override;
};

// Switches a company between homologation and production.
class mudar_ambiente final : public chamada<mudar_ambiente, servico, mensagem::RequisicaoMudarAmbiente,
                                            mensagem::RespostaMudarAmbiente, &servico::RequestMudarAmbiente> {
 public:
  using chamada::chamada;

 private:
  void process() override;
};

// Changes a company's emission mode.
class alterar_modo_emissao final
    : public chamada<alterar_modo_emissao, servico, mensagem::RequisicaoAlterarModoEmissao,
                     mensagem::RespostaAlterarModoEmissao, &servico::RequestAlterarModoEmissao> {
 public:
  using chamada::chamada;

 private:
  void process() override;
};

// Changes a company's layout version and time zone.
class alterar_configuracoes_gerais final
    : public chamada<alterar_configuracoes_gerais, servico, mensagem::RequisicaoAlterarConfiguracoesGerais,
                     mensagem::RespostaAlterarConfiguracoesGerais, &servico::RequestAlterarConfiguracoesGerais> {
 public:
  using chamada::chamada;

 private:
  void process() override;
};

// Replaces a company's certificate.
class atualizar_certificado final
    : public chamada<atualizar_certificado, servico, mensagem::RequisicaoAtualizarCertificado,
                     mensagem::RespostaAtualizarCertificado, &servico::RequestAtualizarCertificado> {
 public:
  using chamada::chamada;

 private:
  void process() override;
};

// Puts a company in standby for some minutes, or lifts it.
class configurar_standby final
    : public chamada<configurar_standby, servico, mensagem::RequisicaoConfigurarStandBy,
                     mensagem::RespostaConfigurarStandBy, &servico::RequestConfigurarStandBy> {
 public:
  using chamada::chamada;

 private:
  void process() override;
};

// The last day of the stored certificate.
class consultar_vencimento_certificado final
    : public chamada<consultar_vencimento_certificado, servico, mensagem::RequisicaoConsultarVencimentoCertificado,
                     mensagem::RespostaConsultarVencimentoCertificado,
                     &servico::RequestConsultarVencimentoCertificado> {
 public:
  using chamada::chamada;

 private:
  void process() override;
};

// Puts one document in standby, or lifts it.
class configurar_standby_documento final
    : public chamada<configurar_standby_documento, servico, mensagem::RequisicaoConfigurarStandByDocumento,
                     mensagem::RespostaConfigurarStandByDocumento, &servico::RequestConfigurarStandByDocumento> {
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

}  // namespace tovra::app::old_grpc::method::configuracao
