#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// The steps of the histories system test and the calls they make, each
// answer recorded in one form whatever front end it came through.
namespace tovra::test::cancelamento::historias {

enum class operacao {
  autorizar,
  resolver,
  cancelar,
  pedir_cancelamento,
  carta,
  descartar,
  standby_ligar,
  standby_desligar,
  importar,
  inutilizar
};
// The front end a call goes through: the current gRPC API, the legacy one or kanten.
enum class frente { atual, legado, kanten };
enum class falha {
  nenhuma,
  reter_antes,
  reter_depois,
  resposta_perdida,
  paralisado,
  consumo_indevido,
  denegar,
  recusar,
  assincrono,
  protocolo_no_motivo,
  // A first send refused whole with 999.
  nao_catalogado,
  // A resolution hears `consulta` (217: the authority's lag; or 999) and
  // its re-send is refused whole with `codigo` (656, 999, 108).
  reenvio_recusado
};

inline const char* nome(operacao o) {
  switch (o) {
    case operacao::autorizar:
      return "autorizar";
    case operacao::resolver:
      return "resolver";
    case operacao::cancelar:
      return "cancelar";
    case operacao::pedir_cancelamento:
      return "pedir_cancelamento";
    case operacao::carta:
      return "carta";
    case operacao::descartar:
      return "descartar";
    case operacao::standby_ligar:
      return "standby_ligar";
    case operacao::standby_desligar:
      return "standby_desligar";
    case operacao::importar:
      return "importar";
    case operacao::inutilizar:
      return "inutilizar";
  }
  return "?";
}

inline const char* nome(frente f) {
  switch (f) {
    case frente::atual:
      return "";
    case frente::legado:
      return " pelo legado";
    case frente::kanten:
      return " pelo kanten";
  }
  return "?";
}

inline const char* nome(falha f) {
  switch (f) {
    case falha::nenhuma:
      return "";
    case falha::reter_antes:
      return " retida antes";
    case falha::reter_depois:
      return " retida depois";
    case falha::resposta_perdida:
      return " resposta perdida";
    case falha::paralisado:
      return " 108";
    case falha::consumo_indevido:
      return " 656";
    case falha::denegar:
      return " denegada 302";
    case falha::recusar:
      return " recusada";
    case falha::assincrono:
      return " assincrona";
    case falha::protocolo_no_motivo:
      return " nProt no motivo";
    case falha::nao_catalogado:
      return " 999";
    case falha::reenvio_recusado:
      return " reenvio recusado";
  }
  return "?";
}

struct passo {
  operacao op{};
  int doc = 0;
  falha f = falha::nenhuma;
  int abrir_em_ms = 0;  // when a held exchange is let go, from the start of its round
  frente fr = frente::atual;
  // The kanten protocol version of a call through kanten: the message code
  // band, the first with the error list, the newest.
  std::uint16_t versao_kanten = 34;
  // A voiding's range, as offsets of the history's first number (0 to 3).
  int de = 0, ate = 0;
  // A refused re-send's: what its consultation hears and the batch's refusal.
  int consulta = 0, codigo = 0;
};

// The numbers of a history: its documents' first, the free ones after them.
constexpr int numeros_por_historia = 4;
constexpr std::uint32_t ano_inutilizacao = 24;

// One or two operations started at once; the server may be killed during it.
struct rodada {
  std::vector<passo> passos;
  int matar_em_ms = -1;
};

struct historia {
  int documentos = 1;
  std::vector<rodada> rodadas;
  // The final download goes through kanten, else through the current gRPC API.
  bool download_kanten = false;
  // The front end each document's XML is read back through at the end.
  std::vector<frente> recuperar_por;

  std::string descrever() const {
    std::ostringstream o;
    for (std::size_t i = 0; i < rodadas.size(); ++i) {
      o << "  " << i << ":";
      for (const auto& p : rodadas[i].passos)
        o << " [" << nome(p.op)
          << (p.op == operacao::inutilizar ? " " + std::to_string(p.de) + "-" + std::to_string(p.ate)
                                           : " doc " + std::to_string(p.doc))
          << nome(p.f)
          << (p.f == falha::reter_antes || p.f == falha::reter_depois ? " " + std::to_string(p.abrir_em_ms) + "ms" : "")
          << (p.f == falha::reenvio_recusado
                  ? " (consulta " + std::to_string(p.consulta) + ", lote " + std::to_string(p.codigo) + ")"
                  : "")
          << nome(p.fr) << (p.fr == frente::kanten ? " v" + std::to_string(p.versao_kanten) : "") << "]";
      if (rodadas[i].matar_em_ms >= 0) o << " servidor morto em " << rodadas[i].matar_em_ms << "ms";
      o << "\n";
    }
    return o.str();
  }
};

// What the double holds of a key at one moment.
struct retrato {
  std::optional<int> status;  // of its authorisation, 100 or a denial's
  std::string protocolo;
  bool cancelada = false;
  std::string protocolo_cancelamento;
};

inline bool denegacao(const std::optional<int>& s) { return s && (*s == 110 || (*s >= 301 && *s <= 303)); }

// A client's call and what it was told.
struct chamada {
  passo p;
  std::string chave;
  std::uint32_t sequencia = 0;  // a letter's
  bool ok = false;
  std::string erro;
  int situacao = 0;
  unsigned codigo = 0;
  std::string protocolo;
  retrato antes, depois;
  // The double's requests seen before the call started and after it ended.
  std::size_t requisicoes_antes = 0, requisicoes_depois = 0;
  // The server was killed during the call's round.
  bool morto = false;
  // Another step of the round sends the same document (an authorisation or
  // a resolution), which may reach the double after this call ended.
  bool envio_ao_lado = false;
  // A voiding: its numbers, whether the client was told they are voided,
  // the distribution XML it was handed (legacy API), and the double's
  // protocol of each number when the call ended (empty: not voided).
  std::uint32_t de = 0, ate = 0;
  bool inutilizada = false;
  std::string xml;
  std::vector<std::string> protocolos_depois;
  // The document's number (not a voiding's).
  std::uint32_t numero = 0;
};

inline std::string descrever(const chamada& c) {
  std::ostringstream o;
  if (c.p.op == operacao::inutilizar) {
    o << "inutilizar " << c.de << "-" << c.ate << nome(c.p.f) << nome(c.p.fr) << ": "
      << (c.ok ? "ok codigo " + std::to_string(c.codigo) + " protocolo '" + c.protocolo + "'" : "erro '" + c.erro + "'")
      << (c.inutilizada ? ", told voided" : "") << "; no duplo depois";
    for (const auto& p : c.protocolos_depois) o << " " << (p.empty() ? "livre" : p);
    return o.str();
  }
  o << nome(c.p.op) << " doc " << c.p.doc << nome(c.p.f) << nome(c.p.fr) << ": "
    << (c.ok ? "ok situacao " + std::to_string(c.situacao) + " codigo " + std::to_string(c.codigo) + " protocolo '" +
                   c.protocolo + "'"
             : "erro '" + c.erro + "'")
    << "; no duplo antes " << (c.antes.status ? std::to_string(*c.antes.status) : "nada")
    << (c.antes.cancelada ? " cancelada" : "") << ", depois "
    << (c.depois.status ? std::to_string(*c.depois.status) : "nada") << (c.depois.cancelada ? " cancelada" : "") << " "
    << c.depois.protocolo;
  return o.str();
}

// The front ends of the server of the moment.
struct portas {
  std::uint16_t grpc = 0, legado = 0, kanten = 0;
};

// Makes the call through the step's front end on the server of `pt` and
// records its answer in the current API's terms: ok, situation, status code,
// protocol and, for a voiding, whether the client was told it is voided.
void chamar_frente(chamada& c, const portas& pt);

// A document's XML as a client reads it back: its situation in the current
// API's terms, the authorisation's distribution XML and, where the front end
// hands it out (the legacy API), the cancellation's.
struct xml_recuperado {
  bool ok = false;
  std::string erro;
  int situacao = 0;
  std::string xml, xml_cancelamento;
};
xml_recuperado recuperar_xml(frente fr, const portas& pt, const std::string& chave, std::uint32_t numero);

}  // namespace tovra::test::cancelamento::historias
