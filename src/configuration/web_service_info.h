#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "configuration/tipo_servico.h"
#include "configuration/type/contingencia.h"
#include "configuration/type/web_server.h"
#include "velk/core/converter.h"
#include "velk/core/result.h"
#include "velk/erp/erfb/ambiente.h"
#include "velk/erp/erfb/modelo.h"
#include "velk/erp/erfb/nfe/servidor_emissao.h"
#include "velk/erp/erfb/nfe/versao.h"
#include "velk/erp/erfb/nfe/web_server_info.h"
#include "velk/erp/estado.h"

// The web-service registry: which tax-authority web service a fiscal
// operation calls. Filled once at start-up by the main thread, read
// afterwards by any thread without a lock.
namespace tovra::app::web_service_info {

// The six services of a server in "web_server.json".
enum class servico_web_server : std::int32_t {
  consulta = 0,
  evento = 1,
  inutilizacao = 2,
  status = 3,
  autorizacao = 4,
  ret_autorizacao = 5,
};

// Converter pattern: a buffer under 16 bytes asks for 16; 3 for a value above 5.
int to_chars(char* buffer, std::size_t& size, servico_web_server value);

struct tabela {
  std::string ambiente_nacional;
  std::string contingencia_svc_an;
  std::string contingencia_svc_rs;
  // Key: authorizer name, model, web-server service and layout version.
  std::map<std::string, tovra::configuration::type::web_server::servico> servicos;
};

// The process-wide table, created empty on first use.
tabela& obter_tabela();

// Registers every service of every server, then the contingency names
// present in the contingency record.
void carregar_tabela(tabela& t, const tovra::configuration::type::web_server& servidores,
                     const tovra::configuration::type::contingencia& contingencia);

// "{nome}{modelo}{servico}{versao}", the three numbers in decimal.
std::string montar_chave(const std::string& nome, int modelo, int servico, int versao);

// The web service for the request. On failure the stack holds the items of
// the failure (see registrar_falha) and the result holds no address. A
// service kind above 8 is a programming error and ends the process.
velk::erp::v10::erfb::nfe::web_server_info obter_web_server_info(
    const tabela& t, velk::erp::v10::erfb::nfe::servidor_emissao servidor, velk::erp::v10::estado estado,
    velk::erp::v10::erfb::modelo modelo, tovra::configuration::tipo_servico servico,
    velk::erp::v10::erfb::nfe::versao versao, velk::erp::v10::erfb::ambiente ambiente,
    velk::core::v6::result::stack& rs);

// Pushes code 2 for each request value without a text, then code 1 with
// "mensagem", "servico", "uf", "ambiente", "versao", "servidor_emissao" and
// "modelo".
void registrar_falha(const std::string& mensagem, velk::erp::v10::erfb::nfe::servidor_emissao servidor,
                     velk::erp::v10::estado estado, velk::erp::v10::erfb::modelo modelo, servico_web_server servico,
                     velk::erp::v10::erfb::nfe::versao versao, velk::erp::v10::erfb::ambiente ambiente,
                     velk::core::v6::result::stack& rs);

// The registry's category ("tovra-web_service_info-result_category").
const velk::core::v6::result::category& categoria();

}  // namespace tovra::app::web_service_info

template <>
struct velk::core::v6::chars_converter<tovra::app::web_service_info::servico_web_server> {
  static int make_chars(char* buffer, std::size_t& size, const tovra::app::web_service_info::servico_web_server& v) {
    return tovra::app::web_service_info::to_chars(buffer, size, v);
  }
};
