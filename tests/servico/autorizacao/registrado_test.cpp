// Documents met twice: duplicates at the tax authority, the re-sending of a
// registered document, the standby breakers, contingency and two threads at once.
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "app/servico/status/autorizacao_result_category.h"
#include "app/util/data_hora.h"
#include "app/util/xml.h"
#include "comum.h"
#include "configuration/type/contingencia.h"
#include "configuration/type/web_server.h"
#include "configuration/web_service_info.h"
#include "repository/entity/email.h"
#include "sql/test_url.h"
#include "servico/autorizacao/detail.h"
#include "servico/consulta/consulta.h"
#include "servico/xml/xml.h"
#include "servico/standby/standby_documento.h"
#include "servico/standby/standby_empresa.h"

namespace tovra::test::autorizacao {
namespace {

using tipo = sefaz::cenario::tipo;
const std::pair<std::string, int> rejeicao{"tovra-app-servico-geral", 10};

// Whether `feito` comes true within 20 s.
bool ate(const std::function<bool()>& feito) {
  const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!feito() && std::chrono::steady_clock::now() < fim) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return feito();
}

class registrado : public base {
 protected:
  static resposta_t autorizar(const nfe::opcoes& o, stack& s) { return servico::autorizar_xml(pedido_xml(o), s); }
  static resposta_t reenviar(const std::string& chave, stack& s) {
    servico::requisicao::autorizar_documento_registrado r{
        erfb::chave_acesso::from_string(chave).value(), mundo::obter().cnpj, {}, {}};
    return servico::autorizar_documento_registrado(r, s);
  }
  static void regra(const std::string& chave, tipo t, int vezes = -1) {
    sefaz::regra r;
    r.chave = chave;
    r.acao.t = t;
    r.vezes = vezes;
    mundo::obter().sefaz().adicionar_regra(r);
  }
  static servico::resposta::resolver_documento_eletronico resolver(const std::string& chave, stack& s) {
    return servico::resolver_documento_eletronico({erfb::chave_acesso::from_string(chave).value(), mundo::obter().cnpj},
                                                  s);
  }
  // Two resolutions of one document ran at once: the row holds the double's
  // authorisation, at least one was answered it and the other what it found
  // stored when it looked. The double's protocol.
  static std::string uma_autorizada(const std::string& chave,
                                    const servico::resposta::resolver_documento_eletronico r[2],
                                    const stack pilhas[2]) {
    const auto autorizada = linha(chave);
    const std::string protocolo = mundo::obter().sefaz().protocolo_autorizacao(chave).value_or("?");
    EXPECT_TRUE(autorizada.has_value());
    if (!autorizada.has_value()) return protocolo;
    EXPECT_EQ(autorizada->get_situacao(), situacao::autorizado);
    EXPECT_EQ(std::to_string(autorizada->get_protocolo_autorizacao().value_or(0)), protocolo);
    int autorizadas = 0;
    for (int i = 0; i < 2; ++i) {
      EXPECT_FALSE(pilhas[i].failed()) << pilhas[i].get_message();
      if (r[i].situacao == static_cast<std::int32_t>(situacao::autorizado)) {
        ++autorizadas;
        EXPECT_EQ(std::to_string(r[i].protocolo.value_or(0)), protocolo);
      } else {
        EXPECT_EQ(r[i].situacao, static_cast<std::int32_t>(situacao::enviado));
      }
    }
    EXPECT_GE(autorizadas, 1);
    return protocolo;
  }
  static bool empresa_em_standby() {
    return tovra::app::standby_empresa::instancia().em_standby(mundo::obter().empresa(),
                                                               tovra::app::servico_receita::autorizacao);
  }
  static int rejeicoes(const std::string& chave) {
    return mundo::obter()
        .consultar(QStringLiteral("SELECT COUNT(*) FROM rejeicao_nfe WHERE chave_acesso='%1'")
                       .arg(QString::fromStdString(chave)))
        .toInt();
  }
};

// The same number under another key is refused by the tax authority with 539;
// a document whose answer was lost comes back as 204 when it is sent again,
// which is no rejection: the authority's protocol decides.
TEST_F(registrado, duplicates_at_the_tax_authority) {
  nfe::opcoes primeira;
  primeira.numero = proximo_numero();
  stack s;
  ASSERT_EQ(autorizar(primeira, s).codigo_status, 100) << (s.failed() ? s.get_message() : "");

  nfe::opcoes outra_chave = primeira;
  outra_chave.tipo_emissao = 2;  // FS-IA goes to the same authoriser
  stack s539;
  const auto r539 = autorizar(outra_chave, s539);
  EXPECT_EQ(itens(s539), (std::vector<std::pair<std::string, int>>{rejeicao}));
  EXPECT_EQ(argumento(s539, "receita_codigo_status"), "539");
  EXPECT_EQ(r539.situacao, static_cast<std::uint32_t>(situacao::rejeitado));
  EXPECT_EQ(linha(nfe::chave(outra_chave).to_string())->get_situacao(), situacao::rejeitado);
  EXPECT_EQ(rejeicoes(nfe::chave(outra_chave).to_string()), 1);

  nfe::opcoes perdida;
  perdida.numero = proximo_numero();
  const std::string chave = nfe::chave(perdida).to_string();
  regra(chave, tipo::reset, 1);
  stack s1;
  autorizar(perdida, s1);
  ASSERT_TRUE(s1.failed());
  EXPECT_EQ(linha(chave)->get_situacao(), situacao::enviado);
  ASSERT_TRUE(mundo::obter().sefaz().protocolo_autorizacao(chave).has_value());

  // The 204 says the authority already holds it: its protocol, consulted, is
  // the outcome, and no rejection is recorded.
  stack s204;
  const auto r204 = reenviar(chave, s204);
  EXPECT_FALSE(s204.failed()) << (s204.failed() ? s204.get_message() : "");
  EXPECT_EQ(r204.codigo_status, 100);
  EXPECT_EQ(r204.situacao, static_cast<std::uint32_t>(situacao::autorizado));
  ASSERT_TRUE(r204.protocolo.has_value());
  EXPECT_EQ(std::to_string(*r204.protocolo), mundo::obter().sefaz().protocolo_autorizacao(chave).value_or(""));
  const auto autorizada = linha(chave);
  EXPECT_EQ(autorizada->get_situacao(), situacao::autorizado);
  ASSERT_TRUE(autorizada->get_protocolo_autorizacao().has_value());
  EXPECT_EQ(std::to_string(*autorizada->get_protocolo_autorizacao()),
            mundo::obter().sefaz().protocolo_autorizacao(chave).value_or(""));
  const std::string resposta = coluna_xml("xml_resposta_autorizacao", chave);
  EXPECT_NE(resposta.find("<cStat>100</cStat>"), std::string::npos) << resposta;
  EXPECT_EQ(resposta.find("<cStat>204</cStat>"), std::string::npos) << resposta;
  EXPECT_EQ(rejeicoes(chave), 0);
  EXPECT_EQ(contar("documento_eletronico", chave), 1);
  // The re-sending never queues a job.
  EXPECT_EQ(contar("email", chave), 0);

  // The authority holds another document under the key (another digest): its
  // protocol is not this document's, whose re-send is refused with the
  // duplicate's status and stored as such, never paired with that protocol.
  nfe::opcoes primeiro_envio;
  primeiro_envio.numero = proximo_numero();
  const std::string outra = nfe::chave(primeiro_envio).to_string();
  regra(outra, tipo::reset, 1);
  stack perdido;
  autorizar(primeiro_envio, perdido);
  ASSERT_TRUE(perdido.failed());
  ASSERT_TRUE(mundo::obter().sefaz().protocolo_autorizacao(outra).has_value());
  nfe::opcoes diferente = primeiro_envio;
  diferente.itens = 2;
  stack salvo;
  const auto bytes = velk::xml::v6::save(nfe::documento(diferente), salvo);
  ASSERT_FALSE(salvo.failed());
  mundo::obter().executar_xml(
      "UPDATE doce_xml SET xml_envio_autorizacao = '" +
      QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()))
          .replace(QStringLiteral("'"), QStringLiteral("''"))
          .toStdString() +
      "' WHERE chave = '" + outra + "'");
  stack s_outro;
  const auto r_outro = reenviar(outra, s_outro);
  EXPECT_EQ(itens(s_outro), (std::vector<std::pair<std::string, int>>{rejeicao}));
  EXPECT_EQ(r_outro.situacao, static_cast<std::uint32_t>(situacao::rejeitado));
  EXPECT_EQ(linha(outra)->get_situacao(), situacao::rejeitado);
  EXPECT_FALSE(linha(outra)->get_protocolo_autorizacao().has_value());
  EXPECT_EQ(coluna_xml("xml_resposta_autorizacao", outra).find("<cStat>100</cStat>"), std::string::npos);
  EXPECT_EQ(rejeicoes(outra), 1);
}

TEST_F(registrado, resending_a_registered_document) {
  // A second authorisation of a stored key is refused; the re-sending goes through.
  nfe::opcoes o;
  o.numero = proximo_numero();
  const std::string chave = nfe::chave(o).to_string();
  regra(chave, tipo::paralisado, 1);
  stack s;
  autorizar(o, s);
  ASSERT_TRUE(s.failed());
  ASSERT_EQ(linha(chave)->get_situacao(), situacao::rejeitado);
  mundo::obter().executar("DELETE FROM standby");
  stack de_novo;
  autorizar(o, de_novo);
  EXPECT_EQ(itens(de_novo), (std::vector<std::pair<std::string, int>>{{"tovra-app-servico-geral", 3}}));

  stack reenvio;
  const auto r = reenviar(chave, reenvio);
  EXPECT_FALSE(reenvio.failed()) << (reenvio.failed() ? reenvio.get_message() : "");
  EXPECT_EQ(r.situacao, static_cast<std::uint32_t>(situacao::autorizado));
  ASSERT_TRUE(linha(chave)->get_protocolo_autorizacao().has_value());
  EXPECT_EQ(std::to_string(linha(chave)->get_protocolo_autorizacao().value()),
            mundo::obter().sefaz().protocolo_autorizacao(chave).value_or(""));
  EXPECT_EQ(contar("email", chave), 0);

  struct caso {
    const char* nome;
    std::string chave;
    std::vector<std::pair<std::string, int>> pilha;
  };
  nfe::opcoes sem_linha;
  sem_linha.numero = proximo_numero();
  const caso casos[] = {
      {"sem documento", nfe::chave(sem_linha).to_string(), {{"tovra-app-servico-geral", 6}}},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.nome);
    stack f;
    const auto vazia = reenviar(k.chave, f);
    EXPECT_EQ(itens(f), k.pilha);
    EXPECT_EQ(vazia.situacao, 0u);
  }
}

// A re-send that finds the document cancelled meanwhile sends nothing and
// is answered the stored cancellation: 101 with the cancellation's protocol
// and date, at the company's offset, not the authorisation's.
TEST_F(registrado, resending_a_cancelled_document_answers_the_cancellation) {
  nfe::opcoes o;
  o.numero = proximo_numero();
  const std::string chave = nfe::chave(o).to_string();
  stack s;
  autorizar(o, s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  const auto autorizada = linha(chave);
  ASSERT_EQ(autorizada->get_situacao(), situacao::autorizado);
  // A cancellation stores it, as the cancellation's answer does.
  auto cancelada = *autorizada;
  cancelada.set_situacao(situacao::cancelado);
  cancelada.set_motivo(QStringLiteral("Evento registrado e vinculado a NF-e"));
  cancelada.set_protocolo_cancelamento(135260000000777u);
  cancelada.set_data_cancelamento(autorizada->get_data_autorizacao()->addSecs(3600));
  TOVRA::Sql::Error erro;
  stack gravacao;
  ASSERT_EQ(cancelada.salvar_transicao(tovra::app::database::obter_conexao_principal(erro), gravacao),
            documento::gravacao::gravada)
      << gravacao.get_message();

  stack reenvio;
  const auto r = reenviar(chave, reenvio);
  ASSERT_FALSE(reenvio.failed()) << reenvio.get_message();
  EXPECT_EQ(r.situacao, static_cast<std::uint32_t>(situacao::cancelado));
  EXPECT_EQ(r.codigo_status, 101u);
  EXPECT_EQ(r.motivo, "Evento registrado e vinculado a NF-e");
  EXPECT_EQ(r.protocolo, velk::core::v6::optional<std::uint64_t>(135260000000777u));
  ASSERT_TRUE(r.data_autorizacao.has_value());
  EXPECT_EQ(*r.data_autorizacao,
            tovra::util::parede_no_fuso(tovra::util::converter_de_qdatetime(*cancelada.get_data_cancelamento()),
                                        mundo::obter().empresa().get_fuso_horario()));
  EXPECT_NE(*r.data_autorizacao,
            tovra::util::parede_no_fuso(tovra::util::converter_de_qdatetime(*autorizada->get_data_autorizacao()),
                                        mundo::obter().empresa().get_fuso_horario()));
  EXPECT_EQ(respostas_do_duplo(chave).size(), 1u);
}

TEST_F(registrado, standby_of_the_company_and_of_the_document) {
  auto& empresas = tovra::app::standby_empresa::instancia();
  stack h;
  empresas.habilitar(mundo::obter().empresa(), tovra::app::servico_receita::autorizacao, 600000,
                     tovra::app::standby_empresa::origem::receita, h);
  ASSERT_FALSE(h.failed());

  nfe::opcoes o;
  o.numero = proximo_numero();
  const std::string chave = nfe::chave(o).to_string();
  stack s;
  autorizar(o, s);
  EXPECT_EQ(itens(s), (std::vector<std::pair<std::string, int>>{{"tovra-app-servico-geral", 4}}));
  // Signed and registered all the same, never sent.
  EXPECT_EQ(linha(chave)->get_situacao(), situacao::registrado);
  EXPECT_TRUE(respostas_do_duplo(chave).empty());

  empresas.desabilitar(mundo::obter().empresa(), tovra::app::servico_receita::autorizacao, h);
  auto doc = linha(chave).value();
  tovra::app::standby_documento::instancia().habilitar(doc, tovra::app::servico_receita::autorizacao, 999, h);
  ASSERT_FALSE(h.failed());
  stack d;
  const auto r = reenviar(chave, d);
  EXPECT_EQ(itens(d), (std::vector<std::pair<std::string, int>>{{"tovra-app-servico-geral", 13}}));
  EXPECT_EQ(argumento(d, "chave"), chave);
  EXPECT_EQ(r.motivo, "O documento está em standby");
  EXPECT_EQ(r.situacao, static_cast<std::uint32_t>(situacao::standby));
  ASSERT_TRUE(r.chave.has_value());
  EXPECT_EQ(r.chave->to_string(), chave);
  EXPECT_TRUE(respostas_do_duplo(chave).empty());
}

// The fifth rejection of one document puts it in standby and is still
// reported as a rejection.
TEST_F(registrado, fifth_rejection_puts_the_document_in_standby) {
  nfe::opcoes o;
  o.numero = proximo_numero();
  const std::string chave = nfe::chave(o).to_string();
  sefaz::regra r;
  r.chave = chave;
  r.acao.t = tipo::rejeitar;
  r.acao.codigo = 778;
  mundo::obter().sefaz().adicionar_regra(r);
  stack s;
  autorizar(o, s);
  for (int i = 2; i <= 5; ++i) {
    stack si;
    reenviar(chave, si);
    SCOPED_TRACE(i);
    ASSERT_FALSE(si.empty());
    EXPECT_EQ(itens(si).back(), rejeicao);
    EXPECT_EQ(argumento(si, "receita_codigo_status").empty() && i == 5, false);
  }
  EXPECT_EQ(linha(chave)->get_situacao(), situacao::standby);
  EXPECT_EQ(mundo::obter()
                .consultar(QStringLiteral("SELECT codigo_status FROM standby_documento_eletronico WHERE chave='%1'")
                               .arg(QString::fromStdString(chave)))
                .toInt(),
            778);
  stack bloqueado;
  reenviar(chave, bloqueado);
  EXPECT_EQ(itens(bloqueado), (std::vector<std::pair<std::string, int>>{{"tovra-app-servico-geral", 13}}));
  EXPECT_EQ(respostas_do_duplo(chave).size(), 5u);
}

// A new FS-DA document is kept pending without any exchange.
TEST_F(registrado, fs_da_contingency_is_kept_pending) {
  nfe::opcoes o;
  o.numero = proximo_numero();
  o.tipo_emissao = 5;
  const std::string chave = nfe::chave(o).to_string();
  stack s;
  const auto r = autorizar(o, s);
  EXPECT_FALSE(s.failed()) << (s.failed() ? s.get_message() : "");
  EXPECT_EQ(r.situacao, static_cast<std::uint32_t>(situacao::pendente));
  ASSERT_TRUE(r.chave.has_value());
  EXPECT_EQ(r.chave->to_string(), chave);
  EXPECT_EQ(r.codigo_interno, velk::core::v6::optional<std::uint32_t>(12345678u));
  EXPECT_FALSE(r.tempo_resposta.has_value());
  EXPECT_EQ(linha(chave)->get_situacao(), situacao::pendente);
  EXPECT_TRUE(respostas_do_duplo(chave).empty());
  TOVRA::Sql::Error erro;
  stack ls;
  const auto email = tovra::repository::entity::email::obter_por_chave(
      tovra::app::database::obter_conexao_principal(erro), erfb::chave_acesso::from_string(chave).value(), ls);
  ASSERT_TRUE(email.has_value());
  EXPECT_EQ(email->get_tipo_documento(), tovra::repository::entity::email::tipo_documento::fsda);
  EXPECT_EQ(email->get_cc(), "a@cliente.com.br,b@cliente.com.br");
  EXPECT_EQ(email->get_cco(), "");
  EXPECT_TRUE(email->get_anexodanfe());
  EXPECT_EQ(email->get_destinatario(), "compras@cliente.com.br");
}

// The e-mail job needs both the recipient's address in the document and the
// request's options.
TEST_F(registrado, email_job_needs_address_and_options) {
  struct caso {
    const char* nome;
    std::string email;
    bool opcoes;
    int jobs;
  };
  const caso casos[] = {
      {"endereco e opcoes", "compras@cliente.com.br", true, 1},
      {"sem endereco", "", true, 0},
      {"sem opcoes", "compras@cliente.com.br", false, 0},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.nome);
    nfe::opcoes o;
    o.numero = proximo_numero();
    o.email = k.email;
    auto pedido = pedido_xml(o);
    if (!k.opcoes) pedido.email.reset();
    stack s;
    EXPECT_EQ(servico::autorizar_xml(pedido, s).situacao, static_cast<std::uint32_t>(situacao::autorizado));
    EXPECT_EQ(contar("email", nfe::chave(o).to_string()), k.jobs);
  }
}

// A request XML that cannot be stored leaves no row behind: nothing is
// sent, and once the XML database takes it again a new authorisation of the
// same key goes through.
TEST_F(registrado, request_xml_not_stored_gives_the_key_back) {
  nfe::opcoes o;
  o.numero = proximo_numero();
  const std::string chave = nfe::chave(o).to_string();
  const auto antes = mundo::obter().sefaz().requisicoes().size();
  mundo::obter().executar_xml("RENAME TABLE doce_xml TO doce_xml_fora");
  stack s;
  const auto r = autorizar(o, s);
  mundo::obter().executar_xml("RENAME TABLE doce_xml_fora TO doce_xml");
  ASSERT_TRUE(s.failed());
  EXPECT_EQ(r.situacao, 0u);
  EXPECT_FALSE(linha(chave).has_value());
  EXPECT_EQ(mundo::obter().sefaz().requisicoes().size(), antes);

  stack de_novo;
  const auto autorizada = autorizar(o, de_novo);
  EXPECT_FALSE(de_novo.failed()) << (de_novo.failed() ? de_novo.get_message() : "");
  EXPECT_EQ(autorizada.situacao, static_cast<std::uint32_t>(situacao::autorizado));
  EXPECT_EQ(linha(chave)->get_situacao(), situacao::autorizado);
  EXPECT_NE(coluna_xml("xml_envio_autorizacao", chave).find("<infNFe"), std::string::npos);
}

// A first send none of whose bytes left takes back the request it wrote,
// and only that write: another operation that wrote the key's request
// between the give-back of the row and the take-back (a resolution writes
// the bytes it read, the same bytes) keeps what it wrote. The authorisation
// takes over a row left registered without its request, is held before its
// claim by a lock on the row and before its take-back by a lock on the XML
// row, under which the other write is made.
TEST_F(registrado, a_request_that_never_left_is_taken_back_only_while_it_is_its_own) {
  enum class outro { nenhum, mesmos_bytes, outro_documento };
  const struct caso {
    const char* nome;
    outro escrita;
  } casos[] = {{"nothing written meanwhile", outro::nenhum},
               {"the same bytes written again", outro::mesmos_bytes},
               {"another document's request", outro::outro_documento}};
  struct conexoes_de_volta {
    ~conexoes_de_volta() { mundo::obter().sefaz().definir_conexoes(sefaz::sefaz_double::conexoes::aceitas); }
  } de_volta;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    nfe::opcoes o;
    o.numero = proximo_numero();
    const auto k = nfe::chave(o);
    const std::string chave = k.to_string();
    {
      documento guardado(mundo::obter().empresa(), QString::fromStdString(chave),
                         tovra::repository::entity::detail::modelo::nfe, k.get_serie(), k.get_numero(),
                         k.get_codigo_numerico(), velk::erp::v10::fiscal::tipo_emissao::normal);
      guardado.set_situacao(situacao::registrado);
      guardado.set_data_emissao(QDateTime::currentDateTimeUtc());
      TOVRA::Sql::Error erro;
      stack s;
      ASSERT_TRUE(guardado.salvar(tovra::app::database::obter_conexao_principal(erro), s)) << s.get_message();
    }
    TOVRA::Sql::Database sessao_xml;
    stack s;
    ASSERT_TRUE(sessao_xml.open(sql_url(mundo::obter().base_xml()), s)) << s.get_message();
    auto linha_travada = mundo::obter().sessao_principal();
    tovra::test::execute(linha_travada.get(), "START TRANSACTION");
    // A shared lock lets the authorisation's insert meet the key and holds
    // its claim; the row itself is read, so that the lock is on the row and
    // not only on the key's index.
    tovra::test::execute(linha_travada.get(),
                         "SELECT situacao FROM documento_eletronico WHERE chave = '" + chave + "' LOCK IN SHARE MODE");
    mundo::obter().sefaz().definir_conexoes(sefaz::sefaz_double::conexoes::recusadas);

    stack pilha;
    auto autorizacao = std::async(std::launch::async, [&] { return autorizar(o, pilha); });
    // Its request written, its claim waits for the row.
    ASSERT_TRUE(ate([&] {
      return tovra::test::statement_running(linha_travada.get(), "UPDATE documento_eletronico SET situacao",
                                            mundo::obter().base_principal().name());
    }));
    const std::string proprio = coluna_xml("xml_envio_autorizacao", chave);
    ASSERT_NE(proprio.find("<infNFe"), std::string::npos);
    sessao_xml.exec(QStringLiteral("START TRANSACTION"), s);
    sessao_xml.exec(
        QStringLiteral("SELECT chave FROM doce_xml WHERE chave = '%1' FOR UPDATE").arg(QString::fromStdString(chave)),
        s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    tovra::test::execute(linha_travada.get(), "ROLLBACK");
    // Nothing sent, the row given back: its take-back waits for the XML row.
    ASSERT_TRUE(ate([&] {
      const std::string& base = mundo::obter().base_xml().name();
      return tovra::test::statement_running(linha_travada.get(), "UPDATE doce_xml", base) ||
             tovra::test::statement_running(linha_travada.get(), "INSERT INTO doce_xml", base);
    }));
    EXPECT_EQ(linha(chave)->get_situacao(), situacao::registrado);
    EXPECT_EQ(linha(chave)->get_tentativas_envio(), 0u);

    std::string escrito;
    if (c.escrita != outro::nenhum) {
      nfe::opcoes diferente = o;
      diferente.itens = 2;
      stack salvo;
      const auto bytes = tovra::util::remover_declaracao_xml(velk::xml::v6::save(nfe::documento(diferente), salvo));
      ASSERT_FALSE(salvo.failed());
      escrito = c.escrita == outro::mesmos_bytes ? proprio : std::string(bytes.to_string_view());
      ASSERT_TRUE(servico::detail::salvar_coluna_xml(sessao_xml, *linha(chave), "xml_envio_autorizacao",
                                                     velk::core::v6::byte_array(std::string_view(escrito)), s))
          << s.get_message();
    }
    sessao_xml.exec(QStringLiteral("COMMIT"), s);
    ASSERT_FALSE(s.failed()) << s.get_message();

    const auto r = autorizacao.get();
    ASSERT_TRUE(pilha.failed());
    EXPECT_NE(std::string(pilha.get_message()).find("nada foi enviado"), std::string::npos) << pilha.get_message();
    EXPECT_TRUE(respostas_do_duplo(chave).empty());
    EXPECT_EQ(linha(chave)->get_situacao(), situacao::registrado);
    EXPECT_EQ(linha(chave)->get_tentativas_envio(), 0u);
    EXPECT_EQ(coluna_xml("xml_envio_autorizacao", chave), escrito);
    mundo::obter().sefaz().definir_conexoes(sefaz::sefaz_double::conexoes::aceitas);
  }
}

// Two threads with the same key: one document, one protocol, one row.
TEST_F(registrado, two_threads_with_the_same_key) {
  for (int rodada = 0; rodada < 5; ++rodada) {
    SCOPED_TRACE(rodada);
    nfe::opcoes o;
    o.numero = proximo_numero();
    const std::string chave = nfe::chave(o).to_string();
    const auto pedido = pedido_xml(o);
    resposta_t r[2];
    stack s[2];
    std::thread a([&] { r[0] = servico::autorizar_xml(pedido, s[0]); });
    std::thread b([&] { r[1] = servico::autorizar_xml(pedido, s[1]); });
    a.join();
    b.join();
    const int autorizadas = (r[0].situacao == 8u && !s[0].failed()) + (r[1].situacao == 8u && !s[1].failed());
    EXPECT_EQ(autorizadas, 1);
    EXPECT_NE(s[0].failed(), s[1].failed());
    EXPECT_EQ(contar("documento_eletronico", chave), 1);
    EXPECT_EQ(respostas_do_duplo(chave), std::vector<int>{104});
    EXPECT_EQ(linha(chave)->get_situacao(), situacao::autorizado);
    EXPECT_EQ(contar("email", chave), 1);
  }
}

// An asynchronous authorisation polling its receipt while a resolution
// stores the document authorised, the resolution's XML write still held by
// a second session: it is answered the stored outcome with its nfeProc,
// written a moment later; held past the wait, the answer says the XML is
// not there yet instead of a success without it, and the XML is
// handed out once stored.
TEST_F(registrado, stored_outcome_is_answered_with_the_xml_written_after_it) {
  using namespace std::chrono_literals;
  struct caso {
    std::chrono::milliseconds trava;
    bool com_xml;
  };
  for (const caso c : {caso{1500ms, true}, caso{6000ms, false}}) {
    SCOPED_TRACE(c.trava.count());
    nfe::opcoes o;
    o.numero = proximo_numero();
    const std::string chave = nfe::chave(o).to_string();
    sefaz::regra r;
    r.servico = sefaz::servico::autorizacao;
    r.chave = chave;
    r.acao.t = tipo::assincrono;
    r.acao.consultas_em_processamento = 1000000;
    mundo::obter().sefaz().adicionar_regra(r);
    stack s;
    auto autorizacao = std::async(std::launch::async, [&] { return autorizar(o, s); });
    ASSERT_TRUE(ate([&] {
      const auto l = linha(chave);
      return l.has_value() && l->get_situacao() == situacao::recebido;
    }));

    auto trava = mundo::obter().sessao_xml();
    tovra::test::execute(trava.get(), "START TRANSACTION");
    tovra::test::execute(trava.get(), "SELECT chave FROM doce_xml WHERE chave = '" + chave + "' FOR UPDATE");
    stack pilha_resolucao;
    auto resolucao = std::async(std::launch::async, [&] { return resolver(chave, pilha_resolucao); });
    const bool autorizado = ate([&] { return linha(chave)->get_situacao() == situacao::autorizado; });
    // The polling (a query a second) meets the stored row before its XML is written.
    if (autorizado) std::this_thread::sleep_for(c.trava);
    tovra::test::execute(trava.get(), "ROLLBACK");
    ASSERT_TRUE(autorizado);

    const auto resposta = autorizacao.get();
    resolucao.get();
    EXPECT_FALSE(pilha_resolucao.failed()) << pilha_resolucao.get_message();
    const std::string protocolo = mundo::obter().sefaz().protocolo_autorizacao(chave).value_or("?");
    EXPECT_EQ(resposta.situacao, static_cast<std::uint32_t>(situacao::autorizado));
    EXPECT_EQ(resposta.codigo_status, 100u);
    EXPECT_EQ(std::to_string(resposta.protocolo.value_or(0)), protocolo);
    std::string xml(resposta.xml_distribuicao.to_string_view());
    if (c.com_xml) {
      ASSERT_FALSE(s.failed()) << s.get_message();
    } else {
      ASSERT_TRUE(s.failed());
      EXPECT_EQ(&s.get_category(), &servico::status::autorizacao_result_category::instance()) << s.get_message();
      EXPECT_EQ(s.get_value(), 18) << s.get_message();
      EXPECT_TRUE(xml.empty());
      stack leitura;
      const auto guardado = servico::recuperar_xml({nfe::chave(o), mundo::obter().cnpj}, leitura);
      ASSERT_FALSE(leitura.failed()) << leitura.get_message();
      xml.assign(guardado.xml_autorizacao.begin(), guardado.xml_autorizacao.end());
    }
    EXPECT_NE(xml.find("<nfeProc"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<nProt>" + protocolo + "</nProt>"), std::string::npos);
    EXPECT_EQ(respostas_do_duplo(chave).size(), 1u);
  }
}

// An FS-DA NF-e (tpEmis 5), or an off-line NFC-e (tpEmis 9) whose first send
// went unanswered.
nfe::opcoes contingencia(erfb::modelo modelo) {
  nfe::opcoes o;
  o.numero = proximo_numero();
  o.modelo = modelo;
  o.tipo_emissao = modelo == erfb::modelo::nfce ? 9 : 5;
  return o;
}

servico::requisicao::autorizar_xml pedido_contingencia(const nfe::opcoes& o) {
  auto r = pedido_xml(o);
  if (o.modelo == erfb::modelo::nfce) {
    r.token_id = "000001";
    r.token_csc = "0123456789ABCDEF0123456789ABCDEF";
  }
  return r;
}

// A document printed on security form is handed to the customer before the
// authority sees it: the next resolution asks the authority and, holding
// nothing there, sends it from its stored request, once however many
// resolutions run at once.
TEST_F(registrado, fs_da_document_is_sent_by_the_resolution_once) {
  const auto o = contingencia(erfb::modelo::nfe);
  const std::string chave = nfe::chave(o).to_string();
  stack s;
  ASSERT_EQ(servico::autorizar_xml(pedido_contingencia(o), s).situacao, static_cast<std::uint32_t>(situacao::pendente));
  ASSERT_FALSE(s.failed()) << s.get_message();

  servico::resposta::resolver_documento_eletronico r[2];
  stack pilhas[2];
  std::thread a([&] { r[0] = resolver(chave, pilhas[0]); });
  std::thread b([&] { r[1] = resolver(chave, pilhas[1]); });
  a.join();
  b.join();
  EXPECT_EQ(respostas_do_duplo(chave), std::vector<int>{104});
  const std::string protocolo = uma_autorizada(chave, r, pilhas);
  // What was sent is the document as issued in contingency.
  const std::string envio = coluna_xml("xml_envio_autorizacao", chave);
  EXPECT_NE(envio.find("<tpEmis>5</tpEmis>"), std::string::npos) << envio;
  EXPECT_NE(coluna_xml("xml_resposta_autorizacao", chave).find("<nProt>" + protocolo + "</nProt>"), std::string::npos);
  EXPECT_EQ(rejeicoes(chave), 0);
}

// A send of a document in contingency that meets a paralysed service (the
// authority processed nothing) leaves it in doubt, the company in standby;
// once the standby is over the next resolution sends it again. A send whose
// answer was lost after the authority processed it is completed by the next
// resolution's consultation, without a second send.
TEST_F(registrado, contingency_documents_stay_in_doubt_until_the_authority_judges_them) {
  struct caso {
    const char* nome;
    erfb::modelo modelo;
    // The first send's fault: through the resolution for FS-DA, on its own
    // authorisation for the off-line NFC-e.
    tipo falha;
    situacao depois_da_falha;
    bool standby;
    std::vector<int> respostas;
  };
  const caso casos[] = {
      {"FS-DA, 108", erfb::modelo::nfe, tipo::paralisado, situacao::pendente, true, {108, 104}},
      {"FS-DA, resposta perdida", erfb::modelo::nfe, tipo::reset, situacao::enviado, false, {0}},
      {"NFC-e off-line, 108", erfb::modelo::nfce, tipo::paralisado, situacao::enviado, true, {108, 104}},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.nome);
    mundo::obter().executar("DELETE FROM standby");
    const auto o = contingencia(k.modelo);
    const std::string chave = nfe::chave(o).to_string();
    sefaz::regra falha;
    falha.servico = sefaz::servico::autorizacao;
    falha.chave = chave;
    falha.acao.t = k.falha;
    falha.vezes = 1;
    mundo::obter().sefaz().adicionar_regra(falha);
    stack primeira;
    const auto r = servico::autorizar_xml(pedido_contingencia(o), primeira);
    if (k.modelo == erfb::modelo::nfe) {
      ASSERT_EQ(r.situacao, static_cast<std::uint32_t>(situacao::pendente));
      stack falhou;
      resolver(chave, falhou);
      EXPECT_TRUE(falhou.failed());
      if (k.falha == tipo::paralisado) {
        EXPECT_EQ(argumento(falhou, "receita_codigo_status"), "108");
      }
    } else {
      EXPECT_TRUE(primeira.failed());
      EXPECT_EQ(r.situacao, static_cast<std::uint32_t>(k.depois_da_falha));
    }
    EXPECT_EQ(linha(chave)->get_situacao(), k.depois_da_falha);
    EXPECT_EQ(empresa_em_standby(), k.standby);
    EXPECT_EQ(rejeicoes(chave), 0);

    // While the standby lasts nothing is sent.
    if (k.standby) {
      stack em_standby;
      resolver(chave, em_standby);
      EXPECT_TRUE(em_standby.failed());
      EXPECT_EQ(linha(chave)->get_situacao(), k.depois_da_falha);
      mundo::obter().executar("DELETE FROM standby");
    }
    stack s;
    const auto resolvida = resolver(chave, s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    EXPECT_EQ(resolvida.situacao, static_cast<std::int32_t>(situacao::autorizado));
    EXPECT_EQ(respostas_do_duplo(chave), k.respostas);
    const auto autorizada = linha(chave);
    EXPECT_EQ(autorizada->get_situacao(), situacao::autorizado);
    EXPECT_EQ(std::to_string(autorizada->get_protocolo_autorizacao().value_or(0)),
              mundo::obter().sefaz().protocolo_autorizacao(chave).value_or("?"));
    EXPECT_EQ(rejeicoes(chave), 0);
  }
}

// A document in doubt is consulted and sent again where its own emission
// type says, whatever mode its company is in by then: an off-line NFC-e
// (issued while the authority did not answer) resolved while the company
// is in SVC-AN at the state's authority, an SVC-AN NF-e resolved after the
// company returned to normal at SVC-AN's. Each send was refused whole
// (108), so the authority holds nothing; each is authorised once.
TEST_F(registrado, a_document_in_doubt_is_sent_where_its_emission_type_says) {
  auto& m = mundo::obter();
  // SVC-AN's addresses at the double, under "/AN".
  auto w = tovra::configuration::type::web_server::montar(
      velk::core::v6::byte_array(m.sefaz().web_server_json("SVCAN", "/AN")));
  ASSERT_TRUE(w.has_value());
  auto c = tovra::configuration::type::contingencia::montar(velk::core::v6::byte_array(
      std::string(R"({"version": 1, "kind": "tovra_contingencia", "contingencia_svc_an": "SVCAN"})")));
  ASSERT_TRUE(c.has_value());
  tovra::app::web_service_info::carregar_tabela(tovra::app::web_service_info::obter_tabela(), w.value(), c.value());
  const auto modo = [&](int codigo) {
    m.executar("UPDATE configuracao SET modo_emissao = " + std::to_string(codigo) +
               " WHERE idempresa = " + std::to_string(m.empresa().get_id()));
  };
  struct normal_ao_fim {
    std::function<void(int)> modo;
    ~normal_ao_fim() { modo(1); }
  } restaurar{modo};
  // The address prefix of each request of the service for the key.
  const auto prefixos = [&](sefaz::servico servico, const std::string& chave) {
    std::vector<std::string> r;
    for (const auto& q : m.sefaz().requisicoes())
      if (q.servico == servico && q.conteudo.find(chave) != std::string::npos) r.push_back(q.prefixo);
    return r;
  };
  constexpr int normal = 1, svc_an = 6;
  struct caso {
    const char* nome;
    erfb::modelo modelo;
    int tipo_emissao;
    int modo_na_emissao, modo_na_resolucao;
    const char* prefixo;
  };
  const caso casos[] = {
      {"NFC-e off-line resolvida em SVC-AN", erfb::modelo::nfce, 9, normal, svc_an, ""},
      {"NF-e SVC-AN resolvida em modo normal", erfb::modelo::nfe, 6, svc_an, normal, "/AN"},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.nome);
    m.executar("DELETE FROM standby");
    auto o = contingencia(k.modelo);
    o.tipo_emissao = k.tipo_emissao;
    const std::string chave = nfe::chave(o).to_string();
    regra(chave, tipo::paralisado, 1);
    modo(k.modo_na_emissao);
    stack primeira;
    servico::autorizar_xml(pedido_contingencia(o), primeira);
    EXPECT_EQ(argumento(primeira, "receita_codigo_status"), "108");
    ASSERT_EQ(linha(chave)->get_situacao(), situacao::enviado);
    m.executar("DELETE FROM standby");

    modo(k.modo_na_resolucao);
    stack s;
    const auto r = resolver(chave, s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    EXPECT_EQ(r.situacao, static_cast<std::int32_t>(situacao::autorizado));
    EXPECT_EQ(std::to_string(r.protocolo.value_or(0)), m.sefaz().protocolo_autorizacao(chave).value_or("?"));
    EXPECT_EQ(linha(chave)->get_situacao(), situacao::autorizado);
    EXPECT_EQ(respostas_do_duplo(chave), (std::vector<int>{108, 104}));
    EXPECT_EQ(prefixos(sefaz::servico::consulta, chave), std::vector<std::string>{k.prefixo});
    EXPECT_EQ(prefixos(sefaz::servico::autorizacao, chave), (std::vector<std::string>{k.prefixo, k.prefixo}));
    EXPECT_EQ(rejeicoes(chave), 0);
  }
}

// Two resolutions of a document in doubt or in contingency that both hear
// the authority holds nothing of it (both consultations held, answered 217,
// until both came) send it once: the send claims the row as both read it,
// and the resolution whose claim did not land is answered what is stored.
TEST_F(registrado, two_resolutions_that_heard_the_same_send_once) {
  struct caso {
    const char* nome;
    erfb::modelo modelo;
    situacao em_duvida;
    std::vector<int> respostas;
  };
  const caso casos[] = {
      {"FS-DA pendente", erfb::modelo::nfe, situacao::pendente, {104}},
      {"NFC-e off-line enviada, 108", erfb::modelo::nfce, situacao::enviado, {108, 104}},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.nome);
    mundo::obter().executar("DELETE FROM standby");
    const auto o = contingencia(k.modelo);
    const std::string chave = nfe::chave(o).to_string();
    if (k.modelo == erfb::modelo::nfce) regra(chave, tipo::paralisado, 1);
    stack primeira;
    servico::autorizar_xml(pedido_contingencia(o), primeira);
    ASSERT_EQ(linha(chave)->get_situacao(), k.em_duvida);
    mundo::obter().executar("DELETE FROM standby");

    auto portao = std::make_shared<sefaz::portao>();
    sefaz::regra retida;
    retida.servico = sefaz::servico::consulta;
    retida.chave = chave;
    retida.acao.retencao = portao;
    retida.vezes = 2;
    mundo::obter().sefaz().adicionar_regra(retida);
    servico::resposta::resolver_documento_eletronico r[2];
    stack pilhas[2];
    std::thread a([&] { r[0] = resolver(chave, pilhas[0]); });
    std::thread b([&] { r[1] = resolver(chave, pilhas[1]); });
    const bool retidas = portao->esperar_retidas(2);
    portao->abrir();
    a.join();
    b.join();
    ASSERT_TRUE(retidas);

    EXPECT_EQ(respostas_do_duplo(chave), k.respostas);
    uma_autorizada(chave, r, pilhas);
    EXPECT_EQ(rejeicoes(chave), 0);
  }
}

}  // namespace
}  // namespace tovra::test::autorizacao
