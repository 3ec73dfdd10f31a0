// The certificate of a company, and the e-mail and print jobs it queues.
#include <QDate>
#include <QString>

#include <limits>

#include "app/log/categorias.h"
#include "grpc/detail/conversoes.h"
#include "grpc/service/empresa/atualizar_certificado.h"
#include "grpc/service/empresa/consultar_vencimento_certificado.h"
#include "grpc/service/empresa/enviar_email.h"
#include "grpc/service/empresa/imprimir.h"
#include "grpc/service/empresa/imprimir_carta_correcao.h"
#include "servico/empresa/empresa.h"
#include "servico/impressao/impressao.h"

namespace tovra::app::grpc::service::empresa {

namespace {

namespace servico = tovra::app::servico;
namespace categoria = tovra::app::log::categoria;

QString texto(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size())); }

// A present wrapper gives a name, an empty one included.
velk::core::v6::optional<QString> impressora(bool presente, const google::protobuf::StringValue& valor) {
  if (!presente) return {};
  return texto(valor.value());
}

}  // namespace

void atualizar_certificado::process() {
  const auto cnpj = detail::ler_cnpj(categoria::grpc_atualizarcertificado, request_.cnpj());
  if (!cnpj.has_value()) return finish_error(detail::invalido("CNPJ inválido"));
  // The password and the file are data: neither is logged.
  servico::requisicao::atualizar_certificado registro;
  registro.cnpj = *cnpj;
  registro.senha = texto(request_.senha());
  registro.certificado.assign(request_.certificado().begin(), request_.certificado().end());
  velk::core::v6::result::stack stack;
  servico::atualizar_certificado(registro, stack);
  if (stack.failed()) return finish_error(detail::cancelado(stack));
  finish(::grpc::Status::OK);
}

void consultar_vencimento_certificado::process() {
  const auto cnpj = detail::ler_cnpj(categoria::grpc_consultarvencimentocertificado, request_.cnpj());
  if (!cnpj.has_value()) return finish_error(detail::invalido("CNPJ inválido"));
  velk::core::v6::result::stack stack;
  const QDate vencimento = servico::consultar_vencimento_certificado(*cnpj, stack);
  if (stack.failed()) return finish_error(detail::cancelado(stack));
  response_.set_data_vencimento(vencimento.toString(QStringLiteral("yyyy-MM-dd")).toStdString());
  finish(::grpc::Status::OK);
}

void enviar_email::process() {
  const auto cnpj = detail::ler_cnpj(categoria::grpc_enviaremail, request_.cnpj());
  if (!cnpj.has_value()) return finish_error(detail::invalido("CNPJ inválido"));
  servico::requisicao::enviar_email registro;
  registro.cnpj = *cnpj;
  registro.chave = request_.chave();
  registro.destinatario = request_.destinatario();
  registro.cc = request_.cc();
  registro.cco = request_.cco();
  registro.anexar_danfe = request_.anexar_danfe();
  // This method always mails the correction letter.
  registro.carta_correcao = true;
  velk::core::v6::result::stack stack;
  servico::enviar_email(registro, stack);
  if (stack.failed()) return finish_error(detail::cancelado(stack));
  finish(::grpc::Status::OK);
}

void imprimir::process() {
  const auto cnpj = detail::ler_cnpj(categoria::grpc_imprimir, request_.cnpj());
  if (!cnpj.has_value()) return finish_error(detail::invalido("CNPJ inválido"));
  servico::requisicao::imprimir registro;
  registro.cnpj = *cnpj;
  registro.chave = texto(request_.chave());
  registro.impressora = impressora(request_.has_nome_impressora(), request_.nome_impressora());
  if (request_.has_numero_copias()) {
    // Cut to eight bits, 256 copies would become none: refused instead.
    const std::uint32_t copias = request_.numero_copias().value();
    if (copias > std::numeric_limits<std::uint8_t>::max())
      return finish_error(detail::campo_invalido(categoria::grpc_imprimir, "numero_copias", request_.chave()));
    registro.copias = static_cast<std::uint8_t>(copias);
  }
  registro.carta_correcao = false;
  velk::core::v6::result::stack stack;
  servico::imprimir(registro, stack);
  if (stack.failed()) return finish_error(detail::cancelado(stack));
  finish(::grpc::Status::OK);
}

void imprimir_carta_correcao::process() {
  const auto cnpj = detail::ler_cnpj(categoria::grpc_imprimircartacorrecao, request_.cnpj());
  if (!cnpj.has_value()) return finish_error(detail::invalido("CNPJ inválido"));
  servico::requisicao::imprimir registro;
  registro.cnpj = *cnpj;
  registro.chave = texto(request_.chave());
  registro.impressora = impressora(request_.has_nome_impressora(), request_.nome_impressora());
  registro.carta_correcao = true;
  velk::core::v6::result::stack stack;
  servico::imprimir(registro, stack);
  if (stack.failed()) return finish_error(detail::cancelado(stack));
  finish(::grpc::Status::OK);
}

}  // namespace tovra::app::grpc::service::empresa
