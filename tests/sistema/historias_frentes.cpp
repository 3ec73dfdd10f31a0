#include "historias.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "cliente_e2e.h"
#include "kanten/processo/mundo.h"
#include "kanten/processo/pedidos.h"
#include "mundo.h"
#include "pedidos.h"
#include "tovra/grpc/service/cancelamento.grpc.pb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"
#include "tovra/grpc/service/inutilizacao.grpc.pb.h"
#include "tovra/grpc/service/standby.grpc.pb.h"
#include "tovra/grpc/service/xml.grpc.pb.h"
#include "tovra/old-grpc/service/NFe.grpc.pb.h"

namespace tovra::test::cancelamento::historias {
namespace {

namespace req = tovra::grpc::request::doce;
namespace resp = tovra::grpc::response::doce;
namespace gdata = tovra::grpc::data;
namespace msg = TOVRA::Grpc::Message;
namespace nk = tovra::network::kanten;
namespace kpd = tovra::test::kanten::pedidos;
using NFe = TOVRA::Grpc::Service::NFe::Stub;
using velk::erp::v10::erfb::modelo;
using namespace std::chrono_literals;

void pela_atual(chamada& c, std::uint16_t porta) {
  const passo& p = c.p;
  const std::string& k = c.chave;
  const std::uint32_t sequencia = c.sequencia;
  ::grpc::Status st;
  switch (p.op) {
    case operacao::autorizar: {
      resp::AutorizarXml out;
      st = sistema::chamar(porta, &tovra::grpc::service::DOCe::Stub::AutorizarXml,
                           pedidos::pedido_autorizar(modelo::nfe, c.numero), out, 60s);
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
      d->set_numero(c.numero);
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
    case operacao::inutilizar: {
      tovra::grpc::request::inutilizacao::InutilizarNumeracao r;
      r.set_cnpj(pedidos::cnpj_mundo);
      r.set_modelo(gdata::MODELO_NFE);
      r.set_serie(1);
      r.set_ano(ano_inutilizacao);
      r.set_numero_inicial(c.de);
      r.set_numero_final(c.ate);
      r.set_justificativa("Numeracao pulada por falha do sistema emissor");
      tovra::grpc::response::inutilizacao::InutilizarNumeracao out;
      st = sistema::chamar(porta, &tovra::grpc::service::Inutilizacao::Stub::InutilizarNumeracao, r, out, 60s);
      // OK is the range voided, now or before.
      c.inutilizada = st.ok();
      break;
    }
  }
  c.ok = st.ok();
  c.erro = st.error_message();
}

// The legacy API answers every call OK: a failure is its reply's erro. A
// refusal by the authority (ERRO_NA_RECEITA) still carries the authority's
// answer, as the current API's does.
template <class Resposta>
bool aceitar_legado(chamada& c, const ::grpc::Status& st, const Resposta& out) {
  c.ok = st.ok();
  c.erro = st.error_message();
  if (c.ok && out.has_erro()) {
    c.erro = out.erro().mensagem();
    c.ok = out.erro().codigo_case() == TOVRA::Grpc::Data::Erro::kCodigoGeral &&
           out.erro().codigo_geral() == TOVRA::Grpc::Data::ERRO_NA_RECEITA;
  }
  return c.ok;
}
std::string protocolo_legado(std::uint64_t n) { return n == 0 ? std::string() : std::to_string(n); }
// The legacy situations are the current API's less one.
int situacao_legado(TOVRA::Grpc::Data::SituacaoDocumento s) { return static_cast<int>(s) + 1; }

void pelo_legado(chamada& c, std::uint16_t porta) {
  const std::uint64_t cnpj = std::stoull(pedidos::cnpj_mundo);
  switch (c.p.op) {
    case operacao::autorizar: {
      msg::RespostaAutorizacao out;
      const auto st =
          sistema::chamar(porta, &NFe::Autorizar, pedidos::pedido_autorizar_legado(modelo::nfe, c.numero), out, 60s);
      if (!aceitar_legado(c, st, out)) return;
      c.situacao = situacao_legado(out.situacao_documento());
      c.codigo = out.codigo_status();
      c.protocolo = protocolo_legado(out.numero_protocolo_autorizacao());
      return;
    }
    case operacao::resolver: {
      msg::RequisicaoResolverDocumento r;
      r.set_cnpj(cnpj);
      r.set_chave(c.chave);
      msg::RespostaResolverDocumento out;
      const auto st = sistema::chamar(porta, &NFe::Resolver, r, out, 60s);
      if (!aceitar_legado(c, st, out)) return;
      c.situacao = situacao_legado(out.situacao_documento());
      c.codigo = out.codigo_status();
      c.protocolo = protocolo_legado(out.numero_protocolo());
      return;
    }
    case operacao::cancelar: {
      msg::RequisicaoCancelamento r;
      r.set_cnpj(cnpj);
      r.set_chave(c.chave);
      r.set_justificativa("Cancelamento por erro de digitacao");
      msg::RespostaCancelamento out;
      const auto st = sistema::chamar(porta, &NFe::Cancelar, r, out, 60s);
      if (!aceitar_legado(c, st, out)) return;
      c.codigo = out.codigo_status();
      c.protocolo = protocolo_legado(out.numero_protocolo_cancelamento());
      return;
    }
    case operacao::carta: {
      msg::RequisicaoCartaCorrecao r;
      r.set_cnpj(cnpj);
      r.set_chave(c.chave);
      r.set_numero_sequencial(c.sequencia);
      r.set_correcao("Correcao do endereco do destinatario da mercadoria");
      msg::RespostaCartaCorrecao out;
      const auto st = sistema::chamar(porta, &NFe::CartaCorrecao, r, out, 60s);
      if (!aceitar_legado(c, st, out)) return;
      c.codigo = out.codigo_status();
      c.protocolo = out.protocolo();
      return;
    }
    case operacao::descartar: {
      // Done only without an erro, whatever the authority said.
      msg::RequisicaoDescartarDocumento r;
      r.set_chave(c.chave);
      msg::RespostaDescartarDocumento out;
      const auto st = sistema::chamar(porta, &NFe::Descartar, r, out, 60s);
      c.ok = st.ok() && !out.has_erro();
      c.erro = st.ok() ? out.erro().mensagem() : st.error_message();
      return;
    }
    case operacao::inutilizar: {
      msg::RequisicaoInutilizacao r;
      r.set_cnpj(cnpj);
      r.set_modelo(55);
      r.set_serie(1);
      r.set_ano(ano_inutilizacao);
      r.set_numero_inicial(c.de);
      r.set_numero_final(c.ate);
      r.set_justificativa("Numeracao pulada por falha do sistema emissor");
      msg::RespostaInutilizacao out;
      const auto st = sistema::chamar(porta, &NFe::Inutilizar, r, out, 60s);
      // A range voided and stored before is answered as such, no protocol.
      if (st.ok() && out.has_erro() && out.erro().codigo_case() == TOVRA::Grpc::Data::Erro::kCodigoInutilizacao &&
          out.erro().codigo_inutilizacao() == TOVRA::Grpc::Data::NUMERACAO_JA_INUTILIZADA) {
        c.ok = true;
        c.inutilizada = true;
        return;
      }
      if (!aceitar_legado(c, st, out)) return;
      c.codigo = out.codigo_status();
      c.protocolo = protocolo_legado(out.numero_protocolo());
      c.xml = out.xml_distribuicao();
      c.inutilizada = !out.has_erro();
      return;
    }
    default:
      c.erro = "not served by this front end";
      return;
  }
}

void pelo_kanten(chamada& c, std::uint16_t porta) {
  const std::string empresa = pedidos::cnpj_mundo;
  std::optional<nk::message> pedido;
  switch (c.p.op) {
    case operacao::autorizar:
      pedido = kpd::autorizar_xml_nfe(empresa, c.numero);
      break;
    case operacao::resolver:
      pedido =
          nk::message(nk::request::resolver_documento_eletronico{kpd::cnpj(empresa), chave(modelo::nfe, c.numero)});
      break;
    case operacao::cancelar:
      pedido = kpd::cancelar(empresa, chave(modelo::nfe, c.numero));
      break;
    case operacao::carta: {
      nk::request::carta_correcao r;
      r.cnpj = kpd::cnpj(empresa);
      r.chave = chave(modelo::nfe, c.numero);
      r.data_evento = QDate::currentDate();
      r.hora_evento = QTime(10, 0, 0);
      r.fuso_evento = -10800;
      r.numero_sequencial = static_cast<std::uint8_t>(c.sequencia);
      r.correcao = QStringLiteral("Correcao do endereco do destinatario da mercadoria");
      pedido = nk::message(r);
      break;
    }
    case operacao::descartar:
      pedido = nk::message(nk::request::descartar_documento_eletronico{{}, QString::fromStdString(c.chave)});
      break;
    case operacao::inutilizar: {
      nk::request::inutilizacao r;
      r.cnpj = kpd::cnpj(empresa);
      r.modelo = 55;
      r.serie = 1;
      r.ano = ano_inutilizacao;
      r.numero_inicial = c.de;
      r.numero_final = c.ate;
      r.justificativa = QStringLiteral("Numeracao pulada por falha do sistema emissor");
      pedido = nk::message(r);
      break;
    }
    default:
      c.erro = "not served by this front end";
      return;
  }
  const auto versao = c.p.versao_kanten;
  auto cliente = kanten_client::conectar(porta);
  if (!cliente || !cliente->handshake(versao)) {
    c.erro = "kanten: no connection";
    return;
  }
  const auto r = tovra::test::kanten::trocar(*cliente, *pedido, versao, 60s);
  if (!r) {
    c.erro = "kanten: no answer";
    return;
  }
  if (const auto* e = r->como<nk::indice_da_alternativa<nk::response::lista_erros>()>()) {
    c.erro = e->texto;
    return;
  }
  if (const auto* a = r->como<nk::indice_da_alternativa<nk::response::autorizacao_nfe_dados>()>()) {
    c.ok = true;
    c.situacao = static_cast<int>(a->situacao) + 1;
    c.codigo = a->codigo_status;
    c.protocolo = a->protocolo;
  } else if (const auto* d =
                 r->como<nk::indice_da_alternativa<nk::response::resolver_documento_eletronico_dados>()>()) {
    c.ok = true;
    c.situacao = static_cast<int>(d->situacao) + 1;
    c.codigo = d->codigo_status;
    c.protocolo = d->protocolo;
  } else if (const auto* x = r->como<nk::indice_da_alternativa<nk::response::cancelar_dados>()>()) {
    c.ok = true;
    c.codigo = x->codigo_status;
    c.protocolo = x->protocolo;
  } else if (const auto* l = r->como<nk::indice_da_alternativa<nk::response::carta_correcao_dados>()>()) {
    c.ok = true;
    c.codigo = l->codigo_status;
    c.protocolo = l->protocolo;
  } else if (const auto* descarte =
                 r->como<nk::indice_da_alternativa<nk::response::descartar_documento_eletronico>()>()) {
    c.ok = descarte->status == nk::response::descartar_documento_eletronico::sucesso;
    c.erro = descarte->texto;
  } else if (const auto* i = r->como<nk::indice_da_alternativa<nk::response::inutilizacao>()>()) {
    // Code 0 with "102 - motive", or with the text of a range stored before.
    c.ok = i->status == nk::response::inutilizacao::sucesso;
    c.erro = i->texto;
    if (c.ok) {
      c.inutilizada = true;
      if (i->texto != "Numeração já inutilizada") c.codigo = static_cast<unsigned>(std::atoi(i->texto.c_str()));
    }
  } else {
    c.erro = "kanten: answer of type " + std::to_string(r->tipo) + (r->mensagem ? "" : " that does not decode");
  }
}

}  // namespace

xml_recuperado recuperar_xml(frente fr, const portas& pt, const std::string& chave_texto, std::uint32_t numero) {
  xml_recuperado x;
  if (fr == frente::legado) {
    msg::RequisicaoRecuperarXml r;
    r.set_cnpj(std::stoull(pedidos::cnpj_mundo));
    r.set_chave(chave_texto);
    msg::RespostaRecuperarXml out;
    const auto st = sistema::chamar(pt.legado, &NFe::RecuperarXml, r, out, 60s);
    x.ok = st.ok() && !out.has_erro();
    x.erro = st.ok() ? out.erro().mensagem() : st.error_message();
    x.situacao = situacao_legado(out.situacao_documento());
    x.xml = out.xml_autorizacao();
    x.xml_cancelamento = out.xml_cancelamento();
  } else if (fr == frente::kanten) {
    const auto versao = tovra::test::kanten::versao_mais_nova;
    auto cliente = kanten_client::conectar(pt.kanten);
    if (!cliente || !cliente->handshake(versao)) {
      x.erro = "kanten: no connection";
      return x;
    }
    const auto r = tovra::test::kanten::trocar(
        *cliente, nk::message(nk::request::recuperar_xml{kpd::cnpj(pedidos::cnpj_mundo), chave(modelo::nfe, numero)}),
        versao, 60s);
    if (!r) {
      x.erro = "kanten: no answer";
    } else if (const auto* d = r->como<nk::indice_da_alternativa<nk::response::recuperar_xml_dados>()>()) {
      x.ok = true;
      x.situacao = static_cast<int>(d->situacao) + 1;
      x.xml.assign(d->xml.begin(), d->xml.end());
    } else if (const auto* e = r->como<nk::indice_da_alternativa<nk::response::lista_erros>()>()) {
      x.erro = e->texto;
    } else {
      x.erro = "kanten: answer of type " + std::to_string(r->tipo);
    }
  } else {
    tovra::grpc::request::xml::RecuperarXml r;
    r.set_cnpj(pedidos::cnpj_mundo);
    r.set_chave(chave_texto);
    tovra::grpc::response::xml::RecuperarXml out;
    const auto st = sistema::chamar(pt.grpc, &tovra::grpc::service::Xml::Stub::RecuperarXml, r, out, 60s);
    x.ok = st.ok();
    x.erro = st.error_message();
    x.situacao = out.situacao();
    x.xml = out.xml();
  }
  return x;
}

void chamar_frente(chamada& c, const portas& pt) {
  if (c.p.fr == frente::legado)
    pelo_legado(c, pt.legado);
  else if (c.p.fr == frente::kanten)
    pelo_kanten(c, pt.kanten);
  else
    pela_atual(c, pt.grpc);
}

}  // namespace tovra::test::cancelamento::historias
