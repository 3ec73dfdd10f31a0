#include "configuration/type/uf.h"

#include "configuration/error.h"
#include "configuration/leitores.h"
#include "configuration/leitores_fiscais.h"
#include "velk/configuration/parser/error.h"
#include "velk/core/converter.h"
#include "velk/core/converter_result_category.h"

namespace tovra::configuration::type {

namespace core = velk::core::v6;
namespace json = velk::json::v6;
namespace erp = velk::erp::v10;
namespace erfb = velk::erp::v10::erfb;
namespace perr = velk::configuration::v5::parser::error;

namespace {

core::expected<const json::array*> obter_lista(std::string_view pai, std::string_view nome, const json::value& valor) {
  auto membro = obter_membro(pai, nome, valor);
  if (!membro) return membro.get_error();
  const json::array* lista = membro.value()->get_array();
  if (lista == nullptr) return tipo_errado(caminho_membro(pai, nome));
  return lista;
}

// Reads every element with the converter into a set; a repeated element is
// invalid_value 1 at its path.
template <class T, class Conversor>
core::expected<std::set<T>> ler_conjunto(std::string_view pai, std::string_view nome, const json::value& valor,
                                         Conversor conversor) {
  auto lista = obter_lista(pai, nome, valor);
  if (!lista) return lista.get_error();
  const std::string caminho = caminho_membro(pai, nome);
  std::set<T> conjunto;
  for (std::size_t i = 0; i < lista.value()->size(); ++i) {
    const std::string c = caminho_elemento(caminho, i);
    auto elemento = conversor(c, lista.value()->get(i));
    if (!elemento) return elemento.get_error();
    if (!conjunto.insert(elemento.value()).second) return perr::make_invalid_value(c, perr::invalid_value::repeated);
  }
  return conjunto;
}

core::expected<erp::estado> converter_estado(std::uint32_t codigo) {
  erp::estado estado{};
  const int status = core::from_text(estado, std::to_string(codigo));
  if (status == 0) return estado;
  core::result::stack rs;
  core::converter_result_category::push_status(rs, status == 2 ? 2 : 3);
  return configuration::error::make_general_error(rs.get_message());
}

core::expected<uf::url_por_ambiente> ler_url_chave(const std::string& caminho, const json::value& valor) {
  auto h = obter_texto(caminho, "homologacao", valor);
  if (!h) return h.get_error();
  auto p = obter_texto(caminho, "producao", valor);
  if (!p) return p.get_error();
  uf::url_por_ambiente u;
  u.set_homologacao(std::move(h.value()));
  u.set_producao(std::move(p.value()));
  return u;
}

core::expected<std::set<uf::configuracao_qrcode>> ler_url_qrcode(const std::string& caminho, const json::value& valor) {
  const json::array* lista = valor.get_array();
  if (lista == nullptr) return tipo_errado(caminho);
  std::set<uf::configuracao_qrcode> conjunto;
  for (std::size_t i = 0; i < lista->size(); ++i) {
    const std::string c = caminho_elemento(caminho, i);
    const json::value& elemento = lista->get(i);
    auto membro = obter_membro(c, "versao", elemento);
    if (!membro) return membro.get_error();
    const std::string caminho_versao = caminho_membro(c, "versao");
    auto numero = converter_inteiro_32(caminho_versao, *membro.value());
    if (!numero) return numero.get_error();
    uf::configuracao_qrcode q;
    switch (numero.value()) {
      case 100:
        q.set_versao(erfb::nfe::versao_qrcode::v1);
        break;
      case 200:
        q.set_versao(erfb::nfe::versao_qrcode::v2);
        break;
      case 300:
        q.set_versao(erfb::nfe::versao_qrcode::v3);
        break;
      default:
        return core::make_error(
            configuration::error::parsing_failure(configuration::error::parsing_failure::bad_value, caminho_versao));
    }
    auto h = obter_texto(c, "homologacao", elemento);
    if (!h) return h.get_error();
    auto p = obter_texto(c, "producao", elemento);
    if (!p) return p.get_error();
    q.set_homologacao(std::move(h.value()));
    q.set_producao(std::move(p.value()));
    if (!conjunto.insert(std::move(q)).second) return perr::make_invalid_value(c, perr::invalid_value::repeated);
  }
  return conjunto;
}

core::expected<uf::autorizador> ler_autorizador(const std::string& caminho, const json::value& valor) {
  auto nome = obter_texto(caminho, "nome", valor);
  if (!nome) return nome.get_error();
  auto modelos = ler_conjunto<erfb::modelo>(caminho, "modelos", valor, obter_modelo);
  if (!modelos) return modelos.get_error();
  auto ambientes = ler_conjunto<erfb::ambiente>(caminho, "ambientes", valor, converter_ambiente);
  if (!ambientes) return ambientes.get_error();
  auto servicos = ler_conjunto<tipo_servico>(caminho, "servicos_tovra", valor, converter_tipo_servico);
  if (!servicos) return servicos.get_error();
  uf::autorizador a;
  a.set_nome(std::move(nome.value()));
  a.set_modelos(std::move(modelos.value()));
  a.set_ambientes(std::move(ambientes.value()));
  a.set_servicos(std::move(servicos.value()));
  return a;
}

core::expected<uf::configuracao_estado> ler_estado(const std::string& caminho, const json::value& valor) {
  auto codigo = obter_inteiro(caminho, "codigo_ibge", valor);
  if (!codigo) return codigo.get_error();
  auto estado = converter_estado(codigo.value());
  if (!estado) return estado.get_error();
  uf::configuracao_estado e;
  e.set_estado(estado.value());

  auto chave = obter_membro_opcional(caminho, "url_chave", valor);
  if (!chave) return chave.get_error();
  if (chave.value() != nullptr) {
    auto u = ler_url_chave(caminho_membro(caminho, "url_chave"), *chave.value());
    if (!u) return u.get_error();
    e.set_url_chave(u.value());
  }
  auto qrcode = obter_membro_opcional(caminho, "url_qrcode", valor);
  if (!qrcode) return qrcode.get_error();
  if (qrcode.value() != nullptr) {
    auto q = ler_url_qrcode(caminho_membro(caminho, "url_qrcode"), *qrcode.value());
    if (!q) return q.get_error();
    e.set_url_qrcode(std::move(q.value()));
  }
  auto lista = obter_lista(caminho, "autorizadores", valor);
  if (!lista) return lista.get_error();
  const std::string caminho_lista = caminho_membro(caminho, "autorizadores");
  std::vector<uf::autorizador> autorizadores;
  for (std::size_t i = 0; i < lista.value()->size(); ++i) {
    auto a = ler_autorizador(caminho_elemento(caminho_lista, i), lista.value()->get(i));
    if (!a) return a.get_error();
    autorizadores.push_back(std::move(a.value()));
  }
  e.set_autorizadores(std::move(autorizadores));
  return e;
}

std::int64_t numero_qrcode(erfb::nfe::versao_qrcode v) {
  switch (v) {
    case erfb::nfe::versao_qrcode::v1:
      return 100;
    case erfb::nfe::versao_qrcode::v2:
      return 200;
    case erfb::nfe::versao_qrcode::v3:
      return 300;
  }
  return 0;
}

}  // namespace

bool uf::autorizador::atende(tipo_servico servico, erfb::modelo modelo, erfb::ambiente ambiente) const {
  return servicos_.count(servico) != 0 && modelos_.count(modelo) != 0 && ambientes_.count(ambiente) != 0;
}

core::expected<void> uf::configuracao_qrcode::agrupar(const configuracao_qrcode& outro) {
  if (versao_ != outro.versao_)
    return configuration::error::make_general_error("Falha ao agrupar configurações do QrCode");
  if (!outro.homologacao_.empty()) homologacao_ = outro.homologacao_;
  if (!outro.producao_.empty()) producao_ = outro.producao_;
  return {};
}

core::expected<void> uf::configuracao_estado::agrupar(const configuracao_estado& outro) {
  if (estado_ != outro.estado_)
    return configuration::error::make_general_error("Falha ao agrupar configurações dos estados");
  if (outro.url_chave_.has_value()) {
    if (url_chave_.has_value()) {
      if (!outro.url_chave_->homologacao().empty()) url_chave_->set_homologacao(outro.url_chave_->homologacao());
      if (!outro.url_chave_->producao().empty()) url_chave_->set_producao(outro.url_chave_->producao());
    } else {
      url_chave_ = outro.url_chave_;
    }
  }
  if (outro.url_qrcode_.has_value()) {
    std::set<configuracao_qrcode> qrcodes = url_qrcode_.has_value() ? *url_qrcode_ : std::set<configuracao_qrcode>{};
    for (const auto& q : *outro.url_qrcode_) {
      qrcodes.erase(q);
      qrcodes.insert(q);
    }
    url_qrcode_ = std::move(qrcodes);
  }
  autorizadores_.insert(autorizadores_.end(), outro.autorizadores_.begin(), outro.autorizadores_.end());
  return {};
}

core::expected<void> uf::juntar(uf& destino, const uf& origem) {
  for (const auto& e : origem.estados_) {
    auto presente = destino.estados_.find(e);
    if (presente == destino.estados_.end()) {
      destino.estados_.insert(e);
      continue;
    }
    configuracao_estado agrupado = *presente;
    auto r = agrupado.agrupar(e);
    if (!r) return r.get_error();
    destino.estados_.erase(presente);
    destino.estados_.insert(std::move(agrupado));
  }
  return {};
}

core::expected<uf> uf::montar(const core::byte_array& bytes) {
  auto lido = ler_documento(bytes, kind::tovra_uf, {1});
  if (!lido) return lido.get_error();
  const json::value& raiz = lido.value().documento.get_value();
  auto lista = obter_lista(caminho_raiz, "ufs", raiz);
  if (!lista) return lista.get_error();
  const std::string caminho = caminho_membro(caminho_raiz, "ufs");
  uf registro;
  for (std::size_t i = 0; i < lista.value()->size(); ++i) {
    const std::string c = caminho_elemento(caminho, i);
    auto e = ler_estado(c, lista.value()->get(i));
    if (!e) return e.get_error();
    if (!registro.inserir(std::move(e.value()))) return perr::make_invalid_value(c, perr::invalid_value::repeated);
  }
  return registro;
}

core::expected<core::byte_array> uf::gerar(const uf& registro) {
  auto raiz = iniciar_objeto(1, kind::tovra_uf);
  if (!raiz) return raiz.get_error();
  json::array ufs;
  for (const auto& e : registro.estados_) {
    json::object o;
    o.set_value("codigo_ibge", como_inteiro(erp::get_codigo_ibge(e.estado())));
    if (auto chave = e.url_chave(); chave.has_value()) {
      json::object c;
      c.set_value("homologacao", como_texto(chave->homologacao()));
      c.set_value("producao", como_texto(chave->producao()));
      o.set_value("url_chave", json::value{std::move(c)});
    }
    if (auto qrcodes = e.url_qrcode(); qrcodes.has_value()) {
      json::array lista;
      for (const auto& q : *qrcodes) {
        json::object qo;
        qo.set_value("versao", como_inteiro(numero_qrcode(q.versao())));
        qo.set_value("homologacao", como_texto(q.homologacao()));
        qo.set_value("producao", como_texto(q.producao()));
        lista.push_back(json::value{std::move(qo)});
      }
      o.set_value("url_qrcode", json::value{std::move(lista)});
    }
    json::array autorizadores;
    for (const auto& a : e.autorizadores()) {
      json::object ao;
      ao.set_value("nome", como_texto(a.nome()));
      json::array modelos;
      for (auto m : a.modelos()) modelos.push_back(como_inteiro(erfb::get_codigo_modelo(m)));
      ao.set_value("modelos", json::value{std::move(modelos)});
      json::array ambientes;
      for (auto amb : a.ambientes())
        ambientes.push_back(como_texto(amb == erfb::ambiente::producao ? "producao" : "homologacao"));
      ao.set_value("ambientes", json::value{std::move(ambientes)});
      json::array servicos;
      for (auto s : a.servicos()) {
        auto texto = escrever_texto(s);
        if (!texto) return texto.get_error();
        servicos.push_back(como_texto(std::move(texto.value())));
      }
      ao.set_value("servicos_tovra", json::value{std::move(servicos)});
      autorizadores.push_back(json::value{std::move(ao)});
    }
    o.set_value("autorizadores", json::value{std::move(autorizadores)});
    ufs.push_back(json::value{std::move(o)});
  }
  raiz.value().set_value("ufs", json::value{std::move(ufs)});
  return salvar(std::move(raiz.value()));
}

}  // namespace tovra::configuration::type
