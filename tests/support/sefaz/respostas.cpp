// The services' side of the double: which scenario a request gets, and the answer each
// service builds from the message and from what the double remembers.
#include <libxml/tree.h>

#include <algorithm>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/sefaz/estado.h"

namespace tovra::test::sefaz {

using namespace detail;

namespace {

std::string tag(const char* nome, const std::string& valor) {
  return std::string("<") + nome + ">" + escapar(valor) + "</" + nome + ">";
}

int para_int(const std::string& s) {
  if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  return std::stoi(s);
}

std::string agora() {
  std::time_t t = std::time(nullptr) - 3 * 3600;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S-03:00", &tm);
  return buf;
}

// Key fields of an access key: 2 cUF, 4 AAMM, 14 CNPJ, 2 mod, 3 serie, 9 nNF, 1 tpEmis, 8 cNF, 1 cDV.
struct campos_chave {
  std::string cnpj;
  int modelo = -1;
  int serie = -1;
  int numero = -1;
};

campos_chave ler_chave(const std::string& chave) {
  campos_chave c;
  if (chave.size() != 44) return c;
  c.cnpj = chave.substr(6, 14);
  c.modelo = para_int(chave.substr(20, 2));
  c.serie = para_int(chave.substr(22, 3));
  c.numero = para_int(chave.substr(25, 9));
  return c;
}

}  // namespace

void sefaz_double::estado::indexar(const std::string& chave) {
  campos_chave k = ler_chave(chave);
  por_numero.emplace(std::make_tuple(k.cnpj, k.modelo, k.serie, k.numero), chave);
}

// ---- rules -------------------------------------------------------------

cenario sefaz_double::estado::escolher(servico s, const std::string& chave, const std::string& cnpj, int serie,
                                       int numero, const std::string& tipo_evento) {
  cenario c;
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = regras.rbegin(); it != regras.rend(); ++it) {
      regra& r = *it;
      if (r.vezes == 0) continue;
      if (r.servico && *r.servico != s) continue;
      if (r.chave && *r.chave != chave) continue;
      if (r.cnpj && *r.cnpj != cnpj) continue;
      if (r.serie && *r.serie != serie) continue;
      if (r.numero && *r.numero != numero) continue;
      if (r.tipo_evento && *r.tipo_evento != tipo_evento) continue;
      if (r.vezes > 0) --r.vezes;
      c = r.acao;
      break;
    }
  }
  // Held before anything of the request is processed.
  if (c.retencao && c.reter_antes) c.retencao->reter();
  return c;
}

// ---- answers -----------------------------------------------------------

std::string sefaz_double::estado::cabecalho(int cstat, const std::string& motivo) {
  return tag("tpAmb", "2") + tag("verAplic", op.ver_aplic) + tag("cStat", std::to_string(cstat)) +
         tag("xMotivo", motivo);
}

std::string sefaz_double::estado::resposta_simples(servico s, int cstat, const std::string& motivo,
                                                   const std::string& extra) {
  const std::string cuf = std::to_string(op.cuf);
  switch (s) {
    case servico::autorizacao:
      return "<retEnviNFe xmlns=\"" + std::string(ns_nfe) + "\" versao=\"4.00\">" + cabecalho(cstat, motivo) +
             tag("cUF", cuf) + tag("dhRecbto", agora()) + extra + "</retEnviNFe>";
    case servico::ret_autorizacao:
      return "<retConsReciNFe xmlns=\"" + std::string(ns_nfe) + "\" versao=\"4.00\">" + tag("tpAmb", "2") +
             tag("verAplic", op.ver_aplic) + tag("nRec", extra.empty() ? "000000000000000" : extra) +
             tag("cStat", std::to_string(cstat)) + tag("xMotivo", motivo) + tag("cUF", cuf) + tag("dhRecbto", agora()) +
             "</retConsReciNFe>";
    case servico::evento:
      return "<retEnvEvento xmlns=\"" + std::string(ns_nfe) + "\" versao=\"1.00\">" +
             tag("idLote", extra.empty() ? "0" : extra) + tag("tpAmb", "2") + tag("verAplic", op.ver_aplic) +
             tag("cOrgao", cuf) + tag("cStat", std::to_string(cstat)) + tag("xMotivo", motivo) + "</retEnvEvento>";
    case servico::inutilizacao:
      return "<retInutNFe xmlns=\"" + std::string(ns_nfe) + "\" versao=\"4.00\"><infInut>" + cabecalho(cstat, motivo) +
             tag("cUF", cuf) + tag("dhRecbto", agora()) + "</infInut></retInutNFe>";
    case servico::consulta:
      return "<retConsSitNFe xmlns=\"" + std::string(ns_nfe) + "\" versao=\"4.00\">" + cabecalho(cstat, motivo) +
             tag("cUF", cuf) + tag("dhRecbto", agora()) + tag("chNFe", extra.empty() ? std::string(44, '0') : extra) +
             "</retConsSitNFe>";
  }
  return {};
}

std::string sefaz_double::estado::protocolo(const std::string& chave, int cstat, const std::string& motivo,
                                            const std::string& nprot, const std::string& dh, const std::string& digval,
                                            const cenario* mensagem) {
  const bool com_mensagem = mensagem && mensagem->codigo_mensagem != 0;
  return "<protNFe versao=\"4.00\"><infProt>" + tag("tpAmb", "2") + tag("verAplic", op.ver_aplic) +
         tag("chNFe", chave) + tag("dhRecbto", dh) + (nprot.empty() ? "" : tag("nProt", nprot)) +
         (digval.empty() ? "" : tag("digVal", digval)) + tag("cStat", std::to_string(cstat)) + tag("xMotivo", motivo) +
         (com_mensagem ? tag("cMsg", std::to_string(mensagem->codigo_mensagem)) + tag("xMsg", mensagem->mensagem)
                       : std::string()) +
         "</infProt></protNFe>";
}

// One NFe of a batch: its protocol, remembering what it authorised or denied.
std::string sefaz_double::estado::processar_nfe(xmlNode* nfe, const cenario& c) {
  xmlNode* inf = filho(nfe, "infNFe");
  std::string id = atributo(inf, "Id");
  std::string chave = id.size() == 47 ? id.substr(3) : id;
  std::string digval =
      texto(filho(filho(filho(filho(nfe, "Signature", ns_dsig), "SignedInfo", ns_dsig), "Reference", ns_dsig),
                  "DigestValue", ns_dsig));
  std::string dh = agora();
  std::lock_guard<std::mutex> lock(mutex);
  if (auto it = notas.find(chave); it != notas.end()) {
    // The key it holds, sent again: the same document is a duplicate (204);
    // another one under the key (another digest) is a duplicate with a
    // difference, naming the key it holds (539).
    if (!it->second.digval.empty() && it->second.digval != digval)
      return protocolo(chave, 539,
                       "Rejeição: Duplicidade de NF-e, com diferença na Chave de Acesso [chNFe: " + chave +
                           "][nProt:" + it->second.nprot + "][dhAut:" + it->second.dh + "]",
                       "", dh, digval);
    return protocolo(chave, 204,
                     "Rejeição: Duplicidade de NF-e [nProt:" + it->second.nprot + "][dhAut:" + it->second.dh + "]", "",
                     dh, digval);
  }
  campos_chave k = ler_chave(chave);
  if (auto it = por_numero.find({k.cnpj, k.modelo, k.serie, k.numero}); it != por_numero.end()) {
    const autorizada& nota = notas.at(it->second);
    return protocolo(chave, 539,
                     "Rejeição: Duplicidade de NF-e, com diferença na Chave de Acesso [chNFe: " + it->second +
                         "][nProt:" + nota.nprot + "][dhAut:" + nota.dh + "]",
                     "", dh, digval);
  }
  for (const auto& inut : inutilizacoes) {
    if (inut.cnpj == k.cnpj && inut.modelo == k.modelo && inut.serie == k.serie && k.numero >= inut.inicio &&
        k.numero <= inut.fim)
      return protocolo(chave, 206, "Rejeição: NF-e já está inutilizada na Base de dados da SEFAZ", "", dh, digval);
  }
  if (c.t == cenario::tipo::rejeitar)
    return protocolo(chave, c.codigo, c.motivo.empty() ? "Rejeição" : c.motivo, "", dh, digval);
  if (c.t == cenario::tipo::outra_chave && chave.size() == 44) {
    std::string outra = chave.substr(0, 25) + "999999999" + chave.substr(34, 9);
    int soma = 0, peso = 2;
    for (auto it = outra.rbegin(); it != outra.rend(); ++it) {
      soma += (*it - '0') * peso;
      peso = peso == 9 ? 2 : peso + 1;
    }
    outra += std::to_string(soma % 11 < 2 ? 0 : 11 - soma % 11);
    return protocolo(outra, 100, "Autorizado o uso da NF-e", nprot(), dh, digval);
  }
  int cstat = 100;
  std::string motivo = "Autorizado o uso da NF-e";
  if (c.t == cenario::tipo::denegar) {
    cstat = c.codigo ? c.codigo : 110;
    motivo = cstat == 301   ? "Uso Denegado: Irregularidade fiscal do emitente"
             : cstat == 302 ? "Uso Denegado: Irregularidade fiscal do destinatário"
                            : "Uso Denegado";
  }
  autorizada a;
  a.chave = chave;
  a.status = cstat;
  a.nprot = nprot();
  a.dh = dh;
  a.digval = digval;
  a.prot_xml = protocolo(chave, cstat, motivo, a.nprot, dh, digval, &c);
  notas[chave] = a;
  indexar(chave);
  return a.prot_xml;
}

auto sefaz_double::estado::autorizar(xmlNode* envi) -> resultado {
  std::vector<xmlNode*> nfes = filhos(envi, "NFe");
  std::string chave0 = nfes.empty() ? "" : atributo(filho(nfes[0], "infNFe"), "Id");
  if (chave0.size() == 47) chave0 = chave0.substr(3);
  campos_chave k = ler_chave(chave0);
  cenario c = escolher(servico::autorizacao, chave0, k.cnpj, k.serie, k.numero);
  resultado r{0, {}, c};
  if (auto especial = resposta_de_servico(servico::autorizacao, c)) {
    r.cstat = especial->first;
    r.xml = especial->second;
    return r;
  }
  bool sincrono = texto_filho(envi, "indSinc") == "1" && nfes.size() == 1 && c.t != cenario::tipo::assincrono;
  std::vector<std::string> protocolos;
  for (xmlNode* nfe : nfes) {
    std::string id = atributo(filho(nfe, "infNFe"), "Id");
    std::string ch = id.size() == 47 ? id.substr(3) : id;
    campos_chave kk = ler_chave(ch);
    cenario cn = nfe == nfes[0] ? c : escolher(servico::autorizacao, ch, kk.cnpj, kk.serie, kk.numero);
    protocolos.push_back(processar_nfe(nfe, cn));
  }
  if (sincrono) {
    r.cstat = 104;
    r.xml = resposta_simples(servico::autorizacao, 104, "Lote processado", protocolos[0]);
    return r;
  }
  std::lock_guard<std::mutex> lock(mutex);
  std::string nrec = std::to_string(proximo_recibo++);
  lotes[nrec] = lote{protocolos, c.t == cenario::tipo::assincrono ? c.consultas_em_processamento : 0};
  r.cstat = 103;
  r.xml = resposta_simples(servico::autorizacao, 103, "Lote recebido com sucesso",
                           "<infRec>" + tag("nRec", nrec) + tag("tMed", "1") + "</infRec>");
  return r;
}

auto sefaz_double::estado::consultar_recibo(xmlNode* cons) -> resultado {
  std::string nrec = texto_filho(cons, "nRec");
  cenario c = escolher(servico::ret_autorizacao, "", "", -1, -1);
  resultado r{0, {}, c};
  if (auto especial = resposta_de_servico(servico::ret_autorizacao, c)) {
    r.cstat = especial->first;
    r.xml = especial->second;
    return r;
  }
  std::lock_guard<std::mutex> lock(mutex);
  auto it = lotes.find(nrec);
  auto montar = [&](int cstat, const std::string& motivo, const std::string& protocolos) {
    return "<retConsReciNFe xmlns=\"" + std::string(ns_nfe) + "\" versao=\"4.00\">" + tag("tpAmb", "2") +
           tag("verAplic", op.ver_aplic) + tag("nRec", nrec) + tag("cStat", std::to_string(cstat)) +
           tag("xMotivo", motivo) + tag("cUF", std::to_string(op.cuf)) + tag("dhRecbto", agora()) + protocolos +
           "</retConsReciNFe>";
  };
  if (it == lotes.end()) {
    r.cstat = 106;
    r.xml = montar(106, "Lote não localizado", "");
  } else if (it->second.em_processamento > 0) {
    --it->second.em_processamento;
    r.cstat = 105;
    r.xml = montar(105, "Lote em processamento", "");
  } else {
    std::string protocolos;
    for (const auto& p : it->second.protocolos) protocolos += p;
    r.cstat = 104;
    r.xml = montar(104, "Lote processado", protocolos);
  }
  return r;
}

std::string sefaz_double::estado::ret_evento(int cstat, const std::string& motivo, const std::string& chave,
                                             const std::string& tp, const std::string& xevento, const std::string& nseq,
                                             const std::string& nprot) {
  return "<retEvento versao=\"1.00\"><infEvento>" + tag("tpAmb", "2") + tag("verAplic", op.ver_aplic) +
         tag("cOrgao", std::to_string(op.cuf)) + tag("cStat", std::to_string(cstat)) + tag("xMotivo", motivo) +
         tag("chNFe", chave) + tag("tpEvento", tp) + (xevento.empty() ? "" : tag("xEvento", xevento)) +
         tag("nSeqEvento", nseq) + tag("dhRegEvento", agora()) + (nprot.empty() ? "" : tag("nProt", nprot)) +
         "</infEvento></retEvento>";
}

namespace {

// The first n characters of a UTF-8 text.
std::string primeiros_caracteres(const std::string& texto, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t contados = 0; i < texto.size() && contados < n; ++contados) {
    ++i;
    while (i < texto.size() && (static_cast<unsigned char>(texto[i]) & 0xC0) == 0x80) ++i;
  }
  return texto.substr(0, i);
}

// The events the authority refuses (580) once it holds the NF-e cancelled:
// a correction letter corrects a valid NF-e only.
bool exige_autorizada(const std::string& tp) { return tp == "110110"; }

// An event goes to the authority of its key's state (cOrgao), or to the
// national environment (91) for the kinds registered there; the events
// whose author is the NF-e's issuer name the key's state as the author's
// (cOrgaoAutor). The authority refuses any other organ (657), and so does
// the double for both.
bool orgao_divergente(xmlNode* inf, xmlNode* det, const std::string& chave, const std::string& tp) {
  const std::string uf = chave.size() == 44 ? chave.substr(0, 2) : std::string();
  const std::string orgao = texto_filho(inf, "cOrgao");
  const bool nacional = tp == "110140" || tp == "110150" || tp.rfind("2102", 0) == 0;
  if (orgao != uf && !(nacional && orgao == "91")) return true;
  const bool do_emitente = tp == "110192" || tp == "110193" || (tp == "110150" && texto_filho(det, "tpAutor") == "1");
  return do_emitente && texto_filho(det, "cOrgaoAutor") != uf;
}

}  // namespace

auto sefaz_double::estado::registrar_eventos(xmlDoc* doc, xmlNode* env) -> resultado {
  std::vector<xmlNode*> eventos = filhos(env, "evento");
  std::string id_lote = texto_filho(env, "idLote");
  resultado r{0, {}, {}};
  std::string respostas;
  std::string primeira;
  // A refused batch that still carries retEvento: each one repeats the
  // batch's refusal and nothing is registered.
  bool lote_recusado = false;
  for (std::size_t i = 0; i < eventos.size(); ++i) {
    xmlNode* inf = filho(eventos[i], "infEvento");
    std::string chave = texto_filho(inf, "chNFe");
    std::string tp = texto_filho(inf, "tpEvento");
    std::string nseq = texto_filho(inf, "nSeqEvento");
    std::string cnpj = texto_filho(inf, "CNPJ");
    campos_chave k = ler_chave(chave);
    cenario c = escolher(servico::evento, chave, cnpj, k.serie, k.numero, tp);
    if (i == 0) {
      r.c = c;
      lote_recusado = c.t == cenario::tipo::rejeitar_lote && c.respostas_evento > 0;
      if (auto especial = lote_recusado ? std::nullopt : resposta_de_servico(servico::evento, c)) {
        r.cstat = especial->first;
        r.xml = especial->second;
        return r;
      }
    }
    xmlNode* det = filho(inf, "detEvento");
    // xEvento of the answer holds at most 60 characters; the longer
    // descriptions (the tax-reform ones) are cut.
    std::string xevento = primeiros_caracteres(texto_filho(det, "descEvento"), 60);
    if (lote_recusado) {
      std::string ret =
          ret_evento(r.c.codigo, r.c.motivo.empty() ? "Rejeição" : r.c.motivo, chave, tp, xevento, nseq, "");
      if (i == 0) primeira = ret;
      respostas += ret;
      continue;
    }
    std::lock_guard<std::mutex> lock(mutex);
    auto it = notas.find(chave);
    int cstat = 0;
    std::string motivo;
    std::string protocolo_evento;
    bool cancelamento = tp == "110111" || tp == "110112";
    if (orgao_divergente(inf, det, chave, tp)) {
      cstat = 657;
      motivo = "Rejeição: Código do Órgão diverge do órgão autorizador";
    } else if (c.t == cenario::tipo::rejeitar) {
      cstat = c.codigo;
      motivo = c.motivo.empty() ? "Rejeição" : c.motivo;
      if (c.protocolo_na_recusa) protocolo_evento = nprot();
    } else if (it != notas.end() && std::find(it->second.eventos.begin(), it->second.eventos.end(),
                                              std::make_pair(tp, para_int(nseq))) != it->second.eventos.end()) {
      cstat = 573;
      motivo = "Rejeição: Duplicidade de evento";
    } else if (exige_autorizada(tp) && it != notas.end() && it->second.cancelada) {
      cstat = 580;
      motivo = "Rejeição: O evento exige uma NF-e autorizada";
    } else if (cancelamento && it == notas.end()) {
      cstat = 217;
      motivo = "Rejeição: NF-e não consta na base de dados da SEFAZ";
    } else if (cancelamento && it->second.cancelada) {
      cstat = 218;
      motivo = "Rejeição: NF-e já está cancelada na base de dados da SEFAZ";
    } else if (cancelamento && it->second.status != 100) {
      cstat = 205;
      motivo = "Rejeição: NF-e está denegada na base de dados da SEFAZ";
    } else if (cancelamento && texto_filho(det, "nProt") != it->second.nprot) {
      cstat = 222;
      motivo = "Rejeição: Protocolo de Autorização de Uso difere do cadastrado";
    } else if (it == notas.end()) {
      cstat = 136;
      motivo = "Evento registrado, mas não vinculado a NF-e";
      protocolo_evento = nprot();
    } else {
      cstat = cancelamento && c.t == cenario::tipo::fora_prazo ? 155 : 135;
      motivo = cstat == 155 ? "Cancelamento homologado fora de prazo" : "Evento registrado e vinculado a NF-e";
      protocolo_evento = nprot();
    }
    // An answer of another kind names another event type.
    const std::string& tp_resposta = c.tipo_evento_resposta.empty() ? tp : c.tipo_evento_resposta;
    std::string ret = ret_evento(cstat, motivo, chave, tp_resposta, xevento, nseq, protocolo_evento);
    if (!protocolo_evento.empty() && it != notas.end() && c.t != cenario::tipo::rejeitar) {
      it->second.eventos.emplace_back(tp, para_int(nseq));
      it->second.protocolos_eventos[{tp, para_int(nseq)}] = protocolo_evento;
      if (cancelamento) it->second.cancelada = true;
      const std::string registrado = serializar(doc, eventos[i]);
      it->second.eventos_registrados[{tp, para_int(nseq)}] = registrado;
      it->second.proc_eventos.push_back("<procEventoNFe versao=\"1.00\">" + registrado + ret + "</procEventoNFe>");
    }
    if (i == 0) primeira = ret;
    respostas += ret;
  }
  if (r.c.respostas_evento >= 0) {
    respostas.clear();
    for (int n = 0; n < r.c.respostas_evento; ++n) respostas += primeira;
  }
  std::string motivo_lote = "Lote de Evento Processado";
  r.cstat = 128;
  if (lote_recusado) {
    r.cstat = r.c.codigo;
    motivo_lote = r.c.motivo.empty() ? "Rejeição" : r.c.motivo;
  } else if (r.c.codigo_lote != 0) {
    r.cstat = r.c.codigo_lote;
    motivo_lote = r.cstat == 104 ? "Lote processado" : "Lote de Evento Processado";
  }
  r.xml = "<retEnvEvento xmlns=\"" + std::string(ns_nfe) + "\" versao=\"1.00\">" + tag("idLote", id_lote) +
          tag("tpAmb", "2") + tag("verAplic", op.ver_aplic) + tag("cOrgao", std::to_string(op.cuf)) +
          tag("cStat", std::to_string(r.cstat)) + tag("xMotivo", motivo_lote) + respostas + "</retEnvEvento>";
  return r;
}

auto sefaz_double::estado::inutilizar(xmlNode* inut) -> resultado {
  xmlNode* inf = filho(inut, "infInut");
  std::string cnpj = texto_filho(inf, "CNPJ");
  int ano = para_int(texto_filho(inf, "ano"));
  int modelo = para_int(texto_filho(inf, "mod"));
  int serie = para_int(texto_filho(inf, "serie"));
  int inicio = para_int(texto_filho(inf, "nNFIni"));
  int fim = para_int(texto_filho(inf, "nNFFin"));
  cenario c = escolher(servico::inutilizacao, "", cnpj, serie, inicio);
  resultado r{0, {}, c};
  if (auto especial = resposta_de_servico(servico::inutilizacao, c)) {
    r.cstat = especial->first;
    r.xml = especial->second;
    return r;
  }
  std::lock_guard<std::mutex> lock(mutex);
  int cstat = 102;
  std::string motivo = "Inutilização de número homologado";
  std::string protocolo_inut;
  if (c.t == cenario::tipo::rejeitar) {
    cstat = c.codigo;
    motivo = c.motivo.empty() ? "Rejeição" : c.motivo;
  } else {
    for (const auto& i : inutilizacoes) {
      if (i.cnpj != cnpj || i.modelo != modelo || i.serie != serie || i.ano != ano) continue;
      if (i.inicio == inicio && i.fim == fim) {
        cstat = 563;
        motivo = "Rejeição: Já existe pedido de Inutilização com a mesma faixa de inutilização";
        protocolo_inut = i.nprot;
        break;
      }
      if (inicio <= i.fim && i.inicio <= fim) {
        cstat = 241;
        motivo = "Rejeição: Um número da faixa já foi utilizado";
        protocolo_inut = i.nprot;
        break;
      }
    }
    if (cstat == 102) {
      auto usado = por_numero.lower_bound({cnpj, modelo, serie, inicio});
      if (usado != por_numero.end() && std::get<0>(usado->first) == cnpj && std::get<1>(usado->first) == modelo &&
          std::get<2>(usado->first) == serie && std::get<3>(usado->first) <= fim) {
        cstat = 241;
        motivo = "Rejeição: Um número da faixa já foi utilizado";
      }
    }
    if ((cstat == 241 || cstat == 563) && c.protocolo_no_motivo && !protocolo_inut.empty()) {
      motivo += " [nProt:" + protocolo_inut + "]";
      protocolo_inut.clear();
    }
    if (cstat == 102) {
      protocolo_inut = nprot();
      inutilizacoes.push_back({cnpj, modelo, serie, ano, inicio, fim, protocolo_inut});
    }
  }
  r.cstat = cstat;
  r.xml = "<retInutNFe xmlns=\"" + std::string(ns_nfe) + "\" versao=\"4.00\"><infInut>" + cabecalho(cstat, motivo) +
          tag("cUF", std::to_string(op.cuf)) + tag("ano", texto_filho(inf, "ano")) + tag("CNPJ", cnpj) +
          tag("mod", texto_filho(inf, "mod")) + tag("serie", texto_filho(inf, "serie")) +
          tag("nNFIni", texto_filho(inf, "nNFIni")) + tag("nNFFin", texto_filho(inf, "nNFFin")) +
          tag("dhRecbto", agora()) + (protocolo_inut.empty() ? "" : tag("nProt", protocolo_inut)) +
          "</infInut></retInutNFe>";
  return r;
}

auto sefaz_double::estado::consultar(xmlNode* cons) -> resultado {
  std::string chave = texto_filho(cons, "chNFe");
  campos_chave k = ler_chave(chave);
  cenario c = escolher(servico::consulta, chave, k.cnpj, k.serie, k.numero);
  resultado r{0, {}, c};
  // A protocol query's answer names the key asked for, whatever its status.
  if (auto especial = resposta_de_servico(servico::consulta, c, chave)) {
    r.cstat = especial->first;
    r.xml = especial->second;
    return r;
  }
  std::lock_guard<std::mutex> lock(mutex);
  auto it = notas.find(chave);
  int cstat = 217;
  std::string motivo = "Rejeição: NF-e não consta na base de dados da SEFAZ";
  std::string extra;
  if (c.t == cenario::tipo::rejeitar) {
    cstat = c.codigo;
    motivo = c.motivo.empty() ? "Rejeição" : c.motivo;
  } else if (it != notas.end()) {
    const autorizada& a = it->second;
    cstat = a.cancelada ? 101 : a.status;
    motivo = a.cancelada       ? "Cancelamento de NF-e homologado"
             : a.status == 100 ? "Autorizado o uso da NF-e"
                               : "Uso Denegado";
    extra = a.prot_xml;
    for (const auto& p : a.proc_eventos) extra += p;
    // Some states answer a cancelled document with the authorisation's
    // code beside its cancellation event.
    if (c.t == cenario::tipo::normal && c.codigo != 0) cstat = c.codigo;
  }
  r.cstat = cstat;
  r.xml = "<retConsSitNFe xmlns=\"" + std::string(ns_nfe) + "\" versao=\"4.00\">" + cabecalho(cstat, motivo) +
          tag("cUF", std::to_string(op.cuf)) + tag("dhRecbto", agora()) + tag("chNFe", chave) + extra +
          "</retConsSitNFe>";
  return r;
}

// The scenarios answered at the service level whatever the message holds.
std::optional<std::pair<int, std::string>> sefaz_double::estado::resposta_de_servico(servico s, const cenario& c,
                                                                                     const std::string& extra) {
  switch (c.t) {
    case cenario::tipo::paralisado: {
      int codigo = c.codigo ? c.codigo : 108;
      return std::make_pair(codigo, resposta_simples(s, codigo,
                                                     codigo == 109 ? "Serviço Paralisado sem Previsão"
                                                                   : "Serviço Paralisado Momentaneamente (curto prazo)",
                                                     extra));
    }
    case cenario::tipo::consumo_indevido:
      return std::make_pair(656, resposta_simples(s, 656, "Rejeição: Consumo Indevido", extra));
    case cenario::tipo::rejeitar_lote:
      return std::make_pair(c.codigo, resposta_simples(s, c.codigo, c.motivo.empty() ? "Rejeição" : c.motivo, extra));
    default:
      return std::nullopt;
  }
}
}  // namespace tovra::test::sefaz
