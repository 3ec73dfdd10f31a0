#pragma once

#include <httplib.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "support/sefaz/sefaz_double.h"

namespace tovra::test::sefaz {

// What the double's set-up, its SOAP handling and its answers share.
namespace detail {

inline constexpr const char* ns_nfe = "http://www.portalfiscal.inf.br/nfe";
inline constexpr const char* ns_soap12 = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr const char* ns_dsig = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr std::size_t tamanho_maximo = 2 * 1024 * 1024;

struct descricao {
  const char* caminho;
  const char* ns;
  const char* operacao;
  const char* raiz;
  const char* esquema;
  const char* esquema_resposta;
};

const descricao& descrever(servico s);

struct x509_deleter {
  void operator()(X509* c) const { X509_free(c); }
};
using x509_ptr = std::unique_ptr<X509, x509_deleter>;

// A certificate's name as one line ("/C=BR/O=ICP-Brasil/CN=..."), and the
// names of the accepted authorities (sefaz_double.cpp).
std::string nome_certificado(X509_NAME* nome);
std::string autoridades_aceitas(const std::vector<x509_ptr>& cas);

// Reading and writing the messages' XML (soap.cpp).
bool eh(const xmlNode* n, const char* nome, const char* ns = ns_nfe);
xmlNode* filho(xmlNode* pai, const char* nome, const char* ns = ns_nfe);
std::vector<xmlNode*> filhos(xmlNode* pai, const char* nome, const char* ns = ns_nfe);
std::string texto(xmlNode* n);
std::string texto_filho(xmlNode* pai, const char* nome);
std::string atributo(xmlNode* n, const char* nome);
std::string serializar(xmlDoc* doc, xmlNode* n);
std::string escapar(const std::string& s);

struct resposta_http {
  int status = 200;
  std::string corpo;
  bool reset = false;
  // The connection closes once the answer is sent.
  bool fechar = false;
  std::chrono::milliseconds atraso{0};
  // Held with the answer built.
  std::shared_ptr<portao> retencao;
};

}  // namespace detail

// The double's state: what it was given, what it remembers and how it answers.
struct sefaz_double::estado {
  opcoes op;  // with its `autoridade` always set
  // The CAs a client certificate may come from: the double's own first, then
  // the further ones of `op.cas_clientes_pem`.
  std::vector<detail::x509_ptr> cas_clientes;
  // A new store holding `cas_clientes`; the caller frees it.
  X509_STORE* nova_loja_clientes() const;
  // The TLS verification callback: a client certificate the handshake
  // refuses is reported with why, the refusal standing. The context keeps
  // its double's state at `indice_tls()`.
  static int relatar_recusa_tls(int aceito, X509_STORE_CTX* contexto);
  static int indice_tls();
  certificates::server_certificate servidor;
  // The server listening now (none while connections are refused or
  // dropped), and those that listened before with their threads, which end
  // once the connections they took are done.
  std::unique_ptr<httplib::SSLServer> http;
  std::vector<std::pair<std::unique_ptr<httplib::SSLServer>, std::thread>> encerrados;
  // A new server of the double's certificates, options and services.
  static std::unique_ptr<httplib::SSLServer> montar_servidor(const std::shared_ptr<estado>& st);

  mutable std::mutex mutex;
  bool parando = false;
  std::vector<regra> regras;
  std::vector<requisicao> vistas;
  std::vector<std::string> falhas;

  // The latencies, the draws of their delays and the requests waiting in
  // them (under `mutex`).
  std::vector<regra_latencia> latencias;
  std::mt19937_64 gerador;
  int silenciadas = 0, em_espera = 0, maximo_em_espera = 0;
  // Wakes every waiting request, to look again at the latencies or at
  // `parando`: replaced at each change, the one it replaces set off. Under
  // `mutex`.
  struct sinal {
    int fd;
    sinal();
    ~sinal();
    sinal(const sinal&) = delete;
    sinal& operator=(const sinal&) = delete;
  };
  std::shared_ptr<sinal> despertador = std::make_shared<sinal>();
  void despertar();
  // The latency of a request to the service at the prefix; under `mutex`.
  const latencia* latencia_de(servico s, const std::string& prefixo) const;
  // How a wait ended.
  enum class fim_espera { prazo, liberada, cliente_saiu, parando };
  // Waits until `ate` (for ever when unset) or until `liberada()` holds
  // (called under `mutex`), while the client of socket `fd` (-1: none) is
  // connected and the double is not stopping; a request's wait counts as
  // waiting.
  fim_espera esperar(int fd, std::optional<std::chrono::steady_clock::time_point> ate,
                     const std::function<bool()>& liberada, bool de_requisicao = true);

  // New connections (conexoes.cpp): how they are met, the listener's
  // socket, the one that keeps the port while no listener is open, and the
  // listener whose queue is kept full to drop them, with its connections
  // (under the double's lock of its connections); the handshakes held
  // (under `mutex`).
  sefaz_double::conexoes modo_conexoes = sefaz_double::conexoes::aceitas;
  int escuta = -1;
  int reserva_porta = -1;
  int fila_cheia = -1;
  std::vector<int> ocupantes;
  std::chrono::milliseconds retencao_handshake{0};
  int handshakes_segurados = 0, handshakes_em_espera = 0;
  // The listener's options, before it is bound: the port shared with the
  // sockets that keep it and drop connections.
  void preparar_escuta(int sock);
  void encher_fila(int porta);
  void esvaziar_fila();
  // The client hello callback of the TLS context: holds the handshake.
  static int segurar(SSL* ssl, int* alerta, void* estado);

  // The CPU clocks of the threads serving connections, and the CPU of those
  // that ended.
  mutable std::mutex mutex_relogios;
  std::vector<clockid_t> relogios;
  double cpu_encerradas = 0;
  void registrar_thread();
  void encerrar_thread();

  // The parsed schemas by file: a few copies of each, so that validations on
  // several threads at once neither share one nor wait on one lock.
  struct copias_esquema {
    std::vector<xmlSchema*> livres;
    std::size_t criadas = 0;
  };
  std::mutex mutex_esquemas;
  std::condition_variable esquema_livre;
  std::map<std::string, copias_esquema> esquemas;
  xmlSchema* ler_esquema(const std::string& arquivo) const;

  struct autorizada {
    std::string chave;
    int status = 100;
    std::string nprot;
    std::string dh;
    std::string prot_xml;
    std::string digval;  // of the NF-e it authorised or denied; empty when not known
    bool cancelada = false;
    std::vector<std::pair<std::string, int>> eventos;                        // tpEvento, nSeqEvento
    std::vector<std::string> proc_eventos;                                   // procEventoNFe texts
    std::map<std::pair<std::string, int>, std::string> protocolos_eventos;   // nProt by tpEvento, nSeqEvento
    std::map<std::pair<std::string, int>, std::string> eventos_registrados;  // the evento registered, as sent
  };
  std::map<std::string, autorizada> notas;
  // The keys of `notas` by their company, model, series and number, so that
  // the duplicate and voiding checks cost the same however many it holds.
  std::map<std::tuple<std::string, int, int, int>, std::string> por_numero;
  // Adds the key to `por_numero`; under `mutex`.
  void indexar(const std::string& chave);
  struct inutilizacao {
    std::string cnpj;
    int modelo, serie, ano, inicio, fim;
    std::string nprot;
  };
  std::vector<inutilizacao> inutilizacoes;
  struct lote {
    std::vector<std::string> protocolos;
    int em_processamento = 0;
  };
  std::map<std::string, lote> lotes;
  std::uint64_t proximo_protocolo = 135260000000001;
  std::uint64_t proximo_recibo = 351000000000001;

  // `op.arquivo_estado` (persistencia.cpp): what it held at the start, read
  // before the server listens; and its rewrite, one at a time, each from
  // what the state holds when it begins, so a later one never loses an
  // earlier change.
  sefaz_double::estado_inicial inicio;
  std::mutex mutex_gravacao;
  bool falhou_gravar = false;  // under `mutex_gravacao`: the last rewrite failed
  void ler_arquivo_estado();
  void gravar_arquivo_estado();
  // Drops the oldest beyond `op.maximo_guardados`; under `mutex`.
  void podar();
  void relatar(const std::string& texto) const {
    if (op.relatar) op.relatar(texto);
  }

  ~estado();

  std::string nprot() { return std::to_string(proximo_protocolo++); }

  // The wire: HTTPS and SOAP, schema and signature checks (soap.cpp).
  void carregar_esquemas();
  std::string validar(xmlNode* raiz, const std::string& arquivo);
  std::string verificar_assinaturas(xmlDoc* doc, xmlNode* raiz, bool obrigatoria);
  // `silencio`: the service is silent, the request held before it is checked.
  detail::resposta_http tratar(servico s, const httplib::Request& req, requisicao& vista, bool silencio);
  void servir(servico s, const httplib::Request& req, httplib::Response& res);

  // The scenario rules and the answer of each service (respostas.cpp).
  struct resultado {
    int cstat = 0;
    std::string xml;
    cenario c;
  };
  cenario escolher(servico s, const std::string& chave, const std::string& cnpj, int serie, int numero,
                   const std::string& tipo_evento = {});
  std::string cabecalho(int cstat, const std::string& motivo);
  std::string resposta_simples(servico s, int cstat, const std::string& motivo, const std::string& extra = "");
  std::string protocolo(const std::string& chave, int cstat, const std::string& motivo, const std::string& nprot,
                        const std::string& dh, const std::string& digval, const cenario* mensagem = nullptr);
  std::string processar_nfe(xmlNode* nfe, const cenario& c);
  resultado autorizar(xmlNode* envi);
  resultado consultar_recibo(xmlNode* cons);
  std::string ret_evento(int cstat, const std::string& motivo, const std::string& chave, const std::string& tp,
                         const std::string& xevento, const std::string& nseq, const std::string& nprot);
  resultado registrar_eventos(xmlDoc* doc, xmlNode* env);
  resultado inutilizar(xmlNode* inut);
  resultado consultar(xmlNode* cons);
  // `extra` as resposta_simples takes it.
  std::optional<std::pair<int, std::string>> resposta_de_servico(servico s, const cenario& c,
                                                                 const std::string& extra = "");
};

}  // namespace tovra::test::sefaz
