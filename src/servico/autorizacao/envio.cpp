// The exchange with the tax authority: the one-document batch and, for an
// acknowledged submission, the polling of its receipt.
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/chamada/contexto.h"
#include "app/chamada/processadores.h"
#include "app/configuracoes.h"
#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/autorizacao_result_category.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/geral_result_category.h"
#include "configuration/web_service_info.h"
#include "db/connections.h"
#include "repository/authentication_manager.h"
#include "repository/entity/detail/precedencia.h"
#include "servico/autorizacao/autorizacao.h"
#include "servico/autorizacao/detail.h"
#include "servico/reserva_envio.h"
#include "velk/core/stopwatch.h"
#include "velk/core/text_formatter.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/consulta_recibo.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/lote_autorizacao.h"
#include "velk/erp/erfb/nfe/servico/clientes.h"
#include "velk/xml/result_category.h"

namespace tovra::app::servico {

namespace {
std::atomic<bool> encerrando{false};
}

void anunciar_encerramento() { encerrando.store(true); }
bool encerramento_anunciado() { return encerrando.load(); }

}  // namespace tovra::app::servico

namespace tovra::app::servico::detail {

namespace {

const auto& categoria = tovra::app::log::categoria::servico_autorizacao;
using velk::core::v6::text_formatter;
using velk::core::v6::result::push;
namespace erfb = velk::erp::v10::erfb;
namespace clientes = velk::erp::v10::erfb::nfe::servico;

constexpr std::chrono::milliseconds timeout_consulta_recibo{15000};
constexpr std::chrono::milliseconds pausa_consulta{1000};
constexpr std::chrono::milliseconds fatia_pausa{50};
constexpr int status_em_processamento = 105;

erfb::modelo modelo_fiscal(const documento_eletronico& d) {
  return d.get_modelo() == tovra::repository::entity::detail::modelo::nfce ? erfb::modelo::nfce : erfb::modelo::nfe;
}

// Takes the certificate from the cache and gives it to the client; false
// with the cache's failure on the stack.
template <class Cliente>
bool configurar_cliente(Cliente& cliente, const empresa& e, std::chrono::milliseconds timeout, stack& s) {
  auto autenticador = tovra::app::authentication_manager::instance().obter(e, s);
  if (s.failed() || !autenticador) return false;
  cliente.set_auth(autenticador->get_pkcs12(), autenticador->get_arquivo_ca());
  cliente.set_proxy(tovra::app::obter_proxy());
  cliente.set_timeout(timeout);
  return true;
}

// The one-second pause before a receipt query, cut short by the orderly
// stop. False when the stop was announced.
bool pausar_antes_da_consulta() {
  // Nothing of the databases is held while the call waits.
  tovra::app::database::devolver_conexoes();
  const tovra::app::chamada::fora_dos_processadores fora;
  const auto fim = std::chrono::steady_clock::now() + pausa_consulta;
  while (std::chrono::steady_clock::now() < fim) {
    if (encerramento_anunciado()) return false;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(fatia_pausa, fim - std::chrono::steady_clock::now()));
  }
  return !encerramento_anunciado();
}

void log_falha(std::string_view mensagem, const stack& s, const documento_eletronico& d, const empresa& e) {
  tovra::app::log::error_stack_chave_cnpj(categoria, mensagem, s, texto_chave(d), e.get_cnpj());
}

bool falha_xml(const stack& s) {
  if (s.empty() || s.get_value() != 1) return false;
  return s.get_category() == velk::xml::v6::load_result_category::instance() ||
         s.get_category() == velk::xml::v6::c14n_result_category::instance();
}

void log_debug_lote(const requisicao_lote& lote, const documento_eletronico& d, const empresa& e) {
  auto linha = velk::log::v6::debug(categoria, "Falha ao ler XML");
  if (!linha.is_enabled()) return;
  stack local;
  auto xml = lote.get_xml(local);
  if (local.failed()) {
    tovra::app::log::error_stack_chave_cnpj(categoria, "Falha ao obter xml para debug", local, texto_chave(d),
                                            e.get_cnpj());
    return;
  }
  tovra::app::log::add_chave(linha, texto_chave(d));
  tovra::app::log::add_cnpj(linha, e.get_cnpj());
  linha.add_argument("xml", xml.get_contents());
  linha << velk::log::v6::flush;
}

// A send that never left gives its claim back: the row returns to the
// situation it was claimed from with one send less, so that nothing of it is
// in doubt that was not before. When another operation moved the row
// meanwhile, what is stored is the answer; when the row cannot be written,
// that failure is, since the document then stays as sent.
void devolver_envio(documento_eletronico& documento, const empresa& e, TOVRA::Sql::Database& db,
                    documento_eletronico::situacao anterior, bool& resolvido, stack& s) {
  const tovra::app::chamada::gravacao_devida devida;
  stack propria;
  bool devolvido = false;
  if (!documento.devolver_envio(db, anterior, devolvido, propria) || propria.failed()) {
    log_falha(text_formatter::format("Falha ao salvar documento {0} no banco de dados", texto_chave(documento)),
              propria, documento, e);
    s = std::move(propria);
    return;
  }
  if (devolvido) return;
  s = stack();
  resolvido = true;
}

}  // namespace

resposta_lote enviar_lote_autorizacao(const empresa& e, documento_eletronico& documento, documento_fiscal&& assinado,
                                      requisicao_lote& lote, std::uint64_t& tempo_resposta, bool& resolvido,
                                      conexoes& c, stack& s) {
  resolvido = false;
  velk::core::v6::stopwatch cronometro;
  const auto modelo = modelo_fiscal(documento);
  const std::string chave = texto_chave(documento);

  clientes::autorizacao envio;
  if (!configurar_cliente(envio, e, std::chrono::milliseconds(tovra::app::obter_timeout_receita(modelo)), s)) return {};

  lote.set_id(0);
  lote.set_versao(assinado.get_versao());
  // Refused, the document stays where it is, for the log line.
  if (!lote.append_documento_fiscal(std::move(assinado), s)) {
    auto linha = velk::log::v6::error(categoria, s.get_message());
    tovra::app::log::add_cnpj(linha, e.get_cnpj());
    tovra::app::log::add_chave(linha, texto_chave(assinado.get_chave_acesso()));
    linha << velk::log::v6::flush;
    return {};
  }
  const auto& primeiro = lote.get_primeiro_documento(s);
  if (s.failed()) {
    log_falha("Não foi possível obter o primeiro documento fiscal da requisição", s, documento, e);
    return {};
  }

  const auto cnpj_empresa = e.get_cnpj();
  auto* conexao_db = conectar(base_dados::principal, c, chave, &cnpj_empresa, s);
  if (conexao_db == nullptr) return {};
  auto& db = *conexao_db;

  const auto servidor = tovra::app::tipo_emissao_to_servidor_emissao(static_cast<int>(documento.get_tipo_emissao()));
  const auto ws = tovra::app::web_service_info::obter_web_server_info(
      tovra::app::web_service_info::obter_tabela(), servidor, primeiro.get_estado(), modelo,
      tovra::configuration::tipo_servico::autorizacao, lote.get_versao(), primeiro.get_ambiente(), s);
  if (s.failed()) {
    log_falha("Não existe um web service para atender esta requisição", s, documento, e);
    return {};
  }
  lote.set_indicador_sincrono(!ws.is_async());

  auto salvar = [&]() {
    if (documento.salvar(db, s)) return true;
    log_falha(text_formatter::format("Falha ao salvar documento {0} no banco de dados", chave), s, documento, e);
    return false;
  };
  // Another operation that stored the authority's outcome first ends the
  // exchange: the stored row is the answer.
  auto desfecho_guardado = [&]() {
    resolvido = tovra::repository::entity::detail::desfecho_final(documento.get_situacao());
    return resolvido;
  };
  // The client and the endpoint once more before the row is claimed: a
  // refusal leaves it as the operation found it.
  vaga_envio vaga;
  if (!reservar_envio(vaga, categoria, chave, e.get_cnpj(),
                      {primeiro.get_estado(), modelo, primeiro.get_ambiente(), servidor}, ws, s))
    return {};
  // One send per claim: of two operations that read the row alike (two
  // resolutions of a document in doubt or in contingency), the one whose
  // claim lands sends it, and the other answers what is stored.
  bool movido = false;
  const auto situacao_anterior = documento.get_situacao();
  if (!documento.tomar_para_envio(db, movido, s)) {
    log_falha(text_formatter::format("Falha ao salvar documento {0} no banco de dados", chave), s, documento, e);
    return {};
  }
  if (!movido) {
    auto lido = documento_eletronico::obter_por_chave(db, documento.get_chave(), s);
    if (s.failed() || !lido.has_value()) {
      if (!s.failed()) substituir<status::geral_result_category, 6>(s, std::string_view(chave));
      log_falha(text_formatter::format("Falha ao obter documento {0} do banco de dados", chave), s, documento, e);
      return {};
    }
    documento = std::move(*lido);
    resolvido = true;
    return {};
  }
  // What the registration changed besides (the emission date of a request
  // that took over a row left registered).
  if (!salvar()) return {};
  if (desfecho_guardado()) return {};

  resposta_lote resposta = envio.executar(lote, ws, s);
  tempo_resposta += static_cast<std::uint64_t>(cronometro.elapsed_milliseconds());
  if (s.failed()) {
    if (!avisar_recusa(categoria, chave, e.get_cnpj(), s)) log_falha(s.get_message(), s, documento, e);
    if (nada_enviado(s)) {
      devolver_envio(documento, e, db, situacao_anterior, resolvido, s);
      return {};
    }
    if (falha_xml(s)) {
      push<status::autorizacao_result_category, 11>(s, std::string_view(chave));
      log_debug_lote(lote, documento, e);
    }
    return {};
  }

  const auto recibo = resposta.get_numero_recibo();
  if (recibo.has_value()) {
    documento.set_situacao(documento_eletronico::situacao::recebido);
    documento.set_numero_recibo(QString::number(recibo.value()));
    if (!salvar()) return {};
    if (desfecho_guardado()) return {};
  }
  cronometro.restart();

  if (recibo.has_value()) {
    const auto& para_consulta = lote.get_primeiro_documento(s);
    if (s.failed()) {
      log_falha(text_formatter::format("Erro ao obter documento {0} da requisição", chave), s, documento, e);
      push<tovra::app::status::geral_result_category, 1>(
          s, std::string_view("Autorização"),
          std::string_view("Ocorreu um erro ao obter documento para consulta de recibo"));
      return {};
    }
    // The receipt is asked of the state the batch was sent to, whatever the
    // company's state is now.
    const auto consulta = erfb::nfe::sefaz_data::requisicao::consulta_recibo::from_data(
        para_consulta.get_ambiente(), lote.get_versao(), recibo.value(), primeiro.get_estado(), modelo);

    clientes::consulta_recibo cliente_recibo;
    if (!configurar_cliente(cliente_recibo, e, timeout_consulta_recibo, s)) return {};
    const auto ws_recibo = tovra::app::web_service_info::obter_web_server_info(
        tovra::app::web_service_info::obter_tabela(), servidor, primeiro.get_estado(), modelo,
        tovra::configuration::tipo_servico::consulta_recibo, lote.get_versao(), primeiro.get_ambiente(), s);
    if (s.failed()) {
      log_falha("Não existe um web service para atender esta requisição", s, documento, e);
      return {};
    }

    // The stored row read again: an outcome another operation stored
    // meanwhile (a resolution) ends the polling.
    auto resolvido_por_outra = [&]() {
      stack propria;
      auto lido = documento_eletronico::obter_por_chave(db, documento.get_chave(), propria);
      if (propria.failed() || !lido.has_value() ||
          !tovra::repository::entity::detail::desfecho_final(lido->get_situacao()))
        return false;
      documento = std::move(*lido);
      return desfecho_guardado();
    };
    // Polling ends with the answer, a failed query, the model's time-out
    // counted from the acknowledgement, an outcome stored by another
    // operation, or the orderly stop; the row then stays received with its
    // receipt for the resolver.
    const auto limite =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(tovra::app::obter_timeout_receita(modelo));
    do {
      const bool esgotado = std::chrono::steady_clock::now() >= limite || !pausar_antes_da_consulta();
      if (resolvido_por_outra()) {
        tempo_resposta += static_cast<std::uint64_t>(cronometro.elapsed_milliseconds());
        return {};
      }
      if (esgotado) {
        tempo_resposta += static_cast<std::uint64_t>(cronometro.elapsed_milliseconds());
        auto linha = velk::log::v6::error(
            categoria, text_formatter::format("Recibo {0} sem resposta final da receita", recibo.value()));
        tovra::app::log::add_chave(linha, chave);
        tovra::app::log::add_cnpj(linha, e.get_cnpj());
        linha << velk::log::v6::flush;
        push<tovra::app::status::geral_result_category, 1>(
            s, std::string_view("Autorização"),
            std::string_view("Não foi possível finalizar corretamente o processo de autorização da velkerp"));
        return {};
      }
      resposta = cliente_recibo.executar(consulta, ws_recibo, s);
    } while (!s.failed() && resposta.get_codigo_status() == status_em_processamento);
  }

  tempo_resposta += static_cast<std::uint64_t>(cronometro.elapsed_milliseconds());
  if (s.failed()) {
    // A failed receipt query is answered with what the client met (a lost
    // connection, a time-out, an answer that does not parse), as a failed
    // submission is: the document stays received, to be resolved.
    log_falha("Erro ao finalizar processo", s, documento, e);
    return {};
  }
  return resposta;
}

}  // namespace tovra::app::servico::detail
