#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "app/log/categorias.h"
#include "kanten/processo/empresa/empresa.h"
#include "servico/empresa/empresa.h"
#include "velk/log/logger.h"

namespace tovra::app::kanten::processo {

namespace nk = network::kanten;
using velk::core::v6::result::stack;

namespace {

// "address:port" of the connection's peer, or "desconhecido".
std::string endereco_remoto(const nk::stream& conexao) {
  sockaddr_storage endereco{};
  socklen_t tamanho = sizeof(endereco);
  if (::getpeername(conexao.get_descriptor(), reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0)
    return "desconhecido";
  char texto[INET6_ADDRSTRLEN] = {};
  std::uint16_t porta = 0;
  if (endereco.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&endereco);
    ::inet_ntop(AF_INET, &v4->sin_addr, texto, sizeof(texto));
    porta = ntohs(v4->sin_port);
    return std::string(texto) + ":" + std::to_string(porta);
  }
  if (endereco.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&endereco);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, texto, sizeof(texto));
    porta = ntohs(v6->sin6_port);
    return "[" + std::string(texto) + "]:" + std::to_string(porta);
  }
  return "desconhecido";
}

}  // namespace

void consultar_vencimento_certificado::executar(const nk::request::consultar_vencimento_certificado& r) {
  stack s;
  const QDate vencimento = servico::consultar_vencimento_certificado(r.cnpj, s);
  if (s.failed()) {
    detail::responder_resultado(
        conexao_,
        detail::registro_de_status<nk::response::consultar_vencimento_certificado>(2, detail::obter_texto_falha(s)), s,
        {});
    return;
  }
  detail::responder_resultado(conexao_, nk::response::consultar_vencimento_certificado_dados{vencimento}, stack(), {});
}

void obter_certificado::executar(const nk::request::obter_certificado& r) {
  stack s;
  const auto certificado = servico::obter_certificado(r.cnpj, s);
  if (s.failed()) {
    detail::responder_resultado(conexao_, nk::response::obter_certificado{}, s, {});
    return;
  }
  // The private key leaves the server: who took it is kept, never what.
  velk::log::v6::information(log::categoria::servico_obtercertificado, "Certificado da empresa entregue ao cliente")
          .add_argument("cnpj", r.cnpj.to_string())
          .add_argument("endereco_cliente", endereco_remoto(*conexao_))
      << velk::log::v6::flush;
  detail::responder_resultado(conexao_, nk::response::obter_certificado{certificado.senha, certificado.dados_pkcs12},
                              stack(), {});
}

}  // namespace tovra::app::kanten::processo
