#include "kanten/processo/empresa/empresa.h"
#include "servico/empresa/empresa.h"

namespace tovra::app::kanten::processo {

namespace nk = network::kanten;
using velk::core::v6::result::stack;
using velk::erp::v10::fiscal::tipo_emissao;

namespace {

// The request's emission mode (wire byte minus 1) as the service's value.
tipo_emissao tipo_emissao_do_pedido(std::uint8_t modo) {
  switch (modo) {
    case 1:
      return tipo_emissao::contingencia_scan;
    case 2:
      return tipo_emissao::contingencia_dpec;
    case 3:
      return tipo_emissao::contingencia_fs_da;
    case 4:
      return tipo_emissao::contingencia_fs_ia;
    case 5:
      return tipo_emissao::contingencia_svc_an;
    case 6:
      return tipo_emissao::contingencia_svc_rs;
    default:
      // The reader takes only 0 to 6.
      return tipo_emissao::normal;
  }
}

// Success with an empty text and a fresh stack, or the failure status with
// the failure text and the operation's stack.
template <class Responder>
void concluir(const stack& s, std::int32_t status_falha, Responder&& responder) {
  if (s.failed())
    responder(status_falha, detail::obter_texto_falha(s), s);
  else
    responder(0, std::string(), stack());
}

}  // namespace

void alterar_configuracoes_gerais::executar(const nk::request::alterar_configuracoes_gerais& r) {
  servico::requisicao::alterar_configuracoes_gerais registro;
  registro.cnpj = r.cnpj;
  registro.versao_documento = static_cast<velk::erp::v10::erfb::nfe::versao>(r.versao_documento);
  registro.fuso = r.fuso;
  stack s;
  servico::alterar_configuracoes_gerais(registro, s);
  concluir(s, 3, [this](std::int32_t st, const std::string& t, const stack& p) { responder(st, t, p); });
}

void alterar_configuracoes_gerais::responder(std::int32_t status, const std::string& texto, const stack& s) {
  detail::responder_resultado(
      conexao_, detail::registro_de_status<nk::response::alterar_configuracoes_gerais>(status, texto), s, {});
}

void alterar_informacoes_empresa::executar(const nk::request::alterar_informacoes_empresa& r) {
  servico::requisicao::alterar_informacoes_empresa registro;
  registro.cnpj = r.cnpj;
  registro.razao_social = r.razao_social;
  registro.email = r.email;
  if (r.uf) registro.uf = *r.uf;
  stack s;
  servico::alterar_informacoes_empresa(registro, s);
  concluir(s, 3, [this](std::int32_t st, const std::string& t, const stack& p) { responder(st, t, p); });
}

void alterar_informacoes_empresa::responder(std::int32_t status, const std::string& texto, const stack& s) {
  detail::responder_resultado(
      conexao_, detail::registro_de_status<nk::response::alterar_informacoes_empresa>(status, texto), s, {});
}

void alterar_modo_emissao::executar(const nk::request::alterar_modo_emissao& r) {
  servico::requisicao::alterar_modo_emissao registro;
  registro.cnpj = r.cnpj;
  registro.tipo_emissao = tipo_emissao_do_pedido(r.modo_emissao);
  stack s;
  servico::alterar_modo_emissao(registro, s);
  concluir(s, 3, [this](std::int32_t st, const std::string& t, const stack& p) { responder(st, t, p); });
}

void alterar_modo_emissao::responder(std::int32_t status, const std::string& texto, const stack& s) {
  detail::responder_resultado(conexao_, detail::registro_de_status<nk::response::alterar_modo_emissao>(status, texto),
                              s, {});
}

void atualizar_certificado::executar(const nk::request::atualizar_certificado& r) {
  servico::requisicao::atualizar_certificado registro;
  registro.cnpj = r.cnpj;
  registro.senha = r.senha;
  registro.certificado = r.certificado;
  stack s;
  servico::atualizar_certificado(registro, s);
  concluir(s, 5, [this](std::int32_t st, const std::string& t, const stack& p) { responder(st, t, p); });
}

void atualizar_certificado::responder(std::int32_t status, const std::string& texto, const stack& s) {
  detail::responder_resultado(conexao_, detail::registro_de_status<nk::response::atualizar_certificado>(status, texto),
                              s, {});
}

void mudar_ambiente::executar(const nk::request::mudar_ambiente& r) {
  servico::requisicao::mudar_ambiente registro;
  registro.cnpj = r.cnpj;
  registro.ambiente = static_cast<velk::erp::v10::erfb::ambiente>(r.ambiente);
  stack s;
  servico::mudar_ambiente(registro, s);
  if (s.failed()) {
    responder(3, detail::obter_texto_falha(s), s);
    return;
  }
  responder(0, std::string("Ambiente alterado para ") + (r.ambiente == 0 ? "homologação" : "produção"), stack());
}

void mudar_ambiente::responder(std::int32_t status, const std::string& texto, const stack& s) {
  detail::responder_resultado(conexao_, detail::registro_de_status<nk::response::mudar_ambiente>(status, texto), s, {});
}

}  // namespace tovra::app::kanten::processo
