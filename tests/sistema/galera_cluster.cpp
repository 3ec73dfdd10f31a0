#include "galera_cluster.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "cliente_e2e.h"
#include "mundo.h"
#include "pedidos.h"
#include "support/paths.h"
#include "support/temp_dir.h"
#include "tovra/grpc/service/print_service.grpc.pb.h"

namespace tovra::test::cancelamento {

using namespace std::chrono_literals;
using PrintService = tovra::grpc::service::PrintService::Stub;

std::size_t contagem_pedida(const char* variavel, std::size_t padrao, std::size_t maximo) {
  const char* texto = std::getenv(variavel);
  if (texto == nullptr || *texto < '0' || *texto > '9') return padrao;
  char* fim = nullptr;
  const unsigned long long n = std::strtoull(texto, &fim, 10);
  return *fim == '\0' && n > 0 && n <= maximo ? static_cast<std::size_t>(n) : padrao;
}

std::filesystem::path& diretorio_cluster() {
  static std::filesystem::path d;
  return d;
}

servidores_dois_nos::servidores_dois_nos(const sistema::opcoes_servidor& opcoes) {
  mundo& m = mundo::obter();
  m.sefaz().limpar_regras();
  m.gravar_arquivos_programa();
  a_.emplace(opcoes);
  if (!a_->iniciado()) return;
  apontar_para_no(2);
  b_.emplace(opcoes);
  iniciados_ = b_->iniciado();
}

std::string servidores_dois_nos::err() const {
  if (!b_) return "A did not start:\n" + a_->err();
  return iniciados_ ? std::string() : "B did not start:\n" + b_->err();
}

std::string& motivo_sem_cluster() {
  static std::string m;
  return m;
}

process_result dev_galera(const std::vector<std::string>& argumentos) {
  process_options o;
  o.env = {{"TOVRA_GALERA_DIR", diretorio_cluster().string()}};
  o.timeout = 240s;
  return run_process((source_dir() / "scripts/dev-galera").string(), argumentos, o);
}

unsigned porta_no(int no) {
  const auto r = dev_galera({"port", std::to_string(no)});
  return r.succeeded() ? static_cast<unsigned>(std::stoul(r.out)) : 0;
}

mysql_ptr conectar_no(int no, const std::string& banco) {
  db_settings s = test_db_settings();
  s.port = porta_no(no);
  s.socket.clear();
  return connect(s, banco);
}

void apontar_para_no(int no) {
  const auto arquivo = diretorio_configuracao() / "database.json";
  std::ifstream in(arquivo);
  std::stringstream conteudo;
  conteudo << in.rdbuf();
  const std::string de = "\"port\": " + std::to_string(porta_no(1)) + ",";
  const std::string para = "\"port\": " + std::to_string(porta_no(no)) + ",";
  std::string texto = conteudo.str();
  for (auto p = texto.find(de); p != std::string::npos; p = texto.find(de, p + para.size())) {
    texto.replace(p, de.size(), para);
  }
  std::filesystem::remove(arquivo);
  write_file(arquivo, texto);
}

std::uint64_t contador_no(int no, const std::string& nome) {
  auto c = conectar_no(no, "");
  const auto valor = test::query_value(
      c.get(), "SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = '" + nome + "'");
  return valor.empty() ? 0 : std::stoull(valor);
}

std::unique_ptr<background_process> iniciar_canc_no(int no, int espera_ms, std::string& saida) {
  if (no != 1) apontar_para_no(no);
  process_options o;
  o.unset = {"TOVRA_DAEMON_TYPE"};
  o.env = {{"TOVRA_CANC_ESPERA_MS", std::to_string(espera_ms)}};
  auto p = std::make_unique<background_process>((binary_dir() / "src/app/tovra-canc").string(),
                                                std::vector<std::string>{}, o);
  const auto iniciado = [&] { return p->err_so_far().find("TovraCanc iniciado com sucesso") != std::string::npos; };
  if (sistema::esperar([&] { return !p->running() || iniciado(); }) && iniciado()) return p;
  saida = p->err_so_far();
  return nullptr;
}

contadores_wsrep ler_contadores(int no) {
  return {contador_no(no, "WSREP_LOCAL_REPLAYS"), contador_no(no, "WSREP_LOCAL_BF_ABORTS"),
          contador_no(no, "WSREP_LOCAL_CERT_FAILURES")};
}

void imprimir_contadores(const char* titulo, const contadores_wsrep (&antes)[2], const contadores_wsrep (&depois)[2]) {
  for (int no : {0, 1}) {
    std::printf("%s: node %d: wsrep_local_replays %llu, wsrep_local_bf_aborts %llu, wsrep_local_cert_failures %llu\n",
                titulo, no + 1, static_cast<unsigned long long>(depois[no].replays - antes[no].replays),
                static_cast<unsigned long long>(depois[no].bf_aborts - antes[no].bf_aborts),
                static_cast<unsigned long long>(depois[no].cert_failures - antes[no].cert_failures));
  }
}

std::size_t reivindicacoes_tomadas(const std::string& saida) {
  static const std::string aviso = "Linhas da reivindicação tomadas por outra reivindicação";
  std::size_t n = 0;
  for (auto p = saida.find(aviso); p != std::string::npos; p = saida.find(aviso, p + 1)) ++n;
  return n;
}

std::map<std::string, guardado_no> ler_no(int no, const std::vector<std::string>& chaves) {
  std::map<std::string, guardado_no> lidos;
  if (chaves.empty()) return lidos;
  std::string lista;
  for (const auto& k : chaves) lista += (lista.empty() ? "'" : ", '") + k + "'";
  mundo& m = mundo::obter();
  auto campo = [](MYSQL_ROW row, int i) { return std::string(row[i] ? row[i] : ""); };
  // Each row of the query through `c`, handed to `ler`.
  auto percorrer = [](MYSQL* c, const std::string& consulta, const auto& ler) {
    EXPECT_EQ(mysql_query(c, consulta.c_str()), 0) << mysql_error(c);
    MYSQL_RES* r = mysql_store_result(c);
    while (MYSQL_ROW row = r ? mysql_fetch_row(r) : nullptr) ler(row);
    if (r) mysql_free_result(r);
  };
  percorrer(conectar_no(no, m.base_principal().name()).get(),
            "SELECT chave, situacao, protocolo_autorizacao, protocolo_cancelamento FROM documento_eletronico WHERE "
            "chave IN (" +
                lista + ")",
            [&](MYSQL_ROW row) {
              auto& g = lidos[campo(row, 0)];
              g.situacao = campo(row, 1);
              g.protocolo = campo(row, 2);
              g.protocolo_cancelamento = campo(row, 3);
            });
  percorrer(
      conectar_no(no, m.base_xml().name()).get(),
      "SELECT chave, xml_resposta_autorizacao, xml_resposta_cancelamento FROM doce_xml WHERE chave IN (" + lista + ")",
      [&](MYSQL_ROW row) {
        auto& g = lidos[campo(row, 0)];
        g.resposta = campo(row, 1);
        g.resposta_cancelamento = campo(row, 2);
      });
  return lidos;
}

guardado_no ler_no(int no, const std::string& chave) { return ler_no(no, std::vector<std::string>{chave})[chave]; }

clientes_impressao::clientes_impressao(const std::uint16_t (&portas)[2], std::atomic<bool>& parar, bool fixos,
                                       int por_servidor, std::chrono::seconds limite)
    : portas_(portas), parar_(parar), fixos_(fixos), limite_(limite) {
  for (int i = 0; i < 2 * por_servidor; ++i) threads_.emplace_back([this, i] { polling(i); });
}

figuras clientes_impressao::juntar() {
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
  return std::move(f_);
}

void clientes_impressao::polling(int id) {
  tovra::grpc::request::printservice::ConectarPrintService p;
  p.add_lista_cnpj(pedidos::cnpj_mundo);
  p.add_lista_impressora("Caixa 1");
  p.set_printer_requisitar_email(true);
  p.set_printer_requisitar_impressao(true);
  p.set_unique_id("ps-galera-" + std::to_string(id));
  const std::string nome = std::string(1, "AB"[id % 2]) + std::to_string(id / 2 + 1);
  const auto fim = std::chrono::steady_clock::now() + limite_;
  for (int vazias = 0, i = 0; vazias < 6 && std::chrono::steady_clock::now() < fim; ++i) {
    const bool depois = parar_;
    const int servidor = fixos_ ? id % 2 : (i + id) % 2;
    tovra::grpc::response::printservice::ConectarPrintService r;
    const auto st = sistema::chamar(portas_[servidor], &PrintService::ConectarPrintService, p, r, 30s);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio_).count();
    std::lock_guard<std::mutex> g(trava_);
    ++f_.consultas;
    ++consultas_[servidor];
    if (!st.ok() || r.chaves_emails_erro_size() + r.chaves_impressoes_erro_size() > 0) {
      ++f_.falhas;
      ++falhas_[servidor];
      ++f_.mensagens[st.ok() ? "chave com erro" : st.error_message()];
      vazias = 0;
      continue;
    }
    // The e-mail EnviarEmail queues comes in the letter-of-correction list.
    const int itens = r.impressao_autorizacao_documento_eletronico_printer_size() +
                      r.impressao_carta_correcao_printer_size() + r.email_carta_correcao_printer_size();
    vazias = itens == 0 && depois ? vazias + 1 : 0;
    auto recebido = [&](std::string job) {
      f_.quem[job].push_back((fixos_ ? nome : "ps" + std::to_string(id)) + " +" + std::to_string(ms) + " ms");
      f_.recebidos.insert(std::move(job));
    };
    for (const auto& j : r.impressao_autorizacao_documento_eletronico_printer()) recebido("impressao " + j.chave());
    for (const auto& j : r.impressao_carta_correcao_printer()) recebido("impressao cc " + j.chave());
    for (const auto& e : r.email_carta_correcao_printer()) recebido("email " + e.chave());
  }
}

std::string resumo(const std::map<std::string, std::size_t>& mensagens) {
  std::string s;
  for (const auto& [m, n] : mensagens) s += "\n  " + std::to_string(n) + "x " + m;
  return s;
}

}  // namespace tovra::test::cancelamento
