#include "configuration/web_service_info.h"

#include <cstring>
#include <string_view>

#include "app/util/fatal.h"
#include "configuration/informacoes_adicionais.h"
#include "velk/core/converter_result_category.h"
#include "velk/core/text_formatter.h"

namespace tovra::app::web_service_info {

namespace core = velk::core::v6;
namespace erp = velk::erp::v10;
namespace erfb = velk::erp::v10::erfb;
using tovra::configuration::tipo_servico;
using tovra::configuration::type::web_server;

namespace {

class result_category final : public core::result::category {
 public:
  const char* name() const noexcept override { return "tovra-web_service_info-result_category"; }
  const char* message(int code) const override {
    switch (code) {
      case 1:
        return "O web service é inválido";
      case 2:
        return "O valor passado é inválido";
      default:
        show_invalid_value_message_and_exit(code);
    }
  }
};

const result_category& instancia() {
  static const result_category c;
  return c;
}

constexpr std::string_view textos_servico[] = {"consulta", "evento",      "inutilizacao",
                                               "status",   "autorizacao", "ret_autorizacao"};

// Service kind to web-server service.
constexpr servico_web_server slot_do_servico[] = {
    servico_web_server::autorizacao,     servico_web_server::evento, servico_web_server::consulta,
    servico_web_server::ret_autorizacao, servico_web_server::evento, servico_web_server::inutilizacao,
    servico_web_server::evento,          servico_web_server::evento, servico_web_server::evento,
};

const char* mensagem_sem_url = "Web server não possui url para atender esta requisição";
const char* mensagem_sem_servidor = "Não há web server para atender esta requisição";

// The value's text, growing the buffer while the converter asks; on failure
// the converter's item is pushed, then the registry's code 2.
template <class T>
std::string converter(const T& valor, const char* padrao, core::result::stack& rs) {
  std::string buffer(64, '\0');
  std::size_t tamanho = buffer.size();
  int status = core::chars_converter<T>::make_chars(buffer.data(), tamanho, valor);
  while (status == 1 && tamanho > buffer.size()) {
    buffer.assign(tamanho, '\0');
    status = core::chars_converter<T>::make_chars(buffer.data(), tamanho, valor);
  }
  if (status == 0) {
    buffer.resize(tamanho);
    return buffer;
  }
  core::converter_result_category::push_status(rs, status == 2 ? 2 : 3);
  auto& item = rs.push_item(instancia(), 2);
  item.set_argument("mensagem", core::text_formatter::format(padrao, static_cast<std::int64_t>(valor)));
  return {};
}

erfb::nfe::web_server_info descricao(const web_server::endereco& e, erfb::ambiente ambiente) {
  erfb::nfe::web_server_info info;
  info.set_endpoint_url(e.endpoint());
  info.set_action_url(e.action());
  info.set_namespace_url(e.namespace_url());
  info.set_namespace_prefix("nfe");
  info.set_ambiente(ambiente);
  info.set_async(e.always_async());
  return info;
}

}  // namespace

const core::result::category& categoria() { return instancia(); }

int to_chars(char* buffer, std::size_t& size, servico_web_server value) {
  if (size < 16) {
    size = 16;
    return 1;
  }
  const auto v = static_cast<std::int32_t>(value);
  if (v < 0 || v > 5) return 3;
  const auto t = textos_servico[static_cast<std::size_t>(v)];
  std::memcpy(buffer, t.data(), t.size());
  size = t.size();
  return 0;
}

tabela& obter_tabela() {
  static tabela t;
  return t;
}

std::string montar_chave(const std::string& nome, int modelo, int servico, int versao) {
  return core::text_formatter::format("{0}{1}{2}{3}", nome, modelo, servico, versao);
}

void carregar_tabela(tabela& t, const web_server& servidores, const tovra::configuration::type::contingencia& c) {
  for (const auto& s : servidores) {
    for (std::size_t slot = 0; slot < web_server::quantidade_slots; ++slot) {
      const auto servico = s.slot(slot);
      if (!servico.has_value()) continue;
      const std::string chave =
          montar_chave(s.nome(), static_cast<int>(s.modelo()), static_cast<int>(slot), static_cast<int>(s.versao()));
      auto presente = t.servicos.find(chave);
      if (presente == t.servicos.end())
        t.servicos.emplace(chave, *servico);
      else
        presente->second.agrupar(*servico);
    }
  }
  if (auto n = c.ambiente_nacional(); n.has_value()) t.ambiente_nacional = *n;
  if (auto n = c.contingencia_svc_an(); n.has_value()) t.contingencia_svc_an = *n;
  if (auto n = c.contingencia_svc_rs(); n.has_value()) t.contingencia_svc_rs = *n;
}

void registrar_falha(const std::string& mensagem, erfb::nfe::servidor_emissao servidor, erp::estado estado,
                     erfb::modelo modelo, servico_web_server servico, erfb::nfe::versao versao, erfb::ambiente ambiente,
                     core::result::stack& rs) {
  const std::string t_servico = converter(servico, "serviço inválido [{0}]", rs);
  const std::string t_estado = converter(estado, "estado inválido [{0}]", rs);
  const std::string t_ambiente = converter(ambiente, "ambiente inválido [{0}]", rs);
  const std::string t_versao = converter(versao, "versão inválida [{0}]", rs);
  const std::string t_servidor = converter(servidor, "servidor de emissão inválido [{0}]", rs);
  const std::string t_modelo = converter(modelo, "modelo inválido [{0}]", rs);
  auto& item = rs.push_item(instancia(), 1);
  item.set_argument("mensagem", mensagem);
  item.set_argument("servico", t_servico);
  item.set_argument("uf", t_estado);
  item.set_argument("ambiente", t_ambiente);
  item.set_argument("versao", t_versao);
  item.set_argument("servidor_emissao", t_servidor);
  item.set_argument("modelo", t_modelo);
}

erfb::nfe::web_server_info obter_web_server_info(const tabela& t, erfb::nfe::servidor_emissao servidor,
                                                 erp::estado estado, erfb::modelo modelo, tipo_servico servico,
                                                 erfb::nfe::versao versao, erfb::ambiente ambiente,
                                                 core::result::stack& rs) {
  const auto indice = static_cast<std::uint32_t>(servico);
  if (indice > 8) tovra::util::fatal("BUG FOUND! Unreachable code.", 1);
  const servico_web_server slot = slot_do_servico[indice];

  std::string nome;
  switch (servidor) {
    case erfb::nfe::servidor_emissao::svc_rs:
      nome = t.contingencia_svc_rs;
      break;
    case erfb::nfe::servidor_emissao::svc_an:
      nome = t.contingencia_svc_an;
      break;
    case erfb::nfe::servidor_emissao::ambiente_nacional:
      nome = t.ambiente_nacional;
      break;
    default: {
      // A failed lookup replaces the caller's stack with its own item.
      core::result::stack busca;
      nome = tovra::app::informacoes_adicionais::obter_autorizador(estado, modelo, ambiente, servico, busca);
      if (busca.failed()) {
        rs = std::move(busca);
        registrar_falha(mensagem_sem_url, servidor, estado, modelo, slot, versao, ambiente, rs);
        return {};
      }
      break;
    }
  }

  const auto presente =
      t.servicos.find(montar_chave(nome, static_cast<int>(modelo), static_cast<int>(slot), static_cast<int>(versao)));
  if (presente == t.servicos.end()) {
    registrar_falha(mensagem_sem_servidor, servidor, estado, modelo, slot, versao, ambiente, rs);
    return {};
  }
  core::optional<web_server::endereco> endereco;
  if (ambiente == erfb::ambiente::homologacao)
    endereco = presente->second.homologacao();
  else if (ambiente == erfb::ambiente::producao)
    endereco = presente->second.producao();
  if (!endereco.has_value()) {
    registrar_falha(mensagem_sem_url, servidor, estado, modelo, slot, versao, ambiente, rs);
    return descricao(web_server::endereco{}, ambiente);
  }
  return descricao(*endereco, ambiente);
}

}  // namespace tovra::app::web_service_info
