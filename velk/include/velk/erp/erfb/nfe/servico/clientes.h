#pragma once

#include <chrono>
#include <memory>

#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/cryptography/pkcs12.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/consulta.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/consulta_recibo.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/inutilizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/lote_autorizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/lote_evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/consulta.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/inutilizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/lote_autorizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/lote_evento.h"
#include "velk/erp/erfb/nfe/servico/transporte.h"
#include "velk/erp/erfb/nfe/versao.h"
#include "velk/erp/erfb/nfe/web_server_info.h"
#include "velk/io/path.h"
#include "velk/network/proxy.h"
#include "velk/xml/element.h"

// The tax authority's NF-e web-service clients. Each is default-constructed,
// given the certificate and CA bundle, the optional proxy and the time-out,
// and then `executar` blocks until the answer, the time-out or a failure.
// The stack fails exactly when no usable answer came; a rejection by the tax
// authority is an answer.
namespace velk::erp::v10::erfb::nfe::servico {

namespace detail {

class cliente {
 public:
  void set_auth(const velk::cryptography::v6::pkcs12& certificado, const velk::io::v6::path& arquivo_ca);
  void set_auth(const velk::cryptography::v6::pkcs12& certificado, std::string arquivo_ca);
  void set_proxy(const velk::core::v6::optional<velk::network::v6::proxy>& proxy);
  // Connect and whole exchange.
  void set_timeout(std::chrono::milliseconds timeout);
  // Replaces the process default (see definir_transporte_padrao) for this client.
  void set_transporte(std::shared_ptr<transporte> t);

  const configuracao_transporte& get_configuracao() const { return configuracao_; }

 protected:
  velk::xml::v6::element chamar(const web_server_info& ws, const velk::xml::v6::element& mensagem,
                                velk::core::v6::result::stack& stack) const;
  velk::xml::v6::element chamar(const web_server_info& ws, const std::string& mensagem,
                                velk::core::v6::result::stack& stack) const;

 private:
  configuracao_transporte configuracao_;
  std::shared_ptr<transporte> transporte_;
};

}  // namespace detail

// NFeAutorizacao4: the batch of signed documents; the answer carries the
// receipt or, for a synchronous batch, the protocols.
class autorizacao : public detail::cliente {
 public:
  sefaz_data::resposta::lote_autorizacao executar(const sefaz_data::requisicao::lote_autorizacao& lote,
                                                  const web_server_info& ws,
                                                  velk::core::v6::result::stack& stack) const;
};

// NFeRetAutorizacao4: the protocols of a receipt.
class consulta_recibo : public detail::cliente {
 public:
  sefaz_data::resposta::lote_autorizacao executar(const sefaz_data::requisicao::consulta_recibo& requisicao,
                                                  const web_server_info& ws,
                                                  velk::core::v6::result::stack& stack) const;
};

// NFeRecepcaoEvento4: a batch of signed events.
class evento : public detail::cliente {
 public:
  void set_versao(nfe::versao versao) { versao_ = versao; }
  nfe::versao get_versao() const { return versao_; }
  sefaz_data::resposta::lote_evento executar(const sefaz_data::requisicao::lote_evento& lote, const web_server_info& ws,
                                             velk::core::v6::result::stack& stack) const;

 private:
  nfe::versao versao_ = nfe::versao::v4_00;
};

// NFeInutilizacao4: a signed number-voiding request.
class inutilizacao : public detail::cliente {
 public:
  sefaz_data::resposta::inutilizacao executar(const sefaz_data::requisicao::inutilizacao& requisicao,
                                              const web_server_info& ws, velk::core::v6::result::stack& stack) const;
};

// NFeConsultaProtocolo4: what the tax authority knows of one key.
class consulta : public detail::cliente {
 public:
  sefaz_data::resposta::consulta executar(const sefaz_data::requisicao::consulta& requisicao, const web_server_info& ws,
                                          velk::core::v6::result::stack& stack) const;
};

}  // namespace velk::erp::v10::erfb::nfe::servico
