// The real server over a shop's long history, filled by SQL copies on the
// private MariaDB (documents with their XML, their print jobs and e-mails
// handed out long ago, answered cancellation requests): the calls whose
// cost must not grow with it, each measured at a small and at a large
// history in the same run, the small one the anchor. A print-service poll
// with nothing pending, a pass of tovra-canc over a few fresh requests, and
// the server's peak memory and first message of an XML download of 100 and
// of 20,000 documents.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "db/connections.h"
#include "mundo.h"
#include "servico/documento_com_xml.h"
#include "servidor_tovra.h"
#include "support/grpc_client.h"
#include "tovra/grpc/service/print_service.grpc.pb.h"
#include "tovra/grpc/service/xml.grpc.pb.h"

namespace {

using tovra::test::cancelamento::mundo;
using tovra::test::sistema::servidor_tovra;
using clock_type = std::chrono::steady_clock;
using situacao = tovra::repository::entity::documento_eletronico::situacao;
using namespace std::chrono_literals;

double ms_desde(clock_type::time_point inicio) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - inicio).count();
}

double mediana(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// A /proc/PID/status field of a process in kB.
double status_kb(pid_t pid, const std::string& campo) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string linha; std::getline(f, linha);) {
    if (linha.rfind(campo + ":", 0) == 0) return std::stod(linha.substr(campo.size() + 1));
  }
  return 0;
}

// Starts a process's peak resident size over from its current one.
bool zerar_pico(pid_t pid) {
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/clear_refs").c_str(), O_WRONLY);
  if (fd < 0) return false;
  const bool escrito = ::write(fd, "5", 1) == 1;
  ::close(fd);
  return escrito;
}

// The world with its company and no history: each measurement starts from
// none.
mundo& mundo_pronto() {
  auto& m = mundo::obter();
  m.gravar_arquivos_programa();
  for (const char* tabela : {"impressao", "email", "pedido_cancelamento", "documento_eletronico"})
    m.executar(std::string("DELETE FROM ") + tabela);
  m.executar_xml("DELETE FROM doce_xml");
  return m;
}

TOVRA::Sql::Database& conexao(bool xml) {
  TOVRA::Sql::Error erro;
  return xml ? tovra::app::database::obter_conexao_xml(erro) : tovra::app::database::obter_conexao_principal(erro);
}

// `quantos` documents of the company from number `primeiro`, as a shop
// keeps them: authorised, each with its DANFE printed and its e-mail sent,
// one in ten with its answered cancellation request. By SQL copies of one
// document, with its XML only when `com_xml` (the XML of 100,000 documents
// would push everything else out of the test server's small buffer pool).
void historia(mundo& m, std::uint32_t primeiro, std::uint32_t quantos, bool com_xml) {
  velk::core::v6::result::stack s;
  const std::string base = tovra::test::guardar_com_xml(conexao(false), conexao(true), m.empresa(), primeiro,
                                                        situacao::autorizado, velk::erp::v10::erfb::modelo::nfe, s);
  tovra::test::copiar_documento(conexao(false), conexao(true), base, primeiro + 1, quantos - 1, com_xml);
  const std::string faixa = " FROM documento_eletronico WHERE idempresa = " + std::to_string(m.empresa().get_id()) +
                            " AND modelo = 55 AND numero BETWEEN " + std::to_string(primeiro) + " AND " +
                            std::to_string(primeiro + quantos - 1);
  m.executar(
      "INSERT INTO impressao (idempresa, chave, prioridade, enviou, impressora, tipo_documento, copias) "
      "SELECT idempresa, chave, 1, 1, NULL, 1, 1" +
      faixa);
  m.executar(
      "INSERT INTO email (idempresa, chave, destinatario, cc, cco, anexodanfe, prioridade, enviado, "
      "tipo_documento) SELECT idempresa, chave, 'cliente@example.com', '', '', 1, 10, 1, 1" +
      faixa);
  m.executar(
      "INSERT INTO pedido_cancelamento (cnpj, chave, justificativa, data_resposta) SELECT '11222333000181', "
      "chave, 'Cancelamento pedido pelo cliente', UTC_TIMESTAMP()" +
      faixa + " AND numero % 10 = 0");
  m.executar("ANALYZE TABLE documento_eletronico, impressao, email, pedido_cancelamento");
}

// The stored documents of the company.
std::uint64_t documentos(mundo& m) {
  return m.consultar(QStringLiteral("SELECT COUNT(*) FROM documento_eletronico")).toULongLong();
}

// The counters of a measurement at 1,000 and at 100,000 stored documents:
// both figures (NAME_1000_ms, NAME_100000_ms) and their ratio, at most 1.5.
void relatar_razao(benchmark::State& state, mundo& m, const std::string& nome, double pequena, double grande) {
  state.counters["documentos"] = static_cast<double>(documentos(m));
  state.counters[nome + "_1000_ms"] = pequena;
  state.counters[nome + "_100000_ms"] = grande;
  state.counters["razao_100000_1000"] = grande / pequena;
  state.counters["alvo_max_razao_100000_1000"] = 1.5;
}

// The median of 41 print-service polls (e-mails and print jobs, any
// printer) of the company, with nothing pending.
double poll_ms(const servidor_tovra& servidor) {
  auto stub = tovra::grpc::service::PrintService::Stub(tovra::test::grpc::canal(servidor.porta_grpc()));
  tovra::grpc::request::printservice::ConectarPrintService pedido;
  pedido.add_lista_cnpj("11222333000181");
  pedido.set_printer_requisitar_email(true);
  pedido.set_printer_requisitar_impressao(true);
  pedido.set_unique_id("bench");
  std::vector<double> tempos;
  for (int i = 0; i < 41; ++i) {
    tovra::grpc::response::printservice::ConectarPrintService r;
    ::grpc::ClientContext ctx;
    tovra::test::grpc::prazo(ctx, 60s);
    const auto inicio = clock_type::now();
    if (!stub.ConectarPrintService(&ctx, pedido, &r).ok()) return -1;
    tempos.push_back(ms_desde(inicio));
  }
  return mediana(tempos);
}

// A poll with nothing pending at 1,000 and at 100,000 stored documents (and
// as many print jobs and e-mails, all handed out long ago).
void poll_print_service(benchmark::State& state) {
  auto& m = mundo_pronto();
  for (auto _ : state) {
    servidor_tovra servidor;
    if (!servidor.iniciado()) {
      state.SkipWithError("o servidor não iniciou");
      return;
    }
    historia(m, 1'000'000, 1000, false);
    const double pequena = poll_ms(servidor);
    historia(m, 1'001'000, 99'000, false);
    const double grande = poll_ms(servidor);
    if (pequena <= 0 || grande <= 0) {
      state.SkipWithError("poll recusado");
      return;
    }
    relatar_razao(state, m, "p50", pequena, grande);
  }
}

// Documents authorised at the double, each with its e-mail sent (which
// its cancellation queues again); the values of their cancellation
// requests.
std::string autorizados_com_email(mundo& m, std::uint32_t primeiro, std::uint32_t quantos) {
  std::string valores;
  for (std::uint32_t n = primeiro; n < primeiro + quantos; ++n) {
    const auto d = m.autorizar(velk::erp::v10::erfb::modelo::nfe, n);
    const std::string k = d.get_chave().toStdString();
    m.executar(
        "INSERT INTO email (idempresa, chave, destinatario, cc, cco, anexodanfe, prioridade, enviado, "
        "tipo_documento) VALUES (" +
        std::to_string(m.empresa().get_id()) + ", '" + k + "', 'cliente@example.com', '', '', 1, 10, 1, 1)");
    valores += std::string(valores.empty() ? "" : ", ") + "('11222333000181', '" + k +
               "', 'Cancelamento pedido pelo cliente')";
  }
  return valores;
}

// One pass of tovra-canc over the requests of `valores`: from their
// insertion until the last is answered, the daemon passing back to back;
// negative unless the `quantos` documents from `primeiro` got cancelled.
double passagem_ms(mundo& m, const std::string& valores, std::uint32_t primeiro, std::uint32_t quantos) {
  auto canc = tovra::test::sistema::iniciar_tovra_canc(1ms);
  // The daemon has started once it has passed over nothing a few times.
  std::this_thread::sleep_for(1s);
  const std::string abertos = "SELECT COUNT(*) FROM pedido_cancelamento WHERE data_resposta IS NULL";
  const auto inicio = clock_type::now();
  m.executar("INSERT INTO pedido_cancelamento (cnpj, chave, justificativa) VALUES " + valores);
  while (m.consultar(QString::fromStdString(abertos)).toInt() > 0 && ms_desde(inicio) < 120000)
    std::this_thread::sleep_for(1ms);
  const double ms = ms_desde(inicio);
  canc->send_signal(SIGTERM);
  canc->wait(30s);
  const auto cancelados =
      m.consultar(QStringLiteral("SELECT COUNT(*) FROM documento_eletronico WHERE situacao = 7 AND numero BETWEEN %1 "
                                 "AND %2")
                      .arg(primeiro)
                      .arg(primeiro + quantos - 1))
          .toUInt();
  return cancelados == quantos ? ms : -1;
}

// Cancellations of documents whose e-mails went before the rest of the
// history (on a server of many companies the e-mail table is shared: a
// document of this morning has the e-mails of every company since after
// it), at 1,000 and at 100,000 stored documents: the median of three
// passes over fresh requests at each.
void passagem_tovra_canc(benchmark::State& state) {
  auto& m = mundo_pronto();
  constexpr std::uint32_t pedidos = 10;
  constexpr int rodadas = 3;
  // The median pass of the rounds whose documents start at `primeiro`,
  // their requests prepared by `preparar` before the history grows.
  auto medir = [&](const std::vector<std::string>& valores, std::uint32_t primeiro) {
    std::vector<double> ms;
    for (int r = 0; r < rodadas; ++r) {
      ms.push_back(passagem_ms(m, valores[r], primeiro + static_cast<std::uint32_t>(r) * pedidos, pedidos));
      if (ms.back() < 0) return -1.0;
    }
    return mediana(ms);
  };
  auto preparar = [&](std::uint32_t primeiro) {
    std::vector<std::string> valores;
    for (int r = 0; r < rodadas; ++r)
      valores.push_back(autorizados_com_email(m, primeiro + static_cast<std::uint32_t>(r) * pedidos, pedidos));
    return valores;
  };
  for (auto _ : state) {
    const auto primeiros = preparar(2'900'000);
    historia(m, 2'000'000, 1000, false);
    const double pequena = medir(primeiros, 2'900'000);
    const auto segundos = preparar(2'900'100);
    historia(m, 2'001'000, 99'000, false);
    const double grande = medir(segundos, 2'900'100);
    if (pequena <= 0 || grande <= 0) {
      state.SkipWithError("nem todos os pedidos cancelaram sua nota");
      return;
    }
    relatar_razao(state, m, "passagem", pequena, grande);
    state.counters["ms_por_pedido_1000"] = pequena / pedidos;
    state.counters["ms_por_pedido_100000"] = grande / pedidos;
  }
}

// One download through the gRPC API read as it comes, the server's peak
// resident memory over it from its resident size at the start.
struct baixado {
  double pico_mb = 0, antes_mb = 0, primeira_ms = 0, total_ms = 0, arquivo_mb = 0;
  bool ok = false;
};

baixado baixar(const servidor_tovra& servidor, std::uint32_t de, std::uint32_t ate) {
  namespace req = tovra::grpc::request::xml;
  baixado b;
  req::DownloadXml r;
  r.set_cnpj("11222333000181");
  r.set_situacoes(1 | 2);
  r.set_modelo(tovra::grpc::data::MODELO_NFE);
  r.set_tipo_compactacao(req::DownloadXml::FORMAT_ZIP);
  r.mutable_numero_inicial()->set_value(de);
  r.mutable_numero_final()->set_value(ate);
  auto stub = tovra::grpc::service::Xml::Stub(tovra::test::grpc::canal(servidor.porta_grpc()));
  if (!zerar_pico(servidor.pid())) return b;
  b.antes_mb = status_kb(servidor.pid(), "VmRSS") / 1024;
  ::grpc::ClientContext ctx;
  tovra::test::grpc::prazo(ctx, 600s);
  const auto inicio = clock_type::now();
  auto leitor = stub.DownloadXml(&ctx, r);
  tovra::grpc::response::xml::DownloadXml m;
  std::size_t bytes = 0;
  while (leitor->Read(&m)) {
    if (bytes == 0) b.primeira_ms = ms_desde(inicio);
    bytes += m.xml().size();
  }
  b.ok = leitor->Finish().ok() && bytes > 0;
  b.total_ms = ms_desde(inicio);
  b.pico_mb = status_kb(servidor.pid(), "VmHWM") / 1024;
  b.arquivo_mb = static_cast<double>(bytes) / (1024 * 1024);
  return b;
}

// A download of 100 documents (the anchor) and one of 20,000, after one of
// 100 that warms the server up: the peak memory of each over the server's
// resident size at its start, and the share of the call's time before its
// first message.
void download_memoria(benchmark::State& state) {
  auto& m = mundo_pronto();
  historia(m, 3'000'000, 100, true);
  historia(m, 3'100'000, 20'000, true);
  for (auto _ : state) {
    servidor_tovra servidor;
    if (!servidor.iniciado()) {
      state.SkipWithError("o servidor não iniciou");
      return;
    }
    baixar(servidor, 3'000'000, 3'000'099);
    const auto pequeno = baixar(servidor, 3'000'000, 3'000'099);
    const auto grande = baixar(servidor, 3'100'000, 3'119'999);
    if (!pequeno.ok || !grande.ok) {
      state.SkipWithError("download recusado, ou pico de memória que não se pode medir");
      return;
    }
    state.counters["pico_100_mb"] = pequeno.pico_mb - pequeno.antes_mb;
    state.counters["pico_20000_mb"] = grande.pico_mb - grande.antes_mb;
    state.counters["diferenca_pico_mb"] = (grande.pico_mb - grande.antes_mb) - (pequeno.pico_mb - pequeno.antes_mb);
    state.counters["rss_antes_mb"] = grande.antes_mb;
    state.counters["arquivo_100_mb"] = pequeno.arquivo_mb;
    state.counters["arquivo_20000_mb"] = grande.arquivo_mb;
    state.counters["total_100_ms"] = pequeno.total_ms;
    state.counters["total_20000_ms"] = grande.total_ms;
    state.counters["razao_primeira_mensagem_100"] = pequeno.primeira_ms / pequeno.total_ms;
    state.counters["razao_primeira_mensagem_20000"] = grande.primeira_ms / grande.total_ms;
    state.counters["alvo_max_diferenca_pico_mb"] = 16;
    state.counters["alvo_max_razao_primeira_mensagem_20000"] = 0.1;
  }
}

}  // namespace

BENCHMARK(poll_print_service)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(passagem_tovra_canc)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(download_memoria)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
