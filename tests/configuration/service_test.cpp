#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "configuration/type/service.h"
#include "verificacao.h"

namespace cfg = tovra::configuration;
using namespace tovra::test::configuracao;
using servico = cfg::type::service;

namespace {

struct esperado {
  servico::endpoint grpc, old_grpc, kanten;
  std::uint64_t nfce = 15000, nfe = 120000, standby = 15;
};

void comparar(const servico& s, const esperado& e) {
  EXPECT_EQ(s.grpc(), e.grpc);
  EXPECT_EQ(s.old_grpc(), e.old_grpc);
  EXPECT_EQ(s.kanten(), e.kanten);
  EXPECT_EQ(s.timeout_receita_nfce_ms(), e.nfce);
  EXPECT_EQ(s.timeout_receita_nfe_ms(), e.nfe);
  EXPECT_EQ(s.duracao_standby_minutos(), e.standby);
}

const std::string v3_endpoints =
    R"("grpc": {"port": 1, "process_threads": 2}, "old_grpc": {"port": 3, "process_threads": 4}, "kanten": {"port": 5, "process_threads": 6})";
const std::string v3_numeros =
    R"("timeout_receita_nfce_ms": 100, "timeout_receita_nfe_ms": 4294967295, "duracao_standby_minutos": 0)";

std::string v(int versao, const std::string& membros) {
  return "{\"version\": " + std::to_string(versao) + R"(, "kind": "tovra_service")" +
         (membros.empty() ? "" : ", " + membros) + "}";
}

TEST(configuration_service, three_versions_and_their_defaults) {
  struct caso {
    std::string texto;
    esperado e;
  };
  const caso casos[] = {
      {v(1, R"("grpc_port": 6000, "kanten_port": 7000)"), {{50335, 10}, {6000, 10}, {7000, 16}}},
      {v(1, R"("grpc_port": 6000, "kanten_port": 7000, "process_threads": 4, "timeout_receita_nfe_ms": 1)"),
       {{50335, 10}, {6000, 10}, {7000, 16}}},
      {v(2, R"("grpc_port": 6000, "kanten_port": 7000, "process_threads": 4, )" + v3_numeros),
       {{50335, 10}, {6000, 10}, {7000, 4}, 100, 4294967295, 0}},
      {v(3, v3_endpoints + ", " + v3_numeros), {{1, 2}, {3, 4}, {5, 6}, 100, 4294967295, 0}},
  };
  for (const auto& c : casos) {
    servico s;
    if (!montar(servico::montar, c.texto, ok(), s)) continue;
    SCOPED_TRACE(c.texto);
    comparar(s, c.e);
    EXPECT_FALSE(s.opt_limites().has_value());
  }
  comparar(servico{}, {{50335, 10}, {50334, 10}, {50333, 16}});
}

TEST(configuration_service, failures_name_the_member) {
  struct caso {
    std::string texto;
    falha f;
  };
  const caso casos[] = {
      {v(3, v3_endpoints + R"(, "timeout_receita_nfce_ms": 1, "timeout_receita_nfe_ms": 1)"),
       ausente("<doc>.duracao_standby_minutos")},
      {v(3,
         R"("grpc": {"port": 1, "process_threads": 2}, "old_grpc": {"port": 3, "process_threads": 4}, "kanten": {"port": 5}, )" +
             v3_numeros),
       ausente("<doc>.kanten.process_threads")},
      {v(3, R"("grpc": 1)"), invalido("<doc>.grpc", 0)},
      {v(3, R"("grpc": {"port": 65536, "process_threads": 2})"), invalido("<doc>.grpc.port", 3)},
      {v(3, R"("grpc": {"port": 65535, "process_threads": 0})"), invalido("<doc>.grpc.process_threads", 3)},
      {v(2, R"("grpc_port": 6000, "kanten_port": 7000, "process_threads": 0, )" + v3_numeros),
       invalido("<doc>.process_threads", 3)},
      {v(1, R"("grpc_port": 6000, "kanten_port": 70000)"), invalido("<doc>.kanten_port", 3)},
      {v(1, R"("kanten_port": 7000)"), ausente("<doc>.grpc_port")},
      {v(3,
         v3_endpoints +
             R"(, "timeout_receita_nfce_ms": 4294967296, "timeout_receita_nfe_ms": 1, "duracao_standby_minutos": 1)"),
       invalido("<doc>.timeout_receita_nfce_ms", 3)},
      {v(3, v3_endpoints + ", " + v3_numeros + R"(, "opt_limites": [])"), invalido("<doc>.opt_limites", 0)},
      {v(3, v3_endpoints + ", " + v3_numeros + R"(, "opt_limites": {"opt_download_xml": 1})"),
       invalido("<doc>.opt_limites.opt_download_xml", 0)},
      {v(3, v3_endpoints + ", " + v3_numeros +
                R"(, "opt_limites": {"opt_consulta_filtros": {"opt_max_age_data_emissao_in_months": -1}})"),
       invalido("<doc>.opt_limites.opt_consulta_filtros.opt_max_age_data_emissao_in_months", 3)},
      {v(3, v3_endpoints + ", " + v3_numeros +
                R"(, "opt_limites": {"opt_importacao_xml": {"opt_max_age_data_emissao_in_months": "1"}})"),
       invalido("<doc>.opt_limites.opt_importacao_xml.opt_max_age_data_emissao_in_months", 0)},
      {v(4, ""), versao(4)},
      {v(0, ""), versao(0)},
      {R"({"version": 3, "kind": "tovra_uf"})", kind_diferente()},
      {R"({"version": 4, "kind": "tovra_uf"})", kind_diferente()},
  };
  for (const auto& c : casos) {
    servico s;
    montar(servico::montar, c.texto, c.f, s);
  }
}

// Each server's process_threads goes up to 1024; one more is refused at its path.
TEST(configuration_service, process_threads_up_to_1024) {
  auto v3 = [](const std::string& g, const std::string& o, const std::string& k) {
    return v(3, R"("grpc": {"port": 1, "process_threads": )" + g + R"(}, "old_grpc": {"port": 3, "process_threads": )" +
                    o + R"(}, "kanten": {"port": 5, "process_threads": )" + k + "}, " + v3_numeros);
  };
  auto v2 = [](const std::string& k) {
    return v(2, R"("grpc_port": 6000, "kanten_port": 7000, "process_threads": )" + k + ", " + v3_numeros);
  };
  struct caso {
    std::string texto;
    falha f;
  };
  const caso casos[] = {
      {v3("1024", "1024", "1024"), ok()},
      {v3("1025", "1", "1"), invalido("<doc>.grpc.process_threads", 3)},
      {v3("1", "1025", "1"), invalido("<doc>.old_grpc.process_threads", 3)},
      {v3("1", "1", "1025"), invalido("<doc>.kanten.process_threads", 3)},
      {v3("1", "1", "4294967295"), invalido("<doc>.kanten.process_threads", 3)},
      {v2("1024"), ok()},
      {v2("1025"), invalido("<doc>.process_threads", 3)},
  };
  for (const auto& c : casos) {
    servico s;
    montar(servico::montar, c.texto, c.f, s);
  }
}

TEST(configuration_service, limits_keep_present_groups_only) {
  servico s;
  ASSERT_TRUE(montar(servico::montar,
                     v(3, v3_endpoints + ", " + v3_numeros + R"(, "opt_limites": {"opt_importacao_xml": {}})"), ok(),
                     s));
  ASSERT_TRUE(s.opt_limites().has_value());
  const auto l = *s.opt_limites();
  EXPECT_FALSE(l.opt_consulta_filtros().has_value());
  EXPECT_FALSE(l.opt_download_xml().has_value());
  ASSERT_TRUE(l.opt_importacao_xml().has_value());
  EXPECT_FALSE(l.opt_importacao_xml()->opt_max_age_data_emissao_in_months().has_value());

  ASSERT_TRUE(
      montar(servico::montar,
             v(2, R"("grpc_port": 1, "kanten_port": 2, "process_threads": 3, )" + v3_numeros +
                      R"(, "opt_limites": {"opt_download_xml": {"opt_max_interval_data_emissao_in_days": 31}})"),
             ok(), s));
  const auto d = s.opt_limites()->opt_download_xml();
  ASSERT_TRUE(d.has_value());
  EXPECT_FALSE(d->opt_max_age_data_emissao_in_months().has_value());
  EXPECT_EQ(*d->opt_max_interval_data_emissao_in_days(), 31u);
}

TEST(configuration_service, certificate_retrieval_is_off_unless_enabled) {
  struct caso {
    std::string texto;
    bool habilitada;
  };
  const caso casos[] = {
      {v(3, v3_endpoints + ", " + v3_numeros), false},
      {v(3, v3_endpoints + ", " + v3_numeros + R"(, "opt_obter_certificado": false)"), false},
      {v(3, v3_endpoints + ", " + v3_numeros + R"(, "opt_obter_certificado": true)"), true},
      {v(1, R"("grpc_port": 6000, "kanten_port": 7000, "opt_obter_certificado": true)"), true},
  };
  for (const auto& c : casos) {
    servico s;
    if (!montar(servico::montar, c.texto, ok(), s)) continue;
    EXPECT_EQ(s.opt_obter_certificado(), c.habilitada) << c.texto;
  }
  servico s;
  montar(servico::montar, v(3, v3_endpoints + ", " + v3_numeros + R"(, "opt_obter_certificado": 1)"),
         invalido("<doc>.opt_obter_certificado", 0), s);
  EXPECT_FALSE(servico{}.opt_obter_certificado());

  // The writer keeps an enabled retrieval.
  servico habilitado;
  habilitado.set_opt_obter_certificado(true);
  auto bytes = servico::gerar(habilitado);
  ASSERT_TRUE(bytes.has_value());
  auto lido = servico::montar(bytes.value());
  ASSERT_TRUE(lido.has_value());
  EXPECT_TRUE(lido.value().opt_obter_certificado());
}

// The bounded settings that are optional in every version: how long a
// print-service claim holds its jobs (60 s when absent, 1 to 3600) and how
// long connect and handshake with the tax authority may take (5,000 ms when
// absent, 100 to 60,000); the writer keeps another value and leaves the
// default out.
TEST(configuration_service, optional_bounded_settings) {
  struct ajuste {
    const char* nome;
    std::uint32_t padrao, minimo, maximo;
    std::uint32_t (servico::*ler)() const noexcept;
    void (servico::*definir)(std::uint32_t) noexcept;
  };
  const ajuste ajustes[] = {
      {"opt_validade_reivindicacao_segundos", 60, 1, 3600, &servico::opt_validade_reivindicacao_segundos,
       &servico::set_opt_validade_reivindicacao_segundos},
      {"opt_timeout_conexao_receita_ms", 5000, 100, 60000, &servico::opt_timeout_conexao_receita_ms,
       &servico::set_opt_timeout_conexao_receita_ms},
  };
  for (const auto& a : ajustes) {
    SCOPED_TRACE(a.nome);
    const std::string membro = std::string(", \"") + a.nome + "\": ";
    struct caso {
      std::string texto;
      std::uint32_t valor;
    };
    const caso casos[] = {
        {v(3, v3_endpoints + ", " + v3_numeros), a.padrao},
        {v(3, v3_endpoints + ", " + v3_numeros + membro + std::to_string(a.minimo)), a.minimo},
        {v(3, v3_endpoints + ", " + v3_numeros + membro + std::to_string(a.maximo)), a.maximo},
        {v(1, R"("grpc_port": 6000, "kanten_port": 7000)" + membro + std::to_string(a.minimo + 1)), a.minimo + 1},
    };
    for (const auto& c : casos) {
      servico s;
      if (!montar(servico::montar, c.texto, ok(), s)) continue;
      EXPECT_EQ((s.*a.ler)(), c.valor) << c.texto;
    }
    // bad_number (3) out of range, wrong_type (0) for a text.
    const std::pair<std::string, int> recusados[] = {
        {std::to_string(a.minimo - 1), 3}, {std::to_string(a.maximo + 1), 3}, {"-1", 3}, {"\"60\"", 0}};
    const std::string caminho = std::string("<doc>.") + a.nome;
    for (const auto& [valor, codigo] : recusados) {
      SCOPED_TRACE(valor);
      servico s;
      montar(servico::montar, v(3, v3_endpoints + ", " + v3_numeros + membro + valor),
             invalido(caminho.c_str(), codigo), s);
    }
    servico outro;
    (outro.*a.definir)(a.minimo + 4);
    auto bytes = servico::gerar(outro);
    ASSERT_TRUE(bytes.has_value());
    auto lido = servico::montar(bytes.value());
    ASSERT_TRUE(lido.has_value());
    EXPECT_EQ((lido.value().*a.ler)(), a.minimo + 4);
    auto padrao = servico::gerar(servico{});
    ASSERT_TRUE(padrao.has_value());
    EXPECT_EQ(padrao.value().to_string().find(a.nome), std::string::npos);
  }
}

// The bounds of calls in flight, of exchanges per endpoint and of all
// endpoints together are optional in every version, so that older files
// stay valid: an endpoint's bound defaults to a quarter of the calls', all
// endpoints' to the calls less a tenth, kept for the calls that make no
// exchange; none passes the calls, nor an endpoint's all endpoints'.
TEST(configuration_service, bounds_of_calls_and_exchanges_in_flight) {
  struct caso {
    std::string texto;
    std::uint32_t chamadas, envios, todos;
  };
  const caso casos[] = {
      {v(3, v3_endpoints + ", " + v3_numeros), 1000, 250, 900},
      {v(1, R"("grpc_port": 6000, "kanten_port": 7000, "opt_max_chamadas_em_andamento": 40)"), 40, 10, 36},
      {v(2, R"("grpc_port": 1, "kanten_port": 2, "process_threads": 3, )" + v3_numeros +
                R"(, "opt_max_envios_por_web_service": 7)"),
       1000, 7, 900},
      {v(3, v3_endpoints + ", " + v3_numeros +
                R"(, "opt_max_chamadas_em_andamento": 3, "opt_max_envios_por_web_service": 3)"),
       3, 3, 3},
      {v(3, v3_endpoints + ", " + v3_numeros + R"(, "opt_max_chamadas_em_andamento": 3)"), 3, 1, 3},
      {v(3, v3_endpoints + ", " + v3_numeros + R"(, "opt_max_chamadas_em_andamento": 1)"), 1, 1, 1},
      {v(3, v3_endpoints + ", " + v3_numeros +
                R"(, "opt_max_chamadas_em_andamento": 10, "opt_max_envios_por_web_service": 10000)"),
       10, 9, 9},
      {v(3, v3_endpoints + ", " + v3_numeros +
                R"(, "opt_max_chamadas_em_andamento": 20, "opt_max_envios_em_andamento": 12)"),
       20, 5, 12},
      {v(1, R"("grpc_port": 6000, "kanten_port": 7000, "opt_max_envios_em_andamento": 100, )"
            R"("opt_max_envios_por_web_service": 400)"),
       1000, 100, 100},
      {v(3, v3_endpoints + ", " + v3_numeros +
                R"(, "opt_max_chamadas_em_andamento": 50, "opt_max_envios_em_andamento": 10000)"),
       50, 12, 50},
  };
  for (const auto& c : casos) {
    servico s;
    if (!montar(servico::montar, c.texto, ok(), s)) continue;
    EXPECT_EQ(s.max_chamadas_em_andamento(), c.chamadas) << c.texto;
    EXPECT_EQ(s.max_envios_por_web_service(), c.envios) << c.texto;
    EXPECT_EQ(s.max_envios_em_andamento(), c.todos) << c.texto;
    // The writer keeps what the file said, and only that.
    auto bytes = servico::gerar(s);
    ASSERT_TRUE(bytes.has_value());
    auto relido = servico::montar(bytes.value());
    ASSERT_TRUE(relido.has_value());
    EXPECT_EQ(relido.value().opt_max_chamadas_em_andamento(), s.opt_max_chamadas_em_andamento()) << c.texto;
    EXPECT_EQ(relido.value().opt_max_envios_por_web_service(), s.opt_max_envios_por_web_service()) << c.texto;
    EXPECT_EQ(relido.value().opt_max_envios_em_andamento(), s.opt_max_envios_em_andamento()) << c.texto;
  }

  struct ruim {
    const char* membro;
    const char* valor;
    int codigo;
  };
  const ruim ruins[] = {
      {"opt_max_chamadas_em_andamento", "0", 3},     {"opt_max_chamadas_em_andamento", "10001", 3},
      {"opt_max_chamadas_em_andamento", "\"9\"", 0}, {"opt_max_envios_por_web_service", "0", 3},
      {"opt_max_envios_por_web_service", "-1", 3},   {"opt_max_envios_por_web_service", "true", 0},
      {"opt_max_envios_em_andamento", "0", 3},       {"opt_max_envios_em_andamento", "10001", 3},
  };
  for (const auto& r : ruins) {
    servico s;
    const std::string caminho = std::string("<doc>.") + r.membro;
    montar(servico::montar, v(3, v3_endpoints + ", " + v3_numeros + ", \"" + r.membro + "\": " + r.valor),
           invalido(caminho.c_str(), r.codigo), s);
  }
}

TEST(configuration_service, writer_gives_a_version_3_file_read_back_unchanged) {
  servico s;
  s.set_kanten({4000, 2});
  s.set_timeout_receita_nfce_ms(9);
  servico::limites l;
  servico::limites::intervalo consulta;
  consulta.set_opt_max_age_data_emissao_in_months(12u);
  l.set_opt_consulta_filtros(consulta);
  s.set_opt_limites(l);
  auto bytes = servico::gerar(s);
  ASSERT_TRUE(bytes);
  auto lido = servico::montar(bytes.value());
  ASSERT_TRUE(lido) << lido.get_error().get_message();
  comparar(lido.value(), {{50335, 10}, {50334, 10}, {4000, 2}, 9});
  const auto c = lido.value().opt_limites()->opt_consulta_filtros();
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(*c->opt_max_age_data_emissao_in_months(), 12u);
  EXPECT_FALSE(c->opt_max_interval_data_emissao_in_days().has_value());
  EXPECT_FALSE(lido.value().opt_limites()->opt_download_xml().has_value());
  EXPECT_NE(bytes.value().to_string().find("\"version\": 3"), std::string::npos);
}

}  // namespace

TEST(configuration_service, listen_address_is_optional_and_checked) {
  struct caso {
    std::string membros;
    std::string grpc, old_grpc, kanten;
  };
  const caso casos[] = {
      {v3_endpoints, "0.0.0.0", "0.0.0.0", "0.0.0.0"},
      {R"("grpc": {"port": 1, "process_threads": 2, "opt_endereco": "127.0.0.1"}, )"
       R"("old_grpc": {"port": 3, "process_threads": 4, "opt_endereco": "10.1.2.3"}, )"
       R"("kanten": {"port": 5, "process_threads": 6, "opt_endereco": "0.0.0.0"})",
       "127.0.0.1", "10.1.2.3", "0.0.0.0"},
  };
  for (const auto& c : casos) {
    servico s;
    if (!montar(servico::montar, v(3, c.membros + ", " + v3_numeros), ok(), s)) continue;
    EXPECT_EQ(s.grpc().opt_endereco(), c.grpc);
    EXPECT_EQ(s.old_grpc().opt_endereco(), c.old_grpc);
    EXPECT_EQ(s.kanten().opt_endereco(), c.kanten);
    // The written file reads back the same addresses.
    auto bytes = servico::gerar(s);
    ASSERT_TRUE(bytes.has_value());
    auto relido = servico::montar(bytes.value());
    ASSERT_TRUE(relido.has_value());
    EXPECT_EQ(relido.value().grpc(), s.grpc());
    EXPECT_EQ(relido.value().old_grpc(), s.old_grpc());
  }

  const std::string ruins[] = {R"("localhost")", R"("1.2.3")", R"("1.2.3.4:5")", R"("256.0.0.1")", R"("")", "7"};
  for (const auto& ruim : ruins) {
    servico s;
    montar(
        servico::montar,
        v(3, R"("grpc": {"port": 1, "process_threads": 2, "opt_endereco": )" + ruim +
                 R"(}, "old_grpc": {"port": 3, "process_threads": 4}, "kanten": {"port": 5, "process_threads": 6}, )" +
                 v3_numeros),
        invalido("<doc>.grpc.opt_endereco", ruim == "7" ? 0 : 2), s);
  }
}
