#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/servico/status/autorizacao_result_category.h"
#include "app/servico/status/cancelamento_result_category.h"
#include "app/servico/status/configurar_backup_result_category.h"
#include "app/servico/status/downloadxml_result_category.h"
#include "app/servico/status/evento_result_category.h"
#include "app/servico/status/geral_result_category.h"
#include "app/servico/status/impressao_result_category.h"
#include "app/servico/status/empresa_result_category.h"
#include "app/servico/status/instalacao_result_category.h"
#include "app/servico/status/inutilizacao_result_category.h"
#include "app/servico/status/item_relatado.h"
#include "velk/xml/result_category.h"
#include "app/servico/status/recuperar_xml_result_category.h"
#include "app/servico/status/resolver_result_category.h"
#include "app/status/authenticator_result_category.h"
#include "app/status/consultar_result_category.h"
#include "app/status/geral_result_category.h"
#include "app/util/util_result_category.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/result_category.h"
#include "velk/erp/fiscal/tipo_emissao.h"
#include "velk/log/level.h"

namespace result = velk::core::v6::result;
namespace sv = tovra::app::servico::status;
namespace st = tovra::app::status;

namespace {

using argumentos = std::vector<std::pair<std::string, std::string>>;

argumentos de(const result::stack::item& item) {
  argumentos saida;
  for (const auto& a : item.get_arguments()) saida.emplace_back(a.get_name(), a.get_value());
  return saida;
}

struct mensagem {
  int codigo;
  const char* texto;
};

struct categoria_esperada {
  const result::category* categoria;
  const char* id;
  std::vector<mensagem> mensagens;
  std::vector<int> sem_mensagem;
};

const velk::erp::v10::cnpj empresa = velk::erp::v10::cnpj::from_string("11222333000181").value();

velk::erp::v10::erfb::chave_acesso chave_exemplo() {
  const std::string base = "3524011122233300018155001000000001100000001";
  const int digito = velk::erp::v10::erfb::chave_acesso::calcular_digito(base);
  return velk::erp::v10::erfb::chave_acesso::from_string(base + std::to_string(digito)).value();
}

std::string texto_chave() {
  std::string texto;
  velk::core::v6::to_text(chave_exemplo(), texto);
  return texto;
}

const std::vector<categoria_esperada>& categorias() {
  static const std::vector<categoria_esperada> lista{
      {&sv::autorizacao_result_category::instance(),
       "tovra-app-servico-autorizacao",
       {{1, "O XML informado não é valido"},
        {4, "A resposta retornada pela receita possui chave diferente do esperado"},
        {5, "Erro ao construir XML de requisição"},
        {10, "A versão de layout não permitida"},
        {12, "QR Code não disponível para versão do documento"},
        {13, "A chave de acesso da requisição difere da chave de acesso do XML"},
        {14, "A série da requisição difere da série do XML"},
        {15, "O número da requisição difere do número do XML"},
        {16, "O código numérico da requisição difere do código numérico do XML"},
        {17, "A data de emissão da requisição difere da data de emissão do XML"},
        {18, "O XML de distribuição da nota autorizada ainda não foi gravado; recupere o XML da nota em instantes"}},
       {0, 19, -1}},
      {&sv::cancelamento_result_category::instance(),
       "tovra-app-servico-cancelamento",
       {{1, "Prazo de cancelamento superior ao previsto na Legislação"},
        {3, "NF-e Substituta não está autorizada"},
        {5, "Falha ao obter configuração de cancelamento"}},
       {0, 6}},
      {&sv::configurar_backup_result_category::instance(),
       "tovra-app-servico-configurarbackup",
       {{1, "O arquivo de configuração não existe"},
        {4, "O backup está configurado para ser realizado externamente"},
        {7, "Falha ao escrever no arquivo de configuração"},
        {8, "Falha ao fechar o arquivo de configuração"}},
       {0, 9}},
      {&sv::downloadxmlresult_category::instance(),
       "tovra-app-servico-downloadxml",
       {{1, "Nenhum XML foi encontrado com o filtro selecionado"}},
       {0, 2}},
      {&sv::evento_result_category::instance(),
       "tovra-app-servico-status-evento",
       {{1, "O evento não foi encontrado"}, {4, "O evento já se encontra cancelado"}},
       {0, 5}},
      {&sv::impressao_result_category::instance(),
       "tovra-app-servico-impressao",
       {{1, "O documento não possui carta de correção"}},
       {2}},
      {&sv::instalacao_result_category::instance(),
       "tovra-app-servico-instalação",
       {{1, "A empresa já está cadastrada"}},
       {0}},
      {&sv::inutilizacao_result_category::instance(),
       "tovra-app-servico-inutilizacao",
       {{1, "O ano informado não é válido"},
        {3,
         "O processo de inutilização foi interrompido porque algum erro ocorreu durante a análise do XML de "
         "retorno da receita"}},
       {4}},
      {&sv::resolver_result_category::instance(),
       "tovra-app-servico-resolver",
       {{1, "Chave de acesso da nota substituta não tem valor"}},
       {2}},
      {&sv::recuperar_xml_result_category::instance(),
       "tovra-app-servico-recuperarxml",
       {{2, "O XML de envio ou de resposta de evento não está disponível"}},
       {3}},
      {&sv::empresa_result_category::instance(),
       "tovra-app-servico-empresa",
       {{1, "A empresa foi alterada por outra operação ao mesmo tempo; tente novamente"},
        {3, "O e-mail excede os 60 caracteres permitidos"},
        {7, "O certificado excede os 1048576 bytes permitidos"},
        {8, "O nome da impressora excede os 60 caracteres permitidos"}},
       {0, 9}},
      {&sv::geral_result_category::instance(),
       "tovra-app-servico-geral",
       {{1, "A empresa não está cadastrada no servidor"},
        {8, "Algum(ns) dos argumentos informados não é valido"},
        {10, "A receita completou a operação mas o código status retornado indica que ocorreu um erro"},
        {18, "O documento não pertence à empresa"},
        {20, "O CNPJ da chave de acesso não é consistente com o CNPJ da empresa"}},
       {2, 5, 21, 0}},
      {&st::authenticator_result_category::instance(),
       "tovra-app-authenticator",
       {{1, "O certificado não foi encontrado"}, {6, "O CNPJ do certificado difere da empresa"}},
       {0, 7}},
      {&st::consultar_result_category::instance(),
       "tovra-app-consultar",
       {{1, "Situações informadas na consulta não são válidas"}, {4, "Padrão dos filtros de consulta não encontrado"}},
       {5}},
      {&st::geral_result_category::instance(),
       "tovra-app-geral",
       {{1, "Ocorreu um erro interno"},
        {2, "Falha ao conectar-se ao banco de dados"},
        {3, "O servidor não teve memória para ler ou escrever o XML; tente novamente em instantes"}},
       {4}},
      {&tovra::app::util::util_result_category::instance(),
       "tovra-app-util",
       {{1, "O codec não foi encontrado"}, {3, "Sequencia invalida removida"}, {4, "Erro ao filtrar UTF-8"}},
       {0, 5}},
  };
  return lista;
}

// Stands for the SQL layer's error record and its category.
class categoria_sql_falsa : public std::error_category {
 public:
  const char* name() const noexcept override { return "TOVRA SQL"; }
  std::string message(int valor) const override { return "mensagem " + std::to_string(valor); }
};
const categoria_sql_falsa categoria_sql;

struct driver_falso {
  QString codigo, mensagem, estado;
  QString code() const { return codigo; }
  QString message() const { return mensagem; }
  QString sqlState() const { return estado; }
};

struct erro_sql_falso {
  std::error_code codigo;
  std::optional<driver_falso> driver;
  std::error_code code() const { return codigo; }
  std::optional<driver_falso> driverError() const { return driver; }
};

}  // namespace

TEST(result_category, ids_and_messages_are_exact) {
  for (const auto& c : categorias()) {
    EXPECT_STREQ(c.categoria->name(), c.id);
    for (const auto& m : c.mensagens) EXPECT_STREQ(c.categoria->message(m.codigo), m.texto) << c.id << " " << m.codigo;
  }
}

TEST(result_category_death, unknown_codes_end_the_process) {
  for (const auto& c : categorias())
    for (int codigo : c.sem_mensagem)
      EXPECT_EXIT(c.categoria->message(codigo), ::testing::ExitedWithCode(1), "") << c.id << " " << codigo;
}

TEST(result_category, one_object_per_category_from_every_thread) {
  std::vector<const void*> vistos(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < vistos.size(); ++i)
    threads.emplace_back([&vistos, i] { vistos[i] = &sv::evento_result_category::instance(); });
  for (auto& t : threads) t.join();
  for (const void* v : vistos) EXPECT_EQ(v, &sv::evento_result_category::instance());

  result::stack stack;
  result::push<sv::cancelamento_result_category, 2>(stack);
  result::push<sv::cancelamento_result_category, 4>(stack, std::string_view("k"));
  EXPECT_TRUE(stack.get_category() == sv::cancelamento_result_category::instance());
  EXPECT_FALSE(stack.get_category() == sv::geral_result_category::instance());
}

TEST(result_category, arguments_in_order_and_form) {
  const std::string chave = texto_chave();
  struct caso {
    const char* nome;
    argumentos obtidos;
    argumentos esperados;
  };
  auto item = [](auto push) {
    result::stack stack;
    push(stack);
    return de(stack.current());
  };
  const caso casos[] = {
      {"evento 0",
       item([](result::stack& s) { result::push<sv::evento_result_category, 1>(s, chave_exemplo(), std::uint8_t{0}); }),
       {{"chave", chave}, {"sequencia", "0"}}},
      {"evento 255",
       item([](result::stack& s) {
         result::push<sv::evento_result_category, 2>(s, chave_exemplo(), std::uint8_t{255});
       }),
       {{"chave", chave}, {"sequencia", "255"}}},
      {"impressao",
       item(
           [](result::stack& s) { result::push<sv::impressao_result_category, 1>(s, std::string_view("k"), empresa); }),
       {{"chave", "k"}, {"cnpj", empresa.to_string()}}},
      {"backup vazio",
       item([](result::stack& s) {
         result::push<sv::configurar_backup_result_category, 2>(s, std::string_view("/p"), std::string_view(""));
       }),
       {{"file_path", "/p"}, {"message", ""}}},
      {"resolver",
       item([](result::stack& s) { result::push<sv::resolver_result_category, 1>(s, chave_exemplo()); }),
       {{"chave_substituida", chave}}},
      {"geral 7 sem descricao",
       item([](result::stack& s) {
         result::push<sv::geral_result_category, 7>(s, std::uint8_t{3}, std::string_view(""));
       }),
       {{"situação", "3"}}},
      {"geral 7 com descricao",
       item([](result::stack& s) {
         result::push<sv::geral_result_category, 7>(s, std::uint8_t{3}, std::string_view("d"));
       }),
       {{"situação", "3"}, {"descrição", "d"}}},
      {"geral 8 vazio",
       item([](result::stack& s) {
         result::push<sv::geral_result_category, 8>(s, std::unordered_map<std::string, std::string>{});
       }),
       {}},
      {"geral 10",
       item([](result::stack& s) {
         result::push<sv::geral_result_category, 10>(s, std::uint32_t{539}, std::string_view("motivo"));
       }),
       {{"receita_codigo_status", "539"}, {"receita_motivo", "motivo"}}},
      {"geral 14 desconhecido",
       item([](result::stack& s) {
         result::push<sv::geral_result_category, 14>(s, velk::log::v6::level::debug,
                                                     static_cast<velk::log::v6::level>(42));
       }),
       {{"tipo_emissao_documento", "debug"}, {"tipo_emissao_empresa", "unknown"}}},
      {"geral 14",
       item([](result::stack& s) {
         result::push<sv::geral_result_category, 14>(s, velk::erp::v10::fiscal::tipo_emissao::contingencia_svc_an,
                                                     velk::erp::v10::fiscal::tipo_emissao::normal);
       }),
       {{"tipo_emissao_documento", "contingencia_svc_an"}, {"tipo_emissao_empresa", "normal"}}},
      {"geral 20",
       item([](result::stack& s) { result::push<sv::geral_result_category, 20>(s, empresa, chave_exemplo()); }),
       {{"cnpj", empresa.to_string()}, {"chave_acesso", chave}}},
      {"authenticator 3",
       item([](result::stack& s) { result::push<st::authenticator_result_category, 3>(s, empresa); }),
       {{"Empresa", empresa.to_string()}}},
      {"authenticator 6",
       item([](result::stack& s) {
         result::push<st::authenticator_result_category, 6>(s, std::string_view("a"), std::string_view("b"));
       }),
       {{"CNPJ_Empresa", "a"}, {"CNPJ_Certificado", "b"}}},
      {"consultar 1",
       item([](result::stack& s) { result::push<st::consultar_result_category, 1>(s, std::uint16_t{65535}); }),
       {{"situacoes", "65535"}}},
      {"consultar 2",
       item([](result::stack& s) {
         result::push<st::consultar_result_category, 2>(s, std::string_view("2024-01-31"), std::uint32_t{0});
       }),
       {{"data", "2024-01-31"}, {"prazo_maximo", "0"}}},
      {"app geral 1",
       item([](result::stack& s) {
         result::push<st::geral_result_category, 1>(s, std::string_view("Autorização"), std::string_view(""));
       }),
       {{"debug_operation", "Autorização"}, {"debug_message", ""}}},
  };
  for (const auto& c : casos) EXPECT_EQ(c.obtidos, c.esperados) << c.nome;

  result::stack mapa;
  result::push<sv::geral_result_category, 8>(
      mapa, std::unordered_map<std::string, std::string>{{"nome_argumento", "uf"},
                                                         {"descricao_argumento", "UF da empresa a ser cadastrada"}});
  auto obtidos = de(mapa.current());
  std::sort(obtidos.begin(), obtidos.end());
  EXPECT_EQ(obtidos, (argumentos{{"descricao_argumento", "UF da empresa a ser cadastrada"}, {"nome_argumento", "uf"}}));
}

TEST(result_category, sql_error_arguments) {
  erro_sql_falso sem_driver{std::error_code(7, categoria_sql), std::nullopt};
  erro_sql_falso com_driver{
      std::error_code(2, categoria_sql),
      driver_falso{QStringLiteral("1045"), QStringLiteral("Acesso negado à base"), QStringLiteral("28000")}};

  result::stack stack;
  result::push<st::geral_result_category, 2>(stack, sem_driver);
  auto tres = de(stack.current());
  std::sort(tres.begin(), tres.end());
  EXPECT_EQ(
      tres,
      (argumentos{{"tovra_sql_category", "TOVRA SQL"}, {"tovra_sql_message", "mensagem 7"}, {"tovra_sql_value", "7"}}));

  result::push<st::geral_result_category, 1>(stack, com_driver);
  auto seis = de(stack.current());
  std::sort(seis.begin(), seis.end());
  EXPECT_EQ(seis, (argumentos{{"tovra_sql_category", "TOVRA SQL"},
                              {"tovra_sql_driver_code", "1045"},
                              {"tovra_sql_driver_message", "Acesso negado à base"},
                              {"tovra_sql_driver_sqlstate", "28000"},
                              {"tovra_sql_message", "mensagem 2"},
                              {"tovra_sql_value", "2"}}));
}

// What a front end tells its client of a failed stack: the top item, unless
// the operation's internal error lies over a refusal of the client's own
// value, which is then told instead (the oldest of them when there are more).
TEST(item_relatado, the_clients_refusal_under_the_internal_error) {
  const auto& app = st::geral_result_category::instance();
  const auto& inut = sv::inutilizacao_result_category::instance();
  const auto& pedido = velk::erp::v10::erfb::nfe::sefaz_data::requisicao::requisicao_result_category::instance();
  const auto& geral = sv::geral_result_category::instance();
  struct item {
    const result::category* categoria;
    int codigo;
  };
  struct caso {
    const char* nome;
    std::vector<item> itens;  // oldest first
    std::size_t relatado;     // index into itens
  };
  const caso casos[] = {
      {"one item", {{&app, 1}}, 0},
      {"year under the internal error", {{&inut, 1}, {&pedido, 1}, {&app, 1}}, 0},
      {"builder refusal under the internal error", {{&pedido, 1}, {&app, 1}}, 0},
      {"refusal on top stays", {{&app, 2}, {&inut, 1}}, 1},
      {"another item under the internal error", {{&geral, 4}, {&app, 1}}, 1},
      {"database failure on top", {{&inut, 1}, {&app, 2}}, 1},
      {"voided range is not a refusal", {{&inut, 2}, {&app, 1}}, 1},
      {"answer mismatch is not a refusal", {{&pedido, 3}, {&app, 1}}, 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    result::stack s;
    for (const auto& i : c.itens) s.push_item(*i.categoria, i.codigo);
    const auto& relatado = sv::item_relatado(s);
    EXPECT_EQ(&relatado.get_category(), c.itens[c.relatado].categoria);
    EXPECT_EQ(relatado.get_value(), c.itens[c.relatado].codigo);
  }
  // A reading or writing of XML without memory, under whatever the
  // operation made of it, is the server's: "tovra-app-geral" 3.
  const result::category* sem_memoria[] = {&velk::xml::v6::load_result_category::instance(),
                                           &velk::xml::v6::c14n_result_category::instance(),
                                           &velk::xml::v6::document_result_category::instance()};
  const int codigos[] = {6, 2, 7};
  for (std::size_t i = 0; i < std::size(codigos); ++i) {
    result::stack s;
    s.push_item(*sem_memoria[i], codigos[i]);
    s.push_item(pedido, 1);
    s.push_item(app, 1);
    const auto& relatado = sv::item_relatado(s);
    EXPECT_EQ(&relatado.get_category(), &app) << codigos[i];
    EXPECT_EQ(relatado.get_value(), 3) << codigos[i];
  }
  // The same codes' neighbours are the document's own faults.
  result::stack s;
  s.push_item(velk::xml::v6::load_result_category::instance(), 1);
  EXPECT_EQ(sv::item_relatado(s).get_value(), 1);
}
