// The stored-document queries over kanten: by key, the last of a series and
// by filters, at every protocol band where their answers change, with the
// documents authorised at the SEFAZ double or stored as another program left
// them.
#include <algorithm>

#include "apoio.h"

namespace tovra::test::kanten::consulta {
namespace {

namespace req = nk::request;
namespace res = nk::response;
using documento = repository::entity::documento_eletronico;

constexpr const char* falha_dados = "Falha ao obter os dados do documento eletronico";

req::consultar_documento_eletronico por_chave(const erfb::chave_acesso& k, const char* empresa = cnpj_empresa) {
  return {cnpj(empresa), k};
}

req::consultar_ultimo_documento_eletronico ultimo(std::uint8_t modelo, std::uint32_t serie,
                                                  const char* empresa = cnpj_empresa) {
  return {cnpj(empresa), modelo, serie};
}

req::consulta_documento_por_filtros por_numeros(std::uint32_t inicial, std::uint32_t final_,
                                                std::uint16_t situacoes = 511) {
  req::consulta_documento_por_filtros r;
  r.cnpj = cnpj(cnpj_empresa);
  r.numero_inicial = inicial;
  r.numero_final = final_;
  r.situacoes = situacoes;
  return r;
}

req::consultar_documento_eletronico_filtros por_datas(QDate inicial, QDate final_, std::uint16_t situacoes = 511) {
  req::consultar_documento_eletronico_filtros r;
  r.cnpj = cnpj(cnpj_empresa);
  r.data_emissao_inicial = inicial;
  r.data_emissao_final = final_;
  r.situacoes = situacoes;
  return r;
}

// The record the queries must send for a stored row, spelled out field by
// field; the filter form carries the key and never the time.
nk::data::documento_eletronico esperado(const documento& d, nk::data::situacao_documento s, bool de_filtro,
                                        std::uint16_t versao) {
  nk::data::documento_eletronico r;
  r.situacao = s;
  r.data_emissao = d.get_data_emissao().date();
  r.numero = d.get_numero();
  if (d.get_data_autorizacao()) {
    r.data_autorizacao = d.get_data_autorizacao()->date();
    // Older protocols do not carry the time.
    if (!de_filtro && indice_de(versao) >= 22) r.hora_autorizacao = d.get_data_autorizacao()->time();
  }
  if (d.get_protocolo_autorizacao()) r.protocolo_autorizacao = std::to_string(*d.get_protocolo_autorizacao());
  if (d.get_data_cancelamento()) r.data_cancelamento = d.get_data_cancelamento()->date();
  if (d.get_protocolo_cancelamento()) r.protocolo_cancelamento = std::to_string(*d.get_protocolo_cancelamento());
  if (d.get_motivo()) r.motivo = d.get_motivo()->toStdString();
  if (de_filtro) r.chave = d.get_chave().toStdString();
  r.serie = static_cast<std::int32_t>(d.get_serie());
  return r;
}

// The time travels as whole seconds.
nk::data::documento_eletronico sem_milissegundos(nk::data::documento_eletronico r) {
  if (r.hora_autorizacao.isValid())
    r.hora_autorizacao = QTime(r.hora_autorizacao.hour(), r.hora_autorizacao.minute(), r.hora_autorizacao.second());
  return r;
}

TEST(consultas_kanten, by_key_answers_the_stored_document_at_every_band) {
  auto& m = mundo::obter().servicos();
  // An NF-e and an NFC-e authorised at the double; one rejected with its reason
  // and one cancelled with both protocols.
  const documento nfe = m.autorizar(erfb::modelo::nfe, 101);
  const documento nfce = m.autorizar(erfb::modelo::nfce, 102);
  m.guardar(erfb::modelo::nfe, 103, situacao::rejeitado, {});
  alterar(cancelamento::chave(erfb::modelo::nfe, 103), "motivo = 'Rejeicao: Duplicidade de NF-e'");
  m.guardar(erfb::modelo::nfe, 104, situacao::cancelado, 135240000000104ULL);
  alterar(cancelamento::chave(erfb::modelo::nfe, 104),
          "data_cancelamento = '2024-05-06 07:08:09', protocolo_cancelamento = 99999999999999999");
  const documento rejeitado = m.ler(cancelamento::chave(erfb::modelo::nfe, 103));
  const documento cancelado = m.ler(cancelamento::chave(erfb::modelo::nfe, 104));

  struct caso {
    const documento* d;
    nk::data::situacao_documento s;
    int byte_situacao;
  };
  const caso casos[] = {{&nfe, nk::data::situacao_documento::autorizado, 4},
                        {&nfce, nk::data::situacao_documento::autorizado, 4},
                        {&rejeitado, nk::data::situacao_documento::rejeitado, 5},
                        {&cancelado, nk::data::situacao_documento::cancelado, 7}};
  for (const auto versao : versoes()) {
    auto cliente = mundo::obter().conectar(versao);
    for (const auto& c : casos) {
      SCOPED_TRACE(std::to_string(versao) + " " + c.d->get_chave().toStdString());
      const auto r = trocar(cliente, por_chave(chave_guardada(*c.d)), versao);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->tipo, 29);
      // From index 20 a presence byte comes before the record.
      const bool presenca = indice_de(versao) >= 20;
      ASSERT_GE(r->corpo.size(), 2u);
      if (presenca) {
        EXPECT_EQ(static_cast<unsigned char>(r->corpo[0]), 1);
      }
      EXPECT_EQ(static_cast<unsigned char>(r->corpo[presenca ? 1 : 0]), c.byte_situacao);
      const auto documento = documento_de(r, versao);
      ASSERT_TRUE(documento.has_value());
      EXPECT_EQ(*documento, sem_milissegundos(esperado(*c.d, c.s, false, versao)));
      EXPECT_TRUE(documento->chave.empty());
    }
  }
  // The largest protocol number goes out as its twenty digits.
  auto cliente = mundo::obter().conectar(34);
  const auto documento = documento_de(trocar(cliente, por_chave(chave_guardada(cancelado)), 34), 34);
  ASSERT_TRUE(documento.has_value());
  EXPECT_EQ(documento->protocolo_cancelamento, "99999999999999999");
  EXPECT_EQ(documento->data_cancelamento, QDate(2024, 5, 6));
}

TEST(consultas_kanten, by_key_of_no_document_and_of_another_company) {
  const auto nao_guardada = cancelamento::chave(erfb::modelo::nfe, 999);
  for (const auto versao : versoes()) {
    SCOPED_TRACE(versao);
    // Not stored: the data answer without a document.
    auto r = pedir(por_chave(nao_guardada), versao);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tipo, 29);
    if (indice_de(versao) >= 20) {
      EXPECT_EQ(r->corpo, std::string(1, '\0'));
    } else {
      // Older clients always read a record: an empty one.
      EXPECT_EQ(r->corpo.size(), 37u);
      EXPECT_EQ(r->corpo.substr(1), std::string(36, '\0'));
    }

    // The key's CNPJ root is not the company's: the stack's message.
    const std::string mensagem = "O CNPJ da chave de acesso não é consistente com o CNPJ da empresa";
    esperar_falha(pedir(por_chave(nao_guardada, cnpj_estranho), versao), versao, {28, 2, mensagem}, mensagem,
                  {mensagem});
  }
}

TEST(consultas_kanten, last_document_of_a_model_and_series) {
  auto& m = mundo::obter().servicos();
  m.guardar(erfb::modelo::nfe, 7, situacao::autorizado);
  const documento nfe = m.autorizar(erfb::modelo::nfe, 9);
  m.guardar(erfb::modelo::nfe, 8, situacao::rejeitado, {});
  const documento nfce = m.guardar(erfb::modelo::nfce, 3, situacao::pendente, {});

  for (const auto versao : versoes()) {
    SCOPED_TRACE(versao);
    auto cliente = mundo::obter().conectar(versao);
    // Model 0 is NF-e (stored 55), 1 NFC-e (stored 65); the record is the
    // one the key query sends.
    auto r = trocar(cliente, ultimo(0, 1), versao);
    auto documento = documento_de(r, versao);
    ASSERT_TRUE(documento.has_value());
    EXPECT_EQ(*documento, sem_milissegundos(esperado(nfe, nk::data::situacao_documento::autorizado, false, versao)));
    const auto por_chave_r = trocar(cliente, por_chave(chave_guardada(nfe)), versao);
    ASSERT_TRUE(por_chave_r);
    EXPECT_EQ(r->corpo, por_chave_r->corpo);

    documento = documento_de(trocar(cliente, ultimo(1, 1), versao), versao);
    ASSERT_TRUE(documento.has_value());
    EXPECT_EQ(*documento, esperado(nfce, nk::data::situacao_documento::pendente, false, versao));

    // No document of the series: status 1 on every protocol, the list's too.
    r = trocar(cliente, ultimo(0, 9), versao);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tipo, 28);
    EXPECT_EQ(r->corpo, corpo_status(2, "Nenhum documento foi emitido"));

    // A company that is not registered: status 0 with the fixed text, or the
    // list with that text and the stack's items.
    r = trocar(cliente, ultimo(0, 1, cnpj_estranho), versao);
    esperar_falha(r, versao, {28, 1, falha_dados}, falha_dados, {"A empresa não está cadastrada no servidor"});
    if (com_lista(versao)) {
      EXPECT_EQ(entradas(*como<res::lista_erros>(r))[0].second,
                (std::vector<std::pair<std::string, std::string>>{{"cnpj", cnpj_estranho}}));
    }
  }
}

TEST(consultas_kanten, filters_by_numbers_and_by_dates_list_the_same_records) {
  auto& m = mundo::obter().servicos();
  const documento autorizado = m.autorizar(erfb::modelo::nfe, 21);
  m.guardar(erfb::modelo::nfe, 22, situacao::registrado, {});
  m.guardar(erfb::modelo::nfe, 23, situacao::cancelado, 135240000000023ULL);
  alterar(cancelamento::chave(erfb::modelo::nfe, 23),
          "data_cancelamento = '2024-02-03 04:05:06', protocolo_cancelamento = 135240000000123, motivo = 'Cancelado'");
  m.guardar(erfb::modelo::nfce, 24, situacao::autorizado);
  // Another series, and a document outside the dates.
  m.guardar(erfb::modelo::nfe, 25, situacao::autorizado);
  alterar(cancelamento::chave(erfb::modelo::nfe, 25), "serie = 2");
  m.guardar(erfb::modelo::nfe, 26, situacao::autorizado);
  alterar(cancelamento::chave(erfb::modelo::nfe, 26), "data_emissao = '2020-01-01 10:00:00'");

  const auto ler = [&](std::uint32_t n, erfb::modelo modelo = erfb::modelo::nfe) {
    return m.ler(cancelamento::chave(modelo, n));
  };
  using sd = nk::data::situacao_documento;
  const auto lista = [&](std::vector<std::pair<std::uint32_t, sd>> numeros, std::uint16_t versao,
                         erfb::modelo modelo = erfb::modelo::nfe) {
    std::vector<nk::data::documento_eletronico> r;
    for (const auto& [n, s] : numeros) r.push_back(esperado(ler(n, modelo), s, true, versao));
    return r;
  };
  const auto numeros_de = [](const std::vector<nk::data::documento_eletronico>& d) {
    std::vector<std::uint32_t> r;
    for (const auto& e : d) r.push_back(e.numero);
    std::sort(r.begin(), r.end());
    return r;
  };
  // The company's today: its documents' dates are read at its offset, so
  // for the hours its date differs from UTC's, UTC's date holds none of them.
  const QDate hoje = QDateTime::currentDateTimeUtc().toOffsetFromUtc(cancelamento::mundo::fuso).date();

  for (const auto versao : versoes()) {
    SCOPED_TRACE(versao);
    auto cliente = mundo::obter().conectar(versao);
    auto recebidos = documentos_de(trocar(cliente, por_numeros(21, 23), versao), versao);
    ASSERT_EQ(recebidos.size(), 3u);
    std::sort(recebidos.begin(), recebidos.end(), [](const auto& a, const auto& b) { return a.numero < b.numero; });
    EXPECT_EQ(recebidos, lista({{21, sd::autorizado}, {22, sd::registrado}, {23, sd::cancelado}}, versao));
    // The key is there and the time never is, also on protocols that carry it.
    EXPECT_EQ(recebidos[0].chave.size(), 44u);
    EXPECT_TRUE(recebidos[0].hora_autorizacao.isNull());
    EXPECT_EQ(recebidos[0].data_autorizacao, autorizado.get_data_autorizacao()->date());

    // Situations and model select; a range with nothing is an empty list.
    EXPECT_EQ(numeros_de(documentos_de(trocar(cliente, por_numeros(0, 100, 8 | 64), versao), versao)),
              (std::vector<std::uint32_t>{21, 23, 25, 26}));
    auto nfce = por_numeros(0, 100);
    nfce.modelo = 1;
    EXPECT_EQ(documentos_de(trocar(cliente, nfce, versao), versao),
              lista({{24, sd::autorizado}}, versao, erfb::modelo::nfce));
    auto serie = por_numeros(0, 100);
    serie.serie = 2u;
    EXPECT_EQ(numeros_de(documentos_de(trocar(cliente, serie, versao), versao)), (std::vector<std::uint32_t>{25}));
    auto r = trocar(cliente, por_numeros(500, 600), versao);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tipo, 32);
    EXPECT_EQ(r->corpo, std::string(4, '\0'));

    // By dates: today's documents, the same records as by numbers.
    EXPECT_EQ(numeros_de(documentos_de(trocar(cliente, por_datas(hoje, hoje), versao), versao)),
              (std::vector<std::uint32_t>{21, 22, 23, 25}));
    // 21 and 25 are authorised today; 21 comes as the number query sends it.
    const auto pelo_numero = documentos_de(trocar(cliente, por_numeros(21, 21), versao), versao);
    const auto pela_data = documentos_de(trocar(cliente, por_datas(hoje, hoje, 8), versao), versao);
    ASSERT_EQ(pelo_numero.size(), 1u);
    EXPECT_EQ(numeros_de(pela_data), (std::vector<std::uint32_t>{21, 25}));
    for (const auto& e : pela_data) {
      if (e.numero == 21) {
        EXPECT_EQ(e, pelo_numero[0]);
      }
    }

    // The date query's series travels only from index 21: before, no series
    // filter at all.
    auto datas_serie = por_datas(hoje, hoje);
    datas_serie.serie = 2u;
    const std::vector<std::uint32_t> com_serie{25}, sem_serie{21, 22, 23, 25};
    EXPECT_EQ(numeros_de(documentos_de(trocar(cliente, datas_serie, versao), versao)),
              indice_de(versao) >= 21 ? com_serie : sem_serie);
  }
}

TEST(consultas_kanten, failed_filter_queries_answer_the_fixed_text) {
  const QDate hoje = QDateTime::currentDateTimeUtc().date();
  struct caso {
    const char* nome;
    nk::message pedido;
    std::vector<std::string> itens;
  };
  auto sem_situacoes = por_datas(hoje, hoje, 0);
  const caso casos[] = {
      // No number range and no dates.
      {"numero final 0", por_numeros(1, 0), {"Padrão dos filtros de consulta não encontrado"}},
      {"situacoes 0", sem_situacoes, {"Situações informadas na consulta não são válidas"}},
      {"so bits acima de 256", por_numeros(0, 10, 0xfe00), {"Situações informadas na consulta não são válidas"}},
  };
  for (const auto versao : versoes()) {
    for (const auto& c : casos) {
      SCOPED_TRACE(std::to_string(versao) + " " + c.nome);
      esperar_falha(pedir(c.pedido, versao), versao, {31, 1, falha_dados}, falha_dados, c.itens);
    }
  }
}

// The filter operation answers a company that is not registered with an
// empty list and a clean stack: the data answer, not the failure.
TEST(consultas_kanten, filters_for_an_unregistered_company_answer_an_empty_list) {
  for (const auto versao : versoes()) {
    SCOPED_TRACE(versao);
    auto pedido = por_numeros(0, 10);
    pedido.cnpj = cnpj(cnpj_estranho);
    const auto r = pedir(pedido, versao);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tipo, 32);
    EXPECT_EQ(r->corpo, std::string(4, '\0'));
  }
}

// Requests written back to back on one connection: one answer each, in order.
TEST(consultas_kanten, pipelined_queries_are_answered_in_order) {
  auto& m = mundo::obter().servicos();
  const documento d = m.autorizar(erfb::modelo::nfe, 41);
  for (const std::uint16_t versao : {std::uint16_t{22}, std::uint16_t{34}}) {
    SCOPED_TRACE(versao);
    auto cliente = mundo::obter().conectar(versao);
    ASSERT_TRUE(cliente.enviar(pedido(por_chave(chave_guardada(d)), versao) + pedido(ultimo(0, 9), versao) +
                               pedido(por_numeros(41, 41), versao) + pedido(ultimo(0, 1, cnpj_estranho), versao) +
                               pedido(por_chave(chave_guardada(d)), versao)));
    const auto primeira = ler_resposta(cliente, versao);
    EXPECT_EQ(documento_de(primeira, versao)->numero, 41u);
    const auto segunda = ler_resposta(cliente, versao);
    ASSERT_TRUE(segunda);
    EXPECT_EQ(segunda->corpo, corpo_status(2, "Nenhum documento foi emitido"));
    EXPECT_EQ(documentos_de(ler_resposta(cliente, versao), versao).size(), 1u);
    const auto quarta = ler_resposta(cliente, versao);
    ASSERT_TRUE(quarta);
    EXPECT_EQ(quarta->tipo, com_lista(versao) ? 87 : 28);
    const auto quinta = ler_resposta(cliente, versao);
    ASSERT_TRUE(quinta && primeira);
    EXPECT_EQ(quinta->corpo, primeira->corpo);
  }
}

// Rows another program left with a situation or model the protocol has no
// value for: each query answers its failure, and the server goes on.
TEST(consultas_kanten, stored_rows_outside_the_tables_are_answered_as_failures) {
  auto& m = mundo::obter().servicos();
  m.guardar(erfb::modelo::nfe, 31, situacao::autorizado);
  m.guardar(erfb::modelo::nfe, 32, situacao::autorizado);
  m.guardar(erfb::modelo::nfe, 33, situacao::autorizado);
  alterar(cancelamento::chave(erfb::modelo::nfe, 31), "situacao = 12");
  alterar(cancelamento::chave(erfb::modelo::nfe, 32), "modelo = 99");
  const std::string conversao = "Erro ao converter valor";

  for (const auto versao : versoes()) {
    SCOPED_TRACE(versao);
    auto cliente = mundo::obter().conectar(versao);
    for (const std::uint32_t n : {31u, 32u}) {
      SCOPED_TRACE(n);
      esperar_falha(trocar(cliente, por_chave(cancelamento::chave(erfb::modelo::nfe, n)), versao), versao,
                    {28, 2, conversao}, conversao, {conversao});
    }
    // The unreadable row is the last of the series.
    alterar(cancelamento::chave(erfb::modelo::nfe, 31), "numero = 900");
    esperar_falha(trocar(cliente, ultimo(0, 1), versao), versao, {28, 1, falha_dados}, falha_dados, {conversao});
    alterar(cancelamento::chave(erfb::modelo::nfe, 31), "numero = 31");
    // A listing leaves the unreadable rows out.
    const auto listados = documentos_de(trocar(cliente, por_numeros(30, 40), versao), versao);
    ASSERT_EQ(listados.size(), 1u);
    EXPECT_EQ(listados[0].numero, 33u);
    // The same connection is still served.
    EXPECT_TRUE(documento_de(trocar(cliente, por_chave(cancelamento::chave(erfb::modelo::nfe, 33)), versao), versao));
  }
}

}  // namespace
}  // namespace tovra::test::kanten::consulta
