// The NF-e events: correction letter, delivery failure and its cancellation.
// One step reads what every event carries (the CNPJ, the key, the date-time
// the event is issued at, the sequence number), calls the operation and
// answers; each event's row adds its own fields and its answer.
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/util/data_hora.h"
#include "grpc/detail/conversoes.h"
#include "grpc/detail/evento.h"
#include "grpc/service/doce/cancelar_insucesso_entrega_nfe.h"
#include "grpc/service/doce/carta_correcao.h"
#include "grpc/service/doce/insucesso_entrega_nfe.h"
#include "servico/evento/evento.h"

namespace tovra::app::grpc::service::doce {

namespace {

namespace servico = tovra::app::servico;
namespace req = tovra::grpc::request::doce;
namespace resp = tovra::grpc::response::doce;
namespace categorias = tovra::app::log::categoria;
using velk::log::v6::flush;
using stack_t = velk::core::v6::result::stack;
using detail::campos_evento;

// A refused key, logged with the key and the CNPJ received.
template <class Pedido>
void log_chave_e_cnpj(const velk::log::v6::category& categoria, const Pedido& pedido, const stack_t&) {
  velk::log::v6::error(categoria, "Chave de acesso inválida")
          .add_argument("chave_acesso", pedido.chave())
          .add_argument("CNPJ", pedido.cnpj())
      << flush;
}

// A refused key, logged with the converter's item.
template <class Pedido>
void log_chave_e_pilha(const velk::log::v6::category& categoria, const Pedido& pedido, const stack_t& stack) {
  tovra::app::log::error_stack(categoria, "Chave de acesso inválida " + pedido.chave(), stack);
}

// The issue date-time of an event that sends it as one ISO text.
template <class Pedido, class Registro>
::grpc::Status emissao_iso(const Pedido& pedido, Registro& registro, const campos_evento&) {
  registro.data_hora_emissao = detail::ler_data_hora_iso(pedido.data_hora_emissao());
  return ::grpc::Status::OK;
}

// What one NF-e event adds to the common step. A reader answers the call
// when it refuses a field.
template <class Pedido, class Registro, class Resultado, class Resposta>
struct evento_nfe {
  const velk::log::v6::category& categoria;
  void (*log_chave)(const velk::log::v6::category&, const Pedido&, const stack_t&);
  // The date-time the event is issued at, read before the sequence number.
  ::grpc::Status (*ler_emissao)(const Pedido&, Registro&, const campos_evento&);
  ::grpc::Status (*ler_campos)(const Pedido&, Registro&, const campos_evento&);
  Resultado (*operacao)(const Registro&, stack_t&);
  // The tax authority's refusal is answered with its status, not CANCELLED.
  bool recusa_e_resposta;
  void (*responder)(const Resultado&, Resposta&);
};

template <class Pedido, class Registro, class Resultado, class Resposta>
::grpc::Status processar(const evento_nfe<Pedido, Registro, Resultado, Resposta>& evento, const Pedido& pedido,
                         Resposta& resposta) {
  const auto cnpj = detail::ler_cnpj(evento.categoria, pedido.cnpj());
  if (!cnpj.has_value()) return detail::invalido("CNPJ inválido");
  Registro registro;
  registro.cnpj = *cnpj;
  stack_t stack;
  registro.chave = detail::ler_chave(pedido.chave(), stack);
  if (stack.failed()) {
    evento.log_chave(evento.categoria, pedido, stack);
    return detail::invalido("Chave de acesso inválida");
  }
  const std::string chave = detail::texto_chave(registro.chave);
  const campos_evento campos{evento.categoria, chave, stack};
  if (auto status = evento.ler_emissao(pedido, registro, campos); !status.ok()) return status;
  if (pedido.numero_sequencial() > 0xFFu) return campos.campo_invalido("numero_sequencial");
  registro.numero_sequencial = static_cast<std::uint8_t>(pedido.numero_sequencial());
  if (auto status = evento.ler_campos(pedido, registro, campos); !status.ok()) return status;

  const auto resultado = evento.operacao(registro, stack);
  auto status = detail::desfecho(stack, evento.recusa_e_resposta);
  if (status.ok()) evento.responder(resultado, resposta);
  return status;
}

// The events, one row each.
namespace eventos {

constexpr evento_nfe<req::CartaCorrecao, servico::requisicao::carta_correcao, servico::resposta::carta_correcao,
                     resp::CartaCorrecao>
    carta_correcao{
        .categoria = categorias::grpc_cartacorrecao,
        .log_chave = log_chave_e_cnpj,
        // A date or time that does not parse is refused: an empty date-time
        // must never reach the event.
        .ler_emissao = [](const req::CartaCorrecao& p, servico::requisicao::carta_correcao& r,
                          const campos_evento& c) -> ::grpc::Status {
          const QDate data = QDate::fromString(QString::fromStdString(p.data_evento()), QStringLiteral("yyyy-MM-dd"));
          if (!data.isValid()) return c.campo_invalido("data_evento");
          const QTime hora = QTime::fromString(QString::fromStdString(p.hora_evento()), QStringLiteral("hh:mm:ss"));
          if (!hora.isValid()) return c.campo_invalido("hora_evento");
          const auto fuso = static_cast<std::int32_t>(p.fuso_evento());
          if (fuso < -14 * 3600 || fuso > 14 * 3600) return c.campo_invalido("fuso_evento");
          r.data_evento = tovra::util::converter_de_qdatetime(QDateTime(data, hora, Qt::OffsetFromUTC, fuso));
          return ::grpc::Status::OK;
        },
        .ler_campos = [](const req::CartaCorrecao& p, servico::requisicao::carta_correcao& r,
                         const campos_evento&) -> ::grpc::Status {
          r.correcao = p.correcao();
          r.email_destinatario = p.email_destinatario();
          r.imprimir = p.imprimir();
          if (p.has_nome_impressora()) r.nome_impressora = p.nome_impressora().value();
          return ::grpc::Status::OK;
        },
        .operacao = servico::carta_correcao,
        .recusa_e_resposta = true,
        .responder =
            [](const servico::resposta::carta_correcao& r, resp::CartaCorrecao& out) {
              out.set_codigo_resposta(static_cast<std::uint32_t>(r.codigo_resposta));
              out.set_motivo_receita(r.motivo_receita);
              out.set_protocolo(detail::texto_protocolo(r.protocolo));
            },
    };

constexpr evento_nfe<req::InsucessoEntregaNfe, servico::requisicao::insucesso_entrega_nfe,
                     servico::resposta::insucesso_entrega_nfe, resp::InsucessoEntregaNfe>
    insucesso_entrega_nfe{
        .categoria = categorias::grpc_insucessoentreganfe,
        .log_chave = log_chave_e_cnpj,
        .ler_emissao = emissao_iso,
        .ler_campos = [](const req::InsucessoEntregaNfe& p, servico::requisicao::insucesso_entrega_nfe& r,
                         const campos_evento& c) -> ::grpc::Status {
          r.data_hora_tentativa_entrega = detail::ler_data_hora_iso(p.data_hora_tentativa_entrega());
          if (p.has_numero_tentativa_entrega()) {
            if (p.numero_tentativa_entrega().value() > 0xFFFFu) return c.campo_invalido("numero_tentativa_entrega");
            r.numero_tentativa_entrega = static_cast<std::uint16_t>(p.numero_tentativa_entrega().value());
          }
          using motivo = servico::requisicao::insucesso_entrega_nfe::motivo_insucesso;
          const int m = static_cast<int>(p.motivo());
          if (m < 1 || m > 4) {
            velk::log::v6::error(c.categoria, "Motivo inválido").add_argument("Motivo", std::to_string(m)) << flush;
            return detail::invalido("Motivo inválido");
          }
          r.motivo = static_cast<motivo>(m - 1);
          if (p.has_justificativa_motivo()) r.justificativa_motivo = p.justificativa_motivo().value();
          if (p.has_latitude_gps()) {
            velk::core::v6::decimal valor;
            if (!detail::ler_decimal(p.latitude_gps(), valor)) return c.campo_invalido("latitude_gps");
            r.latitude_gps = valor;
          }
          if (p.has_longitude_gps()) {
            velk::core::v6::decimal valor;
            if (!detail::ler_decimal(p.longitude_gps(), valor)) return c.campo_invalido("longitude_gps");
            r.longitude_gps = valor;
          }
          r.hash_tentativa_entrega = p.hash_tentativa_entrega();
          if (p.has_data_hora_hash_tentativa_entrega())
            r.data_hora_hash_tentativa_entrega =
                detail::ler_data_hora_iso(p.data_hora_hash_tentativa_entrega().value());
          return ::grpc::Status::OK;
        },
        .operacao = servico::insucesso_entrega_nfe,
        .recusa_e_resposta = false,
        .responder =
            [](const servico::resposta::insucesso_entrega_nfe& r, resp::InsucessoEntregaNfe& out) {
              out.set_codigo_resposta(r.codigo_resposta);
              out.set_motivo_receita(r.motivo_receita);
              out.set_data_hora_autorizacao(detail::texto_data_hora(r.data_hora_autorizacao));
              out.set_protocolo(detail::texto_protocolo(r.protocolo));
            },
    };

constexpr evento_nfe<req::CancelarInsucessoEntregaNfe, servico::requisicao::cancelar_insucesso_entrega_nfe,
                     servico::resposta::cancelar_insucesso_entrega_nfe, resp::CancelarInsucessoEntregaNfe>
    cancelar_insucesso_entrega_nfe{
        .categoria = categorias::grpc_cancelarinsucessoentreganfe,
        .log_chave = log_chave_e_pilha,
        .ler_emissao = emissao_iso,
        .ler_campos = detail::sem_campos,
        .operacao = servico::cancelar_insucesso_entrega_nfe,
        .recusa_e_resposta = false,
        .responder =
            [](const servico::resposta::cancelar_insucesso_entrega_nfe& r, resp::CancelarInsucessoEntregaNfe& out) {
              out.set_codigo_resposta(r.codigo_resposta);
              out.set_motivo_receita(r.motivo_receita);
              out.set_data_hora_cancelamento(detail::texto_data_hora(r.data_hora_cancelamento));
              out.set_protocolo(detail::texto_protocolo(r.protocolo));
            },
    };

}  // namespace eventos

}  // namespace

void carta_correcao::process() { finish_status(processar(eventos::carta_correcao, request_, response_)); }

void insucesso_entrega_nfe::process() { finish_status(processar(eventos::insucesso_entrega_nfe, request_, response_)); }

void cancelar_insucesso_entrega_nfe::process() {
  finish_status(processar(eventos::cancelar_insucesso_entrega_nfe, request_, response_));
}

}  // namespace tovra::app::grpc::service::doce
