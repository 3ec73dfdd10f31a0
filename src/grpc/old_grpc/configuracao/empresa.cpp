#include <QString>

#include "app/log/categorias.h"
#include "grpc/old_grpc/configuracao.h"
#include "grpc/old_grpc/detail.h"
#include "grpc/old_grpc/geral_result_category.h"
#include "servico/empresa/empresa.h"

// The company's registration and settings.
namespace tovra::app::old_grpc::method::configuracao {

namespace {

namespace servico_app = tovra::app::servico;
namespace categoria = tovra::app::log::categoria;
namespace detail = TOVRA::App::OldGrpc::detail;
using TOVRA::Grpc::Data::ARGUMENTO_INVALIDO;
using velk::core::v6::result::stack;
using velk::erp::v10::fiscal::tipo_emissao;

QString texto(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size())); }

std::vector<std::uint8_t> copia(const std::string& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace

void instalacao::process() {
  const auto cnpj = detail::ConverterCnpj(request_.cnpj(), categoria::old_grpc_configuracao_instalacao, response_);
  if (!cnpj.has_value()) return responder();

  servico_app::requisicao::instalacao registro;
  registro.cnpj = *cnpj;
  registro.razao_social = texto(request_.razao_social());
  registro.uf = texto(request_.uf());
  registro.codigo_grupo = request_.codigo_grupo();
  // The group name ends at its first NUL, as the old clients wrote it.
  const std::string& grupo = request_.nome_grupo();
  registro.nome_grupo = texto(grupo.substr(0, grupo.find('\0')));
  registro.token = texto(request_.token());
  registro.fuso = request_.fuso();
  registro.senha_certificado = texto(request_.senha_certificado());
  registro.email = texto(request_.email());
  registro.certificado = copia(request_.certificado());

  stack s;
  servico_app::instalacao(registro, s);
  detail::Concluir(response_, s);
  responder();
}

void mudar_ambiente::process() {
  const auto cnpj = detail::ConverterCnpj(request_.cnpj(), categoria::old_grpc_configuracao_mudarambiente, response_);
  if (!cnpj.has_value()) return responder();

  stack s;
  const auto ambiente = static_cast<std::uint32_t>(request_.ambiente());
  if (ambiente > 1u) {
    velk::core::v6::result::push<geral_result_category, 1>(s, "ambiente");
    detail::DefinirErro(response_, detail::ErroGeral(ARGUMENTO_INVALIDO, "Ambiente inválido."));
    return responder();
  }
  servico_app::requisicao::mudar_ambiente registro;
  registro.cnpj = *cnpj;
  registro.ambiente = static_cast<velk::erp::v10::erfb::ambiente>(ambiente);
  servico_app::mudar_ambiente(registro, s);
  detail::Concluir(response_, s);
  responder();
}

void alterar_configuracoes_gerais::process() {
  const auto cnpj =
      detail::ConverterCnpj(request_.cnpj(), categoria::old_grpc_configuracao_alterarconfiguracoesgerais, response_);
  if (!cnpj.has_value()) return responder();

  // Mercurio is layout 3.10 and Venus 4.00; a value the schema does not
  // define is refused before the operation.
  const auto versao = static_cast<std::uint32_t>(request_.versao_documento());
  if (versao > 1u) {
    detail::DefinirErro(response_, detail::ErroGeral(ARGUMENTO_INVALIDO, "Versão do documento inválida."));
    return responder();
  }
  servico_app::requisicao::alterar_configuracoes_gerais registro;
  registro.cnpj = *cnpj;
  registro.versao_documento = static_cast<velk::erp::v10::erfb::nfe::versao>(versao);
  registro.fuso = request_.fuso();

  stack s;
  servico_app::alterar_configuracoes_gerais(registro, s);
  detail::Concluir(response_, s);
  responder();
}

void alterar_informacoes_empresa::process() {
  const auto cnpj =
      detail::ConverterCnpj(request_.cnpj(), categoria::old_grpc_configuracao_alterarinformacoesempresa, response_);
  if (!cnpj.has_value()) return responder();

  servico_app::requisicao::alterar_informacoes_empresa registro;
  registro.cnpj = *cnpj;
  registro.email = texto(request_.email());
  registro.razao_social = texto(request_.razao_social());
  if (!request_.uf().empty()) registro.uf = texto(request_.uf());

  stack s;
  servico_app::alterar_informacoes_empresa(registro, s);
  detail::Concluir(response_, s);
  responder();
}

void alterar_modo_emissao::process() {
  const auto cnpj =
      detail::ConverterCnpj(request_.cnpj(), categoria::old_grpc_configuracao_alterarmodoemissao, response_);
  if (!cnpj.has_value()) return responder();

  // The legacy numbering: Scan, Dpec and Fsda one place lower, Fs at 4.
  static constexpr tipo_emissao tipos[] = {
      tipo_emissao::normal,
      tipo_emissao::contingencia_scan,
      tipo_emissao::contingencia_dpec,
      tipo_emissao::contingencia_fs_da,
      tipo_emissao::contingencia_fs_ia,
      tipo_emissao::contingencia_svc_an,
      tipo_emissao::contingencia_svc_rs,
  };
  const auto modo = static_cast<std::uint32_t>(request_.modo_emissao());
  if (modo >= std::size(tipos)) {
    detail::DefinirErro(response_, detail::ErroGeral(ARGUMENTO_INVALIDO, "Modo de emissão inválido."));
    return responder();
  }
  servico_app::requisicao::alterar_modo_emissao registro;
  registro.cnpj = *cnpj;
  registro.tipo_emissao = tipos[modo];

  stack s;
  servico_app::alterar_modo_emissao(registro, s);
  detail::Concluir(response_, s);
  responder();
}

}  // namespace tovra::app::old_grpc::method::configuracao
