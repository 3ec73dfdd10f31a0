#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "db/connections.h"
#include "distribuicao_exemplo.h"
#include "repository/entity/email.h"
#include "repository/entity/impressao.h"
#include "servico/base_servico.h"
#include "servico/impressao/impressao.h"
#include "servico/xml/xml.h"
#include "support/proxy_banco.h"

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

std::string texto(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// The stored answer of a letter refused by the authority: the retEvento of
// the example with another status and no protocol, as the letter service
// keeps it beside a row that holds no letter.
std::string letra_recusada(const velk::erp::v10::erfb::chave_acesso& k) {
  std::string r = nfe::ret_evento(k, "110110");
  const auto trocar = [&r](const std::string& de, const std::string& para) {
    const auto p = r.find(de);
    if (p != std::string::npos) r.replace(p, de.size(), para);
  };
  trocar("<cStat>135</cStat>", "<cStat>594</cStat>");
  trocar("<xMotivo>Evento registrado e vinculado a NF-e</xMotivo>",
         "<xMotivo>Rejeicao: O numero de sequencia do evento informado e maior que o permitido</xMotivo>");
  trocar("<nProt>135240000000001</nProt>", "");
  return r;
}

// A refused letter kept beside the row is never handed out as the
// document's letter: RecuperarXml and the print service leave it out, and
// its e-mail is refused as its print is. A registered letter is handed out.
TEST_F(ConectarPrintService, RefusedLetterIsNeverHandedOut) {
  const std::string a = guardar_com_xml(71, situacao::autorizado);
  const std::string b = guardar_com_xml(72, situacao::autorizado);
  const auto ka = velk::erp::v10::erfb::chave_acesso::from_string(a).value();
  const auto kb = velk::erp::v10::erfb::chave_acesso::from_string(b).value();
  auto par = [&](const velk::erp::v10::erfb::chave_acesso& k, const std::string& resposta) {
    const auto d = entity::documento_eletronico::obter_por_chave(db, QString::fromStdString(k.to_string()), s).value();
    const std::string envio = nfe::evento_assinado(k, true);
    const TOVRA::Sql::ByteVector e(envio.begin(), envio.end()), r(resposta.begin(), resposta.end());
    const entity::documento_eletronico::coluna_xml colunas[] = {
        {"xml_envio_cartacorrecao", &e, nullptr, true}, {"xml_resposta_cartacorrecao", &r, nullptr, true}, {}};
    ASSERT_TRUE(entity::documento_eletronico::salvar_xmls(xml, d, colunas, s)) << s.get_message();
  };
  par(ka, letra_recusada(ka));
  par(kb, nfe::ret_evento(kb, "110110"));
  auto registrada = entity::documento_eletronico::obter_por_chave(db, QString::fromStdString(b), s).value();
  registrada.set_protocolo_carta_correcao(135240000000001ULL);
  ASSERT_TRUE(registrada.salvar(db, s)) << s.get_message();

  for (const auto& [k, carta] : {std::pair{ka, false}, std::pair{kb, true}}) {
    SCOPED_TRACE(carta ? "registrada" : "recusada");
    stack pilha;
    const auto r = numa_thread([&] { return recuperar_xml({k, cnpj}, pilha); });
    ASSERT_FALSE(pilha.failed()) << pilha.get_message();
    EXPECT_FALSE(r.xml_autorizacao.empty());
    if (carta) {
      EXPECT_EQ(nfe::validar(core::byte_array(r.xml_carta_correcao.data(), r.xml_carta_correcao.size()),
                             "procEventoNFe_v1.00.xsd"),
                "");
    } else {
      EXPECT_TRUE(r.xml_carta_correcao.empty()) << texto(r.xml_carta_correcao);
    }

    requisicao::enviar_email pedido_email{cnpj, k.to_string(), "a@b.com", "", "", true, true};
    stack envio;
    numa_thread([&] { enviar_email(pedido_email, envio); });
    if (carta) {
      EXPECT_FALSE(envio.failed()) << envio.get_message();
    } else {
      ASSERT_TRUE(envio.failed());
      EXPECT_STREQ(envio.get_category().name(), "tovra-app-servico-impressao");
      EXPECT_EQ(envio.get_value(), 1);
    }
  }
  EXPECT_EQ(contar("SELECT COUNT(*) FROM email WHERE tipo_documento = 2"), 1u);

  email(a, tipo_email::autorizacao);
  email(b, tipo_email::autorizacao);
  stack pilha;
  const auto r = conectar(pedido(true, false), pilha);
  ASSERT_FALSE(pilha.failed()) << pilha.get_message();
  ASSERT_EQ(r.documento_eletronico_printer.size(), 2u);
  for (const auto& d : r.documento_eletronico_printer) {
    SCOPED_TRACE(d.chave.toStdString());
    EXPECT_FALSE(d.xml_autorizacao.empty());
    if (d.chave.toStdString() == a) {
      EXPECT_TRUE(d.xml_carta_correcao.empty()) << texto(d.xml_carta_correcao);
      EXPECT_FALSE(d.protocolo_carta_correcao.has_value());
    } else {
      EXPECT_NE(texto(d.xml_carta_correcao).find("<cStat>135</cStat>"), std::string::npos);
    }
  }
}

// What a document's row holds decides what is handed out with its e-mail: a
// rejected document (its rejection's protNFe stored) has no nfeProc, an
// authorised one whose stored answer is a rejection neither; a cancelled row
// whose cancellation XML is missing is never handed out as authorised: its
// e-mail waits, pending, until the pair is there.
TEST_F(ConectarPrintService, WhatIsHandedOutFollowsTheRow) {
  const std::string rejeitado = guardar_com_xml(81, situacao::rejeitado);
  const std::string trocado = guardar_com_xml(82, situacao::autorizado);
  const std::string cancelado = guardar_com_xml(83, situacao::autorizado);
  for (const auto& k : {rejeitado, trocado}) {
    xml.exec(QStringLiteral("UPDATE doce_xml SET xml_resposta_autorizacao = REPLACE(xml_resposta_autorizacao, "
                            "'<cStat>100</cStat>', '<cStat>225</cStat>') WHERE chave = '%1'")
                 .arg(QString::fromStdString(k)),
             s);
    ASSERT_FALSE(s.failed()) << s.get_message();
  }
  db.exec(QStringLiteral("UPDATE documento_eletronico SET situacao = 7 WHERE chave = '%1'")
              .arg(QString::fromStdString(cancelado)),
          s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  for (const auto& k : {rejeitado, trocado, cancelado}) email(k, tipo_email::autorizacao);

  stack pilha;
  const auto r = conectar(pedido(true, false), pilha);
  ASSERT_FALSE(pilha.failed()) << pilha.get_message();
  using v = std::vector<std::string>;
  EXPECT_EQ(chaves(r.email_autorizacao_documento_eletronico_printer), (v{rejeitado, trocado}));
  EXPECT_TRUE(r.email_cancelamento_documento_eletronico_printer.empty());
  EXPECT_TRUE(r.chaves_emails_erro.empty());
  ASSERT_EQ(r.documento_eletronico_printer.size(), 2u);
  for (const auto& d : r.documento_eletronico_printer) {
    EXPECT_TRUE(d.xml_autorizacao.empty()) << texto(d.xml_autorizacao).substr(0, 200);
    EXPECT_TRUE(d.xml_cancelamento.empty());
  }
  EXPECT_EQ(r.ids_emails.size(), 2u);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM email WHERE enviado = 0"), 1u);

  // The rejected document's RecuperarXml is its signed request alone.
  const auto recuperado = numa_thread([&] {
    return recuperar_xml({velk::erp::v10::erfb::chave_acesso::from_string(rejeitado).value(), cnpj}, pilha);
  });
  ASSERT_FALSE(pilha.failed()) << pilha.get_message();
  EXPECT_EQ(texto(recuperado.xml_autorizacao), nfe::nfe_assinada(81));

  // With its cancellation stored, the next poll hands it out as cancelled.
  const auto k = velk::erp::v10::erfb::chave_acesso::from_string(cancelado).value();
  const std::string envio = nfe::evento_assinado(k), resposta = nfe::ret_lote(nfe::ret_evento(k, "110111"));
  const TOVRA::Sql::ByteVector e(envio.begin(), envio.end()), rr(resposta.begin(), resposta.end());
  const entity::documento_eletronico::coluna_xml colunas[] = {
      {"xml_envio_cancelamento", &e, nullptr, true}, {"xml_resposta_cancelamento", &rr, nullptr, true}, {}};
  const auto d = entity::documento_eletronico::obter_por_chave(db, QString::fromStdString(cancelado), s).value();
  ASSERT_TRUE(entity::documento_eletronico::salvar_xmls(xml, d, colunas, s)) << s.get_message();
  const auto depois = conectar(pedido(true, false), pilha);
  ASSERT_FALSE(pilha.failed()) << pilha.get_message();
  EXPECT_EQ(chaves(depois.email_cancelamento_documento_eletronico_printer), (v{cancelado}));
  ASSERT_EQ(depois.documento_eletronico_printer.size(), 1u);
  EXPECT_FALSE(depois.documento_eletronico_printer[0].xml_cancelamento.empty());
  EXPECT_EQ(contar("SELECT COUNT(*) FROM email WHERE enviado = 0"), 0u);
}

// RecuperarXml hands out the outcome the row holds or nothing: an
// authorised row whose stored answer is a rejection's protNFe, or a
// cancelled row whose stored cancellation answer is a refusal, fails as an
// answer not stored does; a download leaves their entries empty.
TEST_F(ConectarPrintService, RetrievalAndDownloadHandOutOnlyTheOutcome) {
  const std::string a = guardar_com_xml(95, situacao::autorizado);
  const std::string c = guardar_com_xml(96, situacao::cancelado);
  auto trocar = [&](const std::string& k, const char* coluna, const char* de, const char* para) {
    xml.exec(QStringLiteral("UPDATE doce_xml SET %1 = REPLACE(%1, '%2', '%3') WHERE chave = '%4'")
                 .arg(QLatin1String(coluna), QLatin1String(de), QLatin1String(para), QString::fromStdString(k)),
             s);
    ASSERT_FALSE(s.failed()) << s.get_message();
  };
  trocar(a, "xml_resposta_autorizacao", "<cStat>100</cStat>", "<cStat>225</cStat>");
  trocar(c, "xml_resposta_cancelamento", "<cStat>135</cStat>", "<cStat>573</cStat>");
  trocar(c, "xml_resposta_cancelamento", "<nProt>135240000000001</nProt>", "");
  struct caso {
    std::string chave;
    int codigo;
  };
  for (const auto& [k, codigo] : {caso{a, 1}, caso{c, 2}}) {
    SCOPED_TRACE(k);
    stack pilha;
    const auto r = numa_thread([&] {
      return recuperar_xml({velk::erp::v10::erfb::chave_acesso::from_string(k).value(), cnpj}, pilha);
    });
    ASSERT_TRUE(pilha.failed());
    EXPECT_STREQ(pilha.get_category().name(), "tovra-app-servico-recuperarxml");
    EXPECT_EQ(pilha.get_value(), codigo);
    EXPECT_TRUE(r.xml_autorizacao.empty() && r.xml_cancelamento.empty());
  }
  TOVRA::Sql::Error erro;
  const auto entradas = numa_thread([&] {
    return entity::documento_eletronico::obter_xmls_download(
        QString::fromStdString(cnpj.to_string()), app::database::obter_conexao_principal(erro),
        app::database::obter_conexao_xml(erro), {}, {}, {}, 1u, 999u, {}, {},
        entity::documento_eletronico::selecao_autorizados | entity::documento_eletronico::selecao_cancelados,
        entity::detail::modelo::nfe, e->get_id(), 0, s);
  });
  ASSERT_FALSE(s.failed()) << s.get_message();
  for (const auto& nome : {a + "-nfe", c + "-caneve"}) {
    ASSERT_TRUE(entradas.contains(QString::fromStdString(nome))) << nome;
    EXPECT_TRUE(entradas.value(QString::fromStdString(nome)).empty()) << nome;
  }
  EXPECT_FALSE(entradas.value(QString::fromStdString(c + "-nfe")).empty());
}

// A poll whose document load fails (the XML database away for a moment)
// marks nothing sent: the rows stay pending and the next poll hands them
// out; a key without a document is consumed and reported, as before.
TEST_F(ConectarPrintService, LoadFailureLeavesTheRowsPending) {
  const std::string a = guardar_com_xml(91, situacao::autorizado);
  const std::string ausente = nfe::chave(92).to_string();
  email(a, tipo_email::autorizacao);
  job(a, tipo_job::autorizacao);
  email(ausente, tipo_email::autorizacao);
  xml.exec(QStringLiteral("RENAME TABLE doce_xml TO doce_xml_fora"), s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  stack pilha;
  const auto r = conectar(pedido(), pilha);
  xml.exec(QStringLiteral("RENAME TABLE doce_xml_fora TO doce_xml"), s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  ASSERT_FALSE(pilha.failed()) << pilha.get_message();
  EXPECT_TRUE(r.email_autorizacao_documento_eletronico_printer.empty());
  EXPECT_TRUE(r.impressao_autorizacao_documento_eletronico_printer.empty());
  EXPECT_TRUE(r.documento_eletronico_printer.empty());
  EXPECT_EQ(r.chaves_emails_erro, (std::vector<std::string>{ausente}));
  EXPECT_TRUE(r.chaves_impressoes_erro.empty());
  EXPECT_EQ(r.ids_emails.size(), 1u);
  EXPECT_TRUE(r.ids_impressoes.empty());
  EXPECT_EQ(contar("SELECT COUNT(*) FROM email WHERE enviado = 0"), 1u);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM impressao WHERE enviou = 0"), 1u);
  // The reply's one row is held by its claim until the reply went out; the
  // rows given back are not.
  EXPECT_EQ(contar("SELECT COUNT(*) FROM email WHERE data_reivindicacao IS NOT NULL"), 1u);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM email WHERE enviado = 0 AND data_reivindicacao IS NOT NULL"), 0u);
  EXPECT_TRUE(numa_thread([&] { return confirmar_print_service(r, pilha); })) << pilha.get_message();
  EXPECT_EQ(contar("SELECT COUNT(*) FROM email WHERE data_reivindicacao IS NOT NULL"), 0u);

  const auto segunda = conectar(pedido(), pilha);
  ASSERT_FALSE(pilha.failed()) << pilha.get_message();
  using v = std::vector<std::string>;
  EXPECT_EQ(chaves(segunda.email_autorizacao_documento_eletronico_printer), (v{a}));
  EXPECT_EQ(chaves(segunda.impressao_autorizacao_documento_eletronico_printer), (v{a}));
  ASSERT_EQ(segunda.documento_eletronico_printer.size(), 1u);
  EXPECT_FALSE(segunda.documento_eletronico_printer[0].xml_autorizacao.empty());
  EXPECT_EQ(contar("SELECT COUNT(*) FROM email WHERE enviado = 0"), 0u);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM impressao WHERE enviou = 0"), 0u);
}

// What one poll handed out, one text per e-mail or job ("e" or "j" and the
// key), and its reply confirmed as a front end does once it went out.
std::multiset<std::string> entregues(const resposta::conectar_print_service& r) {
  std::multiset<std::string> out;
  for (const auto& e : r.email_autorizacao_documento_eletronico_printer) out.insert("e" + e.chave);
  for (const auto& j : r.impressao_autorizacao_documento_eletronico_printer) out.insert("j" + j.chave);
  return out;
}

// The rows of a reply stay held by its claim until its front end settles
// it: confirmed, they are sent for good; given back, the next poll hands
// them out; settled neither way (the connection lost, the server killed,
// the client gone), the next poll after the claim lapsed hands them out
// once more, under a claim of its own that the first one's late settling
// leaves alone.
TEST_F(ConectarPrintService, AClaimHoldsItsRowsUntilItsReplyWentOut) {
  const std::string a = guardar_com_xml(101, situacao::autorizado);
  enum class desfecho { confirmada, devolvida, nenhum };
  const struct caso {
    const char* nome;
    desfecho d;
  } casos[] = {{"confirmed", desfecho::confirmada}, {"given back", desfecho::devolvida}, {"neither", desfecho::nenhum}};
  const std::multiset<std::string> ambos{"e" + a, "j" + a};
  auto envelhecer = [&] {
    for (const char* t : {"email", "impressao"})
      consulta(db, QStringLiteral("UPDATE %1 SET data_reivindicacao = data_reivindicacao - INTERVAL 2 MINUTE")
                       .arg(QLatin1String(t)));
  };
  auto presos_por = [&](const std::string& token) {
    return contar(("SELECT (SELECT COUNT(*) FROM email WHERE enviado = 1 AND token_reivindicacao = '" + token +
                   "' AND data_reivindicacao IS NOT NULL) + (SELECT COUNT(*) FROM impressao WHERE enviou = 1 AND "
                   "token_reivindicacao = '" +
                   token + "' AND data_reivindicacao IS NOT NULL)")
                      .c_str());
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    consulta(db, QStringLiteral("DELETE FROM email"));
    consulta(db, QStringLiteral("DELETE FROM impressao"));
    email(a, tipo_email::autorizacao);
    job(a, tipo_job::autorizacao);
    stack pilha;
    const auto primeira = conectar(pedido(), pilha);
    ASSERT_FALSE(pilha.failed()) << pilha.get_message();
    ASSERT_EQ(entregues(primeira), ambos);
    ASSERT_EQ(primeira.token_reivindicacao.size(), 32u);
    EXPECT_EQ(presos_por(primeira.token_reivindicacao), 2u);
    // Held: a poll meanwhile gets nothing.
    EXPECT_TRUE(entregues(conectar(pedido(), pilha)).empty());

    if (c.d == desfecho::confirmada) {
      EXPECT_TRUE(numa_thread([&] { return confirmar_print_service(primeira, pilha); })) << pilha.get_message();
    } else if (c.d == desfecho::devolvida) {
      EXPECT_TRUE(numa_thread([&] { return liberar_print_service(primeira, pilha); })) << pilha.get_message();
      EXPECT_EQ(contar("SELECT COUNT(*) FROM email WHERE enviado = 0 AND data_reivindicacao IS NULL"), 1u);
    } else {
      // Within its validity the claim keeps its rows; past it they are
      // pending again.
      EXPECT_TRUE(entregues(conectar(pedido(), pilha)).empty());
      envelhecer();
    }
    const auto segunda = conectar(pedido(), pilha);
    ASSERT_FALSE(pilha.failed()) << pilha.get_message();
    if (c.d == desfecho::confirmada) {
      EXPECT_TRUE(entregues(segunda).empty());
      EXPECT_EQ(presos_por(primeira.token_reivindicacao), 0u);
    } else {
      EXPECT_EQ(entregues(segunda), ambos);
      EXPECT_NE(segunda.token_reivindicacao, primeira.token_reivindicacao);
      EXPECT_EQ(presos_por(segunda.token_reivindicacao), 2u);
    }
    if (c.d == desfecho::nenhum) {
      // The first claim's front end settles late, either way: the second
      // claim keeps the rows.
      EXPECT_TRUE(numa_thread([&] { return confirmar_print_service(primeira, pilha); })) << pilha.get_message();
      EXPECT_TRUE(numa_thread([&] { return liberar_print_service(primeira, pilha); })) << pilha.get_message();
      EXPECT_EQ(presos_por(segunda.token_reivindicacao), 2u);
    }
    EXPECT_TRUE(numa_thread([&] { return confirmar_print_service(segunda, pilha); })) << pilha.get_message();
    // Sent for good: nothing held, nothing pending, however old.
    envelhecer();
    EXPECT_TRUE(entregues(conectar(pedido(), pilha)).empty());
    EXPECT_EQ(contar("SELECT COUNT(*) FROM email WHERE enviado = 0 OR data_reivindicacao IS NOT NULL"), 0u);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM impressao WHERE enviou = 0 OR data_reivindicacao IS NOT NULL"), 0u);
  }
}

// A poll whose database session is cut after its rows were claimed and
// before its reply was built loses nothing: reset there by a relay that then
// refuses new sessions for a moment (a proxy starting again, a node failing
// over), or with the claim's COMMIT answer lost, the rows it could not hand
// out are given back on a new session once there is one, and later polls
// hand every job out once. So are those of a claim reset before its COMMIT.
// Each case cuts once; a reset also ends whatever other pooled session is
// open at that moment, which the count of cuts leaves out.
TEST_F(ConectarPrintService, APollWhoseSessionIsCutLosesNothing) {
  using namespace std::chrono_literals;
  std::multiset<std::string> esperados;
  std::vector<std::string> chaves_email, chaves_job;
  for (std::uint32_t n = 111; n <= 113; ++n) chaves_email.push_back(guardar_com_xml(n, situacao::autorizado));
  for (std::uint32_t n = 114; n <= 115; ++n) chaves_job.push_back(guardar_com_xml(n, situacao::autorizado));
  for (const auto& k : chaves_email) esperados.insert("e" + k);
  for (const auto& k : chaves_job) esperados.insert("j" + k);
  const struct caso {
    const char* nome;
    std::function<void(test::proxy_banco&)> armar;
    std::function<int(const test::proxy_banco&)> disparos;
  } casos[] = {
      {"reset after the claim's COMMIT, the relay away for a moment",
       [](test::proxy_banco& p) { p.reiniciar_depois_de("COMMIT", 1500ms); },
       [](const test::proxy_banco& p) { return p.reinicios_disparados(); }},
      {"the claim's COMMIT answer lost", [](test::proxy_banco& p) { p.cortar_no_proximo_commit(); },
       [](const test::proxy_banco& p) { return p.commits_cortados(); }},
      {"reset inside the claim", [](test::proxy_banco& p) { p.reiniciar_depois_de("SET enviado = 1"); },
       [](const test::proxy_banco& p) { return p.reinicios_disparados(); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    consulta(db, QStringLiteral("DELETE FROM email"));
    consulta(db, QStringLiteral("DELETE FROM impressao"));
    for (const auto& k : chaves_email) email(k, tipo_email::autorizacao);
    for (const auto& k : chaves_job) job(k, tipo_job::autorizacao);
    test::proxy_banco proxy(principal.host(), principal.port());
    app::database::definir_url_principal(test::sql_url(principal, proxy.porta()));
    c.armar(proxy);
    // Polls as a client keeps polling, each reply confirmed as its front end
    // does once it went out, until every job came or for 20 s.
    std::multiset<std::string> recebidos;
    auto consultar = [&] {
      stack pilha;
      const auto r = conectar(pedido(), pilha);
      const auto lote = entregues(r);
      recebidos.insert(lote.begin(), lote.end());
      if (!pilha.failed()) {
        EXPECT_TRUE(numa_thread([&] { return confirmar_print_service(r, pilha); })) << pilha.get_message();
      }
    };
    for (const auto fim = std::chrono::steady_clock::now() + 20s;
         recebidos.size() < esperados.size() && std::chrono::steady_clock::now() < fim;) {
      consultar();
      std::this_thread::sleep_for(50ms);
    }
    consultar();
    app::database::definir_url_principal(test::sql_url(principal));
    EXPECT_EQ(c.disparos(proxy), 1);
    EXPECT_EQ(recebidos, esperados);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM email WHERE enviado = 0 OR data_reivindicacao IS NOT NULL"), 0u);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM impressao WHERE enviou = 0 OR data_reivindicacao IS NOT NULL"), 0u);
  }
}

// A give-back that met the database away is run again by a thread of its
// own until the database is back; that thread then waits for more work
// holding no session: with room for one session in the pool, a call on
// another thread gets it at once.
TEST_F(ConectarPrintService, ASettlementRetriedInTheBackgroundHoldsNoSessionAfterwards) {
  using namespace std::chrono_literals;
  const std::string k = guardar_com_xml(116, situacao::autorizado);
  consulta(db, QStringLiteral("DELETE FROM email"));
  consulta(db, QStringLiteral("DELETE FROM impressao"));
  email(k, tipo_email::autorizacao);
  stack pilha;
  const auto r = conectar(pedido(true, false), pilha);
  ASSERT_EQ(entregues(r).size(), 1u) << pilha.get_message();

  test::proxy_banco proxy(principal.host(), principal.port());
  app::database::definir_url_principal(test::sql_url(principal, proxy.porta()));
  // The sessions cut right after the statement below, and none taken for a
  // while: the give-back fails on its session and on a new one, and is left
  // to the background.
  proxy.reiniciar_depois_de("tovra-corte", 1500ms);
  EXPECT_FALSE(numa_thread([&] {
    TOVRA::Sql::Error e;
    app::database::obter_conexao_principal(e).exec(QStringLiteral("SELECT 'tovra-corte'"), e);
    stack devolucao;
    return liberar_print_service(r, devolucao);
  }));
  const auto ate = std::chrono::steady_clock::now() + 20s;
  while (contar("SELECT COUNT(*) FROM email WHERE enviado = 0") != 1 && std::chrono::steady_clock::now() < ate)
    std::this_thread::sleep_for(50ms);
  ASSERT_EQ(contar("SELECT COUNT(*) FROM email WHERE enviado = 0"), 1u);

  app::database::definir_limite_conexoes(app::database::banco::principal, 1);
  const auto inicio = std::chrono::steady_clock::now();
  const int codigo = numa_thread([] {
    TOVRA::Sql::Error e;
    app::database::obter_conexao_principal(e).exec(QStringLiteral("SELECT 1"), e);
    return e.code().value();
  });
  const auto levou = std::chrono::steady_clock::now() - inicio;
  app::database::definir_limite_conexoes(app::database::banco::principal, app::database::limite_padrao_conexoes);
  app::database::definir_url_principal(test::sql_url(principal));
  EXPECT_EQ(codigo, 0);
  EXPECT_LT(levou, 1s);
}

}  // namespace
}  // namespace tovra::app::servico
