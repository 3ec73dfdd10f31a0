#include "rejeicoes/ws/client.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "rejeicoes/log.h"
#include "rejeicoes/status_category.h"
#include "rejeicoes/ws/configuracao.h"
#include "rejeicoes/ws/data/reader.h"
#include "velk/log/logger.h"

namespace tovra::rejeicoes_app::ws {

namespace {

using velk::core::v6::byte_array;
using velk::core::v6::result::stack;
namespace vlog = velk::log::v6;

constexpr std::string_view json_content_type = "application/json";
constexpr std::string_view authorization_mask = "********";

void raise_curl(stack& s, std::string_view funcao, CURLcode code, const char* message) {
  auto& it = raise(s, 1);
  it.set_argument("curl_function", funcao);
  it.set_argument("curl_code", static_cast<int>(code));
  if (message != nullptr && message[0] != '\0') it.set_argument("curl_message", message);
}

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

char minuscula(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Where `nome` (lower case) starts in `texto` at or after `de`, letter case
// ignored.
std::size_t achar_sem_caixa(std::string_view texto, std::string_view nome, std::size_t de) {
  for (std::size_t i = de; i + nome.size() <= texto.size(); ++i) {
    std::size_t j = 0;
    while (j < nome.size() && minuscula(texto[i + j]) == nome[j]) ++j;
    if (j == nome.size()) return i;
  }
  return std::string_view::npos;
}

bool espaco(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string client::mascarar_autorizacao(std::string_view texto, std::string_view valor) {
  // By name: a header line ("Authorization: v") and HTTP/2's information
  // lines ("h2h3 [authorization: v]", "[HTTP/2] [1] [authorization: v]")
  // keep the name and lose the value up to the end of the line or the
  // bracket.
  constexpr std::string_view nome = "authorization";
  std::string por_nome;
  std::size_t pos = 0;
  for (std::size_t achado; (achado = achar_sem_caixa(texto, nome, pos)) != std::string_view::npos;) {
    std::size_t i = achado + nome.size();
    while (i < texto.size() && espaco(texto[i])) ++i;
    if (i >= texto.size() || texto[i] != ':') {
      por_nome.append(texto.substr(pos, i - pos));
      pos = i;
      continue;
    }
    ++i;
    while (i < texto.size() && espaco(texto[i])) ++i;
    por_nome.append(texto.substr(pos, i - pos));
    por_nome.append(authorization_mask);
    while (i < texto.size() && texto[i] != '\r' && texto[i] != '\n' && texto[i] != ']') ++i;
    pos = i;
  }
  por_nome.append(texto.substr(pos));
  // By value: whatever other form a libcurl version gives it.
  if (valor.empty()) return por_nome;
  std::string out;
  pos = 0;
  for (std::size_t achado; (achado = por_nome.find(valor, pos)) != std::string::npos; pos = achado + valor.size()) {
    out.append(por_nome, pos, achado - pos);
    out.append(authorization_mask);
  }
  out.append(por_nome, pos);
  return out;
}

std::string client::montar_url(const velk::core::v6::optional<std::string>& chave) {
  std::string url = obter_configuracao().url_base;
  if (!chave.has_value()) return url;
  url += '/';
  static constexpr char hex[] = "0123456789ABCDEF";
  for (unsigned char c : *chave) {
    if (is_unreserved(c)) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 0xF];
    }
  }
  return url;
}

std::string client::formatar_dump(std::string_view rotulo, std::string_view dados) {
  std::string out;
  char line[96];
  std::snprintf(line, sizeof line, ", %010zu bytes (0x%08zx)\n", dados.size(), dados.size());
  out.append(rotulo);
  out += line;
  for (std::size_t row = 0; row < dados.size(); row += 16) {
    std::snprintf(line, sizeof line, "%04zx ", row);
    out += line;
    for (std::size_t i = 0; i < 16; ++i) {
      if (row + i < dados.size()) {
        std::snprintf(line, sizeof line, "%02x ", static_cast<unsigned char>(dados[row + i]));
        out += line;
      } else {
        out += "   ";
      }
    }
    for (std::size_t i = 0; i < 16 && row + i < dados.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(dados[row + i]);
      out += (c >= 0x20 && c <= 0x7F) ? static_cast<char>(c) : '.';
    }
    out += '\n';
  }
  return out;
}

void client::adicionar_erro_curl(CURLcode codigo, std::string_view funcao) {
  vlog::error(log::ws_client, "Erro da libcurl na função {0}: {1}", funcao, static_cast<int>(codigo))
          .add_argument("curl_code", static_cast<int>(codigo))
          .add_argument("curl_function", funcao)
          .add_argument("curl_message", curl_easy_strerror(codigo))
      << vlog::flush;
}

template <class T>
bool client::definir_opcao(CURL* h, CURLoption opcao, T valor, stack& s) {
  CURLcode rc = curl_easy_setopt(h, opcao, valor);
  if (rc == CURLE_OK) return true;
  adicionar_erro_curl(rc, "curl_easy_setopt");
  raise_curl(s, "curl_easy_setopt", rc, nullptr);
  return false;
}

bool client::acrescentar(header_list& lista, const char* cabecalho) {
  // curl_slist_append returns the head of the list, or nullptr leaving the list as it was.
  curl_slist* cabeca = curl_slist_append(lista.get(), cabecalho);
  if (cabeca == nullptr) return false;
  (void)lista.release();
  lista.reset(cabeca);
  return true;
}

client::header_list client::montar_cabecalhos(stack& s) {
  const std::string autorizacao = "Authorization: " + obter_configuracao().autorizacao;
  const char* headers[] = {"Content-Type: application/json; charset=utf-8", "Cache-Control: no-cache",
                           autorizacao.c_str()};
  header_list list;
  for (const char* h : headers) {
    if (!acrescentar(list, h)) {
      raise(s, 2).set_argument("where", "Allocating cURL request headers");
      return {};
    }
  }
  return list;
}

client::handle client::criar_contexto(curl_slist* cabecalhos, std::int64_t timeout_ms, bool seguir, stack& s) {
  handle h(curl_easy_init());
  if (!h) {
    raise(s, 2).set_argument("where", "Allocating cURL context");
    return {};
  }
  curl_debug_callback debug = &client::callback_debug;
  bool ok =
      definir_opcao(h.get(), CURLOPT_HTTPHEADER, cabecalhos, s) &&
      definir_opcao(h.get(), CURLOPT_ACCEPT_ENCODING, "", s) && definir_opcao(h.get(), CURLOPT_SSL_VERIFYPEER, 1L, s) &&
      definir_opcao(h.get(), CURLOPT_SSL_VERIFYHOST, 2L, s) && definir_opcao(h.get(), CURLOPT_FAILONERROR, 1L, s) &&
      definir_opcao(h.get(), CURLOPT_FOLLOWLOCATION, seguir ? 1L : 0L, s) &&
      definir_opcao(h.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_ms), s) &&
      definir_opcao(h.get(), CURLOPT_VERBOSE, 1L, s) && definir_opcao(h.get(), CURLOPT_DEBUGFUNCTION, debug, s);
  if (!ok) return {};
  return h;
}

byte_array client::executar_requisicao(CURL* h, const std::string& url, const byte_array& corpo, bool escrita,
                                       stack& s) {
  byte_array resposta;
  char erro[CURL_ERROR_SIZE];
  std::memset(erro, 0, sizeof erro);
  upload_state upload{0, &corpo};
  curl_read_callback leitura = &client::callback_leitura;
  curl_write_callback escrever = &client::callback_escrita;
  bool ok = definir_opcao(h, CURLOPT_URL, url.c_str(), s) && definir_opcao(h, CURLOPT_ERRORBUFFER, erro, s) &&
            definir_opcao(h, CURLOPT_READDATA, static_cast<void*>(&upload), s) &&
            definir_opcao(h, CURLOPT_READFUNCTION, leitura, s) &&
            definir_opcao(h, CURLOPT_WRITEDATA, static_cast<void*>(&resposta), s) &&
            definir_opcao(h, CURLOPT_WRITEFUNCTION, escrever, s);
  if (!ok) return {};

  vlog::debug(log::ws_client, corpo.to_string_view()) << vlog::flush;

  CURLcode rc = curl_easy_perform(h);
  if (rc == CURLE_OPERATION_TIMEDOUT) {
    raise(s, 3);
    return {};
  }
  if (rc != CURLE_OK) {
    raise_curl(s, "curl_easy_perform", rc, erro);
    return {};
  }
  long status = 0;
  rc = curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (rc != CURLE_OK) {
    adicionar_erro_curl(rc, "curl_easy_getinfo");
    raise_curl(s, "curl_easy_getinfo", rc, nullptr);
    return {};
  }
  // A write is never followed into a redirect: nothing was written there.
  if (escrita && status >= 300 && status < 400) {
    raise(s, 8).set_argument("http_status", static_cast<int>(status));
    return {};
  }
  if (status == 204) return {};
  const char* content_type = nullptr;
  rc = curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &content_type);
  if (rc != CURLE_OK) {
    adicionar_erro_curl(rc, "curl_easy_getinfo");
    raise_curl(s, "curl_easy_getinfo", rc, nullptr);
    return {};
  }
  if (content_type == nullptr) {
    auto& it = raise(s, 4);
    it.set_argument("expected_content_type", json_content_type);
    it.set_argument("received_content_type", "<nullptr> (HTTP status: " + std::to_string(status) + ")");
    return {};
  }
  if (!std::string_view(content_type).starts_with(json_content_type)) {
    auto& it = raise(s, 4);
    it.set_argument("expected_content_type", json_content_type);
    it.set_argument("received_content_type", content_type);
    return {};
  }
  return resposta;
}

void client::executar(metodo m, const std::string& url, const byte_array& corpo, byte_array* resposta, stack& s) const {
  bool escrita = m == metodo::post || m == metodo::put;
  header_list cabecalhos = montar_cabecalhos(s);
  if (!cabecalhos) return;
  if (m == metodo::post) {
    if (!acrescentar(cabecalhos, "Transfer-Encoding: chunked")) {
      raise(s, 2).set_argument("where", "Adding POST cURL request headers");
      return;
    }
  }
  // The handle is released before its header list.
  handle h = criar_contexto(cabecalhos.get(), timeout_ms_, !escrita, s);
  if (!h) return;
  bool ok = true;
  switch (m) {
    case metodo::get:
      break;
    case metodo::post:
      ok = definir_opcao(h.get(), CURLOPT_POST, 1L, s);
      break;
    case metodo::put:
      ok = definir_opcao(h.get(), CURLOPT_UPLOAD, 1L, s);
      break;
    case metodo::del:
      ok = definir_opcao(h.get(), CURLOPT_CUSTOMREQUEST, "DELETE", s);
      break;
  }
  if (!ok) return;
  byte_array body = executar_requisicao(h.get(), url, corpo, escrita, s);
  if (resposta != nullptr && !s.failed()) *resposta = std::move(body);
  h.reset();
}

std::vector<data::rejeicao> client::consultar_rejeicoes(const std::string& identificador, stack& s) const {
  stack local;
  byte_array resposta;
  executar(metodo::get, montar_url(identificador), byte_array(), &resposta, local);
  if (local.failed()) {
    s = std::move(local);
    return {};
  }
  std::vector<data::rejeicao> lista = data::converter_resposta(resposta, local);
  if (local.failed()) {
    s = std::move(local);
    return {};
  }
  return lista;
}

void client::inserir_rejeicao(const data::rejeicao& r, stack& s) const {
  stack local;
  executar(metodo::post, montar_url(velk::core::v6::nullopt), data::converter_json(r), nullptr, local);
  if (local.failed()) s = std::move(local);
}

void client::atualizar_rejeicao(const data::rejeicao& r, stack& s) const {
  stack local;
  executar(metodo::put, montar_url(r.id), data::converter_json(r), nullptr, local);
  if (local.failed()) s = std::move(local);
}

void client::remover_rejeicao(const std::string& identificador, stack& s) const {
  stack local;
  executar(metodo::del, montar_url(identificador), byte_array(), nullptr, local);
  if (local.failed()) s = std::move(local);
}

std::size_t client::callback_escrita(char* dados, std::size_t tamanho, std::size_t quantidade, void* destino) {
  std::size_t n = tamanho * quantidade;
  if (tamanho == 0) return 0;
  try {
    static_cast<byte_array*>(destino)->append(dados, n);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return n;
}

std::size_t client::callback_leitura(char* destino, std::size_t tamanho, std::size_t quantidade, void* estado) {
  auto* up = static_cast<upload_state*>(estado);
  std::size_t restante = up->corpo->size() - static_cast<std::size_t>(up->posicao);
  std::size_t n = std::min(tamanho * quantidade, restante);
  if (n > 0) std::memcpy(destino, up->corpo->data() + up->posicao, n);
  up->posicao += n;
  return n;
}

velk::core::v6::optional<std::string> client::texto_trace(curl_infotype tipo, std::string_view dados) {
  const std::string d = mascarar_autorizacao(dados, obter_configuracao().autorizacao);
  const char* rotulo = nullptr;
  switch (tipo) {
    case CURLINFO_TEXT:
      return "== Info: " + d;
    case CURLINFO_HEADER_IN:
      rotulo = "<= Recv header";
      break;
    case CURLINFO_HEADER_OUT:
      rotulo = "=> Send header";
      break;
    case CURLINFO_DATA_IN:
      rotulo = "<= Recv data";
      break;
    case CURLINFO_DATA_OUT:
      rotulo = "=> Send data";
      break;
    case CURLINFO_SSL_DATA_IN:
      rotulo = "<= Recv SSL data";
      break;
    case CURLINFO_SSL_DATA_OUT:
      rotulo = "=> Send SSL data";
      break;
    default:
      return velk::core::v6::nullopt;
  }
  return formatar_dump(rotulo, d);
}

int client::callback_debug(CURL*, curl_infotype tipo, char* dados, std::size_t tamanho, void*) {
  auto texto = texto_trace(tipo, std::string_view(dados, tamanho));
  if (texto.has_value()) vlog::debug(log::ws_client, *texto) << vlog::flush;
  return 0;
}

}  // namespace tovra::rejeicoes_app::ws
