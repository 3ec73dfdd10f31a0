// The double's set-up: its CA, the server's certificate and the TLS server, and the
// interface the tests use.
#include "support/sefaz/sefaz_double.h"

#include <libxml/parser.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/xmlsec.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/sefaz/estado.h"

namespace tovra::test::sefaz {

using namespace detail;

namespace detail {

const descricao& descrever(servico s) {
  static const descricao tabela[] = {
      {"/ws/NFeAutorizacao4.asmx", "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4", "nfeAutorizacaoLote",
       "enviNFe", "enviNFe_v4.00.xsd", "retEnviNFe_v4.00.xsd"},
      {"/ws/NFeRetAutorizacao4.asmx", "http://www.portalfiscal.inf.br/nfe/wsdl/NFeRetAutorizacao4",
       "nfeRetAutorizacaoLote", "consReciNFe", "consReciNFe_v4.00.xsd", "retConsReciNFe_v4.00.xsd"},
      {"/ws/NFeRecepcaoEvento4.asmx", "http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4",
       "nfeRecepcaoEvento", "envEvento", "envEvento_v1.00.xsd", "retEnvEvento_v1.00.xsd"},
      {"/ws/NFeInutilizacao4.asmx", "http://www.portalfiscal.inf.br/nfe/wsdl/NFeInutilizacao4", "nfeInutilizacaoNF",
       "inutNFe", "inutNFe_v4.00.xsd", "retInutNFe_v4.00.xsd"},
      {"/ws/NFeConsultaProtocolo4.asmx", "http://www.portalfiscal.inf.br/nfe/wsdl/NFeConsultaProtocolo4",
       "nfeConsultaNF", "consSitNFe", "consSitNFe_v4.00.xsd", "retConsSitNFe_v4.00.xsd"},
  };
  return tabela[static_cast<int>(s)];
}

}  // namespace detail

namespace {

// ---- certificates --------------------------------------------------------

std::string para_pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* dados = nullptr;
  long n = BIO_get_mem_data(bio, &dados);
  std::string s(dados, static_cast<std::size_t>(n));
  BIO_free(bio);
  return s;
}

void extensao(X509* cert, X509* emissor, int nid, const char* valor) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, emissor, cert, nullptr, nullptr, 0);
  if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor)) {
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
}

x509_ptr novo_certificado(const std::string& cn, EVP_PKEY* chave, long serial) {
  X509* c = X509_new();
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
  X509_gmtime_adj(X509_getm_notBefore(c), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c), 30L * 86400);
  X509_set_pubkey(c, chave);
  X509_NAME* nome = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(nome, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("BR"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1,
                             0);
  return x509_ptr(c);
}

chave_ptr nova_chave() {
  EVP_PKEY* k = EVP_RSA_gen(2048);
  if (k == nullptr) throw std::runtime_error("sefaz double: RSA key generation failed");
  return chave_ptr(k);
}

void iniciar_bibliotecas() {
  static std::once_flag uma_vez;
  std::call_once(uma_vez, [] {
    xmlInitParser();
    if (xmlSecInit() < 0 || xmlSecCryptoAppInit(nullptr) < 0 || xmlSecCryptoInit() < 0)
      throw std::runtime_error("sefaz double: xmlsec initialisation failed");
    xmlSecErrorsSetCallback([](const char*, int, const char*, const char*, const char*, int, const char*) {});
  });
}

}  // namespace

const char* caminho(servico s) { return descrever(s).caminho; }
const char* namespace_wsdl(servico s) { return descrever(s).ns; }
std::string acao(servico s) { return std::string(descrever(s).ns) + "/" + descrever(s).operacao; }

sefaz_double::sefaz_double(opcoes o) : estado_(std::make_shared<estado>()) {
  iniciar_bibliotecas();
  estado& e = *estado_;
  e.op = std::move(o);
  e.carregar_esquemas();
  e.chave_ca = nova_chave();
  e.ca = novo_certificado("AC SEFAZ DUPLO DE TESTE", e.chave_ca.get(), 1);
  X509_set_issuer_name(e.ca.get(), X509_get_subject_name(e.ca.get()));
  extensao(e.ca.get(), e.ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  extensao(e.ca.get(), e.ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  X509_sign(e.ca.get(), e.chave_ca.get(), EVP_sha256());

  e.chave_servidor = nova_chave();
  e.servidor = novo_certificado(e.op.host, e.chave_servidor.get(), 2);
  X509_set_issuer_name(e.servidor.get(), X509_get_subject_name(e.ca.get()));
  extensao(e.servidor.get(), e.ca.get(), NID_subject_alt_name, ("DNS:" + e.op.host + ",IP:127.0.0.1").c_str());
  extensao(e.servidor.get(), e.ca.get(), NID_ext_key_usage, "serverAuth");
  X509_sign(e.servidor.get(), e.chave_ca.get(), EVP_sha256());
  e.chave_cliente = nova_chave();

  X509_STORE* clientes = X509_STORE_new();
  X509_STORE_add_cert(clientes, e.ca.get());
  e.http = std::make_unique<httplib::SSLServer>(e.servidor.get(), e.chave_servidor.get(), clientes);
  if (!e.http->is_valid()) throw std::runtime_error("sefaz double: TLS set-up failed");
  e.http->set_payload_max_length(tamanho_maximo);
  e.http->set_read_timeout(std::chrono::seconds(10));
  e.http->set_write_timeout(std::chrono::seconds(10));
  auto st = estado_;
  for (servico s : {servico::autorizacao, servico::ret_autorizacao, servico::evento, servico::inutilizacao,
                    servico::consulta}) {
    e.http->Post(caminho(s), [st, s](const httplib::Request& req, httplib::Response& res) { st->servir(s, req, res); });
  }
  porta_ = e.op.porta > 0 ? (e.http->bind_to_port("127.0.0.1", e.op.porta) ? e.op.porta : -1)
                          : e.http->bind_to_any_port("127.0.0.1");
  if (porta_ <= 0) throw std::runtime_error("sefaz double: cannot bind");
  thread_ = std::thread([st] { st->http->listen_after_bind(); });
  while (!e.http->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

sefaz_double::~sefaz_double() {
  {
    std::lock_guard<std::mutex> lock(estado_->mutex);
    estado_->parando = true;
  }
  estado_->parar_cv.notify_all();
  estado_->http->stop();
  if (thread_.joinable()) thread_.join();
}

std::string sefaz_double::url(servico s) const {
  return "https://" + estado_->op.host + ":" + std::to_string(porta_) + caminho(s);
}

std::string sefaz_double::ca_pem() const { return para_pem(estado_->ca.get()); }

certificado_cliente sefaz_double::emitir_certificado(const std::string& cnpj, const std::string& senha) const {
  estado& e = *estado_;
  long serial;
  {
    std::lock_guard<std::mutex> lock(e.mutex);
    serial = e.proximo_serial++;
  }
  x509_ptr cert = novo_certificado("EMPRESA DE TESTE:" + cnpj, e.chave_cliente.get(), serial);
  X509_set_issuer_name(cert.get(), X509_get_subject_name(e.ca.get()));
  GENERAL_NAMES* nomes = sk_GENERAL_NAME_new_null();
  GENERAL_NAME* g = GENERAL_NAME_new();
  ASN1_TYPE* valor = ASN1_TYPE_new();
  ASN1_OCTET_STRING* txt = ASN1_OCTET_STRING_new();
  ASN1_OCTET_STRING_set(txt, reinterpret_cast<const unsigned char*>(cnpj.data()), static_cast<int>(cnpj.size()));
  ASN1_TYPE_set(valor, V_ASN1_OCTET_STRING, txt);
  GENERAL_NAME_set0_othername(g, OBJ_txt2obj("2.16.76.1.3.3", 1), valor);
  sk_GENERAL_NAME_push(nomes, g);
  X509_add1_ext_i2d(cert.get(), NID_subject_alt_name, nomes, 0, X509V3_ADD_DEFAULT);
  GENERAL_NAMES_free(nomes);
  extensao(cert.get(), e.ca.get(), NID_ext_key_usage, "clientAuth");
  X509_sign(cert.get(), e.chave_ca.get(), EVP_sha256());

  STACK_OF(X509)* cadeia = sk_X509_new_null();
  sk_X509_push(cadeia, e.ca.get());
  PKCS12* p12 = PKCS12_create(senha.c_str(), "tovra", e.chave_cliente.get(), cert.get(), cadeia, 0, 0, 0, 0, 0);
  sk_X509_free(cadeia);
  if (p12 == nullptr) throw std::runtime_error("sefaz double: PKCS12_create failed");
  unsigned char* der = nullptr;
  int n = i2d_PKCS12(p12, &der);
  certificado_cliente r;
  r.pkcs12.assign(reinterpret_cast<const char*>(der), static_cast<std::size_t>(n));
  r.senha = senha;
  r.certificado_pem = para_pem(cert.get());
  OPENSSL_free(der);
  PKCS12_free(p12);
  return r;
}

std::string sefaz_double::web_server_json(const std::string& nome) const {
  const std::pair<const char*, servico> nomes[] = {{"consulta", servico::consulta},
                                                   {"evento", servico::evento},
                                                   {"inutilizacao", servico::inutilizacao},
                                                   {"autorizacao", servico::autorizacao},
                                                   {"ret_autorizacao", servico::ret_autorizacao}};
  std::string servicos;
  for (const auto& [n, s] : nomes) {
    if (!servicos.empty()) servicos += ", ";
    servicos += std::string("\"") + n + "\": {\"homologacao\": {\"endpoint\": \"" + url(s) + "\", \"action\": \"" +
                acao(s) + "\", \"namespace\": \"" + namespace_wsdl(s) + "\"}}";
  }
  std::string servidores;
  for (const char* modelo : {"55", "65"}) {
    if (!servidores.empty()) servidores += ", ";
    servidores += "{\"nome\": \"" + nome + "\", \"modelo\": " + modelo + ", \"versao\": \"4.00\", \"servicos\": {" +
                  servicos + "}}";
  }
  return "{\"version\": 1, \"kind\": \"tovra_web_server\", \"web_servers\": [" + servidores + "]}\n";
}

void sefaz_double::adicionar_regra(regra r) {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  estado_->regras.push_back(std::move(r));
}

void sefaz_double::limpar_regras() {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  estado_->regras.clear();
}

std::vector<requisicao> sefaz_double::requisicoes() const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  return estado_->vistas;
}

std::vector<std::string> sefaz_double::falhas_internas() const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  return estado_->falhas;
}

std::optional<std::string> sefaz_double::protocolo_autorizacao(const std::string& chave) const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  auto it = estado_->notas.find(chave);
  if (it == estado_->notas.end()) return std::nullopt;
  return it->second.nprot;
}

bool sefaz_double::cancelada(const std::string& chave) const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  auto it = estado_->notas.find(chave);
  return it != estado_->notas.end() && it->second.cancelada;
}

bool sefaz_double::inutilizada(const std::string& cnpj, int serie, int numero) const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  for (const auto& i : estado_->inutilizacoes)
    if (i.cnpj == cnpj && i.serie == serie && numero >= i.inicio && numero <= i.fim) return true;
  return false;
}

}  // namespace tovra::test::sefaz