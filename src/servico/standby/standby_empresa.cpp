#include "servico/standby/standby_empresa.h"

#include <QDate>
#include <QTime>

#include <functional>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "app/configuracoes.h"
#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/status/geral_result_category.h"
#include "db/connections.h"
#include "servico/relogio.h"
#include "sql/retry.h"
#include "velk/core/text_formatter.h"
#include "velk/log/logger.h"

namespace tovra::app {

namespace {

using repository::entity::empresa;
using velk::core::v6::result::stack;

// A failure of this registry's own: one item of the application's general
// category in place of whatever the stack held.
template <int Codigo>
void falhar(stack& s, const TOVRA::Sql::Error& erro) {
  stack novo;
  velk::core::v6::result::push<status::geral_result_category, Codigo>(novo, erro);
  s = std::move(novo);
}

// DATETIME keeps whole seconds; the moments are cut to the second before
// they are written so that the stored start never lies after the moment
// the standby was switched on. The server stamps them, so they are in UTC.
QDateTime agora_em_segundos() {
  const std::int64_t ms = servico::relogio::agora_ms();
  return QDateTime::fromMSecsSinceEpoch(ms - ((ms % 1000) + 1000) % 1000, Qt::UTC);
}

// The last moment a DATETIME column holds; a longer standby ends there.
QDateTime fim_maximo() { return QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC); }

QDateTime somar_limitado(const QDateTime& inicio, std::int64_t duracao_ms) {
  const QDateTime limite = fim_maximo();
  if (duracao_ms >= inicio.msecsTo(limite)) return limite;
  return inicio.addMSecs(duracao_ms);
}

std::int64_t minutos_em_ms(std::int64_t minutos) {
  constexpr std::int64_t ms_por_minuto = 60'000;
  if (minutos > std::numeric_limits<std::int64_t>::max() / ms_por_minuto)
    return std::numeric_limits<std::int64_t>::max();
  if (minutos < 0) return 0;
  return minutos * ms_por_minuto;
}

bool vincular_empresa_servico(TOVRA::Sql::PreparedStatement& st, const empresa& e, servico_receita servico,
                              TOVRA::Sql::Error& erro) {
  return st.bindValue(QStringLiteral(":idempresa"), e.get_id(), erro) &&
         st.bindValue(QStringLiteral(":servico"), static_cast<std::int32_t>(codigo_servico_receita(servico)), erro);
}

bool vincular_origem(TOVRA::Sql::PreparedStatement& st, standby_empresa::origem quem, TOVRA::Sql::Error& erro) {
  return st.bindValue(QStringLiteral(":origem"), static_cast<std::uint32_t>(quem), erro);
}

// Stores [inicio, fim] as the interval of `quem` unless its row holds one
// that ends as late or later: one statement, so that two enables at once,
// on one database or on two nodes of a cluster, both succeed and the longer
// standby stays whichever lands last. The start is assigned first and both
// conditions read the stored end, which is assigned last.
bool gravar_habilitacao(TOVRA::Sql::Database& db, const empresa& e, servico_receita servico,
                        standby_empresa::origem quem, const QDateTime& inicio, const QDateTime& fim,
                        TOVRA::Sql::Error& erro) {
  auto st = db.prepare(
      QStringLiteral(
          "INSERT INTO standby (idempresa, servico, origem, data_inicio, data_fim) VALUES (:idempresa, "
          ":servico, :origem, :inicio, :fim) ON DUPLICATE KEY UPDATE data_inicio = IF(data_inicio IS NULL "
          "OR data_fim IS NULL OR data_fim < VALUES(data_fim), VALUES(data_inicio), data_inicio), data_fim = "
          "IF(data_fim IS NULL OR data_fim < VALUES(data_fim), VALUES(data_fim), data_fim)"),
      erro);
  if (erro.hasError() || !vincular_empresa_servico(st, e, servico, erro) || !vincular_origem(st, quem, erro) ||
      !st.bindValue(QStringLiteral(":inicio"), inicio, erro) || !st.bindValue(QStringLiteral(":fim"), fim, erro)) {
    return false;
  }
  st.execute(erro);
  return !erro.hasError();
}

// The operator's interval, over whatever its row held.
bool gravar_definicao(TOVRA::Sql::Database& db, const empresa& e, servico_receita servico, const QDateTime& inicio,
                      const QDateTime& fim, TOVRA::Sql::Error& erro) {
  auto st = db.prepare(
      QStringLiteral("INSERT INTO standby (idempresa, servico, origem, data_inicio, data_fim) VALUES (:idempresa, "
                     ":servico, :origem, :inicio, :fim) ON DUPLICATE KEY UPDATE data_inicio = VALUES(data_inicio), "
                     "data_fim = VALUES(data_fim)"),
      erro);
  if (erro.hasError() || !vincular_empresa_servico(st, e, servico, erro) ||
      !vincular_origem(st, standby_empresa::origem::operador, erro) ||
      !st.bindValue(QStringLiteral(":inicio"), inicio, erro) || !st.bindValue(QStringLiteral(":fim"), fim, erro)) {
    return false;
  }
  st.execute(erro);
  return !erro.hasError();
}

// Binds the parameters of a closing's condition.
using vinculo = std::function<bool(TOVRA::Sql::PreparedStatement&, TOVRA::Sql::Error&)>;

// Closes at `agora` the company's intervals still running that `condicao`
// (SQL text of this file) selects; an ended one keeps its dates.
bool gravar_encerramento(TOVRA::Sql::Database& db, const empresa& e, const QString& condicao, const vinculo& vincular,
                         const QDateTime& agora, TOVRA::Sql::Error& erro) {
  auto st = db.prepare(QStringLiteral("UPDATE standby SET data_inicio = :inicio, data_fim = :fim WHERE idempresa = "
                                      ":idempresa AND (data_fim IS NULL OR data_fim > :agora) AND ") +
                           condicao,
                       erro);
  if (erro.hasError() || !st.bindValue(QStringLiteral(":idempresa"), e.get_id(), erro) || !vincular(st, erro) ||
      !st.bindValue(QStringLiteral(":inicio"), agora, erro) || !st.bindValue(QStringLiteral(":fim"), agora, erro) ||
      !st.bindValue(QStringLiteral(":agora"), agora, erro)) {
    return false;
  }
  st.execute(erro);
  return !erro.hasError();
}

bool vincular_servico(TOVRA::Sql::PreparedStatement& st, servico_receita servico, TOVRA::Sql::Error& erro) {
  return st.bindValue(QStringLiteral(":servico"), static_cast<std::int32_t>(codigo_servico_receita(servico)), erro);
}

// A write again when the database refused it for a conflict: a server on
// another node of a cluster wrote the company's row at the same moment.
template <class Gravar>
bool repetindo(TOVRA::Sql::Database& db, Gravar&& gravar, TOVRA::Sql::Error& erro) {
  return ::tovra::sql::repetir_em_conflito(
      db, "standby", [&](TOVRA::Sql::Error& tentativa) { gravar(tentativa); }, erro);
}

// Closes at now the company's intervals still running that `condicao`
// selects, through one statement repeated on conflict.
void fechar(const empresa& e, const QString& condicao, const vinculo& vincular, stack& s) {
  TOVRA::Sql::Error erro;
  auto& db = database::obter_conexao_principal(erro);
  if (erro.hasError()) return falhar<2>(s, erro);
  const QDateTime agora = agora_em_segundos();
  if (!repetindo(
          db, [&](TOVRA::Sql::Error& t) { return gravar_encerramento(db, e, condicao, vincular, agora, t); }, erro))
    falhar<1>(s, erro);
}

}  // namespace

struct standby_empresa::estado {
  std::mutex mutex;
  std::unordered_map<std::string, std::unique_ptr<std::uint32_t>> falhas;
};

standby_empresa::standby_empresa() : estado_(std::make_unique<estado>()) {}
standby_empresa::~standby_empresa() = default;

standby_empresa& standby_empresa::instancia() {
  static standby_empresa registro;
  return registro;
}

bool standby_empresa::em_standby(const empresa& e, servico_receita servico, TOVRA::Sql::Database* da_chamada) const {
  TOVRA::Sql::Error erro;
  auto& db = database::retomar_conexao(database::banco::principal, da_chamada, erro);
  if (!erro.hasError()) {
    auto st = db.prepare(
        QStringLiteral("SELECT data_inicio, data_fim FROM standby WHERE idempresa = :idempresa AND servico = :servico"),
        erro);
    TOVRA::Sql::Result r;
    if (!erro.hasError() && st.bindValue(QStringLiteral(":idempresa"), e.get_id(), erro) &&
        st.bindValue(QStringLiteral(":servico"), static_cast<std::int32_t>(codigo_servico_receita(servico)), erro))
      r = st.execute(erro);
    if (!erro.hasError()) {
      const QDateTime agora = servico::relogio::agora_qdatetime();
      bool coberto = false;
      while (r.next(erro)) {
        const auto linha = r.row();
        const QVariant v_inicio = linha.value(QStringLiteral("data_inicio"));
        const QVariant v_fim = linha.value(QStringLiteral("data_fim"));
        if (v_inicio.isNull() || v_fim.isNull()) continue;
        const QDateTime inicio = v_inicio.toDateTime();
        const QDateTime fim = v_fim.toDateTime();
        if (inicio.isValid() && fim.isValid() && inicio <= agora && agora <= fim) coberto = true;
      }
      if (!erro.hasError()) return coberto;
    }
  }
  stack local;
  velk::core::v6::result::push<status::geral_result_category, 1>(local, erro);
  log::error_stack_chave_cnpj(log::categoria::standby_empresa, "Falha ao carregar informações de standby", local, {},
                              e.get_cnpj());
  return false;
}

void standby_empresa::habilitar(const empresa& e, servico_receita servico, std::int64_t duracao_ms, origem quem,
                                stack& s) {
  TOVRA::Sql::Error erro;
  auto& db = database::obter_conexao_principal(erro);
  if (erro.hasError()) return falhar<2>(s, erro);
  const QDateTime inicio = agora_em_segundos();
  const QDateTime fim = somar_limitado(inicio, duracao_ms);
  if (!repetindo(
          db, [&](TOVRA::Sql::Error& t) { return gravar_habilitacao(db, e, servico, quem, inicio, fim, t); }, erro))
    falhar<1>(s, erro);
}

void standby_empresa::definir(const empresa& e, servico_receita servico, std::int64_t duracao_ms, stack& s) {
  TOVRA::Sql::Error erro;
  auto& db = database::obter_conexao_principal(erro);
  if (erro.hasError()) return falhar<2>(s, erro);
  const QDateTime inicio = agora_em_segundos();
  const QDateTime fim = somar_limitado(inicio, duracao_ms);
  // The operator's interval first, so that the company is never out of
  // standby between the two writes.
  if (!repetindo(
          db, [&](TOVRA::Sql::Error& t) { return gravar_definicao(db, e, servico, inicio, fim, t); }, erro))
    return falhar<1>(s, erro);
  fechar(
      e, QStringLiteral("servico = :servico AND origem <> :origem"),
      [&](TOVRA::Sql::PreparedStatement& st, TOVRA::Sql::Error& t) {
        return vincular_servico(st, servico, t) && vincular_origem(st, origem::operador, t);
      },
      s);
}

void standby_empresa::desabilitar(const empresa& e, servico_receita servico, stack& s) {
  fechar(
      e, QStringLiteral("servico = :servico"),
      [&](TOVRA::Sql::PreparedStatement& st, TOVRA::Sql::Error& t) { return vincular_servico(st, servico, t); }, s);
}

void standby_empresa::encerrar(const empresa& e, origem quem, stack& s) {
  fechar(
      e, QStringLiteral("origem = :origem"),
      [&](TOVRA::Sql::PreparedStatement& st, TOVRA::Sql::Error& t) { return vincular_origem(st, quem, t); }, s);
}

velk::core::v6::optional<std::uint32_t> standby_empresa::falhas_sucessivas(const velk::erp::v10::cnpj& cnpj,
                                                                           servico_receita servico) const {
  std::lock_guard lock(estado_->mutex);
  const auto it = estado_->falhas.find(sentinela::montar_chave(cnpj, servico));
  if (it == estado_->falhas.end()) return {};
  return *it->second;
}

standby_empresa::sentinela::sentinela(standby_empresa& registro, empresa e, servico_receita servico)
    : empresa_(std::move(e)), servico_(servico), registro_(&registro) {}

standby_empresa::sentinela::~sentinela() {
  if (registro_ == nullptr) return;
  try {
    bool ligar = false;
    {
      std::lock_guard lock(registro_->estado_->mutex);
      auto& contador = registro_->estado_->falhas[montar_chave(empresa_.get_cnpj(), servico_)];
      if (!contador) contador = std::make_unique<std::uint32_t>(0);
      if (*contador < std::numeric_limits<std::uint32_t>::max()) ++*contador;
      ligar = *contador > 4;
    }
    // Written with the count's lock released: the write waits for a
    // database connection, which a thread holding one may be waiting to
    // count with.
    if (ligar) {
      const std::int64_t minutos = obter_duracao_standby();
      const std::string cnpj = empresa_.get_cnpj().to_string();
      const std::string nome(nome_servico_receita(servico_));
      auto linha = velk::log::v6::information(
          log::categoria::standby_empresa,
          "Habilitando standby para {0} da empresa {1} por {2} minutos devido à quantidade de falhas sucessivas", nome,
          cnpj, minutos);
      linha.add_argument("cnpj", cnpj);
      linha.add_argument("duracao_standby", std::to_string(minutos));
      linha.add_argument("servico_receita", nome);
      linha << velk::log::v6::flush;
      stack propria;
      registro_->habilitar(empresa_, servico_, minutos_em_ms(minutos), origem::falhas, propria);
    }
  } catch (...) {
  }
}

void standby_empresa::sentinela::confirmar_sucesso() {
  if (registro_ == nullptr) return;
  {
    std::lock_guard lock(registro_->estado_->mutex);
    const auto it = registro_->estado_->falhas.find(montar_chave(empresa_.get_cnpj(), servico_));
    if (it != registro_->estado_->falhas.end()) *it->second = 0;
  }
  registro_ = nullptr;
}

std::string standby_empresa::sentinela::montar_chave(const velk::erp::v10::cnpj& cnpj, servico_receita servico) {
  return cnpj.to_string() + "-" + std::string(nome_servico_receita(servico));
}

void habilitar_standby_servicos_receita(const empresa& e) {
  auto& registro = standby_empresa::instancia();
  for (const servico_receita servico : servicos_receita) {
    stack s;
    registro.habilitar(e, servico, standby_empresa::duracao_indeterminada_ms, standby_empresa::origem::certificado, s);
    if (s.failed()) {
      log::warning_stack_cnpj(
          log::categoria::standby_servicosreceita,
          velk::core::v6::text_formatter::format("Falha ao habilitar standby no serviço {0} para empresa {1}",
                                                 std::string(nome_servico_receita(servico)), e.get_cnpj().to_string()),
          s, e.get_cnpj());
    }
  }
}

}  // namespace tovra::app
