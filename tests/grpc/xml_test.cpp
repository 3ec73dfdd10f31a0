#include <gtest/gtest.h>

#include <grpcpp/create_channel.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "administracao.h"
#include "app/configuracoes.h"
#include "ler_arquivo.h"
#include "servico/documento_com_xml.h"
#include "servico/xml/distribuicao.h"
#include "servico/xml/download.h"
#include "servico/xml/importacoes_recusadas.h"
#include "support/mariadb.h"
#include "support/temp_dir.h"
#include "tovra/grpc/service/xml.grpc.pb.h"
#include "velk/log/backend.h"
#include "velk/log/capturing.h"

namespace tovra::test::cancelamento {
namespace {

namespace fs = std::filesystem;
namespace req = tovra::grpc::request::xml;
namespace resp = tovra::grpc::response::xml;
namespace gdata = tovra::grpc::data;
using situacao = repository::entity::documento_eletronico::situacao;
using namespace std::chrono_literals;

const std::string cnpj_texto = "11222333000181";

class xml : public administracao {
 protected:
  static void SetUpTestSuite() {
    administracao::SetUpTestSuite();
    diretorio_ = new temp_dir("tovra-grpc-download");
    app::servico::detail::definir_diretorio_download((*diretorio_ / "download").string());
  }
  static void TearDownTestSuite() {
    administracao::TearDownTestSuite();
    delete diretorio_;
  }
  void SetUp() override {
    app::definir_download_xml_max_age_data_emissao_in_months({});
    app::definir_download_xml_max_interval_data_emissao_in_days({});
    app::definir_importacao_xml_max_age_data_emissao_in_months({});
  }

  static fs::path download() { return *diretorio_ / "download"; }

  static ::grpc::Status recuperar(const std::string& cnpj, const std::string& chave, resp::RecuperarXml& out) {
    req::RecuperarXml r;
    r.set_cnpj(cnpj);
    r.set_chave(chave);
    return chamar(&tovra::grpc::service::Xml::Stub::RecuperarXml, r, out);
  }

  static ::grpc::Status importar(const req::ImportarXml& r, resp::ImportarXml& out) {
    return chamar(&tovra::grpc::service::Xml::Stub::ImportarXml, r, out);
  }

  struct baixado {
    ::grpc::Status status;
    std::vector<std::string> pedacos;
    std::string junto() const {
      std::string out;
      for (const auto& p : pedacos) out += p;
      return out;
    }
  };
  static baixado baixar(const req::DownloadXml& r) {
    auto stub = tovra::grpc::service::Xml::Stub(canal());
    ::grpc::ClientContext ctx;
    tovra::test::grpc::prazo(ctx, 120s);
    auto leitor = stub.DownloadXml(&ctx, r);
    baixado b;
    resp::DownloadXml m;
    while (leitor->Read(&m)) b.pedacos.push_back(m.xml());
    b.status = leitor->Finish();
    return b;
  }
  static req::DownloadXml filtro(std::uint32_t de, std::uint32_t ate,
                                 req::DownloadXml::Format formato = req::DownloadXml::FORMAT_ZIP) {
    req::DownloadXml r;
    r.set_cnpj(cnpj_texto);
    r.set_situacoes(1 | 2);
    r.set_modelo(gdata::MODELO_NFE);
    r.set_tipo_compactacao(formato);
    r.mutable_numero_inicial()->set_value(de);
    r.mutable_numero_final()->set_value(ate);
    return r;
  }

  // A client that takes a message only when it asks for the next: a small
  // window and no growing of it, so the server is never far ahead of it.
  static std::shared_ptr<::grpc::Channel> canal_estreito() {
    ::grpc::ChannelArguments args;
    args.SetInt(GRPC_ARG_HTTP2_BDP_PROBE, 0);
    args.SetInt(GRPC_ARG_HTTP2_STREAM_LOOKAHEAD_BYTES, 64 * 1024);
    return ::grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(porta()), ::grpc::InsecureChannelCredentials(),
                                       args);
  }

  // The rows the database server has read so far from this world's
  // doce_xml: one per document whose XML a download read, from the
  // server's own per-table counters.
  std::uint64_t linhas_lidas_doce_xml() {
    auto c = tovra::test::admin_connection();
    const std::string v = tovra::test::query_value(
        c.get(), "SELECT ROWS_READ FROM information_schema.TABLE_STATISTICS WHERE TABLE_SCHEMA = '" +
                     m.base_xml().name() + "' AND TABLE_NAME = 'doce_xml'");
    return v.empty() ? 0 : std::stoull(v);
  }

  // A long history by SQL copies: `autorizados` authorised documents from
  // number `primeiro` and, after them, `cancelados` cancelled ones; the
  // names their entries take, sorted.
  std::vector<std::string> historia(std::uint32_t primeiro, std::uint32_t autorizados, std::uint32_t cancelados) {
    const std::string a = guardar_com_xml(primeiro - 2, situacao::autorizado);
    const std::string c = guardar_com_xml(primeiro - 1, situacao::cancelado);
    std::vector<std::string> nomes;
    for (const auto& k : tovra::test::copiar_documento(principal(), administracao::xml(), a, primeiro, autorizados))
      nomes.push_back(k + "-nfe.xml");
    for (const auto& k :
         tovra::test::copiar_documento(principal(), administracao::xml(), c, primeiro + autorizados, cancelados)) {
      nomes.push_back(k + "-nfe.xml");
      nomes.push_back(k + "-caneve.xml");
    }
    std::sort(nomes.begin(), nomes.end());
    return nomes;
  }

  static inline temp_dir* diretorio_ = nullptr;
};

// The outcomes of RecuperarXml through the client.
TEST_F(xml, recuperar_xml_outcomes) {
  const std::string a = guardar_com_xml(5101, situacao::autorizado);
  const std::string c = guardar_com_xml(5102, situacao::cancelado);
  std::string alheia = a;
  alheia.replace(6, 14, "11444777000161");
  alheia.pop_back();
  alheia += std::to_string(velk::erp::v10::erfb::chave_acesso::calcular_digito(alheia));
  const struct caso {
    const char* nome;
    std::string cnpj, chave;
    ::grpc::StatusCode codigo;
    std::string mensagem;
    gdata::SituacaoDocumento situacao;
  } casos[] = {
      {"CNPJ e chave inválidos", "123", "abc", ::grpc::StatusCode::INVALID_ARGUMENT, "CNPJ inválido", {}},
      {"chave inválida", cnpj_texto, "3524", ::grpc::StatusCode::INVALID_ARGUMENT, "Chave de acesso inválida", {}},
      {"empresa sem cadastro",
       "11444777000161",
       alheia,
       ::grpc::StatusCode::NOT_FOUND,
       "A empresa não está cadastrada no servidor",
       {}},
      {"documento ausente",
       cnpj_texto,
       nfe::chave(5199).to_string(),
       ::grpc::StatusCode::NOT_FOUND,
       "O documento eletrônico não foi encontrado",
       {}},
      {"chave de outra empresa",
       cnpj_texto,
       alheia,
       ::grpc::StatusCode::CANCELLED,
       "O CNPJ da chave de acesso não é consistente com o CNPJ da empresa",
       {}},
      {"autorizado", cnpj_texto, a, ::grpc::StatusCode::OK, "", gdata::SITUACAO_AUTORIZADO},
      {"cancelado", cnpj_texto, c, ::grpc::StatusCode::OK, "", gdata::SITUACAO_CANCELADO},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.nome);
    resp::RecuperarXml r;
    const auto status = recuperar(k.cnpj, k.chave, r);
    EXPECT_EQ(status.error_code(), k.codigo) << status.error_message();
    EXPECT_EQ(status.error_message(), k.mensagem);
    EXPECT_EQ(r.situacao(), k.situacao);
    if (k.codigo == ::grpc::StatusCode::OK) {
      // The authorisation's distribution XML, also for a cancelled document.
      EXPECT_NE(r.xml().find("<nfeProc"), std::string::npos) << r.xml().substr(0, 80);
      EXPECT_NE(r.xml().find(k.chave), std::string::npos);
    } else {
      EXPECT_EQ(r.xml(), "");
    }
  }

  // A rejected document answers its stored request as it is: bytes that are
  // not UTF-8 cannot go into the reply's string.
  const std::string rejeitada = guardar_com_xml(5103, situacao::rejeitado);
  m.executar_xml("UPDATE doce_xml SET xml_envio_autorizacao = CONCAT(xml_envio_autorizacao, X'FF') WHERE chave = '" +
                 rejeitada + "'");
  resp::RecuperarXml r;
  const auto status = recuperar(cnpj_texto, rejeitada, r);
  EXPECT_EQ(status.error_code(), ::grpc::StatusCode::INTERNAL) << status.error_message();
  EXPECT_EQ(r.xml(), "");
}

gdata::DocumentoEletronicoImportado importado(std::uint32_t n) {
  const auto k = nfe::chave(n);
  const auto bytes = [](const std::string& t) { return std::vector<std::uint8_t>(t.begin(), t.end()); };
  velk::core::v6::result::stack s;
  const auto proc = app::servico::detail::construir_xml_distribuicao_autorizacao(bytes(nfe::nfe_assinada(n)),
                                                                                 bytes(nfe::protocolo(k)), s);
  EXPECT_FALSE(s.failed()) << s.get_message();
  gdata::DocumentoEletronicoImportado d;
  d.set_cnpj(cnpj_texto);
  d.set_chave(k.to_string());
  d.set_modelo(55);
  d.set_serie(1);
  d.set_numero(n);
  d.set_data_emissao("2024-05-07");
  d.set_hora_emissao("10:00:00");
  d.set_tipo_emissao(gdata::TIPOEMISSAO_NORMAL);
  d.set_codigo_numerico(12345678);
  d.set_xml_autorizacao(std::string(proc.begin(), proc.end()));
  return d;
}

// Refused fields leave the whole batch out; then a batch is imported, its
// refused items listed, and the document read back.
TEST_F(xml, importar_xml_then_recuperar) {
  const std::string k1 = nfe::chave(5201).to_string();
  const std::string k2 = nfe::chave(5202).to_string();
  for (const auto& k : {k1, k2}) {
    m.executar("DELETE FROM documento_eletronico WHERE chave = '" + k + "'");
    m.executar_xml("DELETE FROM doce_xml WHERE chave = '" + k + "'");
  }
  using mudar = void (*)(req::ImportarXml&);
  const struct caso {
    const char* nome;
    mudar ajuste;
    const char* mensagem;
  } casos[] = {
      {"tipo de emissão 0",
       [](req::ImportarXml& r) {
         r.mutable_documento_eletronico_importado(1)->set_tipo_emissao(gdata::TIPOEMISSAO_UNKNOWN);
       },
       "Tipo de emissão inválido"},
      {"tipo de emissão 9",
       [](req::ImportarXml& r) {
         r.mutable_documento_eletronico_importado(1)->set_tipo_emissao(static_cast<gdata::TipoEmissao>(9));
       },
       "Tipo de emissão inválido"},
      {"CNPJ do segundo documento",
       [](req::ImportarXml& r) { r.mutable_documento_eletronico_importado(1)->set_cnpj("1"); }, "CNPJ inválido"},
      {"CNPJ e tipo do mesmo documento",
       [](req::ImportarXml& r) {
         r.mutable_documento_eletronico_importado(1)->set_cnpj("1");
         r.mutable_documento_eletronico_importado(1)->set_tipo_emissao(gdata::TIPOEMISSAO_UNKNOWN);
       },
       "CNPJ inválido"},
      {"CNPJ da inutilização", [](req::ImportarXml& r) { r.mutable_inutilizacao_importado(0)->set_cnpj("x"); },
       "CNPJ inválido"},
      {"modelo 300", [](req::ImportarXml& r) { r.mutable_documento_eletronico_importado(1)->set_modelo(300); },
       "Argumento inválido: modelo"},
      {"modelo 56", [](req::ImportarXml& r) { r.mutable_documento_eletronico_importado(0)->set_modelo(56); },
       "Argumento inválido: modelo"},
      {"série 65537", [](req::ImportarXml& r) { r.mutable_documento_eletronico_importado(1)->set_serie(65537); },
       "Argumento inválido: serie"},
      {"NUL no XML de autorização",
       [](req::ImportarXml& r) {
         auto* x = r.mutable_documento_eletronico_importado(1)->mutable_xml_autorizacao();
         x->insert(x->size() / 2, 1, '\0');
       },
       "XML inválido"},
      {"NUL no XML de cancelamento",
       [](req::ImportarXml& r) {
         r.mutable_documento_eletronico_importado(1)->mutable_xml_cancelamento()->set_value(
             std::string("<a>\0</a>", 8));
       },
       "XML inválido"},
      {"NUL no XML da inutilização",
       [](req::ImportarXml& r) { r.mutable_inutilizacao_importado(0)->set_xml(std::string("<a/>\0", 5)); },
       "XML inválido"},
  };
  req::ImportarXml base;
  *base.add_documento_eletronico_importado() = importado(5201);
  *base.add_documento_eletronico_importado() = importado(5202);
  auto* inut = base.add_inutilizacao_importado();
  inut->set_cnpj(cnpj_texto);
  inut->set_xml("<nao-e-inutilizacao/>");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    req::ImportarXml r = base;
    c.ajuste(r);
    resp::ImportarXml out;
    const auto status = importar(r, out);
    EXPECT_EQ(status.error_code(), ::grpc::StatusCode::INVALID_ARGUMENT);
    EXPECT_EQ(status.error_message(), c.mensagem);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM documento_eletronico WHERE chave IN ('" + k1 + "', '" + k2 + "')"), 0u);
  }

  // The second document's XML is not the document's: only it is refused,
  // and the voided range that is no voiding is listed by its fixed key.
  req::ImportarXml r = base;
  r.mutable_documento_eletronico_importado(1)->set_xml_autorizacao("<nfeProc/>");
  resp::ImportarXml out;
  const auto status = importar(r, out);
  ASSERT_TRUE(status.ok()) << status.error_message();
  ASSERT_EQ(out.erros_importacao_documento_size(), 1);
  EXPECT_EQ(out.erros_importacao_documento(0).chave(), k2);
  EXPECT_EQ(out.erros_importacao_documento(0).mensagem(), "Erro ao obter autorização da NFe");
  ASSERT_EQ(out.erros_importacao_inutilizacao_size(), 1);
  EXPECT_EQ(out.erros_importacao_inutilizacao(0).chave(), "numeracao-inutilizacao-nao-identificado");
  EXPECT_EQ(out.erros_importacao_inutilizacao(0).mensagem(), "Formato do XML inválido.");

  resp::RecuperarXml lido;
  const auto sr = recuperar(cnpj_texto, k1, lido);
  ASSERT_TRUE(sr.ok()) << sr.error_message();
  EXPECT_EQ(lido.situacao(), gdata::SITUACAO_AUTORIZADO);
  EXPECT_EQ(lido.xml(), base.documento_eletronico_importado(0).xml_autorizacao());
  resp::RecuperarXml ausente;
  EXPECT_EQ(recuperar(cnpj_texto, k2, ausente).error_code(), ::grpc::StatusCode::NOT_FOUND);
}

// Each refused import is answered with the check it failed, and nothing of
// it is stored; the server here has the official schema package.
TEST_F(xml, each_refused_import_names_the_check_it_failed) {
  const importacao::com_esquemas esquemas;
  constexpr std::uint32_t numero = 5401;
  const std::string k = nfe::chave(numero).to_string();
  for (const auto& c : importacao::recusadas(numero)) {
    SCOPED_TRACE(c.nome);
    req::ImportarXml r;
    auto& d = *r.add_documento_eletronico_importado() = importado(numero);
    d.set_modelo(c.modelo);
    d.set_numero(c.numero);
    d.set_xml_autorizacao(c.xml_autorizacao);
    if (c.xml_cancelamento) d.mutable_xml_cancelamento()->set_value(*c.xml_cancelamento);
    resp::ImportarXml out;
    const auto status = importar(r, out);
    ASSERT_TRUE(status.ok()) << status.error_message();
    ASSERT_EQ(out.erros_importacao_documento_size(), 1);
    EXPECT_EQ(out.erros_importacao_documento(0).chave(), k);
    EXPECT_EQ(out.erros_importacao_documento(0).mensagem(), c.mensagem);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM documento_eletronico WHERE chave = '" + k + "'"), 0u);
  }
}

// A range of emission dates in place of the numbers; the texts are local
// date-times.
void emissao_entre(req::DownloadXml& r, const char* de, const char* ate) {
  r.clear_numero_inicial();
  r.clear_numero_final();
  r.set_tipo_data(req::DownloadXml::TIPODATA_EMISSAO);
  r.mutable_data_inicial()->set_value(de);
  r.mutable_data_final()->set_value(ate);
}

// The filter's refusals end the stream before any message; the dates of a
// range are read as the client wrote them.
TEST_F(xml, download_xml_refusals) {
  guardar_com_xml(5301, situacao::autorizado);
  using mudar = void (*)(req::DownloadXml&);
  const struct caso {
    const char* nome;
    mudar ajuste;
    ::grpc::StatusCode codigo;
    const char* mensagem;
  } casos[] = {
      {"CNPJ antes do formato",
       [](req::DownloadXml& r) {
         r.set_cnpj("1");
         r.set_tipo_compactacao(req::DownloadXml::FORMAT_UNKNOWN);
       },
       ::grpc::StatusCode::INVALID_ARGUMENT, "CNPJ inválido"},
      {"formato", [](req::DownloadXml& r) { r.set_tipo_compactacao(req::DownloadXml::FORMAT_UNKNOWN); },
       ::grpc::StatusCode::INVALID_ARGUMENT, "Formato de compactação inválido"},
      {"formato 5", [](req::DownloadXml& r) { r.set_tipo_compactacao(static_cast<req::DownloadXml::Format>(5)); },
       ::grpc::StatusCode::INVALID_ARGUMENT, "Formato de compactação inválido"},
      {"tipo de data", [](req::DownloadXml& r) { r.set_tipo_data(static_cast<req::DownloadXml::TipoData>(6)); },
       ::grpc::StatusCode::INVALID_ARGUMENT, "Tipo de data do filtro é inválido."},
      {"modelo", [](req::DownloadXml& r) { r.set_modelo(gdata::MODELO_UNKNOWN); }, ::grpc::StatusCode::INVALID_ARGUMENT,
       "Modelo inválido"},
      {"nada selecionado", [](req::DownloadXml& r) { r.set_modelo(gdata::MODELO_NFCE); }, ::grpc::StatusCode::NOT_FOUND,
       "Nenhum XML foi encontrado com o filtro selecionado"},
      {"data de emissão na faixa",
       [](req::DownloadXml& r) { emissao_entre(r, "2024-05-01T09:59:59", "2024-05-01T10:00:00"); },
       ::grpc::StatusCode::OK, nullptr},
      {"data de emissão fora da faixa",
       [](req::DownloadXml& r) { emissao_entre(r, "2024-05-01T10:00:01", "2024-05-01T11:00:00"); },
       ::grpc::StatusCode::NOT_FOUND, "Nenhum XML foi encontrado com o filtro selecionado"},
      {"empresa sem cadastro", [](req::DownloadXml& r) { r.set_cnpj("11444777000161"); }, ::grpc::StatusCode::CANCELLED,
       nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto r = filtro(5301, 5301);
    c.ajuste(r);
    const auto b = baixar(r);
    EXPECT_EQ(b.status.error_code(), c.codigo) << b.status.error_message();
    if (c.mensagem) {
      EXPECT_EQ(b.status.error_message(), c.mensagem);
    }
    EXPECT_EQ(b.pedacos.empty(), c.codigo != ::grpc::StatusCode::OK);
  }
}

// A few hundred documents in every format: the chunks arrive in order and
// libarchive reads every member back; the archive goes from the database to
// the client without a file.
TEST_F(xml, download_xml_every_format) {
  std::vector<std::string> esperados;
  for (std::uint32_t n = 6001; n <= 6300; ++n) {
    const bool cancelado = n % 10 == 0;
    const std::string k = guardar_com_xml(n, cancelado ? situacao::cancelado : situacao::autorizado);
    esperados.push_back(k + "-nfe.xml");
    if (cancelado) esperados.push_back(k + "-caneve.xml");
  }
  std::sort(esperados.begin(), esperados.end());
  for (const auto formato : {req::DownloadXml::FORMAT_CPIO, req::DownloadXml::FORMAT_GNUTAR,
                             req::DownloadXml::FORMAT_SEVEN_ZIP, req::DownloadXml::FORMAT_ZIP}) {
    SCOPED_TRACE(req::DownloadXml::Format_Name(formato));
    auto r = filtro(6001, 6300, formato);
    r.set_tipo_data(req::DownloadXml::TIPODATA_UNSPECIFIED);
    const auto b = baixar(r);
    ASSERT_TRUE(b.status.ok()) << b.status.error_message();
    ASSERT_FALSE(b.pedacos.empty());
    for (std::size_t i = 0; i + 1 < b.pedacos.size(); ++i) EXPECT_EQ(b.pedacos[i].size(), 1'048'576u);
    EXPECT_GT(b.pedacos.back().size(), 0u);
    const std::string arquivo = b.junto();
    std::string erro;
    auto membros = tovra::test::ler_arquivo(arquivo, erro);
    EXPECT_EQ(erro, "");
    std::vector<std::string> nomes;
    for (const auto& mb : membros) {
      nomes.push_back(mb.nome);
      if (mb.nome.find("-nfe.xml") != std::string::npos) {
        EXPECT_EQ(mb.dados.rfind("<nfeProc", 0), 0u) << mb.nome;
      }
    }
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes, esperados);
    if (formato == req::DownloadXml::FORMAT_CPIO) {
      EXPECT_GE(b.pedacos.size(), 2u) << "several chunks";
    }
  }
  EXPECT_FALSE(fs::exists(download())) << "no archive file";
}

// A client that cancels mid-stream: the call's object goes, and the server
// goes on serving downloads, whole.
TEST_F(xml, download_xml_cancelled_mid_stream) {
  for (std::uint32_t n = 6401; n <= 6700; ++n) guardar_com_xml(n, situacao::autorizado);
  {
    auto stub = tovra::grpc::service::Xml::Stub(canal());
    ::grpc::ClientContext ctx;
    auto leitor = stub.DownloadXml(&ctx, filtro(6401, 6700, req::DownloadXml::FORMAT_CPIO));
    resp::DownloadXml m;
    ASSERT_TRUE(leitor->Read(&m));
    EXPECT_EQ(m.xml().size(), 1'048'576u);
    ctx.TryCancel();
    while (leitor->Read(&m)) {
    }
    EXPECT_EQ(leitor->Finish().error_code(), ::grpc::StatusCode::CANCELLED);
  }
  const auto b = baixar(filtro(6401, 6700, req::DownloadXml::FORMAT_CPIO));
  ASSERT_TRUE(b.status.ok()) << b.status.error_message();
  std::string erro;
  EXPECT_EQ(tovra::test::ler_arquivo(b.junto(), erro).size(), 300u);
  EXPECT_EQ(erro, "");
}

// A period of thousands of documents read by the client message by message:
// each message leaves once its entries were read, long before the last
// document is, and the archive is whole: every document and cancellation
// once, in name order, no name twice.
TEST_F(xml, download_xml_of_many_documents_streams_as_it_reads) {
  const auto esperados = historia(100001, 2700, 300);
  auto admin = tovra::test::admin_connection();
  tovra::test::execute(admin.get(), "SET GLOBAL userstat = 1");
  const std::uint64_t antes = linhas_lidas_doce_xml();

  auto stub = tovra::grpc::service::Xml::Stub(canal_estreito());
  ::grpc::ClientContext ctx;
  tovra::test::grpc::prazo(ctx, 300s);
  auto leitor = stub.DownloadXml(&ctx, filtro(100001, 103000));
  resp::DownloadXml m;
  ASSERT_TRUE(leitor->Read(&m));
  const std::uint64_t no_primeiro = linhas_lidas_doce_xml() - antes;
  std::vector<std::string> pedacos{m.xml()};
  while (leitor->Read(&m)) pedacos.push_back(m.xml());
  const auto status = leitor->Finish();
  ASSERT_TRUE(status.ok()) << status.error_message();
  const std::uint64_t total = linhas_lidas_doce_xml() - antes;

  ASSERT_GE(pedacos.size(), 4u) << "an archive of several messages";
  for (std::size_t i = 0; i + 1 < pedacos.size(); ++i) EXPECT_EQ(pedacos[i].size(), 1'048'576u) << i;
  // The cancelled documents' XML is read twice: their authorisation and
  // their cancellation.
  EXPECT_EQ(total, 3300u);
  EXPECT_LT(no_primeiro, total / 4) << "read before the first message: " << no_primeiro << " of " << total;

  std::string arquivo;
  for (const auto& p : pedacos) arquivo += p;
  std::string erro;
  const auto membros = tovra::test::ler_arquivo(arquivo, erro);
  EXPECT_EQ(erro, "");
  std::vector<std::string> nomes;
  for (const auto& mb : membros) {
    nomes.push_back(mb.nome);
    const std::string raiz = mb.nome.find("-caneve") != std::string::npos ? "<procEventoNFe" : "<nfeProc";
    EXPECT_EQ(mb.dados.rfind(raiz, 0), 0u) << mb.nome;
  }
  EXPECT_TRUE(std::is_sorted(nomes.begin(), nomes.end()));
  EXPECT_EQ(std::set<std::string>(nomes.begin(), nomes.end()).size(), nomes.size()) << "no name twice";
  EXPECT_EQ(nomes, esperados);
}

// A client that goes away after the first message: the call's work ends
// with it. The server says how far it read, and the database read no more
// than the first messages' documents.
TEST_F(xml, download_xml_whose_client_leaves_reads_no_further) {
  historia(200001, 3000, 0);
  auto admin = tovra::test::admin_connection();
  tovra::test::execute(admin.get(), "SET GLOBAL userstat = 1");
  velk::core::v6::result::stack s;
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, true, s);
  velk::log::v6::capturing::clear();
  const std::uint64_t antes = linhas_lidas_doce_xml();
  {
    auto stub = tovra::grpc::service::Xml::Stub(canal_estreito());
    ::grpc::ClientContext ctx;
    auto leitor = stub.DownloadXml(&ctx, filtro(200001, 203000));
    resp::DownloadXml m;
    ASSERT_TRUE(leitor->Read(&m));
    ctx.TryCancel();
    while (leitor->Read(&m)) {
    }
    EXPECT_EQ(leitor->Finish().error_code(), ::grpc::StatusCode::CANCELLED);
  }
  // The call's object goes once gRPC hands it the failed event; its line
  // tells of the rows read, and nothing reads after it.
  std::optional<velk::log::v6::record> linha;
  esperar([&] {
    for (const auto& r : velk::log::v6::capturing::get_records())
      if (r.message == "Download de XML interrompido antes do fim") linha = r;
    return linha.has_value();
  });
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, false, s);
  const std::uint64_t lidas = linhas_lidas_doce_xml() - antes;
  EXPECT_GT(lidas, 0u);
  EXPECT_LT(lidas, 1500u) << "doce_xml rows read for a client that left after one message";
  ASSERT_TRUE(linha.has_value()) << "the download said it ended early";
  std::map<std::string, std::string> campos;
  for (const auto& f : linha->fields) campos[f.name] = f.value;
  EXPECT_EQ(campos["CNPJ"], cnpj_texto);
  ASSERT_FALSE(campos["entradas"].empty());
  EXPECT_LE(std::stoull(campos["entradas"]), lidas);
  EXPECT_LT(std::stoull(campos["linhas_lidas"]), 3000u);
  const std::uint64_t depois = linhas_lidas_doce_xml() - antes;
  EXPECT_EQ(depois, lidas) << "no read after the call ended";
}

}  // namespace
}  // namespace tovra::test::cancelamento
