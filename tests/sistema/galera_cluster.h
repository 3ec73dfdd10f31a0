#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/mariadb.h"
#include "support/process.h"
#include "servidor_tovra.h"

// The three-node Galera cluster the Galera tests start in the build tree,
// and the print-service clients they poll its servers with.
namespace tovra::test::cancelamento {

// The count the environment variable asks for (digits, 1 to `maximo`), or
// `padrao` without it or for any other value: how long a test runs.
std::size_t contagem_pedida(const char* variavel, std::size_t padrao, std::size_t maximo);

// The cluster's directory, one per run of the test program.
std::filesystem::path& diretorio_cluster();
// Why the cluster cannot run here; empty when it runs.
std::string& motivo_sem_cluster();
// scripts/dev-galera on the cluster's directory.
process_result dev_galera(const std::vector<std::string>& argumentos);
// The SQL port of the node (1 to 3); 0 when it cannot be read.
unsigned porta_no(int no);
// A connection to the node with the world's database selected. Its reads
// wait until the node has applied what the cluster committed before them
// (the nodes are set so); its updates do not.
mysql_ptr conectar_no(int no, const std::string& banco);
// "database.json" of the world with node 1's port replaced by the node's.
void apontar_para_no(int no);
// The node's global status counter, 0 when it cannot be read.
std::uint64_t contador_no(int no, const std::string& nome);

// A cancellation daemon (tovra-canc) on the node, a pass every `espera_ms`,
// once it said it started; null, with its output in `saida`, when it did
// not within 30 s. "database.json" is left on the node.
std::unique_ptr<background_process> iniciar_canc_no(int no, int espera_ms, std::string& saida);

// The cluster's counters of what it did to local transactions, per node.
struct contadores_wsrep {
  std::uint64_t replays = 0, bf_aborts = 0, cert_failures = 0;
};
contadores_wsrep ler_contadores(int no);
// Prints, after `titulo`, what the counters of nodes 1 and 2 grew by between
// the two readings.
void imprimir_contadores(const char* titulo, const contadores_wsrep (&antes)[2], const contadores_wsrep (&depois)[2]);

// How often a server's or daemon's output says that a claim found rows of
// its own taken by another once both had committed.
std::size_t reivindicacoes_tomadas(const std::string& saida);

// The document's row and XML columns on the node: situation, protocols of
// the authorisation and of the cancellation, the answers' XML ("" for NULL).
struct guardado_no {
  std::string situacao, protocolo, protocolo_cancelamento, resposta, resposta_cancelamento;
};
guardado_no ler_no(int no, const std::string& chave);
// The same for several documents, by key; a key without a row is absent.
std::map<std::string, guardado_no> ler_no(int no, const std::vector<std::string>& chaves);

// Two servers of the world on the cluster, with the double's rules cleared
// and the world's files written afresh: A on node 1, started first, then B
// on node 2 once A is up (each reads "database.json" at its start-up only).
// "database.json" is left on node 2.
class servidores_dois_nos {
 public:
  explicit servidores_dois_nos(const sistema::opcoes_servidor& opcoes = {});
  // Both up; when not, err() tells which did not start and its output.
  bool iniciados() const { return iniciados_; }
  std::string err() const;
  // A and B, once both are up.
  std::pair<sistema::servidor_tovra&, sistema::servidor_tovra&> ambos() { return {*a_, *b_}; }

 private:
  std::optional<sistema::servidor_tovra> a_, b_;
  bool iniciados_ = false;
};

// What the polls of the print-service clients got.
struct figuras {
  std::size_t consultas = 0, falhas = 0;
  std::multiset<std::string> recebidos;
  std::map<std::string, std::size_t> mensagens;  // failure texts and how often
  // Per job received: the clients that got it ("A2 +1234 ms" from the start).
  std::map<std::string, std::vector<std::string>> quem;
};

// Print-service clients polling the two servers until `parar` and then
// until the queue answered empty a few times over, at most `limite` in all.
// Spread (`fixos` false): four clients, each polling the two in turn. Fixed:
// `por_servidor` clients on each server, each polling its own alone, in
// batches of ten.
class clientes_impressao {
 public:
  clientes_impressao(const std::uint16_t (&portas)[2], std::atomic<bool>& parar, bool fixos = false,
                     int por_servidor = 2, std::chrono::seconds limite = std::chrono::seconds(150));
  ~clientes_impressao() { juntar(); }
  clientes_impressao(const clientes_impressao&) = delete;
  clientes_impressao& operator=(const clientes_impressao&) = delete;
  figuras juntar();
  // Per server: polls and failures.
  std::size_t consultas(int s) const { return consultas_[s]; }
  std::size_t falhas(int s) const { return falhas_[s]; }

 private:
  void polling(int id);

  const std::uint16_t (&portas_)[2];
  std::atomic<bool>& parar_;
  const bool fixos_;
  const std::chrono::seconds limite_;
  const std::chrono::steady_clock::time_point inicio_ = std::chrono::steady_clock::now();
  std::mutex trava_;
  figuras f_;
  std::size_t consultas_[2] = {0, 0}, falhas_[2] = {0, 0};
  std::vector<std::thread> threads_;
};

// The failure texts and their counts, one a line.
std::string resumo(const std::map<std::string, std::size_t>& mensagens);

}  // namespace tovra::test::cancelamento
