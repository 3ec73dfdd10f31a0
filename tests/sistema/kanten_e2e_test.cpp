// The real tovra program spoken to only through its kanten front end: the
// main road of a company registered over kanten, at the oldest and the
// newest protocol, and a thousand clients authorising at once. The world
// behind it (databases, SEFAZ double) is the test program's, and what the
// double saw is checked against every answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kanten/processo/consulta/apoio.h"
#include "kanten/processo/mundo.h"
#include "kanten/processo/pedidos.h"
#include "ler_arquivo.h"
#include "cadastro_demo.h"
#include "muitas_chamadas.h"
#include "servidor_tovra.h"

namespace tovra::test::sistema {
namespace {

namespace nk = tovra::network::kanten;
namespace res = nk::response;
namespace pd = kanten::pedidos;
using kanten::ler_resposta;
using kanten::trocar;
using kanten::consulta::como;
using std::chrono::milliseconds;
using velk::erp::v10::erfb::modelo;
using situacao = nk::data::situacao_documento;

class kanten_e2e : public testing::Test {
 protected:
  void SetUp() override {
    // Descriptors for a thousand clients here and their ends in the server,
    // which inherits the limit.
    elevar_limite_de_arquivos();
    m.sefaz().limpar_regras();
    m.gravar_arquivos_programa();
    // No cancellation deadline: the fixtures were issued in 2024.
    cancelamento::gravar_prazo(0);
  }
  void TearDown() override {
    for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
  }

  // Requests of the service the double received that name the key.
  std::size_t recebidas(sefaz::servico servico, const std::string& k) {
    std::size_t n = 0;
    for (const auto& r : m.sefaz().requisicoes())
      if (r.servico == servico && r.conteudo.find(k) != std::string::npos) ++n;
    return n;
  }

  // Authorise an NF-e and an NFC-e from data and an NF-e from XML → query
  // them → correction letter → cancel → void → download → resolve, for a
  // registered company.
  void estrada_principal(servidor_tovra& servidor, kanten_client& c, std::uint16_t versao, const std::string& empresa,
                         std::uint32_t base) {
    const auto nfe = pd::chave(empresa, modelo::nfe, base + 1);
    const auto nfce = pd::chave(empresa, modelo::nfce, base + 2);
    const auto xml = pd::chave(empresa, modelo::nfe, base + 3);
    // Each authorisation answered with the protocol the double gave.
    {
      const auto r = trocar(c, pd::autorizar_nfe(empresa, base + 1), versao);
      ASSERT_TRUE(r && r->como<58>()) << (r ? r->tipo : 0) << servidor.err();
      EXPECT_EQ(r->como<58>()->codigo_status, 100);
      EXPECT_EQ(r->como<58>()->chave_acesso, nfe);
      EXPECT_EQ(r->como<58>()->protocolo, m.sefaz().protocolo_autorizacao(nfe.to_string()).value_or("?"));
    }
    {
      const auto r = trocar(c, pd::autorizar_nfce(empresa, base + 2), versao);
      ASSERT_TRUE(r && r->como<56>()) << (r ? r->tipo : 0);
      EXPECT_EQ(r->como<56>()->codigo_status, 100);
      EXPECT_EQ(r->como<56>()->chave_acesso, nfce);
      EXPECT_EQ(r->como<56>()->protocolo, m.sefaz().protocolo_autorizacao(nfce.to_string()).value_or("?"));
    }
    {
      const auto r = trocar(c, pd::autorizar_xml_nfe(empresa, base + 3), versao);
      ASSERT_TRUE(r && r->como<58>()) << (r ? r->tipo : 0);
      EXPECT_EQ(r->como<58>()->codigo_status, 100);
      EXPECT_EQ(r->como<58>()->chave_acesso, xml);
      EXPECT_EQ(r->como<58>()->protocolo, m.sefaz().protocolo_autorizacao(xml.to_string()).value_or("?"));
    }
    for (const auto& k : {nfe, nfce, xml}) {
      SCOPED_TRACE(k.to_string());
      EXPECT_EQ(recebidas(sefaz::servico::autorizacao, k.to_string()), 1u);
      const auto d = kanten::consulta::documento_de(
          trocar(c, nk::request::consultar_documento_eletronico{pd::cnpj(empresa), k}, versao), versao);
      ASSERT_TRUE(d.has_value());
      EXPECT_EQ(d->situacao, situacao::autorizado);
      EXPECT_EQ(d->protocolo_autorizacao, m.sefaz().protocolo_autorizacao(k.to_string()).value_or("?"));
    }

    {
      const auto r = trocar(c, pd::carta_correcao(empresa, nfe), versao);
      ASSERT_TRUE(r && r->como<64>()) << (r ? r->tipo : 0);
      EXPECT_EQ(r->tipo, 54);
      EXPECT_EQ(r->como<64>()->codigo_status, 135);
      EXPECT_EQ(recebidas(sefaz::servico::evento, nfe.to_string()), 1u);
    }
    {
      const auto r = trocar(c, pd::cancelar(empresa, nfe), versao);
      const auto* dados = como<res::cancelar_dados>(r);
      ASSERT_NE(dados, nullptr) << (r ? r->tipo : 0);
      EXPECT_EQ(r->tipo, 23);
      EXPECT_EQ(dados->codigo_status, 135);
      EXPECT_TRUE(m.sefaz().cancelada(nfe.to_string()));
      const auto d = kanten::consulta::documento_de(
          trocar(c, nk::request::consultar_documento_eletronico{pd::cnpj(empresa), nfe}, versao), versao);
      ASSERT_TRUE(d.has_value());
      EXPECT_EQ(d->situacao, situacao::cancelado);
    }
    {
      const auto r = trocar(c, pd::inutilizar(empresa, 800 + versao, 1, 5), versao);
      ASSERT_TRUE(r && r->como<91>()) << (r ? r->tipo : 0);
      EXPECT_EQ(r->como<91>()->texto.rfind("102 - ", 0), 0u) << r->como<91>()->texto;
      for (int n : {1, 3, 5}) EXPECT_TRUE(m.sefaz().inutilizada(empresa, 800 + versao, n)) << n;
    }

    // The archives, one per model, as GNU tar and as ZIP, hold the documents.
    struct arquivo {
      modelo modelo_;
      std::uint8_t compactacao;
      std::set<std::string> chaves;
    } arquivos[] = {{modelo::nfe, 1, {nfe.to_string(), xml.to_string()}},
                    {modelo::nfe, 3, {nfe.to_string(), xml.to_string()}},
                    {modelo::nfce, 3, {nfce.to_string()}}};
    for (const auto& a : arquivos) {
      SCOPED_TRACE(std::to_string(static_cast<int>(a.modelo_)) + (a.compactacao == 1 ? " tar" : " zip"));
      const auto r = trocar(c, pd::download(empresa, a.modelo_, a.compactacao), versao);
      ASSERT_TRUE(r && r->como<81>()) << (r ? r->tipo : 0);
      std::string erro;
      const auto membros = ler_arquivo(r->como<81>()->xml.to_string(), erro);
      EXPECT_EQ(erro, "");
      std::set<std::string> achadas;
      for (const auto& membro : membros) {
        EXPECT_EQ(membro.dados.rfind("<", 0), 0u) << membro.nome;
        for (const auto& k : {nfe, nfce, xml})
          if (membro.nome.find(k.to_string()) != std::string::npos) achadas.insert(k.to_string());
      }
      EXPECT_EQ(achadas, a.chaves);
    }

    {
      const auto r = trocar(c, nk::request::resolver_documento_eletronico{pd::cnpj(empresa), xml}, versao);
      const auto* dados = como<res::resolver_documento_eletronico_dados>(r);
      ASSERT_NE(dados, nullptr) << (r ? r->tipo : 0);
      EXPECT_EQ(r->tipo, 22);
      EXPECT_EQ(dados->chave_acesso, xml);
      EXPECT_EQ(dados->situacao, situacao::autorizado);
      EXPECT_EQ(dados->protocolo, m.sefaz().protocolo_autorizacao(xml.to_string()).value_or("?"));
      // Resolving an authorised document asks the double nothing new.
      EXPECT_EQ(recebidas(sefaz::servico::autorizacao, xml.to_string()), 1u);
    }
  }

  cancelamento::mundo& m = cancelamento::mundo::obter();
};

class estrada_e2e : public kanten_e2e, public testing::WithParamInterface<std::uint16_t> {};

// Register → authorise an NF-e and an NFC-e from data and an NF-e from XML →
// query them → correction letter → cancel → void → download → resolve.
TEST_P(estrada_e2e, cadastro_autorizacao_eventos_download_e_resolucao) {
  const auto versao = GetParam();
  const auto empresa = kanten::cnpj_valido(440000000000ULL + versao);

  servidor_tovra servidor;
  ASSERT_TRUE(servidor.iniciado()) << servidor.err();
  auto c = conectar(servidor.porta_kanten(), versao);

  kanten::esperar_status(trocar(c, pd::instalacao(empresa, 70 + versao, kanten::indice_de(versao) >= 1), versao), 34, 1,
                         "");
  estrada_principal(servidor, c, versao, empresa, 100 * versao);

  EXPECT_TRUE(servidor.rodando());
  const auto fim = servidor.parar();
  EXPECT_EQ(fim.exit_code, 0) << fim.err;
}

// The demonstration company registered exactly as scripts/run registers it
// (tovra-demo-empresa over the current gRPC API, the double's certificate),
// then the whole main road over kanten on it. A second registration, as a
// second scripts/run on the same database makes, is told apart from a
// failure and leaves the company working.
TEST_F(kanten_e2e, empresa_de_demonstracao_como_o_scripts_run_a_cadastra) {
  const auto versao = kanten::versao_mais_nova;
  const auto empresa = kanten::cnpj_valido(450000000000ULL);
  servidor_tovra servidor;
  ASSERT_TRUE(servidor.iniciado()) << servidor.err();
  const auto certificado = m.sefaz().emitir_certificado(empresa, "1234").pkcs12;
  const auto primeira = cadastrar_como_scripts_run(servidor.porta_grpc(), empresa, certificado);
  ASSERT_EQ(primeira.exit_code, 0) << primeira.err;
  EXPECT_EQ(primeira.out, "empresa " + empresa + " cadastrada\n");
  const auto segunda = cadastrar_como_scripts_run(servidor.porta_grpc(), empresa, certificado);
  EXPECT_EQ(segunda.exit_code, 3) << segunda.err;
  EXPECT_EQ(segunda.out, "empresa " + empresa + " já cadastrada; certificado e fuso horário atualizados\n");

  auto c = conectar(servidor.porta_kanten(), versao);
  estrada_principal(servidor, c, versao, empresa, 9100);
  EXPECT_TRUE(servidor.rodando());
  const auto fim = servidor.parar();
  EXPECT_EQ(fim.exit_code, 0) << fim.err;
}

INSTANTIATE_TEST_SUITE_P(versoes, estrada_e2e, testing::Values(kanten::versao_mais_antiga, kanten::versao_mais_nova),
                         [](const testing::TestParamInfo<std::uint16_t>& i) {
                           return "versao_" + std::to_string(i.param);
                         });

// A thousand connections open at once, each handshaken and each authorising
// one NFC-e of the world's company: every one answered authorised with its
// own key, and the double authorised each document once.
TEST_F(kanten_e2e, mil_conexoes_autorizando) {
  constexpr int total = 1000;
  constexpr std::uint32_t primeiro = 20000;
  const auto versao = kanten::versao_mais_nova;
  const std::string empresa = m.cnpj.to_string();
  // The thousand go to the double's one endpoint at once: it, and the
  // exchanges of all endpoints together, take them all.
  servidor_tovra servidor(opcoes_mil_envios());
  ASSERT_TRUE(servidor.iniciado()) << servidor.err();

  auto clientes = conectar_muitos(servidor.porta_kanten(), total, versao);
  ASSERT_FALSE(HasFailure());
  enviar_autorizacoes(clientes, 0, total, empresa, primeiro, versao);
  ASSERT_FALSE(HasFailure());
  int autorizadas = 0;
  for (int i = 0; i < total; ++i) {
    const auto r = ler_resposta(clientes[i], versao, milliseconds(60000));
    ASSERT_TRUE(r && r->como<56>()) << i << " " << kanten::descrever(r) << "\n"
                                    << linhas_com(servidor.err(),
                                                  pd::chave(empresa, modelo::nfce, primeiro + i).to_string())
                                    << linhas_com(servidor.err(), "[error]");
    EXPECT_EQ(r->como<56>()->chave_acesso, pd::chave(empresa, modelo::nfce, primeiro + i)) << i;
    if (r->como<56>()->codigo_status == 100) ++autorizadas;
  }
  EXPECT_EQ(autorizadas, total);
  // The documents' Id attributes in the authorisation requests the double received.
  std::map<std::string, int> no_duplo;
  for (const auto& r : m.sefaz().requisicoes()) {
    if (r.servico != sefaz::servico::autorizacao) continue;
    for (auto p = r.conteudo.find("Id=\"NFe"); p != std::string::npos; p = r.conteudo.find("Id=\"NFe", p + 1))
      ++no_duplo[r.conteudo.substr(p + 7, 44)];
  }
  for (int i = 0; i < total; ++i) {
    const auto k = pd::chave(empresa, modelo::nfce, primeiro + i).to_string();
    EXPECT_EQ(no_duplo[k], 1) << k;
    EXPECT_TRUE(m.sefaz().protocolo_autorizacao(k).has_value()) << k;
  }
  EXPECT_TRUE(servidor.rodando());
  const auto fim = servidor.parar();
  EXPECT_EQ(fim.exit_code, 0) << fim.err;
}

}  // namespace
}  // namespace tovra::test::sistema
