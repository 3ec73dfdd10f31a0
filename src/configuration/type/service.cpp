#include "configuration/type/service.h"

#include <arpa/inet.h>

#include <algorithm>

#include "configuration/leitores.h"
#include "velk/configuration/parser/error.h"

namespace tovra::configuration::type {

namespace core = velk::core::v6;
namespace json = velk::json::v6;
namespace perr = velk::configuration::v5::parser::error;

namespace {

// More threads than this per server is a configuration mistake, not a load.
constexpr std::uint32_t maximo_threads = 1024;
// Each call in flight holds a thread of its own.
constexpr std::uint32_t maximo_chamadas = 10000;
constexpr std::uint32_t chamadas_padrao = 1000;

core::expected<std::uint32_t> obter_threads(std::string_view pai, std::string_view nome, const json::value& valor) {
  auto threads = obter_inteiro(pai, nome, valor);
  if (!threads) return threads.get_error();
  if (threads.value() == 0 || threads.value() > maximo_threads)
    return perr::make_invalid_value(caminho_membro(pai, nome), perr::invalid_value::bad_number);
  return threads.value();
}

// "opt_endereco": absent means every IPv4 interface; a present one must be a
// dotted-decimal IPv4 address, since it is handed to the socket layer as is.
core::expected<std::string> obter_endereco(std::string_view pai, const json::value& valor) {
  auto membro = obter_membro_opcional(pai, "opt_endereco", valor);
  if (!membro) return membro.get_error();
  if (membro.value() == nullptr) return std::string("0.0.0.0");
  const std::string caminho = caminho_membro(pai, "opt_endereco");
  auto texto = converter_texto(caminho, *membro.value());
  if (!texto) return texto.get_error();
  in_addr endereco{};
  if (::inet_pton(AF_INET, texto.value().c_str(), &endereco) != 1)
    return perr::make_invalid_value(caminho, perr::invalid_value::bad_text);
  return texto.value();
}

core::expected<service::endpoint> obter_endpoint(std::string_view nome, const json::value& raiz) {
  auto membro = obter_membro(caminho_raiz, nome, raiz);
  if (!membro) return membro.get_error();
  const std::string caminho = caminho_membro(caminho_raiz, nome);
  auto porta = obter_porta(caminho, "port", *membro.value());
  if (!porta) return porta.get_error();
  auto threads = obter_threads(caminho, "process_threads", *membro.value());
  if (!threads) return threads.get_error();
  auto endereco = obter_endereco(caminho, *membro.value());
  if (!endereco) return endereco.get_error();
  return service::endpoint{porta.value(), threads.value(), std::move(endereco).value()};
}

// A missing member is no error; a present one must be a number in 0..2^32-1.
core::expected<core::optional<std::uint32_t>> obter_inteiro_opcional(std::string_view pai, std::string_view nome,
                                                                     const json::value& valor) {
  auto membro = obter_membro_opcional(pai, nome, valor);
  if (!membro) return membro.get_error();
  if (membro.value() == nullptr) return core::optional<std::uint32_t>{};
  auto numero = converter_inteiro(caminho_membro(pai, nome), *membro.value());
  if (!numero) return numero.get_error();
  return core::optional<std::uint32_t>{numero.value()};
}

// A present group must be an object; nullptr when absent.
core::expected<const json::value*> obter_grupo(std::string_view pai, std::string_view nome, const json::value& valor) {
  auto membro = obter_membro_opcional(pai, nome, valor);
  if (!membro) return membro.get_error();
  if (membro.value() != nullptr && membro.value()->get_object() == nullptr)
    return perr::make_invalid_value(caminho_membro(pai, nome), perr::invalid_value::wrong_type);
  return membro.value();
}

core::expected<core::optional<service::limites::intervalo>> obter_intervalo(std::string_view pai, std::string_view nome,
                                                                            const json::value& valor) {
  auto grupo = obter_grupo(pai, nome, valor);
  if (!grupo) return grupo.get_error();
  if (grupo.value() == nullptr) return core::optional<service::limites::intervalo>{};
  const std::string caminho = caminho_membro(pai, nome);
  auto idade = obter_inteiro_opcional(caminho, "opt_max_age_data_emissao_in_months", *grupo.value());
  if (!idade) return idade.get_error();
  auto intervalo = obter_inteiro_opcional(caminho, "opt_max_interval_data_emissao_in_days", *grupo.value());
  if (!intervalo) return intervalo.get_error();
  service::limites::intervalo resultado;
  resultado.set_opt_max_age_data_emissao_in_months(idade.value());
  resultado.set_opt_max_interval_data_emissao_in_days(intervalo.value());
  return core::optional<service::limites::intervalo>{resultado};
}

core::expected<core::optional<service::limites::idade>> obter_idade(std::string_view pai, std::string_view nome,
                                                                    const json::value& valor) {
  auto grupo = obter_grupo(pai, nome, valor);
  if (!grupo) return grupo.get_error();
  if (grupo.value() == nullptr) return core::optional<service::limites::idade>{};
  auto idade = obter_inteiro_opcional(caminho_membro(pai, nome), "opt_max_age_data_emissao_in_months", *grupo.value());
  if (!idade) return idade.get_error();
  service::limites::idade resultado;
  resultado.set_opt_max_age_data_emissao_in_months(idade.value());
  return core::optional<service::limites::idade>{resultado};
}

core::expected<core::optional<service::limites>> obter_limites(const json::value& raiz) {
  auto grupo = obter_grupo(caminho_raiz, "opt_limites", raiz);
  if (!grupo) return grupo.get_error();
  if (grupo.value() == nullptr) return core::optional<service::limites>{};
  const std::string caminho = caminho_membro(caminho_raiz, "opt_limites");
  auto consulta = obter_intervalo(caminho, "opt_consulta_filtros", *grupo.value());
  if (!consulta) return consulta.get_error();
  auto download = obter_intervalo(caminho, "opt_download_xml", *grupo.value());
  if (!download) return download.get_error();
  auto importacao = obter_idade(caminho, "opt_importacao_xml", *grupo.value());
  if (!importacao) return importacao.get_error();
  service::limites limites;
  limites.set_opt_consulta_filtros(consulta.value());
  limites.set_opt_download_xml(download.value());
  limites.set_opt_importacao_xml(importacao.value());
  return core::optional<service::limites>{limites};
}

// The three numbers shared by versions 2 and 3, then the limits.
core::expected<void> ler_tempos_e_limites(const json::value& raiz, service& registro) {
  auto nfce = obter_inteiro(caminho_raiz, "timeout_receita_nfce_ms", raiz);
  if (!nfce) return nfce.get_error();
  auto nfe = obter_inteiro(caminho_raiz, "timeout_receita_nfe_ms", raiz);
  if (!nfe) return nfe.get_error();
  auto standby = obter_inteiro(caminho_raiz, "duracao_standby_minutos", raiz);
  if (!standby) return standby.get_error();
  auto limites = obter_limites(raiz);
  if (!limites) return limites.get_error();
  registro.set_timeout_receita_nfce_ms(nfce.value());
  registro.set_timeout_receita_nfe_ms(nfe.value());
  registro.set_duracao_standby_minutos(standby.value());
  registro.set_opt_limites(limites.value());
  return {};
}

// A missing member reads as false; a present one must be a boolean.
core::expected<bool> obter_booleano_opcional(std::string_view nome, const json::value& raiz) {
  auto membro = obter_membro_opcional(caminho_raiz, nome, raiz);
  if (!membro) return membro.get_error();
  if (membro.value() == nullptr) return false;
  const json::boolean* b = membro.value()->get_boolean();
  if (b == nullptr) return tipo_errado(caminho_membro(caminho_raiz, nome));
  return b->get_bool();
}

// An optional member in minimo..maximo; absent gives `padrao`.
core::expected<std::uint32_t> obter_no_intervalo(std::string_view nome, std::uint32_t minimo, std::uint32_t maximo,
                                                 std::uint32_t padrao, const json::value& raiz) {
  auto valor = obter_inteiro_opcional(caminho_raiz, nome, raiz);
  if (!valor) return valor.get_error();
  if (!valor.value().has_value()) return padrao;
  if (*valor.value() < minimo || *valor.value() > maximo)
    return perr::make_invalid_value(caminho_membro(caminho_raiz, nome), perr::invalid_value::bad_number);
  return *valor.value();
}

// "opt_validade_reivindicacao_segundos" in 1..3600: a claim that lapses at
// once would hand a job out again while its first answer is on its way.
core::expected<std::uint32_t> obter_validade_reivindicacao(const json::value& raiz) {
  return obter_no_intervalo("opt_validade_reivindicacao_segundos", 1, 3600, service::validade_reivindicacao_padrao,
                            raiz);
}

// "opt_timeout_conexao_receita_ms" in 100..60000: a connect bound shorter
// than a round trip to a distant state would refuse every new connection.
core::expected<std::uint32_t> obter_timeout_conexao(const json::value& raiz) {
  return obter_no_intervalo("opt_timeout_conexao_receita_ms", 100, 60000, service::timeout_conexao_receita_padrao,
                            raiz);
}

// A missing member is absent; a present one must be a number in 1..maximo_chamadas.
core::expected<core::optional<std::uint32_t>> obter_limite_opcional(std::string_view nome, const json::value& raiz) {
  auto numero = obter_inteiro_opcional(caminho_raiz, nome, raiz);
  if (!numero) return numero.get_error();
  if (numero.value().has_value() && (*numero.value() == 0 || *numero.value() > maximo_chamadas))
    return perr::make_invalid_value(caminho_membro(caminho_raiz, nome), perr::invalid_value::bad_number);
  return numero.value();
}

json::value como_numero(std::uint64_t v) {
  json::number n;
  n.set_unsigned(v);
  return json::value{n};
}

json::object gerar_endpoint(const service::endpoint& e) {
  json::object o;
  o.set_value("port", como_numero(e.port()));
  o.set_value("process_threads", como_numero(e.process_threads()));
  if (e.opt_endereco() != "0.0.0.0") o.set_value("opt_endereco", como_texto(e.opt_endereco()));
  return o;
}

void gerar_opcional(json::object& o, std::string_view nome, const core::optional<std::uint32_t>& v) {
  if (v.has_value()) o.set_value(nome, como_numero(*v));
}

}  // namespace

std::uint32_t service::max_chamadas_em_andamento() const noexcept { return max_chamadas_.value_or(chamadas_padrao); }

std::uint32_t service::max_envios_por_web_service() const noexcept {
  const std::uint32_t chamadas = max_chamadas_em_andamento();
  const std::uint32_t por_endpoint =
      max_envios_.has_value() ? std::min(*max_envios_, chamadas) : std::max<std::uint32_t>(chamadas / 4, 1);
  return std::min(por_endpoint, max_envios_em_andamento());
}

std::uint32_t service::max_envios_em_andamento() const noexcept {
  const std::uint32_t chamadas = max_chamadas_em_andamento();
  if (max_envios_todos_.has_value()) return std::min(*max_envios_todos_, chamadas);
  return std::max<std::uint32_t>(chamadas - chamadas / 10, 1);
}

core::expected<service> service::montar(const core::byte_array& bytes) {
  auto lido = ler_documento(bytes, kind::tovra_service, {1, 2, 3});
  if (!lido) return lido.get_error();
  const json::value& raiz = lido.value().documento.get_value();
  service registro;
  auto entrega = obter_booleano_opcional("opt_obter_certificado", raiz);
  if (!entrega) return entrega.get_error();
  registro.opt_obter_certificado_ = entrega.value();
  auto validade = obter_validade_reivindicacao(raiz);
  if (!validade) return validade.get_error();
  registro.validade_reivindicacao_segundos_ = validade.value();
  auto conexao = obter_timeout_conexao(raiz);
  if (!conexao) return conexao.get_error();
  registro.timeout_conexao_receita_ms_ = conexao.value();
  auto chamadas = obter_limite_opcional("opt_max_chamadas_em_andamento", raiz);
  if (!chamadas) return chamadas.get_error();
  registro.max_chamadas_ = chamadas.value();
  auto envios = obter_limite_opcional("opt_max_envios_por_web_service", raiz);
  if (!envios) return envios.get_error();
  registro.max_envios_ = envios.value();
  auto envios_todos = obter_limite_opcional("opt_max_envios_em_andamento", raiz);
  if (!envios_todos) return envios_todos.get_error();
  registro.max_envios_todos_ = envios_todos.value();
  if (lido.value().versao == 3) {
    auto grpc = obter_endpoint("grpc", raiz);
    if (!grpc) return grpc.get_error();
    auto old_grpc = obter_endpoint("old_grpc", raiz);
    if (!old_grpc) return old_grpc.get_error();
    auto kanten = obter_endpoint("kanten", raiz);
    if (!kanten) return kanten.get_error();
    registro.grpc_ = grpc.value();
    registro.old_grpc_ = old_grpc.value();
    registro.kanten_ = kanten.value();
    auto resto = ler_tempos_e_limites(raiz, registro);
    if (!resto) return resto.get_error();
    return registro;
  }
  auto grpc_port = obter_porta(caminho_raiz, "grpc_port", raiz);
  if (!grpc_port) return grpc_port.get_error();
  auto kanten_port = obter_porta(caminho_raiz, "kanten_port", raiz);
  if (!kanten_port) return kanten_port.get_error();
  registro.old_grpc_ = endpoint{grpc_port.value(), 10};
  if (lido.value().versao == 1) {
    registro.kanten_ = endpoint{kanten_port.value(), 16};
    return registro;
  }
  auto threads = obter_threads(caminho_raiz, "process_threads", raiz);
  if (!threads) return threads.get_error();
  registro.kanten_ = endpoint{kanten_port.value(), threads.value()};
  auto resto = ler_tempos_e_limites(raiz, registro);
  if (!resto) return resto.get_error();
  return registro;
}

core::expected<core::byte_array> service::gerar(const service& registro) {
  auto inicio = iniciar_objeto(3, kind::tovra_service);
  if (!inicio) return inicio.get_error();
  json::object& raiz = inicio.value();
  raiz.set_value("old_grpc", json::value{gerar_endpoint(registro.old_grpc_)});
  raiz.set_value("grpc", json::value{gerar_endpoint(registro.grpc_)});
  raiz.set_value("kanten", json::value{gerar_endpoint(registro.kanten_)});
  raiz.set_value("timeout_receita_nfce_ms", como_numero(registro.timeout_receita_nfce_ms_));
  raiz.set_value("timeout_receita_nfe_ms", como_numero(registro.timeout_receita_nfe_ms_));
  raiz.set_value("duracao_standby_minutos", como_numero(registro.duracao_standby_minutos_));
  if (registro.opt_obter_certificado_) raiz.set_value("opt_obter_certificado", como_booleano(true));
  if (registro.validade_reivindicacao_segundos_ != validade_reivindicacao_padrao)
    raiz.set_value("opt_validade_reivindicacao_segundos", como_numero(registro.validade_reivindicacao_segundos_));
  if (registro.timeout_conexao_receita_ms_ != timeout_conexao_receita_padrao)
    raiz.set_value("opt_timeout_conexao_receita_ms", como_numero(registro.timeout_conexao_receita_ms_));
  gerar_opcional(raiz, "opt_max_chamadas_em_andamento", registro.max_chamadas_);
  gerar_opcional(raiz, "opt_max_envios_por_web_service", registro.max_envios_);
  gerar_opcional(raiz, "opt_max_envios_em_andamento", registro.max_envios_todos_);
  if (registro.opt_limites_.has_value()) {
    const limites& l = *registro.opt_limites_;
    json::object o;
    if (auto g = l.opt_consulta_filtros(); g.has_value()) {
      json::object go;
      gerar_opcional(go, "opt_max_age_data_emissao_in_months", g->opt_max_age_data_emissao_in_months());
      gerar_opcional(go, "opt_max_interval_data_emissao_in_days", g->opt_max_interval_data_emissao_in_days());
      o.set_value("opt_consulta_filtros", json::value{std::move(go)});
    }
    if (auto g = l.opt_download_xml(); g.has_value()) {
      json::object go;
      gerar_opcional(go, "opt_max_age_data_emissao_in_months", g->opt_max_age_data_emissao_in_months());
      gerar_opcional(go, "opt_max_interval_data_emissao_in_days", g->opt_max_interval_data_emissao_in_days());
      o.set_value("opt_download_xml", json::value{std::move(go)});
    }
    if (auto g = l.opt_importacao_xml(); g.has_value()) {
      json::object go;
      gerar_opcional(go, "opt_max_age_data_emissao_in_months", g->opt_max_age_data_emissao_in_months());
      o.set_value("opt_importacao_xml", json::value{std::move(go)});
    }
    raiz.set_value("opt_limites", json::value{std::move(o)});
  }
  return salvar(std::move(raiz));
}

}  // namespace tovra::configuration::type
