#include <QString>

#include "app/log/categorias.h"
#include "grpc/old_grpc/configuracao.h"
#include "grpc/old_grpc/detail.h"
#include "servico/empresa/empresa.h"

// The company's certificate: its replacement and its expiry.
namespace tovra::app::old_grpc::method::configuracao {

namespace {
namespace servico_app = tovra::app::servico;
namespace categoria = tovra::app::log::categoria;
namespace detail = TOVRA::App::OldGrpc::detail;
}  // namespace

void atualizar_certificado::process() {
  const auto cnpj =
      detail::ConverterCnpj(request_.cnpj(), categoria::old_grpc_configuracao_atualizarcertificado, response_);
  if (!cnpj.has_value()) return responder();

  servico_app::requisicao::atualizar_certificado registro;
  registro.cnpj = *cnpj;
  const std::string& senha = request_.senha_certificado();
  registro.senha = QString::fromUtf8(senha.data(), static_cast<int>(senha.size()));
  registro.certificado.assign(request_.certificado().begin(), request_.certificado().end());

  velk::core::v6::result::stack s;
  servico_app::atualizar_certificado(registro, s);
  detail::Concluir(response_, s);
  responder();
}

void consultar_vencimento_certificado::process() {
  const auto cnpj = detail::ConverterCnpj(request_.cnpj(),
                                          categoria::old_grpc_configuracao_consultarvencimentocertificado, response_);
  if (!cnpj.has_value()) return responder();

  velk::core::v6::result::stack s;
  const QDate vencimento = servico_app::consultar_vencimento_certificado(*cnpj, s);
  if (!s.failed()) {
    auto data = detail::ConverterData(vencimento);
    if (data) response_.set_allocated_vencimento_certificado(data.release());
  }
  detail::Concluir(response_, s);
  responder();
}

}  // namespace tovra::app::old_grpc::method::configuracao
