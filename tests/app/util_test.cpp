#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/configuracoes.h"
#include "app/diretorios.h"
#include "app/servico/detail/documento.h"
#include "app/servico/status/geral_result_category.h"
#include "app/util/ambiente.h"
#include "app/util/cpf_texto.h"
#include "app/util/data_hora.h"
#include "app/util/diretorio_padrao.h"
#include "app/util/fatal.h"
#include "app/util/qstring_converter.h"
#include "app/util/utf8.h"
#include "app/util/util_result_category.h"
#include "app/util/versao.h"
#include "app/util/xml.h"
#include "support/temp_dir.h"

namespace util = tovra::util;
namespace core = velk::core::v6;

namespace {

// The data directory of this test program, set before anything resolves the
// directories. A child that the test of first date texts starts ends with
// _Exit: it keeps its parent's, which it inherits, and makes none to leave
// behind.
bool processo_filho() { return std::getenv("TOVRA_TESTE_DATAS_FILHO") != nullptr; }
tovra::test::temp_dir& dados() {
  static tovra::test::temp_dir dir("tovra-app-util");
  return dir;
}
const bool ambiente_preparado = [] {
  if (!processo_filho()) ::setenv("TOVRA_DATA_DIR", dados().path().c_str(), 1);
  ::setenv("TOVRA_SHARE_DIR", "relativo/ignorado", 1);
  return true;
}();

core::byte_array bytes(std::string_view texto) { return core::byte_array(texto); }

std::vector<int> codigos(const core::result::stack& stack) {
  std::vector<int> saida;
  for (const auto& item : stack) saida.insert(saida.begin(), item.get_value());
  return saida;
}

}  // namespace

TEST(utf8, filter_cases) {
  struct caso {
    const char* nome;
    std::string entrada;
    std::string saida;
    std::vector<int> itens;
  };
  const caso casos[] = {
      {"ascii", "<NFe/>", "<NFe/>", {}},
      {"multibyte", "emissão", "emissão", {}},
      {"vazio", "", "", {}},
      {"byte invalido",
       "a\xFF"
       "b",
       "a?b",
       {4, 3}},
      {"substituto valido tambem vira ?", "\xEF\xBF\xBD\xFF", "??", {4, 3}},
      {"sequencia truncada", "a\xC3", "a?", {4, 3}},
      {"bom e byte invalido", "\xEF\xBB\xBF\x80", "\xEF\xBB\xBF\x80", {4, 2}},
      {"invalido depois de zero", std::string("a\0\xFF", 3), std::string("a\0?", 3), {4, 3}},
  };
  for (const auto& c : casos) {
    core::result::stack stack;
    core::result::push<tovra::app::util::util_result_category, 1>(stack);
    auto saida = tovra::app::util::filtrar_utf8(bytes(c.entrada), stack);
    EXPECT_EQ(saida.to_string(), c.saida) << c.nome;
    // Valid input leaves the caller's stack as it was; otherwise it is replaced.
    EXPECT_EQ(codigos(stack), c.itens.empty() ? std::vector<int>{1} : c.itens) << c.nome;
  }
}

TEST(qstring_converter, sizes_and_limits) {
  QString texto = QStringLiteral("emissão");
  char buffer[8];
  std::size_t tamanho = 7;
  EXPECT_EQ(core::chars_converter<QString>::make_chars(buffer, tamanho, texto), 1);
  EXPECT_EQ(tamanho, 8u);
  tamanho = 8;
  EXPECT_EQ(core::chars_converter<QString>::make_chars(buffer, tamanho, texto), 0);
  EXPECT_EQ(std::string(buffer, tamanho), "emissão");

  QString lido = QStringLiteral("x");
  EXPECT_EQ(core::value_converter<QString>::make_value(lido, "ação", 6), 0);
  EXPECT_EQ(lido, QStringLiteral("ação"));
  EXPECT_EQ(core::value_converter<QString>::make_value(lido, "a", -1), 3);
  EXPECT_EQ(core::value_converter<QString>::make_value(lido, "a", 2147483648LL), 3);
  EXPECT_EQ(lido, QStringLiteral("ação"));
}

TEST(data_hora, conversions_both_ways) {
  EXPECT_TRUE(util::converter_de_qdate(QDate()).is_empty());
  EXPECT_EQ(util::converter_de_qdate(QDate(70000, 12, 31)).get_year(), 65535);
  EXPECT_EQ(util::converter_de_qdate(QDate(-5, 1, 1)).get_year(), 0);
  EXPECT_TRUE(util::converter_de_qtime(QTime()).is_empty());
  EXPECT_TRUE(util::converter_de_qdatetime(QDateTime()).is_empty());

  QDateTime origem(QDate(2024, 5, 1), QTime(10, 30, 0, 250), Qt::OffsetFromUTC, -10800);
  auto valor = util::converter_de_qdatetime(origem);
  EXPECT_EQ(valor.get_date().get_day(), 1);
  EXPECT_EQ(valor.get_date().get_month(), 5);
  EXPECT_EQ(valor.get_date().get_year(), 2024);
  EXPECT_EQ(valor.get_time().get_hour(), 10);
  EXPECT_EQ(valor.get_time().get_minute(), 30);
  EXPECT_EQ(valor.get_time().get_second(), 0);
  EXPECT_EQ(valor.get_time().get_milliseconds(), 250);
  EXPECT_EQ(valor.get_offset(), -10800);
  QDateTime volta = util::converter_para_qdatetime(valor);
  EXPECT_EQ(volta, origem);
  EXPECT_EQ(volta.offsetFromUtc(), -10800);
}

// A stored wall-clock names one instant at the company's offset, whatever
// zone the value read from the database carries, and back.
TEST(data_hora, parede_e_instante_no_fuso) {
  struct caso {
    QDateTime parede;
    std::int32_t fuso;
    std::int64_t instante_ms;
  };
  const std::int64_t dez_utc = QDateTime(QDate(2026, 12, 17), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch();
  const caso casos[] = {
      {QDateTime(QDate(2026, 12, 17), QTime(7, 0), Qt::UTC), -10800, dez_utc},
      {QDateTime(QDate(2026, 12, 17), QTime(6, 0), Qt::UTC), -14400, dez_utc},
      {QDateTime(QDate(2026, 12, 17), QTime(8, 0), Qt::OffsetFromUTC, 32400), -7200, dez_utc},
      {QDateTime(QDate(2026, 12, 16), QTime(23, 30), Qt::LocalTime), -18000, dez_utc - 5 * 3'600'000 - 30 * 60'000},
  };
  for (const auto& c : casos) {
    const QDateTime instante = util::instante_no_fuso(c.parede, c.fuso);
    EXPECT_EQ(instante.toMSecsSinceEpoch(), c.instante_ms) << c.parede.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(instante.offsetFromUtc(), c.fuso);
    const QDateTime parede = util::parede_no_fuso(QDateTime::fromMSecsSinceEpoch(c.instante_ms, Qt::UTC), c.fuso);
    EXPECT_EQ(parede.date(), c.parede.date());
    EXPECT_EQ(parede.time(), c.parede.time());
    const auto velk = util::parede_no_fuso(core::datetime::from_milliseconds_since_epoch(c.instante_ms), c.fuso);
    EXPECT_EQ(velk.to_milliseconds_since_epoch(), c.instante_ms);
    EXPECT_EQ(velk.get_offset(), c.fuso);
    EXPECT_EQ(velk.get_time().get_hour(), c.parede.time().hour());
  }
  EXPECT_FALSE(util::instante_no_fuso(QDateTime(), -10800).isValid());
  EXPECT_FALSE(util::parede_no_fuso(QDateTime(), -10800).isValid());
  EXPECT_TRUE(util::parede_no_fuso(core::datetime(), -10800).is_empty());
}

// The work of one child of the test below: eight threads that parse and
// write formatted dates for the first time in their process, all at once.
// It runs as the program's environment is set up, after every static
// initialiser and before any test, and ends the child; it is no test of its
// own.
namespace {
class primeiros_textos_do_processo_filho : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!processo_filho()) return;
    std::atomic<bool> largar{false};
    std::atomic<int> erradas{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&] {
        while (!largar) std::this_thread::yield();
        for (int k = 0; k < 20; ++k) {
          const QDate d = QDate::fromString(QStringLiteral("2026-12-17"), QStringLiteral("yyyy-MM-dd"));
          const QTime t = QTime::fromString(QStringLiteral("10:00:00"), QStringLiteral("hh:mm:ss"));
          const QString texto = QDate(2026, 12, 17).toString(QStringLiteral("yyyy-MM-dd"));
          if (d != QDate(2026, 12, 17) || t != QTime(10, 0) || texto != QStringLiteral("2026-12-17")) ++erradas;
        }
      });
    }
    largar = true;
    for (auto& t : threads) t.join();
    std::_Exit(erradas == 0 ? 0 : 3);
  }
};
[[maybe_unused]] const auto* const ambiente_do_filho =
    ::testing::AddGlobalTestEnvironment(new primeiros_textos_do_processo_filho);
}  // namespace

// Qt builds its date tables on first use without a lock; a process of ours
// has them built before its threads start. Each child is a fresh process
// of this program, so its first date texts are the threads' own; its filter
// names this test, since the environment is set up only when a test is to
// run.
TEST(data_hora, primeiros_textos_de_datas_de_um_processo_em_varias_threads) {
  // A child that got here would start children of its own.
  if (processo_filho()) std::_Exit(4);
  int falhas = 0;
  for (int i = 0; i < 40; ++i) {
    const pid_t filho = fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
      setenv("TOVRA_TESTE_DATAS_FILHO", "1", 1);
      execl("/proc/self/exe", "/proc/self/exe",
            "--gtest_filter=data_hora.primeiros_textos_de_datas_de_um_processo_em_varias_threads",
            static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    int estado = 0;
    ASSERT_EQ(waitpid(filho, &estado, 0), filho);
    ASSERT_TRUE(WIFEXITED(estado));
    ASSERT_NE(WEXITSTATUS(estado), 127) << "the program could not run itself";
    falhas += WEXITSTATUS(estado) != 0;
  }
  EXPECT_EQ(falhas, 0) << "children whose threads read or wrote a wrong date";
}

TEST(cpf_texto, from_string_and_from_numero) {
  struct caso {
    const char* texto;
    bool aceito;
    std::int64_t numero;
  };
  constexpr caso casos[] = {
      {"12345678909", true, 12345678909},
      {"123.456.789-09", false, 123},
      {"", true, 0},
      {"-", true, 0},
      {"-12", true, -12},
      {"12a", false, 12},
  };
  for (const auto& c : casos) {
    util::cpf_texto cpf;
    cpf.from_numero(1);
    EXPECT_EQ(cpf.from_string(c.texto), c.aceito) << c.texto;
    EXPECT_EQ(cpf.get_numero(), c.numero) << c.texto;
    EXPECT_EQ(cpf.get_texto(), c.aceito ? std::string(c.texto) : std::string("00000000001")) << c.texto;
  }
  util::cpf_texto cpf;
  EXPECT_TRUE(cpf.from_numero(12345678));
  EXPECT_EQ(cpf.get_texto(), "00012345678");
  EXPECT_TRUE(cpf.from_numero(99999999999ULL));
  EXPECT_EQ(cpf.get_texto(), "99999999999");
  EXPECT_FALSE(cpf.from_numero(100000000000ULL));
  EXPECT_EQ(cpf.get_texto(), "");
  EXPECT_EQ(cpf.get_numero(), 99999999999LL);

  util::cpf_texto a, b;
  a.from_string("00012345678");
  b.from_string("12345678");
  EXPECT_TRUE(a == b);
}

TEST(versao, comparison_and_text) {
  struct caso {
    util::versao a, b;
    int sinal;
  };
  const caso casos[] = {
      {{1, 0}, util::versao(1), 1}, {util::versao(1), {1, 0}, -1}, {{1, 0}, {1, 0}, 0}, {util::versao(1), {1, 5}, -1},
      {{1, 2}, {1, 1}, 1},          {{1, 0, 0}, {1, 0}, 1},        {{}, {}, 0},
  };
  for (const auto& c : casos) {
    int r = util::comparar_versao(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sinal)
        << util::juntar_numeros(c.a).toStdString() << " vs " << util::juntar_numeros(c.b).toStdString();
  }
  EXPECT_TRUE(util::versao(1, 0) != util::versao(1));
  EXPECT_EQ(util::juntar_numeros({2, 13, 1}), QStringLiteral("2.13.1"));
  EXPECT_EQ(util::juntar_numeros(util::versao(7)), QStringLiteral("7"));
  EXPECT_EQ(util::juntar_numeros(util::versao(-1, 2)), QStringLiteral("-1.2"));
  EXPECT_EQ(util::juntar_numeros(util::versao()), QString());
  EXPECT_EQ(util::versao(4).get_minor(), 0);
}

TEST(xml, declaration_removal_and_error_text) {
  struct caso {
    const char* entrada;
    const char* saida;
  };
  constexpr caso casos[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<NFe/>", "<NFe/>"},
      {"<?xml version=\"1.0\"?> \t<a/>", "<a/>"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>"},
      {"<?xml version='1.0'?><a/>", "<?xml version='1.0'?><a/>"},
      {"<?xml version=\"1.0\"?>\n \r\t", ""},
      {"<a/>", "<a/>"},
      {"", ""},
  };
  for (const auto& c : casos)
    EXPECT_EQ(util::remover_declaracao_xml(bytes(c.entrada)).to_string(), c.saida) << c.entrada;

  core::result::stack stack;
  auto& item = stack.push_item(tovra::app::util::util_result_category::instance(), 2);
  item.set_argument("a", "1");
  item.set_argument("b", "2");
  EXPECT_EQ(util::texto_erro_conversao_xml(stack).to_string(),
            "***ERRO AO TENTAR CONVERTER O DOCUMENTO DA RECEITA PARA UM XML***\nErro ao convertera: 1\nb: 2\n");
  core::result::push<tovra::app::util::util_result_category, 4>(stack);
  EXPECT_EQ(util::texto_erro_conversao_xml(stack).to_string(),
            "***ERRO AO TENTAR CONVERTER O DOCUMENTO DA RECEITA PARA UM XML***\nErro ao filtrar UTF-8\nErro ao "
            "convertera: 1\nb: 2\n");
}

TEST(xml, log_file_in_the_data_directory) {
  ASSERT_TRUE(ambiente_preparado);
  EXPECT_EQ(tovra::app::obter_diretorios().dados, dados().path().string());
  EXPECT_EQ(tovra::app::obter_diretorios().compartilhado, "/usr/share/maronvelis/tovra");
  EXPECT_EQ(tovra::app::obter_diretorios().configuracao, "/etc/opt/maronvelis/tovra");
  EXPECT_EQ(util::get_standard_file_path(util::standard_directory::xmllog, "a.xml"),
            (dados().path() / "xmllog" / "a.xml").string());

  std::string caminho = "intocado";
  EXPECT_FALSE(util::salvar_xml_log("canc1", bytes("<a/>"), caminho));
  EXPECT_EQ(caminho, "intocado");

  std::filesystem::create_directory(dados().path() / "xmllog");
  for (const char* ruim : {"../fora", "", "a/b", ".."})
    EXPECT_FALSE(util::salvar_xml_log(ruim, bytes("x"), caminho)) << ruim;
  EXPECT_EQ(caminho, "intocado");

  ASSERT_TRUE(util::salvar_xml_log("canc1", bytes("<longo/>"), caminho));
  ASSERT_TRUE(util::salvar_xml_log("canc1", bytes("<a/>"), caminho));
  EXPECT_EQ(caminho, (dados().path() / "xmllog" / "canc1.xml").string());
  std::ifstream arquivo(caminho);
  std::string conteudo((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
  EXPECT_EQ(conteudo, "<a/>");
  struct stat info {};
  ASSERT_EQ(::stat(caminho.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);

  auto conteudo_de = [](const std::string& arquivo) {
    std::ifstream entrada(arquivo);
    return std::string((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
  };
  ASSERT_TRUE(util::salvar_xml_log("envi-aut1", velk::xml::v6::element("enviNFe"), caminho));
  std::string enviado = conteudo_de(caminho);
  EXPECT_TRUE(enviado.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << enviado;
  EXPECT_NE(enviado.find("<enviNFe/>"), std::string::npos) << enviado;

  // An element that cannot be a root leaves the error text in its place.
  ASSERT_TRUE(util::salvar_xml_log("envi-aut2", velk::xml::v6::element(), caminho));
  EXPECT_TRUE(conteudo_de(caminho).starts_with("***ERRO AO TENTAR CONVERTER O DOCUMENTO DA RECEITA PARA UM XML***\n"))
      << conteudo_de(caminho);
}

TEST(documento, key_against_company_and_time_zone) {
  auto chave_de = [](const char* cnpj) {
    std::string base = std::string("3524") + "01" + cnpj + "55001000000001100000001";
    base = base.substr(0, 43);
    return velk::erp::v10::erfb::chave_acesso::from_string(
               base + std::to_string(velk::erp::v10::erfb::chave_acesso::calcular_digito(base)))
        .value();
  };
  auto empresa = velk::erp::v10::cnpj::from_string("11222333000181").value();
  core::result::stack stack;
  tovra::app::servico::detail::validar_cnpj_chave(empresa, chave_de("11222333000181"), stack);
  tovra::app::servico::detail::validar_cnpj_chave(empresa, chave_de("11222333000262"), stack);
  EXPECT_FALSE(stack.failed());
  tovra::app::servico::detail::validar_cnpj_chave(empresa, chave_de("99222333000181"), stack);
  ASSERT_TRUE(stack.failed());
  EXPECT_TRUE(stack.get_category() == tovra::app::servico::status::geral_result_category::instance());
  EXPECT_EQ(stack.get_value(), 20);

  struct empresa_fuso {
    std::int32_t fuso;
    std::int32_t get_fuso_horario() const { return fuso; }
  };
  EXPECT_FALSE(tovra::app::servico::detail::fuso_horario_valido(empresa_fuso{0}));
  EXPECT_TRUE(tovra::app::servico::detail::fuso_horario_valido(empresa_fuso{-10800}));
}

TEST(ambiente, accessors) {
  util::definir_variavel_ambiente(std::string_view("TOVRA_TESTE_AXYZ", 11), "B=C");
  EXPECT_TRUE(util::existe_variavel_ambiente("TOVRA_TESTE"));
  EXPECT_EQ(util::obter_variavel_ambiente("TOVRA_TESTE"), "B=C");
  util::definir_variavel_ambiente("TOVRA_TESTE_VAZIA", "");
  EXPECT_TRUE(util::existe_variavel_ambiente("TOVRA_TESTE_VAZIA"));
  EXPECT_FALSE(util::existe_variavel_ambiente("TOVRA_TESTE_NAO_HA"));
  EXPECT_EQ(util::obter_variavel_ambiente("TOVRA_TESTE_NAO_HA"), "");
  auto todas = util::obter_variaveis_ambiente();
  EXPECT_EQ(todas.at("TOVRA_TESTE"), "B=C");
  EXPECT_EQ(todas.at("TOVRA_TESTE_VAZIA"), "");
}

extern char** environ;

namespace {

// Entries without "=" and repeated names only come from a hand-made environ.
[[noreturn]] void ler_ambiente_montado() {
  static char a1[] = "A=1", a2[] = "A=2", sem[] = "SEMIGUAL", vazio[] = "", igual[] = "=v", b[] = "B=B=C";
  static char* lista[] = {a1, a2, sem, vazio, igual, b, nullptr};
  environ = lista;
  auto m = util::obter_variaveis_ambiente();
  bool ok = m.size() == 3 && m.at("A") == "1" && m.at("") == "v" && m.at("B") == "B=C";
  std::_Exit(ok ? 0 : 3);
}

}  // namespace

TEST(ambiente_death, raw_environment_entries) { EXPECT_EXIT(ler_ambiente_montado(), ::testing::ExitedWithCode(0), ""); }

TEST(configuracoes, holders_and_mappings) {
  using velk::erp::v10::erfb::modelo;
  using velk::erp::v10::erfb::nfe::servidor_emissao;
  EXPECT_EQ(tovra::app::obter_timeout_receita(modelo::nfe), 0);
  tovra::app::definir_timeout_receita_nfe(120000);
  tovra::app::definir_timeout_receita_nfce(15000);
  EXPECT_EQ(tovra::app::obter_timeout_receita(modelo::nfe), 120000);
  EXPECT_EQ(tovra::app::obter_timeout_receita(modelo::nfce), 15000);
  EXPECT_EQ(tovra::app::obter_timeout_receita(static_cast<modelo>(7)), 0);
  EXPECT_FALSE(tovra::app::obter_download_xml_max_age_data_emissao_in_months().has_value());
  tovra::app::definir_download_xml_max_age_data_emissao_in_months(6u);
  EXPECT_EQ(tovra::app::obter_download_xml_max_age_data_emissao_in_months().value(), 6u);

  const servidor_emissao esperado[] = {servidor_emissao::proprio, servidor_emissao::proprio, servidor_emissao::proprio,
                                       servidor_emissao::proprio, servidor_emissao::proprio, servidor_emissao::svc_an,
                                       servidor_emissao::svc_rs,  servidor_emissao::proprio};
  for (int tipo = 0; tipo < 8; ++tipo) EXPECT_EQ(tovra::app::tipo_emissao_to_servidor_emissao(tipo), esperado[tipo]);

  core::result::stack stack;
  EXPECT_FALSE(tovra::app::tipo_emissao_to_servidor_emissao(9, stack).has_value());
  EXPECT_TRUE(stack.failed());
  EXPECT_EQ(stack.get_value(), 1);
}

TEST(configuracoes_death, bugs_end_the_process) {
  EXPECT_EXIT(tovra::app::tipo_emissao_to_servidor_emissao(8), ::testing::ExitedWithCode(1),
              "^BUG FOUND! UNREACHABLE: tovra::app::tipo_emissao_to_servidor_emissao$");
  EXPECT_EXIT(util::get_standard_directory(static_cast<util::standard_directory>(3)), ::testing::ExitedWithCode(1),
              "^BUG FOUND! UNREACHABLE: tovra::util::get_standard_directory$");
  EXPECT_EXIT(util::fatal("texto sem fim de linha", 1), ::testing::ExitedWithCode(1), "^texto sem fim de linha$");
}
