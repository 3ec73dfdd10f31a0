#include <QDate>
#include <QString>

#include <array>
#include <string>

#include "app/configuracoes.h"
#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/detail/documento.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/consultar_result_category.h"
#include "app/util/data_hora.h"
#include "app/status/geral_result_category.h"
#include "app/util/data_hora.h"
#include "db/connections.h"
#include "repository/entity/empresa.h"
#include "servico/consulta/comum.h"
#include "servico/pilha.h"
#include "servico/consulta/consulta.h"
#include "servico/relogio.h"
#include "velk/core/converter.h"
#include "velk/core/converter_result_category.h"
#include "velk/core/text_formatter.h"

namespace tovra::app::servico {

namespace {

using velk::core::v6::text_formatter;
using velk::core::v6::result::stack;
using velk::log::v6::flush;
using documento_eletronico = repository::entity::documento_eletronico;

constexpr std::uint16_t todas_situacoes = 511;

// The start line's word for each situation flag, lowest first.
constexpr std::array<const char*, 9> nomes_situacao{"registrada", "enviada",   "recebida", "autorizada", "rejeitada",
                                                    "denegada",   "cancelada", "pendente", "standby"};

std::string texto_data(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")).toStdString(); }

repository::entity::detail::modelo modelo_repositorio(velk::erp::v10::erfb::modelo m) {
  return m == velk::erp::v10::erfb::modelo::nfce ? repository::entity::detail::modelo::nfce
                                                 : repository::entity::detail::modelo::nfe;
}

void linha_inicio(const requisicao::consultar_documento_eletronico_filtros& r) {
  const auto& categoria = log::categoria::servico_consultardocumentoeletronicofiltros;
  auto linha = velk::log::v6::information(categoria, "Iniciando serviço de consulta de documento por filtros");
  linha.add_argument("cnpj", r.cnpj.to_string());
  if (r.data_emissao_inicial.isValid())
    linha.add_argument("data_emissao_inicial", texto_data(r.data_emissao_inicial) + " 00:00:00");
  if (r.data_emissao_final.isValid())
    linha.add_argument("data_emissao_final", texto_data(r.data_emissao_final) + " 00:00:00");
  for (std::size_t i = 0; i < nomes_situacao.size(); ++i)
    if (r.situacoes & (1u << i)) linha.add_argument("situacao", nomes_situacao[i]);
  if (r.numero_inicial != 0) linha.add_argument("numero_inicial", std::to_string(r.numero_inicial));
  if (r.numero_final != 0) linha.add_argument("numero_final", std::to_string(r.numero_final));
  if (r.serie) linha.add_argument("serie", std::to_string(*r.serie));
  std::string modelo;
  velk::core::v6::to_text(r.modelo, modelo);
  linha.add_argument("modelo", modelo);
  linha << flush;
}

}  // namespace

namespace detail {

void substituir_por_conversao(stack& s, int status) {
  stack nova;
  velk::core::v6::converter_result_category::push_status(nova, status);
  s = std::move(nova);
}

velk::core::v6::optional<velk::core::v6::datetime> data_velk(const velk::core::v6::optional<QDateTime>& d) {
  if (!d) return {};
  return tovra::util::converter_de_qdatetime(*d);
}

}  // namespace detail

std::vector<documento_eletronico> consultar_documento_eletronico_filtros(
    const requisicao::consultar_documento_eletronico_filtros& requisicao, stack& s) {
  const auto& categoria = log::categoria::servico_consultardocumentoeletronicofiltros;
  const auto& cnpj = requisicao.cnpj;
  linha_inicio(requisicao);

  TOVRA::Sql::Error erro_sql;
  auto& db = database::obter_conexao_principal(erro_sql);
  if (erro_sql.hasError()) {
    detail::substituir<app::status::geral_result_category, 2>(s, erro_sql);
    log::error_sql_chave_cnpj(categoria, "Falha ao conectar com o banco de dados", erro_sql, "", cnpj);
    return {};
  }

  const auto empresa = repository::entity::empresa::obter_por_cnpj(db, cnpj, s);
  if (s.failed() || !empresa) {
    // Without a company the stack stays clean: the caller sees an empty list.
    log::error_stack_chave_cnpj(
        categoria, text_formatter::format("Falha ao carregar empresa. CNPJ: {0}", cnpj.to_string()), s, "", cnpj);
    return {};
  }

  const std::uint16_t flags = requisicao.situacoes & todas_situacoes;
  if (flags == 0) {
    detail::substituir<app::status::consultar_result_category, 1>(s, requisicao.situacoes);
    velk::log::v6::error(categoria, "Parâmetros situação de documento na consulta estão inválidos")
            .add_argument("cnpj", cnpj.to_string())
            .add_argument("situacoes", std::to_string(requisicao.situacoes))
        << flush;
    return {};
  }
  const auto situacoes = documento_eletronico::situacoes::from_value(flags);
  const auto modelo = modelo_repositorio(requisicao.modelo);

  std::vector<documento_eletronico> documentos;
  if (requisicao.numero_final != 0) {
    documentos = documento_eletronico::listar_por_numeros(
        db, *empresa, requisicao.numero_inicial, requisicao.numero_final, modelo, situacoes, requisicao.serie, s);
  } else {
    const QDate& inicial = requisicao.data_emissao_inicial;
    const QDate& final_ = requisicao.data_emissao_final;
    if (!inicial.isValid() || !final_.isValid()) {
      detail::substituir<app::status::consultar_result_category, 4>(s);
      velk::log::v6::error(categoria, "Padrão de busca não encontrado").add_argument("cnpj", cnpj.to_string()) << flush;
      return {};
    }
    if (const auto meses = obter_consulta_filtros_max_age_data_emissao_in_months()) {
      // Only year and month count: the first date may lie at most N
      // whole calendar months before the company's current month.
      const QString hoje = ::tovra::util::parede_no_fuso(relogio::agora_qdatetime(), empresa->get_fuso_horario())
                               .date()
                               .toString(QStringLiteral("yyyyMM"));
      const QString limite = inicial.addMonths(static_cast<int>(*meses)).toString(QStringLiteral("yyyyMM"));
      if (limite < hoje) {
        detail::substituir<app::status::consultar_result_category, 2>(s, texto_data(inicial), *meses);
        velk::log::v6::error(categoria, "Data de emissão filtrada é mais antiga que a permitida({0} meses)", *meses)
                .add_argument("cnpj", cnpj.to_string())
                .add_argument("data", texto_data(inicial))
            << flush;
        return {};
      }
    }
    if (const auto dias = obter_consulta_filtros_max_interval_data_emissao_in_days()) {
      if (!(final_ < inicial.addDays(static_cast<qint64>(*dias)))) {
        detail::substituir<app::status::consultar_result_category, 3>(s, texto_data(inicial), texto_data(final_));
        velk::log::v6::error(categoria, "Intervalo de datas para consulta é superior ao permitido({0} dias)", *dias)
                .add_argument("cnpj", cnpj.to_string())
                .add_argument("data_inicial", texto_data(inicial))
                .add_argument("data_final", texto_data(final_))
            << flush;
        return {};
      }
    }
    documentos =
        documento_eletronico::listar_por_periodo(db, *empresa, inicial, final_, modelo, situacoes, requisicao.serie, s);
  }
  if (s.failed()) {
    log::error_stack_chave_cnpj(categoria, "Falha ao carregar documentos do banco de dados", s, "", cnpj);
    return {};
  }
  velk::log::v6::information(categoria, "Processo concluído com sucesso").add_argument("cnpj", cnpj.to_string())
      << flush;
  return documentos;
}

velk::core::v6::optional<documento_eletronico> consultar_documento_eletronico(
    const requisicao::consultar_documento_eletronico& requisicao, stack& s) {
  const auto& categoria = log::categoria::servico_consultardocumentoeletronico;
  const auto& cnpj = requisicao.cnpj;

  detail::validar_cnpj_chave(cnpj, requisicao.chave, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(categoria, "O CNPJ da empresa é inconsistente com o CNPJ da chave de acesso", s,
                                requisicao.chave.to_string(), cnpj);
    return {};
  }
  std::string chave;
  const int status = velk::core::v6::make_text(requisicao.chave, chave);
  if (status != velk::core::v6::converter_ok) {
    velk::core::v6::converter_result_category::push_status(s, status);
    velk::log::v6::error(categoria, "Chave inválida").add_argument("cnpj", cnpj.to_string()) << flush;
    return {};
  }

  TOVRA::Sql::Error erro_sql;
  auto& db = database::obter_conexao_principal(erro_sql);
  if (erro_sql.hasError()) {
    detail::substituir<app::status::geral_result_category, 2>(s, erro_sql);
    log::error_sql_chave_cnpj(categoria, "Falha ao conectar com o banco de dados", erro_sql, chave, cnpj);
    return {};
  }
  auto documento = documento_eletronico::obter_por_chave(db, QString::fromStdString(chave), s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(
        categoria, text_formatter::format("Falha ao buscar o documento {0} no banco de dados", chave), s, chave, cnpj);
    return {};
  }
  velk::log::v6::information(categoria, "Consulta de documento eletrônico realizada com sucesso")
          .add_argument("chave", chave)
      << flush;
  return documento;
}

velk::core::v6::optional<documento_eletronico> consultar_ultimo_documento_eletronico(
    const requisicao::consultar_ultimo_documento_eletronico& requisicao, stack& s) {
  const auto& categoria = log::categoria::servico_consultarultimodocumentoeletronico;
  const auto& cnpj = requisicao.cnpj;

  TOVRA::Sql::Error erro_sql;
  auto& db = database::obter_conexao_principal(erro_sql);
  if (erro_sql.hasError()) {
    detail::substituir<app::status::geral_result_category, 2>(s, erro_sql);
    log::error_sql_chave_cnpj(categoria, "Falha ao conectar com o banco de dados", erro_sql, "", cnpj);
    return {};
  }
  const auto empresa = repository::entity::empresa::obter_por_cnpj(db, cnpj, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(
        categoria, text_formatter::format("Falha ao carregar empresa {0} do banco de dados", cnpj.to_string()), s, "",
        cnpj);
    return {};
  }
  if (!empresa) {
    detail::substituir<servico::status::geral_result_category, 1>(s, cnpj);
    log::warning_cnpj(categoria, text_formatter::format("Empresa {0} não cadastrada", cnpj.to_string()), cnpj);
    return {};
  }
  // The model comes from outside: a value that is neither NF-e nor NFC-e
  // is refused instead of reaching the repository.
  if (requisicao.modelo != 0 && requisicao.modelo != 1) {
    detail::substituir<servico::status::geral_result_category, 12>(s, "modelo");
    velk::log::v6::error(categoria, "Modelo de documento inválido: {0}", requisicao.modelo)
            .add_argument("cnpj", cnpj.to_string())
        << flush;
    return {};
  }
  const auto modelo = static_cast<repository::entity::detail::modelo>(requisicao.modelo);
  auto documento = documento_eletronico::obter_ultimo(db, *empresa, modelo, requisicao.serie, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(
        categoria,
        text_formatter::format("Falha ao carregar o documento mais recente da empresa {0} do banco de dados",
                               cnpj.to_string()),
        s, "", cnpj);
    return {};
  }
  velk::log::v6::information(categoria, "Consulta de documento eletrônico finalizada com sucesso")
          .add_argument("cnpj", cnpj.to_string())
      << flush;
  return documento;
}

}  // namespace tovra::app::servico
