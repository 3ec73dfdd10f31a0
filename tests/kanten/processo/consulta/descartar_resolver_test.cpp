// The discard and the resolution over kanten, against documents stored as a
// lost answer or an old attempt leaves them and the SEFAZ double that
// remembers what it authorised.
#include "apoio.h"
#include "app/util/data_hora.h"
#include "servico/consulta/consulta.h"

namespace tovra::test::kanten::consulta {
namespace {

namespace req = nk::request;
namespace res = nk::response;

req::descartar_documento_eletronico descarte(const std::string& chave, const std::string& primeiro = "") {
  return {QString::fromStdString(primeiro), QString::fromStdString(chave)};
}

bool guardado(const erfb::chave_acesso& k) {
  return mundo::obter()
             .servicos()
             .consultar(QStringLiteral("SELECT COUNT(*) FROM documento_eletronico WHERE chave = '%1'")
                            .arg(QString::fromStdString(k.to_string())))
             .toInt() == 1;
}

// A document sent long ago that never came back: discarded without asking
// the tax authority.
erfb::chave_acesso antigo(std::uint32_t numero) {
  mundo::obter().servicos().guardar(erfb::modelo::nfe, numero, situacao::enviado, {});
  const auto k = cancelamento::chave(erfb::modelo::nfe, numero);
  alterar(k, "data_emissao = '2020-01-01 10:00:00'");
  return k;
}

const std::string sucesso_descarte = corpo_status(1, "");

TEST(descartar_kanten, discard_answers_0_on_every_band_and_4_with_the_failure_text) {
  std::uint32_t numero = 200;
  for (const auto versao : versoes()) {
    SCOPED_TRACE(versao);
    auto cliente = mundo::obter().conectar(versao);
    const auto k = antigo(++numero);
    auto r = trocar(cliente, descarte(k.to_string()), versao);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tipo, 18);
    EXPECT_EQ(r->corpo, sucesso_descarte);
    EXPECT_FALSE(guardado(k));

    // Now it is gone: the stack's first item.
    const std::string nao_encontrado = "O documento eletrônico não foi encontrado";
    esperar_falha(trocar(cliente, descarte(k.to_string()), versao), versao, {18, 5, nao_encontrado}, nao_encontrado,
                  {nao_encontrado});

    // A text that is no key reaches the operation as it is, and fails there.
    r = trocar(cliente, descarte("35 nao e chave"), versao);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tipo, com_lista(versao) ? 87 : 18);
    if (!com_lista(versao)) {
      EXPECT_EQ(static_cast<unsigned char>(r->corpo.at(0)), 5);
    }
  }
}

TEST(descartar_kanten, discard_checks_the_key_against_a_cnpj_sent_before_it) {
  const std::string outra_raiz = "O CNPJ da chave de acesso não é consistente com o CNPJ da empresa";
  auto cliente = mundo::obter().conectar(20);
  struct caso {
    const char* nome;
    std::string primeiro;
    bool descartado;
  };
  const caso casos[] = {
      {"CNPJ de outra raiz", cnpj_estranho, false},
      {"CNPJ da empresa", cnpj_empresa, true},
      // Another branch of the same root.
      {"outra filial", "11222333000262", true},
      // No CNPJ there: nothing to check, as the old clients send.
      {"vazio", "", true},
      {"texto qualquer", "caixa 1\n", true},
  };
  std::uint32_t numero = 300;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto k = antigo(++numero);
    const auto r = trocar(cliente, descarte(k.to_string(), c.primeiro), 20);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tipo, 18);
    EXPECT_EQ(r->corpo, c.descartado ? sucesso_descarte : corpo_status(5, outra_raiz));
    EXPECT_EQ(guardado(k), !c.descartado);
  }
}

TEST(descartar_kanten, a_recent_document_is_discarded_only_when_the_double_does_not_know_it) {
  auto& m = mundo::obter().servicos();
  // Never sent: the double does not know the key.
  m.guardar(erfb::modelo::nfe, 401, situacao::registrado, {});
  const auto desconhecida = cancelamento::chave(erfb::modelo::nfe, 401);
  // Authorised there, stored as registered after a lost answer.
  const auto conhecida = chave_de(m.autorizar(erfb::modelo::nfe, 402));
  alterar(conhecida, "situacao = 1, protocolo_autorizacao = NULL, data_autorizacao = NULL");

  auto cliente = mundo::obter().conectar(25);
  auto r = trocar(cliente, descarte(desconhecida.to_string()), 25);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->tipo, 18);
  EXPECT_EQ(r->corpo, sucesso_descarte);
  EXPECT_FALSE(guardado(desconhecida));

  r = trocar(cliente, descarte(conhecida.to_string()), 25);
  const std::string refusal = "A situação atual do documento não é permitida para a realização desta operação";
  esperar_lista(r, refusal, {refusal});
  EXPECT_TRUE(guardado(conhecida));
}

// What the resolution operation answers for the key now, as the record the
// process must send.
res::resolver_documento_eletronico_dados esperado(const erfb::chave_acesso& k, std::uint16_t versao) {
  velk::core::v6::result::stack s;
  const auto e = app::servico::resolver_documento_eletronico({k, cnpj(cnpj_empresa)}, s);
  EXPECT_FALSE(s.failed()) << s.get_message();
  res::resolver_documento_eletronico_dados r;
  r.codigo_interno = e.codigo_interno ? static_cast<std::uint32_t>(*e.codigo_interno) : 0u;
  if (e.chave) r.chave_acesso = *e.chave;
  r.codigo_status = static_cast<std::uint16_t>(e.codigo_status);
  r.motivo = e.motivo;
  r.protocolo = e.protocolo ? std::to_string(*e.protocolo) : "0";
  if (e.data_protocolo) {
    const QDateTime q = tovra::util::converter_para_qdatetime(*e.data_protocolo);
    r.data_autorizacao = q.date();
    r.hora_autorizacao = QTime(q.time().hour(), q.time().minute(), q.time().second());
  }
  r.situacao = nk::data::situacao_documento::autorizado;
  if (indice_de(versao) >= 18) {
    if (e.codigo_mensagem) r.codigo_mensagem = static_cast<std::uint32_t>(*e.codigo_mensagem);
    r.mensagem = e.mensagem;
  }
  return r;
}

TEST(resolver_kanten, a_lost_authorisation_is_found_and_answered_at_every_band) {
  auto& m = mundo::obter().servicos();
  const auto k = chave_de(m.autorizar(erfb::modelo::nfe, 501));
  const auto protocolo = m.ler(k).get_protocolo_autorizacao();
  ASSERT_TRUE(protocolo.has_value());
  alterar(k, "situacao = 2, protocolo_autorizacao = NULL, data_autorizacao = NULL");

  bool primeira = true;
  for (const auto versao : versoes()) {
    SCOPED_TRACE(versao);
    auto cliente = mundo::obter().conectar(versao);
    const auto r = trocar(cliente, req::resolver_documento_eletronico{cnpj(cnpj_empresa), k}, versao);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tipo, 22);
    if (primeira) {
      // The first resolution stored what the double holds.
      EXPECT_EQ(m.ler(k).get_situacao(), situacao::autorizado);
      EXPECT_EQ(m.ler(k).get_protocolo_autorizacao(), protocolo);
      primeira = false;
    }
    const auto* dados = como<res::resolver_documento_eletronico_dados>(r);
    ASSERT_NE(dados, nullptr);
    EXPECT_EQ(*dados, esperado(k, versao));
    EXPECT_EQ(dados->protocolo, std::to_string(*protocolo));
    EXPECT_EQ(dados->chave_acesso, k);
    // The situation byte (autorizado, 4) ends the body before index 18; from
    // there two presence bytes follow it.
    if (indice_de(versao) >= 18) {
      ASSERT_GE(r->corpo.size(), 3u);
      EXPECT_EQ(r->corpo.substr(r->corpo.size() - 3), std::string("\x04\x00\x00", 3));
    } else {
      EXPECT_EQ(r->corpo.back(), '\x04');
    }
  }
}

TEST(resolver_kanten, failures_answer_15_with_the_failure_text) {
  auto& m = mundo::obter().servicos();
  m.guardar(erfb::modelo::nfe, 601, situacao::enviado, {});
  const auto ilegivel = cancelamento::chave(erfb::modelo::nfe, 601);
  alterar(ilegivel, "situacao = 12");
  const auto nao_guardada = cancelamento::chave(erfb::modelo::nfe, 602);
  for (const auto versao : {std::uint16_t{6}, std::uint16_t{20}, std::uint16_t{25}, std::uint16_t{34}}) {
    for (const auto& k : {nao_guardada, ilegivel}) {
      SCOPED_TRACE(std::to_string(versao) + " " + k.to_string());
      const std::string texto =
          k == nao_guardada ? "O documento eletrônico não foi encontrado" : "Erro ao converter valor";
      esperar_falha(pedir(req::resolver_documento_eletronico{cnpj(cnpj_empresa), k}, versao), versao, {20, 15, texto},
                    texto, {texto});
    }
  }
}

}  // namespace
}  // namespace tovra::test::kanten::consulta
