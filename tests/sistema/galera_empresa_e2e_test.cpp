#include <gtest/gtest.h>

#include <barrier>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cliente_e2e.h"
#include "galera_cluster.h"
#include "mundo.h"
#include "pedidos.h"
#include "servidor_tovra.h"
#include "support/mariadb.h"
#include "tovra/grpc/service/empresa.grpc.pb.h"

// Registrations of one new company and changes of one company sent at once
// through two servers on two nodes of the cluster, where row locks do not
// reach across nodes and the second commit meets the first in
// certification: the company stored once, every change stored, and no
// client answered with the conflict.
namespace tovra::test::cancelamento {
namespace {

namespace req = tovra::grpc::request::empresa;
namespace resp = tovra::grpc::response::empresa;
namespace gdata = tovra::grpc::data;
using Empresa = tovra::grpc::service::Empresa::Stub;
using namespace std::chrono_literals;
using sistema::chamar;

const std::string senha = "1234";

// A run's number for each run of a test in one program (--gtest_repeat),
// so that its companies are new to the cluster.
int nova_execucao() {
  static int execucoes = 0;
  return ++execucoes;
}

req::Cadastrar pedido_cadastro(const std::string& cnpj, std::uint32_t grupo, const std::string& certificado) {
  req::Cadastrar c;
  c.set_cnpj(cnpj);
  c.set_razao_social("Empresa Galera Ltda");
  c.set_uf("SP");
  c.set_codigo_grupo(grupo);
  c.set_nome_grupo("Grupo " + std::to_string(grupo));
  c.set_fuso(-10800);
  c.set_senha_certificado(senha);
  c.set_certificado(certificado);
  return c;
}

// Two servers on nodes 1 and 2, a connection to each node with the world's
// database selected, and the rounds' clock and the nodes' counters.
class galera_empresa_e2e : public testing::Test {
 protected:
  void SetUp() override {
    if (!motivo_sem_cluster().empty()) GTEST_SKIP() << motivo_sem_cluster();
    servidores_.emplace();
    ASSERT_TRUE(servidores_->iniciados()) << servidores_->err();
    auto [a, b] = servidores_->ambos();
    portas_[0] = a.porta_grpc();
    portas_[1] = b.porta_grpc();
    for (int no = 1; no <= 3; ++no) nos_.push_back(conectar_no(no, mundo::obter().base_principal().name()));
  }
  void TearDown() override {
    if (!servidores_ || !servidores_->iniciados()) return;
    auto ambos = servidores_->ambos();
    EXPECT_EQ(sistema::parar_todos({&ambos.first, &ambos.second}), "");
  }

  // The rounds start: the clock and the counters.
  void comecar() {
    antes_[0] = ler_contadores(1);
    antes_[1] = ler_contadores(2);
    inicio_ = std::chrono::steady_clock::now();
  }
  // The rounds end: their seconds; the counters are read for imprimir().
  long long terminar() {
    depois_[0] = ler_contadores(1);
    depois_[1] = ler_contadores(2);
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - inicio_).count();
  }
  void imprimir(const char* titulo) const { imprimir_contadores(titulo, antes_, depois_); }

  std::optional<servidores_dois_nos> servidores_;
  std::uint16_t portas_[2] = {0, 0};
  std::vector<mysql_ptr> nos_;

 private:
  contadores_wsrep antes_[2], depois_[2];
  std::chrono::steady_clock::time_point inicio_;
};

// Per round, one new company registered by four clients through each server
// at once, released by one barrier; even rounds join the world's group 1,
// odd ones create a group all eight try to create. Each client is answered
// either that it registered or "A empresa já está cadastrada", one of them
// the first, and every node holds the company, its certificate and its
// group once.
TEST_F(galera_empresa_e2e, cadastros_de_uma_empresa_por_dois_nos_cadastram_uma_vez) {
  mundo& m = mundo::obter();
  const int execucao = nova_execucao();
  // 800 by default, about 20 s.
  const std::size_t rodadas = contagem_pedida("TOVRA_GALERA_EMPRESA_CADASTROS", 800, 9999);
  constexpr int por_servidor = 4;
  comecar();
  std::map<std::string, std::size_t> respostas;
  std::size_t rodadas_erradas = 0, linhas_erradas = 0, chamadas = 0;
  std::vector<std::string> exemplos;
  for (std::size_t rodada = 0; rodada < rodadas; ++rodada) {
    char raiz[16];
    std::snprintf(raiz, sizeof raiz, "77%03d%04d001", execucao % 1000, static_cast<int>(rodada % 10000));
    const std::string cnpj = pedidos::cnpj_com_digitos(raiz);
    const std::uint32_t grupo =
        rodada % 2 == 0 ? 1u : static_cast<std::uint32_t>(600000 + (execucao % 100) * 10000 + rodada);
    const auto pedido = pedido_cadastro(cnpj, grupo, m.sefaz().emitir_certificado(cnpj, senha).pkcs12);
    std::barrier<> partida(2 * por_servidor);
    std::vector<std::string> textos(2 * por_servidor);
    std::vector<std::thread> clientes;
    for (int i = 0; i < 2 * por_servidor; ++i) {
      clientes.emplace_back([&, i] {
        partida.arrive_and_wait();
        resp::Cadastrar r;
        const auto st = chamar(portas_[i % 2], &Empresa::Cadastrar, pedido, r, 60s);
        textos[static_cast<std::size_t>(i)] = st.ok() ? "OK" : st.error_message();
      });
    }
    for (auto& t : clientes) t.join();
    std::size_t feitos = 0, outros = 0;
    for (const auto& t : textos) {
      ++respostas[t];
      feitos += t == "OK";
      outros += t != "OK" && t != "A empresa já está cadastrada";
    }
    chamadas += textos.size();
    if (feitos != 1 || outros != 0) {
      ++rodadas_erradas;
      if (exemplos.size() < 10)
        exemplos.push_back("round " + std::to_string(rodada) + ": " + std::to_string(feitos) + " registered, " +
                           std::to_string(outros) + " other answers");
    }
    const std::string onde = "e.cnpj = '" + cnpj + "'";
    const std::string consulta =
        "SELECT CONCAT((SELECT COUNT(*) FROM empresa e WHERE " + onde +
        "), ' ', (SELECT COUNT(*) FROM certificado t JOIN empresa e ON e.id = t.idempresa WHERE " + onde +
        "), ' ', (SELECT COUNT(*) FROM grupo WHERE codigo = " + std::to_string(grupo) +
        "), ' ', (SELECT g.codigo FROM grupo g JOIN empresa e ON e.idgrupo = g.id WHERE " + onde + "))";
    for (std::size_t no = 0; no < nos_.size(); ++no) {
      const std::string guardado = test::query_value(nos_[no].get(), consulta);
      if (guardado == "1 1 1 " + std::to_string(grupo)) continue;
      ++linhas_erradas;
      if (exemplos.size() < 10)
        exemplos.push_back("round " + std::to_string(rodada) + ", node " + std::to_string(no + 1) +
                           ": companies, certificates, groups, the company's group: " + guardado);
    }
  }
  const long long segundos = terminar();
  std::printf(
      "galera, registrations: %zu rounds in %lld s, %zu calls, %zu rounds answered wrong, %zu nodes' rows "
      "wrong%s\n",
      rodadas, segundos, chamadas, rodadas_erradas, linhas_erradas, resumo(respostas).c_str());
  imprimir("galera, registrations");
  for (const auto& e : exemplos) std::printf("  %s\n", e.c_str());
  EXPECT_EQ(rodadas_erradas, 0u) << resumo(respostas);
  EXPECT_EQ(linhas_erradas, 0u);
}

// One change of a company, its call for the round's values, and the
// columns it leaves with the values stored.
struct mudanca {
  const char* nome;
  std::function<::grpc::Status(std::uint16_t, const std::string&, std::size_t)> chamar;
  std::vector<const char*> colunas;  // table.column
  std::function<std::vector<std::string>(std::size_t)> valores;
};

const std::vector<mudanca>& mudancas() {
  static const std::vector<mudanca> lista{
      {"environment",
       [](std::uint16_t p, const std::string& cnpj, std::size_t r) {
         req::MudarAmbiente a;
         a.set_cnpj(cnpj);
         a.set_ambiente(r % 2 == 0 ? req::MudarAmbiente::AMBIENTE_PRODUCAO : req::MudarAmbiente::AMBIENTE_HOMOLOGACAO);
         resp::MudarAmbiente out;
         return chamar(p, &Empresa::MudarAmbiente, a, out);
       },
       // Stored codes: production 1, homologation 2.
       {"configuracao.ambiente"},
       [](std::size_t r) { return std::vector<std::string>{r % 2 == 0 ? "1" : "2"}; }},
      {"emission mode",
       [](std::uint16_t p, const std::string& cnpj, std::size_t r) {
         req::AlterarModoEmissao a;
         a.set_cnpj(cnpj);
         a.set_tipo_emissao(r % 2 == 0 ? gdata::TIPOEMISSAO_CONTINGENCIA_SVCAN : gdata::TIPOEMISSAO_NORMAL);
         resp::AlterarModoEmissao out;
         return chamar(p, &Empresa::AlterarModoEmissao, a, out);
       },
       // SVC-AN 6, normal 1.
       {"configuracao.modo_emissao"},
       [](std::size_t r) { return std::vector<std::string>{r % 2 == 0 ? "6" : "1"}; }},
      {"company data",
       [](std::uint16_t p, const std::string& cnpj, std::size_t r) {
         req::AlterarInformacoesEmpresa a;
         a.set_cnpj(cnpj);
         a.set_razao_social("Empresa Galera " + std::to_string(r));
         a.set_email("rodada" + std::to_string(r) + "@galera.com.br");
         resp::AlterarInformacoesEmpresa out;
         return chamar(p, &Empresa::AlterarInformacoesEmpresa, a, out);
       },
       {"empresa.razao_social", "empresa.email"},
       [](std::size_t r) {
         return std::vector<std::string>{"Empresa Galera " + std::to_string(r),
                                         "rodada" + std::to_string(r) + "@galera.com.br"};
       }},
      {"time zone",
       [](std::uint16_t p, const std::string& cnpj, std::size_t r) {
         req::AlterarConfiguracoesGerais a;
         a.set_cnpj(cnpj);
         a.set_versao_documento(gdata::VERSAO_4_00);
         a.set_fuso(-3600 * static_cast<int>(2 + r % 3));
         resp::AlterarConfiguracoesGerais out;
         return chamar(p, &Empresa::AlterarConfiguracoesGerais, a, out);
       },
       // Version 4.00 is stored as 2.
       {"configuracao.fuso_horario", "configuracao.versao_documento"},
       [](std::size_t r) {
         return std::vector<std::string>{std::to_string(-3600 * static_cast<int>(2 + r % 3)), "2"};
       }},
  };
  return lista;
}

// Per round, the four changes above of one company at once, each sent by
// two clients through one server, released by one barrier: in the first
// two of every four rounds the environment and the emission mode through
// one server and the data and the time zone through the other, in the
// other two the environment and the time zone through one and the rest
// through the other, the servers swapped every other round, so that the
// changes of the configuration row meet across nodes in every pairing.
// Every call answered OK, and every node holds every change's columns with
// the round's values, each unlike the round before.
TEST_F(galera_empresa_e2e, alteracoes_de_uma_empresa_por_dois_nos_ficam_todas) {
  mundo& m = mundo::obter();
  char raiz[16];
  std::snprintf(raiz, sizeof raiz, "78%03d9990001", nova_execucao() % 1000);
  const std::string cnpj = pedidos::cnpj_com_digitos(raiz);
  {
    resp::Cadastrar r;
    const auto st = chamar(portas_[0], &Empresa::Cadastrar,
                           pedido_cadastro(cnpj, 1, m.sefaz().emitir_certificado(cnpj, senha).pkcs12), r, 60s);
    ASSERT_TRUE(st.ok()) << st.error_message();
  }
  const std::string id = test::query_value(nos_[0].get(), "SELECT id FROM empresa WHERE cnpj = '" + cnpj + "'");
  ASSERT_FALSE(id.empty());
  const auto& lista = mudancas();
  // Every change's columns, one a line.
  std::string colunas;
  for (const auto& mud : lista) {
    for (const char* c : mud.colunas) colunas += std::string(colunas.empty() ? "" : ", ") + c;
  }
  const std::string consulta = "SELECT CONCAT_WS('\\n', " + colunas +
                               ") FROM empresa JOIN configuracao ON configuracao.idempresa = empresa.id WHERE "
                               "empresa.id = " +
                               id;
  // The server of each change (environment, emission mode, data, time zone)
  // in the rounds of each kind, before the swap.
  constexpr int servidor_de[2][4] = {{0, 0, 1, 1}, {0, 1, 1, 0}};
  constexpr int por_mudanca = 2;
  // 2,500 by default, about half a minute.
  const std::size_t rodadas = contagem_pedida("TOVRA_GALERA_EMPRESA_ALTERACOES", 2500, 100'000);
  comecar();
  std::map<std::string, std::size_t> falhas;
  std::size_t chamadas = 0, rodadas_com_falha = 0, perdidas = 0;
  std::vector<std::string> exemplos;
  for (std::size_t rodada = 0; rodada < rodadas; ++rodada) {
    const int tipo = static_cast<int>(rodada / 2 % 2), troca = static_cast<int>(rodada % 2);
    std::barrier<> partida(static_cast<std::ptrdiff_t>(lista.size() * por_mudanca));
    std::mutex trava;
    std::size_t falhas_rodada = 0;
    std::vector<std::thread> clientes;
    for (std::size_t c = 0; c < lista.size(); ++c) {
      for (int i = 0; i < por_mudanca; ++i) {
        clientes.emplace_back([&, c] {
          partida.arrive_and_wait();
          const auto st = lista[c].chamar(portas_[servidor_de[tipo][c] ^ troca], cnpj, rodada);
          std::lock_guard<std::mutex> g(trava);
          if (st.ok()) return;
          ++falhas_rodada;
          ++falhas[std::string(lista[c].nome) + ": " + st.error_message()];
        });
      }
    }
    for (auto& t : clientes) t.join();
    chamadas += clientes.size();
    rodadas_com_falha += falhas_rodada > 0;
    for (std::size_t no = 0; no < nos_.size(); ++no) {
      std::istringstream guardado(test::query_value(nos_[no].get(), consulta));
      for (const auto& mud : lista) {
        const auto valores = mud.valores(rodada);
        for (std::size_t k = 0; k < mud.colunas.size(); ++k) {
          std::string valor;
          std::getline(guardado, valor);
          if (valor == valores[k]) continue;
          ++perdidas;
          if (exemplos.size() < 10)
            exemplos.push_back("round " + std::to_string(rodada) + ", node " + std::to_string(no + 1) + ": " +
                               mud.nome + ": " + mud.colunas[k] + " " + valor + ", sent " + valores[k]);
        }
      }
    }
  }
  const long long segundos = terminar();
  std::printf(
      "galera, changes: %zu rounds in %lld s, %zu calls, %zu rounds with failed calls, %zu nodes' columns "
      "not as sent%s\n",
      rodadas, segundos, chamadas, rodadas_com_falha, perdidas, resumo(falhas).c_str());
  imprimir("galera, changes");
  for (const auto& e : exemplos) std::printf("  %s\n", e.c_str());
  EXPECT_EQ(rodadas_com_falha, 0u) << resumo(falhas);
  EXPECT_EQ(perdidas, 0u);
}

}  // namespace
}  // namespace tovra::test::cancelamento
