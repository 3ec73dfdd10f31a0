#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cliente_e2e.h"
#include "historias.h"
#include "kanten/processo/mundo.h"
#include "kanten/processo/pedidos.h"
#include "ler_arquivo.h"
#include "mundo.h"
#include "pedidos.h"
#include "servidor_tovra.h"
#include "support/process.h"
#include "support/paths.h"
#include "sql/value.h"
#include "support/grpc_client.h"
#include "tovra/grpc/service/inutilizacao.grpc.pb.h"
#include "tovra/grpc/service/standby.grpc.pb.h"
#include "tovra/grpc/service/xml.grpc.pb.h"

// Random short histories of the operations a client sends on one to three
// documents of one company and on ranges of their numbers and free ones
// (voidings), some of them at once and through any of the three front ends,
// against the real server while the double holds, refuses or loses some of
// its exchanges and the server is sometimes killed and started again. After
// each history, once everything is quiet, each document was resolved and
// each range voided once more, what is stored, what the download hands out
// and what every client was told must agree with what the double holds. A
// failure names the seed and the history; TOVRA_HISTORIAS_SEMENTE with
// TOVRA_HISTORIAS_HISTORIA replays it, TOVRA_HISTORIAS_SEGUNDOS runs longer.
namespace tovra::test::cancelamento {
namespace {

namespace gdata = tovra::grpc::data;
namespace nk = tovra::network::kanten;
namespace kpd = tovra::test::kanten::pedidos;
using velk::erp::v10::erfb::modelo;
using t = sefaz::cenario::tipo;
using namespace std::chrono_literals;
using sistema::servidor_tovra;
using namespace historias;

historia sortear(std::uint64_t semente) {
  std::mt19937_64 g(semente);
  auto ate = [&](int n) { return static_cast<int>(g() % static_cast<std::uint64_t>(n)); };
  // A resolution that hears the authority holds nothing (its lag, or 999)
  // and whose re-send is refused for the whole batch.
  auto reenvio_recusado = [&](passo& p) {
    p.f = falha::reenvio_recusado;
    p.consulta = ate(3) == 0 ? 999 : 217;
    const int c = ate(3);
    p.codigo = c == 0 ? 656 : c == 1 ? 999 : 108;
  };
  historia h;
  h.documentos = 1 + ate(3) / 2 + (ate(6) == 0 ? 1 : 0);
  // Some histories begin with a document in doubt: its answer lost, a
  // cancellation queued for it (or not), and a resolution whose re-send is
  // refused whole.
  if (ate(4) == 0) {
    const int doc = ate(h.documentos);
    h.rodadas.push_back({{passo{operacao::autorizar, doc, falha::resposta_perdida}}});
    if (ate(3) != 0) h.rodadas.push_back({{passo{operacao::pedir_cancelamento, doc}}});
    passo resolucao{operacao::resolver, doc};
    reenvio_recusado(resolucao);
    resolucao.fr = ate(2) == 0 ? frente::atual : frente::kanten;
    h.rodadas.push_back({{resolucao}});
  }
  const int n_rodadas = 3 + ate(5);
  const int rodada_morta = ate(6) == 0 ? ate(n_rodadas) : -1;
  for (int r = 0; r < n_rodadas; ++r) {
    rodada rd;
    const int n_passos = ate(5) < 2 ? 2 : 1;
    for (int i = 0; i < n_passos; ++i) {
      passo p;
      const int o = ate(100);
      p.op = o < 27   ? operacao::autorizar
             : o < 44 ? operacao::resolver
             : o < 53 ? operacao::cancelar
             : o < 57 ? operacao::pedir_cancelamento
             : o < 65 ? operacao::carta
             : o < 73 ? operacao::descartar
             : o < 78 ? operacao::standby_ligar
             : o < 83 ? operacao::standby_desligar
             : o < 87 ? operacao::importar
                      : operacao::inutilizar;
      p.doc = ate(h.documentos);
      // A range of the history's numbers: its documents' and the free ones.
      p.de = ate(numeros_por_historia);
      p.ate = p.de + ate(numeros_por_historia - p.de);
      if (p.op != operacao::standby_ligar && p.op != operacao::standby_desligar && p.op != operacao::importar) {
        const int f = ate(100);
        p.f = f < 45   ? falha::nenhuma
              : f < 57 ? falha::reter_antes
              : f < 69 ? falha::reter_depois
              : f < 79 ? falha::resposta_perdida
              : f < 84 ? falha::paralisado
              : f < 90 ? falha::consumo_indevido
              : f < 95 ? falha::denegar
                       : falha::recusar;
        if (p.op == operacao::autorizar && ate(8) == 0) p.f = falha::assincrono;
        if (p.op == operacao::autorizar && ate(12) == 0) p.f = falha::nao_catalogado;
        if (p.op == operacao::resolver && ate(6) == 0) reenvio_recusado(p);
        if (p.f == falha::denegar && p.op != operacao::autorizar) p.f = falha::recusar;
        if (p.op == operacao::inutilizar && p.f == falha::nenhuma && ate(3) == 0) p.f = falha::protocolo_no_motivo;
      }
      p.abrir_em_ms = ate(1500);
      // Half the calls of the operations the other front ends serve go through them.
      if (p.op == operacao::autorizar || p.op == operacao::resolver || p.op == operacao::cancelar ||
          p.op == operacao::carta || p.op == operacao::descartar || p.op == operacao::inutilizar) {
        const int fr = ate(4);
        p.fr = fr == 2 ? frente::legado : fr == 3 ? frente::kanten : frente::atual;
        constexpr std::uint16_t versoes[] = {tovra::test::kanten::versao_mensagem,
                                             tovra::test::kanten::versao_lista_erros,
                                             tovra::test::kanten::versao_mais_nova};
        if (p.fr == frente::kanten) p.versao_kanten = versoes[ate(3)];
      }
      rd.passos.push_back(p);
    }
    // The double's rules go by the key, not by the call: a discard beside a
    // resolution of its document would take the lag's 217 meant for the
    // resolution and rightly discard on the authority's word. Such a
    // resolution hears 999 instead, so that a discard done still means the
    // double held nothing.
    for (auto& resolucao : rd.passos)
      for (const auto& outro : rd.passos)
        if (resolucao.op == operacao::resolver && resolucao.f == falha::reenvio_recusado && resolucao.consulta == 217 &&
            outro.op == operacao::descartar && outro.doc == resolucao.doc)
          resolucao.consulta = 999;
    if (r == rodada_morta) rd.matar_em_ms = ate(800);
    h.rodadas.push_back(rd);
  }
  h.download_kanten = ate(2) == 0;
  for (int d = 0; d < h.documentos; ++d) {
    const int fr = ate(3);
    h.recuperar_por.push_back(fr == 1 ? frente::legado : fr == 2 ? frente::kanten : frente::atual);
  }
  return h;
}

class historias_e2e : public testing::Test {
 protected:
  void SetUp() override {
    m.sefaz().limpar_regras();
    m.gravar_arquivos_programa();
    iniciar();
  }
  void TearDown() override {
    parar_canc();
    for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
  }

  // The cancellation daemon, passing every 300 ms, for one history.
  void iniciar_canc() { canc_ = sistema::iniciar_tovra_canc(300ms); }
  // Stopped once the history is quiet; the requests it kept are dropped, so
  // that the next history starts from none.
  void parar_canc() {
    if (!canc_) return;
    canc_->send_signal(SIGTERM);
    canc_->wait(20s);
    canc_.reset();
    m.executar("DELETE FROM pedido_cancelamento");
  }

  void iniciar() {
    servidor_.reset();
    sistema::opcoes_servidor o;
    o.timeout_nfe_ms = 8000;
    servidor_ = std::make_unique<servidor_tovra>(o);
    ASSERT_TRUE(servidor_->iniciado()) << servidor_->err();
  }

  retrato retratar(const std::string& k) {
    retrato r;
    r.status = m.sefaz().status_autorizacao(k);
    r.protocolo = m.sefaz().protocolo_autorizacao(k).value_or("");
    r.cancelada = m.sefaz().cancelada(k);
    r.protocolo_cancelamento = m.sefaz().protocolo_evento(k, "110111").value_or("");
    return r;
  }

  // The rule that makes the step's exchange fail as drawn.
  void preparar(const passo& p, const std::string& k, std::vector<std::shared_ptr<sefaz::portao>>& portoes,
                std::vector<std::pair<std::shared_ptr<sefaz::portao>, int>>& a_abrir) {
    if (p.f == falha::nenhuma) return;
    sefaz::regra r;
    r.vezes = 1;
    if (p.op == operacao::inutilizar) {
      // A voiding names no key: its company, series and first number.
      r.cnpj = pedidos::cnpj_mundo;
      r.serie = 1;
      r.numero = static_cast<int>(numero(p.de));
    } else {
      r.chave = k;
    }
    switch (p.op) {
      case operacao::autorizar:
        r.servico = sefaz::servico::autorizacao;
        break;
      case operacao::resolver:
      case operacao::descartar:
        r.servico = sefaz::servico::consulta;
        break;
      case operacao::cancelar:
      case operacao::pedir_cancelamento:
        r.servico = sefaz::servico::evento;
        r.tipo_evento = "110111";
        break;
      case operacao::carta:
        r.servico = sefaz::servico::evento;
        r.tipo_evento = "110110";
        break;
      case operacao::inutilizar:
        r.servico = sefaz::servico::inutilizacao;
        break;
      default:
        return;
    }
    switch (p.f) {
      case falha::reter_antes:
      case falha::reter_depois: {
        auto g = std::make_shared<sefaz::portao>(20s);
        r.acao.retencao = g;
        r.acao.reter_antes = p.f == falha::reter_antes;
        portoes.push_back(g);
        a_abrir.emplace_back(g, p.abrir_em_ms);
        break;
      }
      case falha::resposta_perdida:
        r.acao.t = t::reset;
        break;
      case falha::paralisado:
        r.acao.t = t::paralisado;
        r.acao.codigo = 108;
        break;
      case falha::consumo_indevido:
        r.acao.t = t::consumo_indevido;
        break;
      case falha::denegar:
        r.acao.t = t::denegar;
        r.acao.codigo = 302;
        break;
      case falha::assincrono:
        r.acao.t = t::assincrono;
        r.acao.consultas_em_processamento = p.abrir_em_ms % 3;
        break;
      case falha::protocolo_no_motivo:
        r.acao.protocolo_no_motivo = true;
        break;
      case falha::nao_catalogado:
        r.acao.t = t::rejeitar_lote;
        r.acao.codigo = 999;
        r.acao.motivo = "Rejeição: Erro não catalogado";
        break;
      case falha::reenvio_recusado: {
        // The consultation as the step's rule, the re-send's refusal as a
        // second rule of the authorisation service.
        r.acao.t = t::rejeitar;
        r.acao.codigo = p.consulta;
        r.acao.motivo =
            p.consulta == 217 ? "Rejeição: NF-e não consta na base de dados da SEFAZ" : "Rejeição: Erro não catalogado";
        sefaz::regra reenvio;
        reenvio.servico = sefaz::servico::autorizacao;
        reenvio.chave = k;
        reenvio.vezes = 1;
        reenvio.acao.t = p.codigo == 656 ? t::consumo_indevido : p.codigo == 108 ? t::paralisado : t::rejeitar_lote;
        reenvio.acao.codigo = p.codigo;
        if (p.codigo == 999) reenvio.acao.motivo = "Rejeição: Erro não catalogado";
        m.sefaz().adicionar_regra(reenvio);
        break;
      }
      case falha::recusar:
        r.acao.t = t::rejeitar;
        if (p.op == operacao::autorizar) {
          r.acao.codigo = 225;
          r.acao.motivo = "Rejeição: Falha no Schema XML da NF-e";
        } else if (p.op == operacao::cancelar || p.op == operacao::pedir_cancelamento) {
          r.acao.codigo = 501;
          r.acao.motivo = "Rejeição: Pedido de Cancelamento intempestivo (NF-e autorizada a mais de 7 dias)";
        } else if (p.op == operacao::carta) {
          r.acao.codigo = 594;
          r.acao.motivo = "Rejeição: O número de sequência do evento informado é maior que o permitido";
        } else {
          r.acao.codigo = 226;
          r.acao.motivo = "Rejeição: Código da UF do Emitente diverge da UF autorizadora";
        }
        break;
      default:
        break;
    }
    m.sefaz().adicionar_regra(r);
  }

  // The double's protocol of each number of the range; empty for one it
  // holds no voiding of.
  std::vector<std::string> protocolos_inutilizacao(std::uint32_t de, std::uint32_t ate) {
    std::vector<std::string> r;
    for (std::uint32_t n = de; n <= ate; ++n)
      r.push_back(m.sefaz().protocolo_inutilizacao(pedidos::cnpj_mundo, 1, static_cast<int>(n)).value_or(""));
    return r;
  }

  // Runs the step's call on the server of the moment, through the step's
  // front end, and records its answer in the current API's terms.
  chamada executar(const passo& p, const std::string& k, std::uint32_t sequencia, const portas& pt) {
    chamada c;
    c.p = p;
    c.chave = p.op == operacao::inutilizar ? std::string() : k;
    c.sequencia = sequencia;
    c.numero = numero(p.doc);
    c.de = numero(p.de);
    c.ate = numero(p.ate);
    c.antes = retratar(c.chave);
    c.requisicoes_antes = m.sefaz().requisicoes().size();
    chamar_frente(c, pt);
    c.depois = retratar(c.chave);
    if (p.op == operacao::inutilizar) c.protocolos_depois = protocolos_inutilizacao(c.de, c.ate);
    c.requisicoes_depois = m.sefaz().requisicoes().size();
    return c;
  }

  std::uint32_t numero(int doc) const { return base_ + static_cast<std::uint32_t>(doc); }
  portas portas_do_servidor() const {
    return {servidor_->porta_grpc(), servidor_->porta_legado(), servidor_->porta_kanten()};
  }
  std::string chave_doc(int doc) const { return chave(modelo::nfe, numero(doc)).to_string(); }

  // The stored situation code (0 when there is no row) and the protocols.
  struct linha {
    int situacao = 0;
    std::string protocolo_autorizacao, protocolo_cancelamento;
  };
  linha ler(const std::string& k) {
    linha l;
    l.situacao =
        m.consultar(QStringLiteral("SELECT COALESCE(MAX(situacao), 0) FROM documento_eletronico WHERE chave = '%1'")
                        .arg(QString::fromStdString(k)))
            .toInt();
    if (l.situacao != 0) {
      l.protocolo_autorizacao =
          m.consultar(QStringLiteral("SELECT COALESCE(protocolo_autorizacao, '') FROM documento_eletronico WHERE "
                                     "chave = '%1'")
                          .arg(QString::fromStdString(k)))
              .toString()
              .toStdString();
      l.protocolo_cancelamento =
          m.consultar(QStringLiteral("SELECT COALESCE(protocolo_cancelamento, '') FROM documento_eletronico WHERE "
                                     "chave = '%1'")
                          .arg(QString::fromStdString(k)))
              .toString()
              .toStdString();
    }
    return l;
  }

  // Runs the history; returns the first invariant it broke, empty when none.
  std::string rodar(const historia& h) {
    std::vector<chamada> chamadas;
    std::vector<std::shared_ptr<sefaz::portao>> portoes;
    std::map<int, std::uint32_t> sequencias;
    bool fila = false;
    for (const auto& rd : h.rodadas)
      for (const auto& p : rd.passos) fila = fila || p.op == operacao::pedir_cancelamento;
    if (fila) iniciar_canc();
    for (const auto& rd : h.rodadas) {
      std::vector<std::pair<std::shared_ptr<sefaz::portao>, int>> a_abrir;
      for (const auto& p : rd.passos) preparar(p, chave_doc(p.doc), portoes, a_abrir);
      const auto inicio = std::chrono::steady_clock::now();
      const portas pt = portas_do_servidor();
      std::vector<std::future<chamada>> em_curso;
      for (const auto& p : rd.passos) {
        const std::uint32_t seq = p.op == operacao::carta ? ++sequencias[p.doc] : 0;
        em_curso.push_back(
            std::async(std::launch::async, [this, p, seq, pt] { return executar(p, chave_doc(p.doc), seq, pt); }));
      }
      std::vector<std::future<void>> abridores;
      for (const auto& [g, ms] : a_abrir)
        abridores.push_back(std::async(std::launch::async, [g = g, ms = ms, inicio] {
          std::this_thread::sleep_until(inicio + std::chrono::milliseconds(ms));
          g->abrir();
        }));
      if (rd.matar_em_ms >= 0) {
        std::this_thread::sleep_until(inicio + std::chrono::milliseconds(rd.matar_em_ms));
        servidor_->matar();
      }
      for (std::size_t i = 0; i < em_curso.size(); ++i) {
        if (em_curso[i].wait_for(90s) != std::future_status::ready) return "a call did not end in 90 s";
        auto& c = chamadas.emplace_back(em_curso[i].get());
        c.morto = rd.matar_em_ms >= 0;
        for (std::size_t j = 0; j < rd.passos.size(); ++j)
          if (j != i && rd.passos[j].doc == c.p.doc &&
              (rd.passos[j].op == operacao::autorizar || rd.passos[j].op == operacao::resolver))
            c.envio_ao_lado = true;
      }
      for (auto& a : abridores) a.wait();
      // A consultation's rule is its round's: one whose step never consulted
      // (refused first, for a standby or a situation) would hand its 217 to
      // a later discard, which would then rightly discard on the authority's
      // word what the double holds.
      m.sefaz().limpar_regras(sefaz::servico::consulta);
      if (rd.matar_em_ms >= 0) {
        iniciar();
        if (HasFatalFailure()) return "the server did not start again";
      }
      if (auto erro = conferir_rejeicoes(h); !erro.empty())
        return erro + " after round " + std::to_string(&rd - h.rodadas.data());
    }

    // Quiet: every gate open, no rule left, no standby of the company or the
    // documents, then one resolution of each document.
    for (auto& g : portoes) g->abrir();
    m.sefaz().limpar_regras();
    {
      tovra::grpc::request::standby::ConfigurarStandby r;
      r.set_cnpj(pedidos::cnpj_mundo);
      r.set_minutos_standby(0);
      tovra::grpc::response::standby::ConfigurarStandby out;
      sistema::chamar(servidor_->porta_grpc(), &tovra::grpc::service::Standby::Stub::ConfigurarStandby, r, out);
    }
    const std::size_t antes_do_silencio = m.sefaz().requisicoes().size();
    for (int d = 0; d < h.documentos; ++d) {
      passo desligar{operacao::standby_desligar, d};
      executar(desligar, chave_doc(d), 0, portas_do_servidor());
      passo resolver{operacao::resolver, d};
      chamadas.push_back(executar(resolver, chave_doc(d), 0, portas_do_servidor()));
    }
    // Each range asked for is voided once more, so that one whose client
    // was told nothing definite is completed (or refused for good).
    std::set<std::pair<int, int>> faixas;
    for (const auto& rd : h.rodadas)
      for (const auto& p : rd.passos)
        if (p.op == operacao::inutilizar) faixas.emplace(p.de, p.ate);
    std::vector<chamada> repetidas;
    for (const auto& [de, ate] : faixas) {
      passo p{operacao::inutilizar};
      p.de = de;
      p.ate = ate;
      repetidas.push_back(executar(p, {}, 0, portas_do_servidor()));
    }

    // The daemon goes on passing until the queued cancellations of the
    // documents the double holds authorised are sent, then stops.
    std::string erro_fila;
    if (fila) {
      erro_fila = conferir_fila(h, chamadas);
      parar_canc();
    }

    for (const auto* lista : {&chamadas, &repetidas})
      for (const auto& c : *lista)
        if (auto erro = conferir_resposta(c); !erro.empty()) return erro + "\n    na chamada " + descrever(c);
    for (int d = 0; d < h.documentos; ++d)
      if (auto erro = conferir_documento(d, chamadas, antes_do_silencio); !erro.empty())
        return "doc " + std::to_string(d) + ": " + erro;
    if (!erro_fila.empty()) return erro_fila;
    chamadas.insert(chamadas.end(), repetidas.begin(), repetidas.end());
    for (const auto& c : chamadas)
      ++contagem_[std::string(nome(c.p.op)) + nome(c.p.fr) + (c.inutilizada ? " (voided)" : c.ok ? "" : " (failed)")];
    if (auto erro = conferir_inutilizacoes(h, chamadas, repetidas); !erro.empty()) return erro;
    if (auto erro = conferir_download(h); !erro.empty()) return erro;
    return conferir_xml_recuperado(h);
  }

  // What a client was told is what the double held when the answer was given.
  std::string conferir_resposta(const chamada& c) {
    if (!c.ok) return {};
    switch (c.p.op) {
      case operacao::autorizar:
      case operacao::resolver:
        if (c.situacao == gdata::SITUACAO_AUTORIZADO) {
          if (c.depois.status != 100) return "answered authorised while the double holds no authorisation";
          if (c.protocolo != c.depois.protocolo) return "answered authorised with another protocol than the double's";
          // A resolution the double answered finds the cancellation it held
          // already; one the double refused (108, 656, 226, also by a rule
          // an earlier call left unused) answers its refusal's status with
          // what is stored.
          if (c.p.op == operacao::resolver && c.p.f == falha::nenhuma && c.antes.cancelada &&
              (c.codigo == 100 || c.codigo == 150))
            return "resolution answered authorised while the double held it cancelled already";
        } else if (c.situacao == gdata::SITUACAO_DENEGADO) {
          if (!denegacao(c.depois.status)) return "answered denied while the double holds no denial";
        } else if (c.situacao == gdata::SITUACAO_CANCELADO) {
          if (!c.depois.cancelada) return "answered cancelled while the double holds no cancellation";
        } else if (c.situacao == gdata::SITUACAO_REJEITADO) {
          if (c.antes.status) return "answered rejected while the double already held the document's outcome";
        }
        return {};
      case operacao::cancelar:
        if (c.codigo == 135 || c.codigo == 155) {
          if (!c.depois.cancelada) return "cancellation answered registered while the double holds none";
          if (c.protocolo != c.depois.protocolo_cancelamento)
            return "cancellation answered with another protocol than the double's";
        }
        return {};
      case operacao::carta:
        if (c.codigo == 135) {
          const auto p = m.sefaz().protocolo_evento(c.chave, "110110", static_cast<int>(c.sequencia));
          if (!p) return "letter answered registered while the double holds none of its sequence";
          if (c.protocolo != *p) return "letter answered with another protocol than the double's";
        }
        return {};
      case operacao::descartar:
        // A send of the document beside the discard may come after it, as
        // a new authorisation of the key: the double is then judged as it
        // was before the discard, and the row that send stores by the
        // document's own check.
        if ((c.envio_ao_lado ? c.antes : c.depois).status)
          return "discard answered done while the double holds the document's outcome";
        return {};
      case operacao::inutilizar: {
        if (!c.inutilizada) return {};
        for (const auto& p : c.protocolos_depois)
          if (p.empty()) return "answered voided while the double holds a number of the range free";
        // The legacy API hands out the voiding itself (code 0: the range
        // stored before, nothing more): the double's.
        if (c.p.fr != frente::legado || c.codigo == 0) return {};
        if (c.codigo != 102) return "answered voided with the status " + std::to_string(c.codigo);
        for (const auto& p : c.protocolos_depois)
          if (p != c.protocolo) return "answered voided with another protocol than the double's";
        if (c.xml.find("<nProt>" + c.protocolo + "</nProt>") == std::string::npos ||
            c.xml.find("<cStat>102</cStat>") == std::string::npos ||
            c.xml.find("<nNFIni>" + std::to_string(c.de) + "</nNFIni>") == std::string::npos ||
            c.xml.find("<nNFFin>" + std::to_string(c.ate) + "</nNFFin>") == std::string::npos)
          return "the voiding's distribution XML is not the double's voiding of the range";
        return {};
      }
      default:
        return {};
    }
  }

  // The stored document is what the double holds; a cancellation reached the
  // double only while a client had asked for it.
  std::string conferir_documento(int d, const std::vector<chamada>& chamadas, std::size_t antes_do_silencio) {
    const std::string k = chave_doc(d);
    const retrato r = retratar(k);
    const linha l = ler(k);
    const std::string guardado = "stored situation " + std::to_string(l.situacao) + ", double " +
                                 (r.status ? std::to_string(*r.status) : "nothing") + (r.cancelada ? " cancelled" : "");
    if (r.cancelada) {
      if (l.situacao != gdata::SITUACAO_CANCELADO) return "the double holds it cancelled; " + guardado;
      if (l.protocolo_cancelamento != r.protocolo_cancelamento) return "another cancellation protocol is stored";
    } else if (r.status == 100) {
      if (l.situacao != gdata::SITUACAO_AUTORIZADO) return "the double holds it authorised; " + guardado;
    } else if (denegacao(r.status)) {
      if (l.situacao != gdata::SITUACAO_DENEGADO) return "the double holds it denied; " + guardado;
    } else if (l.situacao == gdata::SITUACAO_AUTORIZADO || l.situacao == gdata::SITUACAO_CANCELADO ||
               l.situacao == gdata::SITUACAO_DENEGADO) {
      return "a final outcome is stored that the double does not hold; " + guardado;
    }
    if (r.status && l.protocolo_autorizacao != r.protocolo)
      return "another authorisation protocol is stored (" + l.protocolo_autorizacao + " against " + r.protocolo + ")";
    if (r.status && !r.protocolo.empty()) {
      const std::string resposta = m.xml_guardado("xml_resposta_autorizacao", k);
      if (resposta.find("<nProt>" + r.protocolo + "</nProt>") == std::string::npos)
        return "the stored authorisation answer does not carry the double's protocol";
      if (resposta.find("<cStat>" + std::to_string(*r.status) + "</cStat>") == std::string::npos)
        return "the stored authorisation answer does not carry the double's status";
    }

    // Every cancellation that reached the double came while a client's
    // cancellation of the key was under way, or after one whose client was
    // told nothing definite (its answer lost), which a resolution completes.
    const auto vistas = m.sefaz().requisicoes();
    for (std::size_t i = 0; i < vistas.size(); ++i) {
      if (vistas[i].servico != sefaz::servico::evento || vistas[i].conteudo.find(k) == std::string::npos ||
          vistas[i].conteudo.find("<tpEvento>110111</tpEvento>") == std::string::npos)
        continue;
      bool pedida = false;
      const chamada* ultima = nullptr;
      for (const auto& c : chamadas) {
        if (c.chave != k) continue;
        // A queued request is sent at the daemon's passes until it ends.
        if (c.p.op == operacao::pedir_cancelamento && c.ok && c.requisicoes_antes <= i) pedida = true;
        if (c.p.op != operacao::cancelar) continue;
        if (i >= c.requisicoes_antes && i < c.requisicoes_depois) pedida = true;
        if (c.requisicoes_depois <= i) ultima = &c;
      }
      if (!pedida && ultima) {
        const bool registrada = ultima->codigo == 135 || ultima->codigo == 136 || ultima->codigo == 155;
        // A call that failed told its client nothing definite when its
        // exchange was held at the double (the double sees a held request
        // only once it goes on) or its server was killed.
        const bool incerta = ultima->morto || ultima->p.f == falha::reter_antes || ultima->p.f == falha::reter_depois;
        const bool recusa_definitiva = ultima->ok ? ultima->codigo != 0 && !registrada
                                                  : !incerta && ultima->requisicoes_depois == ultima->requisicoes_antes;
        pedida = !recusa_definitiva;
      }
      if (!pedida)
        return "a cancellation reached the double that no client was asking for (request " + std::to_string(i) +
               (i >= antes_do_silencio ? ", sent by the final resolution)" : ")") + "; " + guardado;
    }
    return {};
  }

  // A row is stored rejected only while the double holds nothing of it: a
  // refusal that judged nothing of a document the double may hold (a batch
  // refused whole after it was sent) leaves it in doubt.
  std::string conferir_rejeicoes(const historia& h) {
    for (int d = 0; d < h.documentos; ++d) {
      const std::string k = chave_doc(d);
      if (ler(k).situacao != gdata::SITUACAO_REJEITADO) continue;
      const retrato r = retratar(k);
      if (r.status)
        return "doc " + std::to_string(d) + ": stored rejected while the double holds its outcome " +
               std::to_string(*r.status);
    }
    return {};
  }

  bool pedido_pendente(const std::string& k) {
    return m.consultar(QStringLiteral("SELECT COUNT(*) FROM pedido_cancelamento WHERE chave = '%1' AND data_resposta "
                                      "IS NULL")
                           .arg(QString::fromStdString(k)))
               .toInt() > 0;
  }

  // What the daemon's closing line of the key's request names; empty when
  // it closed none.
  std::string encerramento(const std::string& k) {
    const std::string err = canc_ ? canc_->err_so_far() : std::string();
    const std::string inicio = "Pedido de cancelamento da nota " + k + " encerrado: ";
    const auto i = err.rfind(inicio);
    if (i == std::string::npos) return {};
    const auto de = i + inicio.size();
    const auto fim = err.find(" chave=", de);
    return err.substr(de, fim == std::string::npos ? std::string::npos : fim - de);
  }

  // A cancellation a client queued (and the double never refused for good,
  // nor was the document discarded since) of a document the double holds
  // authorised is sent once the document is stored authorised; its request
  // is closed only when it was asked for before the document was stored.
  std::string conferir_fila(const historia& h, const std::vector<chamada>& chamadas) {
    std::vector<int> docs;
    for (int d = 0; d < h.documentos; ++d) {
      bool pedida = false, excluida = false;
      for (const auto& c : chamadas) {
        if (c.chave != chave_doc(d)) continue;
        if (c.p.op == operacao::pedir_cancelamento && c.ok) pedida = true;
        if ((c.p.op == operacao::cancelar || c.p.op == operacao::pedir_cancelamento) && c.p.f == falha::recusar)
          excluida = true;
        if (c.p.op == operacao::descartar && c.ok) excluida = true;
      }
      if (pedida && !excluida) docs.push_back(d);
    }
    const auto por_enviar = [&](int d) {
      const std::string k = chave_doc(d);
      const retrato r = retratar(k);
      return r.status == 100 && !r.cancelada && pedido_pendente(k) && ler(k).situacao == gdata::SITUACAO_AUTORIZADO;
    };
    const auto limite = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < limite &&
           std::any_of(docs.begin(), docs.end(), [&](int d) { return por_enviar(d); }))
      std::this_thread::sleep_for(200ms);
    for (const int d : docs) {
      const std::string k = chave_doc(d);
      const retrato r = retratar(k);
      if (r.status != 100 || r.cancelada) continue;
      if (pedido_pendente(k)) {
        if (ler(k).situacao == gdata::SITUACAO_AUTORIZADO)
          return "doc " + std::to_string(d) + ": its queued cancellation was not sent, the document stored authorised";
        continue;
      }
      const std::string motivo = encerramento(k);
      if (motivo != "documento não existe no servidor")
        return "doc " + std::to_string(d) + ": its queued cancellation was closed ('" + motivo +
               "') while the double holds it authorised and not cancelled";
    }
    return {};
  }

  // The stored ranges of the history's numbers, in order, each once per row.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> faixas_guardadas() {
    const QString onde = QStringLiteral(
                             " FROM inutilizacao WHERE idempresa = %1 AND modelo = 55 AND serie = 1 AND "
                             "numero_nota_inicial >= %2 AND numero_nota_final <= %3")
                             .arg(m.empresa().get_id())
                             .arg(numero(0))
                             .arg(numero(numeros_por_historia - 1));
    const int n = m.consultar(QStringLiteral("SELECT COUNT(*)") + onde).toInt();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> r;
    for (int i = 0; i < n; ++i) {
      const QString linha_i =
          onde + QStringLiteral(" ORDER BY numero_nota_inicial, numero_nota_final, id LIMIT 1 OFFSET %1").arg(i);
      r.emplace_back(m.consultar(QStringLiteral("SELECT numero_nota_inicial") + linha_i).toUInt(),
                     m.consultar(QStringLiteral("SELECT numero_nota_final") + linha_i).toUInt());
    }
    return r;
  }

  // A range is stored voided only when the double holds every number of it
  // voided by one voiding, and once; a client told a range is voided finds
  // it stored; a range the double voided whole, with no document of its
  // numbers stored, is stored once it was asked for again.
  std::string conferir_inutilizacoes(const historia& h, const std::vector<chamada>& chamadas,
                                     const std::vector<chamada>& repetidas) {
    const auto guardadas = faixas_guardadas();
    const auto faixa = [](std::uint32_t de, std::uint32_t ate) {
      return std::to_string(de) + "-" + std::to_string(ate);
    };
    for (std::size_t i = 0; i < guardadas.size(); ++i) {
      const auto [de, ate] = guardadas[i];
      if (i > 0 && guardadas[i - 1] == guardadas[i]) return "the range " + faixa(de, ate) + " is stored twice";
      const auto protocolos = protocolos_inutilizacao(de, ate);
      for (const auto& p : protocolos) {
        if (p.empty()) return "the range " + faixa(de, ate) + " is stored voided while the double holds a number free";
        if (p != protocolos.front())
          return "the range " + faixa(de, ate) + " is stored voided while the double voided it in parts";
      }
    }
    const auto guardada = [&](std::uint32_t de, std::uint32_t ate) {
      return std::find(guardadas.begin(), guardadas.end(), std::make_pair(de, ate)) != guardadas.end();
    };
    for (const auto& c : chamadas)
      if (c.p.op == operacao::inutilizar && c.inutilizada && !guardada(c.de, c.ate))
        return "the range " + faixa(c.de, c.ate) + " is not stored, its client was told it is voided\n    na chamada " +
               descrever(c);
    for (const auto& c : repetidas) {
      if (c.inutilizada || guardada(c.de, c.ate)) continue;
      // Voided whole by one voiding of exactly the range.
      const std::string p = c.protocolos_depois.front();
      bool exata = !p.empty();
      for (const auto& q : c.protocolos_depois) exata = exata && q == p;
      if (c.de > numero(0) && m.sefaz().protocolo_inutilizacao(pedidos::cnpj_mundo, 1, static_cast<int>(c.de - 1)) == p)
        exata = false;
      if (c.ate < numero(numeros_por_historia - 1) &&
          m.sefaz().protocolo_inutilizacao(pedidos::cnpj_mundo, 1, static_cast<int>(c.ate + 1)) == p)
        exata = false;
      bool com_documento = false;
      for (int d = 0; d < h.documentos; ++d)
        if (numero(d) >= c.de && numero(d) <= c.ate && ler(chave_doc(d)).situacao != 0) com_documento = true;
      if (exata && !com_documento)
        return "the double holds the range " + faixa(c.de, c.ate) + " voided, no document of it is stored, and " +
               "voiding it again did not store it\n    na chamada " + descrever(c);
    }
    // The listing of voided ranges is what is stored.
    {
      tovra::grpc::request::inutilizacao::ConsultarNumeracaoInutilizadaFiltros r;
      r.set_cnpj(pedidos::cnpj_mundo);
      r.set_modelo(gdata::MODELO_NFE);
      r.mutable_serie()->set_value(1);
      r.mutable_numeracao_inicio()->set_value(numero(0));
      r.mutable_numeracao_final()->set_value(numero(numeros_por_historia - 1));
      tovra::grpc::response::inutilizacao::ConsultarNumeracaoInutilizadaFiltros out;
      const auto st =
          sistema::chamar(servidor_->porta_grpc(),
                          &tovra::grpc::service::Inutilizacao::Stub::ConsultarNumeracaoInutilizadaFiltros, r, out);
      if (!st.ok()) return "the listing of voided ranges failed: " + st.error_message();
      std::vector<std::pair<std::uint32_t, std::uint32_t>> listadas;
      for (const auto& i : out.inutilizacao()) listadas.emplace_back(i.numero_inicial(), i.numero_final());
      std::sort(listadas.begin(), listadas.end());
      if (listadas != guardadas) return "the listing of voided ranges is not what is stored";
    }
    // A document of a voided number is authorised only when the double says so.
    for (int d = 0; d < h.documentos; ++d) {
      if (!m.sefaz().inutilizada(pedidos::cnpj_mundo, 1, static_cast<int>(numero(d)))) continue;
      const linha l = ler(chave_doc(d));
      if (l.situacao == gdata::SITUACAO_AUTORIZADO && m.sefaz().status_autorizacao(chave_doc(d)) != 100)
        return "doc " + std::to_string(d) + ": its number is voided at the double and it is stored authorised";
    }
    return {};
  }

  // The archive of the history's numbers: the XML of every document the
  // double holds an outcome of, of every cancellation, and of every stored
  // voided range, each the double's.
  std::string conferir_download(const historia& h) {
    std::string bytes;
    bool nada = false;
    if (h.download_kanten) {
      nk::request::download_xml r;
      r.cnpj = kpd::cnpj(pedidos::cnpj_mundo);
      r.modelo = static_cast<std::uint8_t>(modelo::nfe);
      r.situacoes = 1 | 2 | 4 | 8;
      r.tipo_compactacao = 3;
      r.numero_inicial = numero(0);
      r.numero_final = numero(numeros_por_historia - 1);
      const auto versao = tovra::test::kanten::versao_mais_nova;
      auto cliente = kanten_client::conectar(servidor_->porta_kanten());
      if (!cliente || !cliente->handshake(versao)) return "download: no kanten connection";
      const auto resposta = tovra::test::kanten::trocar(*cliente, nk::message(r), versao, 60s);
      if (!resposta) return "download: no kanten answer";
      if (const auto* d = resposta->como<nk::indice_da_alternativa<nk::response::download_xml_dados>()>())
        bytes.assign(reinterpret_cast<const char*>(d->xml.data()), d->xml.size());
      else if (const auto* e = resposta->como<nk::indice_da_alternativa<nk::response::lista_erros>()>())
        nada = e->texto == "Nenhum XML foi encontrado com o filtro selecionado";
      if (bytes.empty() && !nada) return "download: kanten answer of type " + std::to_string(resposta->tipo);
    } else {
      tovra::grpc::request::xml::DownloadXml pedido;
      pedido.set_cnpj(pedidos::cnpj_mundo);
      pedido.set_situacoes(1 | 2 | 4 | 8);
      pedido.set_modelo(gdata::MODELO_NFE);
      pedido.set_tipo_compactacao(tovra::grpc::request::xml::DownloadXml::FORMAT_GNUTAR);
      pedido.mutable_numero_inicial()->set_value(numero(0));
      pedido.mutable_numero_final()->set_value(numero(numeros_por_historia - 1));
      tovra::grpc::service::Xml::Stub stub(tovra::test::grpc::canal(servidor_->porta_grpc()));
      ::grpc::ClientContext ctx;
      tovra::test::grpc::prazo(ctx, 60s);
      auto leitor = stub.DownloadXml(&ctx, pedido);
      tovra::grpc::response::xml::DownloadXml pedaco;
      while (leitor->Read(&pedaco)) bytes += pedaco.xml();
      const auto st = leitor->Finish();
      nada = st.error_code() == ::grpc::StatusCode::NOT_FOUND;
      if (!st.ok() && !nada) return "download: " + st.error_message();
    }
    std::map<std::string, std::string> membros;
    if (!nada) {
      std::string erro;
      for (auto& mb : tovra::test::ler_arquivo(bytes, erro)) membros[mb.nome] = std::move(mb.dados);
      if (!erro.empty()) return "download: the archive does not read: " + erro;
    }
    const std::string via = h.download_kanten ? "download (kanten): " : "download: ";
    const auto tem = [](const std::string& xml, const std::string& tag, const std::string& valor) {
      return xml.find("<" + tag + ">" + valor + "</" + tag + ">") != std::string::npos;
    };
    std::set<std::string> esperados;
    for (int d = 0; d < h.documentos; ++d) {
      const std::string k = chave_doc(d);
      const retrato r = retratar(k);
      if (!r.status) continue;
      esperados.insert(k + "-nfe.xml");
      const auto it = membros.find(k + "-nfe.xml");
      if (it == membros.end()) return via + "doc " + std::to_string(d) + " is missing, the double holds its outcome";
      if (!tem(it->second, "nProt", r.protocolo) || !tem(it->second, "cStat", std::to_string(*r.status)))
        return via + "doc " + std::to_string(d) + "'s XML is not the double's outcome";
      if (!r.cancelada) continue;
      esperados.insert(k + "-caneve.xml");
      const auto ev = membros.find(k + "-caneve.xml");
      if (ev == membros.end()) return via + "doc " + std::to_string(d) + "'s cancellation is missing";
      if (!tem(ev->second, "nProt", r.protocolo_cancelamento))
        return via + "doc " + std::to_string(d) + "'s cancellation XML is not the double's";
    }
    std::set<std::pair<std::uint32_t, std::uint32_t>> faixas;
    for (const auto& [nome_membro, xml] : membros) {
      if (nome_membro.size() < 9 || nome_membro.compare(nome_membro.size() - 9, 9, "-inut.xml") != 0) {
        if (esperados.count(nome_membro) == 0) return via + "an XML the double holds no outcome of: " + nome_membro;
        continue;
      }
      const auto valor = [&](const std::string& tag) -> std::uint32_t {
        const auto i = xml.find("<" + tag + ">");
        return i == std::string::npos
                   ? 0
                   : static_cast<std::uint32_t>(std::strtoul(xml.c_str() + i + tag.size() + 2, nullptr, 10));
      };
      const std::uint32_t de = valor("nNFIni"), ate = valor("nNFFin");
      faixas.emplace(de, ate);
      const auto p = m.sefaz().protocolo_inutilizacao(pedidos::cnpj_mundo, 1, static_cast<int>(de));
      if (!p || !tem(xml, "nProt", *p) || !tem(xml, "cStat", "102"))
        return via + "the voided range " + std::to_string(de) + "-" + std::to_string(ate) +
               " is handed out without the double's voiding";
    }
    const auto guardadas = faixas_guardadas();
    if (faixas != std::set<std::pair<std::uint32_t, std::uint32_t>>(guardadas.begin(), guardadas.end()))
      return via + "the voided ranges handed out are not the stored ones";
    return {};
  }

  // Each document's XML read back: its stored situation, and the double's
  // outcome and cancellation.
  std::string conferir_xml_recuperado(const historia& h) {
    for (int d = 0; d < h.documentos; ++d) {
      const std::string k = chave_doc(d);
      const auto fr = h.recuperar_por[static_cast<std::size_t>(d)];
      const std::string via = std::string("doc ") + std::to_string(d) + " read back" + nome(fr) + ": ";
      const auto x = recuperar_xml(fr, portas_do_servidor(), k, numero(d));
      const linha l = ler(k);
      const retrato r = retratar(k);
      if (!x.ok) {
        if (l.situacao != 0 && r.status) return via + "failed ('" + x.erro + "') while the double holds its outcome";
        continue;
      }
      if (l.situacao == 0) return via + "answered for a document that is not stored";
      if (x.situacao != l.situacao)
        return via + "situation " + std::to_string(x.situacao) + ", stored " + std::to_string(l.situacao);
      if (!r.status) continue;
      if (x.xml.find("<nProt>" + r.protocolo + "</nProt>") == std::string::npos ||
          x.xml.find("<cStat>" + std::to_string(*r.status) + "</cStat>") == std::string::npos)
        return via + "the XML is not the double's outcome";
      if (fr == frente::legado && r.cancelada &&
          x.xml_cancelamento.find("<nProt>" + r.protocolo_cancelamento + "</nProt>") == std::string::npos)
        return via + "the cancellation's XML is not the double's";
    }
    return {};
  }

  mundo& m = mundo::obter();
  std::unique_ptr<servidor_tovra> servidor_;
  std::unique_ptr<background_process> canc_;
  std::uint32_t base_ = 0;
  // The calls of every history so far by operation, front end and outcome.
  std::map<std::string, int> contagem_;
};

std::uint64_t variavel(const char* nome_variavel, std::uint64_t padrao) {
  const char* v = std::getenv(nome_variavel);
  return v && *v ? std::strtoull(v, nullptr, 10) : padrao;
}

TEST_F(historias_e2e, historias_aleatorias_guardam_o_que_o_duplo_guarda) {
  // A fixed seed under CI, a new one otherwise; always printed.
  const bool ci = std::getenv("CI") != nullptr && *std::getenv("CI") != '\0';
  const std::uint64_t semente =
      variavel("TOVRA_HISTORIAS_SEMENTE",
               ci ? 1
                  : std::random_device{}() ^
                        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  const auto segundos = std::chrono::seconds(variavel("TOVRA_HISTORIAS_SEGUNDOS", 60));
  const char* so_uma = std::getenv("TOVRA_HISTORIAS_HISTORIA");
  std::cout << "histories: seed " << semente << ", " << segundos.count() << " s" << std::endl;

  const auto fim = std::chrono::steady_clock::now() + segundos;
  std::uint64_t i = so_uma && *so_uma ? std::strtoull(so_uma, nullptr, 10) : 0;
  int feitas = 0;
  // Histories of earlier runs of this test in the process (--gtest_repeat),
  // whose keys the double and the database still hold.
  static std::uint64_t feitas_no_processo = 0;
  const std::uint64_t deslocamento = feitas_no_processo;
  do {
    const historia h = sortear(semente * 1000003ULL + i);
    // Each history has numbers of its own.
    base_ = 30000 + static_cast<std::uint32_t>((deslocamento + i) % 10000) * numeros_por_historia;
    const std::string erro = rodar(h);
    ++feitas;
    ++feitas_no_processo;
    if (HasFatalFailure()) return;
    ASSERT_TRUE(erro.empty()) << "history " << i << " of seed " << semente
                              << " (replay: TOVRA_HISTORIAS_SEMENTE=" << semente << " TOVRA_HISTORIAS_HISTORIA=" << i
                              << ")\n"
                              << h.descrever() << "first invariant broken: " << erro << "\n"
                              << servidor_->err().substr(servidor_->err().size() > 6000 ? servidor_->err().size() - 6000
                                                                                        : 0);
    ++i;
  } while (!(so_uma && *so_uma) && std::chrono::steady_clock::now() < fim);
  std::cout << "histories: " << feitas << " in " << segundos.count() << " s, none broke an invariant\ncalls:";
  for (const auto& [chamada_feita, vezes] : contagem_) std::cout << " " << chamada_feita << " " << vezes << ";";
  std::cout << std::endl;
}

}  // namespace
}  // namespace tovra::test::cancelamento
