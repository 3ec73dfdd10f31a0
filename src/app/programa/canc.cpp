#include "app/programa/canc.h"

#include <semaphore.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/configuracoes.h"
#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/programa/initializer.h"
#include "app/programa/sinal_termino.h"
#include "app/servico/status/cancelamento_result_category.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/geral_result_category.h"
#include "configuration/arquivo.h"
#include "configuration/type/database.h"
#include "db/connections.h"
#include "db/updater.h"
#include "repository/entity/pedido_cancelamento.h"
#include "servico/cancelamento/cancelamento.h"
#include "servico/consulta/consulta.h"
#include "velk/core/date.h"
#include "velk/core/text_formatter.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/protocolo_nfe.h"
#include "velk/erp/erfb/nfe/status_resposta.h"
#include "velk/launcher/launcher.h"
#include "velk/log/logger.h"
#include "velk/xml/document.h"

namespace tovra::app::canc {

namespace {

using velk::core::v6::text_formatter;
using velk::core::v6::result::stack;
using velk::log::v6::flush;
using documento_eletronico = repository::entity::documento_eletronico;
using pedido = repository::entity::pedido_cancelamento;
const auto& categoria = log::categoria::canc_serverservice;

constexpr std::int64_t espera_padrao_ms = 600'000;
constexpr std::int64_t janela_ms = 86'400'000;

// Kept out of the stack so that a late SIGTERM never posts a destroyed semaphore.
sem_t semaforo_termino;

void informar(const char* texto) { velk::log::v6::information(categoria, texto) << flush; }

// The wait between passes. TOVRA_CANC_ESPERA_MS shortens it for the tests
// that run the program (1 to 600000 ms); any other value is ignored.
std::int64_t espera_ms() {
  const char* valor = std::getenv("TOVRA_CANC_ESPERA_MS");
  if (valor == nullptr) return espera_padrao_ms;
  const std::string_view texto(valor);
  std::int64_t ms = 0;
  const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), ms);
  if (erro != std::errc{} || fim != texto.data() + texto.size() || ms < 1 || ms > espera_padrao_ms)
    return espera_padrao_ms;
  return ms;
}

bool iniciar() {
  informar("Inicializando as dependências...");
  stack s;
  velk::launcher::v6::global_initialize(s);
  if (s.failed()) {
    log::error_stack(categoria, "Erro ao inicializar as dependências", s);
    return false;
  }
  if (!initializer::obter_configuracoes_proxy()) return false;

  informar("Conectando ao banco de dados...");
  auto bytes = configuration::ler_arquivo(configuration::obter_caminho_arquivo(tovra::configuration::kind::database));
  if (!bytes.has_value()) {
    velk::log::v6::error(categoria, "Falha ao ler arquivo de configuração do banco de dados")
            .add_argument("message", bytes.get_error().get_message())
        << flush;
    return false;
  }
  auto registro = tovra::configuration::type::database::montar(bytes.value());
  if (!registro.has_value()) {
    velk::log::v6::error(categoria, "Falha ao montar configuração do banco de dados a partir do arquivo")
            .add_argument("message", registro.get_error().get_message())
        << flush;
    return false;
  }
  const QUrl principal = db::updater::verificar(registro.value().main_database(), s);
  if (s.failed()) {
    log::error_stack(categoria, "Falha ao verificar a versão do banco de dados principal", s);
    return false;
  }
  const QUrl xml = db::updater::verificar(registro.value().xml_database(), s);
  if (s.failed()) {
    log::error_stack(categoria, "Falha ao verificar a versão do banco de dados de xml", s);
    return false;
  }
  database::definir_bancos(principal, xml, registro.value());

  // Without the server settings the time-outs would stay 0 and every
  // exchange would time out at once: the settings' defaults apply.
  definir_timeout_receita_nfe(120'000);
  definir_timeout_receita_nfce(15'000);

  informar("Iniciando serviço de cancelamento...");
  if (!initializer::instalar_sinal_termino(&semaforo_termino)) return false;
  informar("TovraCanc iniciado com sucesso");
  return true;
}

// True when SIGTERM arrived since the last wait.
bool termino_pedido() {
  while (::sem_trywait(&semaforo_termino) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

enum class desfecho { manter, fechar };

// What a row's pass decided. A closed request carries the outcome its
// closing line names; a kept one what keeps it, which names it in the
// closing line once the retry window is over, and whether it waits on its
// document's state (a warning at every pass).
struct decisao {
  desfecho d = desfecho::manter;
  std::string texto;
  bool aguarda_documento = false;
};

decisao manter(std::string motivo) { return {desfecho::manter, std::move(motivo), false}; }
decisao aguardar(std::string motivo) { return {desfecho::manter, std::move(motivo), true}; }
decisao fechar(std::string encerramento) { return {desfecho::fechar, std::move(encerramento), false}; }

// A refusal that says nothing final about the cancellation: an uncatalogued
// error or a paralysed service, the document not yet in the authority's
// base (217, after a contingency) or the company's consumption blocked for
// a while (656). The request is sent again at a later pass.
bool recusa_passageira(std::uint32_t status) {
  namespace nfe = velk::erp::v10::erfb::nfe;
  const int grupo = nfe::obter_grupo_status_resposta(status);
  return grupo == nfe::grupo_status_nao_catalogado || grupo == nfe::grupo_status_servico_paralisado || status == 217 ||
         status == 656;
}

// The authority's answer to this event, when a whole one came (a refused
// batch answers only its status and judged no event).
bool resposta_do_evento(const stack& t, const servico::resposta::cancelar& resposta) {
  const auto& topo = t.current();
  return &topo.get_category() == &servico::status::geral_result_category::instance() && topo.get_value() == 10 &&
         resposta.codigo_interno.has_value();
}

std::string recusa_da_receita(const servico::resposta::cancelar& resposta) {
  return "cancelamento recusado pela receita: " + std::to_string(resposta.codigo_status) + " - " + resposta.motivo;
}

// The final word a failed cancellation carries, if any: a refusal the tax
// authority gave this event, or the deadline passed.
std::optional<std::string> recusa_definitiva(const stack& t, const servico::resposta::cancelar& resposta) {
  if (resposta_do_evento(t, resposta) && !recusa_passageira(static_cast<std::uint32_t>(resposta.codigo_status)))
    return recusa_da_receita(resposta);
  const auto& topo = t.current();
  if (&topo.get_category() == &servico::status::cancelamento_result_category::instance() && topo.get_value() == 1)
    return "cancelamento recusado: " + std::string(topo.get_message());
  return std::nullopt;
}

constexpr const char* rejeicao_em_duvida =
    "nota rejeitada sem protocolo de rejeição da receita, aguardando a resolução";

// A row stored rejected by a refusal that said nothing of the document (a
// batch refused whole after the document was sent once already, or after
// its batch was received), as such refusals were stored before they left a
// document in doubt: sent more than once or received, with no rejection
// protocol of its own beside it. The authority may hold it authorised.
bool rejeitada_sem_protocolo_proprio(const documento_eletronico& d) {
  if (d.get_tentativas_envio() <= 1 && !d.get_numero_recibo().has_value()) return false;
  TOVRA::Sql::Error erro;
  auto& xml = database::obter_conexao_xml(erro);
  // Unknown: resolved first, which costs one consultation.
  if (erro.hasError()) return true;
  stack s;
  velk::core::v6::optional<TOVRA::Sql::ByteVector> resposta;
  const documento_eletronico::coluna_xml colunas[] = {{"xml_resposta_autorizacao", nullptr, &resposta, false}, {}};
  if (!documento_eletronico::obter_xmls(xml, d, colunas, s) || s.failed()) return true;
  if (!resposta || resposta->empty()) return true;
  velk::xml::v6::document doc;
  if (!doc.load(velk::core::v6::byte_array(resposta->data(), resposta->size()), s) || s.failed()) return true;
  const auto protocolo = velk::erp::v10::erfb::nfe::sefaz_data::resposta::protocolo_nfe::from_xml(doc, s);
  if (s.failed()) return true;
  std::string chave;
  velk::core::v6::to_text(protocolo.get_chave_acesso(), chave);
  const int status = protocolo.get_codigo_status();
  const bool desfecho = status == 100 || status == 150 || status == 110 || (status >= 301 && status <= 303);
  return chave != d.get_chave().toStdString() || desfecho;
}

decisao tratar(TOVRA::Sql::Database& db, const pedido& p) {
  std::string k;
  velk::core::v6::to_text(p.get_chave(), k);
  const auto cnpj = p.get_cnpj();

  stack busca;
  auto documento = documento_eletronico::obter_por_chave(db, QString::fromStdString(k), busca);
  if (busca.failed()) {
    log::error_stack_chave_cnpj(
        categoria, text_formatter::format("Falha ao carregar documento {0} do banco de dados", k), busca, k, cnpj);
    return manter("documento não pôde ser lido do banco de dados");
  }
  if (!documento) {
    log::error_stack_chave_cnpj(categoria, text_formatter::format("Documento não existe: {0}", k), busca, k, cnpj);
    return fechar("documento não existe no servidor");
  }
  using situacao = documento_eletronico::situacao;
  // A rejection that may not be the authority's word on the document is
  // settled by a resolution before the request is decided: the document
  // the authority holds authorised is then cancelled.
  if (documento->get_situacao() == situacao::rejeitado && rejeitada_sem_protocolo_proprio(*documento)) {
    stack resolucao;
    servico::resolver_documento_eletronico({p.get_chave(), cnpj}, resolucao);
    stack releitura;
    auto lido = documento_eletronico::obter_por_chave(db, QString::fromStdString(k), releitura);
    if (resolucao.failed() || releitura.failed() || !lido.has_value() || lido->get_situacao() == situacao::rejeitado)
      return aguardar(rejeicao_em_duvida);
    documento = std::move(lido);
  }
  switch (documento->get_situacao()) {
    case situacao::autorizado:
      break;
    case situacao::nao_registrado:
    case situacao::registrado:
    case situacao::enviado:
    case situacao::recebido:
    case situacao::pendente:
      return aguardar(std::string("autorização da nota em andamento (situação ") +
                      documento_eletronico::texto_situacao(documento->get_situacao()) + ")");
    // Sent once its standby is lifted.
    case situacao::standby:
      return aguardar("nota em standby");
    case situacao::rejeitado:
      return fechar("nota rejeitada");
    case situacao::denegado:
      return fechar("nota denegada");
    case situacao::cancelado:
      return fechar("nota já cancelada");
    default:
      return fechar(std::string("nota na situação ") + documento_eletronico::texto_situacao(documento->get_situacao()));
  }

  stack t;
  std::string guardada;
  if (verificar_resposta_cancelamento(*documento, t, &guardada)) return fechar(guardada);
  if (t.failed()) return manter("resposta de cancelamento guardada não pôde ser lida do banco de dados");

  servico::requisicao::cancelar requisicao{p.get_chave(), p.get_justificativa(), cnpj, p.get_chave_substituta()};
  const auto resposta = servico::cancelar(requisicao, t);
  if (!t.failed()) {
    velk::log::v6::information(categoria, "Nota {0} cancelada com sucesso", k)
            .add_argument("chave", k)
            .add_argument("cnpj", cnpj.to_string())
        << flush;
    return fechar("nota cancelada");
  }
  velk::log::v6::error(categoria, "Erro ao cancelar a nota {0}: {1}", k, std::string(t.get_message()))
          .add_argument("chave", k)
          .add_argument("cnpj", cnpj.to_string())
      << flush;
  // Cancelled all the same: the authority registered it with its refusal.
  if (resposta.protocolo.has_value()) return fechar("nota cancelada");
  if (auto recusa = recusa_definitiva(t, resposta)) return fechar(std::move(*recusa));
  if (resposta_do_evento(t, resposta)) return manter(recusa_da_receita(resposta));
  return manter("falha ao cancelar: " + std::string(t.get_message()));
}

// A kept request within the retry window stays pending, with a warning
// when it waits on its document's state; past it, it is closed naming what
// kept it. The window is measured on the database's clock, which stamped
// the request.
decisao aplicar_janela(TOVRA::Sql::Database& db, const pedido& p, decisao decidido) {
  if (decidido.d != desfecho::manter) return decidido;
  std::string k;
  velk::core::v6::to_text(p.get_chave(), k);
  stack idade;
  const auto ms = p.idade_ms(db, idade);
  if (idade.failed()) {
    log::error_stack_chave_cnpj(
        categoria, text_formatter::format("Falha ao obter a data do pedido de cancelamento {0} do banco de dados", k),
        idade, k, p.get_cnpj());
    return decidido;
  }
  // Gone meanwhile: nothing is left to close.
  if (!ms.has_value()) return decidido;
  if (*ms > janela_ms) return fechar("prazo de 24 horas para novas tentativas esgotado: " + decidido.texto);
  if (decidido.aguarda_documento)
    log::warning_chave_cnpj(
        categoria, text_formatter::format("Pedido de cancelamento da nota {0} aguardando: {1}", k, decidido.texto), k,
        p.get_cnpj());
  return decidido;
}

// Closes the request with its answer date, stamped on the database's clock
// as its request date and its claims are, and the line of its outcome.
void encerrar(TOVRA::Sql::Database& db, pedido& p, const std::string& encerramento) {
  std::string k;
  velk::core::v6::to_text(p.get_chave(), k);
  stack gravacao;
  if (!p.responder(db, gravacao)) {
    log::error_stack_chave_cnpj(
        categoria, text_formatter::format("Falha ao salvar pedido de cancelamento {0} no banco de dados", k), gravacao,
        k, p.get_cnpj());
    return;
  }
  velk::log::v6::information(categoria, "Pedido de cancelamento da nota {0} encerrado: {1}", k, encerramento)
          .add_argument("chave", k)
          .add_argument("cnpj", p.get_cnpj().to_string())
      << flush;
}

// One pass over the pending requests. A database that cannot be reached, or
// a listing that fails, is logged and tried again at the next pass. Each
// request is claimed before it is worked on and given up after, so that
// daemons beside this one never work on it at the same time. A SIGTERM is
// looked for between requests.
void passar(bool& terminar) {
  TOVRA::Sql::Error erro;
  auto& db = database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    log::error_sql(categoria, "Falha ao conectar com o banco de dados", erro);
    return;
  }
  stack listagem;
  auto pendentes = pedido::listar(db, pedido::situacao::pendente, listagem);
  if (listagem.failed()) {
    log::error_stack(categoria, "Falha ao selecionar pedidos pendentes do banco de dados", listagem);
    return;
  }
  for (auto& p : pendentes) {
    if (termino_pedido()) {
      terminar = true;
      return;
    }
    std::string k;
    velk::core::v6::to_text(p.get_chave(), k);
    stack reivindicacao;
    if (!p.reivindicar(db, reivindicacao)) {
      if (reivindicacao.failed())
        log::error_stack_chave_cnpj(
            categoria, text_formatter::format("Falha ao reivindicar pedido de cancelamento {0} no banco de dados", k),
            reivindicacao, k, p.get_cnpj());
      continue;
    }
    const auto decidido = aplicar_janela(db, p, tratar(db, p));
    if (decidido.d == desfecho::fechar) encerrar(db, p, decidido.texto);
    stack liberacao;
    if (!p.liberar(db, liberacao))
      log::error_stack_chave_cnpj(
          categoria, text_formatter::format("Falha ao liberar pedido de cancelamento {0} no banco de dados", k),
          liberacao, k, p.get_cnpj());
  }
}

int finalizar(int status) {
  informar("Finalizando o TovraCanc");
  velk::launcher::v6::global_finalize();
  informar("Até logo...");
  return status;
}

}  // namespace

bool verificar_resposta_cancelamento(const documento_eletronico& documento, stack& s, std::string* encerramento) {
  const std::string chave = documento.get_chave().toStdString();
  TOVRA::Sql::Error erro;
  auto& xml = database::obter_conexao_xml(erro);
  if (erro.hasError()) {
    stack nova;
    velk::core::v6::result::push<app::status::geral_result_category, 2>(nova, erro);
    s = std::move(nova);
    log::error_sql_chave(categoria, "Falha ao conectar com o banco de dados XML", erro, chave);
    return false;
  }
  velk::core::v6::optional<TOVRA::Sql::ByteVector> resposta;
  const documento_eletronico::coluna_xml colunas[] = {{"xml_resposta_cancelamento", nullptr, &resposta, false}, {}};
  if (!documento_eletronico::obter_xmls(xml, documento, colunas, s) || s.failed()) {
    log::error_stack_chave(categoria, "Erro ao obter XML de resposta do cancelamento do banco de dados", s, chave);
    return false;
  }
  if (!resposta || resposta->empty()) return false;

  // An answer that cannot be read says nothing: the authority is asked again.
  velk::xml::v6::document doc;
  if (!doc.load(velk::core::v6::byte_array(std::vector<std::uint8_t>(resposta->begin(), resposta->end())), s) ||
      s.failed()) {
    log::error_stack_chave(categoria, "Erro ao carregar XML de resposta do cancelamento", s, chave);
    s.reset();
    return false;
  }
  const auto cancelamento = velk::erp::v10::erfb::nfe::sefaz_data::resposta::cancelamento::from_xml(doc, s);
  if (s.failed()) {
    log::error_stack_chave(categoria, "Erro ao obter resposta do cancelamento", s, chave);
    s.reset();
    return false;
  }
  // A refusal stored by an earlier attempt is not taken as final: what it
  // refused may have changed since (a protocol set right, a document now
  // in the authority's base), and the authority's answer to this request
  // decides.
  if (velk::erp::v10::erfb::nfe::obter_grupo_status_resposta(cancelamento) !=
      velk::erp::v10::erfb::nfe::grupo_status_sucesso)
    return false;
  velk::log::v6::error(categoria, "Nota {0} já está cancelada", chave).add_argument("chave", chave) << flush;
  if (encerramento != nullptr) *encerramento = "nota já cancelada";
  return true;
}

int main() {
  if (!iniciar()) return 1;
  const std::int64_t espera = espera_ms();
  for (;;) {
    timespec prazo{};
    if (::clock_gettime(CLOCK_REALTIME, &prazo) != 0) {
      velk::log::v6::error(categoria, "::clock_gettime() failed with {0}", errno) << flush;
      return finalizar(0);
    }
    prazo.tv_sec += static_cast<time_t>(espera / 1000);
    prazo.tv_nsec += static_cast<long>((espera % 1000) * 1'000'000);
    if (prazo.tv_nsec >= 1'000'000'000) {
      prazo.tv_nsec -= 1'000'000'000;
      ++prazo.tv_sec;
    }
    int resultado;
    while ((resultado = ::sem_timedwait(&semaforo_termino, &prazo)) != 0 && errno == EINTR) {
    }
    if (resultado == 0) return finalizar(0);
    if (errno != ETIMEDOUT) {
      velk::log::v6::error(categoria, "::sem_timedwait() failed with {0}", errno) << flush;
      return finalizar(0);
    }
    bool terminar = false;
    passar(terminar);
    // Nothing is held while the daemon waits for its next pass.
    database::devolver_conexoes();
    if (terminar) return finalizar(0);
  }
}

}  // namespace tovra::app::canc
