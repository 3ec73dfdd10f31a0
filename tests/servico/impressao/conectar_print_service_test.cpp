#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "distribuicao_exemplo.h"
#include "repository/entity/email.h"
#include "repository/entity/impressao.h"
#include "servico/base_servico.h"
#include "servico/impressao/impressao.h"

namespace tovra::app::servico {
namespace {

namespace core = velk::core::v6;
namespace entity = tovra::repository::entity;
namespace nfe = tovra::test::nfe;
using core::result::stack;
using situacao = entity::documento_eletronico::situacao;
using tipo_email = entity::email::tipo_documento;
using tipo_job = entity::impressao::tipo_documento;

class ConectarPrintService : public tovra::test::bases_servico {
 protected:
  ConectarPrintService() : bases_servico("tovra_printsvc") {}

  void email(const std::string& chave, tipo_email t, std::uint64_t empresa = 0) {
    entity::email e;
    e.set_idempresa(empresa ? empresa : this->e->get_id());
    e.set_chave(velk::erp::v10::erfb::chave_acesso::from_string(chave).value());
    e.set_destinatario("cliente@exemplo.com.br");
    e.set_anexodanfe(true);
    e.set_prioridade(10);
    e.set_tipo_documento(t);
    ASSERT_TRUE(e.salvar(db, s)) << s.get_message();
  }

  void job(const std::string& chave, tipo_job t, core::optional<QString> impressora = {}) {
    entity::impressao i;
    i.set_idempresa(e->get_id());
    i.set_chave(QString::fromStdString(chave));
    i.set_prioridade(10);
    i.set_impressora(std::move(impressora));
    i.set_tipo_documento(t);
    i.set_copias(2);
    ASSERT_TRUE(i.salvar(db, s)) << s.get_message();
  }

  requisicao::conectar_print_service pedido(bool emails = true, bool impressoes = true) {
    requisicao::conectar_print_service r;
    r.lista_cnpj = {cnpj};
    r.printer_requisitar_email = emails;
    r.printer_requisitar_impressao = impressoes;
    r.suporta_fsda = true;
    r.unique_id = "ps-1";
    return r;
  }

  resposta::conectar_print_service conectar(const requisicao::conectar_print_service& r, stack& pilha) {
    return numa_thread([&] { return conectar_print_service(r, pilha); });
  }

  unsigned contar(const char* sql) { return consulta(db, QString::fromUtf8(sql)).toUInt(); }
};

template <class Lista>
std::vector<std::string> chaves(const Lista& l) {
  std::vector<std::string> out;
  for (const auto& x : l) out.push_back(x.chave);
  return out;
}

// Each queued kind of a document, cancelled or not, lands in its list; a
// document shared by e-mails and print jobs is listed once with its XML.
TEST_F(ConectarPrintService, KindAndCancellationChooseTheList) {
  const std::string a = guardar_com_xml(11, situacao::autorizado);
  const std::string c = guardar_com_xml(12, situacao::cancelado);
  for (const auto& k : {a, c}) {
    email(k, tipo_email::autorizacao);
    email(k, tipo_email::carta_correcao);
    email(k, tipo_email::fsda);
    email(k, tipo_email::nfce);
    job(k, tipo_job::autorizacao);
    job(k, tipo_job::carta_correcao);
    job(k, tipo_job::fsda);
  }
  email(c, tipo_email::autorizacao);  // two authorisation e-mails of one cancelled document
  stack pilha;
  const auto r = conectar(pedido(), pilha);
  ASSERT_FALSE(pilha.failed()) << pilha.get_message();

  using v = std::vector<std::string>;
  EXPECT_EQ(chaves(r.email_cancelamento_documento_eletronico_printer), (v{c, c, c}));  // aut, fsda, aut
  EXPECT_EQ(chaves(r.email_autorizacao_documento_eletronico_printer), (v{a}));
  EXPECT_EQ(chaves(r.email_fsda_documento_eletronico_printer), (v{a}));
  EXPECT_EQ(chaves(r.email_carta_correcao_printer), (v{a, c}));
  EXPECT_EQ(chaves(r.email_nfce_printer), (v{a, c}));
  EXPECT_EQ(chaves(r.impressao_autorizacao_documento_eletronico_printer), (v{a, c}));
  EXPECT_EQ(chaves(r.impressao_carta_correcao_printer), (v{a, c}));
  EXPECT_EQ(chaves(r.impressao_fsda_documento_eletronico_printer), (v{a, c}));
  EXPECT_TRUE(r.chaves_emails_erro.empty());
  EXPECT_TRUE(r.chaves_impressoes_erro.empty());
  ASSERT_EQ(r.empresa_data_alteracao.size(), 1u);
  EXPECT_EQ(r.empresa_data_alteracao[0].cnpj, cnpj);

  ASSERT_EQ(r.documento_eletronico_printer.size(), 2u);
  const auto& da = r.documento_eletronico_printer[0];
  const auto& dc = r.documento_eletronico_printer[1];
  EXPECT_EQ(da.chave.toStdString(), a);
  EXPECT_EQ(dc.chave.toStdString(), c);
  EXPECT_EQ(nfe::validar(core::byte_array(da.xml_autorizacao.data(), da.xml_autorizacao.size()), "procNFe_v4.00.xsd"),
            "");
  EXPECT_TRUE(da.xml_cancelamento.empty());
  EXPECT_EQ(
      nfe::validar(core::byte_array(dc.xml_cancelamento.data(), dc.xml_cancelamento.size()), "procEventoNFe_v1.00.xsd"),
      "");
  EXPECT_TRUE(da.xml_carta_correcao.empty());
  EXPECT_FALSE(da.protocolo_carta_correcao.has_value());
  EXPECT_EQ(da.numero, 11);
  EXPECT_EQ(da.data_emissao, QDate(2024, 5, 1));
  EXPECT_TRUE(da.protocolo_autorizacao.isEmpty());
  EXPECT_FALSE(da.data_autorizacao.has_value());

  const auto& e0 = r.email_autorizacao_documento_eletronico_printer[0];
  EXPECT_EQ(e0.anexo_danfe, 1u);
  EXPECT_EQ(e0.prioridade, 10u);
  EXPECT_EQ(e0.dados_email.destinatario, "cliente@exemplo.com.br");
  EXPECT_EQ(e0.dados_email.cc.value(), "");
  EXPECT_EQ(e0.dados_email.cco.value(), "");
  EXPECT_EQ(r.impressao_autorizacao_documento_eletronico_printer[0].copias, 2u);
  EXPECT_FALSE(r.impressao_autorizacao_documento_eletronico_printer[0].nome_impressora.has_value());
  EXPECT_EQ(r.ids_emails.size(), 9u);
  EXPECT_EQ(r.ids_impressoes.size(), 6u);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM email WHERE enviado = 0"), 0u);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM impressao WHERE enviou = 0"), 0u);
}

// Batches of 10, the rest on the next call; FS-DA rows untouched for a
// client without FS-DA; a job whose document is gone is reported by key.
TEST_F(ConectarPrintService, BatchesFsdaAndMissingDocuments) {
  const std::string a = guardar_com_xml(21, situacao::autorizado);
  for (int n = 0; n < 12; ++n) email(a, tipo_email::autorizacao);
  email(a, tipo_email::fsda);
  job(a, tipo_job::fsda);
  const std::string sem_documento = nfe::chave(99).to_string();
  job(sem_documento, tipo_job::autorizacao);

  auto r = pedido();
  r.suporta_fsda = false;
  stack pilha;
  const auto primeira = conectar(r, pilha);
  ASSERT_FALSE(pilha.failed()) << pilha.get_message();
  EXPECT_EQ(primeira.email_autorizacao_documento_eletronico_printer.size(), 10u);
  EXPECT_EQ(primeira.chaves_impressoes_erro, (std::vector<std::string>{sem_documento}));
  EXPECT_TRUE(primeira.impressao_autorizacao_documento_eletronico_printer.empty());
  EXPECT_EQ(primeira.documento_eletronico_printer.size(), 1u);
  const auto segunda = conectar(r, pilha);
  EXPECT_EQ(segunda.email_autorizacao_documento_eletronico_printer.size(), 2u);
  EXPECT_TRUE(segunda.email_fsda_documento_eletronico_printer.empty());
  EXPECT_EQ(contar("SELECT COUNT(*) FROM email WHERE enviado = 0 AND tipo_documento = 3"), 1u);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM impressao WHERE enviou = 0 AND tipo_documento = 3"), 1u);

  r.suporta_fsda = true;
  const auto terceira = conectar(r, pilha);
  EXPECT_EQ(terceira.email_fsda_documento_eletronico_printer.size(), 1u);
  EXPECT_EQ(terceira.impressao_fsda_documento_eletronico_printer.size(), 1u);

  // Neither kind asked: only the company's change date, nothing touched.
  email(a, tipo_email::autorizacao);
  const auto nada = conectar(pedido(false, false), pilha);
  EXPECT_EQ(nada.empresa_data_alteracao.size(), 1u);
  EXPECT_TRUE(nada.ids_emails.empty());
  EXPECT_EQ(contar("SELECT COUNT(*) FROM email WHERE enviado = 0"), 1u);
}

TEST_F(ConectarPrintService, PrinterFilter) {
  const std::string a = guardar_com_xml(31, situacao::autorizado);
  const std::string b = guardar_com_xml(32, situacao::autorizado);
  const std::string c = guardar_com_xml(33, situacao::autorizado);
  const std::string d = guardar_com_xml(34, situacao::autorizado);
  job(a, tipo_job::autorizacao);                                // NULL
  job(b, tipo_job::autorizacao, QString::fromLatin1(""));       // empty
  job(c, tipo_job::autorizacao, QStringLiteral("Caixa 1"));     // named
  job(d, tipo_job::autorizacao, QStringLiteral("Escritório"));  // another
  auto r = pedido(false, true);
  stack pilha;
  const auto sem_nomes = conectar(r, pilha);
  ASSERT_FALSE(pilha.failed()) << pilha.get_message();
  EXPECT_EQ(chaves(sem_nomes.impressao_autorizacao_documento_eletronico_printer), (std::vector<std::string>{a, b}));
  EXPECT_EQ(sem_nomes.impressao_autorizacao_documento_eletronico_printer[1].nome_impressora.value(), "");
  r.lista_impressora = {"Caixa 1"};
  const auto nomeada = conectar(r, pilha);
  ASSERT_EQ(chaves(nomeada.impressao_autorizacao_documento_eletronico_printer), (std::vector<std::string>{c}));
  EXPECT_EQ(nomeada.impressao_autorizacao_documento_eletronico_printer[0].nome_impressora.value(), "Caixa 1");
  EXPECT_EQ(contar("SELECT COUNT(*) FROM impressao WHERE enviou = 0"), 1u);
}

// Two clients at once on 15 pending rows: disjoint sets. A row that the
// other claim's read held for a moment is skipped and waits for the next
// poll, so a third poll, alone, hands out what the two left: each row
// exactly once in all. Rounds repeat the race where it can show.
TEST_F(ConectarPrintService, TwoThreadsNeverShareARow) {
  const std::string a = guardar_com_xml(41, situacao::autorizado);
  const auto r = pedido(true, false);
  std::set<std::uint64_t> ids;
  auto guardar = [&](const resposta::conectar_print_service& resposta) {
    for (auto id : resposta.ids_emails) EXPECT_TRUE(ids.insert(id).second) << id;
    EXPECT_EQ(resposta.ids_emails.size(), resposta.email_autorizacao_documento_eletronico_printer.size());
  };
  for (int rodada = 1; rodada <= 10; ++rodada) {
    for (int n = 0; n < 15; ++n) email(a, tipo_email::autorizacao);
    std::barrier largada(2);
    resposta::conectar_print_service respostas[2];
    stack pilhas[2];
    std::thread t[2];
    for (int i = 0; i < 2; ++i) {
      t[i] = std::thread([&, i] {
        largada.arrive_and_wait();
        respostas[i] = conectar_print_service(r, pilhas[i]);
      });
    }
    for (auto& x : t) x.join();
    for (int i = 0; i < 2; ++i) {
      ASSERT_FALSE(pilhas[i].failed()) << pilhas[i].get_message();
      guardar(respostas[i]);
    }
    stack pilha;
    guardar(conectar(r, pilha));
    ASSERT_FALSE(pilha.failed()) << pilha.get_message();
    ASSERT_EQ(ids.size(), 15u * rodada) << "round " << rodada;
  }
  EXPECT_EQ(contar("SELECT COUNT(*) FROM email WHERE enviado = 1"), 150u);
}

// A reply that could not be delivered gives its rows back; a later
// company's failure leaves nothing claimed for the earlier ones.
TEST_F(ConectarPrintService, ReleaseAndFailureGiveRowsBack) {
  const std::string a = guardar_com_xml(51, situacao::autorizado);
  for (int n = 0; n < 3; ++n) email(a, tipo_email::autorizacao);
  job(a, tipo_job::autorizacao);
  stack pilha;
  const auto r = conectar(pedido(), pilha);
  ASSERT_EQ(r.ids_emails.size(), 3u);
  ASSERT_EQ(r.ids_impressoes.size(), 1u);
  EXPECT_TRUE(numa_thread([&] { return liberar_print_service(r, pilha); })) << pilha.get_message();
  EXPECT_EQ(contar("SELECT COUNT(*) FROM email WHERE enviado = 0"), 3u);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM impressao WHERE enviou = 0"), 1u);

  auto com_desconhecida = pedido();
  com_desconhecida.lista_cnpj.push_back(velk::erp::v10::cnpj::from_string("11444777000161").value());
  const auto falha = conectar(com_desconhecida, pilha);
  ASSERT_TRUE(pilha.failed());
  EXPECT_STREQ(pilha.get_category().name(), "tovra-app-servico-geral");
  EXPECT_EQ(pilha.get_value(), 1);
  EXPECT_EQ(pilha.size(), 1u);
  EXPECT_TRUE(falha.empresa_data_alteracao.empty() && falha.email_autorizacao_documento_eletronico_printer.empty() &&
              falha.documento_eletronico_printer.empty() && falha.ids_emails.empty());
  EXPECT_EQ(contar("SELECT COUNT(*) FROM email WHERE enviado = 0"), 3u);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM impressao WHERE enviou = 0"), 1u);

  // The same company twice is served twice.
  for (int n = 0; n < 10; ++n) email(a, tipo_email::autorizacao);
  auto duas_vezes = pedido(true, false);
  duas_vezes.lista_cnpj.push_back(cnpj);
  pilha.reset();
  const auto dupla = conectar(duas_vezes, pilha);
  ASSERT_FALSE(pilha.failed()) << pilha.get_message();
  EXPECT_EQ(dupla.empresa_data_alteracao.size(), 2u);
  EXPECT_EQ(dupla.email_autorizacao_documento_eletronico_printer.size(), 13u);
  EXPECT_EQ(dupla.documento_eletronico_printer.size(), 1u);
}

// The loader: a cancellation XML counts only for a cancelled document; the
// dates and protocols come from the row, as the company's wall-clock; a key
// without a row fails alone.
TEST_F(ConectarPrintService, DocumentLoader) {
  e->set_fuso_horario(-10800);
  ASSERT_TRUE(e->salvar(db, s)) << s.get_message();
  const std::string c = guardar_com_xml(61, situacao::cancelado);
  // Its row back in flight, so that the authorisation below is written over
  // it: a cancelled row is never authorised again.
  consulta(
      db,
      QStringLiteral("UPDATE documento_eletronico SET situacao = 2 WHERE chave = '%1'").arg(QString::fromStdString(c)));
  auto d = entity::documento_eletronico::obter_por_chave(db, QString::fromStdString(c), s).value();
  d.set_situacao(situacao::autorizado);
  // The authority's answers, at offsets of their own.
  d.set_data_autorizacao(QDateTime(QDate(2024, 5, 7), QTime(13, 31, 2), Qt::UTC));
  d.set_protocolo_autorizacao(135240000123456ULL);
  d.set_data_autorizacao_carta_correcao(QDateTime(QDate(2024, 5, 9), QTime(7, 0, 0), Qt::OffsetFromUTC, -14400));
  d.set_protocolo_carta_correcao(135240000000002ULL);
  ASSERT_TRUE(d.salvar(db, s)) << s.get_message();
  stack pilha;
  const auto doc = numa_thread([&] {
    TOVRA::Sql::Error erro;
    return detail::carregar_xmls_print_service(app::database::obter_conexao_principal(erro), c, cnpj, pilha);
  });
  ASSERT_FALSE(pilha.failed()) << pilha.get_message();
  EXPECT_TRUE(doc.xml_cancelamento.empty());
  EXPECT_FALSE(doc.xml_autorizacao.empty());
  EXPECT_EQ(doc.protocolo_autorizacao, QStringLiteral("135240000123456"));
  EXPECT_EQ(doc.data_autorizacao.value(), QDate(2024, 5, 7));
  EXPECT_EQ(doc.hora_autorizacao.value(), QTime(10, 31, 2));
  EXPECT_EQ(doc.protocolo_carta_correcao.value(), QStringLiteral("135240000000002"));
  EXPECT_EQ(doc.carta_correcao_data_autorizacao.value(), QDate(2024, 5, 9));
  EXPECT_EQ(doc.carta_correcao_hora_autorizacao.value(), QTime(8, 0, 0));
  EXPECT_EQ(doc.numero, 61);

  const auto nada = numa_thread([&] {
    TOVRA::Sql::Error erro;
    return detail::carregar_xmls_print_service(app::database::obter_conexao_principal(erro), nfe::chave(62).to_string(),
                                               cnpj, pilha);
  });
  ASSERT_TRUE(pilha.failed());
  EXPECT_EQ(pilha.get_value(), 6);
  EXPECT_EQ(pilha.size(), 1u);
  EXPECT_TRUE(nada.chave.isEmpty());
}

}  // namespace
}  // namespace tovra::app::servico
