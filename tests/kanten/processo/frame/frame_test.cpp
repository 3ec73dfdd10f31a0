// The process frame through the real server and client, with processes of
// the test's own on the voiding request: the respond step's choice, the
// failure text, the error list, a process that fails before its answer, an
// answer that cannot be written, a situation outside its table and an
// answer held for the refusals' pace.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>
#include <utility>

#include "app/servico/status/geral_result_category.h"
#include "kanten/connection.h"
#include "kanten/processo/detail.h"
#include "kanten/processo/frame.h"
#include "kanten/processo/mundo.h"
#include "kanten/processo/respostas.h"
#include "support/falhas_do_banco.h"
#include "velk/core/converter_result_category.h"
#include "velk/log/backend.h"
#include "velk/log/capturing.h"
#include "velk/log/rules.h"

namespace tovra::test::kanten {
namespace {

namespace ap = tovra::app::kanten::processo;
namespace geral = tovra::app::servico::status;
using velk::core::v6::result::stack;

stack item(int codigo, std::vector<std::pair<std::string, std::string>> argumentos) {
  stack s;
  auto& it = s.push_item(geral::geral_result_category::instance(), codigo);
  for (const auto& [n, v] : argumentos) it.set_argument(n, v);
  return s;
}

TEST(kanten_frame, texto_de_falha) {
  struct caso {
    const char* nome;
    stack s;
    std::string texto;
  };
  const std::string m10 = geral::geral_result_category::instance().message(10);
  const std::string m12 = geral::geral_result_category::instance().message(12);
  stack outra;
  outra.push_item(velk::core::v6::converter_result_category::instance(), 2)
      .set_argument("receita_codigo_status", "204");
  const caso casos[] = {
      {"rejection",
       item(10, {{"receita_codigo_status", "204"}, {"receita_motivo", "Duplicidade"}, {"codigo_erro_interno", "57"}}),
       "204 - Duplicidade"},
      {"rejection without reason", item(10, {{"receita_codigo_status", "204"}, {"codigo_erro_interno", "57"}}),
       m10 + " (57)"},
      {"code 10 of another category", std::move(outra),
       velk::core::v6::converter_result_category::instance().message(2)},
      {"internal code", item(12, {{"campo", "x"}, {"codigo_erro_interno", "57"}}), m12 + " (57)"},
      {"empty internal code", item(12, {{"codigo_erro_interno", ""}}), m12},
      {"empty stack", stack(), ""},
  };
  for (const auto& c : casos) EXPECT_EQ(ap::detail::obter_texto_falha(c.s), c.texto) << c.nome;

  // Only the first item of the iteration counts.
  auto duas = item(12, {});
  duas.push_item(geral::geral_result_category::instance(), 10).set_argument("receita_codigo_status", "1");
  EXPECT_EQ(ap::detail::obter_texto_falha(duas), m10);
}

// The database's own report of a failure reaches no client: neither the
// failure text nor any item of the error list, message or argument, carries
// it; each item is told as the front ends tell it.
TEST(kanten_frame, relato_do_banco_fica_no_log) {
  for (const auto& f : tovra::test::falhas_do_banco()) {
    SCOPED_TRACE(f.nome);
    const std::string texto = ap::detail::obter_texto_falha(f.pilha);
    EXPECT_EQ(texto, f.relatado);
    const auto lista = ap::detail::montar_lista_erros(f.pilha, texto);
    ASSERT_EQ(lista.erros.size(), f.pilha.size());
    EXPECT_EQ(lista.erros.front().mensagem, f.relatado);
    std::string tudo = lista.texto;
    for (const auto& e : lista.erros) {
      tudo += " " + e.mensagem;
      for (const auto& [nome, valor] : e.argumentos) tudo += " " + nome + "=" + valor;
    }
    for (const auto& t : tovra::test::textos_do_banco()) EXPECT_EQ(tudo.find(t), std::string::npos) << tudo;
  }
}

TEST(kanten_frame, situacao_kanten) {
  for (std::uint32_t i = 0; i < 9; ++i) {
    stack s;
    const auto v = ap::obter_enum_situacao_kanten(1u << i, s);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(static_cast<std::uint32_t>(*v), i);
    EXPECT_FALSE(s.failed());
  }
  for (std::uint32_t fora : {0u, 3u, 512u, 0xffffffffu}) {
    stack s;
    EXPECT_FALSE(ap::obter_enum_situacao_kanten(fora, s).has_value()) << fora;
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s.get_category(), ap::processo_result_category::instance());
    EXPECT_EQ(s.get_argument_range().front().get_value(), std::to_string(fora));
  }
}

// What the test process does, chosen by the request's series.
enum comportamento : std::uint32_t {
  falha_de_tres_itens = 1,
  sem_memoria = 2,
  lanca_depois_de_responder = 3,
  resposta_que_nao_se_escreve = 4,
  situacao_fora_da_tabela = 5,
  pilha_vazia = 6,
  texto_proprio = 7,
  resposta_no_ritmo = 8,
};

// How long `resposta_no_ritmo` holds its answer.
std::atomic<int> atraso_da_resposta_ms{0};

class processo_de_teste : public ap::base {
 public:
  using requisicao = nk::request::inutilizacao;
  using resposta_falha = nk::response::inutilizacao;
  static constexpr std::int32_t codigo_falha = 4;
  using base::base;

  void executar(const requisicao& r) {
    const auto status = ap::detail::registro_de_status<nk::response::inutilizacao>(4, "falha do processo");
    switch (r.serie) {
      case falha_de_tres_itens: {
        stack s;
        s.push_item(geral::geral_result_category::instance(), 11);
        s.push_item(geral::geral_result_category::instance(), 12).set_argument("campo", "modelo");
        s.push_item(geral::geral_result_category::instance(), 13).set_argument("chave", "k");
        ap::detail::responder_inutilizacao(conexao_, status, s, "");
        return;
      }
      case sem_memoria:
        throw std::bad_alloc();
      case lanca_depois_de_responder:
        ap::detail::responder_inutilizacao(conexao_, status, stack(), "");
        throw std::runtime_error("depois da resposta");
      case resposta_que_nao_se_escreve: {
        // A document without its authorisation date has no form on the wire.
        nk::response::conectar_print_service_dados lote;
        lote.documento_eletronico_printer.emplace_back();
        ap::detail::enviar_conectar_print_service_dados(conexao_, std::move(lote));
        return;
      }
      case situacao_fora_da_tabela: {
        stack s;
        if (!ap::obter_enum_situacao_kanten(6u, s)) {
          const auto texto = ap::detail::obter_texto_falha(s);
          ap::detail::responder_inutilizacao(
              conexao_, ap::detail::registro_de_status<nk::response::inutilizacao>(4, texto), s, texto);
        }
        return;
      }
      case pilha_vazia:
        ap::detail::responder_inutilizacao(conexao_, status, stack(), "ignorado");
        return;
      case texto_proprio:
        ap::detail::responder_inutilizacao(conexao_, status, item(12, {}), "texto dado");
        return;
      case resposta_no_ritmo: {
        // As a door's refusal while the processors are saturated.
        const auto anterior =
            std::exchange(ap::detail::atraso_corrente(), std::chrono::milliseconds(atraso_da_resposta_ms.load()));
        ap::detail::responder_inutilizacao(conexao_, status, stack(), "");
        ap::detail::atraso_corrente() = anterior;
        return;
      }
    }
  }
};

nk::message pedido_de(std::uint32_t serie) {
  nk::request::inutilizacao r;
  r.cnpj = velk::erp::v10::cnpj::from_string("11222333000181").value();
  r.serie = serie;
  return nk::message(std::in_place_index<38>, r);
}

class kanten_frame_servidor : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ap::registrar<processo_de_teste>();
    servidor = new servidor_kanten(2);
  }
  static void TearDownTestSuite() {
    delete servidor;
    servidor = nullptr;
  }
  void SetUp() override {
    stack s;
    velk::log::v6::set_backend(velk::log::v6::backend::capturing, true, s);
    velk::log::v6::set_default_level(velk::log::v6::level::debug);
    velk::log::v6::capturing::clear();
  }
  void TearDown() override {
    stack s;
    velk::log::v6::set_backend(velk::log::v6::backend::capturing, false, s);
    velk::log::v6::reset_rules();
  }
  // Whether the line was logged within 5 s: a failure's line is written
  // after its answer went out, so the client may have the answer first.
  static bool registrado(std::string_view mensagem) {
    const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      for (const auto& r : velk::log::v6::capturing::get_records())
        if (r.message.find(mensagem) != std::string::npos) return true;
      if (std::chrono::steady_clock::now() >= fim) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  static servidor_kanten* servidor;
};

servidor_kanten* kanten_frame_servidor::servidor = nullptr;

std::string status_26(int byte, const std::string& texto) {
  return kanten_client::enquadrar(26, std::string(1, static_cast<char>(byte)) + kanten_client::texto(texto));
}

// The error list only from index 23 to 32, in the stack's order, with the
// given text or else the failure text.
TEST_F(kanten_frame_servidor, lista_de_erros_por_versao) {
  for (const std::uint16_t versao : std::initializer_list<std::uint16_t>{1, 24, 25, 34}) {
    SCOPED_TRACE(versao);
    auto c = servidor->conectar(versao);
    ASSERT_TRUE(c.enviar(pedido(pedido_de(falha_de_tres_itens), versao)));
    if (indice_de(versao) < 23) {
      const auto esperado = status_26(5, "falha do processo");
      EXPECT_EQ(c.ler(esperado.size()), esperado);
    } else {
      const auto r = ler_resposta(c, versao);
      ASSERT_TRUE(r && r->como<84>());
      const auto& lista = *r->como<84>();
      EXPECT_EQ(lista.texto, geral::geral_result_category::instance().message(13));
      using args = std::vector<std::pair<std::string, std::string>>;
      const auto& g = geral::geral_result_category::instance();
      EXPECT_EQ(entradas(lista), (std::vector<std::pair<std::string, args>>{
                                     {g.message(13), {{"chave", "k"}}},
                                     {g.message(12), {{"campo", "modelo"}}},
                                     {g.message(11), {}},
                                 }));
    }
    // An empty stack sends the record, whatever the version.
    ASSERT_TRUE(c.enviar(pedido(pedido_de(pilha_vazia), versao)));
    const auto esperado = status_26(5, "falha do processo");
    EXPECT_EQ(c.ler(esperado.size()), esperado);
    // A text of the caller's heads the list.
    const auto r = trocar(c, pedido_de(texto_proprio), versao);
    ASSERT_TRUE(r.has_value());
    if (indice_de(versao) >= 23) {
      ASSERT_NE(r->como<84>(), nullptr);
      EXPECT_EQ(r->como<84>()->texto, "texto dado");
    } else {
      EXPECT_EQ(r->tipo, 26);
    }
  }
}

// Nothing escapes a process: it answers its failure, logs it, and the
// connection goes on.
TEST_F(kanten_frame_servidor, processo_que_falha_responde_e_continua) {
  const std::string texto = ap::processo_result_category::instance().message(3);
  for (const std::uint16_t versao : std::initializer_list<std::uint16_t>{24, 25}) {
    SCOPED_TRACE(versao);
    auto c = servidor->conectar(versao);
    const auto r = trocar(c, pedido_de(sem_memoria), versao);
    ASSERT_TRUE(r.has_value());
    if (indice_de(versao) < 23) {
      EXPECT_EQ(r->tipo, 26);
      ASSERT_NE(r->como<91>(), nullptr);
      EXPECT_EQ(r->como<91>()->texto, texto);
      EXPECT_EQ(r->corpo.substr(0, 1), std::string(1, '\x05'));
    } else {
      ASSERT_NE(r->como<84>(), nullptr);
      EXPECT_EQ(r->como<84>()->texto, texto);
    }
    EXPECT_TRUE(registrado("Falha ao executar o processo da requisição"));
    // Thrown after its answer: that answer alone, and the next request is served.
    const auto depois = trocar(c, pedido_de(lanca_depois_de_responder), versao);
    ASSERT_TRUE(depois && depois->como<91>());
    EXPECT_EQ(depois->como<91>()->texto, "falha do processo");
    const auto seguinte = trocar(c, pedido_de(pilha_vazia), versao);
    ASSERT_TRUE(seguinte && seguinte->como<91>());
  }
}

// An answer the writer cannot write is replaced by the process's failure
// (only the oldest versions have a record that cannot be written; above them
// only a record larger than a message, which the substitute of index 23 to 32
// replaces with the error list).
TEST_F(kanten_frame_servidor, resposta_que_nao_se_escreve) {
  const std::string texto = ap::processo_result_category::instance().message(4);
  const auto lista = ap::detail::substituta_de<processo_de_teste>(23);
  ASSERT_TRUE(lista.has_value());
  EXPECT_EQ(lista->index(), 84u);
  EXPECT_EQ(std::get<84>(lista->base()).texto, texto);
  const auto status = ap::detail::substituta_de<processo_de_teste>(22);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(std::get<91>(status->base()).status, 4);
  for (const std::uint16_t versao : std::initializer_list<std::uint16_t>{1, 2}) {
    SCOPED_TRACE(versao);
    auto c = servidor->conectar(versao);
    const auto r = trocar(c, pedido_de(resposta_que_nao_se_escreve), versao);
    ASSERT_TRUE(r.has_value());
    if (indice_de(versao) < 23) {
      EXPECT_EQ(r->tipo, 26);
      ASSERT_NE(r->como<91>(), nullptr);
      EXPECT_EQ(r->como<91>()->texto, texto);
    } else {
      ASSERT_NE(r->como<84>(), nullptr);
      EXPECT_EQ(r->como<84>()->texto, texto);
    }
    EXPECT_TRUE(registrado("Não foi possível escrever a resposta"));
    EXPECT_TRUE(trocar(c, pedido_de(pilha_vazia), versao).has_value());
  }
}

// A situation outside the table is the process's failure with one item, and
// an error line; the server goes on.
TEST_F(kanten_frame_servidor, situacao_fora_da_tabela_responde_a_falha) {
  const std::string texto = ap::processo_result_category::instance().message(1);
  {
    auto c = servidor->conectar(24);
    const auto esperado = status_26(5, texto);
    ASSERT_TRUE(c.enviar(pedido(pedido_de(situacao_fora_da_tabela), 24)));
    EXPECT_EQ(c.ler(esperado.size()), esperado);
  }
  auto c = servidor->conectar(34);
  const auto r = trocar(c, pedido_de(situacao_fora_da_tabela), 34);
  ASSERT_TRUE(r && r->como<84>());
  EXPECT_EQ(r->como<84>()->texto, texto);
  using args = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(entradas(*r->como<84>()), (std::vector<std::pair<std::string, args>>{{texto, {{"situacao", "6"}}}}));
  EXPECT_TRUE(registrado("Situação de documento fora da tabela do protocolo"));
}

// An answer held for the refusals' pace goes out after its delay, and the
// connection goes on; the close sends the ones still held at once; a runner
// stopped first ends their connections, so that no client waits for nothing.
TEST_F(kanten_frame_servidor, resposta_no_ritmo_das_recusas) {
  using std::chrono::milliseconds;
  constexpr std::uint16_t versao = 34;
  auto c = servidor->conectar(versao);
  atraso_da_resposta_ms = 300;
  const auto inicio = std::chrono::steady_clock::now();
  auto r = trocar(c, pedido_de(resposta_no_ritmo), versao);
  ASSERT_TRUE(r && r->como<91>());
  EXPECT_EQ(r->como<91>()->texto, "falha do processo");
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, milliseconds(300));
  EXPECT_TRUE(trocar(c, pedido_de(pilha_vazia), versao).has_value());

  atraso_da_resposta_ms = 600000;
  ASSERT_TRUE(c.enviar(pedido(pedido_de(resposta_no_ritmo), versao)));
  EXPECT_FALSE(ler_resposta(c, versao, milliseconds(300)).has_value());
  ap::enviar_recusas_adiadas();
  r = ler_resposta(c, versao, milliseconds(30000));
  ASSERT_TRUE(r && r->como<91>());
  EXPECT_TRUE(trocar(c, pedido_de(pilha_vazia), versao).has_value());

  auto proprio = std::make_unique<servidor_kanten>(2);
  auto d = proprio->conectar(versao);
  ASSERT_TRUE(d.enviar(pedido(pedido_de(resposta_no_ritmo), versao)));
  EXPECT_FALSE(ler_resposta(d, versao, milliseconds(300)).has_value());
  proprio.reset();
  EXPECT_TRUE(d.fechado_pelo_servidor(milliseconds(30000)));
  atraso_da_resposta_ms = 0;
}

}  // namespace
}  // namespace tovra::test::kanten

namespace {

// After the start-up's registration every request the server decodes has its
// process, but for the ones read and deliberately left unanswered.
TEST(registro_processos, toda_requisicao_tem_o_seu_processo) {
  tovra::app::kanten::processo::registrar_processos();
  for (std::size_t alternativa = 0; alternativa < tovra::network::kanten::primeira_resposta; ++alternativa) {
    SCOPED_TRACE(alternativa);
    EXPECT_NE(tovra::app::kanten::connection::processo_registrado(alternativa),
              tovra::app::kanten::connection::lida_sem_processo(alternativa));
  }
}

}  // namespace
