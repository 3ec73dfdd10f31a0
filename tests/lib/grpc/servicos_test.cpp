// The asynchronous services of both APIs on an in-process server: every
// method is asynchronous, a call reaches the request function of its own
// method index, the one streaming method streams, and a request body that
// does not parse is refused by gRPC before any posted request sees it.

#include "tovra/grpc/service/backup.grpc.pb.h"
#include "tovra/grpc/service/cancelamento.grpc.pb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"
#include "tovra/grpc/service/empresa.grpc.pb.h"
#include "tovra/grpc/service/info.grpc.pb.h"
#include "tovra/grpc/service/inutilizacao.grpc.pb.h"
#include "tovra/grpc/service/print_service.grpc.pb.h"
#include "tovra/grpc/service/standby.grpc.pb.h"
#include "tovra/grpc/service/xml.grpc.pb.h"
#include "tovra/old-grpc/service/Configuracao.grpc.pb.h"
#include "tovra/old-grpc/service/NFe.grpc.pb.h"

#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

namespace servico = tovra::grpc::service;
namespace legado = TOVRA::Grpc::Service;

template <class T>
constexpr bool servico_assincrono = std::is_base_of_v<::grpc::Service, T>&& std::is_default_constructible_v<T>;

static_assert(servico_assincrono<servico::DOCe::AsyncService>);
static_assert(servico_assincrono<servico::Info::AsyncService>);
static_assert(servico_assincrono<servico::Empresa::AsyncService>);
static_assert(servico_assincrono<servico::Cancelamento::AsyncService>);
static_assert(servico_assincrono<servico::Backup::AsyncService>);
static_assert(servico_assincrono<servico::PrintService::AsyncService>);
static_assert(servico_assincrono<servico::Xml::AsyncService>);
static_assert(servico_assincrono<servico::Standby::AsyncService>);
static_assert(servico_assincrono<servico::Inutilizacao::AsyncService>);
static_assert(servico_assincrono<legado::Configuracao::AsyncService>);
static_assert(servico_assincrono<legado::NFe::AsyncService>);

void* tag(std::intptr_t n) { return reinterpret_cast<void*>(n); }

class servidor_grpc : public ::testing::Test {
 protected:
  void SetUp() override {
    grpc::ServerBuilder construtor;
    for (auto* s : servicos()) {
      construtor.RegisterService(s);
    }
    fila_ = construtor.AddCompletionQueue();
    servidor_ = construtor.BuildAndStart();
    ASSERT_NE(servidor_, nullptr);
    canal_ = servidor_->InProcessChannel(grpc::ChannelArguments{});
  }

  void TearDown() override { encerrar(); }

  // Shuts the server down and drains its queue; a test that leaves a request
  // posted calls it while the request's objects are still alive.
  void encerrar() {
    if (!servidor_) {
      return;
    }
    servidor_->Shutdown();
    fila_->Shutdown();
    void* t = nullptr;
    bool ok = false;
    while (fila_->Next(&t, &ok)) {
    }
    servidor_.reset();
  }

  std::vector<grpc::Service*> servicos() {
    return {&doce_, &info_,    &empresa_,      &cancelamento_, &backup_, &print_service_,
            &xml_,  &standby_, &inutilizacao_, &configuracao_, &nfe_};
  }

  // The next event of the server queue; ok tells whether it succeeded.
  std::intptr_t proximo(bool esperado_ok = true) {
    void* t = nullptr;
    bool ok = false;
    EXPECT_TRUE(fila_->Next(&t, &ok));
    EXPECT_EQ(ok, esperado_ok);
    return reinterpret_cast<std::intptr_t>(t);
  }

  servico::DOCe::AsyncService doce_;
  servico::Info::AsyncService info_;
  servico::Empresa::AsyncService empresa_;
  servico::Cancelamento::AsyncService cancelamento_;
  servico::Backup::AsyncService backup_;
  servico::PrintService::AsyncService print_service_;
  servico::Xml::AsyncService xml_;
  servico::Standby::AsyncService standby_;
  servico::Inutilizacao::AsyncService inutilizacao_;
  legado::Configuracao::AsyncService configuracao_;
  legado::NFe::AsyncService nfe_;
  std::unique_ptr<grpc::ServerCompletionQueue> fila_;
  std::unique_ptr<grpc::Server> servidor_;
  std::shared_ptr<grpc::Channel> canal_;
};

TEST_F(servidor_grpc, nenhum_metodo_e_sincrono) {
  for (auto* s : servicos()) {
    EXPECT_TRUE(s->has_async_methods());
    EXPECT_FALSE(s->has_synchronous_methods());
  }
  servico::Info::Service sincrono;
  EXPECT_TRUE(sincrono.has_synchronous_methods());
}

// Requests are posted for both Info methods; a call of ObterStatus completes
// only the request of index 1.
TEST_F(servidor_grpc, chamada_chega_ao_indice_do_seu_metodo) {
  grpc::ServerContext contexto_versao;
  tovra::grpc::request::info::ObterVersaoTovra pedido_versao;
  grpc::ServerAsyncResponseWriter<tovra::grpc::response::info::ObterVersaoTovra> resposta_versao{&contexto_versao};
  info_.RequestObterVersaoTovra(&contexto_versao, &pedido_versao, &resposta_versao, fila_.get(), fila_.get(), tag(1));

  grpc::ServerContext contexto_status;
  tovra::grpc::request::info::ObterStatus pedido_status;
  grpc::ServerAsyncResponseWriter<tovra::grpc::response::info::ObterStatus> resposta_status{&contexto_status};
  info_.RequestObterStatus(&contexto_status, &pedido_status, &resposta_status, fila_.get(), fila_.get(), tag(2));

  grpc::Status status_cliente;
  tovra::grpc::response::info::ObterStatus recebida;
  std::thread cliente{[&] {
    auto stub = servico::Info::NewStub(canal_);
    grpc::ClientContext contexto;
    status_cliente = stub->ObterStatus(&contexto, {}, &recebida);
  }};

  EXPECT_EQ(proximo(), 2);
  tovra::grpc::response::info::ObterStatus resposta;
  resposta.add_status()->set_database("tovra");
  resposta_status.Finish(resposta, grpc::Status::OK, tag(3));
  EXPECT_EQ(proximo(), 3);
  cliente.join();

  EXPECT_TRUE(status_cliente.ok()) << status_cliente.error_message();
  ASSERT_EQ(recebida.status_size(), 1);
  EXPECT_EQ(recebida.status(0).database(), "tovra");
  encerrar();
}

TEST_F(servidor_grpc, download_xml_envia_fluxo_de_respostas) {
  grpc::ServerContext contexto;
  tovra::grpc::request::xml::DownloadXml pedido;
  grpc::ServerAsyncWriter<tovra::grpc::response::xml::DownloadXml> escritor{&contexto};
  xml_.RequestDownloadXml(&contexto, &pedido, &escritor, fila_.get(), fila_.get(), tag(1));

  std::vector<std::string> partes;
  grpc::Status status_cliente;
  std::thread cliente{[&] {
    auto stub = servico::Xml::NewStub(canal_);
    grpc::ClientContext c;
    tovra::grpc::request::xml::DownloadXml p;
    p.set_cnpj("11222333000181");
    auto leitor = stub->DownloadXml(&c, p);
    tovra::grpc::response::xml::DownloadXml parte;
    while (leitor->Read(&parte)) {
      partes.push_back(parte.xml());
    }
    status_cliente = leitor->Finish();
  }};

  EXPECT_EQ(proximo(), 1);
  EXPECT_EQ(pedido.cnpj(), "11222333000181");
  tovra::grpc::response::xml::DownloadXml parte;
  parte.set_xml(std::string("PK\x03\x04", 4));
  escritor.Write(parte, tag(2));
  EXPECT_EQ(proximo(), 2);
  parte.set_xml("fim");
  escritor.Write(parte, tag(3));
  EXPECT_EQ(proximo(), 3);
  escritor.Finish(grpc::Status::OK, tag(4));
  EXPECT_EQ(proximo(), 4);
  cliente.join();

  EXPECT_TRUE(status_cliente.ok()) << status_cliente.error_message();
  EXPECT_EQ(partes, (std::vector<std::string>{std::string("PK\x03\x04", 4), "fim"}));
}

// A legacy request whose string field is not UTF-8 ends with INTERNAL before
// the posted request sees it; the next valid call still reaches that request.
TEST_F(servidor_grpc, pedido_que_nao_decodifica_e_recusado_pelo_grpc) {
  grpc::ServerContext contexto;
  TOVRA::Grpc::Message::RequisicaoDescartarDocumento pedido;
  grpc::ServerAsyncResponseWriter<TOVRA::Grpc::Message::RespostaDescartarDocumento> resposta{&contexto};
  nfe_.RequestDescartar(&contexto, &pedido, &resposta, fila_.get(), fila_.get(), tag(1));

  grpc::Status status_invalido;
  grpc::Status status_valido;
  std::thread cliente{[&] {
    grpc::GenericStub generico{canal_};
    grpc::CompletionQueue fila_cliente;
    grpc::ClientContext c;
    const std::string invalido = "\x0A\x02\xC3\x28";
    grpc::Slice fatia{invalido};
    grpc::ByteBuffer corpo{&fatia, 1};
    grpc::ByteBuffer recebido;
    auto chamada = generico.PrepareUnaryCall(&c, "/TOVRA.Grpc.Service.NFe/Descartar", corpo, &fila_cliente);
    chamada->StartCall();
    chamada->Finish(&recebido, &status_invalido, tag(9));
    void* t = nullptr;
    bool ok = false;
    fila_cliente.Next(&t, &ok);

    auto stub = legado::NFe::NewStub(canal_);
    grpc::ClientContext c2;
    TOVRA::Grpc::Message::RequisicaoDescartarDocumento valido;
    valido.set_chave("chave qualquer");
    TOVRA::Grpc::Message::RespostaDescartarDocumento r;
    status_valido = stub->Descartar(&c2, valido, &r);
  }};

  EXPECT_EQ(proximo(), 1);
  EXPECT_EQ(pedido.chave(), "chave qualquer");
  resposta.Finish({}, grpc::Status::OK, tag(2));
  EXPECT_EQ(proximo(), 2);
  cliente.join();

  EXPECT_EQ(status_invalido.error_code(), grpc::StatusCode::INTERNAL);
  EXPECT_EQ(status_invalido.error_message(), "Unable to parse request");
  EXPECT_TRUE(status_valido.ok()) << status_valido.error_message();
}

}  // namespace
