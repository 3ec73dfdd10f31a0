#include "mundo.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "app/util/data_hora.h"
#include "configuration/database_type.h"
#include "configuration/informacoes_adicionais.h"
#include "configuration/type/contingencia.h"
#include "configuration/type/uf.h"
#include "configuration/type/web_server.h"
#include "configuration/web_service_info.h"
#include "app/configuracoes.h"
#include "configuration/arquivo.h"
#include "db/connections.h"
#include "servico/cancelamento/configuracao_cancelamento.h"
#include "db/updater.h"
#include "nfe_exemplo.h"
#include "repository/entity/certificado.h"
#include "repository/entity/grupo.h"
#include "servico/base_sefaz.h"
#include "sql/test_url.h"
#include "support/certificates.h"
#include "support/paths.h"
#include "support/temp_dir.h"
#include "velk/configuration/util.h"
#include "velk/cryptography/pkcs12.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/documento_fiscal.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/lote_autorizacao.h"
#include "velk/erp/erfb/nfe/servico/clientes.h"

namespace tovra::test::cancelamento {

namespace {

namespace entity = repository::entity;
using velk::core::v6::result::stack;

struct diretorios {
  temp_dir raiz{"tovra-cancelamento"};
  diretorios() {
    for (const char* d : {"etc", "dados", "dados/xmllog", "share", "tmp"})
      std::filesystem::create_directories(raiz / d);
    // The CA bundles are written under the temporary directory by company
    // CNPJ; test programs running side by side each trust their own authority.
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

const char* const ufs = R"({"version": 1, "kind": "tovra_uf", "ufs": [
  {"codigo_ibge": 35,
   "url_chave": {"homologacao": "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta", "producao": "https://www.nfce.fazenda.sp.gov.br/consulta"},
   "url_qrcode": [
     {"versao": 200, "homologacao": "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode", "producao": "https://www.nfce.fazenda.sp.gov.br/qrcode"}],
   "autorizadores": [{"nome": "SP", "modelos": [55, 65], "ambientes": ["homologacao", "producao"],
     "servicos_tovra": ["autorizacao", "cancelamento", "consulta", "consulta_recibo", "carta_correcao", "inutilizacao", "insucesso", "ator_interessado", "evento_ibs_cbs"]}]}
]})";

void exigir(bool ok, const std::string& o_que) {
  if (!ok) throw std::runtime_error(o_que);
}

TOVRA::Sql::Database& principal() {
  TOVRA::Sql::Error erro;
  auto& db = app::database::obter_conexao_principal(erro);
  exigir(!erro.hasError(), "main connection");
  return db;
}

QVariant primeira(TOVRA::Sql::Database& db, const QString& sql) {
  stack s;
  auto r = db.exec(sql, s);
  if (s.failed() || !r.next(s)) return {};
  return r.row().value(std::size_t{0});
}

entity::detail::modelo modelo_repositorio(velk::erp::v10::erfb::modelo m) {
  return m == velk::erp::v10::erfb::modelo::nfce ? entity::detail::modelo::nfce : entity::detail::modelo::nfe;
}

}  // namespace

const std::filesystem::path& diretorio_configuracao() {
  static const std::filesystem::path p = obter_diretorios().raiz / "etc";
  return p;
}

const std::filesystem::path& diretorio_raiz() { return obter_diretorios().raiz.path(); }

const char* mundo::ufs_json() { return ufs; }

std::string mundo::parede(std::int64_t instante_ms) {
  return "'" +
         QDateTime::fromMSecsSinceEpoch(instante_ms, Qt::OffsetFromUTC, fuso)
             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
             .toStdString() +
         "'";
}

std::string mundo::parede_ha(std::chrono::seconds atras) {
  return parede(QDateTime::currentMSecsSinceEpoch() - std::chrono::milliseconds(atras).count());
}

std::filesystem::path diretorio_xmllog() { return obter_diretorios().raiz / "dados" / "xmllog"; }

std::string entrada_banco(const fresh_database& banco) {
  const auto& s = banco.settings();
  return R"({"host": ")" + s.host + R"(", "port": )" + std::to_string(s.port) + R"(, "name": ")" + banco.name() +
         R"(", "user": ")" + s.user + R"(", "password": ")" + velk::configuration::v5::util::encode(s.password) +
         R"("})";
}

void mundo::gravar_arquivos_programa() {
  const std::pair<const char*, std::string> arquivos[] = {
      {"log.json", R"({"version": 1, "kind": "log", "backends": ["console"], "rules": {}})"},
      {"uf.json", ufs},
      {"web_server.json", sefaz().web_server_json("SP")},
      {"contingencia.json", R"({"version": 1, "kind": "tovra_contingencia", "ambiente_nacional": "AN"})"},
      {"cancelamento.json", R"({"version": 1, "kind": "tovra_cancelamento", "prazos": []})"},
      {"database.json", R"({"version": 1, "kind": "database", "main_database": )" + entrada_banco(base_principal()) +
                            R"(, "xml_database": )" + entrada_banco(base_xml()) + "}"},
  };
  for (const auto& [nome, conteudo] : arquivos) {
    std::filesystem::remove(diretorio_configuracao() / nome);
    write_file(diretorio_configuracao() / nome, conteudo);
  }
}

void mundo::gravar_arquivos_programa_sp_am() {
  gravar_arquivos_programa();
  static const bool registrada = [this] {
    certificates::options o;
    o.cnpj = cnpj_am;
    o.common_name = "EMPRESA DO AMAZONAS LTDA:";
    o.common_name += cnpj_am;
    registrar_empresa(cnpj_am, o);
    std::string sql = "UPDATE empresa SET uf = 'AM' WHERE cnpj = '";
    sql += cnpj_am;
    executar(sql + "'");
    return true;
  }();
  (void)registrada;
  const std::string servicos =
      R"("servicos_tovra": ["autorizacao", "cancelamento", "consulta", "consulta_recibo", "carta_correcao", "inutilizacao", "insucesso", "ator_interessado", "evento_ibs_cbs"])";
  auto estado_json = [&](int ibge, const char* nome, const char* dominio) {
    return R"({"codigo_ibge": )" + std::to_string(ibge) + R"(, "url_chave": {"homologacao": "https://)" + dominio +
           R"(/consulta", "producao": "https://)" + dominio +
           R"(/consulta"}, "url_qrcode": [{"versao": 200, "homologacao": "https://)" + dominio +
           R"(/qrcode", "producao": "https://)" + dominio + R"(/qrcode"}], "autorizadores": [{"nome": ")" + nome +
           R"(", "modelos": [55, 65], "ambientes": ["homologacao", "producao"], )" + servicos + "}]}";
  };
  const std::pair<const char*, std::string> arquivos[] = {
      {"uf.json", R"({"version": 1, "kind": "tovra_uf", "ufs": [)" +
                      estado_json(35, "SP", "www.homologacao.nfce.fazenda.sp.gov.br") + ", " +
                      estado_json(13, "AM", "sistemas.sefaz.am.gov.br/nfceweb") + "]}"},
      {"web_server.json", sefaz().web_server_json({{"SP", ""}, {"AM", "/AM"}})},
  };
  for (const auto& [nome, conteudo] : arquivos) {
    std::filesystem::remove(diretorio_configuracao() / nome);
    write_file(diretorio_configuracao() / nome, conteudo);
  }
}

void gravar_prazo(std::int64_t minutos) {
  const auto arquivo = diretorio_configuracao() / "cancelamento.json";
  std::filesystem::remove(arquivo);
  write_file(
      arquivo,
      R"({"version": 1, "kind": "tovra_cancelamento", "prazos": [{"uf": "SP", "ambiente": "homologacao", "minutos": )" +
          std::to_string(minutos) + R"(, "data_atualizacao": "2024-01-01"}]})");
}

void carregar_arquivo_prazo() {
  auto bytes = app::configuration::ler_arquivo(
      app::configuration::obter_caminho_arquivo(tovra::configuration::kind::tovra_cancelamento));
  exigir(bytes.has_value(), "cancelamento.json read");
  auto registro = tovra::configuration::type::cancelamento::montar(bytes.value());
  exigir(registro.has_value(), "cancelamento.json built");
  app::definir_configuracao_cancelamento(registro.value());
}

velk::erp::v10::erfb::chave_acesso chave(velk::erp::v10::erfb::modelo modelo, std::uint32_t numero) {
  tovra::test::nfe::opcoes o;
  o.modelo = modelo;
  o.numero = numero;
  return tovra::test::nfe::chave(o);
}

mundo& mundo::obter() {
  static mundo m;
  return m;
}

mundo::mundo() {
  stack s;
  principal_ = std::make_unique<fresh_database>("tovra_canc");
  xml_ = std::make_unique<fresh_database>("tovra_cancx");
  servico::criar_bases(*principal_, *xml_);
  // The server's defaults; the start values (0) would time every exchange out.
  app::definir_timeout_receita_nfe(120'000);
  app::definir_timeout_receita_nfce(15'000);
  app::definir_duracao_standby(15);

  auto& db = principal();
  entity::grupo g(1, QStringLiteral("g"));
  exigir(g.salvar(db, s), "group");
  entity::empresa nova(g, cnpj);
  nova.set_uf(QStringLiteral("SP"));
  nova.set_razao_social(QStringLiteral("Empresa Teste Ltda"));
  nova.set_ambiente(velk::erp::v10::erfb::ambiente::homologacao);
  nova.set_fuso_horario(fuso);
  exigir(nova.salvar(db, s), "company");
  empresa_ = entity::empresa::obter_por_cnpj(db, cnpj, s);
  exigir(empresa_.has_value(), "company read");

  const auto emitido = certificates::make();
  pkcs12_ = std::string(reinterpret_cast<const char*>(emitido.pkcs12.data()), emitido.pkcs12.size());
  entity::certificado linha(empresa_.value());
  linha.set_senha("1234");
  linha.set_dados_pkcs12(emitido.pkcs12);
  exigir(linha.salvar(db, s), "certificate");

  duplo_ = servico::iniciar_duplo(tovra::test::schemas_dir().string(), obter_diretorios().raiz.path());

  servico::carregar_registros(*duplo_, ufs);
}

entity::documento_eletronico mundo::guardar(velk::erp::v10::erfb::modelo modelo, std::uint32_t numero,
                                            entity::documento_eletronico::situacao situacao,
                                            velk::core::v6::optional<std::uint64_t> protocolo,
                                            velk::core::v6::optional<QDateTime> data_autorizacao) {
  stack s;
  const auto k = chave(modelo, numero);
  executar("DELETE FROM documento_eletronico WHERE chave = '" + k.to_string() + "'");
  entity::documento_eletronico d(empresa(), QString::fromStdString(k.to_string()), modelo_repositorio(modelo), 1,
                                 numero, 12345678, entity::documento_eletronico::tipo_emissao::normal);
  d.set_data_emissao(QDateTime::currentDateTimeUtc());
  d.set_situacao(situacao);
  d.set_protocolo_autorizacao(protocolo);
  if (protocolo) d.set_data_autorizacao(data_autorizacao.value_or(QDateTime::currentDateTimeUtc()));
  exigir(d.salvar(principal(), s), "document row: " + std::string(s.failed() ? s.get_message() : ""));
  return ler(k);
}

entity::documento_eletronico mundo::autorizar(velk::erp::v10::erfb::modelo modelo, std::uint32_t numero) {
  namespace req = velk::erp::v10::erfb::nfe::sefaz_data::requisicao;
  namespace srv = velk::erp::v10::erfb::nfe::servico;
  stack s;
  auto certificado = velk::cryptography::v6::pkcs12::from_byte_array(velk::core::v6::byte_array(pkcs12_), "1234", s);
  tovra::test::nfe::opcoes o;
  o.modelo = modelo;
  o.numero = numero;
  auto doc = req::documento_fiscal::from_xml(tovra::test::nfe::documento(o), s);
  exigir(doc.assinar(certificado, s), "signing");
  req::lote_autorizacao lote;
  lote.set_id(numero);
  lote.set_indicador_sincrono(true);
  exigir(lote.append_documento_fiscal(doc, s), "batch");
  const auto ca = obter_diretorios().raiz / "share" / "sefaz-ca.pem";
  srv::autorizacao cliente;
  cliente.set_auth(certificado, velk::io::v6::path(ca.string()));
  cliente.set_timeout(std::chrono::seconds(10));
  velk::erp::v10::erfb::nfe::web_server_info ws;
  ws.set_endpoint_url(duplo_->url(sefaz::servico::autorizacao));
  ws.set_action_url(sefaz::acao(sefaz::servico::autorizacao));
  ws.set_namespace_url(sefaz::namespace_wsdl(sefaz::servico::autorizacao));
  auto r = cliente.executar(lote, ws, s);
  exigir(!s.failed() && r.get_protocolos().size() == 1, "authorisation at the double");
  const auto protocolo = r.get_protocolos()[0].get_numero_protocolo();
  exigir(protocolo.has_value(), "authorisation protocol");
  // The row holds the double's instant, as the server stores it.
  return guardar(modelo, numero, entity::documento_eletronico::situacao::autorizado, protocolo,
                 ::tovra::util::converter_para_qdatetime(r.get_protocolos()[0].get_data_recebimento()));
}

entity::empresa mundo::registrar_empresa(const std::string& texto, const certificates::options& opcoes) {
  stack s;
  auto& db = principal();
  const auto outro = velk::erp::v10::cnpj::from_string(texto).value();
  entity::grupo g(static_cast<std::uint32_t>(outro.to_number() % 100000 + 10), QString::fromStdString(texto));
  exigir(g.salvar(db, s), "group");
  entity::empresa nova(g, outro);
  nova.set_uf(QStringLiteral("SP"));
  nova.set_ambiente(velk::erp::v10::erfb::ambiente::homologacao);
  nova.set_fuso_horario(fuso);
  exigir(nova.salvar(db, s), "company");
  auto lida = entity::empresa::obter_por_cnpj(db, outro, s);
  exigir(lida.has_value(), "company read");
  entity::certificado linha(*lida);
  linha.set_senha(opcoes.password);
  linha.set_dados_pkcs12(certificates::make(opcoes).pkcs12);
  exigir(linha.salvar(db, s), "certificate");
  return *lida;
}

entity::documento_eletronico mundo::ler(const velk::erp::v10::erfb::chave_acesso& k) {
  stack s;
  auto d = entity::documento_eletronico::obter_por_chave(principal(), QString::fromStdString(k.to_string()), s);
  exigir(d.has_value(), "document read");
  return *d;
}

QVariant mundo::consultar(const QString& sql) { return primeira(principal(), sql); }

QVariant mundo::consultar_xml(const QString& sql) {
  TOVRA::Sql::Error erro;
  auto& db = app::database::obter_conexao_xml(erro);
  exigir(!erro.hasError(), "XML connection");
  return primeira(db, sql);
}

std::string mundo::xml_guardado(const char* coluna, const std::string& chave) {
  const auto b = consultar_xml(QStringLiteral("SELECT %1 FROM doce_xml WHERE chave = '%2'")
                                   .arg(QLatin1String(coluna), QString::fromStdString(chave)))
                     .value<TOVRA::Sql::ByteVector>();
  return std::string(b.begin(), b.end());
}

void mundo::executar(const std::string& sql) {
  auto c = principal_->connect();
  tovra::test::execute(c.get(), sql);
}

void mundo::executar_xml(const std::string& sql) {
  auto c = xml_->connect();
  tovra::test::execute(c.get(), sql);
}

}  // namespace tovra::test::cancelamento
