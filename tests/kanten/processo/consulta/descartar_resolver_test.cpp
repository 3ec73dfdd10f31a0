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
  const auto conhecida = chave_guardada(m.autorizar(erfb::modelo::nfe, 402));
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
  const auto k = chave_guardada(m.autorizar(erfb::modelo::nfe, 501));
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

// A document the tax authority never received, sent again by the resolution:
// the authority's message to the taxpayer reaches the clients from index 18.
TEST(resolver_kanten, the_message_of_a_document_sent_again_travels_from_index_18) {
  auto& m = mundo::obter().servicos();
  for (const std::uint16_t versao : {std::uint16_t{19}, std::uint16_t{20}, std::uint16_t{34}}) {
    SCOPED_TRACE(versao);
    const auto numero = proximo_numero();
    const auto k = kanten::chave_de(erfb::modelo::nfe, numero);
    // Registered and refused by a paralysed service: the request is stored,
    // the double remembers nothing.
    sefaz::regra parada;
    parada.servico = sefaz::servico::autorizacao;
    parada.chave = k.to_string();
    parada.acao.t = sefaz::cenario::tipo::paralisado;
    parada.acao.codigo = 108;
    m.sefaz().adicionar_regra(parada);
    auto cliente = mundo::obter().conectar(versao);
    req::autorizacao_nfe a;
    a.cnpj = cnpj(cnpj_empresa);
    a.nota_fiscal = nota(1, erfb::modelo::nfe, numero);
    ASSERT_TRUE(trocar(cliente, a, versao));
    m.sefaz().limpar_regras();
    m.executar("DELETE FROM standby");
    alterar(k, "situacao = 2");
    sefaz::regra com_mensagem;
    com_mensagem.servico = sefaz::servico::autorizacao;
    com_mensagem.chave = k.to_string();
    com_mensagem.acao.codigo_mensagem = 200;
    com_mensagem.acao.mensagem = "Contribuinte com pendencia cadastral";
    m.sefaz().adicionar_regra(com_mensagem);

    const auto r = trocar(cliente, req::resolver_documento_eletronico{cnpj(cnpj_empresa), k}, versao);
    const auto* dados = como<res::resolver_documento_eletronico_dados>(r);
    ASSERT_NE(dados, nullptr);
    EXPECT_EQ(dados->situacao, nk::data::situacao_documento::autorizado);
    EXPECT_EQ(dados->codigo_status, 100);
    EXPECT_EQ(dados->protocolo, m.sefaz().protocolo_autorizacao(k.to_string()).value_or("?"));
    if (indice_de(versao) >= 18) {
      EXPECT_EQ(dados->codigo_mensagem, velk::core::v6::optional<std::uint32_t>(200u));
      EXPECT_EQ(dados->mensagem, velk::core::v6::optional<std::string>("Contribuinte com pendencia cadastral"));
    } else {
      EXPECT_FALSE(dados->codigo_mensagem.has_value());
      EXPECT_EQ(r->corpo.back(), '\x04');
    }
    m.sefaz().limpar_regras();
  }
  for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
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

// The main road on one connection: an NF-e and an NFC-e authorised from
// data over kanten, then queried back by key, as the last of their series
// and by numbers, and resolved.
TEST(resolver_kanten, documents_authorised_over_kanten_are_queried_back_and_resolved) {
  for (const std::uint16_t versao : {std::uint16_t{1}, std::uint16_t{24}, std::uint16_t{34}}) {
    SCOPED_TRACE(versao);
    auto cliente = mundo::obter().conectar(versao);
    for (const auto modelo : {erfb::modelo::nfe, erfb::modelo::nfce}) {
      const bool nfce = modelo == erfb::modelo::nfce;
      SCOPED_TRACE(nfce ? "NFC-e" : "NF-e");
      const auto numero = proximo_numero();
      const auto k = kanten::chave_de(modelo, numero);
      std::optional<resposta> r;
      if (nfce) {
        req::autorizacao_nfce a;
        a.cnpj = cnpj(cnpj_empresa);
        a.token_id = "000001";
        a.token_csc = "0123456789ABCDEF0123456789ABCDEF";
        a.nota_fiscal = nota(1, modelo, numero);
        a.versao_qrcode = 1;
        r = trocar(cliente, a, versao);
      } else {
        req::autorizacao_nfe a;
        a.cnpj = cnpj(cnpj_empresa);
        a.nota_fiscal = nota(1, modelo, numero);
        r = trocar(cliente, a, versao);
      }
      ASSERT_TRUE(r);
      ASSERT_EQ(r->tipo, nfce ? 21 : 24);
      const auto protocolo = mundo::obter().servicos().sefaz().protocolo_autorizacao(k.to_string());
      ASSERT_TRUE(protocolo.has_value());

      const auto por_chave =
          documento_de(trocar(cliente, req::consultar_documento_eletronico{cnpj(cnpj_empresa), k}, versao), versao);
      ASSERT_TRUE(por_chave.has_value());
      EXPECT_EQ(por_chave->situacao, nk::data::situacao_documento::autorizado);
      EXPECT_EQ(por_chave->numero, numero);
      EXPECT_EQ(por_chave->protocolo_autorizacao, *protocolo);
      EXPECT_EQ(por_chave->serie, 1);

      const auto ultimo = documento_de(
          trocar(cliente, req::consultar_ultimo_documento_eletronico{cnpj(cnpj_empresa), std::uint8_t(nfce ? 1 : 0), 1},
                 versao),
          versao);
      ASSERT_TRUE(ultimo.has_value());
      EXPECT_EQ(*ultimo, *por_chave);

      req::consulta_documento_por_filtros f;
      f.cnpj = cnpj(cnpj_empresa);
      f.modelo = nfce ? 1 : 0;
      f.numero_inicial = numero;
      f.numero_final = numero;
      f.situacoes = 8;
      const auto listados = documentos_de(trocar(cliente, f, versao), versao);
      ASSERT_EQ(listados.size(), 1u);
      EXPECT_EQ(listados[0].chave, k.to_string());
      EXPECT_EQ(listados[0].protocolo_autorizacao, *protocolo);

      const auto resolvido = trocar(cliente, req::resolver_documento_eletronico{cnpj(cnpj_empresa), k}, versao);
      const auto* dados = como<res::resolver_documento_eletronico_dados>(resolvido);
      ASSERT_NE(dados, nullptr);
      EXPECT_EQ(dados->situacao, nk::data::situacao_documento::autorizado);
      EXPECT_EQ(dados->protocolo, *protocolo);
      EXPECT_EQ(dados->chave_acesso, k);
    }
  }
}

// The status answers of the seven processes as whole frames on a protocol
// without the error list.
TEST(resolver_kanten, status_answers_arrive_as_whole_frames) {
  mundo::obter().servicos().guardar(erfb::modelo::nfe, 701, situacao::autorizado);
  const auto k = kanten::chave_de(erfb::modelo::nfe, 701);
  const auto estranha = kanten::chave_de(erfb::modelo::nfe, 702);
  const std::string falha_dados = "Falha ao obter os dados do documento eletronico";
  const std::string nao_encontrado = "O documento eletrônico não foi encontrado";
  req::consulta_documento_por_filtros filtros;
  filtros.cnpj = cnpj(cnpj_empresa);
  filtros.situacoes = 511;
  req::consultar_numeracao_inutilizada_filtros inutilizadas;
  inutilizadas.cnpj = cnpj(cnpj_estranho);
  struct caso {
    const char* nome;
    nk::message pedido;
    std::uint16_t tipo;
    int byte;
    std::string texto;
  };
  const caso casos[] = {
      {"chave de outra raiz", req::consultar_documento_eletronico{cnpj(cnpj_estranho), k}, 28, 2,
       "O CNPJ da chave de acesso não é consistente com o CNPJ da empresa"},
      {"ultimo inexistente", req::consultar_ultimo_documento_eletronico{cnpj(cnpj_empresa), 0, 9}, 28, 2,
       "Nenhum documento foi emitido"},
      {"ultimo de empresa nao cadastrada", req::consultar_ultimo_documento_eletronico{cnpj(cnpj_estranho), 0, 1}, 28, 1,
       falha_dados},
      {"filtros sem numeros nem datas", filtros, 31, 1, falha_dados},
      {"inutilizadas de empresa nao cadastrada", inutilizadas, 80, 3, "A empresa não está cadastrada no servidor"},
      {"descarte de chave nao guardada", descarte(estranha.to_string()), 18, 5, nao_encontrado},
      {"resolucao de chave nao guardada", req::resolver_documento_eletronico{cnpj(cnpj_empresa), estranha}, 20, 15,
       nao_encontrado},
  };
  auto cliente = mundo::obter().conectar(24);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(quadro_recebido(cliente, c.pedido, 24), kanten_client::enquadrar(c.tipo, corpo_status(c.byte, c.texto)));
  }
}

}  // namespace
}  // namespace tovra::test::kanten::consulta
