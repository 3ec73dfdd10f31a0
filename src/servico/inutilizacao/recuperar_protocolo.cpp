#include <charconv>
#include <regex>
#include <string>

#include "app/servico/status/geral_result_category.h"
#include "servico/inutilizacao/detail.h"
#include "velk/core/converter.h"
#include "velk/core/converter_result_category.h"
#include "velk/core/date.h"
#include "velk/erp/erfb/ambiente.h"
#include "velk/erp/erfb/modelo.h"
#include "velk/erp/erfb/nfe/sefaz_data/namespaces.h"
#include "velk/erp/estado.h"
#include "velk/xml/document.h"
#include "velk/xml/element.h"

namespace tovra::app::servico::detail {

namespace {

namespace resp = velk::erp::v10::erfb::nfe::sefaz_data::resposta;
using velk::core::v6::result::push;
using velk::core::v6::result::stack;

// The converter's failure and then code 12 naming the value.
void falha_conversao(stack& s, int status, std::string_view campo) {
  if (status == velk::core::v6::converter_invalid_parameter)
    push<velk::core::v6::converter_result_category, 1>(s);
  else
    push<velk::core::v6::converter_result_category, 2>(s);
  push<servico::status::geral_result_category, 12>(s, campo);
}

template <class T>
bool texto(const T& valor, std::string& saida, std::string_view campo, stack& s) {
  const int status = velk::core::v6::make_text(valor, saida);
  if (status == velk::core::v6::converter_ok) return true;
  falha_conversao(s, status, campo);
  return false;
}

}  // namespace

velk::core::v6::optional<std::uint64_t> protocolo_inutilizacao_anterior(const resp::inutilizacao& resposta) {
  if (resposta.get_protocolo()) return *resposta.get_protocolo();
  static const std::regex padrao(R"(\[nProt:\s*(\d+)\])");
  std::smatch achado;
  const std::string& motivo = resposta.get_motivo();
  if (!std::regex_search(motivo, achado, padrao)) return {};
  const std::string digitos = achado[1].str();
  std::uint64_t protocolo = 0;
  const auto [fim, erro] = std::from_chars(digitos.data(), digitos.data() + digitos.size(), protocolo);
  // A number past 64 bits names no voiding.
  if (erro != std::errc{} || fim != digitos.data() + digitos.size()) return {};
  return protocolo;
}

resp::inutilizacao inutilizacao_recuperar_protocolo(
    const repository::entity::empresa& empresa, const requisicao::inutilizacao& requisicao,
    const velk::erp::v10::erfb::nfe::sefaz_data::requisicao::inutilizacao& pedido, const resp::inutilizacao& resposta,
    stack& s) {
  const auto protocolo = protocolo_inutilizacao_anterior(resposta);
  if (!protocolo) return resposta;

  namespace ns = velk::erp::v10::erfb::nfe;
  velk::xml::v6::element raiz("retInutNFe");
  raiz.add_namespace({"soap", "http://schemas.xmlsoap.org/soap/envelope/"});
  raiz.add_namespace({"soap-enc", "http://schemas.xmlsoap.org/soap/encoding/"});
  raiz.add_namespace({"xsd", "http://www.w3.org/2001/XMLSchema"});
  raiz.add_namespace({"xsi", "http://www.w3.org/2001/XMLSchema-instance"});
  raiz.add_namespace({"", ns::namespace_nfe});
  raiz.set_namespace_uri(ns::namespace_nfe);
  raiz.set_attribute("versao", "4.00");

  // cUF is the state's IBGE number, as the answer's schema requires.
  velk::erp::v10::estado uf{};
  const std::string uf_texto = empresa.get_uf().toStdString();
  const int status_uf = velk::core::v6::from_text(uf, uf_texto);
  if (status_uf != velk::core::v6::converter_ok) {
    falha_conversao(s, status_uf, "uf");
    return resposta;
  }
  std::string ano, serie, inicial, final_, protocolo_texto, recebimento, cuf;
  const std::int64_t agora_ms = velk::core::v6::datetime::now().to_milliseconds_since_epoch();
  // Whole seconds: the schema's date-time has no fraction.
  const auto agora =
      velk::core::v6::datetime::from_milliseconds_since_epoch(agora_ms - agora_ms % 1000, empresa.get_fuso_horario());
  if (!texto(static_cast<unsigned>(velk::erp::v10::get_codigo_ibge(uf)), cuf, "uf", s) ||
      !texto(pedido.get_ano(), ano, "ano", s) || !texto(requisicao.serie, serie, "serie", s) ||
      !texto(requisicao.numero_inicial, inicial, "numero_inicial", s) ||
      !texto(requisicao.numero_final, final_, "numero_final", s) || !texto(agora, recebimento, "fuso", s) ||
      !texto(*protocolo, protocolo_texto, "protocolo", s))
    return resposta;
  if (ano.size() < 2) ano.insert(ano.begin(), '0');

  auto& inf = raiz.append_child(velk::xml::v6::element("infInut"));
  inf.append_text_child("tpAmb", empresa.get_ambiente() == velk::erp::v10::erfb::ambiente::producao ? "1" : "2");
  inf.append_text_child("verAplic", resposta.get_versao_aplicativo());
  inf.append_text_child("cStat", "102");
  inf.append_text_child("xMotivo", "Inutilizacao de numero homologado");
  inf.append_text_child("cUF", cuf);
  inf.append_text_child("ano", ano);
  inf.append_text_child("CNPJ", requisicao.cnpj.to_string());
  inf.append_text_child("mod", std::to_string(velk::erp::v10::erfb::get_codigo_modelo(requisicao.modelo)));
  inf.append_text_child("serie", serie);
  inf.append_text_child("nNFIni", inicial);
  inf.append_text_child("nNFFin", final_);
  inf.append_text_child("dhRecbto", recebimento);
  inf.append_text_child("nProt", protocolo_texto);

  velk::xml::v6::document documento;
  if (!documento.append_node(raiz, s) || s.failed()) return resposta;
  auto reconstruida = resp::inutilizacao::from_xml(documento, s);
  if (s.failed()) return resposta;
  return reconstruida;
}

}  // namespace tovra::app::servico::detail
