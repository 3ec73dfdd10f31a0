#include <QDate>

#include <ctime>
#include <mutex>
#include <string>
#include <utility>

#include "app/configuracoes.h"
#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/downloadxml_result_category.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/geral_result_category.h"
#include "app/util/data_hora.h"
#include "app/util/fatal.h"
#include "db/connections.h"
#include "repository/entity/documento_eletronico.h"
#include "repository/entity/empresa.h"
#include "servico/xml/comum.h"
#include "servico/xml/download.h"
#include "servico/relogio.h"
#include "servico/xml/xml.h"
#include "velk/archive/writer.h"
#include "velk/core/text_formatter.h"
#include "velk/log/logger.h"

namespace tovra::app::servico {

namespace {

namespace core = velk::core::v6;
namespace entity = tovra::repository::entity;
namespace archive = velk::archive::v6;
namespace vlog = velk::log::v6;
using core::text_formatter;
using core::result::push;
using core::result::stack;

const vlog::category& categoria() { return log::categoria::servico_downloadxml; }

// Held from the directory check to the closing of the new archive.
std::mutex download_mutex;

const char* nome_tipo(tipo_data_filtro t) {
  switch (t) {
    case tipo_data_filtro::emissao:
      return "emissao";
    case tipo_data_filtro::autorizacao:
      return "autorizacao";
    case tipo_data_filtro::cancelamento:
      return "cancelamento";
    case tipo_data_filtro::carta_correcao:
      return "carta_correcao";
    case tipo_data_filtro::alteracao:
      return "alteracao";
  }
  return "";
}

void linha_pedido(const requisicao::download_xml& r) {
  const QString formato = QStringLiteral("yyyy-MM-dd hh:mm:ss");
  auto linha = vlog::information(categoria(), "Iniciando serviço de download de XML");
  linha.add_argument("cnpj", r.cnpj.to_string());
  if (r.data_inicial) log::add_argument(linha, "data_inicial", r.data_inicial->toString(formato));
  if (r.data_final) log::add_argument(linha, "data_final", r.data_final->toString(formato));
  if (r.tipo_data_filtro) linha.add_argument("filtro_data", nome_tipo(*r.tipo_data_filtro));
  if (r.situacoes & 1) linha.add_argument("situacao", "autorizada");
  if (r.situacoes & 2) linha.add_argument("situacao", "cancelada");
  if (r.situacoes & 8) linha.add_argument("situacao", "denegada");
  if (r.situacoes & 4) linha.add_argument("situacao", "inutilizada");
  if (r.numero_inicial) linha.add_argument("numero_inicial", std::to_string(*r.numero_inicial));
  if (r.numero_final) linha.add_argument("numero_final", std::to_string(*r.numero_final));
  if (r.serie_inicial) linha.add_argument("serie_inicial", std::to_string(*r.serie_inicial));
  if (r.serie_final) linha.add_argument("serie_final", std::to_string(*r.serie_final));
  linha.add_argument("modelo", r.modelo);
  linha << vlog::flush;
}

void erro(const char* mensagem, const stack& s, const requisicao::download_xml& r) {
  log::error_stack_chave_cnpj(categoria(), mensagem, s, "", r.cnpj);
}

entity::documento_eletronico::tipo_data_filtro converter(tipo_data_filtro t) {
  const auto v = static_cast<std::uint8_t>(t);
  if (v > 4) {
    vlog::critical(categoria(),
                   "Tentativa de converter o tipo da data do filtro do servico para o "
                   "tovra::repository::entity::documento_eletronico::tipo_data_filtro")
        << vlog::flush;
    util::fatal("BUG FOUND! UNREACHABLE: tovra::app::servico::detail", 1);
  }
  return static_cast<entity::documento_eletronico::tipo_data_filtro>(v);
}

// Writes the archive of the entries to the path; false with the failure on
// the stack and its line written.
bool escrever_arquivo(const std::string& caminho, const QMap<QString, core::byte_array>& xmls,
                      const requisicao::download_xml& r, stack& s) {
  detail::file_device_impl dispositivo(caminho);
  archive::writer w(dispositivo);
  if (!w.set_format(r.formato, s) || (!r.filtros.empty() && !w.add_filter(r.filtros.front(), s))) {
    erro("Erro ao especificar o formato/filtro", s, r);
    return false;
  }
  if (!w.open(s)) {
    erro("Erro ao abrir arquivo compactado", s, r);
    return false;
  }
  for (auto it = xmls.constBegin(); it != xmls.constEnd(); ++it) {
    archive::entry e;
    e.set_modification_time(core::datetime::now(0));
    e.set_name((it.key() + QStringLiteral(".xml")).toStdString());
    e.set_size(it.value().size());
    e.set_type(archive::entry_type::regular);
    e.set_permissions(archive::entry_permissions(archive::entry_permission::owner_read) |
                      archive::entry_permission::owner_write);
    auto ew = w.add_entry(e, s);
    if (s.failed() || !ew.is_valid()) {
      erro("Erro ao adicionar o XML ao arquivo compactado", s, r);
      return false;
    }
    const core::byte_array& dados = it.value();
    std::size_t feito = 0;
    while (feito < dados.size()) {
      const std::size_t n = ew.write_data(dados.chars() + feito, dados.size() - feito, s);
      // A call that takes nothing would repeat forever.
      if (!s.failed() && n == 0)
        push<app::status::geral_result_category, 1>(s, "Download XML", "Falha ao gravar dados no disco");
      if (s.failed()) {
        erro("Erro ao gerar arquivo compactado", s, r);
        return false;
      }
      feito += n;
    }
    if (!ew.finish(s)) {
      erro("Erro ao finalizar inclusão do XML ao arquivo compactado", s, r);
      return false;
    }
  }
  if (!w.finish(s)) {
    erro("Erro ao finalizar geração do arquivo compactado", s, r);
    return false;
  }
  return true;
}

resposta::download_xml executar(const requisicao::download_xml& r, stack& s) {
  linha_pedido(r);
  const std::string cnpj_texto = r.cnpj.to_string();

  TOVRA::Sql::Error falha_sql;
  auto& principal = app::database::obter_conexao_principal(falha_sql);
  if (falha_sql.hasError()) {
    detail::substituir<app::status::geral_result_category, 2>(s, falha_sql);
    log::error_sql_chave_cnpj(categoria(), "Falha ao conectar com o banco de dados", falha_sql, "", r.cnpj);
    return {};
  }
  const auto empresa = detail::carregar_empresa(
      principal, r.cnpj, categoria(),
      {"Falha ao carregar dados da empresa {0} no banco de dados", "Empresa não cadastrada {0}", "CNPJ"}, s);
  if (!empresa) return {};

  if (r.data_inicial && r.data_final) {
    if (const auto idade = app::obter_download_xml_max_age_data_emissao_in_months()) {
      const QString inicio = r.data_inicial->addMonths(static_cast<int>(*idade)).toString(QStringLiteral("yyyyMM"));
      const QString hoje = ::tovra::util::parede_no_fuso(relogio::agora_qdatetime(), empresa->get_fuso_horario())
                               .date()
                               .toString(QStringLiteral("yyyyMM"));
      if (inicio < hoje) {
        detail::substituir<status::geral_result_category, 15>(s, std::to_string(*idade));
        auto linha = vlog::error(
            categoria(),
            text_formatter::format("Data de emissão é mais antiga que a idade permitida({0} meses)", *idade));
        linha.add_argument("cnpj", cnpj_texto);
        linha << vlog::flush;
        return {};
      }
    }
    if (const auto intervalo = app::obter_download_xml_max_interval_data_emissao_in_days()) {
      if (!(*r.data_final < r.data_inicial->addDays(static_cast<qint64>(*intervalo)))) {
        detail::substituir<status::geral_result_category, 16>(s, std::to_string(*intervalo));
        auto linha = vlog::error(
            categoria(),
            text_formatter::format("Intervalo da data de emissão é maior que o permitido({0} dias)", *intervalo));
        linha.add_argument("cnpj", cnpj_texto);
        linha << vlog::flush;
        return {};
      }
    }
  }

  auto& base_xml = app::database::obter_conexao_xml(falha_sql);
  if (falha_sql.hasError()) {
    detail::substituir<app::status::geral_result_category, 2>(s, falha_sql);
    log::error_sql_chave_cnpj(categoria(), "Falha ao conectar com o banco de dados XML", falha_sql, "", r.cnpj);
    return {};
  }

  core::optional<entity::documento_eletronico::tipo_data_filtro> tipo;
  if (r.tipo_data_filtro) tipo = converter(*r.tipo_data_filtro);
  const auto modelo =
      r.modelo == velk::erp::v10::erfb::modelo::nfce ? entity::detail::modelo::nfce : entity::detail::modelo::nfe;
  const auto xmls = entity::documento_eletronico::obter_xmls_download(
      QString::fromStdString(cnpj_texto), principal, base_xml, r.data_inicial, r.data_final, tipo, r.numero_inicial,
      r.numero_final, r.serie_inicial, r.serie_final, static_cast<std::uint8_t>(r.situacoes & 0xff), modelo,
      empresa->get_id(), empresa->get_fuso_horario(), s);
  if (s.failed()) {
    erro("Falha ao carregar os XMLs do banco de dados", s, r);
    return {};
  }
  if (xmls.isEmpty()) {
    detail::substituir<status::downloadxmlresult_category, 1>(s);
    erro("Erro ao carregar os XMLs no banco", s, r);
    return {};
  }

  std::lock_guard<std::mutex> guarda(download_mutex);
  const std::string diretorio = detail::obter_diretorio_download();
  if (!detail::preparar_diretorio_download(diretorio)) {
    detail::substituir<app::status::geral_result_category, 1>(s, "Download XML",
                                                              "Não foi possível criar o diretório de download");
    erro("Não foi possível criar o diretório de download", s, r);
    return {};
  }
  detail::limpar_diretorio_download(diretorio, static_cast<std::int64_t>(std::time(nullptr)));
  const std::string caminho = detail::proximo_arquivo_download(diretorio);
  if (!escrever_arquivo(caminho, xmls, r, s)) return {};
  return {caminho};
}

}  // namespace

resposta::download_xml download_xml(const requisicao::download_xml& requisicao, stack& s) {
  auto out = executar(requisicao, s);
  if (!s.failed()) {
    auto linha = vlog::information(categoria(), "Download de XML finalizado com sucesso");
    linha.add_argument("CNPJ", requisicao.cnpj.to_string());
    linha << vlog::flush;
  }
  return out;
}

}  // namespace tovra::app::servico
