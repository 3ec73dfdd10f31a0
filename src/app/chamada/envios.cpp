#include "app/chamada/envios.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "app/chamada/contexto.h"
#include "app/chamada/processadores.h"
#include "app/log/categorias.h"
#include "app/status/chamada_result_category.h"
#include "velk/core/converter.h"
#include "velk/log/logger.h"

namespace tovra::app::chamada {

namespace {

std::string minusculas_origem(std::string_view texto) {
  std::string s(texto);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The endpoints the thread's call holds reservations at, one entry per live
// reserva, the latest last.
std::vector<endpoint>& reservadas() noexcept {
  thread_local std::vector<endpoint> pontos;
  return pontos;
}

bool reservada(const endpoint& e) noexcept {
  const auto& r = reservadas();
  return std::find(r.begin(), r.end(), e) != r.end();
}

template <class T>
std::string texto_de(const T& valor) {
  std::string t;
  return velk::core::v6::to_text(valor, t) ? t : std::string();
}

envios_por_endpoint::motivo_recusa& motivo_da_thread() noexcept {
  thread_local envios_por_endpoint::motivo_recusa motivo = envios_por_endpoint::motivo_recusa::endpoint;
  return motivo;
}

// The refusal of a place at `ponto`, which `url` names to the client.
void recusar_lugar(std::string_view url, velk::core::v6::result::stack& s) {
  if (envios_por_endpoint::ultima_recusa() == envios_por_endpoint::motivo_recusa::todos) {
    velk::core::v6::result::push<status::chamada_result_category, 5>(s, envios_chamadas().maximo_todos());
    return;
  }
  velk::core::v6::result::push<status::chamada_result_category, 2>(s, origem_de(url), envios_chamadas().maximo());
}

}  // namespace

std::string origem_de(std::string_view url) {
  const auto separador = url.find("://");
  if (separador == std::string_view::npos) return minusculas_origem(url.substr(0, url.find_first_of("/?#")));
  const std::string esquema = minusculas_origem(url.substr(0, separador));
  std::string_view autoridade = url.substr(separador + 3);
  autoridade = autoridade.substr(0, autoridade.find_first_of("/?#"));
  if (const auto arroba = autoridade.rfind('@'); arroba != std::string_view::npos)
    autoridade = autoridade.substr(arroba + 1);
  std::string_view host = autoridade;
  std::string_view porta;
  if (!autoridade.empty() && autoridade.front() == '[') {
    const auto fecha = autoridade.find(']');
    host = autoridade.substr(0, fecha == std::string_view::npos ? autoridade.size() : fecha + 1);
    if (fecha != std::string_view::npos && fecha + 1 < autoridade.size() && autoridade[fecha + 1] == ':')
      porta = autoridade.substr(fecha + 2);
  } else if (const auto dois_pontos = autoridade.rfind(':'); dois_pontos != std::string_view::npos) {
    host = autoridade.substr(0, dois_pontos);
    porta = autoridade.substr(dois_pontos + 1);
  }
  std::string texto_porta(porta);
  if (texto_porta.empty()) texto_porta = esquema == "https" ? "443" : esquema == "http" ? "80" : "";
  std::string origem = esquema + "://" + minusculas_origem(host);
  if (!texto_porta.empty()) origem += ":" + texto_porta;
  return origem;
}

void envios_por_endpoint::limite_endpoint::escrever(std::size_t recusados) const {
  auto linha = velk::log::v6::warning(tovra::app::log::categoria::dfe_serverservice,
                                      "Limite de {0} envios em andamento atingido no web service {1}: novos envios "
                                      "são recusados até que outros terminem",
                                      static_cast<std::uint64_t>(limite), std::string_view(endereco));
  linha.add_argument("envios_recusados", std::to_string(recusados));
  if (const auto* e = std::get_if<endpoint>(&ponto)) {
    linha.add_argument("uf", std::string(velk::erp::v10::get_sigla(e->estado)));
    linha.add_argument("modelo", std::to_string(velk::erp::v10::erfb::get_codigo_modelo(e->modelo)));
    linha.add_argument("ambiente", texto_de(e->ambiente));
    linha.add_argument("servidor_emissao", texto_de(e->servidor));
  }
  linha << velk::log::v6::flush;
}

void envios_por_endpoint::limite_todos::escrever(std::size_t recusados) const {
  velk::log::v6::warning(tovra::app::log::categoria::dfe_serverservice,
                         "Limite de {0} envios em andamento à receita atingido: novos envios são recusados até que "
                         "outros terminem",
                         static_cast<std::uint64_t>(limite))
          .add_argument("envios_recusados", std::to_string(recusados))
      << velk::log::v6::flush;
}

std::size_t linha_de(const endpoint& e) noexcept {
  std::size_t h = static_cast<std::size_t>(e.estado);
  h = h * 31 + static_cast<std::size_t>(e.modelo);
  h = h * 31 + static_cast<std::size_t>(e.ambiente);
  h = h * 31 + static_cast<std::size_t>(e.servidor);
  return h + 1;
}

envios_por_endpoint::vaga::~vaga() {
  if (dono_ != nullptr) dono_->devolver(ponto_);
}

envios_por_endpoint::envios_por_endpoint(std::size_t maximo, std::size_t maximo_todos) noexcept
    : maximo_(std::max<std::size_t>(maximo, 1)), maximo_todos_(std::max<std::size_t>(maximo_todos, 1)) {}

void envios_por_endpoint::definir_maximo(std::size_t maximo) noexcept {
  std::lock_guard<std::mutex> trava(mutex_);
  maximo_ = std::max<std::size_t>(maximo, 1);
}

void envios_por_endpoint::definir_maximo_todos(std::size_t maximo) noexcept {
  std::lock_guard<std::mutex> trava(mutex_);
  maximo_todos_ = std::max<std::size_t>(maximo, 1);
}

std::size_t envios_por_endpoint::maximo() const noexcept {
  std::lock_guard<std::mutex> trava(mutex_);
  return maximo_;
}

std::size_t envios_por_endpoint::maximo_todos() const noexcept {
  std::lock_guard<std::mutex> trava(mutex_);
  return maximo_todos_;
}

std::size_t envios_por_endpoint::em_andamento(const ponto_envio& ponto) const {
  std::lock_guard<std::mutex> trava(mutex_);
  const auto it = pontos_.find(ponto);
  return it == pontos_.end() ? 0 : it->second.em_andamento;
}

std::size_t envios_por_endpoint::em_andamento() const {
  std::lock_guard<std::mutex> trava(mutex_);
  return em_andamento_todos_;
}

envios_por_endpoint::motivo_recusa envios_por_endpoint::ultima_recusa() noexcept { return motivo_da_thread(); }

std::optional<envios_por_endpoint::vaga> envios_por_endpoint::tomar(const ponto_envio& ponto,
                                                                    std::string_view endereco) {
  // The summary of an endpoint's refusals; none for those of all together.
  aviso_periodico<limite_endpoint>* aviso = nullptr;
  std::size_t limite = 0;
  {
    std::lock_guard<std::mutex> trava(mutex_);
    // The endpoints are never forgotten: the summary stays where it is.
    auto& c = pontos_[ponto];
    // A full endpoint is told first: its own bound is the one to name.
    if (c.em_andamento < maximo_ && em_andamento_todos_ < maximo_todos_) {
      ++c.em_andamento;
      ++em_andamento_todos_;
      return vaga(this, ponto);
    }
    const auto motivo = c.em_andamento < maximo_ ? motivo_recusa::todos : motivo_recusa::endpoint;
    motivo_da_thread() = motivo;
    if (motivo == motivo_recusa::todos) {
      limite = maximo_todos_;
    } else {
      limite = maximo_;
      aviso = &c.aviso;
    }
  }
  if (aviso == nullptr)
    aviso_todos_.contar(limite_todos{limite});
  else
    aviso->contar(limite_endpoint{ponto, std::string(endereco), limite});
  return std::nullopt;
}

void envios_por_endpoint::devolver(const ponto_envio& ponto) noexcept {
  std::lock_guard<std::mutex> trava(mutex_);
  const auto it = pontos_.find(ponto);
  if (it == pontos_.end() || it->second.em_andamento == 0) return;
  --it->second.em_andamento;
  if (em_andamento_todos_ > 0) --em_andamento_todos_;
}

envios_por_endpoint& envios_chamadas() {
  // Never destroyed: a place may still be given back while the process ends.
  static auto* const instancia = new envios_por_endpoint(250);
  return *instancia;
}

reserva::reserva(const endpoint& e, std::optional<envios_por_endpoint::vaga> v) : destino_(e), vaga_(std::move(v)) {
  reservadas().push_back(destino_);
  admitir_chamada(linha_de(destino_));
}

reserva::reserva(reserva&& outra) noexcept
    : destino_(outra.destino_), vaga_(std::move(outra.vaga_)), ativa_(outra.ativa_), presa_(outra.presa_) {
  outra.vaga_.reset();
  outra.ativa_ = false;
}

reserva::~reserva() { soltar(); }

void reserva::soltar() noexcept {
  if (!ativa_ || !presa_) return;
  presa_ = false;
  auto& r = reservadas();
  const auto it = std::find(r.rbegin(), r.rend(), destino_);
  if (it != r.rend()) r.erase(std::next(it).base());
}

void reserva::prender() {
  if (!ativa_ || presa_) return;
  reservadas().push_back(destino_);
  presa_ = true;
  admitir_chamada(linha_de(destino_));
}

std::optional<reserva> reservar(const endpoint& e, std::string_view url, velk::core::v6::result::stack& s) {
  if (!envio_feito() && !cliente_aguardando()) {
    velk::core::v6::result::push<status::chamada_result_category, 3>(s);
    return std::nullopt;
  }
  if (reservada(e)) return reserva(e, std::nullopt);
  auto v = envios_chamadas().tomar(e, origem_de(url));
  if (!v) {
    recusar_lugar(url, s);
    return std::nullopt;
  }
  return reserva(e, std::move(v));
}

bool antes_da_troca(const std::string& url, velk::erp::v10::erfb::nfe::servico::troca_vigiada& troca,
                    velk::core::v6::result::stack& s) {
  if (reservadas().empty()) {
    if (!envio_feito() && !cliente_aguardando()) {
      velk::core::v6::result::push<status::chamada_result_category, 3>(s);
      return false;
    }
    std::string origem = origem_de(url);
    auto v = envios_chamadas().tomar(origem, origem);
    if (!v) {
      recusar_lugar(url, s);
      return false;
    }
    troca.retido = std::make_shared<envios_por_endpoint::vaga>(std::move(*v));
  }
  if (!envio_feito()) {
    troca.prazo_conexao = prazo_do_cliente();
    troca.pode_enviar = [](velk::core::v6::result::stack& p) {
      if (envio_feito() || cliente_aguardando()) return true;
      velk::core::v6::result::push<status::chamada_result_category, 3>(p);
      return false;
    };
  }
  troca.enviado = &marcar_envio;
  troca.envio_anterior = envio_feito();
  return true;
}

}  // namespace tovra::app::chamada
