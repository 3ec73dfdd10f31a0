#include "app/log/categorias.h"
#include "configuration/arquivo.h"
#include "configuration/leitores.h"
#include "grpc/detail/conversoes.h"
#include "grpc/old_grpc/detail.h"
#include "grpc/old_grpc/nfe.h"
#include "servico/autorizacao/autorizacao.h"
#include "velk/json/document.h"

namespace tovra::app::old_grpc::method::nfe {

namespace {

namespace servico_app = tovra::app::servico;
namespace detail = TOVRA::App::OldGrpc::detail;
using velk::erp::v10::erfb::nfe::versao_qrcode;
using velk::log::v6::flush;
const auto& categoria = tovra::app::log::categoria::old_grpc_nfe_autorizacao;

versao_qrcode padrao(std::string_view motivo, const velk::io::v6::path& caminho) {
  velk::log::v6::warning(categoria, "Usando a versão 2 do QR Code")
          .add_argument("motivo", motivo)
          .add_argument("path", caminho.to_string())
      << flush;
  return versao_qrcode::v2;
}

// The QR-code version of "old_grpc.json" in the configuration directory,
// read on every call that makes an NFC-e's QR code, with the checks of every
// configuration file. Any failure means version 2.
versao_qrcode ler_versao_qrcode() {
  const auto caminho = tovra::app::configuration::diretorio().cd("old_grpc.json");
  const auto bytes = tovra::app::configuration::ler_arquivo(caminho);
  if (!bytes.has_value()) return padrao(bytes.get_error().get_message(), caminho);
  velk::json::v6::document documento;
  velk::core::v6::result::stack s;
  if (!documento.load(bytes.value(), s)) return padrao(s.get_message(), caminho);
  const auto versao = tovra::configuration::obter_inteiro("<doc>", "qrcode_version", documento.get_value());
  if (!versao.has_value()) return padrao(versao.get_error().get_message(), caminho);
  switch (versao.value()) {
    case 1:
      return versao_qrcode::v1;
    case 2:
      return versao_qrcode::v2;
    case 3:
      return versao_qrcode::v3;
    default:
      return padrao("qrcode_version fora de 1 a 3", caminho);
  }
}

// The access key of the document: the Id of its infNFe ("NFe" and the 44
// digits), the root itself or the child of an NFe root.
bool ler_chave_xml(const velk::xml::v6::document& xml, velk::erp::v10::erfb::chave_acesso& chave) {
  const auto* raiz = xml.get_root();
  if (raiz == nullptr) return false;
  const auto* inf = raiz->get_name() == "infNFe" ? raiz : raiz->find_child("infNFe");
  if (inf == nullptr) return false;
  const auto* id = inf->find_attribute("Id");
  if (id == nullptr) return false;
  const std::string& texto = id->get_value();
  if (texto.size() != 47 || texto.compare(0, 3, "NFe") != 0) return false;
  velk::core::v6::result::stack s;
  chave = tovra::app::grpc::detail::ler_chave(texto.substr(3), s);
  return !s.failed();
}

}  // namespace

autorizacao::porta autorizacao::admitir() {
  // Only a request whose CNPJ holds: any other is answered by the work.
  const auto cnpj = velk::erp::v10::cnpj::from_number(request_.cnpj());
  if (!cnpj.has_value()) return porta::seguir;
  velk::core::v6::result::stack s;
  if (!servico_app::reservar_autorizacao_xml(request_.xml(), cnpj.value(), lugar_, s)) {
    detail::DefinirErro(response_, s);
    recusar_na_porta();
    return porta::respondida;
  }
  if (!lugar_) return porta::seguir;
  lugar_->soltar();
  return admitida_em(lugar_->destino());
}

void autorizacao::process() {
  const auto cnpj = detail::ConverterCnpj(request_.cnpj(), categoria, response_);
  if (!cnpj.has_value()) return responder();

  servico_app::requisicao::autorizar_xml registro;
  registro.cnpj = *cnpj;
  if (!request_.csc().empty()) registro.token_csc = request_.csc();
  if (!request_.id_token().empty()) registro.token_id = request_.id_token();
  registro.ler_versao_qrcode = &ler_versao_qrcode;

  velk::core::v6::result::stack s;
  const auto& xml = request_.xml();
  // The endpoint's place before the XML is read: the one the door took, or
  // taken now.
  servico_app::lugar_envio lugar = std::move(lugar_);
  if (lugar) lugar->prender();
  if (!servico_app::reservar_autorizacao_xml(xml, *cnpj, lugar, s)) {
    detail::DefinirErro(response_, s);
    return responder();
  }
  if (!registro.xml.load(velk::core::v6::byte_array(xml.data(), xml.size()), s)) {
    detail::DefinirErro(response_, s);
    return responder();
  }
  if (!ler_chave_xml(registro.xml, registro.chave)) {
    velk::log::v6::error(categoria, "Requisição com chave de acesso inválida")
            .add_argument("CNPJ", std::to_string(request_.cnpj()))
        << flush;
    detail::DefinirErro(response_,
                        detail::ErroGeral(TOVRA::Grpc::Data::ARGUMENTO_INVALIDO, "Chave de acesso inválida."));
    return responder();
  }

  const auto resposta = servico_app::autorizar_xml(registro, s);
  if (s.failed()) {
    detail::DefinirErro(response_, s);
    if (!detail::Rejeicao(s)) return responder();
  }

  if (s.failed())
    detail::DefinirSituacaoRejeicao(response_, resposta.situacao);
  else if (!detail::DefinirSituacao(response_, resposta.situacao))
    return responder();
  response_.set_motivo(resposta.motivo);
  response_.set_codigo_status(resposta.codigo_status);
  response_.set_xml_distribuicao(std::string(resposta.xml_distribuicao.chars(), resposta.xml_distribuicao.size()));
  if (resposta.qrcode.has_value()) response_.set_qrcode(*resposta.qrcode);
  if (resposta.data_autorizacao.has_value())
    *response_.mutable_data_autorizacao() = detail::ConverterDataHora(*resposta.data_autorizacao);
  if (resposta.protocolo.has_value()) response_.set_numero_protocolo_autorizacao(*resposta.protocolo);
  if (resposta.codigo_mensagem.has_value()) response_.set_codigo_mensagem(*resposta.codigo_mensagem);
  if (resposta.mensagem.has_value()) response_.set_mensagem(*resposta.mensagem);
  responder();
}

}  // namespace tovra::app::old_grpc::method::nfe
