// What the double remembers, kept in a file across its runs: read once when
// it starts, rewritten whole after each request that may change it.
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/sefaz/estado.h"

namespace tovra::test::sefaz {

using namespace detail;

namespace {

// A larger file is none this double wrote within its bounds.
constexpr std::size_t tamanho_maximo_arquivo = 256u * 1024 * 1024;

// Text and attribute values, line ends and tabs kept through a parse.
std::string em_xml(const std::string& s) {
  std::string r;
  for (char c : escapar(s)) {
    if (c == '\r')
      r += "&#13;";
    else if (c == '\n')
      r += "&#10;";
    else if (c == '\t')
      r += "&#9;";
    else
      r += c;
  }
  return r;
}

std::string atributo_xml(const char* nome, const std::string& valor) {
  return std::string(" ") + nome + "=\"" + em_xml(valor) + "\"";
}

std::string elemento_xml(const char* nome, const std::string& texto) {
  return std::string("<") + nome + ">" + em_xml(texto) + "</" + nome + ">";
}

struct invalido : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string nome_de(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }

bool chamado(const xmlNode* n, const char* nome) {
  return n->type == XML_ELEMENT_NODE && n->ns == nullptr && xmlStrEqual(n->name, BAD_CAST nome);
}

std::string exigir(xmlNode* n, const char* nome) {
  if (xmlHasProp(n, BAD_CAST nome) == nullptr)
    throw invalido("falta o atributo " + std::string(nome) + " em " + nome_de(n));
  return atributo(n, nome);
}

template <class T>
T numero(xmlNode* n, const char* nome) {
  const std::string texto = exigir(n, nome);
  T valor{};
  const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  if (texto.empty() || erro != std::errc{} || fim != texto.data() + texto.size())
    throw invalido("o atributo " + std::string(nome) + " de " + nome_de(n) + " não é um número: " + texto);
  return valor;
}

bool so_digitos(const std::string& s, std::size_t tamanho) {
  return s.size() == tamanho && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::uint64_t valor_protocolo(const std::string& nprot) {
  std::uint64_t v = 0;
  std::from_chars(nprot.data(), nprot.data() + nprot.size(), v);
  return v;
}

// The element children of a node; anything else but blank text is refused.
std::vector<xmlNode*> elementos(xmlNode* pai) {
  std::vector<xmlNode*> r;
  for (xmlNode* c = pai->children; c != nullptr; c = c->next) {
    if (c->type == XML_ELEMENT_NODE) {
      r.push_back(c);
    } else if (c->type == XML_TEXT_NODE) {
      const std::string t = texto(c);
      if (t.find_first_not_of(" \n\r\t") != std::string::npos) throw invalido("texto solto em " + nome_de(pai));
    } else {
      throw invalido("nó inesperado em " + nome_de(pai));
    }
  }
  return r;
}

std::string texto_de(xmlNode* n) {
  for (xmlNode* c = n->children; c != nullptr; c = c->next)
    if (c->type != XML_TEXT_NODE) throw invalido("elemento dentro de " + nome_de(n));
  return texto(n);
}

}  // namespace

// The format, one element per document, voiding and batch:
//   <estado versao="1" proximo_protocolo=".." proximo_recibo="..">
//     <nota chave=".." status=".." nprot=".." dh=".." digval=".." cancelada="0|1">
//       <prot>protNFe</prot>
//       <evento tipo=".." seq=".." nprot=".."><registrado>evento</registrado></evento>...
//       <proc>procEventoNFe</proc>...
//     </nota>
//     <inutilizacao cnpj=".." modelo=".." serie=".." ano=".." inicio=".." fim=".." nprot=".."/>
//     <lote nrec=".." em_processamento=".."><protocolo>protNFe</protocolo>...</lote>
//   </estado>
void sefaz_double::estado::ler_arquivo_estado() {
  if (op.arquivo_estado.empty()) return;
  const std::string& arquivo = op.arquivo_estado;
  // A double that starts without a state numbers from the clock's seconds,
  // so that its protocols do not repeat those a database kept from a state
  // that is gone (unless that one issued more than one a second).
  {
    const std::time_t agora = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&agora, &tm);
    const auto segundos = static_cast<std::uint64_t>(agora) % 10000000000ULL;
    const auto cuf = static_cast<std::uint64_t>(op.cuf % 100);
    proximo_protocolo = 100000000000000ULL + cuf * 1000000000000ULL +
                        static_cast<std::uint64_t>(tm.tm_year % 100) * 10000000000ULL + segundos;
    proximo_recibo = cuf * 10000000000000ULL + 1000000000000ULL + segundos * 100;
  }
  struct stat info {};
  const int lido = ::stat(arquivo.c_str(), &info);
  if (lido != 0 && errno == ENOENT) {
    inicio.t = sefaz_double::estado_inicial::tipo::novo;
    gravar_arquivo_estado();
    return;
  }
  const int erro_stat = lido != 0 ? errno : 0;
  std::string conteudo;
  try {
    if (erro_stat != 0) throw invalido(std::strerror(erro_stat));
    if (!S_ISREG(info.st_mode)) throw invalido("não é um arquivo comum");
    if (static_cast<std::size_t>(info.st_size) > tamanho_maximo_arquivo)
      throw invalido("maior que " + std::to_string(tamanho_maximo_arquivo) + " bytes");
    std::ifstream f(arquivo, std::ios::binary);
    if (!f) throw invalido(std::string("não foi possível abrir: ") + std::strerror(errno));
    conteudo.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    if (f.bad()) throw invalido("erro de leitura");
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(conteudo.data(), static_cast<int>(conteudo.size()), nullptr, "UTF-8",
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
    xmlNode* raiz = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (raiz == nullptr) {
      const xmlError* erro = xmlGetLastError();
      std::string motivo = erro != nullptr && erro->message != nullptr ? erro->message : "";
      while (!motivo.empty() && motivo.back() == '\n') motivo.pop_back();
      throw invalido("XML mal formado" + (motivo.empty() ? std::string() : ": " + motivo));
    }
    if (!chamado(raiz, "estado") || exigir(raiz, "versao") != "1") throw invalido("não é um estado de versão 1");
    std::map<std::string, autorizada> lidas;
    std::vector<inutilizacao> inutilizadas;
    std::map<std::string, lote> recibos;
    auto protocolo = numero<std::uint64_t>(raiz, "proximo_protocolo");
    auto recibo = numero<std::uint64_t>(raiz, "proximo_recibo");
    for (xmlNode* n : elementos(raiz)) {
      if (chamado(n, "nota")) {
        autorizada a;
        a.chave = exigir(n, "chave");
        if (!so_digitos(a.chave, 44)) throw invalido("chave inválida: " + a.chave);
        a.status = numero<int>(n, "status");
        a.nprot = exigir(n, "nprot");
        if (!so_digitos(a.nprot, 15)) throw invalido("protocolo inválido: " + a.nprot);
        a.dh = exigir(n, "dh");
        a.digval = exigir(n, "digval");
        a.cancelada = numero<int>(n, "cancelada") != 0;
        bool com_protocolo = false;
        for (xmlNode* c : elementos(n)) {
          if (chamado(c, "prot") && !com_protocolo) {
            a.prot_xml = texto_de(c);
            com_protocolo = true;
          } else if (chamado(c, "evento")) {
            const std::pair<std::string, int> id{exigir(c, "tipo"), numero<int>(c, "seq")};
            const auto filhos_evento = elementos(c);
            if (filhos_evento.size() != 1 || !chamado(filhos_evento[0], "registrado"))
              throw invalido("evento sem o registrado");
            a.eventos.push_back(id);
            a.protocolos_eventos[id] = exigir(c, "nprot");
            a.eventos_registrados[id] = texto_de(filhos_evento[0]);
            protocolo = std::max(protocolo, valor_protocolo(a.protocolos_eventos[id]) + 1);
          } else if (chamado(c, "proc")) {
            a.proc_eventos.push_back(texto_de(c));
          } else {
            throw invalido("elemento inesperado em nota: " + nome_de(c));
          }
        }
        if (!com_protocolo) throw invalido("nota sem prot: " + a.chave);
        protocolo = std::max(protocolo, valor_protocolo(a.nprot) + 1);
        const std::string chave = a.chave;
        if (!lidas.emplace(chave, std::move(a)).second) throw invalido("chave repetida: " + chave);
      } else if (chamado(n, "inutilizacao")) {
        inutilizacao i{exigir(n, "cnpj"),     numero<int>(n, "modelo"), numero<int>(n, "serie"),
                       numero<int>(n, "ano"), numero<int>(n, "inicio"), numero<int>(n, "fim"),
                       exigir(n, "nprot")};
        protocolo = std::max(protocolo, valor_protocolo(i.nprot) + 1);
        inutilizadas.push_back(std::move(i));
      } else if (chamado(n, "lote")) {
        const std::string nrec = exigir(n, "nrec");
        if (!so_digitos(nrec, 15)) throw invalido("recibo inválido: " + nrec);
        lote l;
        l.em_processamento = numero<int>(n, "em_processamento");
        for (xmlNode* c : elementos(n)) {
          if (!chamado(c, "protocolo")) throw invalido("elemento inesperado em lote: " + nome_de(c));
          l.protocolos.push_back(texto_de(c));
        }
        recibo = std::max(recibo, valor_protocolo(nrec) + 1);
        recibos[nrec] = std::move(l);
      } else {
        throw invalido("elemento inesperado: " + nome_de(n));
      }
    }
    std::lock_guard<std::mutex> lock(mutex);
    notas = std::move(lidas);
    por_numero.clear();
    for (const auto& [chave, nota] : notas) indexar(chave);
    inutilizacoes = std::move(inutilizadas);
    lotes = std::move(recibos);
    proximo_protocolo = protocolo;
    proximo_recibo = recibo;
    inicio.t = sefaz_double::estado_inicial::tipo::lido;
    inicio.documentos = notas.size();
  } catch (const invalido& e) {
    inicio.t = sefaz_double::estado_inicial::tipo::danificado;
    inicio.motivo = e.what();
    inicio.guardado_em = arquivo + ".danificado";
    if (::rename(arquivo.c_str(), inicio.guardado_em.c_str()) != 0) {
      inicio.motivo += std::string("; não foi possível guardá-lo em ") + inicio.guardado_em + ": " +
                       std::strerror(errno) + ", e a próxima gravação o substitui";
      inicio.guardado_em.clear();
    }
    relatar("o estado em " + arquivo + " não pôde ser lido (" + inicio.motivo + ")" +
            (inicio.guardado_em.empty() ? std::string() : "; guardado em " + inicio.guardado_em) +
            "; o duplo começa sem estado");
    gravar_arquivo_estado();
  }
}

void sefaz_double::estado::podar() {
  if (op.arquivo_estado.empty()) return;
  const std::size_t maximo = std::max<std::size_t>(1, op.maximo_guardados);
  if (notas.size() > maximo) {
    std::vector<std::pair<std::uint64_t, std::string>> idades;
    idades.reserve(notas.size());
    for (const auto& [chave, nota] : notas) idades.emplace_back(valor_protocolo(nota.nprot), chave);
    std::sort(idades.begin(), idades.end());
    const std::size_t sobra = notas.size() - maximo;
    for (std::size_t i = 0; i < sobra; ++i) {
      const std::string& chave = idades[i].second;
      for (auto it = por_numero.begin(); it != por_numero.end();)
        it = it->second == chave ? por_numero.erase(it) : std::next(it);
      notas.erase(chave);
    }
  }
  if (inutilizacoes.size() > maximo)
    inutilizacoes.erase(inutilizacoes.begin(),
                        inutilizacoes.begin() + static_cast<std::ptrdiff_t>(inutilizacoes.size() - maximo));
  // Receipts have one length: their order is their age.
  while (lotes.size() > maximo) lotes.erase(lotes.begin());
}

void sefaz_double::estado::gravar_arquivo_estado() {
  if (op.arquivo_estado.empty()) return;
  std::lock_guard<std::mutex> gravacao(mutex_gravacao);
  std::string t;
  {
    std::lock_guard<std::mutex> lock(mutex);
    podar();
    t = "<estado versao=\"1\"" + atributo_xml("proximo_protocolo", std::to_string(proximo_protocolo)) +
        atributo_xml("proximo_recibo", std::to_string(proximo_recibo)) + ">\n";
    for (const auto& [chave, a] : notas) {
      t += "<nota" + atributo_xml("chave", chave) + atributo_xml("status", std::to_string(a.status)) +
           atributo_xml("nprot", a.nprot) + atributo_xml("dh", a.dh) + atributo_xml("digval", a.digval) +
           atributo_xml("cancelada", a.cancelada ? "1" : "0") + ">" + elemento_xml("prot", a.prot_xml);
      for (const auto& id : a.eventos) {
        const auto p = a.protocolos_eventos.find(id);
        const auto r = a.eventos_registrados.find(id);
        t += "<evento" + atributo_xml("tipo", id.first) + atributo_xml("seq", std::to_string(id.second)) +
             atributo_xml("nprot", p == a.protocolos_eventos.end() ? std::string() : p->second) + ">" +
             elemento_xml("registrado", r == a.eventos_registrados.end() ? std::string() : r->second) + "</evento>";
      }
      for (const auto& p : a.proc_eventos) t += elemento_xml("proc", p);
      t += "</nota>\n";
    }
    for (const auto& i : inutilizacoes)
      t += "<inutilizacao" + atributo_xml("cnpj", i.cnpj) + atributo_xml("modelo", std::to_string(i.modelo)) +
           atributo_xml("serie", std::to_string(i.serie)) + atributo_xml("ano", std::to_string(i.ano)) +
           atributo_xml("inicio", std::to_string(i.inicio)) + atributo_xml("fim", std::to_string(i.fim)) +
           atributo_xml("nprot", i.nprot) + "/>\n";
    for (const auto& [nrec, l] : lotes) {
      t += "<lote" + atributo_xml("nrec", nrec) + atributo_xml("em_processamento", std::to_string(l.em_processamento)) +
           ">";
      for (const auto& p : l.protocolos) t += elemento_xml("protocolo", p);
      t += "</lote>\n";
    }
    t += "</estado>\n";
  }
  const std::string erro = gravar_arquivo(op.arquivo_estado, t);
  if (!erro.empty() && !falhou_gravar) relatar("não foi possível gravar o estado: " + erro);
  if (erro.empty() && falhou_gravar) relatar("o estado voltou a ser gravado em " + op.arquivo_estado);
  falhou_gravar = !erro.empty();
}

std::string gravar_arquivo(const std::string& arquivo, const std::string& conteudo) {
  const std::string temporario = arquivo + ".novo";
  const int fd = ::open(temporario.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return temporario + ": " + std::strerror(errno);
  std::size_t escritos = 0;
  while (escritos < conteudo.size()) {
    const ssize_t n = ::write(fd, conteudo.data() + escritos, conteudo.size() - escritos);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string erro = temporario + ": " + std::strerror(n < 0 ? errno : EIO);
      ::close(fd);
      ::unlink(temporario.c_str());
      return erro;
    }
    escritos += static_cast<std::size_t>(n);
  }
  // Closed whether or not the sync went through.
  const int erro_sync = ::fsync(fd) != 0 ? errno : 0;
  const int erro_close = ::close(fd) != 0 ? errno : 0;
  if (erro_sync != 0 || erro_close != 0) {
    const std::string erro = temporario + ": " + std::strerror(erro_sync != 0 ? erro_sync : erro_close);
    ::unlink(temporario.c_str());
    return erro;
  }
  if (::rename(temporario.c_str(), arquivo.c_str()) != 0) {
    const std::string erro = arquivo + ": " + std::strerror(errno);
    ::unlink(temporario.c_str());
    return erro;
  }
  const auto barra = arquivo.rfind('/');
  const std::string pasta = barra == std::string::npos ? "." : barra == 0 ? "/" : arquivo.substr(0, barra);
  const int dir = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

sefaz_double::estado_inicial sefaz_double::inicio() const { return estado_->inicio; }

}  // namespace tovra::test::sefaz
