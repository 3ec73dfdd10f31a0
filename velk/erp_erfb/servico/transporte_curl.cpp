#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <mutex>
#include <string>

#include "velk/erp/erfb/nfe/servico/result_category.h"
#include "velk/erp/erfb/nfe/servico/transporte.h"

namespace velk::erp::v10::erfb::nfe::servico {

namespace {

namespace res = velk::core::v6::result;

constexpr std::size_t maximo_resposta = 16 * 1024 * 1024;

// PEM text in memory; the key's buffer is wiped when it goes away.
class pem_memoria {
 public:
  pem_memoria() = default;
  pem_memoria(const pem_memoria&) = delete;
  pem_memoria& operator=(const pem_memoria&) = delete;
  ~pem_memoria() {
    if (!texto_.empty()) OPENSSL_cleanse(texto_.data(), texto_.size());
  }
  std::string& texto() { return texto_; }

 private:
  std::string texto_;
};

bool ler_bio(BIO* bio, std::string& saida) {
  char* dados = nullptr;
  long n = BIO_get_mem_data(bio, &dados);
  if (n <= 0) return false;
  saida.assign(dados, static_cast<std::size_t>(n));
  return true;
}

bool certificado_em_pem(const velk::cryptography::v6::pkcs12& p12, std::string& saida) {
  BIO* bio = BIO_new(BIO_s_mem());
  bool ok = PEM_write_bio_X509(bio, p12.get_certificate().get_native()) == 1;
  for (const auto& ca : p12.get_ca()) ok = ok && PEM_write_bio_X509(bio, ca.get_native()) == 1;
  ok = ok && ler_bio(bio, saida);
  BIO_free(bio);
  return ok;
}

bool chave_em_pem(const velk::cryptography::v6::pkcs12& p12, std::string& saida) {
  BIO* bio = BIO_new(BIO_s_secmem());
  if (bio == nullptr) bio = BIO_new(BIO_s_mem());
  bool ok = PEM_write_bio_PrivateKey(bio, p12.get_native_key(), nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
            ler_bio(bio, saida);
  BIO_free_all(bio);
  return ok;
}

struct coleta {
  std::string corpo;
  bool excedeu = false;
};

std::size_t escrever(char* dados, std::size_t tamanho, std::size_t n, void* usuario) {
  auto* c = static_cast<coleta*>(usuario);
  std::size_t total = tamanho * n;
  if (c->corpo.size() + total > maximo_resposta) {
    c->excedeu = true;
    return 0;
  }
  c->corpo.append(dados, total);
  return total;
}

void iniciar_curl() {
  static std::once_flag uma_vez;
  std::call_once(uma_vez, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

class transporte_curl final : public transporte {
 public:
  resposta_http enviar(const std::string& url, const std::string& acao, const std::string& envelope,
                       const configuracao_transporte& cfg, res::stack& stack) override {
    iniciar_curl();
    resposta_http resposta;
    if (cfg.certificado.is_empty()) {
      res::push<servico_result_category, 4>(stack, "o certificado não foi informado");
      return resposta;
    }
    std::string certificado;
    pem_memoria chave;
    if (!certificado_em_pem(cfg.certificado, certificado) || !chave_em_pem(cfg.certificado, chave.texto())) {
      res::push<servico_result_category, 4>(stack, "o certificado não pôde ser convertido");
      return resposta;
    }
    if (cfg.arquivo_ca.empty()) {
      res::push<servico_result_category, 4>(stack, "o arquivo da cadeia de certificação não foi informado");
      return resposta;
    }

    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
      res::push<servico_result_category, 1>(stack, "falha ao iniciar a biblioteca de comunicação");
      return resposta;
    }
    char erro[CURL_ERROR_SIZE] = {0};
    coleta recebido;
    std::string tipo = "Content-Type: application/soap+xml; charset=utf-8; action=\"" + acao + "\"";
    curl_slist* cabecalhos = curl_slist_append(nullptr, tipo.c_str());
    cabecalhos = curl_slist_append(cabecalhos, "Expect:");

    curl_blob blob_cert{certificado.data(), certificado.size(), CURL_BLOB_NOCOPY};
    curl_blob blob_chave{chave.texto().data(), chave.texto().size(), CURL_BLOB_NOCOPY};
    const long timeout = static_cast<long>(cfg.timeout.count() > 0 ? cfg.timeout.count() : 1);

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, erro);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, envelope.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(envelope.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, cabecalhos);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, escrever);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &recebido);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CAINFO, cfg.arquivo_ca.c_str());
    curl_easy_setopt(curl, CURLOPT_SSLCERTTYPE, "PEM");
    curl_easy_setopt(curl, CURLOPT_SSLCERT_BLOB, &blob_cert);
    curl_easy_setopt(curl, CURLOPT_SSLKEYTYPE, "PEM");
    curl_easy_setopt(curl, CURLOPT_SSLKEY_BLOB, &blob_chave);
    std::string proxy;
    if (cfg.proxy.has_value()) {
      const auto& p = *cfg.proxy;
      proxy = "http://" + p.get_host() + ":" + std::to_string(p.get_port());
      curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
      curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
      if (!p.get_user().empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, p.get_user().c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, p.get_password().c_str());
      }
    } else {
      // No proxy from the environment either: only the one configured.
      curl_easy_setopt(curl, CURLOPT_PROXY, "");
    }

    CURLcode codigo = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &resposta.status);
    curl_slist_free_all(cabecalhos);
    curl_easy_cleanup(curl);

    if (codigo != CURLE_OK) {
      std::string motivo = erro[0] ? std::string(erro) : std::string(curl_easy_strerror(codigo));
      res::stack::item* item;
      if (codigo == CURLE_OPERATION_TIMEDOUT) {
        item = &res::push<servico_result_category, 3>(stack, motivo);
      } else if (recebido.excedeu) {
        item = &res::push<servico_result_category, 2>(stack, "a resposta excede o tamanho máximo");
      } else if (codigo == CURLE_SSL_CERTPROBLEM || codigo == CURLE_SSL_CACERT_BADFILE) {
        item = &res::push<servico_result_category, 4>(stack, motivo);
      } else {
        item = &res::push<servico_result_category, 1>(stack, motivo);
      }
      item->set_argument("url", url);
      return resposta;
    }
    resposta.corpo = std::move(recebido.corpo);
    return resposta;
  }
};

std::mutex& mutex_padrao() {
  static std::mutex m;
  return m;
}

std::shared_ptr<transporte>& padrao() {
  static std::shared_ptr<transporte> t = criar_transporte_curl();
  return t;
}

}  // namespace

std::shared_ptr<transporte> criar_transporte_curl() { return std::make_shared<transporte_curl>(); }

std::shared_ptr<transporte> definir_transporte_padrao(std::shared_ptr<transporte> t) {
  std::lock_guard<std::mutex> lock(mutex_padrao());
  if (!t) t = criar_transporte_curl();
  std::swap(padrao(), t);
  return t;
}

std::shared_ptr<transporte> obter_transporte_padrao() {
  std::lock_guard<std::mutex> lock(mutex_padrao());
  return padrao();
}

}  // namespace velk::erp::v10::erfb::nfe::servico
