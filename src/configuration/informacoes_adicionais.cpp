#include "configuration/informacoes_adicionais.h"

#include "velk/core/text_formatter.h"

namespace tovra::app::informacoes_adicionais {

namespace core = velk::core::v6;
namespace erp = velk::erp::v10;
namespace erfb = velk::erp::v10::erfb;
using tovra::configuration::type::uf;

namespace {

class result_category final : public core::result::category {
 public:
  const char* name() const noexcept override { return "tovra-informacoes_adicionais-result_category"; }
  const char* message(int code) const override {
    switch (code) {
      case 1:
        return "Versão da NFe não suportada";
      case 2:
        return "Informações de QrCode não foram encontradas";
      case 4:
        return "Autorizador não encontrado as configurações";
      default:
        show_invalid_value_message_and_exit(code);
    }
  }
};

const result_category& instancia() {
  static const result_category c;
  return c;
}

uf& armazenado() {
  static uf ufs;
  return ufs;
}

const uf::configuracao_estado* procurar(erp::estado estado) {
  for (const auto& e : armazenado())
    if (e.estado() == estado) return &e;
  return nullptr;
}

template <class T>
std::string texto(const T& valor) {
  return core::text_formatter::format("{0}", valor);
}

}  // namespace

const core::result::category& categoria() { return instancia(); }

const uf& configuracao_ufs() { return armazenado(); }

void definir_ufs(const uf& ufs) { armazenado() = ufs; }

core::expected<void> juntar_ufs(const uf& ufs) { return uf::juntar(armazenado(), ufs); }

std::string obter_autorizador(erp::estado estado, erfb::modelo modelo, erfb::ambiente ambiente,
                              tovra::configuration::tipo_servico servico, core::result::stack& rs) {
  if (const auto* e = procurar(estado)) {
    for (const auto& a : e->autorizadores())
      if (a.atende(servico, modelo, ambiente)) return a.nome();
  }
  core::result::stack novo;
  auto& item = novo.push_item(instancia(), 4);
  item.set_argument("estado", texto(estado));
  item.set_argument("modelo", texto(modelo));
  item.set_argument("ambiente", texto(ambiente));
  item.set_argument("servico", texto(servico));
  rs = std::move(novo);
  return {};
}

erfb::nfe::informacoes_adicionais obter(erp::estado estado, erfb::ambiente ambiente, erfb::nfe::versao_qrcode versao,
                                        core::result::stack& rs) {
  const bool homologacao = ambiente == erfb::ambiente::homologacao;
  if (const auto* e = procurar(estado); e != nullptr && (homologacao || ambiente == erfb::ambiente::producao)) {
    if (const auto qrcodes = e->url_qrcode(); qrcodes.has_value()) {
      for (const auto& q : *qrcodes) {
        if (q.versao() != versao) continue;
        core::optional<std::string> chave;
        if (const auto u = e->url_chave(); u.has_value()) chave = homologacao ? u->homologacao() : u->producao();
        return {versao, chave, homologacao ? q.homologacao() : q.producao()};
      }
    }
  }
  core::result::stack novo;
  auto& item = novo.push_item(instancia(), 2);
  item.set_argument("estado", texto(estado));
  item.set_argument("ambiente", texto(ambiente));
  item.set_argument("versao", texto(versao));
  rs = std::move(novo);
  return {erfb::nfe::versao_qrcode::v1, core::optional<std::string>{std::string()}, std::string()};
}

}  // namespace tovra::app::informacoes_adicionais
