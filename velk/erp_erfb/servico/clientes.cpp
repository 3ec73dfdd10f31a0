#include "velk/erp/erfb/nfe/servico/clientes.h"

#include "velk/erp/erfb/nfe/servico/result_category.h"
#include "velk/erp/erfb/nfe/servico/soap.h"

namespace velk::erp::v10::erfb::nfe::servico {

namespace {

namespace res = velk::core::v6::result;

// An answer element that its reader refused: the reader's items stay, with
// the code of an answer that could not be processed on top.
template <class Resposta, class Ler>
Resposta ler_resposta(const velk::xml::v6::element& xml, res::stack& stack, Ler ler) {
  if (stack.failed()) return {};
  res::stack leitura;
  Resposta r = ler(xml, leitura);
  if (leitura.failed()) {
    stack.append(leitura);
    res::push<servico_result_category, 2>(stack, "a resposta não corresponde ao leiaute esperado");
    return {};
  }
  return r;
}

}  // namespace

namespace detail {

void cliente::set_auth(const velk::cryptography::v6::pkcs12& certificado, const velk::io::v6::path& arquivo_ca) {
  set_auth(certificado, arquivo_ca.to_string());
}

void cliente::set_auth(const velk::cryptography::v6::pkcs12& certificado, std::string arquivo_ca) {
  configuracao_.certificado = certificado;
  configuracao_.arquivo_ca = std::move(arquivo_ca);
}

void cliente::set_proxy(const velk::core::v6::optional<velk::network::v6::proxy>& proxy) {
  configuracao_.proxy = proxy;
}

void cliente::set_timeout(std::chrono::milliseconds timeout) { configuracao_.timeout = timeout; }

void cliente::set_transporte(std::shared_ptr<transporte> t) { transporte_ = std::move(t); }

velk::xml::v6::element cliente::chamar(const web_server_info& ws, const velk::xml::v6::element& mensagem,
                                       res::stack& stack) const {
  return chamar(ws, mensagem.get_contents(), stack);
}

velk::xml::v6::element cliente::chamar(const web_server_info& ws, const std::string& mensagem,
                                       res::stack& stack) const {
  std::shared_ptr<transporte> t = transporte_ ? transporte_ : obter_transporte_padrao();
  return servico::chamar(*t, ws, mensagem, configuracao_, stack);
}

}  // namespace detail

sefaz_data::resposta::lote_autorizacao autorizacao::executar(const sefaz_data::requisicao::lote_autorizacao& lote,
                                                             const web_server_info& ws, res::stack& stack) const {
  if (ws.get_endpoint_url().empty()) {
    res::push<servico_result_category, 5>(stack, "o web server não possui endereço para o serviço");
    return {};
  }
  // The batch's text is written from its documents in place: their trees
  // are not copied into an enviNFe element first.
  const std::string mensagem = lote.get_contents(stack);
  if (stack.failed()) return {};
  velk::xml::v6::element xml = chamar(ws, mensagem, stack);
  return ler_resposta<sefaz_data::resposta::lote_autorizacao>(
      xml, stack, [](const auto& e, res::stack& s) { return sefaz_data::resposta::lote_autorizacao::from_xml(e, s); });
}

sefaz_data::resposta::lote_autorizacao consulta_recibo::executar(
    const sefaz_data::requisicao::consulta_recibo& requisicao, const web_server_info& ws, res::stack& stack) const {
  if (ws.get_endpoint_url().empty()) {
    res::push<servico_result_category, 5>(stack, "o web server não possui endereço para o serviço");
    return {};
  }
  velk::xml::v6::element mensagem = requisicao.get_xml(stack);
  if (stack.failed()) return {};
  velk::xml::v6::element xml = chamar(ws, mensagem, stack);
  return ler_resposta<sefaz_data::resposta::lote_autorizacao>(
      xml, stack, [](const auto& e, res::stack& s) { return sefaz_data::resposta::lote_autorizacao::from_xml(e, s); });
}

sefaz_data::resposta::lote_evento evento::executar(const sefaz_data::requisicao::lote_evento& lote,
                                                   const web_server_info& ws, res::stack& stack) const {
  if (ws.get_endpoint_url().empty()) {
    res::push<servico_result_category, 5>(stack, "o web server não possui endereço para o serviço");
    return {};
  }
  velk::xml::v6::element mensagem = lote.get_xml(stack);
  if (stack.failed()) return {};
  velk::xml::v6::element xml = chamar(ws, mensagem, stack);
  return ler_resposta<sefaz_data::resposta::lote_evento>(xml, stack, [&lote](const auto& e, res::stack& s) {
    return sefaz_data::resposta::lote_evento::from_xml(e, &lote, s);
  });
}

sefaz_data::resposta::inutilizacao inutilizacao::executar(const sefaz_data::requisicao::inutilizacao& requisicao,
                                                          const web_server_info& ws, res::stack& stack) const {
  if (ws.get_endpoint_url().empty()) {
    res::push<servico_result_category, 5>(stack, "o web server não possui endereço para o serviço");
    return {};
  }
  velk::xml::v6::element xml = chamar(ws, requisicao.get_xml(), stack);
  return ler_resposta<sefaz_data::resposta::inutilizacao>(
      xml, stack, [](const auto& e, res::stack& s) { return sefaz_data::resposta::inutilizacao::from_xml(e, s); });
}

sefaz_data::resposta::consulta consulta::executar(const sefaz_data::requisicao::consulta& requisicao,
                                                  const web_server_info& ws, res::stack& stack) const {
  velk::xml::v6::element xml = chamar(ws, requisicao.get_xml(), stack);
  return ler_resposta<sefaz_data::resposta::consulta>(
      xml, stack, [](const auto& e, res::stack& s) { return sefaz_data::resposta::consulta::from_xml(e, s); });
}

}  // namespace velk::erp::v10::erfb::nfe::servico
