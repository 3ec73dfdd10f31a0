// The signed event each operation stored, sent once more as it is and with
// one signed value changed: the double takes the first past its schemas and
// signature check (a duplicate) and refuses the second.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ambiente.h"
#include "operacoes.h"
#include "repository/authentication_manager.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/lote_evento.h"
#include "velk/erp/erfb/nfe/servico/clientes.h"
#include "velk/xml/document.h"

namespace tovra::test::evento {
namespace {

namespace req = velk::erp::v10::erfb::nfe::sefaz_data::requisicao;
namespace nfe = velk::erp::v10::erfb::nfe;

// The batch answer's status, or -1 when no answer came.
int reenviar(const std::string& evento_xml) {
  auto& m = mundo::obter();
  velk::core::v6::result::stack s;
  velk::xml::v6::document doc;
  EXPECT_TRUE(doc.load(std::string_view(evento_xml), s)) << descrever(s);
  const auto ev = req::evento::from_xml(doc, s);
  req::lote_evento lote;
  EXPECT_TRUE(lote.append(ev, s)) << descrever(s);
  const auto autenticador = app::authentication_manager::instance().obter(m.empresa(), s);
  EXPECT_TRUE(autenticador) << descrever(s);
  if (!autenticador) return -1;
  nfe::servico::evento cliente;
  cliente.set_auth(autenticador->get_pkcs12(), autenticador->get_arquivo_ca());
  cliente.set_timeout(std::chrono::seconds(20));
  nfe::web_server_info ws;
  ws.set_endpoint_url(m.sefaz().url(sefaz::servico::evento));
  ws.set_action_url(sefaz::acao(sefaz::servico::evento));
  ws.set_namespace_url(sefaz::namespace_wsdl(sefaz::servico::evento));
  const auto r = cliente.executar(lote, ws, s);
  if (s.failed()) return -1;
  // A refusal of the message itself has no event answer: the batch's status tells.
  if (r.get_eventos().size() != 1) return r.get_codigo_status();
  return velk::core::v6::visit(
      [](const auto& e) -> int {
        if constexpr (requires { e.get_codigo_status(); })
          return e.get_codigo_status();
        else
          return -1;
      },
      r.get_eventos()[0]);
  return r.get_codigo_status();
}

TEST(xml_assinado, each_kind_passes_the_schemas_and_the_signature_check) {
  auto& m = mundo::obter();
  for (const operacao& op : {carta(), insucesso(), cancelamento(), ator()}) {
    SCOPED_TRACE(op.nome);
    const auto chave = m.nova_chave();
    op.preparar(chave);
    m.sefaz().registrar_autorizada(mundo::texto(chave));
    resultado r = op.executar(chave);
    ASSERT_EQ(r.codigo, 135) << descrever(r.pilha);
    const std::string envio = bytes(op.xml_envio(chave));
    ASSERT_FALSE(envio.empty());

    EXPECT_EQ(reenviar(envio), 573);
    std::string alterado = envio;
    const std::string seq = "<nSeqEvento>1</nSeqEvento>";
    const auto pos = alterado.find(seq);
    ASSERT_NE(pos, std::string::npos);
    alterado.replace(pos, seq.size(), "<nSeqEvento>2</nSeqEvento>");
    EXPECT_EQ(reenviar(alterado), 297);
  }
  for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
}

}  // namespace
}  // namespace tovra::test::evento
