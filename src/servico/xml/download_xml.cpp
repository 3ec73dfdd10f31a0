#include <QDate>

#include <algorithm>
#include <ctime>
#include <memory>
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
#include "repository/entity/leitor_download.h"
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

// Held from the directory check to the creation of a new archive file.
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

// The archive's bytes kept in memory until they are asked for.
class saida_memoria final : public archive::io_device {
 public:
  explicit saida_memoria(std::string& destino) : destino_(destino) {}
  bool open(archive::open_mode, stack&) override { return true; }
  std::size_t read(char*, std::size_t, stack& s) override {
    push<app::status::geral_result_category, 1>(s, "Download XML", "Operação de leitura não é suportada");
    return 0;
  }
  std::size_t write(const char* data, std::size_t size, stack&) override {
    destino_.append(data, size);
    return size;
  }
  void close() override {}

 private:
  std::string& destino_;
};

}  // namespace

struct download_xml_em_curso::impl {
  impl(const requisicao::download_xml& pedido, entity::filtro_download filtro) : r(pedido), leitor(std::move(filtro)) {}

  requisicao::download_xml r;
  entity::leitor_download leitor;
  // Read ahead of the archive: the next entry to write.
  core::optional<entity::entrada_download> proxima;
  std::string saida;
  std::unique_ptr<archive::io_device> dispositivo;
  std::unique_ptr<archive::writer> escritor;
  std::size_t entradas = 0;
  enum class etapa { aberto, concluido, falhou } st = etapa::aberto;

  // The writer over the device, opened; false with its line written.
  bool abrir(std::unique_ptr<archive::io_device> d, stack& s) {
    dispositivo = std::move(d);
    escritor = std::make_unique<archive::writer>(*dispositivo);
    if (!escritor->set_format(r.formato, s) || (!r.filtros.empty() && !escritor->add_filter(r.filtros.front(), s))) {
      return falhar("Erro ao especificar o formato/filtro", s);
    }
    if (!escritor->open(s)) return falhar("Erro ao abrir arquivo compactado", s);
    return true;
  }

  bool falhar(const char* mensagem, const stack& s) {
    st = etapa::falhou;
    erro(mensagem, s, r);
    return false;
  }

  // Writes the entry read ahead and reads the next; at the selection's end
  // finishes the archive. False with the failure on the stack.
  bool avancar(TOVRA::Sql::Database& principal, TOVRA::Sql::Database& base_xml, stack& s) {
    if (proxima && !escrever(*proxima, s)) return false;
    proxima.reset();
    entity::entrada_download e;
    if (leitor.proxima(principal, base_xml, e, s)) {
      proxima = std::move(e);
      return true;
    }
    if (s.failed()) return falhar("Falha ao carregar os XMLs do banco de dados", s);
    if (!escritor->finish(s)) return falhar("Erro ao finalizar geração do arquivo compactado", s);
    st = etapa::concluido;
    auto linha = vlog::information(categoria(), "Download de XML finalizado com sucesso");
    linha.add_argument("CNPJ", r.cnpj.to_string());
    linha << vlog::flush;
    return true;
  }

  bool escrever(const entity::entrada_download& entrada, stack& s) {
    archive::entry e;
    e.set_modification_time(core::datetime::now(0));
    e.set_name((entrada.nome + QStringLiteral(".xml")).toStdString());
    e.set_size(entrada.xml.size());
    e.set_type(archive::entry_type::regular);
    e.set_permissions(archive::entry_permissions(archive::entry_permission::owner_read) |
                      archive::entry_permission::owner_write);
    auto ew = escritor->add_entry(e, s);
    if (s.failed() || !ew.is_valid()) return falhar("Erro ao adicionar o XML ao arquivo compactado", s);
    const core::byte_array& dados = entrada.xml;
    std::size_t feito = 0;
    while (feito < dados.size()) {
      const std::size_t n = ew.write_data(dados.chars() + feito, dados.size() - feito, s);
      // A call that takes nothing would repeat forever.
      if (!s.failed() && n == 0)
        push<app::status::geral_result_category, 1>(s, "Download XML", "Falha ao gravar dados no disco");
      if (s.failed()) return falhar("Erro ao gerar arquivo compactado", s);
      feito += n;
    }
    if (!ew.finish(s)) return falhar("Erro ao finalizar inclusão do XML ao arquivo compactado", s);
    ++entradas;
    return true;
  }
};

namespace {

// The calling thread's connection to the main database or, with `xml`, to
// the XML one; null with the failure on the stack and its line written.
TOVRA::Sql::Database* conexao(bool xml, const requisicao::download_xml& r, stack& s) {
  TOVRA::Sql::Error falha_sql;
  auto& db = xml ? app::database::obter_conexao_xml(falha_sql) : app::database::obter_conexao_principal(falha_sql);
  if (!falha_sql.hasError()) return &db;
  detail::substituir<app::status::geral_result_category, 2>(s, falha_sql);
  log::error_sql_chave_cnpj(
      categoria(), xml ? "Falha ao conectar com o banco de dados XML" : "Falha ao conectar com o banco de dados",
      falha_sql, "", r.cnpj);
  return nullptr;
}

std::unique_ptr<download_xml_em_curso::impl> iniciar(const requisicao::download_xml& r, stack& s) {
  linha_pedido(r);
  const std::string cnpj_texto = r.cnpj.to_string();

  auto* principal = conexao(false, r, s);
  if (principal == nullptr) return {};
  const auto empresa = detail::carregar_empresa(
      *principal, r.cnpj, categoria(),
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

  auto* base_xml = conexao(true, r, s);
  if (base_xml == nullptr) return {};

  entity::filtro_download filtro;
  filtro.cnpj = QString::fromStdString(cnpj_texto);
  filtro.data_inicial = r.data_inicial;
  filtro.data_final = r.data_final;
  if (r.tipo_data_filtro) filtro.tipo_data = converter(*r.tipo_data_filtro);
  filtro.numero_inicial = r.numero_inicial;
  filtro.numero_final = r.numero_final;
  filtro.serie_inicial = r.serie_inicial;
  filtro.serie_final = r.serie_final;
  filtro.selecao = static_cast<std::uint8_t>(r.situacoes & 0xff);
  filtro.modelo =
      r.modelo == velk::erp::v10::erfb::modelo::nfce ? entity::detail::modelo::nfce : entity::detail::modelo::nfe;
  filtro.idempresa = empresa->get_id();
  filtro.fuso = empresa->get_fuso_horario();
  auto d = std::make_unique<download_xml_em_curso::impl>(r, std::move(filtro));
  entity::entrada_download primeira;
  if (!d->leitor.proxima(*principal, *base_xml, primeira, s)) {
    // Nothing is left to tell of it once it has failed.
    d->st = download_xml_em_curso::impl::etapa::falhou;
    if (s.failed()) {
      erro("Falha ao carregar os XMLs do banco de dados", s, r);
      return {};
    }
    detail::substituir<status::downloadxmlresult_category, 1>(s);
    erro("Erro ao carregar os XMLs no banco", s, r);
    return {};
  }
  d->proxima = std::move(primeira);
  return d;
}

void interrompido(const download_xml_em_curso::impl& d) {
  auto linha = vlog::information(categoria(), "Download de XML interrompido antes do fim");
  linha.add_argument("CNPJ", d.r.cnpj.to_string());
  linha.add_argument("entradas", std::to_string(d.entradas));
  linha.add_argument("linhas_lidas", std::to_string(d.leitor.linhas_lidas()));
  linha << vlog::flush;
}

}  // namespace

download_xml_em_curso::download_xml_em_curso(std::unique_ptr<impl> i) : impl_(std::move(i)) {}

download_xml_em_curso::~download_xml_em_curso() {
  if (impl_->st == impl::etapa::aberto) interrompido(*impl_);
}

std::size_t download_xml_em_curso::entradas() const noexcept { return impl_->entradas; }

download_xml_em_curso::estado download_xml_em_curso::ler(std::string& destino, std::size_t maximo, stack& s) {
  auto& d = *impl_;
  destino.clear();
  if (d.st == impl::etapa::falhou) return estado::falha;
  if (d.st == impl::etapa::aberto && d.saida.size() < maximo) {
    if (!d.escritor && !d.abrir(std::make_unique<saida_memoria>(d.saida), s)) return estado::falha;
    auto* principal = conexao(false, d.r, s);
    auto* base_xml = principal != nullptr ? conexao(true, d.r, s) : nullptr;
    if (base_xml == nullptr) {
      d.st = impl::etapa::falhou;
      return estado::falha;
    }
    while (d.saida.size() < maximo && d.st == impl::etapa::aberto) {
      if (!d.avancar(*principal, *base_xml, s)) return estado::falha;
    }
  }
  const std::size_t n = std::min(maximo, d.saida.size());
  if (n == 0) return estado::fim;
  if (n == d.saida.size()) {
    destino.swap(d.saida);
    d.saida.clear();
  } else {
    destino.assign(d.saida, 0, n);
    d.saida.erase(0, n);
  }
  return estado::dados;
}

std::unique_ptr<download_xml_em_curso> iniciar_download_xml(const requisicao::download_xml& requisicao, stack& s) {
  auto d = iniciar(requisicao, s);
  if (!d) return {};
  return std::make_unique<download_xml_em_curso>(std::move(d));
}

resposta::download_xml download_xml(const requisicao::download_xml& requisicao, stack& s,
                                    const std::function<bool()>& continuar) {
  auto d = iniciar(requisicao, s);
  if (!d) return {};
  using etapa = download_xml_em_curso::impl::etapa;
  const auto& r = requisicao;
  std::string caminho;
  {
    // Two downloads never choose the same file, and none is cleaned up
    // while it is being created.
    std::lock_guard<std::mutex> guarda(download_mutex);
    const std::string diretorio = detail::obter_diretorio_download();
    if (!detail::preparar_diretorio_download(diretorio)) {
      detail::substituir<app::status::geral_result_category, 1>(s, "Download XML",
                                                                "Não foi possível criar o diretório de download");
      d->falhar("Não foi possível criar o diretório de download", s);
      return {};
    }
    detail::limpar_diretorio_download(diretorio, static_cast<std::int64_t>(std::time(nullptr)));
    caminho = detail::proximo_arquivo_download(diretorio);
    if (!d->abrir(std::make_unique<detail::file_device_impl>(caminho), s)) return {};
  }
  auto* principal = conexao(false, r, s);
  auto* base_xml = principal != nullptr ? conexao(true, r, s) : nullptr;
  if (base_xml == nullptr) {
    d->st = etapa::falhou;
    return {};
  }
  while (d->st == etapa::aberto) {
    if (continuar && !continuar()) {
      interrompido(*d);
      d->st = etapa::falhou;
      detail::substituir<app::status::geral_result_category, 1>(s, "Download XML",
                                                                "O cliente deixou o download antes do fim");
      return {};
    }
    if (!d->avancar(*principal, *base_xml, s)) return {};
  }
  // The device closes the file before its path is answered.
  d->escritor.reset();
  d->dispositivo.reset();
  return {caminho};
}

}  // namespace tovra::app::servico
