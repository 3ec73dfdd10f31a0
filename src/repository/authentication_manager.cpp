#include "repository/authentication_manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "app/diretorios.h"
#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/status/authenticator_result_category.h"
#include "app/status/geral_result_category.h"
#include "db/connections.h"
#include "repository/entity/certificado.h"
#include "velk/core/text_formatter.h"
#include "velk/cryptography/certificate_result_category.h"
#include "velk/io/private_file.h"
#include "velk/log/logger.h"

namespace tovra::app {

namespace {

using velk::core::v6::text_formatter;
using velk::core::v6::result::push;
using velk::core::v6::result::stack;
using autenticacao = status::authenticator_result_category;
using geral = status::geral_result_category;

constexpr std::string_view operacao = "Load Authenticator";
const velk::log::v6::category& categoria_log() { return log::categoria::authenticationmanager; }

void log_cnpj(std::string_view mensagem, const velk::erp::v10::cnpj& cnpj) {
  auto linha = velk::log::v6::error(categoria_log(), mensagem);
  log::add_cnpj(linha, cnpj);
  linha << velk::log::v6::flush;
}

template <class Categoria, int N, class... Args>
void substituir(stack& s, const Args&... args) {
  stack nova;
  push<Categoria, N>(nova, args...);
  s = std::move(nova);
}

// The bundle directory exists, is no link, belongs to the server's user and
// is closed to everyone else.
bool preparar_diretorio(const std::string& diretorio) {
  if (::mkdir(diretorio.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (::lstat(diretorio.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// The bundle is rewritten atomically, so a reader sees the old bundle or
// the new one, never a part.
bool gravar_bundle(const std::string& diretorio, const std::string& caminho, const QByteArray& conteudo) {
  if (!preparar_diretorio(diretorio)) return false;
  return velk::io::v6::rewrite_private_file(
             velk::io::v6::path{caminho},
             std::string_view(conteudo.constData(), static_cast<std::size_t>(conteudo.size())))
      .has_value();
}

void acrescentar(QByteArray& destino, const char* dados, qsizetype tamanho) {
  destino.append(dados, static_cast<int>(tamanho));
  if (tamanho > 0 && dados[tamanho - 1] != '\n') destino.append('\n');
}

// The bundles of a manager given no folder go to one of the process's own,
// made on first need under the temporary directory (mkdtemp: a new name,
// closed to others) and removed when the process ends in order, so that no
// other process of the same user (another server, a demo, a test) registering
// the same CNPJ with another authority rewrites the trust of this one's
// exchanges. Never destroyed: the removal runs at exit.
struct pasta_do_processo {
  std::string caminho;
  pid_t dono = 0;
};

pasta_do_processo& pasta_propria() {
  static auto* pasta = new pasta_do_processo;
  return *pasta;
}

// A child forked from the process that made it leaves it alone.
void remover_pasta_propria() {
  const auto& pasta = pasta_propria();
  if (pasta.caminho.empty() || pasta.dono != ::getpid()) return;
  std::error_code ignorado;
  std::filesystem::remove_all(pasta.caminho, ignorado);
}

// Under the manager's mutex; empty when the folder cannot be made.
std::string obter_pasta_propria() {
  auto& pasta = pasta_propria();
  if (!pasta.caminho.empty() && pasta.dono == ::getpid()) return pasta.caminho;
  std::string modelo = QDir::tempPath().toStdString() + "/tovra-ca-XXXXXX";
  if (::mkdtemp(modelo.data()) == nullptr) return {};
  static const bool removida_ao_sair = std::atexit(remover_pasta_propria) == 0;
  (void)removida_ao_sair;
  pasta.caminho = std::move(modelo);
  pasta.dono = ::getpid();
  return pasta.caminho;
}

}  // namespace

bool certificado_fora_da_validade_em(const velk::cryptography::v6::x509_certificate& certificado,
                                     const velk::core::v6::datetime& instante) {
  const std::int64_t t = instante.to_milliseconds_since_epoch();
  if (t > certificado.get_not_after().to_milliseconds_since_epoch()) return true;
  return t < certificado.get_not_before().to_milliseconds_since_epoch();
}

bool certificado_fora_da_validade(const velk::cryptography::v6::x509_certificate& certificado) {
  return certificado_fora_da_validade_em(certificado, velk::core::v6::datetime::now());
}

void validar_cnpj_certificado(const velk::cryptography::v6::x509_certificate& certificado,
                              const velk::erp::v10::cnpj& empresa, stack& s) {
  const std::string titular = certificado.find_first_oid(velk::cryptography::v6::oid{"2.16.76.1.3.3"});
  if (titular.empty()) {
    substituir<autenticacao, 5>(s, empresa);
    return;
  }
  const std::string texto = empresa.to_string();
  if (titular.substr(0, 8) != texto.substr(0, 8))
    substituir<autenticacao, 6>(s, std::string_view(texto), std::string_view(titular));
}

authentication_manager& authentication_manager::instance() {
  static authentication_manager the_instance(obter_diretorios().compartilhado, {});
  return the_instance;
}

authentication_manager::authentication_manager(std::string diretorio_compartilhado, std::string diretorio_ca)
    : diretorio_compartilhado_(std::move(diretorio_compartilhado)), diretorio_ca_(std::move(diretorio_ca)) {}

std::shared_ptr<authenticator> authentication_manager::obter(const repository::entity::empresa& empresa, stack& s) {
  {
    std::lock_guard<std::mutex> trava(mutex_);
    const auto it = autenticadores_.find(empresa.get_cnpj());
    if (!cas_.empty() && it != autenticadores_.end() &&
        !certificado_fora_da_validade(it->second->get_pkcs12().get_certificate()))
      return it->second;
  }
  // A miss reads the certificate from the database: the connection is had
  // before the lock, so that no thread waits for one while holding it (a
  // failure is met again by the read).
  TOVRA::Sql::Error erro;
  database::obter_conexao_principal(erro);
  std::lock_guard<std::mutex> trava(mutex_);
  return obter_ou_criar(empresa, s);
}

void authentication_manager::remover(const repository::entity::empresa& empresa) {
  std::lock_guard<std::mutex> trava(mutex_);
  autenticadores_.erase(empresa.get_cnpj());
}

bool authentication_manager::ler_arquivos_ca(stack& s) {
  const QDir diretorio(QString::fromStdString(diretorio_compartilhado_));
  std::vector<QByteArray> lidos;
  for (const QFileInfo& entrada : diretorio.entryInfoList({QStringLiteral("*.pem")})) {
    QFile arquivo(entrada.absoluteFilePath());
    if (!arquivo.open(QIODevice::ReadOnly)) {
      const std::string caminho = entrada.absoluteFilePath().toStdString();
      const std::string mensagem = text_formatter::format("Não foi possível abrir o arquivo {0}", caminho);
      substituir<geral, 1>(s, operacao, std::string_view(mensagem));
      velk::log::v6::error(categoria_log(), mensagem) << velk::log::v6::flush;
      return false;
    }
    lidos.push_back(arquivo.readAll());
  }
  cas_ = std::move(lidos);
  return true;
}

std::shared_ptr<authenticator> authentication_manager::obter_ou_criar(const repository::entity::empresa& empresa,
                                                                      stack& s) {
  if (cas_.empty() && !ler_arquivos_ca(s)) return {};
  const velk::erp::v10::cnpj cnpj = empresa.get_cnpj();
  if (auto it = autenticadores_.find(cnpj); it != autenticadores_.end()) {
    if (!certificado_fora_da_validade(it->second->get_pkcs12().get_certificate())) return it->second;
    autenticadores_.erase(it);
  }
  auto novo = criar_authenticator(empresa, s);
  if (s.failed()) {
    push<autenticacao, 3>(s, cnpj);
    return {};
  }
  const auto certificado = novo->get_pkcs12().get_certificate();
  if (certificado_fora_da_validade(certificado)) {
    substituir<autenticacao, 2>(s, cnpj);
    log_cnpj(text_formatter::format("O certificado da empresa {0} está vencido", cnpj.to_string()), cnpj);
    return {};
  }
  validar_cnpj_certificado(certificado, cnpj, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(categoria_log(),
                                text_formatter::format("O certificado da empresa {0} está inválido", cnpj.to_string()),
                                s, "", cnpj);
    return {};
  }
  autenticadores_[cnpj] = novo;
  return novo;
}

std::shared_ptr<authenticator> authentication_manager::criar_authenticator(const repository::entity::empresa& empresa,
                                                                           stack& s) {
  const velk::erp::v10::cnpj cnpj = empresa.get_cnpj();
  const std::string texto_cnpj = cnpj.to_string();
  TOVRA::Sql::Error erro;
  auto& db = database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    substituir<geral, 2>(s, erro);
    log::error_sql_chave_cnpj(categoria_log(), "Falha ao conectar com o banco de dados", erro, "", cnpj);
    return {};
  }

  auto linha = repository::entity::certificado::obter_por_empresa(db, empresa, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(
        categoria_log(),
        text_formatter::format("Falha ao carregar o certificado da empresa {0} do banco de dados", texto_cnpj), s, "",
        cnpj);
    return {};
  }
  if (!linha) {
    substituir<autenticacao, 1>(s, cnpj);
    log_cnpj(text_formatter::format("Certificado da empresa {0} não encontrado no servidor", texto_cnpj), cnpj);
    return {};
  }

  auto pkcs12 = velk::cryptography::v6::pkcs12::from_byte_array(linha->get_dados_pkcs12(), linha->get_senha(), s);
  if (s.failed()) {
    if (s.get_category() == velk::cryptography::v6::certificate_result_category::instance() && s.get_value() == 2) {
      substituir<autenticacao, 4>(s, cnpj);
      log_cnpj(text_formatter::format("A senha do certificado {0} está inválida", texto_cnpj), cnpj);
    } else {
      push<geral, 1>(s, operacao,
                     std::string_view("Não foi possível carregar os dados do certificado no formato PKCS12"));
      log_cnpj(
          text_formatter::format("Não foi possível carregar os dados do certificado {0} no formato PKCS12", texto_cnpj),
          cnpj);
    }
    return {};
  }

  // A password stored in clear by an older server is written back protected;
  // the build does not depend on it.
  if (linha->is_senha_em_claro()) {
    stack local;
    if (!linha->salvar(db, local)) {
      log::error_stack_chave_cnpj(categoria_log(), "Não foi possível proteger a senha armazenada do certificado", local,
                                  "", cnpj);
    }
  }

  QByteArray conteudo;
  for (const auto& ca : pkcs12.get_ca()) {
    const auto pem = ca.to_byte_array(velk::cryptography::v6::encoding::pem, s);
    if (s.failed()) {
      push<geral, 1>(s, operacao, std::string_view("Não foi possível carregar os CAs do certificado"));
      log_cnpj(text_formatter::format("Não foi possível carregar os CAs do certificado {0}", texto_cnpj), cnpj);
      return {};
    }
    acrescentar(conteudo, pem.chars(), static_cast<qsizetype>(pem.size()));
  }
  for (const auto& ca : cas_) acrescentar(conteudo, ca.constData(), ca.size());

  const std::string diretorio = diretorio_ca_.empty() ? obter_pasta_propria() : diretorio_ca_;
  const std::string nome = "/tovra-ca-" + texto_cnpj + ".pem";
  const std::string caminho =
      (diretorio.empty() ? QDir::tempPath().toStdString() + "/tovra-ca-XXXXXX" : diretorio) + nome;
  if (diretorio.empty() || !gravar_bundle(diretorio, caminho, conteudo)) {
    const std::string mensagem = text_formatter::format("Não foi possível abrir o arquivo {0}", caminho);
    substituir<geral, 1>(s, operacao, std::string_view(mensagem));
    log_cnpj(mensagem, cnpj);
    return {};
  }
  return std::make_shared<authenticator>(pkcs12, caminho);
}

}  // namespace tovra::app
