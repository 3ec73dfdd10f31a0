#include "app/programa/canc.h"

#include <semaphore.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "app/configuracoes.h"
#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/programa/initializer.h"
#include "app/programa/sinal_termino.h"
#include "app/status/geral_result_category.h"
#include "configuration/arquivo.h"
#include "configuration/type/database.h"
#include "db/connections.h"
#include "db/updater.h"
#include "repository/entity/pedido_cancelamento.h"
#include "servico/cancelamento/cancelamento.h"
#include "velk/core/date.h"
#include "velk/core/text_formatter.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/evento.h"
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
  database::definir_url_principal(principal);
  database::definir_url_xml(xml);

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

desfecho tratar(TOVRA::Sql::Database& db, const pedido& p) {
  std::string k;
  velk::core::v6::to_text(p.get_chave(), k);
  const auto cnpj = p.get_cnpj();

  stack busca;
  const auto documento = documento_eletronico::obter_por_chave(db, QString::fromStdString(k), busca);
  if (busca.failed()) {
    log::error_stack_chave_cnpj(
        categoria, text_formatter::format("Falha ao carregar documento {0} do banco de dados", k), busca, k, cnpj);
    return desfecho::fechar;
  }
  if (!documento) {
    log::error_stack_chave_cnpj(categoria, text_formatter::format("Documento não existe: {0}", k), busca, k, cnpj);
    return desfecho::fechar;
  }
  switch (documento->get_situacao()) {
    case documento_eletronico::situacao::autorizado:
      break;
    case documento_eletronico::situacao::nao_registrado:
    case documento_eletronico::situacao::registrado:
    case documento_eletronico::situacao::enviado:
    case documento_eletronico::situacao::recebido:
    case documento_eletronico::situacao::pendente:
      return desfecho::manter;
    default:
      return desfecho::fechar;
  }

  stack t;
  if (verificar_resposta_cancelamento(*documento, t)) return desfecho::fechar;
  if (t.failed()) return desfecho::manter;

  servico::requisicao::cancelar requisicao{p.get_chave(), p.get_justificativa(), cnpj, p.get_chave_substituta()};
  servico::cancelar(requisicao, t);
  if (!t.failed()) {
    velk::log::v6::information(categoria, "Nota {0} cancelada com sucesso", k)
            .add_argument("chave", k)
            .add_argument("cnpj", cnpj.to_string())
        << flush;
    return desfecho::fechar;
  }
  velk::log::v6::error(categoria, "Erro ao cancelar a nota {0}: {1}", k, std::string(t.get_message()))
          .add_argument("chave", k)
          .add_argument("cnpj", cnpj.to_string())
      << flush;
  const std::int64_t idade =
      velk::core::v6::datetime::now().to_milliseconds_since_epoch() - p.get_data_pedido().to_milliseconds_since_epoch();
  return idade <= janela_ms ? desfecho::manter : desfecho::fechar;
}

// One pass over the pending requests; false when the daemon must end with
// status 1. A SIGTERM is looked for between documents.
bool passar(bool& terminar) {
  TOVRA::Sql::Error erro;
  auto& db = database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    log::error_sql(categoria, "Falha ao conectar com o banco de dados", erro);
    return false;
  }
  stack listagem;
  auto pendentes = pedido::listar(db, pedido::situacao::pendente, listagem);
  if (listagem.failed()) {
    log::error_stack(categoria, "Falha ao selecionar pedidos pendentes do banco de dados", listagem);
    return false;
  }
  for (auto& p : pendentes) {
    if (termino_pedido()) {
      terminar = true;
      return true;
    }
    if (tratar(db, p) == desfecho::manter) continue;
    p.set_data_resposta(velk::core::v6::datetime::now());
    stack gravacao;
    if (!p.salvar(db, gravacao)) {
      std::string k;
      velk::core::v6::to_text(p.get_chave(), k);
      log::error_stack_chave_cnpj(
          categoria, text_formatter::format("Falha ao salvar pedido de cancelamento {0} no banco de dados", k),
          gravacao, k, p.get_cnpj());
    }
  }
  return true;
}

int finalizar(int status) {
  informar("Finalizando o TovraCanc");
  velk::launcher::v6::global_finalize();
  informar("Até logo...");
  return status;
}

}  // namespace

bool verificar_resposta_cancelamento(const documento_eletronico& documento, stack& s) {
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

  velk::xml::v6::document doc;
  if (!doc.load(velk::core::v6::byte_array(std::vector<std::uint8_t>(resposta->begin(), resposta->end())), s) ||
      s.failed()) {
    log::error_stack_chave(categoria, "Erro ao carregar XML de resposta do cancelamento", s, chave);
    return true;
  }
  const auto cancelamento = velk::erp::v10::erfb::nfe::sefaz_data::resposta::cancelamento::from_xml(doc, s);
  if (s.failed()) {
    log::error_stack_chave(categoria, "Erro ao obter resposta do cancelamento", s, chave);
    return true;
  }
  const char* linha = nullptr;
  switch (velk::erp::v10::erfb::nfe::obter_grupo_status_resposta(cancelamento)) {
    case 0:
      linha = "Nota {0} já está cancelada";
      break;
    case 1:
      linha = "Nota {0} possui status de erro não catalogado";
      break;
    case 2:
      linha = "Nota {0} está com status de serviço paralisado";
      break;
    case 3:
      linha = "Nota {0} já rejeitada anteriormente";
      break;
    default:
      break;
  }
  if (linha != nullptr) velk::log::v6::error(categoria, linha, chave).add_argument("chave", chave) << flush;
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
    if (!passar(terminar)) return finalizar(1);
    if (terminar) return finalizar(0);
  }
}

}  // namespace tovra::app::canc
