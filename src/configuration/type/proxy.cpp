#include "configuration/type/proxy.h"

#include "configuration/leitores.h"
#include "velk/configuration/util.h"

namespace tovra::configuration::type {

namespace core = velk::core::v6;
namespace json = velk::json::v6;

core::expected<proxy> proxy::montar(const core::byte_array& bytes) {
  auto lido = ler_documento(bytes, kind::proxy, {1});
  if (!lido) return lido.get_error();
  const json::value& raiz = lido.value().documento.get_value();
  auto host = obter_texto(caminho_raiz, "host", raiz);
  if (!host) return host.get_error();
  auto port = obter_inteiro(caminho_raiz, "port", raiz);
  if (!port) return port.get_error();
  auto user = obter_texto(caminho_raiz, "user", raiz);
  if (!user) return user.get_error();
  auto password = obter_texto(caminho_raiz, "password", raiz);
  if (!password) return password.get_error();
  proxy registro;
  registro.host_ = std::move(host.value());
  registro.port_ = port.value();
  registro.user_ = std::move(user.value());
  registro.password_ = velk::configuration::v5::util::decode(password.value());
  return registro;
}

core::expected<core::byte_array> proxy::gerar(const proxy& registro) {
  auto raiz = iniciar_objeto(1, kind::proxy);
  if (!raiz) return raiz.get_error();
  raiz.value().set_value("host", como_texto(registro.host_));
  raiz.value().set_value("port", como_inteiro(registro.port_));
  raiz.value().set_value("user", como_texto(registro.user_));
  raiz.value().set_value("password", como_texto(velk::configuration::v5::util::encode(registro.password_)));
  return salvar(std::move(raiz.value()));
}

}  // namespace tovra::configuration::type
