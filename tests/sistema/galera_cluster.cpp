#include "galera_cluster.h"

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
