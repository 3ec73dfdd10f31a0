// Registration and the settings of a company.
#include <QString>

#include "app/log/categorias.h"
#include "grpc/detail/conversoes.h"
#include "grpc/detail/geral_result_category.h"
#include "grpc/service/empresa/alterar_configuracoes_gerais.h"
#include "grpc/service/empresa/alterar_informacoes_empresa.h"
#include "grpc/service/empresa/alterar_modo_emissao.h"
#include "grpc/service/empresa/cadastrar.h"
#include "grpc/service/empresa/mudar_ambiente.h"
#include "grpc/service/empresa/obter_versao_layout.h"
#include "servico/empresa/empresa.h"

namespace tovra::app::grpc::service::empresa {

namespace {

namespace servico = tovra::app::servico;
namespace categoria = tovra::app::log::categoria;
using velk::erp::v10::erfb::ambiente;
using velk::erp::v10::erfb::nfe::versao;
using velk::erp::v10::fiscal::tipo_emissao;

QString texto(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size())); }

// The API's emission types are the fiscal library's ordinals plus one.
bool ler_tipo_emissao(int valor, tipo_emissao& saida) {
  if (valor < tovra::grpc::data::TIPOEMISSAO_NORMAL || valor > tovra::grpc::data::TIPOEMISSAO_CONTINGENCIA_OFFLINE)
    return false;
  saida = static_cast<tipo_emissao>(valor - 1);
  return true;
}

bool ler_ambiente(int valor, ambiente& saida) {
  if (valor == tovra::grpc::request::empresa::MudarAmbiente::AMBIENTE_HOMOLOGACAO) {
    saida = ambiente::homologacao;
    return true;
  }
  if (valor == tovra::grpc::request::empresa::MudarAmbiente::AMBIENTE_PRODUCAO) {
    saida = ambiente::producao;
    return true;
  }
  return false;
}

bool ler_versao(int valor, versao& saida) {
  if (valor == tovra::grpc::data::VERSAO_3_10) {
    saida = versao::v3_10;
    return true;
  }
  if (valor == tovra::grpc::data::VERSAO_4_00) {
    saida = versao::v4_00;
    return true;
  }
  return false;
}

bool escrever_versao(versao valor, tovra::grpc::data::VersaoDocumento& saida) {
  switch (valor) {
    case versao::v3_10:
      saida = tovra::grpc::data::VERSAO_3_10;
      return true;
    case versao::v4_00:
      saida = tovra::grpc::data::VERSAO_4_00;
      return true;
  }
  return false;
}

}  // namespace

void cadastrar::process() {
  const auto cnpj = detail::ler_cnpj(categoria::grpc_cadastrar, request_.cnpj());
  if (!cnpj.has_value()) return finish_error(detail::invalido("CNPJ inválido"));
  // The password, the token and the file are data: none of them is logged.
  servico::requisicao::instalacao registro;
  registro.cnpj = *cnpj;
  registro.razao_social = texto(request_.razao_social());
  registro.uf = texto(request_.uf());
  registro.codigo_grupo = request_.codigo_grupo();
  registro.nome_grupo = texto(request_.nome_grupo());
  registro.token = texto(request_.token());
  registro.fuso = request_.fuso();
  registro.senha_certificado = texto(request_.senha_certificado());
  if (request_.has_email()) registro.email = texto(request_.email().value());
  registro.certificado.assign(request_.certificado().begin(), request_.certificado().end());
  velk::core::v6::result::stack stack;
  servico::instalacao(registro, stack);
  if (stack.failed()) return finish_error(detail::cancelado(stack));
  finish(::grpc::Status::OK);
}

void alterar_configuracoes_gerais::process() {
  const auto cnpj = detail::ler_cnpj(categoria::grpc_alterarconfiguracoesgerais, request_.cnpj());
  if (!cnpj.has_value()) return finish_error(detail::invalido("CNPJ inválido"));
  servico::requisicao::alterar_configuracoes_gerais registro;
  if (!ler_versao(request_.versao_documento(), registro.versao_documento))
    return finish_error(detail::invalido("Versão de documento inválida"));
  registro.cnpj = *cnpj;
  registro.fuso = request_.fuso();
  velk::core::v6::result::stack stack;
  servico::alterar_configuracoes_gerais(registro, stack);
  if (stack.failed()) return finish_error(detail::cancelado(stack));
  finish(::grpc::Status::OK);
}

void alterar_informacoes_empresa::process() {
  const auto cnpj = detail::ler_cnpj(categoria::grpc_alterarinformacoesempresa, request_.cnpj());
  if (!cnpj.has_value()) return finish_error(detail::invalido("CNPJ inválido"));
  servico::requisicao::alterar_informacoes_empresa registro;
  registro.cnpj = *cnpj;
  registro.email = texto(request_.email());
  registro.razao_social = texto(request_.razao_social());
  if (request_.has_uf()) registro.uf = texto(request_.uf().value());
  velk::core::v6::result::stack stack;
  servico::alterar_informacoes_empresa(registro, stack);
  if (stack.failed()) return finish_error(detail::cancelado(stack));
  finish(::grpc::Status::OK);
}

void alterar_modo_emissao::process() {
  const auto cnpj = detail::ler_cnpj(categoria::grpc_alterarmodoemissao, request_.cnpj());
  if (!cnpj.has_value()) return finish_error(detail::invalido("CNPJ inválido"));
  servico::requisicao::alterar_modo_emissao registro;
  velk::core::v6::result::stack stack;
  // The rejected field stays on the call's stack; the client sees the text alone.
  if (!ler_tipo_emissao(request_.tipo_emissao(), registro.tipo_emissao))
    velk::core::v6::result::push<detail::geral_result_category, 1>(stack, "tipo_emissao");
  if (stack.failed()) return finish_error(detail::invalido("Tipo de emissão inválido"));
  // The off-line type passes here; the operation refuses it, having no
  // stored code for it.
  registro.cnpj = *cnpj;
  servico::alterar_modo_emissao(registro, stack);
  if (stack.failed()) return finish_error(detail::cancelado(stack));
  finish(::grpc::Status::OK);
}

void mudar_ambiente::process() {
  const auto cnpj = detail::ler_cnpj(categoria::grpc_mudarambiente, request_.cnpj());
  if (!cnpj.has_value()) return finish_error(detail::invalido("CNPJ inválido"));
  servico::requisicao::mudar_ambiente registro;
  if (!ler_ambiente(request_.ambiente(), registro.ambiente)) return finish_error(detail::invalido("Ambiente inválido"));
  registro.cnpj = *cnpj;
  velk::core::v6::result::stack stack;
  servico::mudar_ambiente(registro, stack);
  if (stack.failed()) return finish_error(detail::cancelado(stack));
  finish(::grpc::Status::OK);
}

void obter_versao_layout::process() {
  const auto cnpj = detail::ler_cnpj(categoria::grpc_obtervesaolayout, request_.cnpj());
  if (!cnpj.has_value()) return finish_error(detail::invalido("CNPJ inválido"));
  velk::core::v6::result::stack stack;
  const versao lida = servico::obter_versao_layout(*cnpj, stack);
  if (stack.failed()) return finish_error(detail::cancelado(stack));
  tovra::grpc::data::VersaoDocumento resposta;
  if (!escrever_versao(lida, resposta))
    return finish_error(::grpc::Status(::grpc::StatusCode::CANCELLED, "Versão de layout inválida"));
  response_.set_versao(resposta);
  finish(::grpc::Status::OK);
}

}  // namespace tovra::app::grpc::service::empresa
