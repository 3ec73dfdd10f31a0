#include <gtest/gtest.h>

#include <QDate>
#include <QString>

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
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cliente_e2e.h"
#include "mundo.h"
#include "pedidos.h"
#include "servidor_tovra.h"
#include "support/process.h"
#include "support/paths.h"
#include "sql/value.h"
#include "support/grpc_client.h"
#include "tovra/grpc/service/cancelamento.grpc.pb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"
#include "tovra/grpc/service/standby.grpc.pb.h"
#include "tovra/grpc/service/xml.grpc.pb.h"

// Random short histories of the operations a client sends on one to three
// documents of one company, some of them at once, against the real server
// while the double holds, refuses or loses some of its exchanges and the
// server is sometimes killed and started again. After each history, once
// everything is quiet and each document was resolved once more, what is
// stored and what every client was told must agree with what the double
// holds. A failure names the seed and the history; TOVRA_HISTORIAS_SEMENTE
// with TOVRA_HISTORIAS_HISTORIA replays it, TOVRA_HISTORIAS_SEGUNDOS runs
// longer.
namespace tovra::test::cancelamento {
namespace {

namespace req = tovra::grpc::request::doce;
namespace resp = tovra::grpc::response::doce;
namespace gdata = tovra::grpc::data;
using velk::erp::v10::erfb::modelo;
using t = sefaz::cenario::tipo;
using namespace std::chrono_literals;
using sistema::servidor_tovra;

enum class operacao {
  autorizar,
  resolver,
  cancelar,
  pedir_cancelamento,
  carta,
  descartar,
  standby_ligar,
  standby_desligar,
  importar
};
enum class falha {
  nenhuma,
  reter_antes,
  reter_depois,
  resposta_perdida,
  paralisado,
  consumo_indevido,
  denegar,
  recusar,
  assincrono
};

const char* nome(operacao o) {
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
  }
  return "?";
}

const char* nome(falha f) {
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
  }
  return "?";
}

struct passo {
  operacao op{};
  int doc = 0;
  falha f = falha::nenhuma;
  int abrir_em_ms = 0;  // when a held exchange is let go, from the start of its round
};

// One or two operations started at once; the server may be killed during it.
struct rodada {
  std::vector<passo> passos;
  int matar_em_ms = -1;
};

struct historia {
  int documentos = 1;
  std::vector<rodada> rodadas;

  std::string descrever() const {
    std::ostringstream o;
    for (std::size_t i = 0; i < rodadas.size(); ++i) {
      o << "  " << i << ":";
      for (const auto& p : rodadas[i].passos)
        o << " [" << nome(p.op) << " doc " << p.doc << nome(p.f)
          << (p.f == falha::reter_antes || p.f == falha::reter_depois ? " " + std::to_string(p.abrir_em_ms) + "ms" : "")
          << "]";
      if (rodadas[i].matar_em_ms >= 0) o << " servidor morto em " << rodadas[i].matar_em_ms << "ms";
      o << "\n";
    }
    return o.str();
  }
};

historia sortear(std::uint64_t semente) {
  std::mt19937_64 g(semente);
  auto ate = [&](int n) { return static_cast<int>(g() % static_cast<std::uint64_t>(n)); };
  historia h;
  h.documentos = 1 + ate(3) / 2 + (ate(6) == 0 ? 1 : 0);
  const int n_rodadas = 3 + ate(5);
  const int rodada_morta = ate(6) == 0 ? ate(n_rodadas) : -1;
  for (int r = 0; r < n_rodadas; ++r) {
    rodada rd;
    const int n_passos = ate(5) < 2 ? 2 : 1;
    for (int i = 0; i < n_passos; ++i) {
      passo p;
      const int o = ate(100);
      p.op = o < 30   ? operacao::autorizar
             : o < 50 ? operacao::resolver
             : o < 60 ? operacao::cancelar
             : o < 65 ? operacao::pedir_cancelamento
             : o < 74 ? operacao::carta
             : o < 83 ? operacao::descartar
             : o < 89 ? operacao::standby_ligar
             : o < 95 ? operacao::standby_desligar
                      : operacao::importar;
      p.doc = ate(h.documentos);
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
        if (p.f == falha::denegar && p.op != operacao::autorizar) p.f = falha::recusar;
      }
      p.abrir_em_ms = ate(1500);
      rd.passos.push_back(p);
    }
    if (r == rodada_morta) rd.matar_em_ms = ate(800);
    h.rodadas.push_back(rd);
  }
  return h;
}

// What the double holds of a key at one moment.
struct retrato {
  std::optional<int> status;  // of its authorisation, 100 or a denial's
  std::string protocolo;
  bool cancelada = false;
  std::string protocolo_cancelamento;
};

bool denegacao(const std::optional<int>& s) { return s && (*s == 110 || (*s >= 301 && *s <= 303)); }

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
};

std::string descrever(const chamada& c) {
  std::ostringstream o;
  o << nome(c.p.op) << " doc " << c.p.doc << nome(c.p.f) << ": "
    << (c.ok ? "ok situacao " + std::to_string(c.situacao) + " codigo " + std::to_string(c.codigo) + " protocolo '" +
                   c.protocolo + "'"
             : "erro '" + c.erro + "'")
    << "; no duplo antes " << (c.antes.status ? std::to_string(*c.antes.status) : "nada")
    << (c.antes.cancelada ? " cancelada" : "") << ", depois "
    << (c.depois.status ? std::to_string(*c.depois.status) : "nada") << (c.depois.cancelada ? " cancelada" : "") << " "
    << c.depois.protocolo;
  return o.str();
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
  void iniciar_canc() {
    process_options o;
    o.unset = {"TOVRA_DAEMON_TYPE"};
    o.env = {{"TOVRA_CANC_ESPERA_MS", "300"}};
    canc_ = std::make_unique<background_process>((binary_dir() / "src/app/tovra-canc").string(),
                                                 std::vector<std::string>{}, o);
  }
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
    r.chave = k;
    r.vezes = 1;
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

  // Runs the step's call on the server of the moment and records its answer.
  chamada executar(const passo& p, const std::string& k, std::uint32_t sequencia, std::uint16_t porta) {
    chamada c;
    c.p = p;
    c.chave = k;
    c.sequencia = sequencia;
    c.antes = retratar(k);
    c.requisicoes_antes = m.sefaz().requisicoes().size();
    ::grpc::Status st;
    switch (p.op) {
      case operacao::autorizar: {
        resp::AutorizarXml out;
        st = sistema::chamar(porta, &tovra::grpc::service::DOCe::Stub::AutorizarXml,
                             pedidos::pedido_autorizar(modelo::nfe, numero(p.doc)), out, 60s);
        c.situacao = out.situacao();
        c.codigo = out.codigo_resposta();
        c.protocolo = out.protocolo();
        break;
      }
      case operacao::resolver: {
        req::ResolverDocumentoEletronico r;
        r.set_cnpj(pedidos::cnpj_mundo);
        r.set_chave(k);
        resp::ResolverDocumentoEletronico out;
        st = sistema::chamar(porta, &tovra::grpc::service::DOCe::Stub::ResolverDocumentoEletronico, r, out, 60s);
        c.situacao = out.situacao();
        c.codigo = out.codigo_resposta();
        c.protocolo = out.protocolo();
        break;
      }
      case operacao::cancelar: {
        resp::Cancelar out;
        st = sistema::chamar(porta, &tovra::grpc::service::DOCe::Stub::Cancelar, pedidos::pedido_cancelar(k), out, 60s);
        c.codigo = out.codigo_resposta();
        c.protocolo = out.protocolo();
        break;
      }
      case operacao::pedir_cancelamento: {
        // Queued for the cancellation daemon, which sends it at its next pass.
        tovra::grpc::request::cancelamento::PedidoCancelamento r;
        r.set_cnpj(pedidos::cnpj_mundo);
        r.set_chave(k);
        r.set_justificativa("Cancelamento por erro de digitacao");
        tovra::grpc::response::cancelamento::PedidoCancelamento out;
        st = sistema::chamar(porta, &tovra::grpc::service::Cancelamento::Stub::PedidoCancelamento, r, out, 60s);
        break;
      }
      case operacao::carta: {
        auto r = pedidos::pedido_carta_correcao(k);
        r.set_numero_sequencial(sequencia);
        resp::CartaCorrecao out;
        st = sistema::chamar(porta, &tovra::grpc::service::DOCe::Stub::CartaCorrecao, r, out, 60s);
        c.codigo = out.codigo_resposta();
        c.protocolo = out.protocolo();
        break;
      }
      case operacao::descartar: {
        req::DescartarDocumentoEletronico r;
        r.set_chave(k);
        resp::DescartarDocumentoEletronico out;
        st = sistema::chamar(porta, &tovra::grpc::service::DOCe::Stub::DescartarDocumentoEletronico, r, out, 60s);
        break;
      }
      case operacao::importar: {
        // The document's own distribution XML as the server hands it out,
        // imported again.
        tovra::grpc::request::xml::RecuperarXml recuperar;
        recuperar.set_cnpj(pedidos::cnpj_mundo);
        recuperar.set_chave(k);
        tovra::grpc::response::xml::RecuperarXml recuperado;
        st = sistema::chamar(porta, &tovra::grpc::service::Xml::Stub::RecuperarXml, recuperar, recuperado, 60s);
        if (!st.ok() || recuperado.xml().empty()) break;
        tovra::grpc::request::xml::ImportarXml r;
        auto* d = r.add_documento_eletronico_importado();
        d->set_cnpj(pedidos::cnpj_mundo);
        d->set_chave(k);
        d->set_modelo(55);
        d->set_serie(1);
        d->set_numero(numero(p.doc));
        d->set_data_emissao(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString());
        d->set_hora_emissao("10:00:00");
        d->set_tipo_emissao(gdata::TIPOEMISSAO_NORMAL);
        d->set_xml_autorizacao(recuperado.xml());
        tovra::grpc::response::xml::ImportarXml out;
        st = sistema::chamar(porta, &tovra::grpc::service::Xml::Stub::ImportarXml, r, out, 60s);
        break;
      }
      case operacao::standby_ligar:
      case operacao::standby_desligar: {
        tovra::grpc::request::standby::ConfigurarStandbyDocumento r;
        r.set_chave(k);
        r.set_habilitar(p.op == operacao::standby_ligar);
        tovra::grpc::response::standby::ConfigurarStandbyDocumento out;
        st = sistema::chamar(porta, &tovra::grpc::service::Standby::Stub::ConfigurarStandbyDocumento, r, out, 60s);
        break;
      }
    }
    c.ok = st.ok();
    c.erro = st.error_message();
    c.depois = retratar(k);
    c.requisicoes_depois = m.sefaz().requisicoes().size();
    return c;
  }

  std::uint32_t numero(int doc) const { return base_ + static_cast<std::uint32_t>(doc); }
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
      const std::uint16_t porta = servidor_->porta_grpc();
      std::vector<std::future<chamada>> em_curso;
      for (const auto& p : rd.passos) {
        const std::uint32_t seq = p.op == operacao::carta ? ++sequencias[p.doc] : 0;
        em_curso.push_back(std::async(std::launch::async,
                                      [this, p, seq, porta] { return executar(p, chave_doc(p.doc), seq, porta); }));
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
      for (auto& f : em_curso) {
        if (f.wait_for(90s) != std::future_status::ready) return "a call did not end in 90 s";
        chamadas.push_back(f.get());
        chamadas.back().morto = rd.matar_em_ms >= 0;
      }
      for (auto& a : abridores) a.wait();
      if (rd.matar_em_ms >= 0) {
        iniciar();
        if (HasFatalFailure()) return "the server did not start again";
      }
    }

    // Quiet: every gate open, no rule left, no standby of the company or the
    // documents, then one resolution of each document.
    for (auto& g : portoes) g->abrir();
    m.sefaz().limpar_regras();
    if (fila) {
      // One more pass without rules, then the daemon stops.
      std::this_thread::sleep_for(1s);
      parar_canc();
    }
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
      executar(desligar, chave_doc(d), 0, servidor_->porta_grpc());
      passo resolver{operacao::resolver, d};
      chamadas.push_back(executar(resolver, chave_doc(d), 0, servidor_->porta_grpc()));
    }

    for (const auto& c : chamadas)
      if (auto erro = conferir_resposta(c); !erro.empty()) return erro + "\n    na chamada " + descrever(c);
    for (int d = 0; d < h.documentos; ++d)
      if (auto erro = conferir_documento(d, chamadas, antes_do_silencio); !erro.empty())
        return "doc " + std::to_string(d) + ": " + erro;
    return {};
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
        if (c.depois.status) return "discard answered done while the double holds the document's outcome";
        return {};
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

  mundo& m = mundo::obter();
  std::unique_ptr<servidor_tovra> servidor_;
  std::unique_ptr<background_process> canc_;
  std::uint32_t base_ = 0;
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
  do {
    const historia h = sortear(semente * 1000003ULL + i);
    // Each history has numbers of its own.
    base_ = 30000 + static_cast<std::uint32_t>(i % 10000) * 4;
    const std::string erro = rodar(h);
    ++feitas;
    if (HasFatalFailure()) return;
    ASSERT_TRUE(erro.empty()) << "history " << i << " of seed " << semente
                              << " (replay: TOVRA_HISTORIAS_SEMENTE=" << semente << " TOVRA_HISTORIAS_HISTORIA=" << i
                              << ")\n"
                              << h.descrever() << "first invariant broken: " << erro << "\n"
                              << servidor_->err().substr(servidor_->err().size() > 6000 ? servidor_->err().size() - 6000
                                                                                        : 0);
    ++i;
  } while (!(so_uma && *so_uma) && std::chrono::steady_clock::now() < fim);
  std::cout << "histories: " << feitas << " in " << segundos.count() << " s, none broke an invariant" << std::endl;
}

}  // namespace
}  // namespace tovra::test::cancelamento
