#include <sys/stat.h>

#include <QDate>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "admin.h"
#include "configuration/database_type.h"
#include "configuration/type/backup.h"
#include "configuration/type/database.h"
#include "db/connections.h"
#include "sql/test_url.h"
#include "support/mariadb.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "tovra/grpc/service/backup.grpc.pb.h"
#include "tovra/grpc/service/cancelamento.grpc.pb.h"
#include "tovra/grpc/service/info.grpc.pb.h"
#include "tovra/grpc/service/inutilizacao.grpc.pb.h"
#include "velk/log/capturing.h"

// Number voiding, cancellation requests, the server's information and the
// backup, through their endpoints.
namespace tovra::test::cancelamento {
namespace {

namespace gdata = tovra::grpc::data;
namespace fs = std::filesystem;
using Inutilizacao = tovra::grpc::service::Inutilizacao::Stub;
using Cancelamento = tovra::grpc::service::Cancelamento::Stub;
using Info = tovra::grpc::service::Info::Stub;
using Backup = tovra::grpc::service::Backup::Stub;
using situacao = repository::entity::documento_eletronico::situacao;
using velk::erp::v10::erfb::modelo;

// Every method that takes a CNPJ has it as field 1: a text that does not
// parse is refused and logged once, with the text, on the method's category.
TEST_F(admin, unparsable_cnpj_is_logged_on_the_methods_category) {
  const struct {
    const char* metodo;
    const char* categoria;
  } casos[] = {
      {"Empresa/Cadastrar", "cadastrar"},
      {"Empresa/AlterarConfiguracoesGerais", "alterarconfiguracoesgerais"},
      {"Empresa/AlterarInformacoesEmpresa", "alterarinformacoesempresa"},
      {"Empresa/AlterarModoEmissao", "alterarmodoemissao"},
      {"Empresa/AtualizarCertificado", "atualizarcertificado"},
      {"Empresa/ConsultarVencimentoCertificado", "consultarvencimentocertificado"},
      {"Empresa/ObterVersaoLayout", "obtervesaolayout"},
      {"Empresa/MudarAmbiente", "mudarambiente"},
      {"Empresa/EnviarEmail", "enviaremail"},
      {"Empresa/Imprimir", "imprimir"},
      {"Empresa/ImprimirCartaCorrecao", "imprimircartacorrecao"},
      {"Inutilizacao/InutilizarNumeracao", "inutilizarnumeracao"},
      {"Inutilizacao/ConsultarNumeracaoInutilizadaFiltros", "consultarnumeracaoinutilizadafiltros"},
      {"Cancelamento/PedidoCancelamento", "pedidocancelamento"},
  };
  const std::string texto = "12.345/x";
  const std::string corpo = std::string("\x0a") + static_cast<char>(texto.size()) + texto;
  const auto canal = tovra::test::grpc::canal(porta());
  for (const auto& c : casos) {
    SCOPED_TRACE(c.metodo);
    velk::log::v6::capturing::clear();
    const auto r = tovra::test::grpc::chamar_bruto(canal, std::string("/tovra.grpc.service.") + c.metodo, corpo);
    EXPECT_EQ(r.status.error_code(), ::grpc::StatusCode::INVALID_ARGUMENT);
    EXPECT_EQ(r.status.error_message(), "CNPJ inválido");
    const auto registros = velk::log::v6::capturing::get_records();
    ASSERT_EQ(registros.size(), 1u);
    EXPECT_EQ(registros[0].category_name, std::string("tovra.grpc.") + c.categoria);
    EXPECT_EQ(registros[0].log_level, velk::log::v6::level::error);
    EXPECT_EQ(campo(registros[0], "CNPJ"), texto);
  }
}

// ---- Inutilizacao

class inutilizacao_grpc : public admin {
 protected:
  tovra::grpc::request::inutilizacao::InutilizarNumeracao pedido(std::uint32_t serie, std::uint32_t inicial,
                                                                 std::uint32_t final_) {
    tovra::grpc::request::inutilizacao::InutilizarNumeracao p;
    p.set_cnpj(principal_cnpj);
    p.set_modelo(gdata::MODELO_NFE);
    p.set_serie(serie);
    p.set_ano(static_cast<std::uint32_t>(QDate::currentDate().year()));
    p.set_numero_inicial(inicial);
    p.set_numero_final(final_);
    p.set_justificativa("Numeracao pulada por falha no sistema");
    return p;
  }
  int faixas() { return m.consultar(QStringLiteral("SELECT COUNT(*) FROM inutilizacao")).toInt(); }
  ::grpc::Status listar(const tovra::grpc::request::inutilizacao::ConsultarNumeracaoInutilizadaFiltros& p,
                        std::vector<std::string>& out) {
    tovra::grpc::response::inutilizacao::ConsultarNumeracaoInutilizadaFiltros r;
    auto st = chamar(&Inutilizacao::ConsultarNumeracaoInutilizadaFiltros, p, r);
    out.clear();
    for (const auto& i : r.inutilizacao())
      out.push_back(std::to_string(i.serie()) + ":" + std::to_string(i.numero_inicial()) + "-" +
                    std::to_string(i.numero_final()) + "@" + i.data_emissao() + "/" + std::to_string(i.modelo()));
    return st;
  }
};

TEST_F(inutilizacao_grpc, void_a_range_and_list_it) {
  m.executar("DELETE FROM inutilizacao");
  auto p = pedido(71, 100, 110);
  auto st = chamar(&Inutilizacao::InutilizarNumeracao, p);
  ASSERT_TRUE(st.ok()) << st.error_message();
  EXPECT_EQ(faixas(), 1);
  // The same range again is the success already stored.
  st = chamar(&Inutilizacao::InutilizarNumeracao, p);
  EXPECT_TRUE(st.ok()) << st.error_message();
  EXPECT_EQ(faixas(), 1);

  // The model is required and logged with the number received.
  for (const int fora : {0, 7}) {
    SCOPED_TRACE(fora);
    auto q = pedido(71, 200, 210);
    q.set_modelo(static_cast<gdata::Modelo>(fora));
    st = chamar(&Inutilizacao::InutilizarNumeracao, q);
    EXPECT_EQ(st.error_code(), ::grpc::StatusCode::INVALID_ARGUMENT);
    EXPECT_EQ(st.error_message(), "Modelo inválido");
    const auto l = linhas("Modelo inválido: " + std::to_string(fora));
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].category_name, "tovra.grpc.inutilizarnumeracao");
  }
  // The year is the operation's to judge; its refusal, not the internal
  // error pushed over it, reaches the client.
  for (const std::uint32_t ano : {1999u, 2100u, 100u}) {
    auto velho = pedido(71, 300, 310);
    velho.set_ano(ano);
    st = chamar(&Inutilizacao::InutilizarNumeracao, velho);
    EXPECT_EQ(st.error_code(), ::grpc::StatusCode::CANCELLED) << ano;
    EXPECT_EQ(st.error_message(), "O ano informado não é válido") << ano;
  }
  // A justification the request builder refuses is the client's too.
  auto curta = pedido(71, 300, 310);
  curta.set_justificativa("curta");
  st = chamar(&Inutilizacao::InutilizarNumeracao, curta);
  EXPECT_EQ(st.error_code(), ::grpc::StatusCode::CANCELLED);
  EXPECT_EQ(st.error_message(), "Valor inválido para o campo");
  EXPECT_EQ(faixas(), 1);
  auto bad = pedido(71, 300, 310);
  bad.set_cnpj("123");
  bad.set_modelo(static_cast<gdata::Modelo>(0));
  st = chamar(&Inutilizacao::InutilizarNumeracao, bad);
  EXPECT_EQ(st.error_message(), "CNPJ inválido");

  // Listing: the database stamps in UTC; the client reads and gives dates
  // as the company's wall-clock (four hours behind), without zone suffix; a
  // date alone is its midnight.
  m.executar("UPDATE inutilizacao SET data_emissao = '2024-03-05 14:07:09'");
  const int id_empresa = m.consultar(QStringLiteral("SELECT id FROM empresa WHERE cnpj = '11222333000181'")).toInt();
  m.executar(
      "INSERT INTO inutilizacao (ano, modelo, serie, idempresa, numero_nota_inicial, numero_nota_final, "
      "data_emissao) VALUES (24, 55, 72, " +
      std::to_string(id_empresa) + ", 5, 9, '2024-03-31 10:00:00')");
  tovra::grpc::request::inutilizacao::ConsultarNumeracaoInutilizadaFiltros f;
  f.set_cnpj(principal_cnpj);
  f.set_modelo(gdata::MODELO_NFE);
  std::vector<std::string> lista;
  ASSERT_TRUE(listar(f, lista).ok());
  std::sort(lista.begin(), lista.end());
  EXPECT_EQ(lista, (std::vector<std::string>{"71:100-110@2024-03-05T10:07:09/1", "72:5-9@2024-03-31T06:00:00/1"}));
  {
    tovra::grpc::response::inutilizacao::ConsultarNumeracaoInutilizadaFiltros r;
    ASSERT_TRUE(chamar(&Inutilizacao::ConsultarNumeracaoInutilizadaFiltros, f, r).ok());
    ASSERT_EQ(r.inutilizacao_size(), 2);
    for (const auto& i : r.inutilizacao())
      EXPECT_TRUE(
          std::regex_match(i.data_emissao(), std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}")))
          << i.data_emissao();
  }
  f.mutable_data_inicio()->set_value("2024-03-01");
  ASSERT_TRUE(listar(f, lista).ok());
  EXPECT_EQ(lista.size(), 2u);
  f.mutable_data_final()->set_value("2024-03-31");
  ASSERT_TRUE(listar(f, lista).ok());
  EXPECT_EQ(lista, (std::vector<std::string>{"71:100-110@2024-03-05T10:07:09/1"}));
  // A bound without offset is the company's wall-clock, to the second.
  for (const char* limite : {"2024-03-05T10:07:09", "2024-03-05T10:07:10"}) {
    f.mutable_data_inicio()->set_value(limite);
    f.mutable_data_final()->set_value("2024-03-05T23:59:59");
    ASSERT_TRUE(listar(f, lista).ok());
    EXPECT_EQ(lista.size(), std::string(limite).back() == '9' ? 1u : 0u) << limite;
  }
  // Bounds at an offset are instants: 11:07:09-03:00 is the stored 14:07:09.
  f.mutable_data_inicio()->set_value("2024-03-05T11:07:09-03:00");
  f.mutable_data_final()->set_value("2024-03-05T14:07:09Z");
  ASSERT_TRUE(listar(f, lista).ok());
  EXPECT_EQ(lista, (std::vector<std::string>{"71:100-110@2024-03-05T10:07:09/1"}));
  f.clear_data_inicio();
  f.clear_data_final();
  f.mutable_serie()->set_value(72);
  ASSERT_TRUE(listar(f, lista).ok());
  EXPECT_EQ(lista, (std::vector<std::string>{"72:5-9@2024-03-31T06:00:00/1"}));
  f.mutable_serie()->set_value(0);
  ASSERT_TRUE(listar(f, lista).ok());
  EXPECT_TRUE(lista.empty());
  f.clear_serie();
  f.mutable_numeracao_inicio()->set_value(6);
  ASSERT_TRUE(listar(f, lista).ok());
  EXPECT_EQ(lista.size(), 2u) << "one bound alone filters nothing";
  f.mutable_numeracao_final()->set_value(200);
  ASSERT_TRUE(listar(f, lista).ok());
  EXPECT_EQ(lista, (std::vector<std::string>{"71:100-110@2024-03-05T10:07:09/1"}));
  f.clear_numeracao_inicio();
  f.clear_numeracao_final();
  f.set_modelo(gdata::MODELO_NFCE);
  ASSERT_TRUE(listar(f, lista).ok());
  EXPECT_TRUE(lista.empty());
  f.set_modelo(gdata::MODELO_UNKNOWN);
  st = listar(f, lista);
  EXPECT_EQ(st.error_code(), ::grpc::StatusCode::INVALID_ARGUMENT);
  EXPECT_EQ(st.error_message(), "Modelo inválido");
  f.set_modelo(gdata::MODELO_NFE);
  f.set_cnpj(sem_cadastro);
  EXPECT_EQ(listar(f, lista).error_code(), ::grpc::StatusCode::CANCELLED);
}

// ---- Cancelamento

TEST_F(admin, cancellation_request_and_its_dates) {
  namespace req = tovra::grpc::request::cancelamento;
  namespace resp = tovra::grpc::response::cancelamento;
  const auto doc = m.guardar(modelo::nfe, 960, situacao::autorizado);
  const std::string k = doc.get_chave().toStdString();
  m.executar("DELETE FROM pedido_cancelamento");
  req::PedidoCancelamento p;
  p.set_cnpj(principal_cnpj);
  p.set_chave(k);
  p.set_justificativa("Cancelamento por erro de digitacao");
  resp::PedidoCancelamento r;
  auto st = chamar(&Cancelamento::PedidoCancelamento, p, r);
  ASSERT_TRUE(st.ok()) << st.error_message();
  const std::regex forma("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}([+-][0-9]{2}:[0-9]{2}|Z)");
  EXPECT_TRUE(std::regex_match(r.data_pedido(), forma)) << r.data_pedido();
  EXPECT_FALSE(r.has_data_resposta());
  const std::string pedido_em = r.data_pedido();

  // Once answered with the document cancelled, the same request reads both
  // stored dates.
  m.executar("UPDATE pedido_cancelamento SET data_resposta = '2030-01-02 03:04:05'");
  m.executar("UPDATE documento_eletronico SET situacao = 7 WHERE chave = '" + k + "'");
  resp::PedidoCancelamento de_novo;
  st = chamar(&Cancelamento::PedidoCancelamento, p, de_novo);
  ASSERT_TRUE(st.ok()) << st.error_message();
  // The same texts as the first answer: the stored dates at the company's offset.
  EXPECT_EQ(de_novo.data_pedido(), pedido_em);
  ASSERT_TRUE(de_novo.has_data_resposta());
  EXPECT_TRUE(std::regex_match(de_novo.data_resposta().value(), forma)) << de_novo.data_resposta().value();
  EXPECT_EQ(de_novo.data_resposta().value(), "2030-01-01T23:04:05-04:00");
  EXPECT_EQ(m.consultar(QStringLiteral("SELECT COUNT(*) FROM pedido_cancelamento")).toInt(), 1);

  // The first rejected field answers; each logs the text received.
  const struct {
    const char* cnpj;
    const char* chave;
    const char* substituta;
    const char* mensagem;
    const char* campo;
  } casos[] = {
      {"x", "y", "z", "CNPJ inválido", "CNPJ"},
      {"11222333000181", "y", "z", "Chave de acesso inválida", "chave_acesso"},
      {"11222333000181", nullptr, "z", "Chave substituta inválida", "chave_substituta"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.mensagem);
    req::PedidoCancelamento q = p;
    q.set_cnpj(c.cnpj);
    if (c.chave) q.set_chave(c.chave);
    q.mutable_chave_substituta()->set_value(c.substituta);
    st = chamar(&Cancelamento::PedidoCancelamento, q);
    EXPECT_EQ(st.error_code(), ::grpc::StatusCode::INVALID_ARGUMENT);
    EXPECT_EQ(st.error_message(), c.mensagem);
    bool achada = false;
    for (const auto& l : velk::log::v6::capturing::get_records())
      achada = achada || (l.category_name == "tovra.grpc.pedidocancelamento" && campo(l, c.campo) != "<ausente>");
    EXPECT_TRUE(achada);
  }
  req::PedidoCancelamento alheio = p;
  alheio.set_cnpj(sem_cadastro);
  EXPECT_EQ(chamar(&Cancelamento::PedidoCancelamento, alheio).error_code(), ::grpc::StatusCode::CANCELLED);
}

// ---- Info

TEST_F(admin, server_version_and_database_status) {
  tovra::grpc::response::info::ObterVersaoTovra v;
  ASSERT_TRUE(chamar(&Info::ObterVersaoTovra, tovra::grpc::request::info::ObterVersaoTovra(), v).ok());
  EXPECT_EQ(v.versao_tovra(), "2.13.1");
  std::vector<std::string> deps;
  for (const auto& d : v.dependencias()) {
    deps.push_back(d.nome() + "|" + d.versao_compilacao());
    EXPECT_FALSE(d.versao_atual().empty()) << d.nome();
  }
  EXPECT_EQ(deps, (std::vector<std::string>{"velk-base|compilação: 6.0.0", "velk-json|compilação: 6.0.0",
                                            "velk-io|compilação: 6.0.0", "velk-network|compilação: 8.0.0",
                                            "velk-erp|compilação: 10.0.1"}));

  tovra::grpc::response::info::ObterStatus s;
  auto st = chamar(&Info::ObterStatus, tovra::grpc::request::info::ObterStatus(), s);
  ASSERT_TRUE(st.ok()) << st.error_message();
  ASSERT_EQ(s.status_size(), 2);
  EXPECT_EQ(s.status(0).database(), "tovra");
  EXPECT_EQ(s.status(1).database(), "xml");
  EXPECT_EQ(s.status(0).database_version(),
            static_cast<std::uint32_t>(m.consultar(QStringLiteral("SELECT versao_bd FROM meta_informacoes")).toUInt()));
  EXPECT_EQ(
      s.status(1).database_version(),
      static_cast<std::uint32_t>(m.consultar_xml(QStringLiteral("SELECT versao_bd FROM meta_informacoes")).toUInt()));
  for (const auto& b : s.status()) {
    EXPECT_FALSE(b.mysql_version().empty());
    EXPECT_GT(b.max_connections(), 0u);
    EXPECT_GT(b.active_connections(), 0u);
  }
}

// Fresh polling threads open their connections from the stored URLs: with
// the XML database out of reach the whole call fails and no item is sent.
TEST_F(admin, status_fails_when_the_xml_database_cannot_be_reached) {
  QUrl fora = sql_url(m.base_xml());
  fora.setPort(1);
  app::database::definir_url_xml(fora);
  // The sessions the server's workers hold to it end as well: none is left
  // that reaches it.
  {
    auto c = m.base_xml().connect();
    const auto ids =
        tovra::test::query_value(c.get(), "SELECT GROUP_CONCAT(ID) FROM information_schema.PROCESSLIST WHERE DB = '" +
                                              m.base_xml().name() + "' AND ID <> CONNECTION_ID()");
    std::stringstream lista(ids);
    for (std::string id; std::getline(lista, id, ',');)
      if (!id.empty()) (void)mysql_query(c.get(), ("KILL " + id).c_str());
  }
  {
    app::grpc::server outro(tovra::configuration::type::service::endpoint{0, 1, "127.0.0.1"},
                            std::make_unique<app::grpc::service::service_manager>());
    auto p = outro.start();
    ASSERT_TRUE(p.has_value());
    Info stub(tovra::test::grpc::canal(p.value()));
    ::grpc::ClientContext ctx;
    tovra::test::grpc::prazo(ctx);
    tovra::grpc::response::info::ObterStatus s;
    const auto st = stub.ObterStatus(&ctx, tovra::grpc::request::info::ObterStatus(), &s);
    EXPECT_EQ(st.error_code(), ::grpc::StatusCode::CANCELLED);
    EXPECT_FALSE(st.error_message().empty());
    EXPECT_EQ(s.status_size(), 0);
    EXPECT_EQ(linhas("Falha ao conectar com o banco de dados xml").size(), 1u);
  }
  app::database::definir_url_xml(sql_url(m.base_xml()));
}

// ---- Backup

class backup_grpc : public admin {
 protected:
  fs::path arquivo() const { return diretorio_configuracao() / "backup.json"; }
  void gravar(bool externo, const std::vector<velk::core::v6::time>& horarios) {
    configuration::type::backup b;
    b.set_realizado_externamente(externo);
    b.set_diretorio(destino.path().string());
    b.set_horarios(horarios);
    const auto bytes = configuration::type::backup::gerar(b).value();
    fs::remove(arquivo());
    write_file(arquivo(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  std::string conteudo() const {
    std::ifstream in(arquivo(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  configuration::type::backup lido() const {
    const std::string c = conteudo();
    return configuration::type::backup::montar(
               velk::core::v6::byte_array(reinterpret_cast<const std::uint8_t*>(c.data()), c.size()))
        .value();
  }
  static ::grpc::Status configurar(const std::vector<std::string>& horas, const std::string& diretorio) {
    tovra::grpc::request::backup::ConfigurarBackup p;
    for (const auto& h : horas) p.add_hora_backup(h);
    p.set_diretorio(diretorio);
    return chamar(&Backup::ConfigurarBackup, p);
  }
  void TearDown() override {
    fs::remove(arquivo());
    admin::TearDown();
  }
  temp_dir destino{"tovra-grpc-backup"};
};

TEST_F(backup_grpc, configure_the_times_and_the_directory) {
  fs::remove(arquivo());
  auto st = configurar({"08:00:00"}, destino.path().string());
  EXPECT_EQ(st.error_code(), ::grpc::StatusCode::CANCELLED);
  EXPECT_EQ(st.error_message(), "O arquivo de configuração não existe");

  gravar(true, {});
  st = configurar({"08:00:00"}, destino.path().string());
  EXPECT_EQ(st.error_code(), ::grpc::StatusCode::CANCELLED);
  EXPECT_EQ(st.error_message(), "O backup está configurado para ser realizado externamente");

  gravar(false, {velk::core::v6::time(1, 0, 0)});
  const std::string antes = conteudo();
  // Only the first text that is not a time is reported; nothing is written.
  st = configurar({"08:00:00", "25:99", "nada"}, "/outro");
  EXPECT_EQ(st.error_code(), ::grpc::StatusCode::INVALID_ARGUMENT);
  EXPECT_EQ(st.error_message(), "Valor inválido para a conversão");
  const auto l = linhas("Campo com valor inválido: Hora backup");
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].category_name, "tovra.grpc.configurarbackup");
  EXPECT_EQ(campo(l[0], "hora"), "25:99");
  EXPECT_EQ(conteudo(), antes);

  const std::string outro = (destino / "sub").string();
  st = configurar({"20:30:00", "08:00:00", "08:00:00"}, outro);
  ASSERT_TRUE(st.ok()) << st.error_message();
  auto b = lido();
  EXPECT_EQ(b.diretorio().to_string(), outro);
  EXPECT_EQ(b.horarios(),
            (std::vector<velk::core::v6::time>{velk::core::v6::time(20, 30, 0), velk::core::v6::time(8, 0, 0),
                                               velk::core::v6::time(8, 0, 0)}));
  ASSERT_TRUE(configurar({}, outro).ok());
  EXPECT_TRUE(lido().horarios().empty());
}

TEST_F(backup_grpc, a_backup_through_the_endpoint) {
  // The dump reads the connections from "database.json".
  configuration::type::database d;
  for (const auto* base : {&m.base_principal(), &m.base_xml()}) {
    configuration::type::database_connection c;
    c.set_host(base->host());
    c.set_port(base->port());
    c.set_user(base->user());
    c.set_password(base->password());
    c.set_name(base->name());
    if (base == &m.base_principal()) {
      d.set_main_database(c);
    } else {
      c.set_database_type(configuration::database_type::xml);
      d.set_xml_database(c);
    }
  }
  const auto bytes = configuration::type::database::gerar(d).value();
  const auto json = diretorio_configuracao() / "database.json";
  fs::remove(json);
  write_file(json, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  gravar(false, {});
  ::chmod(destino.path().c_str(), 0700);

  auto st = chamar(&Backup::Backup, tovra::grpc::request::backup::Backup());
  ASSERT_TRUE(st.ok()) << st.error_message();
  std::vector<fs::path> arquivos;
  for (const auto& e : fs::directory_iterator(destino.path())) arquivos.push_back(e.path());
  ASSERT_EQ(arquivos.size(), 1u);
  auto lista = run_process("unzip", {"-Z1", arquivos[0].string()});
  ASSERT_TRUE(lista.succeeded()) << lista.err;
  EXPECT_NE(lista.out.find(m.base_principal().name()), std::string::npos) << lista.out;
  EXPECT_NE(lista.out.find(m.base_xml().name()), std::string::npos) << lista.out;
  auto dump = run_process("unzip", {"-p", arquivos[0].string(), m.base_principal().name()});
  ASSERT_TRUE(dump.succeeded()) << dump.err;
  EXPECT_NE(dump.out.find("Dump completed"), std::string::npos);
  EXPECT_NE(dump.out.find("11222333000181"), std::string::npos);

  // A run that fails is CANCELLED with the run's message.
  fs::remove(json);
  st = chamar(&Backup::Backup, tovra::grpc::request::backup::Backup());
  EXPECT_EQ(st.error_code(), ::grpc::StatusCode::CANCELLED);
  EXPECT_FALSE(st.error_message().empty());
}

}  // namespace
}  // namespace tovra::test::cancelamento
