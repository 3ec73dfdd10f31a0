#include "ambiente.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "configuration/informacoes_adicionais.h"
#include "configuration/type/contingencia.h"
#include "configuration/type/uf.h"
#include "configuration/type/web_server.h"
#include "configuration/web_service_info.h"
#include "configuration/database_type.h"
#include "db/connections.h"
#include "db/updater.h"
#include "repository/entity/certificado.h"
#include "repository/entity/grupo.h"
#include "servico/base_sefaz.h"
#include "sql/test_url.h"
#include "support/certificates.h"
#include "support/paths.h"
#include "support/temp_dir.h"
#include "velk/core/byte_array.h"
#include "velk/core/result.h"

namespace tovra::test::autorizacao {

namespace {

struct diretorios {
  temp_dir raiz{"tovra-autorizacao"};
  diretorios() {
    for (const char* d : {"etc", "dados", "dados/xmllog", "share", "tmp"})
      std::filesystem::create_directories(raiz / d);
    // The certificate store writes its CA bundles under the temporary
    // directory; other programs of the same user must not share them.
    ::setenv("TMPDIR", (raiz / "tmp").c_str(), 1);
    ::setenv("TOVRA_CONFIG_DIR", (raiz / "etc").c_str(), 1);
    ::setenv("TOVRA_DATA_DIR", (raiz / "dados").c_str(), 1);
    ::setenv("TOVRA_SHARE_DIR", (raiz / "share").c_str(), 1);
    write_file(raiz / "etc" / "certificados.key", "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\n");
  }
};

diretorios& obter_diretorios() {
  static diretorios d;
  return d;
}

// Before main: nothing may resolve the directories earlier.
[[maybe_unused]] const bool iniciado = (obter_diretorios(), true);

// SP serves both models in homologation; QR-code addresses for versions 2 and 3.
const char* const ufs = R"({"version": 1, "kind": "tovra_uf", "ufs": [
  {"codigo_ibge": 35,
   "url_chave": {"homologacao": "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta", "producao": "https://www.nfce.fazenda.sp.gov.br/consulta"},
   "url_qrcode": [
     {"versao": 200, "homologacao": "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode", "producao": "https://www.nfce.fazenda.sp.gov.br/qrcode"},
     {"versao": 300, "homologacao": "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode", "producao": "https://www.nfce.fazenda.sp.gov.br/qrcode"}],
   "autorizadores": [{"nome": "SP", "modelos": [55, 65], "ambientes": ["homologacao", "producao"],
     "servicos_tovra": ["autorizacao", "cancelamento", "consulta", "consulta_recibo", "carta_correcao", "inutilizacao", "insucesso", "ator_interessado", "evento_ibs_cbs"]}]}
]})";

void exigir(bool ok, const std::string& o_que) {
  if (!ok) throw std::runtime_error(o_que);
}

}  // namespace

const std::filesystem::path& diretorio_dados() {
  static const std::filesystem::path p = obter_diretorios().raiz / "dados";
  return p;
}

std::filesystem::path diretorio_xmllog() { return diretorio_dados() / "xmllog"; }

mundo& mundo::obter() {
  static mundo m;
  return m;
}

mundo::mundo() {
  namespace entity = repository::entity;
  velk::core::v6::result::stack s;
  principal_ = std::make_unique<fresh_database>("tovra_aut");
  xml_ = std::make_unique<fresh_database>("tovra_autx");
  servico::criar_bases(*principal_, *xml_);

  TOVRA::Sql::Error erro;
  auto& db = app::database::obter_conexao_principal(erro);
  exigir(!erro.hasError(), "thread connection");
  entity::grupo g(1, QStringLiteral("g"));
  exigir(g.salvar(db, s), "group");
  entity::empresa nova(g, cnpj);
  nova.set_uf(QStringLiteral("SP"));
  nova.set_razao_social(QStringLiteral("Empresa Teste Ltda"));
  nova.set_fuso_horario(-3);
  exigir(nova.salvar(db, s), "company");
  empresa_ = entity::empresa::obter_por_cnpj(db, cnpj, s);
  exigir(empresa_.has_value(), "company read");

  const auto emitido = certificates::make();
  entity::certificado linha(empresa_.value());
  linha.set_senha("1234");
  linha.set_dados_pkcs12(emitido.pkcs12);
  exigir(linha.salvar(db, s), "certificate");

  duplo_ = servico::iniciar_duplo(tovra::test::schemas_dir().string(), obter_diretorios().raiz.path());

  servico::carregar_registros(*duplo_, ufs);
}

namespace {

QVariant primeiro_valor(TOVRA::Sql::Database& db, const QString& sql) {
  velk::core::v6::result::stack s;
  auto r = db.exec(sql, s);
  if (!r.next(s)) return {};
  return r.row().value(std::size_t{0});
}

}  // namespace

QVariant mundo::consultar(const QString& sql) {
  TOVRA::Sql::Error erro;
  return primeiro_valor(app::database::obter_conexao_principal(erro), sql);
}

QVariant mundo::consultar_xml(const QString& sql) {
  TOVRA::Sql::Error erro;
  return primeiro_valor(app::database::obter_conexao_xml(erro), sql);
}

void mundo::executar(const std::string& sql) {
  auto c = principal_->connect();
  tovra::test::execute(c.get(), sql);
}

void mundo::executar_xml(const std::string& sql) {
  auto c = xml_->connect();
  tovra::test::execute(c.get(), sql);
}

mysql_ptr mundo::sessao_principal() { return principal_->connect(); }
mysql_ptr mundo::sessao_xml() { return xml_->connect(); }

}  // namespace tovra::test::autorizacao
