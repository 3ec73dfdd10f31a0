#include "kanten/processo/administracao/administracao.h"

#include "servico/backup/operacoes.h"
#include "servico/empresa/empresa.h"
#include "servico/empresa/info.h"
#include "servico/standby/configurar_standby.h"

namespace tovra::app::kanten::processo {

namespace nk = network::kanten;
using velk::core::v6::result::stack;

void backup::executar(const nk::request::backup&) {
  const auto resultado = servico::backup();
  // The operation reports every outcome in its result, never on a stack.
  detail::responder_resultado(
      conexao_, detail::registro_de_status<nk::response::backup>(resultado.sucesso ? 0 : 2, resultado.mensagem),
      stack(), {});
}

void configurar_backup::executar(const nk::request::configurar_backup& r) {
  // Directory and times go to the operation as sent; the backup run checks
  // the directory before it writes anything there.
  servico::requisicao::configurar_backup registro{r.hora_backup, r.diretorio};
  stack s;
  servico::configurar_backup(registro, s);
  if (s.failed()) {
    responder(2, s.get_message(), s);
    return;
  }
  responder(0, std::string(), s);
}

void configurar_backup::responder(std::int32_t status, const std::string& texto, const stack& s) {
  detail::responder_resultado(conexao_, detail::registro_de_status<nk::response::configurar_backup>(status, texto), s,
                              {});
}

void configurar_standby::executar(const nk::request::configurar_standby& r) {
  servico::requisicao::configurar_standby registro{r.cnpj, r.minutos_standby};
  stack s;
  servico::configurar_standby(registro, s);
  if (s.failed()) {
    responder(3, detail::obter_texto_falha(s), s);
    return;
  }
  responder(0, std::string(), stack());
}

void configurar_standby::responder(std::int32_t status, const std::string& texto, const stack& s) {
  detail::responder_resultado(conexao_, detail::registro_de_status<nk::response::configurar_standby>(status, texto), s,
                              {});
}

void configurar_standby_documento::executar(const nk::request::configurar_standby_documento& r) {
  servico::requisicao::configurar_standby_documento registro{r.chave, r.habilitar};
  stack s;
  servico::configurar_standby_documento(registro, s);
  if (s.failed()) {
    responder(1, "Erro ao configurar standby por chave de acesso", s);
    return;
  }
  responder(0, std::string(), s);
}

void configurar_standby_documento::responder(std::int32_t status, const std::string& texto, const stack& s) {
  detail::responder_resultado(
      conexao_, detail::registro_de_status<nk::response::configurar_standby_documento>(status, texto), s, texto);
}

void obter_status::executar(const nk::request::obter_status&) {
  stack s;
  const auto bancos = servico::obter_status(s);
  nk::response::obter_status resposta;
  if (s.failed()) {
    resposta.status = 1;
    resposta.mensagem = detail::obter_texto_falha(s);
    detail::responder_resultado(conexao_, resposta, s, {});
    return;
  }
  resposta.status = 0;
  for (const auto& b : bancos) {
    nk::data::status item;
    item.database = b.database;
    item.mysql_version = b.mysql_version;
    item.max_connections = static_cast<std::uint32_t>(b.max_connections);
    item.active_connections = static_cast<std::uint32_t>(b.active_connections);
    item.database_version = static_cast<std::uint32_t>(b.database_version);
    item.max_connections_latency = static_cast<std::uint32_t>(b.max_connections_latency);
    item.active_connections_latency = static_cast<std::uint32_t>(b.active_connections_latency);
    item.mysql_version_latency = static_cast<std::uint32_t>(b.mysql_version_latency);
    item.database_version_latency = static_cast<std::uint32_t>(b.database_version_latency);
    resposta.lista_status.push_back(std::move(item));
  }
  detail::responder_resultado(conexao_, resposta, stack(), {});
}

void obter_versao_layout::executar(const nk::request::obter_versao_layout& r) {
  using velk::erp::v10::erfb::nfe::versao;
  stack s;
  const versao v = servico::obter_versao_layout(r.cnpj, s);
  if (s.failed()) {
    responder(detail::obter_texto_falha(s), s);
    return;
  }
  if (v == versao::v3_10 || v == versao::v4_00) {
    detail::responder_resultado(conexao_, nk::response::obter_versao_layout_dados{v}, stack(), {});
    return;
  }
  // The third value of the enumeration, the 2.00 layout, is no layout a
  // client can use.
  responder("A versão 2.00 é inválida", stack());
}

void obter_versao_layout::responder(const std::string& texto, const stack& s) {
  detail::responder_resultado(conexao_, detail::registro_de_status<nk::response::obter_versao_layout>(2, texto), s, {});
}

void obter_versao::executar(const nk::request::obter_versao&) {
  const auto versao = servico::obter_versao_tovra();
  nk::response::obter_versao resposta;
  resposta.versao_tovra = versao.versao_tovra;
  for (const auto& d : versao.dependencias)
    resposta.dependencias.push_back({d.nome, d.versao_atual, d.versao_compilacao});
  detail::responder_resultado(conexao_, resposta, stack(), {});
}

}  // namespace tovra::app::kanten::processo
