// The consultation at the tax authority and the discarding of documents,
// through the SEFAZ double over mutual TLS.
#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "receita.h"
#include "support/certificates.h"
#include "servico/relogio.h"

namespace tovra::test::consulta {
namespace {

constexpr const char* categoria_consulta = "tovra.servico.consultardocumentoeletronicoreceita";
constexpr const char* categoria_descarte = "tovra.servico.descartardocumentoeletronico";

class receita : public base {
 protected:
  static erfb::nfe::sefaz_data::resposta::consulta consultar(const erfb::chave_acesso& k, stack& s) {
    return servico::consultar_documento_eletronico_receita({k, mundo::obter().cnpj}, s);
  }
  void standby_empresa() {
    m.executar("INSERT INTO standby (idempresa, servico, data_inicio, data_fim) VALUES (" +
               std::to_string(m.empresa().get_id()) +
               ", 3, UTC_TIMESTAMP() - INTERVAL 1 HOUR, UTC_TIMESTAMP() + INTERVAL 1 HOUR)");
  }
  void standby_documento(const erfb::chave_acesso& k, int servico_receita) {
    m.executar("INSERT INTO standby_documento_eletronico (chave, servico, codigo_status) VALUES ('" + texto(k) + "', " +
               std::to_string(servico_receita) + ", 656)");
  }
};

TEST_F(receita, the_answer_comes_back_unjudged_whatever_its_status) {
  const auto autorizado = m.autorizar(erfb::modelo::nfe, proximo_numero());
  const auto k_autorizado = erfb::chave_acesso::from_string(autorizado.get_chave().toStdString()).value();
  const auto k_desconhecido = chave_nfe(proximo_numero());
  m.guardar(erfb::modelo::nfe, k_desconhecido.get_numero(), situacao::registrado);
  const auto k_paralisado = chave_nfe(proximo_numero());
  m.guardar(erfb::modelo::nfe, k_paralisado.get_numero(), situacao::enviado);
  regra(sefaz::servico::consulta, k_paralisado, tipo::paralisado, -1, 109);

  struct caso {
    const char* nome;
    erfb::chave_acesso chave;
    int status;
    bool protocolo;
  };
  const caso casos[] = {
      {"autorizado", k_autorizado, 100, true},
      {"desconhecido na receita", k_desconhecido, 217, false},
      {"servico paralisado", k_paralisado, 109, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    velk::log::v6::capturing::clear();
    stack s;
    const auto r = consultar(c.chave, s);
    ASSERT_FALSE(s.failed()) << cancelamento::descrever(s);
    EXPECT_EQ(r.get_codigo_status(), c.status);
    EXPECT_EQ(r.get_protocolo_nfe().has_value(), c.protocolo);
    if (c.protocolo) {
      EXPECT_EQ(r.get_protocolo_nfe()->get_numero_protocolo(), autorizado.get_protocolo_autorizacao());
    }
    EXPECT_TRUE(escrito(categoria_consulta, "Consulta de documento eletrônico finalizada com sucesso"));
  }
  // Nothing stored was touched.
  EXPECT_EQ(linha(k_desconhecido)->get_situacao(), situacao::registrado);
}

TEST_F(receita, refusals_before_the_exchange_and_a_failed_exchange) {
  const auto k_nao_guardado = chave_nfe(proximo_numero());
  const auto k_doc_standby = chave_nfe(proximo_numero());
  m.guardar(erfb::modelo::nfe, k_doc_standby.get_numero(), situacao::enviado);
  const auto k_outro_servico = chave_nfe(proximo_numero());
  m.guardar(erfb::modelo::nfe, k_outro_servico.get_numero(), situacao::enviado);
  const auto k_reset = chave_nfe(proximo_numero());
  m.guardar(erfb::modelo::nfe, k_reset.get_numero(), situacao::enviado);
  regra(sefaz::servico::consulta, k_reset, tipo::reset);
  const auto k_empresa = chave_nfe(proximo_numero());
  m.guardar(erfb::modelo::nfe, k_empresa.get_numero(), situacao::enviado);

  struct caso {
    const char* nome;
    erfb::chave_acesso chave;
    std::function<void()> preparar;
    item_pilha pilha;
    int pedidos_receita;
  };
  const caso casos[] = {
      {"nao guardado", k_nao_guardado, [] {}, {{servico_geral, 6}}, 0},
      {"documento em standby", k_doc_standby, [&] { standby_documento(k_doc_standby, 3); }, {{servico_geral, 13}}, 0},
      // Standby of another service does not block the consultation.
      {"standby de outro servico", k_outro_servico, [&] { standby_documento(k_outro_servico, 5); }, {}, 1},
      {"empresa em standby", k_empresa, [&] { standby_empresa(); }, {{servico_geral, 4}}, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    c.preparar();
    stack s;
    const auto r = consultar(c.chave, s);
    EXPECT_EQ(itens(s), c.pilha);
    if (s.failed()) {
      EXPECT_EQ(r.get_codigo_status(), 0);
    }
    EXPECT_EQ(pedidos(sefaz::servico::consulta, c.chave), c.pedidos_receita);
  }

  m.executar("DELETE FROM standby");
  velk::log::v6::capturing::clear();
  stack s;
  const auto r = consultar(k_reset, s);
  ASSERT_TRUE(s.failed());
  EXPECT_EQ(r.get_codigo_status(), 0);
  EXPECT_TRUE(escrito(categoria_consulta, "Falha ao consultar documento " + texto(k_reset)));
  EXPECT_FALSE(escrito(categoria_consulta, "Consulta de documento eletrônico finalizada com sucesso"));
  // A failed consultation is counted nowhere.
  EXPECT_EQ(m.consultar(QStringLiteral("SELECT COUNT(*) FROM standby_documento_eletronico WHERE chave='%1'")
                            .arg(QString::fromStdString(texto(k_reset))))
                .toInt(),
            0);
}

// A certificate of another CNPJ puts the company in standby for every
// service of the tax authority; the next consultation is refused by it.
TEST_F(receita, an_invalid_certificate_puts_the_company_in_standby) {
  const auto cnpj = velk::erp::v10::cnpj::from_string("11444777000161").value();
  // The certificate is issued to the world's company, 11222333000181.
  const auto empresa = m.registrar_empresa("11444777000161", certificates::options{});
  const auto k = chave_nfe(proximo_numero());
  m.guardar(erfb::modelo::nfe, k.get_numero(), situacao::enviado);

  stack s1;
  servico::consultar_documento_eletronico_receita({k, cnpj}, s1);
  EXPECT_EQ(itens(s1), (item_pilha{{"tovra-app-authenticator", 6}}));
  EXPECT_EQ(
      m.consultar(QStringLiteral("SELECT COUNT(*) FROM standby WHERE idempresa = %1").arg(empresa.get_id())).toInt(),
      7);
  EXPECT_TRUE(
      escrito(categoria_consulta,
              "Certificado não é válido, habilitando standby para empresa 11444777000161 por tempo indeterminado"));
  stack s2;
  servico::consultar_documento_eletronico_receita({k, cnpj}, s2);
  EXPECT_EQ(itens(s2), (item_pilha{{servico_geral, 4}}));
  EXPECT_EQ(pedidos(sefaz::servico::consulta, k), 0);
  // The company of the certificate is not touched.
  EXPECT_EQ(m.consultar(QStringLiteral("SELECT COUNT(*) FROM standby WHERE idempresa = %1").arg(m.empresa().get_id()))
                .toInt(),
            0);
}

// Discarding: the six-month rule over each stored situation, and the tax
// authority's word for a recent registered or rejected document and for a
// sent one of any age. An outcome the authority holds refuses the discard
// and is stored, as a resolution stores it.
TEST_F(receita, discard_follows_the_situation_rule_and_the_tax_authority) {
  const QDateTime instante = QDateTime::currentDateTimeUtc();
  QDateTime agora(instante.date(), QTime(instante.time().hour(), instante.time().minute(), instante.time().second()),
                  Qt::UTC);
  // The table's edge, an emission exactly six calendar months ago, exists
  // only on a day of the company's month that six months earlier has too:
  // on 31 December nothing was emitted exactly six months before (30 June
  // plus six months is 30 December, and a document of 30 June is old). On
  // such a day the clock stands at the same hour of the next day that has
  // one, at most three days on.
  for (int dia = 0; dia < 4; ++dia) {
    const QDateTime local = agora.toOffsetFromUtc(mundo::fuso);
    if (local.addMonths(-6).addMonths(6) == local) break;
    agora = agora.addDays(1);
  }
  const app::servico::relogio::fixo relogio(
      app::servico::relogio::instante(std::chrono::milliseconds(agora.toMSecsSinceEpoch())));
  // Emission dates are stored as the company's wall-clock.
  const QDateTime hoje = app::servico::relogio::agora_qdatetime().toOffsetFromUtc(mundo::fuso);

  // denegado: a denial answered without its protocol, which cannot be stored.
  enum class na_receita { nada, autorizado, recusa, denegado, denegado_com_protocolo };
  struct caso {
    const char* nome;
    situacao guardada;
    QDateTime emissao;
    na_receita receita;
    bool descartado;
    int consultas;
    const char* situacao_atual;  // of the refusal's log line, when refused
    // Stored after a refusal, when not `guardada`: the authority's outcome.
    velk::core::v6::optional<situacao> depois{};
  };
  const caso casos[] = {
      {"registrado recente, desconhecido", situacao::registrado, hoje.addMonths(-5), na_receita::nada, true, 1,
       nullptr},
      {"rejeitado recente, desconhecido", situacao::rejeitado, hoje.addMonths(-5), na_receita::nada, true, 1, nullptr},
      {"rejeitado recente, autorizado na receita", situacao::rejeitado, hoje.addMonths(-5), na_receita::autorizado,
       false, 1, "Registrado na receita (100 - Autorizado o uso da NF-e)", situacao::autorizado},
      {"registrado antigo", situacao::registrado, hoje.addMonths(-7), na_receita::autorizado, true, 0, nullptr},
      {"enviado recente", situacao::enviado, hoje.addMonths(-6).addSecs(1), na_receita::nada, false, 0, "Enviado"},
      {"enviado de seis meses exatos", situacao::enviado, hoje.addMonths(-6), na_receita::nada, true, 1, nullptr},
      {"enviado antigo, autorizado na receita", situacao::enviado, hoje.addMonths(-7), na_receita::autorizado, false, 1,
       "Registrado na receita (100 - Autorizado o uso da NF-e)", situacao::autorizado},
      {"autorizado antigo", situacao::autorizado, hoje.addMonths(-7), na_receita::nada, false, 0, "Autorizado"},
      {"cancelado antigo", situacao::cancelado, hoje.addMonths(-7), na_receita::nada, false, 0, "Cancelado"},
      {"recebido antigo", situacao::recebido, hoje.addMonths(-7), na_receita::nada, false, 0, "Recebido"},
      // Only "nothing held" lets it go: a refusal of the query says nothing
      // of the document, and a denial holds its number for good.
      {"registrado recente, consulta recusada", situacao::registrado, hoje.addMonths(-5), na_receita::recusa, false, 1,
       nullptr},
      {"rejeitado recente, denegado na receita", situacao::rejeitado, hoje.addMonths(-5), na_receita::denegado, false,
       1, "Registrado na receita (302 - Uso Denegado)"},
      {"registrado recente, denegado com protocolo na receita", situacao::registrado, hoje.addMonths(-5),
       na_receita::denegado_com_protocolo, false, 1, "Registrado na receita (302 - Uso Denegado)", situacao::denegado},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    velk::log::v6::capturing::clear();
    const std::uint32_t n = proximo_numero();
    const auto k = chave_nfe(n);
    if (c.receita == na_receita::denegado_com_protocolo) {
      regra(sefaz::servico::autorizacao, k, tipo::denegar, 1, 302);
      m.autorizar(erfb::modelo::nfe, n);
      m.executar(
          "UPDATE documento_eletronico SET protocolo_autorizacao = NULL, data_autorizacao = NULL WHERE chave = '" +
          texto(k) + "'");
    } else if (c.receita == na_receita::autorizado) {
      m.autorizar(erfb::modelo::nfe, n);
    } else {
      m.guardar(erfb::modelo::nfe, n, situacao::registrado);
    }
    if (c.receita == na_receita::recusa) regra(sefaz::servico::consulta, k, tipo::consumo_indevido);
    if (c.receita == na_receita::denegado) {
      sefaz::regra r;
      r.servico = sefaz::servico::consulta;
      r.chave = texto(k);
      r.acao.t = tipo::rejeitar;
      r.acao.codigo = 302;
      r.acao.motivo = "Uso Denegado";
      m.sefaz().adicionar_regra(r);
    }
    m.executar("UPDATE documento_eletronico SET situacao = " + std::to_string(codigo(c.guardada)) +
               ", data_emissao = '" + c.emissao.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString() +
               "' WHERE chave = '" + texto(k) + "'");
    m.executar_xml("INSERT INTO doce_xml (chave, xml_envio_autorizacao) VALUES ('" + texto(k) + "', '<NFe/>')");
    m.executar(
        "INSERT INTO email (idempresa, chave, destinatario, anexodanfe, prioridade, enviado, tipo_documento) "
        "VALUES (" +
        std::to_string(m.empresa().get_id()) + ", '" + texto(k) + "', 'a@b.com.br', 1, 0, 0, 1)");

    stack s;
    servico::descartar_documento_eletronico({texto(k), {}}, s);
    EXPECT_EQ(pedidos(sefaz::servico::consulta, k), c.consultas);
    if (c.descartado) {
      EXPECT_FALSE(s.failed()) << s.get_message();
      EXPECT_FALSE(linha(k).has_value());
      EXPECT_EQ(contar("email", k), 0);
      EXPECT_EQ(
          m.consultar_xml(
               QStringLiteral("SELECT COUNT(*) FROM doce_xml WHERE chave='%1'").arg(QString::fromStdString(texto(k))))
              .toInt(),
          0);
      EXPECT_TRUE(escrito(categoria_descarte, "Documento descartado com sucesso " + texto(k)));
    } else if (c.situacao_atual == nullptr) {
      // The refusal is answered with its status and reason.
      EXPECT_EQ(itens(s), (item_pilha{{servico_geral, 10}}));
      ASSERT_TRUE(linha(k).has_value());
      EXPECT_EQ(linha(k)->get_situacao(), c.guardada);
      EXPECT_EQ(contar("email", k), 1);
    } else {
      EXPECT_EQ(itens(s), (item_pilha{{servico_geral, 7}}));
      const situacao depois = c.depois.value_or(c.guardada);
      std::string guardada;
      velk::core::v6::to_text(depois, guardada);
      EXPECT_EQ(argumento(s, "situação"), guardada);
      ASSERT_TRUE(linha(k).has_value());
      EXPECT_EQ(linha(k)->get_situacao(), depois);
      if (c.depois.has_value()) {
        // The authority's protocol, on the row and beside it.
        const std::string protocolo = m.sefaz().protocolo_autorizacao(texto(k)).value_or("?");
        EXPECT_EQ(std::to_string(linha(k)->get_protocolo_autorizacao().value_or(0)), protocolo);
        EXPECT_NE(coluna_xml(k, "xml_resposta_autorizacao").find("<nProt>" + protocolo + "</nProt>"),
                  std::string::npos);
      }
      EXPECT_EQ(contar("email", k), 1);
      bool achou = false;
      for (const auto& msg : mensagens(categoria_descarte))
        achou |= msg.size() > std::string(c.situacao_atual).size() &&
                 msg.ends_with(std::string(". Situação atual: ") + c.situacao_atual);
      EXPECT_TRUE(achou) << c.situacao_atual;
    }
  }
}

TEST_F(receita, discard_refusals_of_the_key) {
  const auto k = chave_nfe(proximo_numero());
  m.guardar(erfb::modelo::nfe, k.get_numero(), situacao::registrado);
  m.executar("UPDATE documento_eletronico SET data_emissao = '2020-01-01 00:00:00' WHERE chave = '" + texto(k) + "'");
  const auto vizinha = chave_nfe(proximo_numero());
  m.guardar(erfb::modelo::nfe, vizinha.get_numero(), situacao::registrado);
  const auto outra_raiz = velk::erp::v10::cnpj::from_string("11444777000161").value();
  struct caso {
    const char* nome;
    std::string chave;
    velk::core::v6::optional<velk::erp::v10::cnpj> cnpj;
    item_pilha pilha;
  };
  const caso casos[] = {
      {"truncada", texto(k).substr(0, 43), {}, {{servico_geral, 6}}},
      {"malformada", "35' OR '1'='1", {}, {{servico_geral, 6}}},
      {"de outra empresa", texto(k), outra_raiz, {{servico_geral, 20}}},
      {"descartada", texto(k), m.cnpj, {}},
      {"de novo", texto(k), {}, {{servico_geral, 6}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    stack s;
    servico::descartar_documento_eletronico({c.chave, c.cnpj}, s);
    EXPECT_EQ(itens(s), c.pilha);
  }
  // Only the named document went.
  EXPECT_TRUE(linha(vizinha).has_value());
}

// A discard that reads the document registered and consults while the
// document's own authorisation goes on: the row it decided on is gone by the
// time the authority answers, and nothing is removed; it is refused with
// the stored situation.
TEST_F(receita, a_discard_removes_only_the_row_it_decided_on) {
  for (const situacao depois : {situacao::enviado, situacao::autorizado}) {
    SCOPED_TRACE(static_cast<int>(depois));
    const auto k = chave_nfe(proximo_numero());
    m.guardar(erfb::modelo::nfe, k.get_numero(), situacao::registrado);
    m.executar_xml("INSERT INTO doce_xml (chave, xml_envio_autorizacao) VALUES ('" + texto(k) + "', '<NFe/>')");
    sefaz::regra r;
    r.servico = sefaz::servico::consulta;
    r.chave = texto(k);
    r.acao.t = tipo::atraso;
    r.acao.atraso = std::chrono::milliseconds(1500);
    m.sefaz().adicionar_regra(r);
    stack s;
    std::thread descarte([&] { servico::descartar_documento_eletronico({texto(k), {}}, s); });
    while (pedidos(sefaz::servico::consulta, k) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    definir_situacao(k, depois);
    descarte.join();
    EXPECT_EQ(itens(s), (item_pilha{{servico_geral, 7}}));
    std::string guardada;
    velk::core::v6::to_text(depois, guardada);
    EXPECT_EQ(argumento(s, "situação"), guardada);
    ASSERT_TRUE(linha(k).has_value());
    EXPECT_EQ(linha(k)->get_situacao(), depois);
    EXPECT_EQ(coluna_xml(k, "xml_envio_autorizacao"), "<NFe/>");
  }
}

// A consultation made while the document's authorisation waits at the
// authority, not processed yet, hears that it holds nothing: the discard
// must leave the row to the authorisation's answer, which authorises it.
TEST_F(receita, a_discard_leaves_a_document_whose_send_waits_on_its_answer) {
  nfe::opcoes o;
  o.numero = proximo_numero();
  const auto k = nfe::chave(o);
  auto portao = std::make_shared<sefaz::portao>();
  sefaz::regra r;
  r.servico = sefaz::servico::autorizacao;
  r.chave = texto(k);
  r.vezes = 1;
  r.acao.retencao = portao;
  r.acao.reter_antes = true;
  m.sefaz().adicionar_regra(r);
  stack autorizacao;
  std::thread envio([&] {
    servico::requisicao::autorizar_xml a;
    a.chave = k;
    a.cnpj = m.cnpj;
    a.xml = velk::xml::v6::document(nfe::documento(o));
    servico::autorizar_xml(a, autorizacao);
  });
  stack s;
  const bool retida = portao->esperar_retidas();
  if (retida) servico::descartar_documento_eletronico({texto(k), {}}, s);
  portao->abrir();
  envio.join();
  ASSERT_TRUE(retida);
  EXPECT_EQ(itens(s), (item_pilha{{servico_geral, 7}}));
  EXPECT_EQ(argumento(s, "situação"), "Enviado");
  EXPECT_EQ(argumento(s, "descrição"),
            "O documento está sendo enviado à receita; o descarte só é possível depois do desfecho do envio");
  EXPECT_EQ(pedidos(sefaz::servico::consulta, k), 0);
  EXPECT_FALSE(autorizacao.failed()) << cancelamento::descrever(autorizacao);
  ASSERT_TRUE(linha(k).has_value());
  EXPECT_EQ(linha(k)->get_situacao(), situacao::autorizado);
  EXPECT_EQ(std::to_string(linha(k)->get_protocolo_autorizacao().value_or(0)),
            m.sefaz().protocolo_autorizacao(texto(k)).value_or("none"));
}

TEST_F(receita, discard_stops_when_the_consultation_fails) {
  const auto k = chave_nfe(proximo_numero());
  m.guardar(erfb::modelo::nfe, k.get_numero(), situacao::rejeitado);
  m.executar("INSERT INTO standby (idempresa, servico, data_inicio, data_fim) VALUES (" +
             std::to_string(m.empresa().get_id()) +
             ", 3, UTC_TIMESTAMP() - INTERVAL 1 HOUR, UTC_TIMESTAMP() + INTERVAL 1 HOUR)");
  stack s;
  servico::descartar_documento_eletronico({texto(k), {}}, s);
  EXPECT_EQ(itens(s), (item_pilha{{servico_geral, 4}}));
  EXPECT_TRUE(linha(k).has_value());
}

}  // namespace
}  // namespace tovra::test::consulta
