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

// The longest a refusal is held for its turn when a place may wake it: a
// call woken for its turn has its hold in its time, and this keeps it within
// what an admitted call may take beyond its exchange.
constexpr std::chrono::milliseconds na_vez{75};

// The longest a refusal is held only to space its client's next attempt.
constexpr std::chrono::milliseconds espaco_maximo{5000};

// The running average the door keeps of a time, each new one weighing an
// eighth; the first is taken as it is.
std::chrono::steady_clock::duration media(std::chrono::steady_clock::duration media,
                                          std::chrono::steady_clock::duration nova) noexcept {
  return media <= std::chrono::steady_clock::duration::zero() ? nova : (media * 7 + nova) / 8;
}

documento& documento_da_thread() noexcept {
  thread_local documento doc = 0;
  return doc;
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

documento documento_de(std::string_view chave, std::uint64_t empresa) noexcept {
  // FNV-1a over the key and the company's number: two documents that meet
  // in it would only share one turn.
  std::uint64_t h = 14695981039346656037ull;
  const auto somar = [&h](unsigned char c) {
    h ^= c;
    h *= 1099511628211ull;
  };
  for (const char c : chave) somar(static_cast<unsigned char>(c));
  for (int i = 0; i < 8; ++i) somar(static_cast<unsigned char>(empresa >> (8 * i)));
  return h == 0 ? 1 : h;
}

std::size_t linha_de(const endpoint& e) noexcept {
  std::size_t h = static_cast<std::size_t>(e.estado);
  h = h * 31 + static_cast<std::size_t>(e.modelo);
  h = h * 31 + static_cast<std::size_t>(e.ambiente);
  h = h * 31 + static_cast<std::size_t>(e.servidor);
  return h + 1;
}

envios_por_endpoint::vaga::~vaga() {
  if (dono_ != nullptr) dono_->devolver(ponto_, tomada_);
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

documento envios_por_endpoint::documento_recusado() noexcept { return documento_da_thread(); }

void esquecer_documento_recusado() noexcept { documento_da_thread() = 0; }

void envios_por_endpoint::definir_espera(std::chrono::milliseconds reserva, std::chrono::milliseconds esquecimento,
                                         std::size_t documentos) noexcept {
  std::lock_guard<std::mutex> trava(mutex_);
  reserva_ = reserva;
  esquecimento_ = esquecimento;
  maximo_documentos_ = documentos;
}

std::size_t envios_por_endpoint::aguardando(const ponto_envio& ponto) const {
  std::lock_guard<std::mutex> trava(mutex_);
  const auto it = pontos_.find(ponto);
  return it == pontos_.end() ? 0 : it->second.fila.size() + it->second.guardadas.size();
}

std::size_t envios_por_endpoint::guardadas(const ponto_envio& ponto) const {
  std::lock_guard<std::mutex> trava(mutex_);
  const auto it = pontos_.find(ponto);
  return it == pontos_.end() ? 0 : it->second.guardadas.size();
}

void envios_por_endpoint::despertares::operator()() const noexcept {
  for (std::size_t i = 0; i < n; ++i)
    if (d[i].acordar != nullptr) d[i].acordar(d[i].alvo);
}

void envios_por_endpoint::esquecer(std::unordered_map<documento, aguardado>::iterator it) noexcept {
  auto& a = it->second;
  if (a.guardada)
    a.ponto->guardadas.erase({*a.guardada, it->first});
  else if (a.na_fila)
    a.ponto->fila.erase({a.primeira, it->first});
  if (a.longe) a.ponto->fora.erase({a.primeira, it->first});
  if (a.retida) a.ponto->retidas.erase({a.primeira, it->first});
  vistos_.erase({a.vista, it->first});
  if (a.ponto->lembrados > 0) --a.ponto->lembrados;
  documentos_.erase(it);
}

void envios_por_endpoint::enfileirar(aguardado& a, documento doc) {
  if (a.na_fila || a.guardada) return;
  a.ponto->fila.emplace(a.primeira, doc);
  a.na_fila = true;
}

void envios_por_endpoint::lembrar(contagem& c, documento doc, relogio::time_point agora) {
  auto it = documentos_.find(doc);
  if (it == documentos_.end()) {
    if (documentos_.size() >= maximo_documentos_) return;
    it = documentos_.emplace(doc, aguardado{&c, agora, agora, std::nullopt, {}}).first;
    it->second.respondida = agora;
    try {
      // Its entry of the held or the away, made now: moving it later needs
      // no memory.
      std::set<marca> um{{agora, doc}};
      it->second.no = um.extract(um.begin());
      std::set<marca> outro{{agora, doc}};
      it->second.no_retida = outro.extract(outro.begin());
      vistos_.emplace(agora, doc);
    } catch (...) {
      documentos_.erase(it);
      throw;
    }
    ++c.lembrados;
  } else {
    // Sent again: it waits in line from its first refusal.
    if (it->second.ponto == &c) enfileirar(it->second, doc);
    it->second.volta = agora - it->second.respondida;
    if (it->second.ponto == &c) {
      const auto volta = it->second.volta;
      if (c.volta_usual > relogio::duration::zero()) {
        // From nothing: a first difference weighs an eighth, as any other.
        const auto desvio = volta > c.volta_usual ? volta - c.volta_usual : c.volta_usual - volta;
        c.desvio_volta = (c.desvio_volta * 7 + desvio) / 8;
      }
      c.volta_usual = media(c.volta_usual, volta);
    }
    it->second.respondida = agora;
    it->second.espacada = false;
    it->second.acordavel_ate = relogio::time_point::max();
    // The node moves, so that a document seen again needs no memory.
    auto no = vistos_.extract({it->second.vista, doc});
    it->second.vista = agora;
    if (!no.empty()) {
      no.value().first = agora;
      vistos_.insert(std::move(no));
    }
  }
  documento_da_thread() = doc;
}

void envios_por_endpoint::vencer(contagem& c, relogio::time_point agora) noexcept {
  while (!c.guardadas.empty() && c.guardadas.begin()->first <= agora) {
    const auto it = documentos_.find(c.guardadas.begin()->second);
    if (it == documentos_.end()) {
      c.guardadas.erase(c.guardadas.begin());
      continue;
    }
    auto& a = it->second;
    soltar_fora(c, a, it->first);
    auto no = c.guardadas.extract(c.guardadas.begin());
    a.guardada.reset();
    // The first lapse leaves it first in line (its client may be slow to
    // come back); the second takes it out of line until it is sent again,
    // when it is back in line from its first refusal: a slow client keeps
    // its document's turn, not a place idle. The node moves: no memory
    // needed.
    if (a.vencida) {
      a.vencida = false;
      continue;
    }
    a.vencida = true;
    no.value().first = a.primeira;
    c.fila.insert(std::move(no));
    a.na_fila = true;
  }
  while (!vistos_.empty() && vistos_.begin()->first + esquecimento_ <= agora) {
    const auto it = documentos_.find(vistos_.begin()->second);
    if (it == documentos_.end()) {
      vistos_.erase(vistos_.begin());
      continue;
    }
    esquecer(it);
  }
}

void envios_por_endpoint::soltar_fora(contagem& c, aguardado& a, documento doc) noexcept {
  if (!a.longe) return;
  a.no = c.fora.extract({a.primeira, doc});
  a.longe = false;
}

envios_por_endpoint::relogio::duration envios_por_endpoint::reserva_fora(const aguardado& a,
                                                                         relogio::time_point agora) const noexcept {
  // Its client came back after `volta` the time before: the place waits
  // for it until then and half as long again, at least a moment (a busy
  // client's threads wait for a processor too), never longer than a place
  // waits for a refusal woken for it. Late, it stays first in line once.
  constexpr relogio::duration piso = std::chrono::milliseconds(25);
  const relogio::duration reserva = reserva_;
  if (a.volta <= relogio::duration::zero()) return reserva;
  const auto ate_voltar = std::max(relogio::duration::zero(), a.respondida + a.volta - agora);
  return std::min(reserva, ate_voltar + std::max(piso, a.volta / 2));
}

void envios_por_endpoint::reter(contagem& c, aguardado& a, documento doc) noexcept {
  if (a.retida) return;
  a.retida = true;
  if (a.no_retida.empty()) return;
  a.no_retida.value() = {a.primeira, doc};
  c.retidas.insert(std::move(a.no_retida));
}

void envios_por_endpoint::soltar_retida(contagem& c, aguardado& a, documento doc) noexcept {
  if (!a.retida) return;
  a.retida = false;
  auto no = c.retidas.extract({a.primeira, doc});
  if (!no.empty()) a.no_retida = std::move(no);
}

std::size_t envios_por_endpoint::a_frente_maximo() const noexcept {
  return std::min<std::size_t>(maximo_, retidas_a_frente);
}

bool envios_por_endpoint::volta_logo(const aguardado& a) noexcept {
  return a.volta > relogio::duration::zero() && a.volta <= volta_breve;
}

void envios_por_endpoint::acordaveis(contagem& c, relogio::time_point agora) noexcept {
  while (!c.retidas.empty()) {
    const documento doc = c.retidas.begin()->second;
    const auto it = documentos_.find(doc);
    if (it != documentos_.end() && it->second.acordavel_ate >= agora) return;
    if (it == documentos_.end()) {
      c.retidas.erase(c.retidas.begin());
      continue;
    }
    soltar_retida(c, it->second, doc);
    it->second.espacada = true;
  }
}

std::set<envios_por_endpoint::marca>::iterator envios_por_endpoint::primeiro_presente(contagem& c) noexcept {
  // The first held refusal is found at once; a document whose client comes
  // back within moments is looked for ahead of it, among the first few in
  // line only: those away longer are many when their clients call again
  // seconds apart, and each place would otherwise look at them all.
  constexpr std::size_t olhar_ate = 64;
  acordaveis(c, relogio::now());
  const auto retida = c.retidas.empty() ? c.fila.end() : c.fila.find(*c.retidas.begin());
  std::size_t olhados = 0;
  for (auto f = c.fila.begin(); f != c.fila.end() && f != retida && olhados < olhar_ate; ++olhados) {
    const auto it = documentos_.find(f->second);
    if (it == documentos_.end()) {
      f = c.fila.erase(f);
      continue;
    }
    if (it->second.retida || volta_logo(it->second)) return f;
    ++f;
  }
  return retida;
}

namespace {

// The first time from `t` on when a place in flight, taken at `tomada` and
// held `duracao` each time, then taken again at once, frees. Seen `agora`,
// one held longer than usual frees any moment.
std::chrono::steady_clock::time_point devolucao_apos(std::chrono::steady_clock::time_point tomada,
                                                     std::chrono::steady_clock::duration duracao,
                                                     std::chrono::steady_clock::time_point agora,
                                                     std::chrono::steady_clock::time_point t) noexcept {
  auto f = std::max(tomada + duracao, agora);
  if (f < t) f += ((t - f) / duracao + 1) * duracao;
  return f;
}

// How long before a place is expected to free a client is to be back: its
// threads and the network take a few milliseconds more or less.
constexpr std::chrono::milliseconds antes_da_vaga{25};

}  // namespace

std::size_t envios_por_endpoint::devolucoes_ate(const contagem& c, relogio::time_point agora,
                                                relogio::time_point ate) noexcept {
  if (c.duracao <= relogio::duration::zero()) return c.tomadas.size();
  std::size_t n = 0;
  for (const auto tomada : c.tomadas)
    if (devolucao_apos(tomada, c.duracao, agora, agora) <= ate) ++n;
  return n;
}

envios_por_endpoint::relogio::duration envios_por_endpoint::fora_esperado(const contagem& c,
                                                                          const aguardado& a) noexcept {
  constexpr std::chrono::milliseconds incerteza{50};
  if (c.desvio_volta > incerteza) return relogio::duration::zero();
  return a.volta > relogio::duration::zero() ? a.volta : c.volta_usual;
}

std::optional<std::chrono::milliseconds> envios_por_endpoint::alinhar(contagem& c, aguardado& a,
                                                                      relogio::time_point agora,
                                                                      std::chrono::milliseconds espaco) noexcept {
  // The stretches ahead are looked at `trechos` at a time: in each, the
  // places expected to free are counted, and the client is told to be
  // back before the first one that fewer clients were told to be back for.
  constexpr relogio::duration grao = std::chrono::milliseconds(10);
  constexpr std::size_t trechos = 128;
  // Places held less than a stretch free in every one.
  const auto fora = fora_esperado(c, a);
  if (fora <= relogio::duration::zero() || c.duracao < grao || c.tomadas.empty()) return std::nullopt;
  const auto volta = agora + espaco + fora;
  for (auto inicio = volta + antes_da_vaga; inicio - antes_da_vaga - fora - agora <= espaco_maximo;
       inicio += grao * static_cast<relogio::rep>(trechos)) {
    std::array<std::uint32_t, trechos> vagas{};
    const auto fim = inicio + grao * static_cast<relogio::rep>(trechos);
    for (const auto tomada : c.tomadas)
      for (auto f = devolucao_apos(tomada, c.duracao, agora, inicio); f < fim; f += c.duracao)
        ++vagas[static_cast<std::size_t>((f - inicio) / grao)];
    for (std::size_t k = 0; k < trechos; ++k) {
      if (vagas[k] == 0) continue;
      const auto quando = inicio + grao * static_cast<relogio::rep>(k);
      const auto hold = std::chrono::ceil<std::chrono::milliseconds>(quando - antes_da_vaga - fora - agora);
      if (hold > espaco_maximo) return std::nullopt;
      const std::int64_t trecho = quando.time_since_epoch() / grao;
      auto& m = c.marcadas[static_cast<std::size_t>(trecho) % c.marcadas.size()];
      if (m.trecho != trecho) m = {trecho, 0};
      if (m.clientes >= vagas[k]) continue;
      ++m.clientes;
      a.trecho = trecho;
      return std::max(hold, espaco);
    }
  }
  return std::nullopt;
}

std::size_t envios_por_endpoint::presentes_a_frente(const contagem& c, const aguardado& a,
                                                    documento doc) const noexcept {
  const marca minha{a.primeira, doc};
  const std::size_t limite = a_frente_maximo();
  std::size_t n = 0;
  const auto agora = relogio::now();
  for (auto r = c.retidas.begin(); r != c.retidas.end() && *r < minha && n < limite; ++r) {
    const auto it = documentos_.find(r->second);
    if (it == documentos_.end() || it->second.acordavel_ate >= agora) ++n;
  }
  std::size_t olhados = 0;
  for (auto f = c.fila.begin(); f != c.fila.end() && *f < minha && n < limite && olhados < limite; ++f, ++olhados) {
    const auto it = documentos_.find(f->second);
    if (it != documentos_.end() && !it->second.retida && volta_logo(it->second)) ++n;
  }
  return n;
}

void envios_por_endpoint::repartir(contagem& c, relogio::time_point agora, despertares& acordar) noexcept {
  while (c.em_andamento + c.guardadas.size() < maximo_ && !c.fila.empty()) {
    // The place is the first in line's who is here: a held refusal takes
    // it at once, one whose client comes back within moments leaves it
    // idle until then. One away longer keeps its turn for when it is back,
    // and no place; none being here, the place is whoever comes first.
    const auto primeiro = primeiro_presente(c);
    if (primeiro == c.fila.end()) return;
    const documento doc = primeiro->second;
    const auto it = documentos_.find(doc);
    if (it == documentos_.end()) {
      c.fila.erase(primeiro);
      continue;
    }
    auto& a = it->second;
    // A held refusal that could not be woken now would wait out its pace
    // while its place is kept: the rest waits for the next call or place.
    if (a.retida && acordar.n == despertares::maximo) return;
    auto no = c.fila.extract(primeiro);
    a.na_fila = false;
    const bool retida = a.retida;
    soltar_retida(c, a, doc);
    a.guardada = agora + (retida ? relogio::duration(reserva_) : reserva_fora(a, agora));
    c.servida = a.primeira;
    no.value().first = *a.guardada;
    c.guardadas.insert(std::move(no));
    if (retida) {
      acordar.d[acordar.n++] = std::exchange(a.despertar, {});
    } else if (!a.no.empty()) {
      a.no.value() = {a.primeira, doc};
      c.fora.insert(std::move(a.no));
      a.longe = true;
    }
  }
}

std::optional<envios_por_endpoint::vaga> envios_por_endpoint::tomar(const ponto_envio& ponto, std::string_view endereco,
                                                                    documento doc) {
  // The summary of an endpoint's refusals; none for those of all together.
  aviso_periodico<limite_endpoint>* aviso = nullptr;
  std::size_t limite = 0;
  despertares acordar;
  documento_da_thread() = 0;
  {
    std::unique_lock<std::mutex> trava(mutex_);
    const auto agora = relogio::now();
    auto& c = pontos_[ponto];
    vencer(c, agora);
    repartir(c, agora, acordar);
    const auto meu = doc == 0 ? documentos_.end() : documentos_.find(doc);
    const bool guardada = meu != documentos_.end() && meu->second.guardada && meu->second.ponto == &c;
    // A full endpoint is told first: its own bound is the one to name. A
    // place kept for another document is not free.
    const bool livre = guardada || c.em_andamento + c.guardadas.size() < maximo_;
    // Room for the time the place is taken, before anything changes.
    if (c.tomadas.capacity() <= c.em_andamento) c.tomadas.reserve(std::max(maximo_, c.em_andamento + 1));
    if (livre && em_andamento_todos_ < maximo_todos_) {
      if (meu != documentos_.end() && meu->second.ponto == &c) {
        // Its client here, the place it was told to be back for is another's.
        if (const auto t = meu->second.trecho; t >= 0) {
          auto& m = c.marcadas[static_cast<std::size_t>(t) % c.marcadas.size()];
          if (m.trecho == t && m.clientes > 0) --m.clientes;
        }
        esquecer(meu);
      }
      ++c.em_andamento;
      ++em_andamento_todos_;
      c.tomadas.push_back(agora);
      trava.unlock();
      acordar();
      return vaga(this, ponto, agora);
    }
    const auto motivo = livre ? motivo_recusa::todos : motivo_recusa::endpoint;
    motivo_da_thread() = motivo;
    if (motivo == motivo_recusa::endpoint && doc != 0) {
      try {
        lembrar(c, doc, agora);
      } catch (...) {
        // No memory to remember it: it is refused as any call is.
      }
    }
    if (motivo == motivo_recusa::todos) {
      limite = maximo_todos_;
    } else {
      limite = maximo_;
      aviso = &c.aviso;
    }
  }
  acordar();
  if (aviso == nullptr)
    aviso_todos_.contar(limite_todos{limite});
  else
    aviso->contar(limite_endpoint{ponto, std::string(endereco), limite});
  return std::nullopt;
}

envios_por_endpoint::espera envios_por_endpoint::aguardar(documento doc, despertador d) noexcept {
  despertares acordar;
  {
    std::lock_guard<std::mutex> trava(mutex_);
    const auto it = documentos_.find(doc);
    if (it == documentos_.end()) return espera::sem_registro;
    if (it->second.guardada) return espera::vez_chegou;
    try {
      enfileirar(it->second, doc);
    } catch (...) {
      return espera::sem_registro;
    }
    auto& a = it->second;
    auto& c = *a.ponto;
    a.despertar = d;
    if (a.espacada) return espera::guardada;
    reter(c, a, doc);
    const auto agora = relogio::now();
    // A place kept for a document between two attempts refused after this
    // one (which was not in line when the place was kept: sent again only
    // now), while this one can take a place at once, goes back: that
    // document stays in line from its first refusal, and the place goes to
    // the first in line.
    if (c.em_andamento + c.guardadas.size() >= maximo_ && !c.fora.empty() &&
        marca{a.primeira, doc} < *std::prev(c.fora.end())) {
      const auto ausente = documentos_.find(std::prev(c.fora.end())->second);
      if (ausente != documentos_.end() && ausente->second.guardada) {
        auto& b = ausente->second;
        soltar_fora(c, b, ausente->first);
        auto no = c.guardadas.extract({*b.guardada, ausente->first});
        b.guardada.reset();
        if (!no.empty()) {
          no.value().first = b.primeira;
          c.fila.insert(std::move(no));
          b.na_fila = true;
        }
      }
    }
    // A place that freed since the refusal, while nobody was in line, is
    // kept now: for this document, which its own wake-up then tells.
    repartir(c, agora, acordar);
  }
  acordar();
  return espera::guardada;
}

std::chrono::milliseconds envios_por_endpoint::atraso_de_quem_volta_tarde(contagem& c, aguardado& a, documento doc,
                                                                          std::chrono::milliseconds ritmo) noexcept {
  // Held briefly for the next place while fewer of those here are ahead of
  // it than the places that free meanwhile.
  const auto agora = relogio::now();
  std::size_t esperadas = a_frente_maximo();
  if (c.duracao > relogio::duration::zero() && !c.tomadas.empty())
    esperadas = std::min(devolucoes_ate(c, agora, agora + na_vez), a_frente_maximo());
  else if (c.entre_devolucoes > relogio::duration::zero())
    esperadas = std::clamp<std::size_t>(static_cast<std::size_t>(relogio::duration(na_vez) / c.entre_devolucoes), 1,
                                        a_frente_maximo());
  // A client that comes back a regular time after each answer is told,
  // when it is not woken, to be back shortly before a later place: one
  // answered at once would be back into the same lull between two waves of
  // places, again and again.
  const bool regular = fora_esperado(c, a) > relogio::duration::zero();
  if (presentes_a_frente(c, a, doc) < esperadas) {
    if (regular) {
      const auto espera = alinhar(c, a, agora, na_vez + ritmo);
      if (espera && *espera > na_vez) {
        a.acordavel_ate = agora + na_vez;
        return *espera;
      }
    }
    return na_vez;
  }
  // Otherwise such a client is told to be back shortly before the first
  // place expected to free after its absence that fewer were told of than
  // free there: each of those told before it has one of its own, and the
  // places go at once to those here, so its turn waits for nothing else.
  if (regular) {
    if (const auto espaco = alinhar(c, a, agora, ritmo)) {
      a.espacada = *espaco > std::chrono::milliseconds::zero();
      return *espaco;
    }
  }
  // Any other's next attempt is spaced by where it stands in line: held
  // about as long as the places ahead of it take to free, each comes back
  // one absence after its turn, in the line's order, when those ahead of
  // it, away as well, have had theirs. Answered at once, clients refused
  // together would call again together, in waves, all of them away between
  // two waves while the places went to whoever came. Nothing wakes such a
  // hold: the call would have all of it in its time.
  constexpr std::size_t olhar_ate = 4096;
  std::size_t a_frente = 0;
  const marca minha{a.primeira, doc};
  for (auto f = c.fila.begin(); f != c.fila.end() && *f < minha && a_frente < olhar_ate; ++f) ++a_frente;
  return espacar(c, a, a_frente, ritmo);
}

std::chrono::milliseconds envios_por_endpoint::espacar(const contagem& c, aguardado& a, std::size_t a_frente,
                                                       std::chrono::milliseconds ritmo) noexcept {
  auto vez = c.entre_devolucoes * static_cast<relogio::rep>(a_frente);
  // Its client stays away `volta` after the answer: a turn further than
  // that is met by holding the answer the rest, one nearer one absence
  // later, in the line's order all the same.
  const auto volta = a.volta > relogio::duration::zero() ? a.volta : fora_esperado(c, a);
  if (volta > relogio::duration::zero()) vez %= volta;
  const auto espaco =
      std::max(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(vez), espaco_maximo), ritmo);
  // Held for the pace alone, a refusal is its document's place in line
  // still, woken for its turn.
  a.espacada = vez > relogio::duration::zero();
  return espaco;
}

std::chrono::milliseconds envios_por_endpoint::atraso_na_fila(documento doc, std::chrono::milliseconds ritmo) noexcept {
  // A call woken for its turn has its hold in its time: near its turn a
  // document is held no longer than an admitted call may take beyond its
  // exchange, less the wake-up's own time. The line's pace is an estimate,
  // and a turn comes earlier or later than it by a few hundred
  // milliseconds: "near" is that wide, and a document past its estimate is
  // near too.
  constexpr std::chrono::milliseconds perto_da_vez{250};
  std::lock_guard<std::mutex> trava(mutex_);
  const auto it = documentos_.find(doc);
  if (it != documentos_.end() && it->second.na_fila && it->second.volta > volta_breve)
    return atraso_de_quem_volta_tarde(*it->second.ponto, it->second, doc, ritmo);
  if (it != documentos_.end() && !it->second.na_fila && it->second.volta == relogio::duration::zero()) {
    auto& a = it->second;
    const auto espaco = espacar(*a.ponto, a, a.ponto->lembrados - 1, ritmo);
    const auto alinhado = alinhar(*a.ponto, a, relogio::now(), espaco);
    if (!alinhado || *alinhado <= espaco) return espaco;
    a.espacada = true;
    return *alinhado;
  }
  if (ritmo <= std::chrono::milliseconds::zero()) {
    // Unpaced, a document back in line waits here for the next place when
    // it would be among the next few given: its client, once answered,
    // might be away when that place frees, and the place would not wait.
    if (it == documentos_.end() || !it->second.na_fila) return std::chrono::milliseconds::zero();
    if (presentes_a_frente(*it->second.ponto, it->second, doc) >= a_frente_maximo())
      return std::chrono::milliseconds::zero();
    return na_vez;
  }
  if (it == documentos_.end() || !it->second.ponto->servida) return ritmo;
  const auto falta =
      std::chrono::duration_cast<std::chrono::milliseconds>(it->second.primeira - *it->second.ponto->servida);
  if (falta <= perto_da_vez) return std::min(ritmo, na_vez);
  return std::min(ritmo, falta - perto_da_vez);
}

void envios_por_endpoint::desistir(documento doc, const void* alvo) noexcept {
  std::lock_guard<std::mutex> trava(mutex_);
  const auto it = documentos_.find(doc);
  if (it == documentos_.end() || it->second.despertar.alvo != alvo) return;
  it->second.despertar = {};
  it->second.respondida = relogio::now();
  it->second.espacada = false;
  it->second.acordavel_ate = relogio::time_point::max();
  soltar_retida(*it->second.ponto, it->second, doc);
}

void envios_por_endpoint::devolver(const ponto_envio& ponto, std::chrono::steady_clock::time_point tomada) noexcept {
  despertares acordar;
  {
    std::lock_guard<std::mutex> trava(mutex_);
    const auto it = pontos_.find(ponto);
    if (it == pontos_.end() || it->second.em_andamento == 0) return;
    --it->second.em_andamento;
    if (em_andamento_todos_ > 0) --em_andamento_todos_;
    const auto agora = relogio::now();
    auto& c = it->second;
    if (const auto t = std::find(c.tomadas.begin(), c.tomadas.end(), tomada); t != c.tomadas.end()) {
      *t = c.tomadas.back();
      c.tomadas.pop_back();
      c.duracao = media(c.duracao, agora - tomada);
    }
    // The places given back over a second at least: exchanges that went out
    // together come back together, and the time between two says little.
    if (!c.devolvida) c.devolvida = agora;
    ++c.devolvidas;
    if (agora - *c.devolvida >= std::chrono::seconds(1)) {
      c.entre_devolucoes = (agora - *c.devolvida) / static_cast<relogio::rep>(c.devolvidas);
      c.devolvida = agora;
      c.devolvidas = 0;
    }
    vencer(it->second, agora);
    repartir(it->second, agora, acordar);
  }
  acordar();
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

std::optional<reserva> reservar(const endpoint& e, std::string_view url, velk::core::v6::result::stack& s,
                                documento doc) {
  if (!envio_feito() && !cliente_aguardando()) {
    velk::core::v6::result::push<status::chamada_result_category, 3>(s);
    return std::nullopt;
  }
  if (reservada(e)) return reserva(e, std::nullopt);
  auto v = envios_chamadas().tomar(e, origem_de(url), doc);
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
