#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/chamada/envios.h"
#include "configuration/tipo_servico.h"
#include "velk/core/result.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/ambiente.h"
#include "velk/erp/erfb/modelo.h"
#include "velk/erp/erfb/nfe/servidor_emissao.h"
#include "velk/erp/erfb/nfe/versao.h"
#include "velk/erp/erfb/nfe/web_server_info.h"
#include "velk/erp/estado.h"
#include "velk/log/category.h"

// The checks of an operation before it stores anything of an exchange with
// the tax authority: its client still waits for the answer, and the web
// service's endpoint takes one more exchange. A refusal leaves the document
// as the operation found it: the authority heard nothing, so nothing of it
// is in doubt, rejected or counted towards standby.
namespace tovra::app::servico::detail {

using vaga_envio = std::optional<tovra::app::chamada::reserva>;

// Before an operation's work begins: false, with the refusal on the stack,
// when the client of the thread's call has gone.
bool cliente_presente(const velk::log::v6::category& categoria, std::string_view chave,
                      const velk::erp::v10::cnpj& cnpj, velk::core::v6::result::stack& s);

// Takes the call's place at the endpoint `destino`, whose web service is
// `ws`, held in `vaga` until the caller lets it go. A web service without an
// address takes nothing and succeeds: the exchange itself reports it. A
// refusal for the client's absence writes its line; one for a bound
// (status::recusa_por_limite) writes none, nor should its caller, the
// bound's summary standing for it.
bool reservar_envio(vaga_envio& vaga, const velk::log::v6::category& categoria, std::string_view chave,
                    const velk::erp::v10::cnpj& cnpj, const tovra::app::chamada::endpoint& destino,
                    const velk::erp::v10::erfb::nfe::web_server_info& ws, velk::core::v6::result::stack& s);

// The same for the web service of the combination, looked up here; one the
// registry does not hold takes nothing and succeeds, the exchange's own
// look-up reporting it where it always did.
bool reservar_envio(vaga_envio& vaga, const velk::log::v6::category& categoria, std::string_view chave,
                    const velk::erp::v10::cnpj& cnpj, velk::erp::v10::erfb::nfe::servidor_emissao servidor,
                    velk::erp::v10::estado estado, velk::erp::v10::erfb::modelo modelo,
                    tovra::configuration::tipo_servico servico, velk::erp::v10::erfb::nfe::versao versao,
                    velk::erp::v10::erfb::ambiente ambiente, velk::core::v6::result::stack& s);

// Whether the exchange that failed `s` sent nothing of its request: refused
// for the call (its client gone, its endpoint full), without a usable
// certificate or address, or its connection failed before the request's
// first byte (refused, dropped, reset, the handshake). The authority heard
// nothing: what the operation stored for the exchange goes back to how it
// was before the send, and nothing of it counts as sent.
bool nada_enviado(const velk::core::v6::result::stack& s);

// The line of a refusal for the call that came at the exchange itself (its
// client left while the connection was made), as the checks before the
// exchange write theirs: true when `s` holds one and it was written, false,
// writing nothing, for any other failure.
bool avisar_recusa(const velk::log::v6::category& categoria, std::string_view chave, const velk::erp::v10::cnpj& cnpj,
                   const velk::core::v6::result::stack& s);

// A document this server is authorising right now (a first send or a
// resolution's re-send): held from before its row is claimed for sending
// until the outcome is stored. A discard that reads the row as such a send
// left it (sent, with no answer yet) must not take it away from under the
// answer on the word of a consultation the authority answered before it
// processed the batch.
class autorizacao_em_curso {
 public:
  explicit autorizacao_em_curso(std::string chave);
  ~autorizacao_em_curso();
  autorizacao_em_curso(const autorizacao_em_curso&) = delete;
  autorizacao_em_curso& operator=(const autorizacao_em_curso&) = delete;

  // Whether an authorisation of `chave` is in progress in this process.
  static bool de(std::string_view chave);

 private:
  std::string chave_;
};

}  // namespace tovra::app::servico::detail
