#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cliente_e2e.h"
#include "mundo.h"
#include "pedidos.h"
#include "servidor_tovra.h"
#include "tovra/grpc/service/doce.grpc.pb.h"
#include "tovra/grpc/service/empresa.grpc.pb.h"
#include "tovra/grpc/service/print_service.grpc.pb.h"

// Two real servers on one database: the print and e-mail jobs queued
// through either are handed out exactly once across both, to print-service
// clients polling the two at once.
namespace tovra::test::cancelamento {
namespace {

namespace gdata = tovra::grpc::data;
using DOCe = tovra::grpc::service::DOCe::Stub;
using Empresa = tovra::grpc::service::Empresa::Stub;
using PrintService = tovra::grpc::service::PrintService::Stub;
using velk::erp::v10::erfb::modelo;
using namespace std::chrono_literals;
using sistema::chamar;

TEST(dois_servidores_e2e, trabalhos_entregues_uma_vez_entre_os_dois) {
  mundo& m = mundo::obter();
  m.sefaz().limpar_regras();
  m.gravar_arquivos_programa();
  // Each reads "tovra_service.json" at start-up only: the second is
  // written once the first is up.
  sistema::servidor_tovra a;
  ASSERT_TRUE(a.iniciado()) << a.err();
  sistema::servidor_tovra b;
  ASSERT_TRUE(b.iniciado()) << b.err();
  const std::uint16_t portas[] = {a.porta_grpc(), b.porta_grpc()};

  const std::string cnpj = pedidos::cnpj_mundo;

  // Four print-service clients poll both servers in turn from the start,
  // while the jobs are queued, and go on until both are empty a few times
  // over after the last one was queued.
  std::mutex trava;
  std::multiset<std::string> recebidos;
  std::vector<std::string> falhas;
  std::atomic<bool> enfileirados{false};
  std::size_t por_servidor[2] = {0, 0};
  auto cliente = [&](int id) {
    tovra::grpc::request::printservice::ConectarPrintService p;
    p.add_lista_cnpj(cnpj);
    p.add_lista_impressora("Caixa 1");
    p.set_printer_requisitar_email(true);
    p.set_printer_requisitar_impressao(true);
    p.set_unique_id("ps-e2e-" + std::to_string(id));
    const auto fim = std::chrono::steady_clock::now() + 60s;
    for (int vazias = 0, i = 0; vazias < 4 && std::chrono::steady_clock::now() < fim; ++i) {
      const bool depois = enfileirados;
      tovra::grpc::response::printservice::ConectarPrintService r;
      const int servidor = (i + id) % 2;
      const auto st = chamar(portas[servidor], &PrintService::ConectarPrintService, p, r);
      std::lock_guard<std::mutex> g(trava);
      if (!st.ok()) {
        falhas.push_back(st.error_message());
        return;
      }
      for (const auto& k : r.chaves_emails_erro()) falhas.push_back("e-mail com erro " + k);
      for (const auto& k : r.chaves_impressoes_erro()) falhas.push_back("impressão com erro " + k);
      const int itens = r.impressao_autorizacao_documento_eletronico_printer_size() +
                        r.impressao_carta_correcao_printer_size() + r.email_carta_correcao_printer_size();
      vazias = itens == 0 && depois ? vazias + 1 : 0;
      por_servidor[servidor] += static_cast<std::size_t>(itens);
      for (const auto& j : r.impressao_autorizacao_documento_eletronico_printer())
        recebidos.insert("impressao " + j.chave());
      for (const auto& j : r.impressao_carta_correcao_printer()) recebidos.insert("impressao cc " + j.chave());
      for (const auto& e : r.email_carta_correcao_printer()) recebidos.insert("email cc " + e.chave());
    }
  };
  std::vector<std::thread> clientes;
  for (int i = 0; i < 4; ++i) clientes.emplace_back(cliente, i);

  // Documents authorised and corrected through either server; each letter
  // queues its e-mail, and through one server or the other a print job of
  // the document, one of its letter and a second e-mail of the letter.
  // A failed step ends the queueing, never the test with its clients running.
  std::multiset<std::string> esperados;
  const auto enfileirar = [&] {
    for (std::uint32_t n = 5101; n <= 5116; ++n) {
      SCOPED_TRACE(n);
      const auto de = portas[n % 2], outro = portas[(n + 1) % 2];
      const std::string k = pedidos::chave_de(modelo::nfe, n);
      tovra::grpc::response::doce::AutorizarXml ra;
      auto st = chamar(de, &DOCe::AutorizarXml, pedidos::pedido_autorizar(modelo::nfe, n), ra, 60s);
      ASSERT_TRUE(st.ok()) << st.error_message();
      ASSERT_EQ(ra.situacao(), gdata::SITUACAO_AUTORIZADO);

      const auto carta = pedidos::pedido_carta_correcao(k, cnpj);
      tovra::grpc::response::doce::CartaCorrecao rc;
      st = chamar(de, &DOCe::CartaCorrecao, carta, rc);
      ASSERT_TRUE(st.ok()) << st.error_message();
      ASSERT_EQ(rc.codigo_resposta(), 135u);

      const auto imprimir = pedidos::pedido_imprimir(k, cnpj);
      tovra::grpc::response::empresa::Imprimir ri;
      st = chamar(outro, &Empresa::Imprimir, imprimir, ri);
      ASSERT_TRUE(st.ok()) << st.error_message();
      tovra::grpc::request::empresa::ImprimirCartaCorrecao icc;
      icc.set_cnpj(cnpj);
      icc.set_chave(k);
      tovra::grpc::response::empresa::ImprimirCartaCorrecao ricc;
      st = chamar(de, &Empresa::ImprimirCartaCorrecao, icc, ricc);
      ASSERT_TRUE(st.ok()) << st.error_message();
      const auto email = pedidos::pedido_enviar_email(k, cnpj);
      tovra::grpc::response::empresa::EnviarEmail re;
      st = chamar(outro, &Empresa::EnviarEmail, email, re);
      ASSERT_TRUE(st.ok()) << st.error_message();
      esperados.insert({"impressao " + k, "impressao cc " + k, "email cc " + k, "email cc " + k});
    }
  };
  enfileirar();
  enfileirados = true;
  for (auto& c : clientes) c.join();
  EXPECT_TRUE(falhas.empty()) << falhas.front();
  EXPECT_EQ(recebidos.size(), esperados.size());
  EXPECT_EQ(recebidos, esperados);
  // Both servers handed jobs out.
  EXPECT_GT(por_servidor[0], 0u);
  EXPECT_GT(por_servidor[1], 0u);
  EXPECT_EQ(m.consultar(QStringLiteral("SELECT COUNT(*) FROM impressao WHERE enviou = 0")).toInt(), 0);
  EXPECT_EQ(m.consultar(QStringLiteral("SELECT COUNT(*) FROM email WHERE enviado = 0")).toInt(), 0);
  EXPECT_EQ(m.consultar(QStringLiteral("SELECT COUNT(*) FROM email")).toInt(), 32);

  for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
  EXPECT_EQ(sistema::parar_todos({&a, &b}), "");
}

}  // namespace
}  // namespace tovra::test::cancelamento
