#include "configuration/type/web_server.h"

#include <tuple>

#include "configuration/error.h"
#include "configuration/leitores.h"
#include "configuration/leitores_fiscais.h"
#include "velk/configuration/parser/error.h"
#include "velk/core/converter.h"

namespace tovra::configuration::type {

namespace core = velk::core::v6;
namespace json = velk::json::v6;
namespace perr = velk::configuration::v5::parser::error;

namespace {

core::expected<web_server::endereco> ler_endereco(const std::string& caminho, const json::value& valor) {
  if (valor.get_object() == nullptr) return tipo_errado(caminho);
  web_server::endereco e;
  auto flag = obter_membro_opcional(caminho, "always_async", valor);
  if (!flag) return flag.get_error();
  if (flag.value() != nullptr) {
    const json::boolean* b = flag.value()->get_boolean();
    if (b == nullptr) return tipo_errado(caminho_membro(caminho, "always_async"));
    e.set_always_async(b->get_bool());
  }
  auto endpoint = obter_texto(caminho, "endpoint", valor);
  if (!endpoint) return endpoint.get_error();
  auto action = obter_texto(caminho, "action", valor);
  if (!action) return action.get_error();
  auto ns = obter_texto(caminho, "namespace", valor);
  if (!ns) return ns.get_error();
  e.set_endpoint(std::move(endpoint.value()));
  e.set_action(std::move(action.value()));
  e.set_namespace_url(std::move(ns.value()));
  return e;
}

core::expected<web_server::servico> ler_servico(const std::string& caminho, const json::value& valor) {
  if (valor.get_object() == nullptr) return tipo_errado(caminho);
  web_server::servico s;
  for (const char* ambiente : {"homologacao", "producao"}) {
    auto membro = obter_membro_opcional(caminho, ambiente, valor);
    if (!membro) return membro.get_error();
    if (membro.value() == nullptr) continue;
    auto e = ler_endereco(caminho_membro(caminho, ambiente), *membro.value());
    if (!e) return e.get_error();
    if (std::string_view(ambiente) == "homologacao")
      s.set_homologacao(e.value());
    else
      s.set_producao(e.value());
  }
  return s;
}

core::expected<web_server::servidor> ler_servidor(const std::string& caminho, const json::value& valor) {
  if (valor.get_object() == nullptr) return tipo_errado(caminho);
  web_server::servidor s;
  auto nome = obter_texto(caminho, "nome", valor);
  if (!nome) return nome.get_error();
  auto modelo = obter_membro(caminho, "modelo", valor);
  if (!modelo) return modelo.get_error();
  auto m = obter_modelo(caminho_membro(caminho, "modelo"), *modelo.value());
  if (!m) return m.get_error();
  auto versao = obter_membro(caminho, "versao", valor);
  if (!versao) return versao.get_error();
  auto v = obter_versao_layout(caminho_membro(caminho, "versao"), *versao.value());
  if (!v) return v.get_error();
  auto servicos = obter_membro(caminho, "servicos", valor);
  if (!servicos) return servicos.get_error();
  const std::string caminho_servicos = caminho_membro(caminho, "servicos");
  if (servicos.value()->get_object() == nullptr) return tipo_errado(caminho_servicos);
  for (std::size_t slot = 0; slot < web_server::quantidade_slots; ++slot) {
    const auto chave = web_server::nomes_slots[slot];
    auto membro = obter_membro_opcional(caminho_servicos, chave, *servicos.value());
    if (!membro) return membro.get_error();
    if (membro.value() == nullptr) continue;
    auto servico = ler_servico(caminho_membro(caminho_servicos, chave), *membro.value());
    if (!servico) return servico.get_error();
    s.set_slot(slot, servico.value());
  }
  s.set_nome(std::move(nome.value()));
  s.set_modelo(m.value());
  s.set_versao(v.value());
  return s;
}

json::object gerar_endereco(const web_server::endereco& e) {
  json::object o;
  if (auto flag = e.opt_always_async(); flag.has_value()) o.set_value("always_async", como_booleano(*flag));
  o.set_value("endpoint", como_texto(e.endpoint()));
  o.set_value("action", como_texto(e.action()));
  o.set_value("namespace", como_texto(e.namespace_url()));
  return o;
}

}  // namespace

void web_server::servico::agrupar(const servico& outro) {
  if (outro.homologacao_.has_value()) homologacao_ = outro.homologacao_;
  if (outro.producao_.has_value()) producao_ = outro.producao_;
}

bool web_server::servidor::operator<(const servidor& outro) const {
  // std::string compares bytes as unsigned characters.
  return std::tie(nome_, modelo_, versao_) < std::tie(outro.nome_, outro.modelo_, outro.versao_);
}

core::expected<void> web_server::servidor::agrupar(const servidor& outro) {
  if (nome_ != outro.nome_ || modelo_ != outro.modelo_ || versao_ != outro.versao_)
    return configuration::error::make_general_error("Falha ao agrupar lista de web servers");
  for (std::size_t slot = 0; slot < quantidade_slots; ++slot) {
    if (!outro.slots_[slot].has_value()) continue;
    if (slots_[slot].has_value())
      slots_[slot]->agrupar(*outro.slots_[slot]);
    else
      slots_[slot] = outro.slots_[slot];
  }
  return {};
}

core::expected<void> web_server::juntar(const web_server& outro) {
  for (const auto& s : outro.servidores_) {
    auto presente = servidores_.find(s);
    if (presente == servidores_.end()) {
      servidores_.insert(s);
      continue;
    }
    servidor agrupado = *presente;
    auto r = agrupado.agrupar(s);
    if (!r) return r.get_error();
    servidores_.erase(presente);
    servidores_.insert(std::move(agrupado));
  }
  return {};
}

core::expected<web_server> web_server::montar(const core::byte_array& bytes) {
  auto lido = ler_documento(bytes, kind::tovra_web_server, {1});
  if (!lido) return lido.get_error();
  const json::value& raiz = lido.value().documento.get_value();
  auto membro = obter_membro(caminho_raiz, "web_servers", raiz);
  if (!membro) return membro.get_error();
  const std::string caminho = caminho_membro(caminho_raiz, "web_servers");
  const json::array* lista = membro.value()->get_array();
  if (lista == nullptr) return tipo_errado(caminho);
  web_server registro;
  for (std::size_t i = 0; i < lista->size(); ++i) {
    const std::string c = caminho_elemento(caminho, i);
    auto s = ler_servidor(c, lista->get(i));
    if (!s) return s.get_error();
    if (!registro.inserir(std::move(s.value()))) return perr::make_invalid_value(c, perr::invalid_value::repeated);
  }
  return registro;
}

core::expected<core::byte_array> web_server::gerar(const web_server& registro) {
  auto raiz = iniciar_objeto(1, kind::tovra_web_server);
  if (!raiz) return raiz.get_error();
  json::array lista;
  for (const auto& s : registro.servidores_) {
    json::object o;
    o.set_value("nome", como_texto(s.nome()));
    o.set_value("modelo", como_inteiro(velk::erp::v10::erfb::get_codigo_modelo(s.modelo())));
    auto versao = escrever_texto(s.versao());
    if (!versao) return versao.get_error();
    o.set_value("versao", como_texto(std::move(versao.value())));
    json::object servicos;
    for (std::size_t slot = 0; slot < quantidade_slots; ++slot) {
      const auto servico = s.slot(slot);
      if (!servico.has_value()) continue;
      json::object so;
      if (auto e = servico->homologacao(); e.has_value()) so.set_value("homologacao", json::value{gerar_endereco(*e)});
      if (auto e = servico->producao(); e.has_value()) so.set_value("producao", json::value{gerar_endereco(*e)});
      servicos.set_value(nomes_slots[slot], json::value{std::move(so)});
    }
    o.set_value("servicos", json::value{std::move(servicos)});
    lista.push_back(json::value{std::move(o)});
  }
  raiz.value().set_value("web_servers", json::value{std::move(lista)});
  return salvar(std::move(raiz.value()));
}

}  // namespace tovra::configuration::type
