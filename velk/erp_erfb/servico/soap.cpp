#include "velk/erp/erfb/nfe/servico/soap.h"

#include <mutex>
#include <utility>

#include "velk/erp/erfb/nfe/servico/antes_da_troca.h"
#include "velk/erp/erfb/nfe/servico/result_category.h"
#include "velk/xml/document.h"

namespace velk::erp::v10::erfb::nfe::servico {

namespace {

namespace res = velk::core::v6::result;
namespace xml = velk::xml::v6;

constexpr const char* ns_soap12 = "http://www.w3.org/2003/05/soap-envelope";

const xml::element* filho_elemento(const xml::element& pai, std::string_view nome) {
  for (const auto& c : pai.get_children())
    if (c.is_element() && c.get_name() == nome) return &c;
  return nullptr;
}

const xml::element* primeiro_elemento(const xml::element& pai) {
  for (const auto& c : pai.get_children())
    if (c.is_element()) return &c;
  return nullptr;
}

std::mutex mutex_vigia;
std::shared_ptr<const vigia_troca> vigia_instalada;

std::shared_ptr<const vigia_troca> vigia_atual() {
  std::lock_guard<std::mutex> trava(mutex_vigia);
  return vigia_instalada;
}

void falha_resposta(res::stack& stack, std::string_view motivo, long status) {
  auto& item = res::push<servico_result_category, 2>(stack, motivo);
  if (status != 0) item.set_argument("http_status", std::to_string(status));
}

}  // namespace

void definir_vigia_troca(vigia_troca vigia) {
  auto nova = vigia ? std::make_shared<const vigia_troca>(std::move(vigia)) : nullptr;
  std::lock_guard<std::mutex> trava(mutex_vigia);
  vigia_instalada = std::move(nova);
}

std::string montar_envelope(const web_server_info& ws, const std::string& mensagem) {
  const std::string& prefixo = ws.get_namespace_prefix();
  const std::string nome = prefixo.empty() ? "nfeDadosMsg" : prefixo + ":nfeDadosMsg";
  const std::string declaracao = prefixo.empty() ? "xmlns" : "xmlns:" + prefixo;
  std::string ns;
  for (char c : ws.get_namespace_url()) {
    if (c == '"')
      ns += "&quot;";
    else if (c == '&')
      ns += "&amp;";
    else if (c == '<')
      ns += "&lt;";
    else
      ns += c;
  }
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope xmlns:soap12=\"") + ns_soap12 +
         "\"><soap12:Body><" + nome + " " + declaracao + "=\"" + ns + "\">" + mensagem + "</" + nome +
         "></soap12:Body></soap12:Envelope>";
}

xml::element ler_envelope(const resposta_http& resposta, res::stack& stack) {
  xml::document doc;
  res::stack leitura;
  const bool lido = !resposta.corpo.empty() && doc.load(std::string_view(resposta.corpo), leitura);
  const xml::element* env = lido ? doc.get_root() : nullptr;
  if (env != nullptr && (env->get_name() != "Envelope" || env->get_namespace_uri() != ns_soap12)) env = nullptr;
  const xml::element* corpo = env ? filho_elemento(*env, "Body") : nullptr;
  if (const xml::element* falha = corpo ? filho_elemento(*corpo, "Fault") : nullptr) {
    const xml::element* texto = falha->find_path({"Reason", "Text"});
    falha_resposta(stack, "SOAP Fault: " + (texto ? texto->get_text() : std::string()), resposta.status);
    return {};
  }
  if (resposta.status != 200) {
    falha_resposta(stack, "status HTTP " + std::to_string(resposta.status), resposta.status);
    return {};
  }
  if (corpo == nullptr) {
    stack.append(leitura);
    falha_resposta(stack, lido ? "a resposta não é um envelope SOAP 1.2" : "a resposta não é um XML válido", 0);
    return {};
  }
  const xml::element* resultado = filho_elemento(*corpo, "nfeResultMsg");
  const xml::element* mensagem = resultado ? primeiro_elemento(*resultado) : nullptr;
  if (mensagem == nullptr) {
    falha_resposta(stack, "a resposta não contém nfeResultMsg", 0);
    return {};
  }
  // The document is this call's own: its message is taken out, not copied.
  return std::move(const_cast<xml::element&>(*mensagem));
}

xml::element chamar(transporte& t, const web_server_info& ws, const xml::element& mensagem,
                    const configuracao_transporte& configuracao, res::stack& stack) {
  return chamar(t, ws, mensagem.get_contents(), configuracao, stack);
}

xml::element chamar(transporte& t, const web_server_info& ws, const std::string& mensagem,
                    const configuracao_transporte& configuracao, res::stack& stack) {
  if (ws.get_endpoint_url().empty()) {
    res::push<servico_result_category, 5>(stack, "o web server não possui endereço para o serviço");
    return {};
  }
  troca_vigiada troca;
  const auto vigia = vigia_atual();
  if (vigia && !(*vigia)(ws.get_endpoint_url(), troca, stack)) return {};
  const std::string envelope = montar_envelope(ws, mensagem);
  antes_da_troca();
  resposta_http resposta;
  {
    // The wait on the web service is no work on the processors.
    const espera_da_troca espera;
    if (vigia) {
      configuracao_transporte vigiada = configuracao;
      vigiada.prazo_conexao = troca.prazo_conexao;
      vigiada.pode_enviar = std::move(troca.pode_enviar);
      vigiada.enviado = std::move(troca.enviado);
      vigiada.envio_anterior = troca.envio_anterior;
      resposta = t.enviar(ws.get_endpoint_url(), ws.get_action_url(), envelope, vigiada, stack);
    } else {
      resposta = t.enviar(ws.get_endpoint_url(), ws.get_action_url(), envelope, configuracao, stack);
    }
  }
  if (stack.failed()) return {};
  return ler_envelope(resposta, stack);
}

}  // namespace velk::erp::v10::erfb::nfe::servico
