#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/diretorios.h"
#include "db/connections.h"
#include "distribuicao_exemplo.h"
#include "kanten/processo/xml/importacao_exemplo.h"
#include "kanten/processo/mundo.h"
#include "kanten/processo/xml/envio_arquivo.h"
#include "kanten/processo/xml/xml.h"
#include "ler_arquivo.h"
#include "servico/documento_com_xml.h"
#include "servico/xml/importacoes_recusadas.h"
#include "support/mariadb.h"
#include "support/temp_dir.h"
#include "velk/core/result.h"
#include "velk/log/backend.h"
#include "velk/log/capturing.h"

namespace tovra::test::kanten {
namespace {

namespace fs = std::filesystem;
namespace processo = tovra::app::kanten::processo;
nk::request::download_xml pedido_download(std::uint8_t compactacao, std::uint16_t situacoes = 1) {
  nk::request::download_xml r;
  r.cnpj = velk::erp::v10::cnpj::from_string("11222333000181").value();
  r.modelo = 0;
  r.tipo_data = 0;
  r.data_inicial = QDateTime(QDate(2024, 5, 1), QTime(0, 0, 0), Qt::UTC);
  r.data_final = QDateTime(QDate(2024, 5, 31), QTime(23, 59, 59), Qt::UTC);
  r.situacoes = situacoes;
  r.tipo_compactacao = compactacao;
  return r;
}

class xml_kanten : public testing::Test {
 protected:
  // Three documents imported once for the whole program, through kanten.
  static void SetUpTestSuite() { importar({701, 702, 703}); }

  mundo& m = mundo::obter();
};

TEST_F(xml_kanten, importacao_com_falhas_por_item_e_filtro_utf8) {
  velk::core::v6::result::stack s;
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, true, s);
  velk::log::v6::capturing::clear();
  nk::request::importar_xml r;
  // An invalid UTF-8 sequence outside the signed element: filtered, logged and imported.
  r.documento_eletronico_importado.push_back(documento(711, 55, "<!-- \xC3\x28 -->"));
  r.documento_eletronico_importado.push_back(documento(712, 57));
  r.documento_eletronico_importado.push_back(documento(713));
  const auto chave_invalida = r.documento_eletronico_importado[1].chave.toStdString();
  auto cliente = m.conectar(versao_mais_nova);
  const auto resposta = trocar(cliente, nk::message(r), versao_mais_nova);
  ASSERT_TRUE(resposta && resposta->como<86>()) << (resposta ? resposta->tipo : 0);
  const auto& erros = resposta->como<86>()->erros_importacao_documento;
  ASSERT_EQ(erros.size(), 1u);
  EXPECT_EQ(erros[0].chave, chave_invalida);
  EXPECT_FALSE(erros[0].mensagem.empty());
  EXPECT_TRUE(resposta->como<86>()->erros_importacao_inutilizacao.empty());
  std::size_t avisos = 0;
  for (const auto& linha : velk::log::v6::capturing::get_records()) {
    if (linha.message != "Erro ao filtrar encoding UTF-8 XML de autorização") continue;
    ++avisos;
    bool com_chave = false;
    for (const auto& f : linha.fields) com_chave |= f.name == "chave" && f.value == nfe::chave(711).to_string();
    EXPECT_TRUE(com_chave);
  }
  EXPECT_EQ(avisos, 1u);
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, false, s);
  EXPECT_EQ(m.servicos()
                .consultar(QStringLiteral("SELECT COUNT(*) FROM documento_eletronico WHERE chave IN ('%1', '%2')")
                               .arg(QString::fromStdString(nfe::chave(711).to_string()),
                                    QString::fromStdString(nfe::chave(713).to_string())))
                .toInt(),
            2);

  // Up to version 19: one status byte and the first failure's text; 1 and an empty text when all were imported.
  auto c = m.conectar(19);
  nk::request::importar_xml antigo;
  antigo.documento_eletronico_importado.push_back(documento(714, 57));
  const auto falha = trocar(c, nk::message(antigo), 19);
  ASSERT_TRUE(falha);
  EXPECT_EQ(falha->tipo, 61);
  ASSERT_TRUE(status_e_texto(*falha));
  EXPECT_EQ(status_e_texto(*falha)->first, 3);
  EXPECT_FALSE(status_e_texto(*falha)->second.empty());
  esperar_status(trocar(c, nk::message(nk::request::importar_xml{}), 19), 61, 1, "");
}

// Each refused import is answered with the check it failed: in the lists,
// and up to version 19 as the one text; the server here has the official
// schema package.
TEST_F(xml_kanten, cada_importacao_recusada_diz_a_verificacao_que_falhou) {
  const importacao::com_esquemas esquemas;
  constexpr std::uint32_t numero = 721;
  for (const auto versao : {versao_mais_nova, std::uint16_t{19}}) {
    auto c = m.conectar(versao);
    for (const auto& caso : importacao::recusadas(numero)) {
      SCOPED_TRACE(std::string(caso.nome) + " @" + std::to_string(versao));
      auto d = documento(numero, caso.modelo);
      d.numero = caso.numero;
      d.xml_autorizacao = bv(caso.xml_autorizacao);
      if (caso.xml_cancelamento) d.xml_cancelamento = bv(*caso.xml_cancelamento);
      nk::request::importar_xml r;
      r.documento_eletronico_importado.push_back(std::move(d));
      const auto resposta = trocar(c, nk::message(r), versao);
      ASSERT_TRUE(resposta);
      if (versao == 19) {
        esperar_status(resposta, 61, 3, caso.mensagem);
        continue;
      }
      ASSERT_TRUE(resposta->como<86>()) << resposta->tipo;
      const auto& erros = resposta->como<86>()->erros_importacao_documento;
      ASSERT_EQ(erros.size(), 1u);
      EXPECT_EQ(erros[0].chave, nfe::chave(numero).to_string());
      EXPECT_EQ(erros[0].mensagem, caso.mensagem);
    }
  }
  EXPECT_EQ(m.servicos()
                .consultar(QStringLiteral("SELECT COUNT(*) FROM documento_eletronico WHERE chave = '%1'")
                               .arg(QString::fromStdString(nfe::chave(numero).to_string())))
                .toInt(),
            0);
}

TEST_F(xml_kanten, xml_recuperado_em_cada_versao) {
  const auto chave = nfe::chave(701);
  const auto desconhecida = nfe::chave(799);
  const auto empresa = m.servicos().cnpj;
  for (const auto versao : versoes_de_teste()) {
    SCOPED_TRACE(versao);
    auto c = m.conectar(versao);
    const auto r = trocar(c, nk::message(nk::request::recuperar_xml{empresa, chave}), versao);
    ASSERT_TRUE(r && r->como<99>()) << (r ? r->tipo : 0);
    EXPECT_EQ(r->como<99>()->chave, chave);
    EXPECT_EQ(r->como<99>()->situacao, nk::data::situacao_documento::autorizado);
    EXPECT_EQ(r->corpo.back(), '\x04');
    const std::string xml(r->como<99>()->xml.begin(), r->como<99>()->xml.end());
    EXPECT_NE(xml.find("nfeProc"), std::string::npos);
    EXPECT_EQ(nfe::verificar_assinaturas(velk::core::v6::byte_array(xml)), "");

    const auto falha = trocar(c, nk::message(nk::request::recuperar_xml{empresa, desconhecida}), versao);
    ASSERT_TRUE(falha);
    if (indice_de(versao) >= 23) {
      ASSERT_EQ(falha->tipo, 87);
    } else {
      ASSERT_EQ(falha->tipo, 56);
      ASSERT_TRUE(status_e_texto(*falha));
      EXPECT_EQ(status_e_texto(*falha)->first, 3);
      EXPECT_FALSE(status_e_texto(*falha)->second.empty());
    }
  }
}

TEST_F(xml_kanten, download_em_zip_e_tar_lido_de_volta) {
  std::set<std::string> esperados;
  for (std::uint32_t n : {701u, 702u, 703u}) esperados.insert(nfe::chave(n).to_string());
  for (const auto versao : {versao_mais_antiga, versao_sem_lista, versao_mais_nova}) {
    for (const std::uint8_t compactacao : {std::uint8_t{1}, std::uint8_t{3}}) {
      SCOPED_TRACE(std::to_string(versao) + (compactacao == 1 ? " tar" : " zip"));
      auto c = m.conectar(versao);
      const auto r = trocar(c, nk::message(pedido_download(compactacao)), versao);
      ASSERT_TRUE(r && r->como<81>()) << (r ? r->tipo : 0);
      const auto& arquivo = r->como<81>()->xml;
      // gzip for GNU tar (1F 8B), a zip local header otherwise.
      ASSERT_GT(arquivo.size(), 4u);
      if (compactacao == 1) {
        EXPECT_EQ(arquivo.to_string().substr(0, 2), "\x1F\x8B");
      } else {
        EXPECT_EQ(arquivo.to_string().substr(0, 2), "PK");
      }
      std::string erro;
      const auto membros = ler_arquivo(arquivo.to_string(), erro);
      EXPECT_EQ(erro, "");
      std::set<std::string> achados;
      for (const auto& membro : membros) {
        EXPECT_NE(membro.dados.find("nfeProc"), std::string::npos) << membro.nome;
        for (const auto& k : esperados)
          if (membro.nome.find(k) != std::string::npos) achados.insert(k);
      }
      EXPECT_EQ(achados, esperados);
    }
  }
  // The archives stay in the data directory's own download folder, private
  // to this user, never at a name in /tmp that another user could take.
  const fs::path pasta = fs::path(app::obter_diretorios().dados) / "download_xml";
  struct stat info {};
  ASSERT_EQ(::lstat(pasta.c_str(), &info), 0) << pasta;
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, ::geteuid());
  EXPECT_TRUE(fs::exists(pasta / "tmp_xml000000001"));
}

TEST_F(xml_kanten, download_sem_resultado_em_cada_versao) {
  const std::string nada = "Nenhum XML foi encontrado com o filtro selecionado";
  for (const auto versao : versoes_de_teste()) {
    SCOPED_TRACE(versao);
    auto c = m.conectar(versao);
    // Denied documents only: none was imported.
    const auto r = trocar(c, nk::message(pedido_download(3, 8)), versao);
    if (indice_de(versao) >= 23)
      esperar_lista(r, nada, {{nada, {}}});
    else
      esperar_status(r, 38, 5, nada);
  }
}

// A download of thousands of documents goes out whole as one answer read
// from its file; one whose client closes the connection while the archive
// is written reads no further: the server says so with how far it got.
TEST_F(xml_kanten, download_de_muitos_documentos_inteiro_ou_parado_quando_o_cliente_sai) {
  TOVRA::Sql::Error erro_sql;
  auto& principal = app::database::obter_conexao_principal(erro_sql);
  auto& base_xml = app::database::obter_conexao_xml(erro_sql);
  ASSERT_FALSE(erro_sql.hasError());
  velk::core::v6::result::stack s;
  const auto modelo = velk::erp::v10::erfb::modelo::nfe;
  const std::string base = guardar_com_xml(principal, base_xml, m.servicos().empresa(), 300000,
                                           repository::entity::documento_eletronico::situacao::autorizado, modelo, s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  std::set<std::string> esperados{base};
  for (std::uint32_t n : {701u, 702u, 703u}) esperados.insert(nfe::chave(n).to_string());
  for (const auto& k : copiar_documento(principal, base_xml, base, 300001, 3000)) esperados.insert(k);

  auto c = m.conectar(versao_mais_nova);
  const auto r = trocar(c, nk::message(pedido_download(3)), versao_mais_nova, std::chrono::seconds(120));
  ASSERT_TRUE(r && r->como<81>()) << (r ? r->tipo : 0);
  std::string erro;
  const auto membros = ler_arquivo(r->como<81>()->xml.to_string(), erro);
  EXPECT_EQ(erro, "");
  std::set<std::string> achados;
  for (const auto& membro : membros) achados.insert(membro.nome.substr(0, 44));
  EXPECT_EQ(membros.size(), esperados.size()) << "no name twice";
  EXPECT_EQ(achados, esperados);

  // The rows the database server reads from this world's doce_xml, one per
  // document, from its own per-table counters.
  auto admin = admin_connection();
  execute(admin.get(), "SET GLOBAL userstat = 1");
  auto lidas_doce_xml = [&] {
    const std::string v =
        query_value(admin.get(), "SELECT ROWS_READ FROM information_schema.TABLE_STATISTICS WHERE TABLE_SCHEMA = '" +
                                     m.servicos().base_xml().name() + "' AND TABLE_NAME = 'doce_xml'");
    return v.empty() ? std::uint64_t{0} : std::stoull(v);
  };
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, true, s);
  velk::log::v6::capturing::clear();
  const std::uint64_t antes = lidas_doce_xml();
  // The line of a download's message once it is written.
  auto linha_de = [](const char* mensagem, std::chrono::milliseconds passo) {
    std::optional<velk::log::v6::record> linha;
    for (int i = 0; i < 20000 / passo.count() && !linha; ++i) {
      for (const auto& registro : velk::log::v6::capturing::get_records())
        if (registro.message == mensagem) linha = registro;
      if (!linha) std::this_thread::sleep_for(passo);
    }
    return linha;
  };
  {
    // Closed once the server works on the download: a client gone before
    // its request was taken gets no download at all.
    auto saindo = m.conectar(versao_mais_nova);
    ASSERT_TRUE(saindo.enviar(pedido(nk::message(pedido_download(3)), versao_mais_nova)));
    ASSERT_TRUE(linha_de("Iniciando serviço de download de XML", std::chrono::milliseconds(1)));
  }
  const auto linha = linha_de("Download de XML interrompido antes do fim", std::chrono::milliseconds(20));
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, false, s);
  const std::uint64_t lidas = lidas_doce_xml() - antes;
  EXPECT_LT(lidas, 1000u) << "doce_xml rows read for a client that left at once";
  ASSERT_TRUE(linha.has_value()) << "the download said it ended early";
  std::map<std::string, std::string> campos;
  for (const auto& f : linha->fields) campos[f.name] = f.value;
  ASSERT_FALSE(campos["linhas_lidas"].empty());
  EXPECT_LT(std::stoull(campos["linhas_lidas"]), 1000u) << "keys read for a client that left at once";
  EXPECT_LE(std::stoull(campos["entradas"]), lidas);
  EXPECT_EQ(lidas_doce_xml() - antes, lidas) << "no read after the work ended";
}

// The archive is opened for its answer only when one answer can carry it,
// and is refused without reading it otherwise.
TEST(arquivo_download, aberto_com_seu_tamanho_ou_recusado_sem_leitura) {
  temp_dir d{"tovra-kanten-download"};
  const auto pequeno = d / "pequeno";
  std::ofstream(pequeno, std::ios::binary) << std::string("0123456789");
  auto aberto = processo::detail::abrir_arquivo_download(velk::io::v6::path(pequeno.string()), 10);
  ASSERT_TRUE(aberto.has_value());
  EXPECT_EQ(aberto.value().tamanho, 10u);
  auto lido = aberto.value().arquivo.read();
  ASSERT_TRUE(lido.has_value());
  EXPECT_EQ(lido.value().to_string(), "0123456789");
  auto recusado = processo::detail::abrir_arquivo_download(velk::io::v6::path(pequeno.string()), 9);
  ASSERT_FALSE(recusado.has_value());
  EXPECT_NE(recusado.get_error().get_message().find("10 bytes"), std::string::npos)
      << recusado.get_error().get_message();

  // One byte more than a message carries, without the bytes on disk.
  const auto enorme = d / "enorme";
  std::ofstream(enorme, std::ios::binary).close();
  ASSERT_EQ(::truncate(enorme.c_str(), static_cast<off_t>(processo::detail::maior_arquivo_download + 1)), 0);
  auto grande = processo::detail::abrir_arquivo_download(velk::io::v6::path(enorme.string()),
                                                         processo::detail::maior_arquivo_download);
  ASSERT_FALSE(grande.has_value());
  EXPECT_NE(grande.get_error().get_message().find("restrinja o filtro"), std::string::npos);

  EXPECT_FALSE(processo::detail::abrir_arquivo_download(velk::io::v6::path((d / "ausente").string()),
                                                        processo::detail::maior_arquivo_download)
                   .has_value());
}

}  // namespace
}  // namespace tovra::test::kanten
