#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "cliente_e2e.h"
#include "mundo.h"
#include "pedidos.h"
#include "servidor_tovra.h"
#include "tovra/grpc/service/doce.grpc.pb.h"
#include "tovra/grpc/service/xml.grpc.pb.h"
#include "velk/xml/document.h"

// A document issued in contingency, through the real server: an FS-DA NF-e
// is stored pending and nothing is sent; the next resolution asks the
// authority, which holds nothing, and sends it once from its stored
// request; the distribution XML handed out is the document as issued, with
// the authority's protocol.
namespace tovra::test::cancelamento {
namespace {

namespace resp = tovra::grpc::response::doce;
namespace gdata = tovra::grpc::data;
using velk::erp::v10::erfb::modelo;
using namespace std::chrono_literals;

TEST(contingencia_e2e, documento_fs_da_e_enviado_pela_resolucao) {
  auto& m = mundo::obter();
  m.sefaz().limpar_regras();
  m.gravar_arquivos_programa();
  sistema::servidor_tovra servidor;
  ASSERT_TRUE(servidor.iniciado()) << servidor.err();

  auto o = pedidos::exemplo(modelo::nfe, 7901);
  o.tipo_emissao = 5;
  const std::string k = nfe::chave(o).to_string();
  auto pedido = pedidos::pedido_autorizar(modelo::nfe, 7901);
  velk::core::v6::result::stack s;
  pedido.set_chave(k);
  pedido.set_xml(std::string(velk::xml::v6::document(nfe::documento(o)).save(s).to_string_view()));
  resp::AutorizarXml a;
  auto st = sistema::chamar(servidor.porta_grpc(), &tovra::grpc::service::DOCe::Stub::AutorizarXml, pedido, a, 60s);
  ASSERT_TRUE(st.ok()) << st.error_message() << servidor.err();
  EXPECT_EQ(a.situacao(), gdata::SITUACAO_PENDENTE);
  EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {k}), 0u);

  tovra::grpc::request::doce::ResolverDocumentoEletronico r;
  r.set_cnpj(pedidos::cnpj_mundo);
  r.set_chave(k);
  resp::ResolverDocumentoEletronico resolvida;
  st = sistema::chamar(servidor.porta_grpc(), &tovra::grpc::service::DOCe::Stub::ResolverDocumentoEletronico, r,
                       resolvida, 60s);
  ASSERT_TRUE(st.ok()) << st.error_message() << servidor.err();
  const std::string protocolo = m.sefaz().protocolo_autorizacao(k).value_or("?");
  EXPECT_EQ(resolvida.situacao(), gdata::SITUACAO_AUTORIZADO);
  EXPECT_EQ(resolvida.codigo_resposta(), 100u);
  EXPECT_EQ(resolvida.protocolo(), protocolo);
  EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {k}), 1u);

  // Asked again, the authority's outcome is answered without a second send.
  resp::ResolverDocumentoEletronico de_novo;
  st = sistema::chamar(servidor.porta_grpc(), &tovra::grpc::service::DOCe::Stub::ResolverDocumentoEletronico, r,
                       de_novo, 60s);
  ASSERT_TRUE(st.ok()) << st.error_message();
  EXPECT_EQ(de_novo.situacao(), gdata::SITUACAO_AUTORIZADO);
  EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {k}), 1u);

  tovra::grpc::request::xml::RecuperarXml recuperar;
  recuperar.set_cnpj(pedidos::cnpj_mundo);
  recuperar.set_chave(k);
  tovra::grpc::response::xml::RecuperarXml recuperado;
  st = sistema::chamar(servidor.porta_grpc(), &tovra::grpc::service::Xml::Stub::RecuperarXml, recuperar, recuperado);
  ASSERT_TRUE(st.ok()) << st.error_message();
  EXPECT_NE(recuperado.xml().find("<tpEmis>5</tpEmis>"), std::string::npos) << recuperado.xml();
  EXPECT_NE(recuperado.xml().find("<nProt>" + protocolo + "</nProt>"), std::string::npos) << recuperado.xml();
  for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
}

}  // namespace
}  // namespace tovra::test::cancelamento
