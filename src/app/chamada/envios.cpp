#include "app/chamada/envios.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "app/chamada/contexto.h"
#include "app/log/categorias.h"
#include "app/status/chamada_result_category.h"
#include "velk/log/logger.h"

namespace tovra::app::chamada {

namespace {

constexpr std::chrono::seconds pausa_aviso_envios(10);

std::string minusculas_origem(std::string_view texto) {
  std::string s(texto);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The origins the thread's call holds places at, one entry per reserva.
std::vector<std::string>& reservadas() noexcept {
  thread_local std::vector<std::string> origens;
  return origens;
}

bool reservada(const std::string& origem) noexcept {
  const auto& r = reservadas();
  return std::find(r.begin(), r.end(), origem) != r.end();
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

envios_por_origem::vaga::~vaga() {
  if (dono_ != nullptr) dono_->devolver(origem_);
}

envios_por_origem::envios_por_origem(std::size_t maximo) noexcept : maximo_(std::max<std::size_t>(maximo, 1)) {}

void envios_por_origem::definir_maximo(std::size_t maximo) noexcept {
  std::lock_guard<std::mutex> trava(mutex_);
  maximo_ = std::max<std::size_t>(maximo, 1);
}

std::size_t envios_por_origem::maximo() const noexcept {
  std::lock_guard<std::mutex> trava(mutex_);
  return maximo_;
}

std::size_t envios_por_origem::em_andamento(const std::string& origem) const {
  std::lock_guard<std::mutex> trava(mutex_);
  const auto it = origens_.find(origem);
  return it == origens_.end() ? 0 : it->second.em_andamento;
}

std::optional<envios_por_origem::vaga> envios_por_origem::tomar(const std::string& origem) {
  std::size_t recusados = 0;
  std::size_t limite = 0;
  {
    std::lock_guard<std::mutex> trava(mutex_);
    auto& c = origens_[origem];
    if (c.em_andamento < maximo_) {
      ++c.em_andamento;
      return vaga(this, origem);
    }
    ++c.recusados;
    const auto agora = std::chrono::steady_clock::now();
    if (c.ultimo_aviso && agora - *c.ultimo_aviso < pausa_aviso_envios) return std::nullopt;
    c.ultimo_aviso = agora;
    recusados = c.recusados;
    c.recusados = 0;
    limite = maximo_;
  }
  velk::log::v6::warning(tovra::app::log::categoria::dfe_serverservice,
                         "Limite de {0} envios em andamento atingido no web service {1}: novos envios são recusados "
                         "até que outros terminem",
                         static_cast<std::uint64_t>(limite), origem)
          .add_argument("envios_recusados", std::to_string(recusados))
      << velk::log::v6::flush;
  return std::nullopt;
}

void envios_por_origem::devolver(const std::string& origem) noexcept {
  std::lock_guard<std::mutex> trava(mutex_);
  const auto it = origens_.find(origem);
  if (it != origens_.end() && it->second.em_andamento > 0) --it->second.em_andamento;
}

envios_por_origem& envios_chamadas() {
  // Never destroyed: a place may still be given back while the process ends.
  static auto* const instancia = new envios_por_origem(250);
  return *instancia;
}

reserva::reserva(std::string origem, std::optional<envios_por_origem::vaga> v)
    : origem_(std::move(origem)), vaga_(std::move(v)) {
  if (vaga_) reservadas().push_back(origem_);
}

reserva::reserva(reserva&& outra) noexcept : origem_(outra.origem_), vaga_(std::move(outra.vaga_)) {
  outra.vaga_.reset();
}

reserva::~reserva() {
  if (!vaga_) return;
  auto& r = reservadas();
  const auto it = std::find(r.rbegin(), r.rend(), origem_);
  if (it != r.rend()) r.erase(std::next(it).base());
}

std::optional<reserva> reservar(std::string_view url, velk::core::v6::result::stack& s) {
  if (!envio_feito() && !cliente_aguardando()) {
    velk::core::v6::result::push<status::chamada_result_category, 3>(s);
    return std::nullopt;
  }
  std::string origem = origem_de(url);
  if (reservada(origem)) return reserva(std::move(origem), std::nullopt);
  auto& envios = envios_chamadas();
  auto v = envios.tomar(origem);
  if (!v) {
    velk::core::v6::result::push<status::chamada_result_category, 2>(s, origem, envios.maximo());
    return std::nullopt;
  }
  return reserva(std::move(origem), std::move(v));
}

bool antes_da_troca(const std::string& url, std::shared_ptr<void>& retida, velk::core::v6::result::stack& s) {
  const std::string origem = origem_de(url);
  if (!reservada(origem)) {
    if (!envio_feito() && !cliente_aguardando()) {
      velk::core::v6::result::push<status::chamada_result_category, 3>(s);
      return false;
    }
    auto& envios = envios_chamadas();
    auto v = envios.tomar(origem);
    if (!v) {
      velk::core::v6::result::push<status::chamada_result_category, 2>(s, origem, envios.maximo());
      return false;
    }
    retida = std::make_shared<envios_por_origem::vaga>(std::move(*v));
  }
  marcar_envio();
  return true;
}

}  // namespace tovra::app::chamada
