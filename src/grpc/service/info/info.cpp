// The server's own version and the state of its databases.
#include "grpc/detail/conversoes.h"
#include "grpc/service/info/obter_status.h"
#include "grpc/service/info/obter_versao_tovra.h"
#include "servico/empresa/info.h"

namespace tovra::app::grpc::service::info {

namespace {
namespace servico = tovra::app::servico;
std::uint32_t numero(std::int32_t valor) { return valor < 0 ? 0u : static_cast<std::uint32_t>(valor); }
}  // namespace

void obter_versao_tovra::process() {
  const auto versao = servico::obter_versao_tovra();
  response_.set_versao_tovra(versao.versao_tovra);
  for (const auto& d : versao.dependencias) {
    auto* item = response_.add_dependencias();
    item->set_nome(d.nome);
    item->set_versao_atual(d.versao_atual);
    item->set_versao_compilacao(d.versao_compilacao);
  }
  finish(::grpc::Status::OK);
}

void obter_status::process() {
  velk::core::v6::result::stack stack;
  const auto bancos = servico::obter_status(stack);
  if (stack.failed()) return finish_error(detail::cancelado(stack));
  for (const auto& b : bancos) {
    auto* item = response_.add_status();
    item->set_database(b.database);
    item->set_mysql_version(b.mysql_version);
    item->set_max_connections(numero(b.max_connections));
    item->set_active_connections(numero(b.active_connections));
    item->set_database_version(numero(b.database_version));
    item->set_max_connections_latency(numero(b.max_connections_latency));
    item->set_active_connections_latency(numero(b.active_connections_latency));
    item->set_mysql_version_latency(numero(b.mysql_version_latency));
    item->set_database_version_latency(numero(b.database_version_latency));
  }
  finish(::grpc::Status::OK);
}

}  // namespace tovra::app::grpc::service::info
