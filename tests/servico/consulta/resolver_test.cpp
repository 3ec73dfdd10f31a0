// Resolution of documents in doubt through the SEFAZ double: the rule
// tables over stored situations and the tax authority's answers, lost
// answers of authorisations and cancellations, and a stored cancellation
// sent again once the authorisation is found.
#include <QDateTime>

#include <functional>
#include <thread>

#include "receita.h"
#include "repository/exportador_rejeicoes.h"

namespace tovra::test::consulta {
namespace {

using resposta_t = servico::resposta::resolver_documento_eletronico;

class resolver : public base {
 protected:
  static resposta_t resolver_chave(const erfb::chave_acesso& k, stack& s) {
    return servico::resolver_documento_eletronico({k, mundo::obter().cnpj}, s);
  }
  // Authorisation requests the double answered with 100 for the key.
  static int autorizacoes(const erfb::chave_acesso& k) {
    int n = 0;
    for (const auto& q : mundo::obter().sefaz().requisicoes())
      if (q.servico == sefaz::servico::autorizacao && q.codigo_status == 104 &&
          q.conteudo.find("NFe" + texto(k)) != std::string::npos)
        ++n;
    return n;
  }
  static int rejeicoes(const erfb::chave_acesso& k) {
    return mundo::obter()
        .consultar(
            QStringLiteral("SELECT COUNT(*) FROM rejeicao_nfe WHERE chave_acesso='%1' AND codigo_status IS NOT NULL")
                .arg(QString::fromStdString(texto(k))))
        .toInt();
  }
  static std::string nprot(const std::string& xml) {
    const auto i = xml.find("<nProt>");
    return i == std::string::npos ? std::string() : xml.substr(i + 7, 15);
  }
};

// An authorised document of the double stored in another situation, as
// after a lost answer; the stored protocol is cleared where the situation
// would not have one.
erfb::chave_acesso autorizado_guardado_como(situacao s) {
  auto& m = mundo::obter();
  const auto d = m.autorizar(erfb::modelo::nfe, proximo_numero());
  const auto k = erfb::chave_acesso::from_string(d.get_chave().toStdString()).value();
  definir_situacao(k, s);
  if (s != situacao::autorizado)
    m.executar("UPDATE documento_eletronico SET protocolo_autorizacao = NULL, data_autorizacao = NULL WHERE chave = '" +
               texto(k) + "'");
  return k;
}

// A stored document the double never saw.
erfb::chave_acesso guardado(situacao s) {
  const std::uint32_t n = proximo_numero();
  mundo::obter().guardar(erfb::modelo::nfe, n, s,
                         s == situacao::autorizado || s == situacao::denegado
                             ? velk::core::v6::optional<std::uint64_t>(135240000000009ULL)
                             : velk::core::v6::optional<std::uint64_t>());
  return chave_nfe(n);
}

TEST_F(resolver, rule_tables_by_stored_situation_and_answer) {
  enum class xml { guardado, nulo, protocolo };
  struct caso {
    const char* nome;
    std::function<erfb::chave_acesso()> preparar;
    tipo consulta;
    int codigo_consulta;
    situacao depois;
    int status;
    bool protocolo;
    xml coluna;
    bool rejeicao_registrada;
    int consultas;
    const char* aviso = nullptr;  // how the warning of a success code outside the system's list ends
  };
  constexpr const char* ignorado = "o TOVRA está ignorando este status.";
  const caso casos[] = {
      // Table A.
      {"enviado autorizado na receita", [] { return autorizado_guardado_como(situacao::enviado); }, tipo::normal, 0,
       situacao::autorizado, 100, true, xml::protocolo, false, 1},
      {"recebido autorizado na receita", [] { return autorizado_guardado_como(situacao::recebido); }, tipo::normal, 0,
       situacao::autorizado, 100, true, xml::protocolo, false, 1},
      // A consultation refused for the query itself tells nothing of the
      // document: nothing is written, as for 108 and 109.
      {"registrado com consumo indevido", [] { return guardado(situacao::registrado); }, tipo::consumo_indevido, 0,
       situacao::registrado, 656, false, xml::guardado, false, 1},
      {"enviado com consumo indevido", [] { return guardado(situacao::enviado); }, tipo::consumo_indevido, 0,
       situacao::enviado, 656, false, xml::guardado, false, 1},
      // A refusal of the query itself (a certificate, another state, the
      // wrong environment, any other) says nothing of the document: the row
      // stays in flight and the refusal is answered.
      {"enviado com rejeicao da consulta", [] { return guardado(situacao::enviado); }, tipo::rejeitar, 215,
       situacao::enviado, 215, false, xml::guardado, false, 1},
      {"enviado com chave de outra UF", [] { return guardado(situacao::enviado); }, tipo::rejeitar, 226,
       situacao::enviado, 226, false, xml::guardado, false, 1},
      {"registrado com ambiente errado", [] { return guardado(situacao::registrado); }, tipo::rejeitar, 252,
       situacao::registrado, 252, false, xml::guardado, false, 1},
      {"recebido com certificado recusado", [] { return guardado(situacao::recebido); }, tipo::rejeitar, 280,
       situacao::recebido, 280, false, xml::guardado, false, 1},
      // A refused consultation never undoes a stored authorisation.
      {"autorizado com consumo indevido", [] { return guardado(situacao::autorizado); }, tipo::consumo_indevido, 0,
       situacao::autorizado, 656, true, xml::guardado, false, 1},
      {"enviado com servico paralisado", [] { return guardado(situacao::enviado); }, tipo::paralisado, 108,
       situacao::enviado, 108, false, xml::guardado, false, 1},
      {"autorizado com servico paralisado", [] { return guardado(situacao::autorizado); }, tipo::paralisado, 109,
       situacao::autorizado, 109, true, xml::guardado, false, 1},
      {"registrado com 999", [] { return guardado(situacao::registrado); }, tipo::rejeitar, 999, situacao::registrado,
       999, false, xml::guardado, false, 1},
      // A success of the fiscal library outside the system's own list.
      {"enviado com sucesso 135", [] { return autorizado_guardado_como(situacao::enviado); }, tipo::normal, 135,
       situacao::enviado, 135, false, xml::guardado, false, 1, ignorado},
      {"autorizado com sucesso 135", [] { return autorizado_guardado_como(situacao::autorizado); }, tipo::normal, 135,
       situacao::autorizado, 135, true, xml::guardado, false, 1, ignorado},
      {"rejeitado com sucesso 135", [] { return autorizado_guardado_como(situacao::rejeitado); }, tipo::normal, 135,
       situacao::rejeitado, 135, false, xml::guardado, false, 1, ignorado},
      // Table B.
      {"rejeitado com consumo indevido", [] { return guardado(situacao::rejeitado); }, tipo::consumo_indevido, 0,
       situacao::rejeitado, 656, false, xml::guardado, false, 1},
      {"rejeitado desconhecido na receita", [] { return guardado(situacao::rejeitado); }, tipo::normal, 0,
       situacao::rejeitado, 217, false, xml::guardado, false, 1},
      {"rejeitado autorizado na receita", [] { return autorizado_guardado_como(situacao::rejeitado); }, tipo::normal, 0,
       situacao::autorizado, 100, true, xml::protocolo, false, 1},
      // Answered from the stored data without asking.
      {"cancelado", [] { return guardado(situacao::cancelado); }, tipo::normal, 0, situacao::cancelado, 101, false,
       xml::guardado, false, 0},
      {"denegado", [] { return guardado(situacao::denegado); }, tipo::normal, 0, situacao::denegado, 110, true,
       xml::guardado, false, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    velk::log::v6::capturing::clear();
    const auto k = c.preparar();
    // A stand-in; a denied row's is the protocol it names, which makes it whole.
    const std::string xml_guardado =
        linha(k)->get_situacao() == situacao::denegado
            ? "<protNFe versao=\"4.00\"><infProt><chNFe>" + texto(k) +
                  "</chNFe><nProt>135240000000009</nProt><cStat>110</cStat><xMotivo>Uso Denegado</xMotivo>"
                  "</infProt></protNFe>"
            : "<guardado/>";
    m.executar_xml("INSERT INTO doce_xml (chave, xml_resposta_autorizacao) VALUES ('" + texto(k) + "', '" +
                   xml_guardado + "') ON DUPLICATE KEY UPDATE xml_resposta_autorizacao = '" + xml_guardado + "'");
    if (c.consulta != tipo::normal || c.codigo_consulta != 0)
      regra(sefaz::servico::consulta, k, c.consulta, -1, c.codigo_consulta);
    const auto antes = *linha(k);
    const int autorizacoes_antes = autorizacoes(k);

    stack s;
    const auto r = resolver_chave(k, s);
    ASSERT_FALSE(s.failed()) << cancelamento::descrever(s);
    const auto depois = *linha(k);
    EXPECT_EQ(depois.get_situacao(), c.depois);
    EXPECT_EQ(r.situacao, static_cast<std::int32_t>(c.depois));
    EXPECT_EQ(r.codigo_status, c.status);
    ASSERT_TRUE(r.chave.has_value());
    EXPECT_EQ(texto(*r.chave), texto(k));
    EXPECT_EQ(r.codigo_interno, static_cast<std::int32_t>(antes.get_codigo_numerico_interno()));
    EXPECT_EQ(r.protocolo.has_value(), c.protocolo);
    EXPECT_EQ(r.protocolo, depois.get_protocolo_autorizacao());
    EXPECT_FALSE(r.mensagem.has_value());
    const std::string coluna = coluna_xml(k, "xml_resposta_autorizacao");
    switch (c.coluna) {
      case xml::guardado:
        EXPECT_EQ(coluna, xml_guardado);
        break;
      case xml::nulo:
        EXPECT_EQ(coluna, "");
        break;
      case xml::protocolo:
        EXPECT_EQ(coluna.rfind("<protNFe", 0), 0u) << coluna;
        EXPECT_EQ(nprot(coluna), m.sefaz().protocolo_autorizacao(texto(k)).value_or("?"));
        EXPECT_EQ(std::to_string(r.protocolo.value_or(0)), nprot(coluna));
        break;
    }
    if (c.depois == situacao::rejeitado && antes.get_situacao() != situacao::rejeitado) {
      EXPECT_EQ(depois.get_motivo().value_or(QString()).toStdString(), r.motivo);
      // Only situation and reason change.
      EXPECT_EQ(depois.get_data_autorizacao(), antes.get_data_autorizacao());
    }
    EXPECT_EQ(rejeicoes(k), c.rejeicao_registrada ? 1 : 0);
    int avisos = 0;
    for (const auto& r : velk::log::v6::capturing::get_records())
      if (r.category_name == "tovra.servico.resolverdocumentoeletronico" &&
          r.message.find(texto(k)) != std::string::npos &&
          r.message.find("A velkerp considerou este status como sucesso") != std::string::npos)
        avisos += c.aviso != nullptr && r.message.ends_with(c.aviso) ? 1 : 100;
    EXPECT_EQ(avisos, c.aviso ? 1 : 0);
    EXPECT_EQ(pedidos(sefaz::servico::consulta, k), c.consultas);
    EXPECT_EQ(autorizacoes(k), autorizacoes_antes);
    EXPECT_TRUE(escrito("tovra.servico.resolverdocumentoeletronico",
                        texto(k) + ": " + std::to_string(c.status) + " - " + r.motivo));
  }
}

TEST_F(resolver, refusals_reach_no_one) {
  const auto outra_raiz = velk::erp::v10::cnpj::from_string("11444777000161").value();
  const auto pendente = guardado(situacao::pendente);
  const auto em_standby = guardado(situacao::standby);
  const auto nao_guardado = chave_nfe(proximo_numero());
  struct caso {
    const char* nome;
    erfb::chave_acesso chave;
    velk::erp::v10::cnpj cnpj;
    item_pilha pilha;
    const char* situacao_arg;
  };
  const caso casos[] = {
      {"outra raiz", pendente, outra_raiz, {{servico_geral, 20}}, nullptr},
      {"standby", em_standby, m.cnpj, {{servico_geral, 7}}, "Standby"},
      {"nao guardado", nao_guardado, m.cnpj, {{servico_geral, 6}}, nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    velk::log::v6::capturing::clear();
    stack s;
    const auto r = servico::resolver_documento_eletronico({c.chave, c.cnpj}, s);
    EXPECT_EQ(itens(s), c.pilha);
    if (c.situacao_arg) {
      EXPECT_EQ(argumento(s, "situação"), c.situacao_arg);
    }
    EXPECT_EQ(r.codigo_status, 0);
    EXPECT_FALSE(r.chave.has_value());
    EXPECT_EQ(pedidos(sefaz::servico::consulta, c.chave), 0);
  }
  EXPECT_EQ(linha(pendente)->get_situacao(), situacao::pendente);
}

void uma_denegacao(int codigo);

// Each denial code, 110 and 301 to 303, whose answer was lost: the
// consultation's denial is stored with its protocol, never as a rejection
// (a denied number is used for good).
TEST_F(resolver, a_denial_found_at_the_tax_authority_is_stored) {
  for (const int codigo : {110, 301, 302}) {
    SCOPED_TRACE(codigo);
    uma_denegacao(codigo);
    m.executar("DELETE FROM standby");
  }
}

void uma_denegacao(int codigo) {
  auto& m = mundo::obter();
  const std::uint32_t n = proximo_numero();
  const auto k = chave_nfe(n);
  regra(sefaz::servico::autorizacao, k, tipo::denegar, 1, codigo);
  m.autorizar(erfb::modelo::nfe, n);
  definir_situacao(k, situacao::enviado);
  app::exportador_rejeicoes::registrar(m.empresa(), QString::fromStdString(texto(k)), 539, QStringLiteral("Rejeição"),
                                       velk::core::v6::datetime::now(mundo::fuso), m.empresa().get_versao_documento());
  ASSERT_EQ(mundo::obter()
                .consultar(QStringLiteral("SELECT COUNT(*) FROM rejeicao_nfe WHERE chave_acesso='%1' AND "
                                          "codigo_status IS NOT NULL")
                               .arg(QString::fromStdString(texto(k))))
                .toInt(),
            1);

  m.executar("UPDATE documento_eletronico SET protocolo_autorizacao = NULL, data_autorizacao = NULL WHERE chave = '" +
             texto(k) + "'");
  m.executar_xml("UPDATE doce_xml SET xml_resposta_autorizacao = NULL WHERE chave = '" + texto(k) + "'");

  stack s;
  const auto r = servico::resolver_documento_eletronico({k, m.cnpj}, s);
  ASSERT_FALSE(s.failed()) << cancelamento::descrever(s);
  EXPECT_EQ(r.codigo_status, codigo);
  EXPECT_EQ(r.situacao, static_cast<std::int32_t>(situacao::denegado));
  const auto d = *linha(k);
  EXPECT_EQ(d.get_situacao(), situacao::denegado);
  ASSERT_TRUE(r.protocolo.has_value());
  EXPECT_EQ(d.get_protocolo_autorizacao(), r.protocolo);
  EXPECT_TRUE(d.get_data_autorizacao().has_value());
  const std::string protocolo = coluna_xml(k, "xml_resposta_autorizacao");
  EXPECT_NE(protocolo.find("<nProt>" + std::to_string(*r.protocolo) + "</nProt>"), std::string::npos) << protocolo;
  // The stored rejection is withdrawn.
  EXPECT_EQ(mundo::obter()
                .consultar(QStringLiteral("SELECT COUNT(*) FROM rejeicao_nfe WHERE chave_acesso='%1' AND "
                                          "codigo_status IS NOT NULL")
                               .arg(QString::fromStdString(texto(k))))
                .toInt(),
            0);
}

// The double authorises and then resets the connection: the document stays
// sent; resolution finds the protocol and stores it once, without sending
// the document again.
// The protocol date answered is the double's instant at the company's
// offset, whether it comes from the stored row or from the consultation of
// a lost answer, whatever zone the host runs in.
TEST_F(resolver, the_protocol_date_is_the_authoritys_instant_at_the_companys_offset) {
  const auto guardada =
      erfb::chave_acesso::from_string(m.autorizar(erfb::modelo::nfe, proximo_numero()).get_chave().toStdString())
          .value();
  const auto perdida = autorizar_sem_resposta(proximo_numero());
  for (const auto& k : {guardada, perdida}) {
    SCOPED_TRACE(texto(k));
    stack s;
    const auto r = resolver_chave(k, s);
    ASSERT_FALSE(s.failed()) << cancelamento::descrever(s);
    ASSERT_TRUE(r.data_protocolo.has_value());
    EXPECT_EQ(r.data_protocolo->get_offset(), mundo::fuso);
    const auto dh = m.sefaz().data_autorizacao(texto(k));
    ASSERT_TRUE(dh.has_value());
    EXPECT_EQ(r.data_protocolo->to_milliseconds_since_epoch(),
              QDateTime::fromString(QString::fromStdString(*dh), Qt::ISODate).toMSecsSinceEpoch())
        << *dh;
  }
}

TEST_F(resolver, a_lost_authorisation_answer_is_recovered_once) {
  const auto k = autorizar_sem_resposta(proximo_numero());
  ASSERT_EQ(linha(k)->get_situacao(), situacao::enviado);
  const auto protocolo = m.sefaz().protocolo_autorizacao(texto(k));
  ASSERT_TRUE(protocolo.has_value());
  ASSERT_EQ(pedidos(sefaz::servico::autorizacao, k), 1);

  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(vez);
    stack s;
    const auto r = resolver_chave(k, s);
    ASSERT_FALSE(s.failed()) << cancelamento::descrever(s);
    EXPECT_EQ(r.codigo_status, 100);
    EXPECT_EQ(std::to_string(r.protocolo.value_or(0)), *protocolo);
    EXPECT_EQ(linha(k)->get_situacao(), situacao::autorizado);
    EXPECT_EQ(std::to_string(linha(k)->get_protocolo_autorizacao().value_or(0)), *protocolo);
    EXPECT_EQ(nprot(coluna_xml(k, "xml_resposta_autorizacao")), *protocolo);
  }
  EXPECT_EQ(pedidos(sefaz::servico::autorizacao, k), 1);
}

// Sent again after a lost answer, the document comes back as a 204
// duplicate: the tax authority holds it authorised, and so does the row,
// with no rejection. A row left rejected with its record for such a
// duplicate is resolved authorised and the record withdrawn.
TEST_F(resolver, a_duplicate_204_after_a_lost_answer_ends_authorised) {
  const auto k = autorizar_sem_resposta(proximo_numero());
  stack s204;
  const auto reenvio = servico::autorizar_documento_registrado({k, m.cnpj, {}, {}}, s204);
  ASSERT_FALSE(s204.failed()) << cancelamento::descrever(s204);
  EXPECT_EQ(reenvio.codigo_status, 100);
  EXPECT_EQ(linha(k)->get_situacao(), situacao::autorizado);
  EXPECT_EQ(rejeicoes(k), 0);
  EXPECT_EQ(pedidos(sefaz::servico::autorizacao, k), 2);

  definir_situacao(k, situacao::rejeitado);
  m.executar("UPDATE documento_eletronico SET protocolo_autorizacao = NULL, data_autorizacao = NULL WHERE chave = '" +
             texto(k) + "'");
  app::exportador_rejeicoes::registrar(m.empresa(), QString::fromStdString(texto(k)), 204,
                                       QStringLiteral("Rejeição: Duplicidade de NF-e"),
                                       velk::core::v6::datetime::now(mundo::fuso), m.empresa().get_versao_documento());
  ASSERT_EQ(rejeicoes(k), 1);
  stack s;
  const auto r = resolver_chave(k, s);
  ASSERT_FALSE(s.failed()) << cancelamento::descrever(s);
  EXPECT_EQ(r.codigo_status, 100);
  EXPECT_EQ(linha(k)->get_situacao(), situacao::autorizado);
  EXPECT_EQ(std::to_string(r.protocolo.value_or(0)), m.sefaz().protocolo_autorizacao(texto(k)).value_or("?"));
  EXPECT_EQ(rejeicoes(k), 0);
  EXPECT_EQ(pedidos(sefaz::servico::autorizacao, k), 2);
}

// A document the tax authority does not know is sent again from its stored
// request: always for 217 and 526, for 999 only when stored as sent.
TEST_F(resolver, unknown_documents_are_sent_again) {
  struct caso {
    const char* nome;
    situacao guardada;
    int codigo_consulta;  // 0: the double's own 217
    bool reenviado;
  };
  const caso casos[] = {
      // Only a document still in flight is sent again.
      {"217 enviado", situacao::enviado, 0, true},         {"217 autorizado", situacao::autorizado, 0, false},
      {"526 registrado", situacao::registrado, 526, true}, {"999 enviado", situacao::enviado, 999, true},
      {"999 recebido", situacao::recebido, 999, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Registered through the service, refused by a paralysed service: the
    // request XML is stored and the double remembers nothing.
    const auto k = autorizar_sem_resposta(proximo_numero(), tipo::paralisado);
    ASSERT_FALSE(m.sefaz().protocolo_autorizacao(texto(k)).has_value());
    definir_situacao(k, c.guardada);
    if (c.codigo_consulta) regra(sefaz::servico::consulta, k, tipo::rejeitar, 1, c.codigo_consulta);

    stack s;
    const auto r = resolver_chave(k, s);
    ASSERT_FALSE(s.failed()) << cancelamento::descrever(s);
    EXPECT_EQ(autorizacoes(k), c.reenviado ? 1 : 0);
    if (c.reenviado) {
      EXPECT_EQ(r.codigo_status, 100);
      EXPECT_EQ(r.situacao, static_cast<std::int32_t>(situacao::autorizado));
      EXPECT_EQ(linha(k)->get_situacao(), situacao::autorizado);
      EXPECT_EQ(std::to_string(r.protocolo.value_or(0)), m.sefaz().protocolo_autorizacao(texto(k)).value_or("?"));
    } else {
      EXPECT_EQ(r.codigo_status, c.codigo_consulta != 0 ? c.codigo_consulta : 217);
      EXPECT_EQ(linha(k)->get_situacao(), c.guardada);
    }
  }
}

// A document whose authorisation answer was lost (or whose batch was
// received and its receipt's query refused whole) is in doubt. A
// resolution hears 217 (the authority's lag between its services) or 999
// and sends it again; the re-send answered for the whole batch without a
// protocol of the document (656, 999, 108, a schema's 225, even a 104)
// settles nothing: the row stays in doubt with no rejection stored, the
// client is told the refusal, and the next resolution stores the
// authorisation, or a discard (of a document old enough to be asked of the
// authority) stores it and is refused.
TEST_F(resolver, a_batch_refused_whole_leaves_a_document_in_doubt) {
  struct caso {
    const char* nome;
    bool recibo;  // the first send's batch received, its receipt query refused 656
    int consulta;
    tipo reenvio;
    int codigo;
    bool descartar;
  };
  const caso casos[] = {
      {"217, lote 656", false, 217, tipo::consumo_indevido, 656, false},
      {"999, lote 999", false, 999, tipo::rejeitar_lote, 999, false},
      {"217, lote 108", false, 217, tipo::paralisado, 108, false},
      {"217, lote 225", false, 217, tipo::rejeitar_lote, 225, false},
      {"217, lote 104 sem protocolo", false, 217, tipo::rejeitar_lote, 104, false},
      {"217, lote 656, descarte", false, 217, tipo::consumo_indevido, 656, true},
      {"recibo 656", true, 0, tipo::normal, 656, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    m.executar("DELETE FROM standby");
    const std::uint32_t n = proximo_numero();
    erfb::chave_acesso k;
    situacao em_duvida = situacao::enviado;
    if (c.recibo) {
      nfe::opcoes o;
      o.numero = n;
      k = nfe::chave(o);
      regra(sefaz::servico::autorizacao, k, tipo::assincrono, 1);
      sefaz::regra recibo;
      recibo.servico = sefaz::servico::ret_autorizacao;
      recibo.acao.t = tipo::consumo_indevido;
      recibo.vezes = 1;
      m.sefaz().adicionar_regra(recibo);
      servico::requisicao::autorizar_xml r;
      r.chave = k;
      r.cnpj = m.cnpj;
      r.xml = velk::xml::v6::document(nfe::documento(o));
      stack s;
      servico::autorizar_xml(r, s);
      EXPECT_TRUE(s.failed());
      EXPECT_EQ(argumento(s, "receita_codigo_status"), "656");
      em_duvida = situacao::recebido;
    } else {
      k = autorizar_sem_resposta(n);
      regra(sefaz::servico::consulta, k, tipo::rejeitar, 1, c.consulta);
      sefaz::regra reenvio;
      reenvio.servico = sefaz::servico::autorizacao;
      reenvio.chave = texto(k);
      reenvio.acao.t = c.reenvio;
      reenvio.acao.codigo = c.codigo;
      reenvio.acao.motivo = "Rejeição: Falha no Schema XML da NF-e";
      reenvio.vezes = 1;
      m.sefaz().adicionar_regra(reenvio);
      stack s;
      const auto r = resolver_chave(k, s);
      EXPECT_EQ(itens(s), (item_pilha{{servico_geral, 10}}));
      EXPECT_EQ(argumento(s, "receita_codigo_status"), std::to_string(c.codigo));
      EXPECT_EQ(r.codigo_status, 0);
      EXPECT_EQ(pedidos(sefaz::servico::autorizacao, k), 2);
    }
    const std::string protocolo = m.sefaz().protocolo_autorizacao(texto(k)).value_or("?");
    ASSERT_NE(protocolo, "?");
    const auto duvida = *linha(k);
    EXPECT_EQ(duvida.get_situacao(), em_duvida);
    EXPECT_FALSE(duvida.get_protocolo_autorizacao().has_value());
    EXPECT_EQ(rejeicoes(k), 0);
    EXPECT_EQ(contar("standby_documento_eletronico", k), 0);
    EXPECT_EQ(coluna_xml(k, "xml_resposta_autorizacao"), "");
    const int enviados = pedidos(sefaz::servico::autorizacao, k);

    if (c.descartar) {
      m.executar("UPDATE documento_eletronico SET data_emissao = NOW() - INTERVAL 7 MONTH WHERE chave = '" + texto(k) +
                 "'");
      stack s;
      servico::descartar_documento_eletronico({texto(k), {}}, s);
      EXPECT_EQ(itens(s), (item_pilha{{servico_geral, 7}}));
      EXPECT_EQ(argumento(s, "situação"), "Autorizado");
    } else {
      stack s;
      const auto r = resolver_chave(k, s);
      ASSERT_FALSE(s.failed()) << cancelamento::descrever(s);
      EXPECT_EQ(r.codigo_status, 100);
      EXPECT_EQ(std::to_string(r.protocolo.value_or(0)), protocolo);
    }
    const auto depois = *linha(k);
    EXPECT_EQ(depois.get_situacao(), situacao::autorizado);
    EXPECT_EQ(std::to_string(depois.get_protocolo_autorizacao().value_or(0)), protocolo);
    EXPECT_EQ(nprot(coluna_xml(k, "xml_resposta_autorizacao")), protocolo);
    EXPECT_EQ(rejeicoes(k), 0);
    EXPECT_EQ(pedidos(sefaz::servico::autorizacao, k), enviados);
  }
}

// The double registers the cancellation and resets the connection: the
// document stays authorised until resolution finds the event, also when the
// consultation reports the authorisation's code beside the event.
TEST_F(resolver, a_lost_cancellation_answer_is_recovered) {
  for (const int codigo_consulta : {0, 100, 150}) {
    SCOPED_TRACE(codigo_consulta);
    const auto d = m.autorizar(erfb::modelo::nfe, proximo_numero());
    const auto k = erfb::chave_acesso::from_string(d.get_chave().toStdString()).value();
    regra(sefaz::servico::evento, k, tipo::reset, 1);
    stack sc;
    servico::cancelar({k, "Cancelamento por erro de digitacao", m.cnpj, {}}, sc);
    ASSERT_TRUE(sc.failed());
    ASSERT_TRUE(m.sefaz().cancelada(texto(k)));
    ASSERT_EQ(linha(k)->get_situacao(), situacao::autorizado);
    m.executar("DELETE FROM standby");
    if (codigo_consulta) regra(sefaz::servico::consulta, k, tipo::normal, -1, codigo_consulta);
    // The document was e-mailed, and so was a correction letter of it.
    for (const int tipo_documento : {1, 2})
      m.executar(
          "INSERT INTO email (idempresa, chave, destinatario, anexodanfe, prioridade, enviado, "
          "tipo_documento) VALUES (" +
          std::to_string(m.empresa().get_id()) + ", '" + texto(k) + "', 'a@b.com.br', 1, 0, 1, " +
          std::to_string(tipo_documento) + ")");
    auto pendentes = [&](int tipo_documento) {
      return m
          .consultar(QStringLiteral("SELECT COUNT(*) FROM email WHERE chave = '%1' AND enviado = 0 AND "
                                    "tipo_documento = %2")
                         .arg(QString::fromStdString(texto(k)))
                         .arg(tipo_documento))
          .toInt();
    };

    stack s;
    const auto r = resolver_chave(k, s);
    ASSERT_FALSE(s.failed()) << cancelamento::descrever(s);
    // The recipient is told of the cancellation by the document's own
    // e-mail, once; the letter's is not sent again.
    EXPECT_EQ(pendentes(1), 1);
    EXPECT_EQ(pendentes(2), 0);
    const auto depois = *linha(k);
    EXPECT_EQ(depois.get_situacao(), situacao::cancelado);
    EXPECT_EQ(r.situacao, static_cast<std::int32_t>(situacao::cancelado));
    EXPECT_EQ(r.codigo_status, 135);
    ASSERT_TRUE(r.protocolo.has_value());
    EXPECT_EQ(depois.get_protocolo_cancelamento(), r.protocolo);
    EXPECT_TRUE(depois.get_data_cancelamento().has_value());
    EXPECT_EQ(depois.get_protocolo_autorizacao(), d.get_protocolo_autorizacao());
    EXPECT_EQ(depois.get_motivo().value_or(QString()).toStdString(), r.motivo);
    EXPECT_EQ(coluna_xml(k, "xml_envio_cancelamento").rfind("<evento", 0), 0u);
    const std::string resposta = coluna_xml(k, "xml_resposta_cancelamento");
    EXPECT_EQ(resposta.rfind("<retEvento", 0), 0u) << resposta;
    EXPECT_EQ(nprot(resposta), std::to_string(*r.protocolo));
    EXPECT_EQ(pedidos(sefaz::servico::evento, k), 1);

    // Resolved again, it is answered from the stored data, and nothing is
    // queued again.
    m.executar("UPDATE email SET enviado = 1 WHERE chave = '" + texto(k) + "'");
    stack s2;
    const auto r2 = resolver_chave(k, s2);
    EXPECT_EQ(pendentes(1), 0);
    EXPECT_EQ(r2.codigo_status, 101);
    EXPECT_EQ(r2.protocolo, r.protocolo);
    EXPECT_EQ(pedidos(sefaz::servico::evento, k), 1);
  }
}

// A cancellation sent and never answered (the exchange failed before the
// authority processed it) is sent again once resolution finds the document
// authorised. One the authority refused as a whole (a paralysed service)
// was answered: its request is taken back, and no resolution sends it.
TEST_F(resolver, a_stored_cancellation_is_run_again) {
  const auto d = m.autorizar(erfb::modelo::nfe, proximo_numero());
  const auto k = erfb::chave_acesso::from_string(d.get_chave().toStdString()).value();
  regra(sefaz::servico::evento, k, tipo::paralisado, 1, 108);
  stack sc;
  servico::cancelar({k, "Cancelamento por erro de digitacao", m.cnpj, {}}, sc);
  ASSERT_TRUE(sc.failed());
  ASSERT_FALSE(m.sefaz().cancelada(texto(k)));
  EXPECT_TRUE(coluna_xml(k, "xml_envio_cancelamento").empty());
  m.executar("DELETE FROM standby");
  {
    stack s;
    const auto r = resolver_chave(k, s);
    ASSERT_FALSE(s.failed()) << cancelamento::descrever(s);
    EXPECT_EQ(r.situacao, static_cast<std::int32_t>(situacao::autorizado));
    EXPECT_EQ(pedidos(sefaz::servico::evento, k), 1);
    EXPECT_FALSE(m.sefaz().cancelada(texto(k)));
  }
  // The same signed request as one stored before its exchange was lost,
  // never answered.
  std::string pedido;
  for (const auto& q : m.sefaz().requisicoes())
    if (q.servico == sefaz::servico::evento && q.conteudo.find(texto(k)) != std::string::npos) pedido = q.conteudo;
  const auto inicio = pedido.find("<evento");
  const auto fim = pedido.find("</evento>");
  ASSERT_TRUE(inicio != std::string::npos && fim != std::string::npos) << pedido;
  m.executar_xml("UPDATE doce_xml SET xml_envio_cancelamento = '" + pedido.substr(inicio, fim + 9 - inicio) +
                 "' WHERE chave = '" + texto(k) + "'");
  definir_situacao(k, situacao::enviado);

  // Stored a moment ago, its own call may still be waiting for the answer:
  // it is not sent again.
  {
    stack s;
    const auto r = resolver_chave(k, s);
    ASSERT_FALSE(s.failed()) << cancelamento::descrever(s);
    EXPECT_EQ(r.situacao, static_cast<std::int32_t>(situacao::autorizado));
    EXPECT_EQ(pedidos(sefaz::servico::evento, k), 1);
    EXPECT_FALSE(m.sefaz().cancelada(texto(k)));
  }
  // Once older than any exchange may take, it was lost in flight.
  const auto timeout_nfe = app::obter_timeout_receita(erfb::modelo::nfe);
  app::definir_timeout_receita_nfe(300);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  stack s;
  const auto r = resolver_chave(k, s);
  app::definir_timeout_receita_nfe(timeout_nfe);
  ASSERT_FALSE(s.failed()) << cancelamento::descrever(s);
  EXPECT_TRUE(m.sefaz().cancelada(texto(k)));
  EXPECT_EQ(pedidos(sefaz::servico::evento, k), 2);
  EXPECT_EQ(r.situacao, static_cast<std::int32_t>(situacao::cancelado));
  EXPECT_EQ(r.codigo_status, 135);
  ASSERT_TRUE(r.chave.has_value());
  EXPECT_EQ(texto(*r.chave), texto(k));
  const auto depois = *linha(k);
  EXPECT_EQ(depois.get_situacao(), situacao::cancelado);
  EXPECT_EQ(depois.get_protocolo_cancelamento(), r.protocolo);
  EXPECT_EQ(nprot(coluna_xml(k, "xml_resposta_autorizacao")), m.sefaz().protocolo_autorizacao(texto(k)).value_or("?"));
}

// A stored cancellation request that does not read stops the re-run after
// the authorisation was stored, and sends nothing.
TEST_F(resolver, an_unreadable_stored_cancellation_stops_after_the_authorisation) {
  const auto k = autorizado_guardado_como(situacao::enviado);
  m.executar_xml("INSERT INTO doce_xml (chave, xml_envio_cancelamento) VALUES ('" + texto(k) +
                 "', 'nao e xml') ON DUPLICATE KEY UPDATE xml_envio_cancelamento = 'nao e xml'");
  stack s;
  const auto r = resolver_chave(k, s);
  EXPECT_TRUE(s.failed());
  EXPECT_EQ(r.codigo_status, 0);
  EXPECT_EQ(linha(k)->get_situacao(), situacao::autorizado);
  EXPECT_EQ(nprot(coluna_xml(k, "xml_resposta_autorizacao")), m.sefaz().protocolo_autorizacao(texto(k)).value_or("?"));
  EXPECT_EQ(pedidos(sefaz::servico::evento, k), 0);
}

// A document whose authorisation answer was lost, resolved while the
// consultation itself is refused (another state's key, a certificate, the
// wrong environment): each refusal is answered as it came and leaves the
// row in flight; the next resolution stores what the authority holds.
TEST_F(resolver, refused_consultations_leave_a_lost_authorisation_in_flight) {
  const auto k = autorizar_sem_resposta(proximo_numero());
  ASSERT_TRUE(m.sefaz().protocolo_autorizacao(texto(k)).has_value());
  ASSERT_EQ(linha(k)->get_situacao(), situacao::enviado);
  for (const int codigo : {226, 280, 252}) {
    SCOPED_TRACE(codigo);
    regra(sefaz::servico::consulta, k, tipo::rejeitar, 1, codigo);
    stack s;
    const auto r = resolver_chave(k, s);
    ASSERT_FALSE(s.failed()) << cancelamento::descrever(s);
    EXPECT_EQ(r.codigo_status, codigo);
    EXPECT_EQ(r.situacao, static_cast<std::int32_t>(situacao::enviado));
    EXPECT_EQ(linha(k)->get_situacao(), situacao::enviado);
    EXPECT_EQ(rejeicoes(k), 0);
  }
  stack s;
  const auto r = resolver_chave(k, s);
  ASSERT_FALSE(s.failed()) << cancelamento::descrever(s);
  EXPECT_EQ(r.codigo_status, 100);
  EXPECT_EQ(linha(k)->get_situacao(), situacao::autorizado);
  EXPECT_EQ(std::to_string(linha(k)->get_protocolo_autorizacao().value_or(0)),
            m.sefaz().protocolo_autorizacao(texto(k)).value_or("?"));
}

// A cancellation the authority refused for good (501, out of its deadline)
// stays refused: the resolutions that follow send nothing and answer the
// document authorised, as stored, without putting it into standby.
TEST_F(resolver, a_refused_cancellation_is_not_sent_again) {
  const auto d = m.autorizar(erfb::modelo::nfe, proximo_numero());
  const auto k = erfb::chave_acesso::from_string(d.get_chave().toStdString()).value();
  regra(sefaz::servico::evento, k, tipo::rejeitar, 1, 501);
  stack sc;
  servico::cancelar({k, "Cancelamento por erro de digitacao", m.cnpj, {}}, sc);
  ASSERT_TRUE(sc.failed());
  ASSERT_FALSE(m.sefaz().cancelada(texto(k)));
  ASSERT_EQ(pedidos(sefaz::servico::evento, k), 1);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    stack s;
    const auto r = resolver_chave(k, s);
    ASSERT_FALSE(s.failed()) << cancelamento::descrever(s);
    EXPECT_EQ(r.codigo_status, 100);
    EXPECT_EQ(r.situacao, static_cast<std::int32_t>(situacao::autorizado));
    EXPECT_EQ(r.protocolo, d.get_protocolo_autorizacao());
    EXPECT_EQ(linha(k)->get_situacao(), situacao::autorizado);
    EXPECT_EQ(pedidos(sefaz::servico::evento, k), 1);
    EXPECT_FALSE(m.sefaz().cancelada(texto(k)));
  }
}

// A document cancelled at the authority whose authorisation answer was
// lost: the resolution stores the cancellation with its pair and the
// authorisation's protNFe the consultation gave, so that its nfeProc is
// whole.
TEST_F(resolver, a_cancellation_found_stores_the_authorisations_protocol_too) {
  // Authorised through the service, so that its signed request is stored.
  const auto k = autorizar_sem_resposta(proximo_numero());
  const std::string nprot_autorizacao = m.sefaz().protocolo_autorizacao(texto(k)).value_or("?");
  m.executar("UPDATE documento_eletronico SET situacao = 4, protocolo_autorizacao = '" + nprot_autorizacao +
             "' WHERE chave = '" + texto(k) + "'");
  stack sc;
  servico::cancelar({k, "Cancelamento por erro de digitacao", m.cnpj, {}}, sc);
  ASSERT_FALSE(sc.failed()) << cancelamento::descrever(sc);
  ASSERT_TRUE(m.sefaz().cancelada(texto(k)));
  m.executar(
      "UPDATE documento_eletronico SET situacao = 2, protocolo_autorizacao = NULL, data_autorizacao = NULL, "
      "protocolo_cancelamento = NULL, data_cancelamento = NULL WHERE chave = '" +
      texto(k) + "'");
  m.executar_xml(
      "UPDATE doce_xml SET xml_resposta_autorizacao = NULL, xml_envio_cancelamento = NULL, "
      "xml_resposta_cancelamento = NULL WHERE chave = '" +
      texto(k) + "'");
  stack s;
  const auto r = resolver_chave(k, s);
  ASSERT_FALSE(s.failed()) << cancelamento::descrever(s);
  EXPECT_EQ(r.situacao, static_cast<std::int32_t>(situacao::cancelado));
  const auto depois = *linha(k);
  EXPECT_EQ(depois.get_situacao(), situacao::cancelado);
  EXPECT_EQ(std::to_string(depois.get_protocolo_autorizacao().value_or(0)), nprot_autorizacao);
  const std::string protocolo = coluna_xml(k, "xml_resposta_autorizacao");
  EXPECT_EQ(protocolo.rfind("<protNFe", 0), 0u) << protocolo;
  EXPECT_EQ(nprot(protocolo), m.sefaz().protocolo_autorizacao(texto(k)).value_or("?"));
  EXPECT_EQ(coluna_xml(k, "xml_resposta_cancelamento").rfind("<retEvento", 0), 0u);
  TOVRA::Sql::Error erro;
  auto& xml = app::database::obter_conexao_xml(erro);
  ASSERT_FALSE(erro.hasError());
  stack sx;
  const auto distribuicao = documento::obter_xml_carta_correcao(xml, QString::fromStdString(texto(k)), sx);
  EXPECT_FALSE(distribuicao[0].empty()) << (sx.failed() ? sx.get_message() : "");
}

// A protocol the consultation gives for another document under the key
// (its digest is not the stored NF-e's) is never stored beside this one,
// whatever situation the row holds.
TEST_F(resolver, a_protocol_of_another_digest_is_not_stored) {
  for (const situacao s_guardada : {situacao::rejeitado, situacao::enviado}) {
    SCOPED_TRACE(documento::texto_situacao(s_guardada));
    const auto k = autorizar_sem_resposta(proximo_numero());
    definir_situacao(k, s_guardada);
    m.executar_xml(
        "UPDATE doce_xml SET xml_resposta_autorizacao = NULL, xml_envio_autorizacao = "
        "REPLACE(xml_envio_autorizacao, '<DigestValue>', '<DigestValue>AAAA') WHERE chave = '" +
        texto(k) + "'");
    ASSERT_NE(coluna_xml(k, "xml_envio_autorizacao").find("<DigestValue>AAAA"), std::string::npos);
    const int enviados = pedidos(sefaz::servico::autorizacao, k);
    stack s;
    const auto r = resolver_chave(k, s);
    ASSERT_FALSE(s.failed()) << cancelamento::descrever(s);
    const auto depois = *linha(k);
    EXPECT_EQ(depois.get_situacao(), s_guardada);
    EXPECT_FALSE(depois.get_protocolo_autorizacao().has_value());
    EXPECT_EQ(r.situacao, static_cast<std::int32_t>(s_guardada));
    EXPECT_FALSE(r.protocolo.has_value());
    EXPECT_EQ(coluna_xml(k, "xml_resposta_autorizacao"), "");
    EXPECT_EQ(pedidos(sefaz::servico::autorizacao, k), enviados);
  }
}

}  // namespace
}  // namespace tovra::test::consulta
