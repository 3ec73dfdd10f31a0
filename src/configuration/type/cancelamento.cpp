#include "configuration/type/cancelamento.h"

#include <tuple>

#include "configuration/leitores.h"
#include "configuration/leitores_fiscais.h"
#include "velk/configuration/parser/error.h"
#include "velk/core/converter.h"

namespace tovra::configuration::type {

namespace core = velk::core::v6;
namespace json = velk::json::v6;
namespace perr = velk::configuration::v5::parser::error;

namespace {

auto chave(const core::date& d) { return std::make_tuple(d.get_year(), d.get_month(), d.get_day()); }

core::expected<cancelamento::prazo> ler_prazo(const std::string& caminho, const json::value& valor) {
  cancelamento::prazo p;
  auto uf = obter_texto(caminho, "uf", valor);
  if (!uf) return uf.get_error();
  auto ambiente = obter_membro(caminho, "ambiente", valor);
  if (!ambiente) return ambiente.get_error();
  auto amb = converter_ambiente(caminho_membro(caminho, "ambiente"), *ambiente.value());
  if (!amb) return amb.get_error();
  auto minutos = obter_inteiro(caminho, "minutos", valor);
  if (!minutos) return minutos.get_error();
  auto data = obter_texto(caminho, "data_atualizacao", valor);
  if (!data) return data.get_error();
  core::date d;
  if (core::from_text(d, data.value()) != 0)
    return perr::make_invalid_value(caminho_membro(caminho, "data_atualizacao"), perr::invalid_value::bad_text);
  p.set_uf(std::move(uf.value()));
  p.set_ambiente(amb.value());
  p.set_minutos(std::chrono::minutes{minutos.value()});
  p.set_data_atualizacao(d);
  return p;
}

}  // namespace

std::chrono::minutes cancelamento::obter_prazo(const std::string& uf, velk::erp::v10::erfb::ambiente ambiente) const {
  std::chrono::minutes escolhido{0};
  core::date data_escolhida;
  for (const auto& p : prazos_) {
    if (p.get_ambiente() != ambiente) continue;
    const bool proprio = p.get_uf() == uf;
    if (!proprio && p.get_uf() != "BR") continue;
    const auto data = p.get_data_atualizacao();
    const bool toma = escolhido.count() == 0 ||
                      (proprio ? chave(data) >= chave(data_escolhida) : chave(data) > chave(data_escolhida));
    if (toma) {
      escolhido = p.get_minutos();
      data_escolhida = data;
    }
  }
  return escolhido;
}

core::expected<cancelamento> cancelamento::montar(const core::byte_array& bytes) {
  auto lido = ler_documento(bytes, kind::tovra_cancelamento, {1});
  if (!lido) return lido.get_error();
  const json::value& raiz = lido.value().documento.get_value();
  auto membro = obter_membro(caminho_raiz, "prazos", raiz);
  if (!membro) return membro.get_error();
  const std::string caminho = caminho_membro(caminho_raiz, "prazos");
  const json::array* lista = membro.value()->get_array();
  if (lista == nullptr) return perr::make_invalid_value(caminho, perr::invalid_value::wrong_type);
  cancelamento registro;
  registro.prazos_.reserve(lista->size());
  for (std::size_t i = 0; i < lista->size(); ++i) {
    auto p = ler_prazo(caminho_elemento(caminho, i), lista->get(i));
    if (!p) return p.get_error();
    registro.prazos_.push_back(std::move(p.value()));
  }
  registro.carregado_em_ = core::datetime::now(0);
  return registro;
}

}  // namespace tovra::configuration::type
