#include "rejeicoes/ws/client.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "rejeicoes/status_category.h"
#include "rejeicoes/ws/configuracao.h"
#include "support/rest_double.h"
#include "velk/json/result.h"
#include "velk/log/backend.h"
#include "velk/log/capturing.h"
#include "velk/log/level.h"
#include "velk/log/rules.h"

namespace tovra::rejeicoes_app::ws {
namespace {

using test::rest_double;
using velk::core::v6::result::stack;

const std::string token(104, 'T');

std::string arg(const stack& s, const std::string& name) {
  for (const auto& a : s.get_argument_range())
    if (a.get_name() == name) return a.get_value();
  return "<absent>";
}

class ClientTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_ALL); }
  static void TearDownTestSuite() { curl_global_cleanup(); }

  void use(const rest_double& d) { definir_configuracao({d.base_url(), token}); }

  rest_double::answer json(int status, std::string body) {
    rest_double::answer a;
    a.status = status;
    a.body = std::move(body);
    return a;
  }

  data::rejeicao amostra() {
    data::rejeicao r;
    r.preencher_chave("35240511222333000181550010000001231000001234");
    r.id = "1122233300018155001000000123";
    r.motivo = "Duplicidade de NF-e";
    r.codigo_status = "539";
    r.versao_layout = "4.00";
    r.data_rejeicao = "2024-05-01T10:30:00-03:00";
    return r;
  }
};

TEST_F(ClientTest, WritesAndReadsTheCollection) {
  rest_double d(token);
  use(d);
  client c(15000);
  stack s;
  const std::string id = amostra().id;
  c.inserir_rejeicao(amostra(), s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  ASSERT_EQ(d.records().size(), 1u);
  EXPECT_EQ(d.records().count(id), 1u);
  auto reqs = d.requests();
  EXPECT_EQ(reqs.back().method, "POST");
  EXPECT_EQ(reqs.back().headers["Transfer-Encoding"], "chunked");
  EXPECT_EQ(reqs.back().headers["Content-Type"], "application/json; charset=utf-8");
  EXPECT_EQ(reqs.back().headers["Cache-Control"], "no-cache");
  // The service knows the record by its id: a second create of it is refused.
  c.inserir_rejeicao(amostra(), s);
  ASSERT_TRUE(s.failed());
  EXPECT_EQ(arg(s, "curl_code"), "22");
  s.reset();

  std::vector<data::rejeicao> lista = c.consultar_rejeicoes(id, s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0].id, id);
  EXPECT_EQ(lista[0].motivo, "Duplicidade de NF-e");
  EXPECT_FALSE(lista[0].application_info.has_value());

  data::rejeicao r = lista[0];
  r.motivo = "Outro motivo";
  c.atualizar_rejeicao(r, s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  EXPECT_EQ(d.requests().back().method, "PUT");
  EXPECT_NE(d.records().at(id).find("Outro motivo"), std::string::npos);

  c.remover_rejeicao(id, s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  EXPECT_TRUE(d.records().empty());
  EXPECT_TRUE(c.consultar_rejeicoes(id, s).empty());
  EXPECT_FALSE(s.failed());
}

TEST_F(ClientTest, ScriptedAnswersToAQuery) {
  struct caso {
    const char* nome;
    int status;
    std::optional<std::string> content_type;
    std::string body;
    int code;  // 0: success
    const char* argumento;
    const char* valor;
  };
  const caso casos[] = {
      {"json with charset", 200, "application/json; charset=utf-8", R"({"data": []})", 0, "", ""},
      {"plain json", 200, "application/json", R"({"data": []})", 0, "", ""},
      {"case differs", 200, "Application/JSON", R"({"data": []})", 4, "received_content_type", "Application/JSON"},
      {"text", 200, "text/plain", "x", 4, "received_content_type", "text/plain"},
      {"no content type", 200, std::nullopt, "", 4, "received_content_type", "<nullptr> (HTTP status: 200)"},
      {"not found", 404, "application/json", "{}", 1, "curl_code", "22"},
      {"server error", 500, "application/json", "{}", 1, "curl_function", "curl_easy_perform"},
      {"bad element", 200, "application/json", R"({"data": [{"id": 1}]})", 5, "path", "<doc>.data[0].id"},
  };
  rest_double d(token);
  use(d);
  for (const auto& c : casos) {
    rest_double::answer a = json(c.status, c.body);
    a.content_type = c.content_type;
    d.script(a);
    stack s;
    auto lista = client(15000).consultar_rejeicoes("9", s);
    EXPECT_TRUE(lista.empty()) << c.nome;
    if (c.code == 0) {
      EXPECT_FALSE(s.failed()) << c.nome << ": " << (s.failed() ? s.get_message() : "");
      continue;
    }
    ASSERT_EQ(s.size(), 1u) << c.nome;
    EXPECT_TRUE(s.get_category() == status_category::instance()) << c.nome;
    EXPECT_EQ(s.get_value(), c.code) << c.nome;
    EXPECT_EQ(arg(s, c.argumento), c.valor) << c.nome;
  }
}

TEST_F(ClientTest, NoContentIsASuccessForWritesAndAnEmptyBodyForAQuery) {
  rest_double d(token);
  use(d);
  rest_double::answer a = json(204, "");
  a.content_type.reset();
  d.script(a);
  stack s;
  client(15000).remover_rejeicao("1", s);
  EXPECT_FALSE(s.failed());
  d.script(a);
  client(15000).consultar_rejeicoes("1", s);
  ASSERT_TRUE(s.failed());
  EXPECT_TRUE(s.get_category() == velk::json::v6::json_result_category::instance());
}

TEST_F(ClientTest, TimeOutIsCodeThreeWithoutArguments) {
  rest_double d(token);
  use(d);
  rest_double::answer a = json(200, R"({"data": []})");
  a.delay = std::chrono::milliseconds(1500);
  d.script(a);
  stack s;
  client(200).consultar_rejeicoes("1", s);
  ASSERT_TRUE(s.failed());
  EXPECT_EQ(s.get_value(), 3);
  EXPECT_TRUE(s.get_argument_range().empty());
}

TEST_F(ClientTest, QueriesFollowRedirectsButWritesNeverDo) {
  rest_double d(token);
  use(d);
  d.put_record("5", R"({"id": "5", "codigo_uf": "35", "cnpj": "1", "modelo": "55", "serie": "1", "numero": "1",
                       "data_rejeicao": "x", "codigo_status": "539", "motivo": "m", "versao_layout": "4.00"})");
  rest_double::answer redirect = json(302, "{}");
  redirect.location = d.base_url() + "/5";
  d.script(redirect);
  stack s;
  auto lista = client(15000).consultar_rejeicoes("4", s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0].id, "5");

  for (int status : {301, 302, 303, 307, 308}) {
    redirect.status = status;
    d.script(redirect);
    std::size_t before = d.requests().size();
    stack w;
    client(15000).inserir_rejeicao(amostra(), w);
    ASSERT_TRUE(w.failed()) << status;
    EXPECT_EQ(w.get_value(), 8) << status;
    EXPECT_EQ(d.requests().size(), before + 1) << status;
    d.script(redirect);
    stack p;
    data::rejeicao r = amostra();
    r.id = "5";
    client(15000).atualizar_rejeicao(r, p);
    EXPECT_TRUE(p.failed()) << status;
  }
  EXPECT_EQ(d.records().size(), 1u);
}

TEST_F(ClientTest, IdentifierIsOnePercentEncodedPathSegment) {
  rest_double d(token);
  use(d);
  EXPECT_EQ(client::montar_url(std::string("12")), d.base_url() + "/12");
  EXPECT_EQ(client::montar_url(std::string("../x y")), d.base_url() + "/..%2Fx%20y");
  EXPECT_EQ(client::montar_url(std::string()), d.base_url() + "/");
  EXPECT_EQ(client::montar_url(velk::core::v6::nullopt), d.base_url());
}

TEST_F(ClientTest, TheTraceNeverShowsTheAuthorizationValue) {
  rest_double d(token);
  use(d);
  stack s;
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, true, s);
  velk::log::v6::rules debug;
  debug.set_level(velk::log::v6::level::debug);
  velk::log::v6::set_rules("tovra-rejeicoes.ws.client", debug);
  velk::log::v6::capturing::clear();
  client(15000).inserir_rejeicao(amostra(), s);
  ASSERT_FALSE(s.failed());
  bool saw_header = false, saw_data = false;
  for (const auto& r : velk::log::v6::capturing::get_records()) {
    EXPECT_EQ(r.message.find(token), std::string::npos) << r.message;
    for (const auto& f : r.fields) EXPECT_EQ(f.value.find(token), std::string::npos);
    saw_header |= r.message.starts_with("=> Send header");
    saw_data |= r.message.starts_with("=> Send data");
  }
  EXPECT_TRUE(saw_header);
  EXPECT_TRUE(saw_data);
  velk::log::v6::reset_rules();
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, false, s);
}

TEST_F(ClientTest, DumpFormat) {
  EXPECT_EQ(client::formatar_dump("<= Recv data", "0123456789abcdefXY\n"),
            "<= Recv data, 0000000019 bytes (0x00000013)\n"
            "0000 30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66 0123456789abcdef\n"
            "0010 58 59 0a                                        XY.\n");
  EXPECT_EQ(client::texto_trace(CURLINFO_TEXT, "Connected to 127.0.0.1\n").value(),
            "== Info: Connected to 127.0.0.1\n");
  EXPECT_FALSE(client::texto_trace(CURLINFO_END, "x").has_value());
}

// Each kind of line libcurl hands the trace, in the forms its versions write
// them over HTTP/1.1 and HTTP/2: the value never shows, the rest does.
TEST_F(ClientTest, EveryTraceLineMasksTheAuthorizationValue) {
  rest_double d(token);
  use(d);
  struct caso {
    curl_infotype tipo;
    std::string dados;
    const char* mantido;  // what stays readable of an information line
  };
  const caso casos[] = {
      {CURLINFO_HEADER_OUT, "POST /r HTTP/1.1\r\nAuthorization: " + token + "\r\nAccept: */*\r\n\r\n", nullptr},
      {CURLINFO_HEADER_OUT, "POST /r HTTP/2\r\nhost: h\r\nauthorization: " + token + "\r\ncache-control: no-cache\r\n",
       nullptr},
      {CURLINFO_TEXT, "h2h3 [authorization: " + token + "]\n", "h2h3 [authorization: "},
      {CURLINFO_TEXT, "[HTTP/2] [1] [authorization: " + token + "]\n", "[HTTP/2] [1] [authorization: "},
      {CURLINFO_TEXT, "h2 header: AUTHORIZATION:" + token + "\n", "h2 header: AUTHORIZATION:"},
      {CURLINFO_TEXT, "h2 [value " + token + " sent]\n", "h2 [value "},
      {CURLINFO_HEADER_IN, "HTTP/1.1 200 OK\r\nx-echo: " + token + "\r\n", nullptr},
      {CURLINFO_DATA_OUT, "{\"id\": \"1\", \"token\": \"" + token + "\"}", nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.dados);
    const auto linha = client::texto_trace(c.tipo, c.dados);
    ASSERT_TRUE(linha.has_value());
    EXPECT_EQ(linha->find("TTTT"), std::string::npos) << *linha;
    EXPECT_NE(client::mascarar_autorizacao(c.dados, token).find("********"), std::string::npos);
    if (c.mantido != nullptr) {
      EXPECT_NE(linha->find(c.mantido), std::string::npos) << *linha;
    }
  }
  // A name without a colon, or no secret at all, is left as it is.
  EXPECT_EQ(client::mascarar_autorizacao("authorization pending\n", token), "authorization pending\n");
  EXPECT_EQ(client::mascarar_autorizacao("x-authorization: v\r\nb: c", ""), "x-authorization: ********\r\nb: c");
}

TEST_F(ClientTest, HttpsWithACertificateForAnotherHostFails) {
  rest_double d(token, rest_double::transport::https, "outro.exemplo");
  use(d);
  stack s;
  client(15000).consultar_rejeicoes("1", s);
  ASSERT_TRUE(s.failed());
  EXPECT_EQ(s.get_value(), 1);
  EXPECT_EQ(arg(s, "curl_function"), "curl_easy_perform");
  EXPECT_TRUE(d.requests().empty());
}

}  // namespace
}  // namespace tovra::rejeicoes_app::ws
