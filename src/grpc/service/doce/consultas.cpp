// Stored documents read back, discarded and resolved.
#include <QDate>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "grpc/detail/conversoes.h"
#include "grpc/detail/geral_result_category.h"
#include "grpc/service/doce/consultar_documento_eletronico.h"
#include "grpc/service/doce/consultar_documento_eletronico_filtros.h"
#include "grpc/service/doce/consultar_ultimo_documento_eletronico.h"
#include "grpc/service/doce/descartar_documento_eletronico.h"
#include "grpc/service/doce/resolver_documento_eletronico.h"
#include "servico/consulta/consulta.h"
#include "tovra/grpc/data/documento_eletronico.pb.h"

namespace tovra::app::grpc::service::doce {

namespace {

namespace servico = tovra::app::servico;
using velk::log::v6::flush;
using documento = tovra::repository::entity::documento_eletronico;

enum class coluna { chave, ultimo, filtros };

std::string texto(const QString& valor) { return valor.toUtf8().toStdString(); }

// A stored document as the API's message; false for a stored situation the
// API has no value for (the conversion wrote its critical line).
bool converter(const documento& d, coluna c, tovra::grpc::data::DocumentoEletronico& saida) {
  const auto situacao = detail::ConverterSituacaoDocumento(static_cast<std::uint32_t>(d.get_situacao()));
  if (!situacao.has_value()) return false;
  saida.set_situacao(*situacao);
  saida.set_data_emissao(texto(d.get_data_emissao().toString(QStringLiteral("yyyy-MM-dd"))));
  saida.set_numero(d.get_numero());
  if (const auto a = d.get_data_autorizacao(); a.has_value()) {
    saida.set_data_autorizacao(texto(a->toString(QStringLiteral("yyyy-MM-dd"))));
    if (c == coluna::ultimo) saida.set_hora_autorizacao(texto(a->toString(QStringLiteral("hh:mm:ss"))));
  }
  if (const auto p = d.get_protocolo_autorizacao(); p.has_value()) saida.set_protocolo_autorizacao(std::to_string(*p));
  if (const auto x = d.get_data_cancelamento(); x.has_value())
    saida.set_data_cancelamento(texto(x->toString(QStringLiteral("yyyy-MM-dd"))));
  if (const auto p = d.get_protocolo_cancelamento(); p.has_value())
    saida.set_protocolo_cancelamento(std::to_string(*p));
  if (const auto m = d.get_motivo(); m.has_value()) saida.set_motivo(texto(*m));
  if (c != coluna::ultimo) saida.set_chave(texto(d.get_chave()));
  saida.set_serie(d.get_serie());
  return true;
}

// MODELO_NFE and MODELO_NFCE; any other value pushes code 1 with campo "modelo".
velk::erp::v10::erfb::modelo ler_modelo(tovra::grpc::data::Modelo modelo, velk::core::v6::result::stack& stack) {
  if (modelo == tovra::grpc::data::MODELO_NFCE) return velk::erp::v10::erfb::modelo::nfce;
  if (modelo != tovra::grpc::data::MODELO_NFE)
    velk::core::v6::result::push<detail::geral_result_category, 1>(stack, "modelo");
  return velk::erp::v10::erfb::modelo::nfe;
}

}  // namespace

void consultar_documento_eletronico::process() {
  const auto& categoria = tovra::app::log::categoria::grpc_consultardocumentoeletronico;
  const auto cnpj = detail::ler_cnpj(categoria, request_.cnpj());
  if (!cnpj.has_value()) return finish_error(detail::invalido("CNPJ inválido"));
  servico::requisicao::consultar_documento_eletronico registro;
  registro.cnpj = *cnpj;
  velk::core::v6::result::stack stack;
  registro.chave = detail::ler_chave(request_.chave(), stack);
  if (stack.failed()) {
    tovra::app::log::error_stack(categoria, "Requisição com chave de acesso inválida: " + request_.chave(), stack);
    return finish_error(detail::invalido("Chave de acesso inválida"));
  }
  const auto achado = servico::consultar_documento_eletronico(registro, stack);
  if (stack.failed()) {
    tovra::app::log::error_stack(categoria, "Falha ao consultar documento eletrônico", stack);
    return finish_error(::grpc::Status(::grpc::StatusCode::CANCELLED, "Falha ao consultar documento eletrônico"));
  }
  if (!achado.has_value()) {
    const std::string chave = detail::texto_chave(registro.chave);
    velk::log::v6::information(categoria, "Documento não encontrado, chave: {0}", chave)
            .add_argument("chave", chave)
            .add_argument("cnpj", registro.chave.get_cnpj().to_string())
        << flush;
    return finish_error(::grpc::Status(::grpc::StatusCode::NOT_FOUND, "Documento não encontrado"));
  }
  if (!converter(*achado, coluna::chave, *response_.mutable_documento())) return finish_error(detail::interno());
  finish(::grpc::Status::OK);
}

void consultar_ultimo_documento_eletronico::process() {
  const auto& categoria = tovra::app::log::categoria::grpc_consultarultimodocumentoeletronico;
  const auto cnpj = detail::ler_cnpj(categoria, request_.cnpj());
  if (!cnpj.has_value()) return finish_error(detail::invalido("CNPJ inválido"));
  servico::requisicao::consultar_ultimo_documento_eletronico registro;
  registro.cnpj = *cnpj;
  registro.serie = request_.serie();
  velk::core::v6::result::stack stack;
  registro.modelo = static_cast<std::int32_t>(ler_modelo(request_.modelo(), stack));
  if (stack.failed()) {
    tovra::app::log::error_stack(categoria, "Modelo inválido: " + std::to_string(request_.modelo()), stack);
    return finish_error(detail::invalido("Modelo inválido"));
  }
  const auto achado = servico::consultar_ultimo_documento_eletronico(registro, stack);
  if (stack.failed()) return finish_error(detail::cancelado(stack));
  if (!achado.has_value())
    return finish_error(::grpc::Status(::grpc::StatusCode::CANCELLED, "Nenhum documento foi emitido"));
  if (!converter(*achado, coluna::ultimo, *response_.mutable_documento_eletronico()))
    return finish_error(detail::interno());
  finish(::grpc::Status::OK);
}

void consultar_documento_eletronico_filtros::process() {
  const auto& categoria = tovra::app::log::categoria::grpc_consultardocumentoeletronicofiltros;
  const auto cnpj = detail::ler_cnpj(categoria, request_.cnpj());
  if (!cnpj.has_value()) return finish_error(detail::invalido("CNPJ inválido"));
  servico::requisicao::consultar_documento_eletronico_filtros registro;
  registro.cnpj = *cnpj;
  registro.situacoes = static_cast<std::uint16_t>(request_.situacoes() & 0xFFFFu);
  velk::core::v6::result::stack stack;
  registro.modelo = ler_modelo(request_.modelo(), stack);
  if (stack.failed()) {
    tovra::app::log::error_stack(categoria, "Modelo inválido: " + std::to_string(request_.modelo()), stack);
    return finish_error(detail::invalido("Modelo inválido"));
  }
  if (request_.has_serie()) registro.serie = request_.serie().value();
  registro.numero_inicial = request_.has_numero_inicial() ? request_.numero_inicial().value() : 0u;
  registro.numero_final = request_.has_numero_final() ? request_.numero_final().value() : 0u;
  const auto data = [](const std::string& t) {
    return QDate::fromString(QString::fromStdString(t), QStringLiteral("yyyy-MM-dd"));
  };
  if (request_.has_data_emissao_inicial())
    registro.data_emissao_inicial = data(request_.data_emissao_inicial().value());
  if (request_.has_data_emissao_final()) registro.data_emissao_final = data(request_.data_emissao_final().value());

  const auto lista = servico::consultar_documento_eletronico_filtros(registro, stack);
  if (stack.failed()) return finish_error(detail::cancelado(stack));
  for (const auto& d : lista)
    if (!converter(d, coluna::filtros, *response_.add_documento_eletronico())) return finish_error(detail::interno());
  finish(::grpc::Status::OK);
}

void descartar_documento_eletronico::process() {
  servico::requisicao::descartar_documento_eletronico registro;
  registro.chave = request_.chave();
  velk::core::v6::result::stack stack;
  servico::descartar_documento_eletronico(registro, stack);
  if (stack.failed()) return finish_error(detail::cancelado(stack));
  finish(::grpc::Status::OK);
}

void resolver_documento_eletronico::process() {
  const auto& categoria = tovra::app::log::categoria::grpc_resolverdocumentoeletronico;
  const auto cnpj = detail::ler_cnpj(categoria, request_.cnpj());
  if (!cnpj.has_value()) return finish_error(detail::invalido("CNPJ inválido"));
  servico::requisicao::resolver_documento_eletronico registro;
  registro.cnpj = *cnpj;
  velk::core::v6::result::stack stack;
  registro.chave = detail::ler_chave(request_.chave(), stack);
  if (stack.failed()) {
    velk::log::v6::error(categoria, "Chave de acesso inválida").add_argument("chave_acesso", request_.chave()) << flush;
    return finish_error(detail::cancelado(stack));
  }
  const auto resposta = servico::resolver_documento_eletronico(registro, stack);
  if (stack.failed()) return finish_error(detail::cancelado(stack));
  const auto situacao = detail::ConverterSituacaoDocumento(static_cast<std::uint32_t>(resposta.situacao));
  if (!situacao.has_value()) return finish_error(detail::interno());
  response_.set_codigo_interno(static_cast<std::uint32_t>(resposta.codigo_interno.value_or(0)));
  if (resposta.chave.has_value()) response_.set_chave(detail::texto_chave(*resposta.chave));
  response_.set_codigo_resposta(static_cast<std::uint32_t>(resposta.codigo_status));
  response_.set_motivo_receita(resposta.motivo);
  response_.set_protocolo(std::to_string(resposta.protocolo.value_or(0)));
  response_.set_data_autorizacao(detail::texto_data(resposta.data_protocolo));
  response_.set_hora_autorizacao(detail::texto_hora(resposta.data_protocolo));
  response_.set_situacao(*situacao);
  if (resposta.codigo_mensagem.has_value())
    response_.mutable_codigo_mensagem()->set_value(static_cast<std::uint32_t>(*resposta.codigo_mensagem));
  if (resposta.mensagem.has_value()) response_.mutable_mensagem()->set_value(*resposta.mensagem);
  finish(::grpc::Status::OK);
}

}  // namespace tovra::app::grpc::service::doce
