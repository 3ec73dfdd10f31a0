#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/paths.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using tovra::test::process_options;
using tovra::test::process_result;

namespace {

const std::string uso =
    "Utilização: tovra [-h | --help] [--daemon] [--version]\n"
    "\n"
    "Argumentos:\n"
    "  -h, --help                       Mostrar a lista de opções e argumentos\n"
    "  --daemon                         Rodar o programa em segundo plano\n"
    "  --version                        Obter versão do programa e dependências\n"
    "\n";

std::string programa(const char* nome = "tovra") { return (tovra::test::binary_dir() / "src/app" / nome).string(); }

void gravar(const fs::path& caminho, const std::string& conteudo) {
    std::ofstream(caminho) << conteudo;
    ::chmod(caminho.c_str(), 0600);
}

// A configuration directory with every file the start-up reads, minus `sem`.
class configuracao {
public:
    explicit configuracao(const std::string& backends = R"(["console"])", const char* sem = nullptr) {
        const std::pair<const char*, std::string> arquivos[] = {
            {"log.json", R"({"version": 1, "kind": "log", "backends": )" + backends + R"(, "rules": {}})"},
            {"uf.json", R"({"version": 1, "kind": "tovra_uf", "ufs": []})"},
            {"web_server.json", R"({"version": 1, "kind": "tovra_web_server", "web_servers": []})"},
            {"contingencia.json", R"({"version": 1, "kind": "tovra_contingencia"})"},
            {"cancelamento.json", R"({"version": 1, "kind": "tovra_cancelamento", "prazos": []})"},
            {"database.json",
             R"({"version": 1, "kind": "database", "main_database": {"host": "db", "port": 3306, "name": "tovra", "user": "u", "password": ""}, "xml_database": {"host": "db", "port": 3306, "name": "xml", "user": "u", "password": ""}})"},
            {"tovra_service.json", R"({"version": 3, "kind": "tovra_service", "grpc": {"port": 50335, "process_threads": 1}, "old_grpc": {"port": 50334, "process_threads": 1}, "kanten": {"port": 0, "process_threads": 1}, "timeout_receita_nfce_ms": 15000, "timeout_receita_nfe_ms": 120000, "duracao_standby_minutos": 15})"},
        };
        for (const auto& [nome, conteudo] : arquivos)
            if (sem == nullptr || std::string(nome) != sem) gravar(dir_ / nome, conteudo);
    }

    process_options opcoes() const {
        process_options o;
        o.env = {{"TOVRA_CONFIG_DIR", dir_.path().string()}, {"TOVRA_DATA_DIR", dir_.path().string()}};
        o.unset = {"TOVRA_DAEMON_TYPE"};
        o.timeout = std::chrono::seconds(20);
        return o;
    }
    fs::path operator/(const char* nome) const { return dir_ / nome; }

private:
    tovra::test::temp_dir dir_{"tovra-e2e"};
};

bool esperar(const std::function<bool()>& condicao, std::chrono::milliseconds limite = std::chrono::seconds(10)) {
    auto fim = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fim) {
        if (condicao()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condicao();
}

// Started, or ended before it could start (the caller's assertion then fails at once).
bool iniciado(tovra::test::background_process& processo) {
    return processo.err_so_far().find("TOVRA iniciado com sucesso") != std::string::npos || !processo.running();
}

std::string ler(const fs::path& caminho) {
    std::ifstream arquivo(caminho);
    return std::string((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
}

// Positions of the texts in `saida`, in the order given; -1 for a missing one.
std::vector<long> posicoes(const std::string& saida, const std::vector<std::string>& textos) {
    std::vector<long> resultado;
    for (const auto& t : textos) {
        auto p = saida.find(t);
        resultado.push_back(p == std::string::npos ? -1 : static_cast<long>(p));
    }
    return resultado;
}

}  // namespace

TEST(programa_e2e, command_line_table) {
    struct caso {
        std::vector<std::string> argumentos;
        int status;
        bool banner;
        std::string erro;
    };
    const caso casos[] = {
        {{"--help"}, 0, false, ""},
        {{"-h"}, 0, false, ""},
        {{"help"}, 0, false, ""},
        {{"-help"}, 0, false, ""},
        {{"--help=x"}, 0, false, ""},
        {{"--version"}, 0, true, ""},
        {{"version"}, 0, true, ""},
        {{"--daemon", "--version"}, 0, true, ""},
        {{"--version", "--daemon"}, 0, true, ""},
        {{"-d"}, 1, false, "Argumento inválido: d\n"},
        {{"--deamon"}, 1, false, "Argumento inválido: deamon\n"},
        {{"--foo=bar"}, 1, false, "Argumento inválido: foo=bar\n"},
        {{"--"}, 1, false, "Argumento inválido: \n"},
        {{"-"}, 1, false, "Argumento inválido: \n"},
        {{"daemon", "x"}, 1, false, "Argumento inválido: x\n"},
    };
    process_options o;
    o.env = {{"TOVRA_CONFIG_DIR", "/nao/existe"}};
    for (const auto& c : casos) {
        const std::string nome = c.argumentos.front();
        auto r = tovra::test::run_process(programa(), c.argumentos, o);
        ASSERT_TRUE(r.exited()) << nome;
        EXPECT_EQ(r.exit_code, c.status) << nome;
        EXPECT_EQ(r.err, c.erro) << nome;
        if (c.banner) {
            EXPECT_TRUE(r.out.starts_with("Servidor TOVRA 2.13.1\nDependências:\n    velk-base.............: ")) << r.out;
            EXPECT_NE(r.out.find("\n    velk-erp..............: "), std::string::npos);
            EXPECT_NE(r.out.find(", compilação: 10.0.1\n"), std::string::npos);
            EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 8) << nome;
        } else {
            EXPECT_EQ(r.out, uso) << nome;
        }
    }
}

TEST(programa_e2e, missing_start_up_files_end_with_1) {
    {
        configuracao cfg("[\"console\"]", "log.json");
        auto r = tovra::test::run_process(programa(), {}, cfg.opcoes());
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "Arquivo não encontrado: " + (cfg / "log.json").string() + "\n");
    }
    {
        configuracao cfg("[\"console\"]", "uf.json");
        auto r = tovra::test::run_process(programa(), {}, cfg.opcoes());
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "Arquivo não encontrado: " + (cfg / "uf.json").string() + "\nFalha ao inicializar configurações\n");
    }
    {
        configuracao cfg;
        gravar(cfg / "log.json", R"({"version": 1, "kind": "log", "backends": ["papel"], "rules": {}})");
        auto r = tovra::test::run_process(programa(), {}, cfg.opcoes());
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(r.err.starts_with("Falha ao carregar configurações do arquivo " + (cfg / "log.json").string() + ": "))
            << r.err;
    }
    {
        configuracao cfg("[\"console\"]", "tovra_service.json");
        auto r = tovra::test::run_process(programa(), {}, cfg.opcoes());
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("[error] tovra.initializerserversettings: Arquivo de configuração do servidor não existe"),
                  std::string::npos)
            << r.err;
    }
}

TEST(programa_e2e, sigterm_stops_in_order_with_0) {
    configuracao cfg;
    tovra::test::background_process servidor(programa(), {}, cfg.opcoes());
    ASSERT_TRUE(esperar([&] { return iniciado(servidor); }));
    ASSERT_TRUE(servidor.running()) << servidor.err_so_far();
    ASSERT_TRUE(servidor.send_signal(SIGTERM));
    auto r = servidor.wait(std::chrono::seconds(10));
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;

    auto p = posicoes(r.err, {"[information] tovra: Servidor TOVRA 2.13.1", "Inicializando as dependências...",
                              "TOVRA iniciado com sucesso", "Finalizando servidor OldGRPC...",
                              "Finalizando servidor GRPC...", "Finalizando servidor...", "Até logo..."});
    for (std::size_t i = 0; i < p.size(); ++i) EXPECT_GE(p[i], 0) << i << "\n" << r.err;
    for (std::size_t i = 1; i < p.size(); ++i) EXPECT_LT(p[i - 1], p[i]) << i;
    EXPECT_NE(r.err.find("[information] tovra.dfe.serverservice: Até logo...\n"), std::string::npos);
    EXPECT_TRUE(r.out.empty()) << r.out;
}

TEST(programa_e2e, daemon_flag_without_sysv_stays_in_foreground_without_console) {
    configuracao cfg("[]");
    auto o = cfg.opcoes();
    o.env.emplace_back("TOVRA_DAEMON_TYPE", "systemd");
    tovra::test::background_process servidor(programa(), {"--daemon"}, o);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(servidor.running());
    ASSERT_TRUE(servidor.send_signal(SIGTERM));
    auto r = servidor.wait(std::chrono::seconds(10));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
}

TEST(programa_e2e, program_name_chooses_the_mode) {
    configuracao cfg;
    auto canc = tovra::test::run_process(programa("tovra-canc"), {}, cfg.opcoes());
    EXPECT_EQ(canc.exit_code, 1);
    EXPECT_NE(canc.err.find("tovra.canc.serverservice: TovraCanc não faz parte desta compilação"), std::string::npos)
        << canc.err;
    EXPECT_EQ(canc.err.find("TOVRA iniciado com sucesso"), std::string::npos);

    fs::create_symlink(programa(), cfg / "tovra-canc2");
    tovra::test::background_process fiscal((cfg / "tovra-canc2").string(), {}, cfg.opcoes());
    ASSERT_TRUE(esperar([&] { return iniciado(fiscal); }));
    ASSERT_TRUE(fiscal.running()) << fiscal.err_so_far();
    fiscal.send_signal(SIGTERM);
    EXPECT_EQ(fiscal.wait(std::chrono::seconds(10)).exit_code, 0);
}

// The daemon's streams go to fixed files in /tmp, so every case that
// daemonises is in this one test (ctest runs tests of a program in parallel).
TEST(programa_e2e, sysv_daemon_report_and_log_files) {
    const fs::path saida = "/tmp/tovra_stdout.log";
    const fs::path erro = "/tmp/tovra_stderr.log";
    auto limpar = [&] {
        fs::remove(saida);
        fs::remove(erro);
    };
    limpar();

    // Set up: the starting process ends with 0 and says nothing; the daemon
    // goes on alone and fails on the missing uf.json, into its error file.
    {
        configuracao cfg("[]", "uf.json");
        auto o = cfg.opcoes();
        o.unset.clear();
        o.env.emplace_back("TOVRA_DAEMON_TYPE", "sysv");
        auto r = tovra::test::run_process(programa(), {"--daemon"}, o);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        ASSERT_TRUE(esperar([&] { return ler(erro).find("Falha ao inicializar configurações") != std::string::npos; }))
            << ler(erro);
        EXPECT_EQ(ler(erro),
                  "Arquivo não encontrado: " + (cfg / "uf.json").string() + "\nFalha ao inicializar configurações\n");
        struct stat info {};
        ASSERT_EQ(::stat(erro.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u);
        EXPECT_EQ(info.st_uid, ::geteuid());
    }
    limpar();

    // A log file that is a symbolic link is refused, not followed.
    {
        fs::create_symlink("/tmp/tovra_alvo_nao_seguido", saida);
        configuracao cfg("[]");
        auto o = cfg.opcoes();
        o.unset.clear();
        o.env.emplace_back("TOVRA_DAEMON_TYPE", "sysv");
        auto r = tovra::test::run_process(programa(), {"--daemon"}, o);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "Child message: open (stdout): Too many levels of symbolic links\n");
        EXPECT_FALSE(fs::exists("/tmp/tovra_alvo_nao_seguido"));
    }
    limpar();
}
