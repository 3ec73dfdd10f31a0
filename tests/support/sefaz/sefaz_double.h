#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/certificates.h"

namespace tovra::test::sefaz {

// The five NF-e web services the double serves.
enum class servico { autorizacao, ret_autorizacao, evento, inutilizacao, consulta };

// "/ws/NFeAutorizacao4.asmx" and so on.
const char* caminho(servico s);
// The WSDL namespace of the service, "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4".
const char* namespace_wsdl(servico s);
// The SOAP action: the namespace followed by the operation.
std::string acao(servico s);

// A gate the test opens: a request whose scenario holds it waits, before
// the double processes it or with its answer built, until the test opens
// the gate, so that an interleaving of two operations is certain. A wait
// is bounded (`limite`), so that a broken test never hangs the double.
class portao {
 public:
  explicit portao(std::chrono::milliseconds limite = std::chrono::seconds(60)) : limite_(limite) {}

  // Lets every held request, and every later one, go on.
  void abrir() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      aberto_ = true;
    }
    cv_.notify_all();
  }
  // Waits until `n` requests have come to the gate; false when they did not
  // within `limite`.
  bool esperar_retidas(int n = 1, std::chrono::milliseconds limite = std::chrono::seconds(30)) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, limite, [&] { return retidas_ >= n; });
  }
  int retidas() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return retidas_;
  }
  // The double's side: waits while the gate is closed.
  void reter() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++retidas_;
    cv_.notify_all();
    cv_.wait_for(lock, limite_, [this] { return aberto_; });
  }

 private:
  const std::chrono::milliseconds limite_;
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  bool aberto_ = false;
  int retidas_ = 0;
};

// What the double does with a request a rule matches. Every member has a
// default, so that a case table may give only the first ones.
struct cenario {
  enum class tipo {
    normal,            // authorise, register, void or consult from what it remembers; a protocol
                       // query of a known document answers `codigo` instead when it is set
    assincrono,        // 103 on submission, 105 for `consultas_em_processamento` queries, then 104
    denegar,           // protocol with `codigo` 110, 301 or 302
    rejeitar,          // `codigo` and `motivo` in the protocol (or in the answer)
    rejeitar_lote,     // the batch itself refused with `codigo` and `motivo` (215, 225, 297): no protocol
    outra_chave,       // an authorisation protocol for another valid key (number 999999999), nothing remembered
    paralisado,        // answer with 108 or 109 (`codigo`)
    consumo_indevido,  // answer with 656
    fora_prazo,        // a cancellation registered with 155
    atraso,            // waits `atraso`, then answers as `normal`
    http_500,          // HTTP 500 with a SOAP fault
    reset,             // the connection is reset before any answer
    xml_malformado,    // an answer that does not parse
  };
  tipo t = tipo::normal;
  int codigo = 0;
  std::string motivo{};
  // How long the answer waits after the request was handled; with a type
  // other than `atraso` that type's answer waits as well.
  std::chrono::milliseconds atraso{0};
  int consultas_em_processamento = 1;
  // Events: how many retEvento the batch answer carries; -1 one per event
  // (none for a refused batch), n >= 0 that many copies of the first one.
  int respostas_evento = -1;
  // Events: the batch's cStat in place of 128 (104 "Lote processado").
  int codigo_lote = 0;
  // Events: a rejected event's answer carries a protocol number all the same.
  bool protocolo_na_recusa = false;
  // Events: the answer names this tpEvento in place of the event's own, as
  // an answer of another kind would.
  std::string tipo_evento_resposta{};
  // A voiding answered 241 or 563 for a range voided before names the
  // earlier protocol in its reason ("... [nProt:<digits>]") instead of nProt,
  // as several states do.
  bool protocolo_no_motivo = false;
  // An authorisation's protocol carries the authority's message to the
  // taxpayer (cMsg and xMsg) when codigo_mensagem is not 0.
  int codigo_mensagem = 0;
  std::string mensagem{};
  // Holds the request at this gate: before it is processed (nothing of it
  // remembered yet) when `reter_antes`, else with its answer built, what it
  // authorised, cancelled or voided already remembered.
  std::shared_ptr<portao> retencao{};
  bool reter_antes = false;
  // The answer closes its connection ("Connection: close"): the client's
  // next request opens a new one.
  bool fechar_conexao = false;
};

// The failures of the exchange (atraso, http_500, reset, xml_malformado)
// come after the message was processed: what was authorised, cancelled or
// voided stays remembered though the answer is lost.
//
// Chooses the scenario of a request; unset fields match anything. The most
// recently added rule that matches wins.
struct regra {
  std::optional<sefaz::servico> servico;
  std::optional<std::string> chave;
  std::optional<std::string> cnpj;
  std::optional<int> numero;
  std::optional<int> serie;
  // Events: the tpEvento ("110110", "110111", ...); other services never match it.
  std::optional<std::string> tipo_evento;
  cenario acao;
  int vezes = -1;  // requests it applies to; -1 for all
};

// A request as the double saw it.
struct requisicao {
  sefaz::servico servico{};
  std::string content_type;
  std::string conteudo;                   // the nfeDadosMsg content
  std::string certificado_cliente;        // subject of the TLS client certificate
  int codigo_status = 0;                  // the cStat the double answered with, 0 for none
  int porta_cliente = 0;                  // the client's TCP port: tells its connections apart
  std::string prefixo;                    // the address's prefix it came to ("/AM"), empty for none
  std::chrono::milliseconds latencia{0};  // the delay its service's latency gave it
  bool silenciada = false;                // held by a silent service
};

struct certificado_cliente {
  std::string pkcs12;  // DER bytes
  std::string senha;
  std::string certificado_pem;
};

// How long a service takes to answer: a fixed delay, one drawn for each
// request (uniform between two bounds, or log-normal around a median: the
// double's seed fixes the sequence), or never. A silent service takes the
// request and holds it, nothing of it processed, until it is told to answer
// again (then it processes and answers at once) or the client gives up (then
// it is dropped, nothing remembered). A delay comes after the request was
// processed, on top of its scenario's `atraso`.
struct latencia {
  enum class tipo { fixa, uniforme, log_normal, silencio };
  tipo t = tipo::fixa;
  std::chrono::milliseconds valor{0};   // fixa: the delay; uniforme: the lower bound; log_normal: the median
  std::chrono::milliseconds maximo{0};  // uniforme: the upper bound
  double sigma = 0;                     // log_normal: the spread of the delay's logarithm

  static latencia fixa(std::chrono::milliseconds d) { return {tipo::fixa, d, d, 0}; }
  static latencia uniforme(std::chrono::milliseconds min, std::chrono::milliseconds max) {
    return {tipo::uniforme, min, max, 0};
  }
  static latencia log_normal(std::chrono::milliseconds mediana, double sigma) {
    return {tipo::log_normal, mediana, mediana, sigma};
  }
  static latencia silencio() { return {tipo::silencio, {}, {}, 0}; }
};

// One delay drawn from `l`; 0 for a silence.
std::chrono::milliseconds sortear(const latencia& l, std::mt19937_64& gerador);

// Which requests a latency applies to; unset fields match anything. The most
// recently added rule that matches wins.
struct regra_latencia {
  std::optional<sefaz::servico> servico;
  // The address's prefix ("/AM"), empty for the addresses without one.
  std::optional<std::string> prefixo;
  sefaz::latencia latencia;
};

// A rule as the program's command line gives it, WHERE=WHAT: WHERE is "*"
// (every request), a service ("autorizacao", "ret_autorizacao", "evento",
// "inutilizacao", "consulta"), an address prefix ("/AM"; "/" alone for the
// addresses without one) or both ("autorizacao/AM"); WHAT is a delay in
// milliseconds ("500"), "uniform:MIN:MAX", "lognormal:MEDIAN:SIGMA" or
// "silent". Empty for anything else.
std::optional<regra_latencia> ler_regra_latencia(const std::string& texto);

// Writes `conteudo` to `caminho` through a temporary file beside it (owner
// read and write only), synced before it is renamed over the old one and the
// folder synced after, so that a reader sees the old file or the new one
// whole. Empty when done, else why not.
std::string gravar_arquivo(const std::string& caminho, const std::string& conteudo);

// A strict stand-in for a state's NF-e web services: HTTPS on loopback with
// a CA of its own (or one it is given), client certificate required and
// checked against that CA, SOAP 1.2, schema validation and XML-DSig
// verification of every message, and answers that are themselves checked
// against the answer schemas.
class sefaz_double {
 public:
  struct opcoes {
    std::string schemas_dir;  // the official NF-e schema directory
    std::string host = "localhost";
    int porta = 0;  // 0: any free port
    int cuf = 35;
    std::string ver_aplic = "SP_NFE_PL009_V4";
    // The CA of the server's certificate and of the accepted client
    // certificates; empty for a new one of the double's own.
    std::shared_ptr<const certificates::authority> autoridade;
    // PEM texts of further CAs whose client certificates (TLS and the
    // signature's X509Certificate) are accepted, as SEFAZ accepts every
    // ICP-Brasil authority. Each text holds one or more certificates.
    std::vector<std::string> cas_clientes_pem;
    // A kept-alive connection is closed after this long idle, and after this
    // many requests (the last answer saying so).
    std::chrono::seconds conexao_ociosa{5};
    int pedidos_por_conexao = 100;
    // Its connections end with a TCP reset (an abortive close) instead of
    // an orderly one.
    bool fechar_com_reset = false;
    // The seed of the delays drawn from a distribution.
    std::uint64_t semente = 1;
    // Where the double tells an operator what a client would not see: each
    // client certificate it refuses (TLS or a signature's) and why, a state
    // file it could not read or write. Empty: nowhere.
    std::function<void(const std::string&)> relatar;
    // What it remembers (the documents it authorised, denied and cancelled
    // with their events, the voided ranges, the batches and its next
    // numbers), read from this file when it starts and written back through
    // a temporary file, fsync and rename after each request that may change
    // it, before that request is answered. A file that does not read is set
    // aside beside it (its name and ".danificado") and the double starts
    // empty. Empty: nothing is kept.
    std::string arquivo_estado;
    // With `arquivo_estado`, the most documents, voidings and batches it
    // keeps of each; the oldest go first.
    std::size_t maximo_guardados = 2000;
  };

  // What the double found in `arquivo_estado` when it started.
  struct estado_inicial {
    enum class tipo { sem_arquivo, novo, lido, danificado };
    tipo t = tipo::sem_arquivo;
    std::size_t documentos = 0;  // lido: the documents it holds
    std::string motivo;          // danificado: why the file did not read
    std::string guardado_em;     // danificado: where the file was set aside
  };

  explicit sefaz_double(opcoes o);
  ~sefaz_double();
  sefaz_double(const sefaz_double&) = delete;
  sefaz_double& operator=(const sefaz_double&) = delete;

  int porta() const { return porta_; }
  std::string url(servico s) const;
  // The CA that issued the server's certificate and the client certificates.
  std::string ca_pem() const;
  // A client certificate of the double's CA (CNPJ in the ICP-Brasil otherName).
  certificado_cliente emitir_certificado(const std::string& cnpj, const std::string& senha = "1234") const;

  // A "web_server.json" whose homologation addresses of the five services
  // are this double's, for models 55 and 65, layout 4.00, under `nome`. A
  // `prefixo` ("/AM": a slash and two capital letters) goes before each
  // path: the double serves those addresses too and tells each request
  // which one it came to, as two authorities' addresses would.
  std::string web_server_json(const std::string& nome = "SP", const std::string& prefixo = "") const;
  // The same with several authorisers, each under its name and prefix.
  std::string web_server_json(const std::vector<std::pair<std::string, std::string>>& autorizadores) const;

  void adicionar_regra(regra r);
  void limpar_regras();
  // Only the rules that match requests of `s` (those naming no service stay).
  void limpar_regras(servico s);

  // The services' latencies; cleared, every service answers at once again.
  // A change that leaves a held request's service no longer silent lets it go
  // on.
  void definir_latencia(regra_latencia r);
  void limpar_latencias();
  // Ends every silence: the held requests are processed and answered.
  void falar();
  // Requests held by a silent service now.
  int silenciadas() const;
  // Requests waiting now in a latency, a scenario's delay or a silence, and
  // the most that waited at once since the double started or the count was
  // last started again.
  int em_espera() const;
  int maximo_em_espera() const;
  void reiniciar_maximo_em_espera();

  // How new connections are met: taken, as a web service does; refused,
  // nothing listening (a connect is answered with a reset at once); or
  // dropped, their SYNs never answered, as a full listen queue drops them
  // (a connect waits until its own time-out). A connection open already is
  // served its next request, then closed; the port stays the double's
  // throughout.
  enum class conexoes { aceitas, recusadas, descartadas };
  void definir_conexoes(conexoes modo);
  // Each new connection's TLS handshake held this long once its ClientHello
  // is in, as a slow proxy or server holds it (0: not held). A hold ends
  // early when its client gives up or the time is changed to 0.
  void segurar_handshake(std::chrono::milliseconds tempo);
  // Handshakes held since the double started, and those held now.
  int handshakes_segurados() const;
  int handshakes_em_espera() const;

  std::vector<requisicao> requisicoes() const;
  // Answers the double built that failed their own schema (always a fault of the double).
  std::vector<std::string> falhas_internas() const;
  // CPU time the double's threads (TLS, HTTP, the checks and answers) have used.
  double cpu_segundos() const;

  // What it remembers.
  std::optional<std::string> protocolo_autorizacao(const std::string& chave) const;
  // The dhRecbto it answered the authorisation with ("2026-12-17T06:16:52-03:00").
  std::optional<std::string> data_autorizacao(const std::string& chave) const;
  bool cancelada(const std::string& chave) const;
  // The cStat it gave the key's authorisation (100, or a denial's 110, 301,
  // 302), whatever happened to it since.
  std::optional<int> status_autorizacao(const std::string& chave) const;
  // The protocol of the key's event it registered (tpEvento, nSeqEvento).
  std::optional<std::string> protocolo_evento(const std::string& chave, const std::string& tipo_evento,
                                              int sequencial = 1) const;
  // The evento element it registered under (tpEvento, nSeqEvento), as it was sent.
  std::optional<std::string> evento_registrado(const std::string& chave, const std::string& tipo_evento,
                                               int sequencial = 1) const;
  bool inutilizada(const std::string& cnpj, int serie, int numero) const;
  // The protocol of the voiding that holds the number.
  std::optional<std::string> protocolo_inutilizacao(const std::string& cnpj, int serie, int numero) const;

  estado_inicial inicio() const;

  // Makes the double know the key as authorised with a new protocol, so that
  // its events are registered and linked (135) and a repeated one is a
  // duplicate (573); returns the protocol.
  std::string registrar_autorizada(const std::string& chave);

 private:
  struct estado;
  // Binds the listener to the port (any free one for 0) and serves on it.
  void escutar(int porta);

  std::shared_ptr<estado> estado_;
  int porta_ = 0;
  std::thread thread_;
  std::mutex mutex_conexoes_;
};

}  // namespace tovra::test::sefaz
