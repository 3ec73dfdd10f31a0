// What the double keeps across its runs (a state file, its authority and the
// client certificate of the program's --keep), and what it reports of the
// client certificates it refuses.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/certificates.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/sefaz/sefaz_double.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace sefaz = tovra::test::sefaz;
using tovra::test::temp_dir;
using namespace std::chrono_literals;

constexpr const char* chave = "35240511222333000181550010000001231123456780";
constexpr const char* outra_chave = "35240511222333000181550010000001241123456785";

std::string ler(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool esperar(const std::function<bool()>& condicao, std::chrono::milliseconds limite) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (!condicao()) {
    if (std::chrono::steady_clock::now() > fim) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

sefaz::sefaz_double::opcoes opcoes(const fs::path& arquivo, std::vector<std::string>* relatos = nullptr) {
  sefaz::sefaz_double::opcoes op;
  op.schemas_dir = tovra::test::schemas_dir().string();
  op.arquivo_estado = arquivo.string();
  if (relatos != nullptr) op.relatar = [relatos](const std::string& t) { relatos->push_back(t); };
  return op;
}

// A state as an earlier run wrote it: a cancelled NF-e, its cancellation
// event as it was sent (a line end and an escaped character in it), a voided
// range and a batch.
const std::string evento_registrado =
    "<evento versao=\"1.00\"><infEvento Id=\"ID1101113524\">a &amp; b\r\n</infEvento></evento>";
const std::string estado_anterior =
    std::string("<estado versao=\"1\" proximo_protocolo=\"135240000000012\" proximo_recibo=\"351000000000007\">\n") +
    "<nota chave=\"" + chave +
    "\" status=\"100\" nprot=\"135240000000010\" dh=\"2024-05-07T06:00:00-03:00\" digval=\"abc=\" cancelada=\"1\">"
    "<prot>&lt;protNFe versao=\"4.00\"/&gt;</prot>"
    "<evento tipo=\"110111\" seq=\"1\" nprot=\"135240000000011\"><registrado>&lt;evento versao=&quot;1.00&quot;&gt;"
    "&lt;infEvento Id=&quot;ID1101113524&quot;&gt;a &amp;amp; b&#13;&#10;&lt;/infEvento&gt;&lt;/evento&gt;"
    "</registrado></evento><proc>&lt;procEventoNFe/&gt;</proc></nota>\n"
    "<inutilizacao cnpj=\"11222333000181\" modelo=\"55\" serie=\"1\" ano=\"24\" inicio=\"500\" fim=\"510\" "
    "nprot=\"135240000000009\"/>\n"
    "<lote nrec=\"351000000000006\" em_processamento=\"0\"><protocolo>&lt;protNFe/&gt;</protocolo></lote>\n"
    "</estado>\n";

// What one run remembers, the next one holds, and its numbers go on from
// the last one given: the state read back, then written and read again.
TEST(sefaz_double_persistencia, o_que_guardou_vale_na_execucao_seguinte) {
  temp_dir dir("tovra-sefaz-estado");
  const fs::path arquivo = dir / "estado.xml";
  tovra::test::write_file(arquivo, estado_anterior);
  std::string novo;
  {
    sefaz::sefaz_double duplo(opcoes(arquivo));
    EXPECT_EQ(duplo.inicio().t, sefaz::sefaz_double::estado_inicial::tipo::lido);
    EXPECT_EQ(duplo.inicio().documentos, 1u);
    EXPECT_EQ(duplo.protocolo_autorizacao(chave), "135240000000010");
    EXPECT_TRUE(duplo.cancelada(chave));
    EXPECT_EQ(duplo.protocolo_evento(chave, "110111"), "135240000000011");
    EXPECT_EQ(duplo.evento_registrado(chave, "110111"), evento_registrado);
    EXPECT_EQ(duplo.protocolo_inutilizacao("11222333000181", 1, 505), "135240000000009");
    novo = duplo.registrar_autorizada(outra_chave);
    EXPECT_EQ(novo, "135240000000012");
  }
  struct stat info {};
  ASSERT_EQ(::stat(arquivo.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(dir / "estado.xml.novo"));
  sefaz::sefaz_double duplo(opcoes(arquivo));
  EXPECT_EQ(duplo.inicio().documentos, 2u);
  EXPECT_EQ(duplo.protocolo_autorizacao(outra_chave), novo);
  EXPECT_TRUE(duplo.cancelada(chave));
  EXPECT_EQ(duplo.evento_registrado(chave, "110111"), evento_registrado);
  EXPECT_EQ(duplo.protocolo_inutilizacao("11222333000181", 1, 510), "135240000000009");
  EXPECT_EQ(duplo.registrar_autorizada("35240511222333000181550010000001251123456780"), "135240000000013");
}

// A file that does not read is reported, set aside as it was and replaced by
// a new state, which the next run reads; the double starts all the same.
TEST(sefaz_double_persistencia, arquivo_danificado_fica_de_lado_e_o_duplo_comeca_sem_estado) {
  const std::string danificados[] = {
      estado_anterior.substr(0, estado_anterior.size() / 2),
      "",
      "<estado versao=\"2\" proximo_protocolo=\"1\" proximo_recibo=\"1\"/>",
      "<estado versao=\"1\" proximo_protocolo=\"x\" proximo_recibo=\"1\"/>",
      "<estado versao=\"1\" proximo_protocolo=\"1\" proximo_recibo=\"1\"><outro/></estado>",
      "<estado versao=\"1\" proximo_protocolo=\"1\" proximo_recibo=\"1\"><nota chave=\"123\" status=\"100\" "
      "nprot=\"135240000000010\" dh=\"\" digval=\"\" cancelada=\"0\"><prot/></nota></estado>",
  };
  for (const auto& conteudo : danificados) {
    SCOPED_TRACE(conteudo);
    temp_dir dir("tovra-sefaz-estado");
    const fs::path arquivo = dir / "estado.xml";
    tovra::test::write_file(arquivo, conteudo);
    std::vector<std::string> relatos;
    {
      sefaz::sefaz_double duplo(opcoes(arquivo, &relatos));
      const auto inicio = duplo.inicio();
      EXPECT_EQ(inicio.t, sefaz::sefaz_double::estado_inicial::tipo::danificado);
      EXPECT_FALSE(inicio.motivo.empty());
      EXPECT_EQ(inicio.guardado_em, (dir / "estado.xml.danificado").string());
      EXPECT_FALSE(duplo.protocolo_autorizacao(chave).has_value());
      // Numbered from the clock: the state's year and never the fixed start.
      const std::string p = duplo.registrar_autorizada(chave);
      ASSERT_EQ(p.size(), 15u);
      EXPECT_EQ(p.substr(0, 3), "135");
      EXPECT_NE(p, "135260000000001");
    }
    EXPECT_EQ(ler(dir / "estado.xml.danificado"), conteudo);
    ASSERT_EQ(relatos.size(), 1u);
    EXPECT_NE(relatos[0].find(arquivo.string()), std::string::npos) << relatos[0];
    EXPECT_NE(relatos[0].find("estado.xml.danificado"), std::string::npos) << relatos[0];
    sefaz::sefaz_double de_novo(opcoes(arquivo));
    EXPECT_EQ(de_novo.inicio().t, sefaz::sefaz_double::estado_inicial::tipo::lido);
    EXPECT_TRUE(de_novo.protocolo_autorizacao(chave).has_value());
  }
}

// The file stays bounded: beyond the most it keeps, the oldest documents go,
// and their numbers are free again.
TEST(sefaz_double_persistencia, guarda_no_maximo_os_mais_recentes) {
  temp_dir dir("tovra-sefaz-estado");
  auto op = opcoes(dir / "estado.xml");
  op.maximo_guardados = 3;
  std::vector<std::string> chaves;
  for (int n = 1; n <= 5; ++n) {
    std::string k = chave;
    k.replace(25, 9, std::string(8, '0') + std::to_string(n));
    chaves.push_back(k);
  }
  {
    sefaz::sefaz_double duplo(op);
    for (const auto& k : chaves) duplo.registrar_autorizada(k);
  }
  sefaz::sefaz_double duplo(op);
  EXPECT_EQ(duplo.inicio().documentos, 3u);
  for (std::size_t i = 0; i < chaves.size(); ++i)
    EXPECT_EQ(duplo.protocolo_autorizacao(chaves[i]).has_value(), i >= 2) << chaves[i];
}

// The program with --keep, in a folder of its own, as scripts/run starts it.
class programa {
 public:
  explicit programa(const fs::path& dir, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--schemas", tovra::test::schemas_dir().string(), "--dir", dir.string(), "--keep"};
    args.insert(args.end(), extra.begin(), extra.end());
    processo_ = std::make_unique<tovra::test::background_process>(
        (tovra::test::binary_dir() / "tests/support/sefaz/tovra-sefaz-double").string(), args);
    const auto fim = std::chrono::steady_clock::now() + 30s;
    while (processo_->out_so_far().find("estado: ") == std::string::npos) {
      if (!processo_->running() || std::chrono::steady_clock::now() > fim)
        throw std::runtime_error("tovra-sefaz-double did not start: " + processo_->err_so_far());
      std::this_thread::sleep_for(10ms);
    }
    const std::string out = processo_->out_so_far();
    porta_ = std::stoi(out.substr(out.find("porta ") + 6));
  }
  ~programa() {
    processo_->send_signal(SIGTERM);
    processo_->wait(10s);
  }
  int porta() const { return porta_; }
  std::string out() const { return processo_->out_so_far(); }
  std::string err() const { return processo_->err_so_far(); }

 private:
  std::unique_ptr<tovra::test::background_process> processo_;
  int porta_ = 0;
};

// The authority, its key and the client certificate stay across runs, so a
// company registered with that certificate goes on being trusted; one that is
// not the authority's is issued again.
TEST(sefaz_double_programa, mantem_autoridade_e_certificado_entre_execucoes) {
  temp_dir dir("tovra-sefaz-programa");
  std::string ca, chave_ca, cliente;
  {
    programa p(dir.path());
    EXPECT_NE(p.out().find("estado: novo\n"), std::string::npos) << p.out();
    ca = ler(dir / "ca.pem");
    chave_ca = ler(dir / "ca-chave.pem");
    cliente = ler(dir / "cliente.p12");
  }
  for (const char* arquivo : {"ca-chave.pem", "cliente.p12", "estado.xml"}) {
    struct stat info {};
    ASSERT_EQ(::stat((dir / arquivo).c_str(), &info), 0) << arquivo;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << arquivo;
  }
  {
    programa p(dir.path());
    EXPECT_NE(p.out().find("estado: lido 0\n"), std::string::npos) << p.out();
    EXPECT_EQ(ler(dir / "ca.pem"), ca);
    EXPECT_EQ(ler(dir / "ca-chave.pem"), chave_ca);
    EXPECT_EQ(ler(dir / "cliente.p12"), cliente);
  }
  tovra::test::write_file(dir / "cliente.p12", tovra::test::certificates::make().pkcs12.to_string_view());
  {
    programa p(dir.path());
    EXPECT_EQ(ler(dir / "ca.pem"), ca);
    const std::string novo = ler(dir / "cliente.p12");
    EXPECT_NE(novo, cliente);
    const auto* d = reinterpret_cast<const unsigned char*>(novo.data());
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(d2i_PKCS12(nullptr, &d, static_cast<long>(novo.size())),
                                                        PKCS12_free);
    X509* certificado = nullptr;
    EVP_PKEY* chave = nullptr;
    ASSERT_TRUE(p12 && PKCS12_parse(p12.get(), "1234", &chave, &certificado, nullptr) == 1);
    std::unique_ptr<X509, decltype(&X509_free)> c(certificado, X509_free);
    EVP_PKEY_free(chave);
    const tovra::test::certificates::authority kept(ca, chave_ca);
    EXPECT_EQ(X509_verify(certificado, X509_get0_pubkey(kept.ca())), 1);
  }
}

// A company certificate of another authority is refused at the handshake,
// and the double's log says whose it was and why; the authority given with
// --client-ca is accepted.
TEST(sefaz_double_programa, relata_o_certificado_de_cliente_recusado) {
  // The client's TLS writes to a connection the double has closed on it.
  std::signal(SIGPIPE, SIG_IGN);
  const auto& outra = tovra::test::certificates::default_authority();
  const auto emitido = outra.issue();
  const auto* d = reinterpret_cast<const unsigned char*>(emitido.pkcs12.data());
  std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(d2i_PKCS12(nullptr, &d, static_cast<long>(emitido.pkcs12.size())),
                                                      PKCS12_free);
  X509* c = nullptr;
  EVP_PKEY* k = nullptr;
  ASSERT_TRUE(p12 && PKCS12_parse(p12.get(), "1234", &k, &c, nullptr) == 1);
  std::unique_ptr<X509, decltype(&X509_free)> certificado(c, X509_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> chave(k, EVP_PKEY_free);
  auto consultar = [&](int porta) {
    httplib::SSLClient cliente("localhost", porta, certificado.get(), chave.get());
    cliente.enable_server_certificate_verification(false);
    return cliente.Post(sefaz::caminho(sefaz::servico::consulta), "<x/>", "application/soap+xml");
  };

  temp_dir dir("tovra-sefaz-programa");
  {
    programa p(dir.path());
    EXPECT_FALSE(consultar(p.porta()));
    ASSERT_TRUE(esperar([&] { return p.err().find("recusado") != std::string::npos; }, 10s)) << p.err();
    const std::string err = p.err();
    EXPECT_NE(err.find("tovra-sefaz-double: certificado de cliente recusado na conexão TLS: "
                       "/C=BR/O=ICP-Brasil/CN=EMPRESA TESTE LTDA:11222333000181, emitido por "
                       "/C=BR/O=ICP-Brasil/CN=AC TESTE: "),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("autoridades aceitas: /C=BR/O=ICP-Brasil/CN=AC SEFAZ DUPLO DE TESTE"), std::string::npos) << err;
  }
  tovra::test::write_file(dir / "outra-ca.pem", outra.ca_pem());
  programa p(dir.path(), {"--client-ca", (dir / "outra-ca.pem").string()});
  // Past the handshake: the double answers (a SOAP fault for this body).
  EXPECT_TRUE(consultar(p.porta()));
  EXPECT_EQ(p.err().find("recusado"), std::string::npos) << p.err();
}

}  // namespace
