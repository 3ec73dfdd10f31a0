#include "velk/erp/erfb/nfe/sefaz_data/requisicao/eventos_ibs_cbs.h"

#include <set>

#include "comum.h"
#include "velk/core/converter.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

using namespace eventos;

namespace {

constexpr const char* desc_credito =
    "Informação de efetivo pagamento integral para liberar crédito presumido do adquirente";
constexpr const char* desc_alc_zfm = "Importação em ALC/ZFM não convertida em isenção";
constexpr const char* desc_perda = "Perecimento, perda, roubo ou furto durante o transporte contratado pelo fornecedor";
constexpr const char* desc_fornecimento = "Fornecimento não realizado com pagamento antecipado";
constexpr const char* desc_previsao = "Atualização da Data de Previsão de Entrega";
constexpr const char* desc_consumo = "Destinação de item para consumo pessoal";
constexpr const char* desc_cancelar = "Cancelamento de Evento";

std::string valor(const core::decimal& d) {
  std::string t;
  texto_decimal(d, 2, 13, t);
  return t;
}
std::string quantidade(const core::decimal& d) {
  std::string t;
  texto_decimal(d, 4, 11, t);
  return t;
}

// Values are kept at the layout's scale, so that what is read back equals
// what was built.
core::decimal escala(const core::decimal& d, std::uint16_t casas) {
  core::decimal r = d;
  r.rescale(casas);
  return r;
}

bool validar_valores(const core::decimal& ibs, const core::decimal& cbs, res::stack& stack) {
  std::string t;
  if (!texto_decimal(ibs, 2, 13, t)) return invalido(stack, "vIBS", "não negativo, até 13 inteiros e 2 casas");
  if (!texto_decimal(cbs, 2, 13, t)) return invalido(stack, "vCBS", "não negativo, até 13 inteiros e 2 casas");
  return true;
}

bool validar_item(std::uint16_t numero_item, const core::decimal& ibs, const core::decimal& cbs, res::stack& stack) {
  if (numero_item < 1 || numero_item > 990) return invalido(stack, "nItem", "1 a 990");
  return validar_valores(ibs, cbs, stack);
}

bool validar_estoque(const core::decimal& q, const std::string& unidade, res::stack& stack) {
  std::string t;
  if (!texto_decimal(q, 4, 11, t)) return invalido(stack, "quantidade", "não negativa, até 11 inteiros e 4 casas");
  if (!texto_valido(unidade, 1, 6)) return invalido(stack, "unidade", "de 1 a 6 caracteres");
  return true;
}

// One to 990 groups with distinct item numbers.
template <class Grupo>
bool validar_grupos(const std::vector<Grupo>& grupos, res::stack& stack) {
  if (grupos.empty() || grupos.size() > 990) return invalido(stack, "nItem", "de 1 a 990 grupos");
  std::set<std::uint16_t> vistos;
  for (const auto& g : grupos)
    if (!vistos.insert(g.get_item().numero_item).second)
      return invalido(stack, "nItem", "número de item repetido: " + std::to_string(g.get_item().numero_item));
  return true;
}

xml::element grupo_item(const char* nome, const detail::item_ibs_cbs& item) {
  xml::element g(nome);
  g.set_attribute("nItem", texto_numero(item.numero_item));
  g.append_child(com_texto("vIBS", valor(item.ibs)));
  g.append_child(com_texto("vCBS", valor(item.cbs)));
  return g;
}

xml::element estoque(const detail::quantidade_unidade& q, const char* nome_q, const char* nome_u) {
  xml::element e("gControleEstoque");
  e.append_child(com_texto(nome_q, quantidade(q.quantidade)));
  e.append_child(com_texto(nome_u, q.unidade));
  return e;
}

bool ler_decimal_filho(const xml::element& e, const char* nome, core::decimal& d, res::stack& stack) {
  std::string t;
  if (!filho_texto(e, nome, t, stack)) return false;
  if (!ler_decimal(t, d)) return mal_formado(stack, e, nome);
  return true;
}

bool ler_item(const xml::element& g, detail::item_ibs_cbs& item, res::stack& stack) {
  const auto* n = g.find_attribute("nItem");
  std::uint64_t v = 0;
  if (n == nullptr || !ler_numero(n->get_value(), v) || v < 1 || v > 990) return mal_formado(stack, g, "@nItem");
  item.numero_item = static_cast<std::uint16_t>(v);
  return ler_decimal_filho(g, "vIBS", item.ibs, stack) && ler_decimal_filho(g, "vCBS", item.cbs, stack);
}

bool ler_estoque(const xml::element& g, const char* nome_q, const char* nome_u, detail::quantidade_unidade& q,
                 res::stack& stack) {
  const auto* e = g.find_child("gControleEstoque");
  if (e == nullptr) return mal_formado(stack, g, "gControleEstoque");
  return ler_decimal_filho(*e, nome_q, q.quantidade, stack) && filho_texto(*e, nome_u, q.unidade, stack);
}

}  // namespace

// Header shared by every detail.

bool detail::cabecalho_ibs_cbs::definir(estado uf, std::string versao, res::stack& stack) {
  if (!is_valid(uf)) return invalido(stack, "cOrgaoAutor", "UF inválida");
  if (!texto_valido(versao, 1, 20)) return invalido(stack, "verAplic", "de 1 a 20 caracteres");
  uf_autor_ = uf;
  versao_aplicativo_ = std::move(versao);
  return true;
}

bool detail::cabecalho_ibs_cbs::ler(const xml::element& det, const char*, res::stack& stack) {
  if (det.get_name() != "detEvento") return mal_formado(stack, det, "detEvento");
  std::string orgao;
  std::uint64_t n = 0;
  if (!filho_texto(det, "cOrgaoAutor", orgao, stack) || !filho_texto(det, "verAplic", versao_aplicativo_, stack))
    return false;
  if (!ler_numero(orgao, n) || n > 99 || !from_codigo_ibge(static_cast<std::uint16_t>(n), uf_autor_))
    return mal_formado(stack, det, "cOrgaoAutor");
  return true;
}

xml::element detail::cabecalho_ibs_cbs::iniciar(const char* descricao, const char* tipo_autor) const {
  xml::element det("detEvento");
  det.set_attribute("versao", "1.00");
  det.append_child(com_texto("descEvento", descricao));
  det.append_child(com_texto("cOrgaoAutor", texto_numero(get_codigo_ibge(uf_autor_))));
  if (tipo_autor) det.append_child(com_texto("tpAutor", tipo_autor));
  det.append_child(com_texto("verAplic", versao_aplicativo_));
  return det;
}

// 112110

liberar_credito_presumido liberar_credito_presumido::from_data(estado uf, std::string versao, res::stack& stack) {
  liberar_credito_presumido r;
  if (!r.definir(uf, std::move(versao), stack)) return {};
  return r;
}

liberar_credito_presumido liberar_credito_presumido::from_xml(const xml::element& det, res::stack& stack) {
  liberar_credito_presumido r;
  if (!r.ler(det, desc_credito, stack)) return {};
  return r;
}

xml::element liberar_credito_presumido::get_xml() const {
  xml::element det = iniciar(desc_credito, "1");
  det.append_child(com_texto("indQuitacao", "1"));
  return det;
}

// 112120

importacao_alc_zfm::grupo_consumo::grupo_controle_estoque
importacao_alc_zfm::grupo_consumo::grupo_controle_estoque::from_data(const core::decimal& q, std::string unidade,
                                                                     res::stack& stack) {
  if (!validar_estoque(q, unidade, stack)) return {};
  grupo_controle_estoque g;
  g.quantidade = escala(q, 4);
  g.unidade = std::move(unidade);
  return g;
}

importacao_alc_zfm::grupo_consumo importacao_alc_zfm::grupo_consumo::from_data(std::uint16_t numero_item,
                                                                               const core::decimal& ibs,
                                                                               const core::decimal& cbs,
                                                                               const grupo_controle_estoque& e,
                                                                               res::stack& stack) {
  if (!validar_item(numero_item, ibs, cbs, stack)) return {};
  grupo_consumo g;
  g.item_ = {numero_item, escala(ibs, 2), escala(cbs, 2)};
  g.estoque_ = e;
  return g;
}

importacao_alc_zfm importacao_alc_zfm::from_data(estado uf, std::string versao, std::vector<grupo_consumo> grupos,
                                                 res::stack& stack) {
  importacao_alc_zfm r;
  if (!r.definir(uf, std::move(versao), stack) || !validar_grupos(grupos, stack)) return {};
  r.grupos_ = std::move(grupos);
  return r;
}

importacao_alc_zfm importacao_alc_zfm::from_xml(const xml::element& det, res::stack& stack) {
  importacao_alc_zfm r;
  if (!r.ler(det, desc_alc_zfm, stack)) return {};
  for (const auto* g : det.find_children("gConsumo")) {
    grupo_consumo c;
    if (!ler_item(*g, c.item_, stack) || !ler_estoque(*g, "qtde", "unidade", c.estoque_, stack)) return {};
    r.grupos_.push_back(std::move(c));
  }
  return r;
}

xml::element importacao_alc_zfm::get_xml() const {
  xml::element det = iniciar(desc_alc_zfm, "1");
  for (const auto& g : grupos_) {
    xml::element e = grupo_item("gConsumo", g.item_);
    e.append_child(estoque(g.estoque_, "qtde", "unidade"));
    det.append_child(std::move(e));
  }
  return det;
}

// 112130

perda_durante_transporte::grupo_perecimento::grupo_controle_estoque
perda_durante_transporte::grupo_perecimento::grupo_controle_estoque::from_data(const core::decimal& q,
                                                                               std::string unidade,
                                                                               const core::decimal& ibs,
                                                                               const core::decimal& cbs,
                                                                               res::stack& stack) {
  if (!validar_estoque(q, unidade, stack) || !validar_valores(ibs, cbs, stack)) return {};
  grupo_controle_estoque g;
  g.quantidade = escala(q, 4);
  g.unidade = std::move(unidade);
  g.ibs_ = escala(ibs, 2);
  g.cbs_ = escala(cbs, 2);
  return g;
}

perda_durante_transporte::grupo_perecimento perda_durante_transporte::grupo_perecimento::from_data(
    std::uint16_t numero_item, const core::decimal& ibs, const core::decimal& cbs, const grupo_controle_estoque& e,
    res::stack& stack) {
  if (!validar_item(numero_item, ibs, cbs, stack)) return {};
  grupo_perecimento g;
  g.item_ = {numero_item, escala(ibs, 2), escala(cbs, 2)};
  g.estoque_ = e;
  return g;
}

perda_durante_transporte perda_durante_transporte::from_data(estado uf, std::string versao,
                                                             std::vector<grupo_perecimento> grupos, res::stack& stack) {
  perda_durante_transporte r;
  if (!r.definir(uf, std::move(versao), stack) || !validar_grupos(grupos, stack)) return {};
  r.grupos_ = std::move(grupos);
  return r;
}

perda_durante_transporte perda_durante_transporte::from_xml(const xml::element& det, res::stack& stack) {
  perda_durante_transporte r;
  if (!r.ler(det, desc_perda, stack)) return {};
  for (const auto* g : det.find_children("gPerecimento")) {
    grupo_perecimento p;
    if (!ler_item(*g, p.item_, stack) || !ler_estoque(*g, "qPerecimento", "uPerecimento", p.estoque_, stack)) return {};
    const auto* e = g->find_child("gControleEstoque");
    if (!ler_decimal_filho(*e, "vIBS", p.estoque_.ibs_, stack) ||
        !ler_decimal_filho(*e, "vCBS", p.estoque_.cbs_, stack))
      return {};
    r.grupos_.push_back(std::move(p));
  }
  return r;
}

xml::element perda_durante_transporte::get_xml() const {
  xml::element det = iniciar(desc_perda, "1");
  for (const auto& g : grupos_) {
    xml::element e = grupo_item("gPerecimento", g.item_);
    xml::element est = estoque(g.estoque_, "qPerecimento", "uPerecimento");
    est.append_child(com_texto("vIBS", valor(g.estoque_.ibs_)));
    est.append_child(com_texto("vCBS", valor(g.estoque_.cbs_)));
    e.append_child(std::move(est));
    det.append_child(std::move(e));
  }
  return det;
}

// 112140

fornecimento_nao_realizado::grupo_item_nao_fornecido::grupo_controle_estoque
fornecimento_nao_realizado::grupo_item_nao_fornecido::grupo_controle_estoque::from_data(const core::decimal& q,
                                                                                        std::string unidade,
                                                                                        res::stack& stack) {
  if (!validar_estoque(q, unidade, stack)) return {};
  grupo_controle_estoque g;
  g.quantidade = escala(q, 4);
  g.unidade = std::move(unidade);
  return g;
}

fornecimento_nao_realizado::grupo_item_nao_fornecido fornecimento_nao_realizado::grupo_item_nao_fornecido::from_data(
    std::uint16_t numero_item, const core::decimal& ibs, const core::decimal& cbs, const grupo_controle_estoque& e,
    res::stack& stack) {
  if (!validar_item(numero_item, ibs, cbs, stack)) return {};
  grupo_item_nao_fornecido g;
  g.item_ = {numero_item, escala(ibs, 2), escala(cbs, 2)};
  g.estoque_ = e;
  return g;
}

fornecimento_nao_realizado fornecimento_nao_realizado::from_data(estado uf, std::string versao,
                                                                 std::vector<grupo_item_nao_fornecido> grupos,
                                                                 res::stack& stack) {
  fornecimento_nao_realizado r;
  if (!r.definir(uf, std::move(versao), stack) || !validar_grupos(grupos, stack)) return {};
  r.grupos_ = std::move(grupos);
  return r;
}

fornecimento_nao_realizado fornecimento_nao_realizado::from_xml(const xml::element& det, res::stack& stack) {
  fornecimento_nao_realizado r;
  if (!r.ler(det, desc_fornecimento, stack)) return {};
  for (const auto* g : det.find_children("gItemNaoFornecido")) {
    grupo_item_nao_fornecido i;
    if (!ler_item(*g, i.item_, stack) || !ler_estoque(*g, "qNaoFornecida", "uNaoFornecida", i.estoque_, stack))
      return {};
    r.grupos_.push_back(std::move(i));
  }
  return r;
}

xml::element fornecimento_nao_realizado::get_xml() const {
  xml::element det = iniciar(desc_fornecimento, "1");
  for (const auto& g : grupos_) {
    xml::element e = grupo_item("gItemNaoFornecido", g.item_);
    e.append_child(estoque(g.estoque_, "qNaoFornecida", "uNaoFornecida"));
    det.append_child(std::move(e));
  }
  return det;
}

// 112150

atualizar_previsao_entrega atualizar_previsao_entrega::from_data(estado uf, std::string versao,
                                                                 const core::date& data_entrega, res::stack& stack) {
  atualizar_previsao_entrega r;
  if (!r.definir(uf, std::move(versao), stack)) return {};
  if (data_entrega.is_empty() || !data_entrega.is_valid() || data_entrega.get_year() < 2000 ||
      data_entrega.get_year() > 2099) {
    invalido(stack, "dPrevEntrega", "data de 2000 a 2099");
    return {};
  }
  r.data_entrega_ = data_entrega;
  return r;
}

atualizar_previsao_entrega atualizar_previsao_entrega::from_xml(const xml::element& det, res::stack& stack) {
  atualizar_previsao_entrega r;
  std::string t;
  if (!r.ler(det, desc_previsao, stack) || !filho_texto(det, "dPrevEntrega", t, stack)) return {};
  if (core::from_text(r.data_entrega_, t) != 0)
    return mal_formado(stack, det, "dPrevEntrega"), atualizar_previsao_entrega();
  return r;
}

xml::element atualizar_previsao_entrega::get_xml() const {
  xml::element det = iniciar(desc_previsao, "1");
  det.append_child(com_texto("dPrevEntrega", texto_data(data_entrega_)));
  return det;
}

// 211120

consumo_pessoal::grupo_consumo::grupo_controle_estoque
consumo_pessoal::grupo_consumo::grupo_controle_estoque::from_data(const core::decimal& q, std::string unidade,
                                                                  res::stack& stack) {
  if (!validar_estoque(q, unidade, stack)) return {};
  grupo_controle_estoque g;
  g.quantidade = escala(q, 4);
  g.unidade = std::move(unidade);
  return g;
}

consumo_pessoal::grupo_consumo::dfe_referenciado consumo_pessoal::grupo_consumo::dfe_referenciado::from_data(
    const chave_acesso& chave, std::uint16_t numero_item, res::stack& stack) {
  if (chave.is_empty()) {
    invalido(stack, "chaveAcesso", "chave de acesso vazia");
    return {};
  }
  if (numero_item < 1 || numero_item > 990) {
    invalido(stack, "nItem", "1 a 990");
    return {};
  }
  dfe_referenciado d;
  d.chave_ = chave;
  d.numero_item_ = numero_item;
  return d;
}

consumo_pessoal::grupo_consumo consumo_pessoal::grupo_consumo::from_data(
    std::uint16_t numero_item, const core::decimal& ibs, const core::decimal& cbs, const grupo_controle_estoque& e,
    const dfe_referenciado& referenciado, res::stack& stack) {
  if (!validar_item(numero_item, ibs, cbs, stack)) return {};
  if (referenciado.chave_.is_empty()) {
    invalido(stack, "DFeReferenciado", "documento referenciado vazio");
    return {};
  }
  grupo_consumo g;
  g.item_ = {numero_item, escala(ibs, 2), escala(cbs, 2)};
  g.estoque_ = e;
  g.referenciado_ = referenciado;
  return g;
}

consumo_pessoal consumo_pessoal::from_data(estado uf, std::string versao, std::vector<grupo_consumo> grupos,
                                           res::stack& stack) {
  consumo_pessoal r;
  if (!r.definir(uf, std::move(versao), stack) || !validar_grupos(grupos, stack)) return {};
  r.grupos_ = std::move(grupos);
  return r;
}

consumo_pessoal consumo_pessoal::from_xml(const xml::element& det, res::stack& stack) {
  consumo_pessoal r;
  if (!r.ler(det, desc_consumo, stack)) return {};
  for (const auto* g : det.find_children("gConsumo")) {
    grupo_consumo c;
    if (!ler_item(*g, c.item_, stack) || !ler_estoque(*g, "qConsumo", "uConsumo", c.estoque_, stack)) return {};
    const auto* ref = g->find_child("DFeReferenciado");
    std::string chave, item;
    std::uint64_t n = 0;
    if (ref == nullptr) return mal_formado(stack, *g, "DFeReferenciado"), consumo_pessoal();
    if (!filho_texto(*ref, "chaveAcesso", chave, stack) || !filho_texto(*ref, "nItem", item, stack)) return {};
    auto k = chave_acesso::from_string(chave);
    if (!k || !ler_numero(item, n) || n < 1 || n > 990)
      return mal_formado(stack, *ref, "chaveAcesso"), consumo_pessoal();
    c.referenciado_.chave_ = k.value();
    c.referenciado_.numero_item_ = static_cast<std::uint16_t>(n);
    r.grupos_.push_back(std::move(c));
  }
  return r;
}

xml::element consumo_pessoal::get_xml() const {
  xml::element det = iniciar(desc_consumo, "1");
  for (const auto& g : grupos_) {
    xml::element e = grupo_item("gConsumo", g.item_);
    e.append_child(estoque(g.estoque_, "qConsumo", "uConsumo"));
    xml::element ref("DFeReferenciado");
    ref.append_child(com_texto("chaveAcesso", g.referenciado_.chave_.to_string()));
    ref.append_child(com_texto("nItem", texto_numero(g.referenciado_.numero_item_)));
    e.append_child(std::move(ref));
    det.append_child(std::move(e));
  }
  return det;
}

// 110001

const char* cancelar_evento::get_tipo_evento(codigo_evento codigo) {
  switch (codigo) {
    case codigo_evento::consumo_pessoal:
      return consumo_pessoal::codigo_evento;
    case codigo_evento::fornecimento_nao_realizado:
      return fornecimento_nao_realizado::codigo_evento;
    case codigo_evento::importacao_alc_zfm:
      return importacao_alc_zfm::codigo_evento;
    case codigo_evento::liberar_credito_presumido:
      return liberar_credito_presumido::codigo_evento;
    case codigo_evento::perda_durante_transporte:
      return perda_durante_transporte::codigo_evento;
    case codigo_evento::atualizar_previsao_entrega:
      return atualizar_previsao_entrega::codigo_evento;
  }
  return nullptr;
}

cancelar_evento cancelar_evento::from_data(estado uf, std::string versao, codigo_evento evento, std::uint64_t protocolo,
                                           res::stack& stack) {
  cancelar_evento r;
  if (!r.definir(uf, std::move(versao), stack)) return {};
  if (get_tipo_evento(evento) == nullptr) {
    invalido(stack, "tpEventoAut", "tipo de evento a cancelar desconhecido");
    return {};
  }
  if (!protocolo_valido(protocolo)) {
    invalido(stack, "nProtEvento", "15 ou 17 dígitos");
    return {};
  }
  r.evento_ = evento;
  r.protocolo_ = protocolo;
  return r;
}

cancelar_evento cancelar_evento::from_xml(const xml::element& det, res::stack& stack) {
  cancelar_evento r;
  std::string tipo, prot;
  if (!r.ler(det, desc_cancelar, stack) || !filho_texto(det, "tpEventoAut", tipo, stack) ||
      !filho_texto(det, "nProtEvento", prot, stack))
    return {};
  bool achou = false;
  for (int i = 0; i <= 5 && !achou; ++i) {
    if (tipo == get_tipo_evento(static_cast<codigo_evento>(i))) {
      r.evento_ = static_cast<codigo_evento>(i);
      achou = true;
    }
  }
  if (!achou) return mal_formado(stack, det, "tpEventoAut"), cancelar_evento();
  if (!ler_numero(prot, r.protocolo_)) return mal_formado(stack, det, "nProtEvento"), cancelar_evento();
  return r;
}

xml::element cancelar_evento::get_xml() const {
  xml::element det = iniciar(desc_cancelar, nullptr);
  det.append_child(com_texto("tpEventoAut", get_tipo_evento(evento_)));
  det.append_child(com_texto("nProtEvento", texto_numero(protocolo_)));
  return det;
}

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
