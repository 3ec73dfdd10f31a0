// The SEFAZ double as a program of its own, for scripts: serves on loopback
// until SIGINT or SIGTERM and writes, into the given directory, the CA for
// the client's bundle ("ca.pem"), a client certificate ("cliente.p12",
// password "1234") and the addresses of its services ("web_server.json").
// Each --client-ca FILE (PEM, repeatable) adds an authority whose client
// certificates it accepts besides its own. Each --state UF (two capital
// letters, repeatable) adds that authoriser's addresses, under the prefix
// "/UF", to web_server.json beside SP's. Each --latency WHERE=WHAT
// (repeatable, the last that matches a request wins) sets a latency:
// WHERE is "*", a service, a prefix ("/AM", "/" for SP's addresses) or both
// ("autorizacao/AM"); WHAT is milliseconds, "uniform:MIN:MAX",
// "lognormal:MEDIAN:SIGMA" or "silent". --seed N fixes the delays drawn.
// --connections refuse|drop refuses or drops new connections, and
// --hold-handshake MS holds each new connection's TLS handshake. SIGUSR1
// ends every silence: the held requests are answered. SIGUSR2 takes new
// connections again at once, their handshakes no longer held.
//
// --keep makes the directory its memory across runs: its authority
// ("ca.pem" and the key "ca-chave.pem", made on the first run), the client
// certificate while it stays this authority's, for the CNPJ and valid for
// 30 days more, and what it authorised, cancelled, voided and registered
// ("estado.xml"). It prints, after the port, one line "estado: novo",
// "estado: lido N" (documents) or "estado: danificado ..." (the file set
// aside, a new state begun). Each client certificate it refuses, and why,
// goes to stderr.
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <pthread.h>

#include <cctype>
#include <chrono>
#include <cerrno>
#include <ctime>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/sefaz/sefaz_double.h"

namespace {

bool ler(const std::string& caminho, std::string& conteudo) {
  std::ifstream f(caminho, std::ios::binary);
  if (!f) return false;
  conteudo.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

bool gravar(const std::string& caminho, const std::string& conteudo) {
  return tovra::test::sefaz::gravar_arquivo(caminho, conteudo).empty();
}

// The authority kept in the directory, or a new one written there.
std::shared_ptr<const tovra::test::certificates::authority> autoridade_guardada(const std::string& diretorio) {
  using tovra::test::certificates::authority;
  std::string ca, chave;
  if (ler(diretorio + "/ca.pem", ca) && ler(diretorio + "/ca-chave.pem", chave)) {
    try {
      return std::make_shared<const authority>(ca, chave);
    } catch (const std::exception& e) {
      std::cerr << "tovra-sefaz-double: a autoridade guardada em " << diretorio << " não pôde ser lida (" << e.what()
                << "); uma nova é criada\n";
    }
  }
  auto nova = std::make_shared<const authority>("AC SEFAZ DUPLO DE TESTE");
  if (!gravar(diretorio + "/ca-chave.pem", nova->key_pem()) || !gravar(diretorio + "/ca.pem", nova->ca_pem()))
    throw std::runtime_error("não foi possível gravar a autoridade em " + diretorio);
  return nova;
}

// The client certificate kept in the file may go on being offered: it reads
// with the password, was issued by the authority to the CNPJ's company and
// stays valid for 30 days more.
bool certificado_vale(const std::string& arquivo, const tovra::test::certificates::authority& autoridade,
                      const std::string& cnpj) {
  std::string der;
  if (!ler(arquivo, der)) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(der.size()));
  EVP_PKEY* chave = nullptr;
  X509* certificado = nullptr;
  const bool lido = p12 != nullptr && PKCS12_parse(p12, "1234", &chave, &certificado, nullptr) == 1;
  PKCS12_free(p12);
  EVP_PKEY_free(chave);
  std::unique_ptr<X509, decltype(&X509_free)> dono(certificado, X509_free);
  if (!lido || certificado == nullptr) return false;
  EVP_PKEY* chave_ca = X509_get0_pubkey(autoridade.ca());
  char nome[256] = {};
  X509_NAME_get_text_by_NID(X509_get_subject_name(certificado), NID_commonName, nome, sizeof nome);
  std::time_t daqui_a_30_dias = std::time(nullptr) + 30 * 86400;
  return chave_ca != nullptr && X509_verify(certificado, chave_ca) == 1 &&
         std::string(nome) == "EMPRESA DE TESTE:" + cnpj &&
         X509_cmp_time(X509_get0_notAfter(certificado), &daqui_a_30_dias) > 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tovra::test::sefaz;
  sefaz_double::opcoes op;
  std::string diretorio = ".";
  std::string cnpj = "11222333000181";
  std::vector<std::pair<std::string, std::string>> autorizadores{{"SP", ""}};
  std::vector<regra_latencia> latencias;
  bool guardar = false;
  sefaz_double::conexoes conexoes = sefaz_double::conexoes::aceitas;
  std::chrono::milliseconds handshake{0};
  auto uso = [] {
    std::cerr << "uso: tovra-sefaz-double --schemas DIR [--port N] [--dir DIR] [--keep] [--cnpj CNPJ] "
                 "[--client-ca FILE]... [--state UF]... [--latency WHERE=WHAT]... [--seed N] "
                 "[--connections refuse|drop] [--hold-handshake MS]\n";
    return 2;
  };
  for (int i = 1; i < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--keep") {
      guardar = true;
      --i;
      continue;
    }
    if (i + 1 >= argc) return uso();
    if (a == "--schemas")
      op.schemas_dir = argv[i + 1];
    else if (a == "--port")
      op.porta = std::atoi(argv[i + 1]);
    else if (a == "--dir")
      diretorio = argv[i + 1];
    else if (a == "--cnpj")
      cnpj = argv[i + 1];
    else if (a == "--client-ca") {
      std::string pem;
      if (!ler(argv[i + 1], pem)) {
        std::cerr << "tovra-sefaz-double: não foi possível ler " << argv[i + 1] << "\n";
        return 2;
      }
      op.cas_clientes_pem.push_back(std::move(pem));
    } else if (a == "--state") {
      const std::string uf = argv[i + 1];
      if (uf.size() != 2 || !std::isupper(static_cast<unsigned char>(uf[0])) ||
          !std::isupper(static_cast<unsigned char>(uf[1])) || uf == "SP") {
        std::cerr << "tovra-sefaz-double: estado inválido: " << uf << "\n";
        return 2;
      }
      autorizadores.emplace_back(uf, "/" + uf);
    } else if (a == "--latency") {
      auto r = ler_regra_latencia(argv[i + 1]);
      if (!r) {
        std::cerr << "tovra-sefaz-double: latência inválida: " << argv[i + 1] << "\n";
        return 2;
      }
      latencias.push_back(std::move(*r));
    } else if (a == "--connections") {
      const std::string modo = argv[i + 1];
      if (modo != "refuse" && modo != "drop") return uso();
      conexoes = modo == "refuse" ? sefaz_double::conexoes::recusadas : sefaz_double::conexoes::descartadas;
    } else if (a == "--hold-handshake") {
      // Milliseconds, read as a fixed latency's.
      const auto r = ler_regra_latencia(std::string("*=") + argv[i + 1]);
      if (!r || r->latencia.t != latencia::tipo::fixa) {
        std::cerr << "tovra-sefaz-double: retenção inválida: " << argv[i + 1] << "\n";
        return 2;
      }
      handshake = r->latencia.valor;
    } else if (a == "--seed") {
      char* fim = nullptr;
      errno = 0;
      const unsigned long long semente = std::strtoull(argv[i + 1], &fim, 10);
      if (errno != 0 || fim == argv[i + 1] || *fim != '\0' || argv[i + 1][0] == '-') {
        std::cerr << "tovra-sefaz-double: semente inválida: " << argv[i + 1] << "\n";
        return 2;
      }
      op.semente = semente;
    } else {
      return uso();
    }
  }
  if (op.schemas_dir.empty()) {
    std::cerr << "tovra-sefaz-double: --schemas é obrigatório\n";
    return 2;
  }
  // Blocked before any thread starts, so that only sigwait below takes them.
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGINT);
  sigaddset(&sinais, SIGTERM);
  sigaddset(&sinais, SIGUSR1);
  sigaddset(&sinais, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
  op.relatar = [](const std::string& texto) { std::cerr << "tovra-sefaz-double: " + texto + "\n" << std::flush; };
  std::unique_ptr<sefaz_double> criado;
  try {
    if (guardar) {
      op.autoridade = autoridade_guardada(diretorio);
      op.arquivo_estado = diretorio + "/estado.xml";
    }
    criado = std::make_unique<sefaz_double>(op);
  } catch (const std::exception& e) {
    std::cerr << "tovra-sefaz-double: " << e.what() << "\n";
    return 1;
  }
  sefaz_double& duplo = *criado;
  for (auto& r : latencias) duplo.definir_latencia(std::move(r));
  duplo.segurar_handshake(handshake);
  duplo.definir_conexoes(conexoes);
  const std::string cliente = diretorio + "/cliente.p12";
  const bool certificado_guardado = guardar && certificado_vale(cliente, *op.autoridade, cnpj);
  if ((!guardar && !gravar(diretorio + "/ca.pem", duplo.ca_pem())) ||
      (!certificado_guardado && !gravar(cliente, duplo.emitir_certificado(cnpj).pkcs12)) ||
      !gravar(diretorio + "/web_server.json", duplo.web_server_json(autorizadores))) {
    std::cerr << "tovra-sefaz-double: não foi possível gravar em " << diretorio << "\n";
    return 1;
  }
  std::cout << "porta " << duplo.porta() << std::endl;
  if (guardar) {
    const auto inicio = duplo.inicio();
    switch (inicio.t) {
      case sefaz_double::estado_inicial::tipo::lido:
        std::cout << "estado: lido " << inicio.documentos << std::endl;
        break;
      case sefaz_double::estado_inicial::tipo::danificado:
        std::cout << "estado: danificado (" << inicio.motivo << ")"
                  << (inicio.guardado_em.empty() ? "" : "; guardado em " + inicio.guardado_em) << std::endl;
        break;
      default:
        std::cout << "estado: novo" << std::endl;
    }
  }
  for (servico s :
       {servico::autorizacao, servico::ret_autorizacao, servico::evento, servico::inutilizacao, servico::consulta})
    std::cout << duplo.url(s) << " " << acao(s) << std::endl;
  for (;;) {
    int sinal = 0;
    if (sigwait(&sinais, &sinal) != 0 || (sinal != SIGUSR1 && sinal != SIGUSR2)) return 0;
    if (sinal == SIGUSR1) {
      duplo.falar();
    } else {
      duplo.segurar_handshake(std::chrono::milliseconds(0));
      duplo.definir_conexoes(sefaz_double::conexoes::aceitas);
    }
  }
}
