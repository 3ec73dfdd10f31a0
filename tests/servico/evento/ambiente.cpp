#include "ambiente.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/configuracoes.h"
#include "configuration/database_type.h"
#include "configuration/informacoes_adicionais.h"
#include "configuration/type/contingencia.h"
#include "configuration/type/uf.h"
#include "configuration/type/web_server.h"
#include "configuration/web_service_info.h"
#include "db/connections.h"
#include "db/updater.h"
#include "repository/entity/certificado.h"
#include "repository/entity/grupo.h"
#include "servico/base_sefaz.h"
#include "repository/protecao_senha.h"
#include "sql/test_url.h"
#include "support/certificates.h"
#include "support/paths.h"
#include "support/temp_dir.h"
#include "velk/core/byte_array.h"
#include "velk/core/converter.h"
#include "velk/core/result.h"

namespace tovra::test::evento {

namespace {

namespace entity = repository::entity;

struct diretorios {
  temp_dir raiz{"tovra-evento"};
  diretorios() {
    for (const char* d : {"etc", "dados", "dados/xmllog", "share", "tmp"})
      std::filesystem::create_directories(raiz / d);
    // The certificate store writes its CA bundles under the temporary
    // directory, one file per CNPJ: a private one keeps other test programs,
    // with certificates of other authorities, from replacing them meanwhile.
    ::setenv("TMPDIR", (raiz / "tmp").c_str(), 1);
    ::setenv("TOVRA_CONFIG_DIR", (raiz / "etc").c_str(), 1);
    ::setenv("TOVRA_DATA_DIR", (raiz / "dados").c_str(), 1);
    ::setenv("TOVRA_SHARE_DIR", (raiz / "share").c_str(), 1);
    write_file(raiz / "etc" / std::string(repository::protecao_senha::nome_arquivo_chave),
               "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\n");
  }
};

diretorios& obter_diretorios() {
  static diretorios d;
  return d;
}

// Before main: nothing may resolve the directories earlier.
[[maybe_unused]] const bool iniciado = (obter_diretorios(), true);

const char* const ufs = R"({"version": 1, "kind": "tovra_uf", "ufs": [
  {"codigo_ibge": 35,
   "url_chave": {"homologacao": "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta", "producao": "https://www.nfce.fazenda.sp.gov.br/consulta"},
   "url_qrcode": [{"versao": 200, "homologacao": "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode", "producao": "https://www.nfce.fazenda.sp.gov.br/qrcode"}],
   "autorizadores": [{"nome": "SP", "modelos": [55, 65], "ambientes": ["homologacao", "producao"],
     "servicos_tovra": ["autorizacao", "cancelamento", "consulta", "consulta_recibo", "carta_correcao", "inutilizacao", "insucesso", "ator_interessado", "evento_ibs_cbs"]}]}
]})";

void exigir(bool ok, const std::string& o_que) {
  if (!ok) throw std::runtime_error("event test world: " + o_que);
}

}  // namespace

mundo& mundo::obter() {
  static mundo m;
  return m;
}

mundo::mundo() {
  velk::core::v6::result::stack s;
  app::definir_timeout_receita_nfe(20000);
  app::definir_timeout_receita_nfce(20000);
  principal_ = std::make_unique<fresh_database>("tovra_evt");
  xml_ = std::make_unique<fresh_database>("tovra_evtx");
  servico::criar_bases(*principal_, *xml_);

  TOVRA::Sql::Error erro;
  auto& db = app::database::obter_conexao_principal(erro);
  exigir(!erro.hasError(), "thread connection");
  grupo_.emplace(1, QStringLiteral("g"));
  exigir(grupo_->salvar(db, s), "group");
  empresa_ = criar_empresa(cnpj.to_string(), {});

  duplo_ = servico::iniciar_duplo(tovra::test::schemas_dir().string(), obter_diretorios().raiz.path());

  servico::carregar_registros(*duplo_, ufs, {"SP", "AN"});
}

entity::empresa mundo::criar_empresa(const std::string& texto_cnpj, const certificates::options& opcoes) {
  velk::core::v6::result::stack s;
  TOVRA::Sql::Error erro;
  auto& db = app::database::obter_conexao_principal(erro);
  const auto numero = velk::erp::v10::cnpj::from_string(texto_cnpj).value();
  entity::empresa nova(*grupo_, numero);
  nova.set_uf(QStringLiteral("SP"));
  nova.set_razao_social(QStringLiteral("Empresa Teste Ltda"));
  nova.set_fuso_horario(-10800);
  exigir(nova.salvar(db, s), "company");
  auto lida = entity::empresa::obter_por_cnpj(db, numero, s);
  exigir(lida.has_value(), "company read");
  certificates::options o = opcoes;
  o.cnpj = texto_cnpj;
  o.common_name = "EMPRESA TESTE LTDA:" + texto_cnpj;
  entity::certificado linha(*lida);
  linha.set_senha(o.password);
  linha.set_dados_pkcs12(certificates::make(o).pkcs12);
  exigir(linha.salvar(db, s), "certificate");
  return *lida;
}

velk::erp::v10::erfb::chave_acesso mundo::nova_chave(const std::string& cnpj) {
  using velk::erp::v10::erfb::chave_acesso;
  std::string d = "352405" + cnpj + "55001" + std::to_string(100000000 + proximo_++) + "1" + "00000123";
  d += std::to_string(chave_acesso::calcular_digito(d));
  return chave_acesso::from_string(d).value();
}

std::string mundo::texto(const velk::erp::v10::erfb::chave_acesso& chave) {
  std::string t;
  velk::core::v6::to_text(chave, t);
  return t;
}

entity::documento_eletronico mundo::criar_documento(const velk::erp::v10::erfb::chave_acesso& chave,
                                                    entity::documento_eletronico::situacao situacao,
                                                    const entity::empresa* dona) {
  const std::string t = texto(chave);
  entity::documento_eletronico d(
      dona != nullptr ? *dona : empresa(), QString::fromStdString(t), entity::detail::modelo::nfe, 1,
      static_cast<std::uint32_t>(std::stoul(t.substr(25, 9))), 123, entity::documento_eletronico::tipo_emissao::normal);
  d.set_situacao(situacao);
  d.set_data_emissao(QDateTime::currentDateTime());
  velk::core::v6::result::stack s;
  TOVRA::Sql::Error erro;
  exigir(d.salvar(app::database::obter_conexao_principal(erro), s),
         "document: " + std::string(s.failed() ? s.get_message() : ""));
  executar_xml("INSERT INTO doce_xml (chave) VALUES ('" + t + "')");
  return d;
}

QVariant mundo::consultar(const QString& sql) {
  TOVRA::Sql::Error erro;
  auto& db = app::database::obter_conexao_principal(erro);
  velk::core::v6::result::stack s;
  auto r = db.exec(sql, s);
  if (!r.next(s)) return {};
  return r.row().value(std::size_t{0});
}

QVariant mundo::consultar_xml(const QString& sql) {
  TOVRA::Sql::Error erro;
  auto& db = app::database::obter_conexao_xml(erro);
  velk::core::v6::result::stack s;
  auto r = db.exec(sql, s);
  if (!r.next(s)) return {};
  return r.row().value(std::size_t{0});
}

void mundo::executar(const std::string& sql) {
  auto c = principal_->connect();
  tovra::test::execute(c.get(), sql);
}

void mundo::executar_xml(const std::string& sql) {
  auto c = xml_->connect();
  tovra::test::execute(c.get(), sql);
}

}  // namespace tovra::test::evento
