#include "repository/protecao_senha.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QByteArray>

#include <memory>
#include <utility>

#include "configuration/arquivo.h"

namespace tovra::repository::protecao_senha {

namespace {

using velk::core::v6::optional;
using velk::core::v6::result::stack;

constexpr int tamanho_nonce = 12;
constexpr int tamanho_tag = 16;

struct liberar_contexto {
  void operator()(EVP_CIPHER_CTX* c) const noexcept { EVP_CIPHER_CTX_free(c); }
};
using contexto = std::unique_ptr<EVP_CIPHER_CTX, liberar_contexto>;

void falhar(stack& s, int codigo) {
  stack nova;
  if (codigo == 2)
    velk::core::v6::result::push<status_category, 2>(nova);
  else
    velk::core::v6::result::push<status_category, 3>(nova);
  s = std::move(nova);
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const status_category& status_category::instance() {
  static const status_category the_instance;
  return the_instance;
}

const char* status_category::name() const noexcept { return "tovra-repository-senha-certificado"; }

const char* status_category::message(int code) const {
  switch (code) {
    case 1:
      return "A chave de proteção das senhas de certificado não está disponível";
    case 2:
      return "Não foi possível proteger a senha do certificado";
    case 3:
      return "Não foi possível decifrar a senha armazenada do certificado";
    case 4:
      return "A senha do certificado é longa demais";
  }
  show_invalid_value_message_and_exit(code);
}

void status_category::create(velk::core::v6::result::stack::item& it, velk::core::v6::result::code<status_category, 1>,
                             std::string_view motivo) const {
  it.set_argument("motivo", motivo);
}

void status_category::create(velk::core::v6::result::stack::item& it, velk::core::v6::result::code<status_category, 4>,
                             std::size_t limite) const {
  it.set_argument("limite", std::to_string(limite));
}

velk::io::v6::path caminho_chave() { return app::configuration::diretorio().cd(nome_arquivo_chave); }

optional<chave> ler_chave(const velk::io::v6::path& caminho, stack& s) {
  auto falha = [&s](std::string_view motivo) {
    stack nova;
    velk::core::v6::result::push<status_category, 1>(nova, motivo);
    s = std::move(nova);
    return optional<chave>{};
  };
  auto bytes = app::configuration::ler_arquivo(caminho);
  if (!bytes) return falha(bytes.get_error().message());
  std::string_view texto(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!texto.empty() && texto.back() == '\n') texto.remove_suffix(1);
  if (!texto.empty() && texto.back() == '\r') texto.remove_suffix(1);
  chave k{};
  if (texto.size() != k.size() * 2) {
    return falha("O arquivo " + caminho.to_string() + " deve conter 64 dígitos hexadecimais");
  }
  for (std::size_t i = 0; i < k.size(); ++i) {
    const int alto = hex(texto[2 * i]);
    const int baixo = hex(texto[2 * i + 1]);
    if (alto < 0 || baixo < 0) {
      return falha("O arquivo " + caminho.to_string() + " deve conter 64 dígitos hexadecimais");
    }
    k[i] = static_cast<std::uint8_t>(alto * 16 + baixo);
  }
  return k;
}

bool protegida(std::string_view armazenada) { return armazenada.substr(0, marcador.size()) == marcador; }

std::string proteger(const chave& k, std::string_view senha, stack& s) {
  if (senha.size() > tamanho_maximo_senha) {
    stack nova;
    velk::core::v6::result::push<status_category, 4>(nova, tamanho_maximo_senha);
    s = std::move(nova);
    return {};
  }
  QByteArray saida(tamanho_nonce + static_cast<int>(senha.size()) + tamanho_tag, '\0');
  auto* p = reinterpret_cast<unsigned char*>(saida.data());
  contexto ctx{EVP_CIPHER_CTX_new()};
  int n = 0;
  int fim = 0;
  const bool ok =
      ctx && RAND_bytes(p, tamanho_nonce) == 1 &&
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, tamanho_nonce, nullptr) == 1 &&
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, k.data(), p) == 1 &&
      EVP_EncryptUpdate(ctx.get(), p + tamanho_nonce, &n, reinterpret_cast<const unsigned char*>(senha.data()),
                        static_cast<int>(senha.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), p + tamanho_nonce + n, &fim) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tamanho_tag, p + tamanho_nonce + senha.size()) == 1;
  if (!ok) {
    falhar(s, 2);
    return {};
  }
  return std::string(marcador) + saida.toBase64().toStdString();
}

optional<std::string> decifrar(const chave& k, std::string_view armazenada, stack& s) {
  if (!protegida(armazenada)) {
    falhar(s, 3);
    return {};
  }
  const auto corpo = armazenada.substr(marcador.size());
  auto decodificado = QByteArray::fromBase64Encoding(QByteArray(corpo.data(), static_cast<int>(corpo.size())),
                                                     QByteArray::AbortOnBase64DecodingErrors);
  if (!decodificado || decodificado.decoded.size() < tamanho_nonce + tamanho_tag) {
    falhar(s, 3);
    return {};
  }
  const QByteArray& dados = decodificado.decoded;
  const auto* p = reinterpret_cast<const unsigned char*>(dados.constData());
  const int tamanho = dados.size() - tamanho_nonce - tamanho_tag;
  std::string senha(static_cast<std::size_t>(tamanho), '\0');
  unsigned char tag[tamanho_tag];
  std::copy(p + tamanho_nonce + tamanho, p + tamanho_nonce + tamanho + tamanho_tag, tag);
  contexto ctx{EVP_CIPHER_CTX_new()};
  int n = 0;
  int fim = 0;
  const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, tamanho_nonce, nullptr) == 1 &&
                  EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, k.data(), p) == 1 &&
                  EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(senha.data()), &n, p + tamanho_nonce,
                                    tamanho) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tamanho_tag, tag) == 1 &&
                  EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(senha.data()) + n, &fim) == 1;
  if (!ok) {
    falhar(s, 3);
    return {};
  }
  return senha;
}

}  // namespace tovra::repository::protecao_senha
