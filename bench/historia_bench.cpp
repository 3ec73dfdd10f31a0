// The real server over a shop's long history, filled by SQL copies on the
// private MariaDB (documents with their XML, their print jobs and e-mails
// handed out long ago, answered cancellation requests): the calls whose
// cost must not grow with it, each measured at a small and at a large
// history in the same run, the small one the anchor. A print-service poll
// with nothing pending, a pass of tovra-canc over a few fresh requests, and
// the server's peak memory and first message of an XML download of 100 and
// of 20,000 documents; the rows the statements of every read call and of an
// authorisation examined, counted by the database server, and the server's
// processor time per authorisation; and the rows examined per e-mail or
// print job handed out of a backlog of 1,000 and of 10,000.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "db/connections.h"
#include "assinatura_rsa.h"
#include "grpc/pedidos.h"
#include "mundo.h"
#include "processo.h"
#include "servico/documento_com_xml.h"
#include "servidor_tovra.h"
#include "support/grpc_client.h"
#include "support/mariadb.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "tovra/grpc/service/doce.grpc.pb.h"
#include "tovra/grpc/service/inutilizacao.grpc.pb.h"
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

// Whether the server started; the benchmark is skipped when it did not.
bool iniciado(servidor_tovra& servidor, benchmark::State& state) {
  if (servidor.iniciado()) return true;
  state.SkipWithError("o servidor não iniciou");
  return false;
}

// A poll with nothing pending at 1,000 and at 100,000 stored documents (and
// as many print jobs and e-mails, all handed out long ago).
void poll_print_service(benchmark::State& state) {
  auto& m = mundo_pronto();
  for (auto _ : state) {
    servidor_tovra servidor;
    if (!iniciado(servidor, state)) return;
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
    if (!iniciado(servidor, state)) return;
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

// What the database server's storage engine was asked for by every session
// but this one: its global counters (summed over the live sessions and those
// gone) less this session's own, read in one statement. Index dives and the
// rows and index entries read, found or not (Handler_read_*), and the
// entries a condition pushed into the engine turned away
// (Handler_icp_attempts less Handler_icp_match); entries InnoDB steps over
// unseen, delete-marked and not yet purged, count nowhere. Read around a call
// while nothing else uses the server (this process's own sessions idle), the
// difference is what the statements of the call examined, whichever
// program's sessions ran them: exactly, unlike a timing on a loaded machine.
class linhas_examinadas {
 public:
  // `sessao`: a session of its own, on the main database.
  explicit linhas_examinadas(tovra::test::mysql_ptr sessao) : sessao_(std::move(sessao)) {}

  std::int64_t agora() {
    return std::stoll(tovra::test::query_value(
        sessao_.get(),
        "SELECT CAST(SUM(IF(g.VARIABLE_NAME = 'HANDLER_ICP_MATCH', -1, 1) * (g.VARIABLE_VALUE - s.VARIABLE_VALUE)) "
        "AS SIGNED) FROM information_schema.GLOBAL_STATUS g JOIN information_schema.SESSION_STATUS s USING "
        "(VARIABLE_NAME) WHERE g.VARIABLE_NAME LIKE 'HANDLER_READ%' OR g.VARIABLE_NAME IN "
        "('HANDLER_ICP_ATTEMPTS', 'HANDLER_ICP_MATCH')"));
  }

  // The count once no other session has read anything for 200 ms (a
  // server settles a poll's claims after its reply went out); -1 when
  // they went on reading for 20 s.
  std::int64_t em_repouso() {
    const auto limite = clock_type::now() + 20s;
    for (std::int64_t antes = agora(); clock_type::now() < limite;) {
      std::this_thread::sleep_for(200ms);
      const std::int64_t depois = agora();
      if (depois == antes) return depois;
      antes = depois;
    }
    return -1;
  }

  MYSQL* sessao() { return sessao_.get(); }

 private:
  tovra::test::mysql_ptr sessao_;
};

// The rows a call examined: the median of three, after one that warms the
// server up; -1 when a call failed or the server did not settle.
double examinadas(linhas_examinadas& contador, const std::function<bool()>& chamada) {
  if (!chamada()) return -1;
  std::vector<double> v;
  for (int i = 0; i < 3; ++i) {
    const std::int64_t antes = contador.em_repouso();
    if (antes < 0 || !chamada()) return -1;
    const std::int64_t depois = contador.em_repouso();
    if (depois < 0) return -1;
    v.push_back(static_cast<double>(depois - antes));
  }
  return mediana(v);
}

// Where the history of the count starts; a day holds 100 documents of it.
constexpr std::uint32_t base_contagem = 5'000'000;
// A series of NF-e whose few voided ranges are stored before the history,
// whose own ranges are in series 2.
constexpr std::uint32_t serie_isolada = 57;
constexpr int faixas_isoladas = 5;
// Where the numbers of the documents the server authorises start.
constexpr std::uint32_t base_autorizadas = 6'000'000;

// What a shop keeps beside its documents `primeiro` to `primeiro + quantos -
// 1` (their print jobs, e-mails and cancellation requests come with
// historia): issued 100 a day, a voided range a day, a rejection of one
// in ten, sent to the exporter's service as stored.
void historia_de_loja(mundo& m, std::uint32_t primeiro, std::uint32_t quantos, bool com_xml) {
  historia(m, primeiro, quantos, com_xml);
  const std::string empresa = std::to_string(m.empresa().get_id());
  const std::string faixa = " BETWEEN " + std::to_string(primeiro) + " AND " + std::to_string(primeiro + quantos - 1);
  const std::string dia = "(numero - " + std::to_string(base_contagem) + ") DIV 100";
  m.executar("UPDATE documento_eletronico SET data_emissao = '2024-01-01 10:00:00' + INTERVAL " + dia +
             " DAY WHERE numero" + faixa);
  m.executar(
      "INSERT INTO inutilizacao (ano, modelo, serie, idempresa, numero_nota_inicial, numero_nota_final, "
      "data_emissao) SELECT 24, 55, 2, " +
      empresa + ", numero, numero + 1, '2024-01-01 12:00:00' + INTERVAL " + dia +
      " DAY FROM documento_eletronico WHERE numero" + faixa + " AND numero % 100 = 50");
  m.executar(
      "INSERT INTO rejeicao_nfe (idempresa, chave_acesso, codigo_status, motivo, data_rejeicao, versao_layout, "
      "servico, webservice_id, info_app, versao_registro, versao_registro_enviado) SELECT idempresa, chave, 539, "
      "'Duplicidade de NF-e', '2024-01-01 10:00:00', 2, 1, numero, 'tovra', 1, 1 FROM documento_eletronico WHERE "
      "numero" +
      faixa + " AND numero % 10 = 5");
  m.executar("ANALYZE TABLE documento_eletronico, inutilizacao, rejeicao_nfe");
}

// The read calls, each through the current gRPC API (the legacy API and
// kanten call the same operations) or as its program runs it.
class chamadas_de_leitura {
 public:
  chamadas_de_leitura(const servidor_tovra& servidor, std::string chave)
      : canal_(tovra::test::grpc::canal(servidor.porta_grpc())), chave_(std::move(chave)) {}

  bool por_chave() {
    tovra::grpc::request::doce::ConsultarDocumentoEletronico r;
    r.set_cnpj(cnpj);
    r.set_chave(chave_);
    tovra::grpc::response::doce::ConsultarDocumentoEletronico resposta;
    return chamar(&Doce::ConsultarDocumentoEletronico, r, resposta) && resposta.has_documento();
  }

  // The 100 documents of one day, or of 100 numbers with or without their
  // series.
  bool filtros(bool por_dia, bool com_serie) {
    tovra::grpc::request::doce::ConsultarDocumentoEletronicoFiltros r;
    r.set_cnpj(cnpj);
    r.set_situacoes(8 | 64);
    r.set_modelo(tovra::grpc::data::MODELO_NFE);
    if (por_dia) {
      r.mutable_data_emissao_inicial()->set_value("2024-01-04");
      r.mutable_data_emissao_final()->set_value("2024-01-04");
    } else {
      r.mutable_numero_inicial()->set_value(base_contagem + 400);
      r.mutable_numero_final()->set_value(base_contagem + 499);
    }
    if (com_serie) r.mutable_serie()->set_value(1);
    tovra::grpc::response::doce::ConsultarDocumentoEletronicoFiltros resposta;
    return chamar(&Doce::ConsultarDocumentoEletronicoFiltros, r, resposta) &&
           resposta.documento_eletronico_size() == 100;
  }

  bool ultimo() {
    tovra::grpc::request::doce::ConsultarUltimoDocumentoEletronico r;
    r.set_cnpj(cnpj);
    r.set_modelo(tovra::grpc::data::MODELO_NFE);
    r.set_serie(1);
    tovra::grpc::response::doce::ConsultarUltimoDocumentoEletronico resposta;
    return chamar(&Doce::ConsultarUltimoDocumentoEletronico, r, resposta) && resposta.has_documento_eletronico();
  }

  // The day's voided range of NF-e.
  bool inutilizadas() {
    auto stub = tovra::grpc::service::Inutilizacao::Stub(canal_);
    tovra::grpc::request::inutilizacao::ConsultarNumeracaoInutilizadaFiltros r;
    r.set_cnpj(cnpj);
    r.mutable_data_inicio()->set_value("2024-01-04");
    r.mutable_data_final()->set_value("2024-01-04T23:59:59");
    r.set_modelo(tovra::grpc::data::MODELO_NFE);
    tovra::grpc::response::inutilizacao::ConsultarNumeracaoInutilizadaFiltros resposta;
    return tovra::test::grpc::chamar(
               stub, &tovra::grpc::service::Inutilizacao::Stub::ConsultarNumeracaoInutilizadaFiltros, r, resposta)
               .ok() &&
           resposta.inutilizacao_size() == 1;
  }

  // The ranges voided in one series, with no period and no numbers.
  bool inutilizadas_serie() {
    tovra::grpc::request::inutilizacao::ConsultarNumeracaoInutilizadaFiltros r;
    r.set_cnpj(cnpj);
    r.set_modelo(tovra::grpc::data::MODELO_NFE);
    r.mutable_serie()->set_value(serie_isolada);
    return inutilizacoes(r) == faixas_isoladas;
  }

  // The voided NF-e ranges within 100 numbers, one of them.
  bool inutilizadas_numeros() {
    tovra::grpc::request::inutilizacao::ConsultarNumeracaoInutilizadaFiltros r;
    r.set_cnpj(cnpj);
    r.set_modelo(tovra::grpc::data::MODELO_NFE);
    r.mutable_numeracao_inicio()->set_value(base_contagem + 100);
    r.mutable_numeracao_final()->set_value(base_contagem + 199);
    return inutilizacoes(r) == 1;
  }

  bool recuperar_xml() {
    auto stub = tovra::grpc::service::Xml::Stub(canal_);
    tovra::grpc::request::xml::RecuperarXml r;
    r.set_cnpj(cnpj);
    r.set_chave(chave_);
    tovra::grpc::response::xml::RecuperarXml resposta;
    return tovra::test::grpc::chamar(stub, &tovra::grpc::service::Xml::Stub::RecuperarXml, r, resposta).ok() &&
           !resposta.xml().empty();
  }

  // The 100 documents of 100 numbers, read as they come; with
  // `com_inutilizadas`, the voided ranges among them too.
  bool download(bool com_inutilizadas = false) {
    auto stub = tovra::grpc::service::Xml::Stub(canal_);
    tovra::grpc::request::xml::DownloadXml r;
    r.set_cnpj(cnpj);
    r.set_situacoes(com_inutilizadas ? (1 | 2 | 4) : (1 | 2));
    r.set_modelo(tovra::grpc::data::MODELO_NFE);
    r.set_tipo_compactacao(tovra::grpc::request::xml::DownloadXml::FORMAT_ZIP);
    r.mutable_numero_inicial()->set_value(base_contagem + 100);
    r.mutable_numero_final()->set_value(base_contagem + 199);
    ::grpc::ClientContext ctx;
    tovra::test::grpc::prazo(ctx, 120s);
    auto leitor = stub.DownloadXml(&ctx, r);
    tovra::grpc::response::xml::DownloadXml m;
    std::size_t bytes = 0;
    while (leitor->Read(&m)) bytes += m.xml().size();
    return leitor->Finish().ok() && bytes > 0;
  }

  // An NF-e of number `numero` authorised through the server.
  bool autorizar(std::uint32_t numero) {
    const auto r = tovra::test::pedidos::pedido_autorizar(velk::erp::v10::erfb::modelo::nfe, numero);
    tovra::grpc::response::doce::AutorizarXml resposta;
    return chamar(&Doce::AutorizarXml, r, resposta) && resposta.situacao() == tovra::grpc::data::SITUACAO_AUTORIZADO;
  }

  // A print-service poll (e-mails and print jobs of any printer); how many
  // e-mails and how many print jobs it handed out, or -1 each.
  std::pair<int, int> poll() {
    auto stub = tovra::grpc::service::PrintService::Stub(canal_);
    tovra::grpc::request::printservice::ConectarPrintService r;
    r.add_lista_cnpj(cnpj);
    r.set_printer_requisitar_email(true);
    r.set_printer_requisitar_impressao(true);
    r.set_unique_id("bench");
    tovra::grpc::response::printservice::ConectarPrintService resposta;
    if (!tovra::test::grpc::chamar(stub, &tovra::grpc::service::PrintService::Stub::ConectarPrintService, r, resposta)
             .ok())
      return {-1, -1};
    return {resposta.email_autorizacao_documento_eletronico_printer_size(),
            resposta.impressao_autorizacao_documento_eletronico_printer_size()};
  }

 private:
  using Doce = tovra::grpc::service::DOCe::Stub;
  static constexpr const char* cnpj = "11222333000181";

  // How many ranges a listing answered, or -1.
  int inutilizacoes(const tovra::grpc::request::inutilizacao::ConsultarNumeracaoInutilizadaFiltros& r) {
    auto stub = tovra::grpc::service::Inutilizacao::Stub(canal_);
    tovra::grpc::response::inutilizacao::ConsultarNumeracaoInutilizadaFiltros resposta;
    if (!tovra::test::grpc::chamar(
             stub, &tovra::grpc::service::Inutilizacao::Stub::ConsultarNumeracaoInutilizadaFiltros, r, resposta)
             .ok())
      return -1;
    return resposta.inutilizacao_size();
  }

  template <class Request, class Response>
  bool chamar(::grpc::Status (Doce::*metodo)(::grpc::ClientContext*, const Request&, Response*), const Request& r,
              Response& resposta) {
    auto stub = tovra::grpc::service::DOCe::Stub(canal_);
    return tovra::test::grpc::chamar(stub, metodo, r, resposta).ok();
  }

  std::shared_ptr<::grpc::Channel> canal_;
  std::string chave_;
};

// Waits until `texto` appears in the program's output, up to 30 s.
bool esperar_linha(tovra::test::background_process& programa, const std::string& texto) {
  const auto limite = clock_type::now() + 30s;
  while (clock_type::now() < limite && programa.running()) {
    if (programa.err_so_far().find(texto) != std::string::npos ||
        programa.out_so_far().find(texto) != std::string::npos)
      return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// One pass of tovra-canc over the requests of `valores`, inserted before it
// starts: what its statements examined from its start-up's end until every
// request is answered and let go, well before its next pass.
double passagem_canc_linhas(mundo& m, linhas_examinadas& contador, const std::string& valores) {
  m.executar("INSERT INTO pedido_cancelamento (cnpj, chave, justificativa) VALUES " + valores);
  auto canc = tovra::test::sistema::iniciar_tovra_canc(3s);
  double linhas = -1;
  if (esperar_linha(*canc, "TovraCanc iniciado com sucesso")) {
    const std::int64_t antes = contador.em_repouso();
    const std::string abertos =
        "SELECT COUNT(*) FROM pedido_cancelamento WHERE data_resposta IS NULL OR token_reivindicacao IS NOT NULL";
    const auto limite = clock_type::now() + 60s;
    while (tovra::test::query_value(contador.sessao(), abertos) != "0" && clock_type::now() < limite)
      std::this_thread::sleep_for(10ms);
    const std::int64_t depois = contador.em_repouso();
    if (antes >= 0 && depois >= 0 && tovra::test::query_value(contador.sessao(), abertos) == "0")
      linhas = static_cast<double>(depois - antes);
  }
  canc->send_signal(SIGTERM);
  canc->wait(30s);
  return linhas;
}

// One pass of tovra-rejeicoes with nothing to send: from the end of its
// first pass, right at its start, to the end of its next, 15 s later.
double passagem_rejeicoes_linhas(linhas_examinadas& contador) {
  const auto diretorio = tovra::test::cancelamento::diretorio_configuracao();
  for (const auto& [nome, conteudo] :
       {std::pair<const char*, const char*>{"api_url.json",
                                            R"({"version": 1, "kind": "xml_exporter_api_url", "url": )"
                                            R"("http://127.0.0.1:9/quiloben/api/11222333000181/rejeicoes"})"},
        {"api_authorization.json",
         R"({"version": 1, "kind": "xml_exporter_api_authorization", "authorization": "segredo"})"}}) {
    std::filesystem::remove(diretorio / nome);
    tovra::test::write_file(diretorio / nome, conteudo);
  }
  tovra::test::process_options o;
  o.unset = {"TOVRA_DAEMON_TYPE"};
  tovra::test::background_process programa((tovra::test::binary_dir() / "src/rejeicoes/tovra-rejeicoes").string(), {},
                                           o);
  double linhas = -1;
  if (esperar_linha(programa, "Inicialização concluida")) {
    const std::int64_t antes = contador.em_repouso();
    const auto inicio = clock_type::now();
    // The next pass comes 15 s after the first, half a second later at most.
    std::this_thread::sleep_for(15s);
    std::int64_t depois = contador.agora();
    while (depois == antes && clock_type::now() - inicio < 20s) {
      std::this_thread::sleep_for(50ms);
      depois = contador.agora();
    }
    depois = contador.em_repouso();
    if (antes >= 0 && depois > antes) linhas = static_cast<double>(depois - antes);
  }
  programa.send_signal(SIGTERM);
  programa.wait(30s);
  return linhas;
}

// The poll with nothing pending while another session holds a read view
// open (a long transaction: a backup's dump) as 500 e-mails go through the
// queue, claimed and settled by the server's own polls.
double poll_leitura_aberta(mundo& m, linhas_examinadas& contador, chamadas_de_leitura& chamadas,
                           const std::string& chave) {
  auto leitura = m.base_principal().connect();
  tovra::test::execute(leitura.get(), "START TRANSACTION WITH CONSISTENT SNAPSHOT");
  tovra::test::query_value(leitura.get(), "SELECT COUNT(*) FROM email");
  for (int lote = 0; lote < 10; ++lote) {
    m.executar(
        "INSERT INTO email (idempresa, chave, destinatario, cc, cco, anexodanfe, prioridade, enviado, "
        "tipo_documento) SELECT " +
        std::to_string(m.empresa().get_id()) + ", '" + chave + "', 'cliente@example.com', '', '', 1, 10, 0, 1 FROM " +
        "seq_1_to_50");
    for (int i = 0; i < 20 && chamadas.poll().first > 0; ++i) {
    }
  }
  const double linhas = examinadas(contador, [&] { return chamadas.poll().first == 0; });
  tovra::test::execute(leitura.get(), "COMMIT");
  return linhas;
}

// CPU seconds of the calling thread.
double cpu_desta_thread_s() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The server's processor time per authorisation through the gRPC API: five
// rounds of 100, one after the other, each from its first request until the
// server has settled what the last one left, after one that warms the
// server up (100 keep the clock's tick a hundredth of a round). In ms, and
// in raw RSA signatures of this thread's processor time measured just
// before the round: the machine's load weighs on both alike. The medians;
// -1 each when one was not authorised.
std::pair<double, double> cpu_por_autorizacao(linhas_examinadas& contador, chamadas_de_leitura& chamadas,
                                              const servidor_tovra& servidor, std::uint32_t& numero) {
  constexpr int por_rodada = 100, assinaturas = 50;
  std::vector<double> ms, em_assinaturas;
  for (int rodada = 0; rodada < 6; ++rodada) {
    unsigned char a[512];
    const double antes_assinar = cpu_desta_thread_s();
    for (int i = 0; i < assinaturas; ++i) tovra::bench::assinar_rsa(a);
    const double assinatura = (cpu_desta_thread_s() - antes_assinar) / assinaturas;
    if (contador.em_repouso() < 0) return {-1, -1};
    const double antes = tovra::bench::cpu_s(servidor.pid());
    for (int i = 0; i < por_rodada; ++i)
      if (!chamadas.autorizar(numero++)) return {-1, -1};
    if (contador.em_repouso() < 0) return {-1, -1};
    if (rodada == 0) continue;
    const double por_autorizacao = (tovra::bench::cpu_s(servidor.pid()) - antes) / por_rodada;
    ms.push_back(por_autorizacao * 1000);
    em_assinaturas.push_back(por_autorizacao / assinatura);
  }
  return {mediana(ms), mediana(em_assinaturas)};
}

// The calls' figures at one size of the history.
std::map<std::string, double> medir_chamadas(mundo& m, linhas_examinadas& contador, const servidor_tovra& servidor,
                                             const std::string& chave, const std::string& pedidos,
                                             std::uint32_t& autorizada) {
  chamadas_de_leitura c(servidor, chave);
  std::map<std::string, double> r;
  r["inutilizadas_serie"] = examinadas(contador, [&] { return c.inutilizadas_serie(); });
  r["inutilizadas_numeros"] = examinadas(contador, [&] { return c.inutilizadas_numeros(); });
  r["download_inutilizadas"] = examinadas(contador, [&] { return c.download(true); });
  r["autorizacao"] = examinadas(contador, [&] { return c.autorizar(autorizada++); });
  std::tie(r["autorizacao_cpu_ms"], r["autorizacao_cpu_assinaturas"]) =
      cpu_por_autorizacao(contador, c, servidor, autorizada);
  r["por_chave"] = examinadas(contador, [&] { return c.por_chave(); });
  r["numeros_com_serie"] = examinadas(contador, [&] { return c.filtros(false, true); });
  r["numeros_sem_serie"] = examinadas(contador, [&] { return c.filtros(false, false); });
  r["ultimo"] = examinadas(contador, [&] { return c.ultimo(); });
  r["dia"] = examinadas(contador, [&] { return c.filtros(true, false); });
  r["inutilizadas"] = examinadas(contador, [&] { return c.inutilizadas(); });
  r["recuperar_xml"] = examinadas(contador, [&] { return c.recuperar_xml(); });
  r["poll"] = examinadas(contador, [&] { return c.poll().first == 0; });
  r["download"] = examinadas(contador, [&] { return c.download(); });
  r["poll_leitura_aberta"] = poll_leitura_aberta(m, contador, c, chave);
  r["passagem_tovra_canc"] = passagem_canc_linhas(m, contador, pedidos);
  r["passagem_tovra_rejeicoes"] = passagem_rejeicoes_linhas(contador);
  return r;
}

// Both sizes' figures of every call, measured once for all the rows.
struct contagens {
  std::map<std::string, double> pequena, grande;
  std::string erro;
};

const contagens& medir_contagens() {
  static const contagens medidas = [] {
    contagens c;
    auto& m = mundo_pronto();
    for (const char* tabela : {"inutilizacao", "rejeicao_nfe"}) m.executar(std::string("DELETE FROM ") + tabela);
    // The requests of each size's tovra-canc pass, their documents and
    // e-mails stored before the history.
    const std::string pedidos_pequena = autorizados_com_email(m, 2'950'000, 10);
    const std::string pedidos_grande = autorizados_com_email(m, 2'950'010, 10);
    servidor_tovra servidor;
    if (!servidor.iniciado()) {
      c.erro = "o servidor não iniciou";
      return c;
    }
    m.executar(
        "INSERT INTO inutilizacao (ano, modelo, serie, idempresa, numero_nota_inicial, numero_nota_final) SELECT "
        "24, 55, " +
        std::to_string(serie_isolada) + ", " + std::to_string(m.empresa().get_id()) +
        ", seq * 10, seq * 10 + 1 FROM seq_1_to_" + std::to_string(faixas_isoladas));
    historia_de_loja(m, base_contagem, 1000, true);
    const std::string chave =
        m.consultar(QStringLiteral("SELECT chave FROM documento_eletronico WHERE numero = %1").arg(base_contagem))
            .toString()
            .toStdString();
    linhas_examinadas contador(m.base_principal().connect());
    // Another program on the database server would count as the calls'.
    const std::int64_t antes = contador.em_repouso();
    std::this_thread::sleep_for(1s);
    if (antes < 0 || contador.agora() != antes) {
      c.erro = "outra sessão lê do banco sem chamada alguma";
      return c;
    }
    std::uint32_t autorizada = base_autorizadas;
    c.pequena = medir_chamadas(m, contador, servidor, chave, pedidos_pequena, autorizada);
    historia_de_loja(m, base_contagem + 1000, 99'000, false);
    c.grande = medir_chamadas(m, contador, servidor, chave, pedidos_grande, autorizada);
    return c;
  }();
  return medidas;
}

// One figure of a call (`rotulo`: what it counts) at 1,000 and at 100,000
// stored documents, and their ratio, at most `alvo`: every call answers the
// same at both sizes.
void por_chamada(benchmark::State& state, const std::string& nome, const std::string& rotulo, double alvo) {
  for (auto _ : state) {
    const auto& c = medir_contagens();
    if (!c.erro.empty()) {
      state.SkipWithError(c.erro.c_str());
      return;
    }
    const double pequena = c.pequena.at(nome), grande = c.grande.at(nome);
    if (pequena < 0 || grande < 0) {
      state.SkipWithError("chamada recusada ou servidor que não sossegou");
      return;
    }
    state.counters[rotulo + "_1000"] = pequena;
    state.counters[rotulo + "_100000"] = grande;
    state.counters["razao_100000_1000"] = std::max(grande, 1.0) / std::max(pequena, 1.0);
    state.counters["alvo_max_razao_100000_1000"] = alvo;
  }
}

// The SQL of the check digit of the access key whose first 43 digits begin
// the text `chave`: weights 2 to 9 from the right, modulo 11.
std::string digito_verificador(const std::string& chave) {
  std::string soma;
  for (int i = 0; i < 43; ++i)
    soma += (i == 0 ? "" : " + ") +
            ("SUBSTRING(" + chave + ", " + std::to_string(43 - i) + ", 1) * " + std::to_string(2 + i % 8));
  return "IF(MOD(" + soma + ", 11) < 2, 0, 11 - MOD(" + soma + ", 11))";
}

// Hands a backlog out: `quantos` documents of their own from number
// `primeiro`, as the history stores them, each with its e-mail and its
// print job pending again (a shop whose print service was off), polled by
// the print service until nothing is left. The rows examined per e-mail or
// job handed out; -1 when a poll failed, one was handed out twice or one
// was left, or the server did not settle.
double linhas_por_entregue(mundo& m, linhas_examinadas& contador, chamadas_de_leitura& chamadas, std::uint32_t primeiro,
                           std::uint32_t quantos) {
  historia(m, primeiro, quantos, false);
  // The copies' keys keep the check digit of the one they copy, which an
  // e-mail's read refuses: each gets its own, in its rows of the queues too.
  const std::string documentos = " WHERE d.idempresa = " + std::to_string(m.empresa().get_id()) +
                                 " AND d.modelo = 55 AND d.numero BETWEEN " + std::to_string(primeiro) + " AND " +
                                 std::to_string(primeiro + quantos - 1);
  const std::string chave = "CONCAT(LEFT(d.chave, 43), " + digito_verificador("d.chave") + ")";
  for (const auto& [tabela, marca] : {std::pair<const char*, const char*>{"email", "enviado"}, {"impressao", "enviou"}})
    m.executar(std::string("UPDATE ") + tabela + " f JOIN documento_eletronico d ON d.chave = f.chave SET f." + marca +
               " = 0, f.chave = " + chave + documentos);
  m.executar("UPDATE documento_eletronico d SET d.chave = " + chave + documentos);
  const std::int64_t antes = contador.em_repouso();
  if (antes < 0) return -1;
  std::int64_t entregues = 0;
  for (;;) {
    const auto [emails, jobs] = chamadas.poll();
    if (emails < 0) return -1;
    if (emails + jobs == 0) break;
    entregues += emails + jobs;
  }
  const std::int64_t depois = contador.em_repouso();
  if (depois < 0 || entregues != 2 * static_cast<std::int64_t>(quantos)) return -1;
  return static_cast<double>(depois - antes) / static_cast<double>(entregues);
}

// A backlog of 1,000 and one of 10,000 pending e-mails and as many print
// jobs handed out by polls, beside a history of 1,000 and then of 100,000
// documents: the rows examined per one handed out, within 1.5 times of each
// other at each size of the history, whose rows the claims never read.
void fila_acumulada(benchmark::State& state) {
  auto& m = mundo_pronto();
  for (auto _ : state) {
    servidor_tovra servidor;
    if (!iniciado(servidor, state)) return;
    chamadas_de_leitura chamadas(servidor, {});
    linhas_examinadas contador(m.base_principal().connect());
    std::map<std::string, double> r;
    historia(m, 7'000'000, 1000, false);
    r["1000_1000"] = linhas_por_entregue(m, contador, chamadas, 7'100'000, 1000);
    r["10000_1000"] = linhas_por_entregue(m, contador, chamadas, 7'200'000, 10'000);
    const double pequena = static_cast<double>(documentos(m));
    historia(m, 7'001'000, 99'000, false);
    r["1000_100000"] = linhas_por_entregue(m, contador, chamadas, 7'300'000, 1000);
    r["10000_100000"] = linhas_por_entregue(m, contador, chamadas, 7'400'000, 10'000);
    for (const auto& [nome, linhas] : r) {
      if (linhas < 0) {
        state.SkipWithError("poll recusado, fila que não se esvaziou ou servidor que não sossegou");
        return;
      }
      state.counters["linhas_por_entregue_fila_" + nome] = linhas;
    }
    state.counters["documentos_1000"] = pequena;
    state.counters["documentos_100000"] = static_cast<double>(documentos(m));
    for (const char* historia : {"1000", "100000"}) {
      const std::string razao = std::string("razao_fila_10000_1000_historia_") + historia;
      state.counters[razao] = r[std::string("10000_") + historia] / r[std::string("1000_") + historia];
      state.counters["alvo_max_" + razao] = 1.5;
    }
  }
}

}  // namespace

BENCHMARK(poll_print_service)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(passagem_tovra_canc)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(download_memoria)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(fila_acumulada)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  auto registrar = [](const std::string& nome, std::function<void(benchmark::State&)> medir) {
    benchmark::RegisterBenchmark(nome.c_str(), std::move(medir))
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  };
  for (const char* nome :
       {"por_chave", "numeros_com_serie", "numeros_sem_serie", "ultimo", "dia", "inutilizadas", "inutilizadas_serie",
        "inutilizadas_numeros", "recuperar_xml", "poll", "poll_leitura_aberta", "download", "download_inutilizadas",
        "autorizacao", "passagem_tovra_canc", "passagem_tovra_rejeicoes"}) {
    registrar(std::string("linhas_examinadas/") + nome,
              [nome](benchmark::State& state) { por_chamada(state, nome, "linhas", 1.5); });
  }
  // The processor time varies with the machine's load more than the rows
  // do, in raw signatures too: its target is a growth the load does not
  // hide. The figures in ms beside it.
  registrar("cpu_autorizacao", [](benchmark::State& state) {
    por_chamada(state, "autorizacao_cpu_assinaturas", "assinaturas", 1.25);
    const auto& c = medir_contagens();
    if (c.erro.empty()) {
      state.counters["cpu_ms_1000"] = c.pequena.at("autorizacao_cpu_ms");
      state.counters["cpu_ms_100000"] = c.grande.at("autorizacao_cpu_ms");
    }
  });
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
