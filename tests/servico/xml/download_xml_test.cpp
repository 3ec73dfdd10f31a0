#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/configuracoes.h"
#include "distribuicao_exemplo.h"
#include "ler_arquivo.h"
#include "servico/base_servico.h"
#include "servico/relogio.h"
#include "servico/xml/download.h"
#include "servico/xml/xml.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tovra::app::servico {
namespace {

namespace core = velk::core::v6;
namespace entity = tovra::repository::entity;
namespace nfe = tovra::test::nfe;
namespace fs = std::filesystem;
using core::result::stack;
using situacao = entity::documento_eletronico::situacao;
using velk::archive::v6::filter;
using velk::archive::v6::format;

std::string ler(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class DownloadXml : public tovra::test::bases_servico {
 protected:
  DownloadXml() : bases_servico("tovra_download") {}

  void SetUp() override {
    bases_servico::SetUp();
    detail::definir_diretorio_download(diretorio().string());
    app::definir_download_xml_max_age_data_emissao_in_months({});
    app::definir_download_xml_max_interval_data_emissao_in_days({});
  }
  void TearDown() override {
    app::definir_download_xml_max_age_data_emissao_in_months({});
    app::definir_download_xml_max_interval_data_emissao_in_days({});
  }

  fs::path diretorio() const { return dir / "download"; }

  // A voided range of series 1, 10 to 20, whose stored XML cannot be
  // rebuilt: its entry is empty.
  void inutilizar() {
    db.exec(QStringLiteral("INSERT INTO inutilizacao (ano, modelo, serie, idempresa, numero_nota_inicial, "
                           "numero_nota_final, data_emissao) VALUES (24, 55, 1, %1, 10, 20, '2024-05-10 14:00:00')")
                .arg(e->get_id()),
            s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    xml.exec(QStringLiteral("INSERT INTO doce_inutilizacao_xml (cnpj, ano, modelo, serie, numero_inicial, "
                            "numero_final, xml_envio, xml_resposta) VALUES ('11222333000181', 24, 55, 1, 10, 20, '', "
                            "'')"),
             s);
    ASSERT_FALSE(s.failed()) << s.get_message();
  }

  requisicao::download_xml pedido() {
    requisicao::download_xml r;
    r.cnpj = cnpj;
    r.situacoes = 1 | 2 | 4;
    r.numero_inicial = 1;
    r.numero_final = 100;
    r.formato = format::zip;
    return r;
  }

  resposta::download_xml baixar(const requisicao::download_xml& r, stack& pilha) {
    return numa_thread([&] { return download_xml(r, pilha); });
  }

  tovra::test::temp_dir dir;
};

// Every format: one entry per XML, in key order, named by key, mode 0600,
// the XML bytes as stored; the files are numbered 1, 2, ... and are 0600.
TEST_F(DownloadXml, EveryFormatHoldsTheEntriesInKeyOrder) {
  const std::string a = guardar_com_xml(1, situacao::autorizado);
  const std::string c = guardar_com_xml(2, situacao::cancelado);
  guardar_com_xml(3, situacao::autorizado, velk::erp::v10::erfb::modelo::nfce);
  guardar_com_xml(4, situacao::rejeitado);
  inutilizar();
  const std::vector<std::string> nomes = {
      "11222333000181000000010000000020001"
      "5524-inut.xml",
      a + "-nfe.xml", c + "-caneve.xml", c + "-nfe.xml"};
  struct caso {
    format f;
    std::vector<filter> filtros;
  };
  const caso casos[] = {
      {format::cpio, {}}, {format::gnutar, {filter::gzip}}, {format::seven_zip, {}}, {format::zip, {}}};
  int numero = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(static_cast<int>(c.f));
    auto r = pedido();
    r.formato = c.f;
    r.filtros = c.filtros;
    stack pilha;
    const auto resp = baixar(r, pilha);
    ASSERT_FALSE(pilha.failed()) << pilha.get_message();
    char esperado[32];
    std::snprintf(esperado, sizeof esperado, "tmp_xml%09d", ++numero);
    EXPECT_EQ(resp.caminho_arquivo, (diretorio() / esperado).string());
    struct stat st {};
    ASSERT_EQ(::stat(resp.caminho_arquivo.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    std::string erro;
    auto membros = tovra::test::ler_arquivo(ler(resp.caminho_arquivo), erro);
    EXPECT_EQ(erro, "");
    // 7z orders its members itself (empty ones last); the set is the same.
    if (c.f == format::seven_zip) {
      std::sort(membros.begin(), membros.end(), [](const auto& x, const auto& y) { return x.nome < y.nome; });
    }
    ASSERT_EQ(membros.size(), nomes.size());
    for (std::size_t i = 0; i < nomes.size(); ++i) {
      EXPECT_EQ(membros[i].nome, nomes[i]);
      EXPECT_EQ(membros[i].modo, 0600);
      EXPECT_TRUE(membros[i].regular);
    }
    EXPECT_EQ(membros[0].dados, "");
    EXPECT_EQ(membros[1].dados.rfind("<nfeProc", 0), 0u) << "no XML declaration";
    EXPECT_EQ(nfe::validar(core::byte_array(std::string_view(membros[1].dados)), "procNFe_v4.00.xsd"), "");
    EXPECT_EQ(nfe::validar(core::byte_array(std::string_view(membros[2].dados)), "procEventoNFe_v1.00.xsd"), "");
    if (c.f == format::zip) {
      const auto t = tovra::test::run_process("unzip", {"-t", resp.caminho_arquivo});
      EXPECT_TRUE(t.succeeded()) << t.out << t.err;
    }
  }
}

// The archive in pieces of the size asked for, the last one shorter, each
// asked for on a thread of its own (a download goes on from whichever
// thread serves it); the pieces joined are the whole archive.
TEST_F(DownloadXml, PiecesOfTheSizeAskedForThenTheEnd) {
  std::vector<std::string> nomes;
  for (std::uint32_t n = 1; n <= 30; ++n) {
    const bool cancelado = n % 5 == 0;
    const std::string k = guardar_com_xml(n, cancelado ? situacao::cancelado : situacao::autorizado);
    nomes.push_back(k + "-nfe.xml");
    if (cancelado) nomes.push_back(k + "-caneve.xml");
  }
  inutilizar();
  nomes.push_back(
      "11222333000181000000010000000020001"
      "5524-inut.xml");
  std::sort(nomes.begin(), nomes.end());

  using estado = download_xml_em_curso::estado;
  // The pieces of one download asked for `maximo` bytes at a time.
  auto pedacos = [&](std::size_t maximo) {
    stack pilha;
    auto d = numa_thread([&] { return iniciar_download_xml(pedido(), pilha); });
    EXPECT_TRUE(d) << pilha.get_message();
    std::vector<std::string> out;
    for (int i = 0; d && i < 100000; ++i) {
      std::string pedaco;
      const auto e = numa_thread([&] { return d->ler(pedaco, maximo, pilha); });
      if (e != estado::dados) {
        EXPECT_EQ(e, estado::fim) << pilha.get_message();
        EXPECT_TRUE(pedaco.empty());
        break;
      }
      out.push_back(std::move(pedaco));
    }
    return out;
  };
  const auto inteiro = pedacos(std::size_t{1} << 30);
  ASSERT_EQ(inteiro.size(), 1u);
  const std::size_t total = inteiro[0].size();
  struct caso {
    std::size_t maximo;
    std::vector<std::size_t> tamanhos;
  };
  const caso casos[] = {{total, {total}},
                        {total + 1, {total}},
                        {total - 1, {total - 1, 1}},
                        {total / 2 + 1, {total / 2 + 1, total - (total / 2 + 1)}},
                        {1000, {}}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.maximo);
    const auto lidos = pedacos(c.maximo);
    std::vector<std::size_t> tamanhos;
    std::string junto;
    for (const auto& p : lidos) {
      tamanhos.push_back(p.size());
      junto += p;
    }
    if (!c.tamanhos.empty()) {
      EXPECT_EQ(tamanhos, c.tamanhos);
    } else {
      ASSERT_EQ(tamanhos.size(), (total + 999) / 1000);
      for (std::size_t i = 0; i + 1 < tamanhos.size(); ++i) EXPECT_EQ(tamanhos[i], 1000u);
    }
    std::string erro;
    const auto membros = tovra::test::ler_arquivo(junto, erro);
    EXPECT_EQ(erro, "");
    std::vector<std::string> achados;
    for (const auto& mb : membros) achados.push_back(mb.nome);
    EXPECT_EQ(achados, nomes);
  }
}

// A read that fails part-way fails the download, never ends it as if the
// archive were whole; the failure stays.
TEST_F(DownloadXml, AReadThatFailsPartWayFailsTheDownload) {
  const std::string k = guardar_com_xml(1, situacao::autorizado);
  tovra::test::copiar_documento(db, xml, k, 2, 50);
  stack pilha;
  auto d = numa_thread([&] { return iniciar_download_xml(pedido(), pilha); });
  ASSERT_TRUE(d) << pilha.get_message();
  std::string pedaco;
  ASSERT_EQ(numa_thread([&] { return d->ler(pedaco, 100, pilha); }), download_xml_em_curso::estado::dados);
  xml.exec(QStringLiteral("RENAME TABLE doce_xml TO doce_xml_fora"), s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  download_xml_em_curso::estado e = download_xml_em_curso::estado::dados;
  for (int i = 0; i < 1000 && e == download_xml_em_curso::estado::dados; ++i)
    e = numa_thread([&] { return d->ler(pedaco, 100, pilha); });
  EXPECT_EQ(e, download_xml_em_curso::estado::falha);
  EXPECT_TRUE(pilha.failed());
  pilha.reset();
  EXPECT_EQ(numa_thread([&] { return d->ler(pedaco, 100, pilha); }), download_xml_em_curso::estado::falha);
  xml.exec(QStringLiteral("RENAME TABLE doce_xml_fora TO doce_xml"), s);
  ASSERT_FALSE(s.failed()) << s.get_message();
}

// What selects nothing fails with "nothing found" before the directory is
// touched; the limits fail with their own codes.
TEST_F(DownloadXml, SelectionRulesAndLimits) {
  guardar_com_xml(1, situacao::autorizado);
  inutilizar();
  // 1 June 2024 at 01:30 UTC is still May for the company at -03:00: the age
  // limit counts from the company's month, on any host.
  e->set_fuso_horario(-10800);
  ASSERT_TRUE(e->salvar(db, s)) << s.get_message();
  const relogio::fixo relogio_teste(relogio::instante(
      std::chrono::milliseconds(QDateTime(QDate(2024, 6, 1), QTime(1, 30), Qt::UTC).toMSecsSinceEpoch())));
  const QDate inicio_mes(2024, 5, 1);
  struct caso {
    const char* nome;
    void (*ajustar)(requisicao::download_xml&, const QDate&);
    core::optional<std::uint32_t> idade, intervalo;
    const char* categoria;  // null: success
    int codigo;
  };
  const caso casos[] = {
      {"nenhuma situação",
       [](requisicao::download_xml& r, const QDate&) { r.situacoes = 0; },
       {},
       {},
       "tovra-app-servico-downloadxml",
       1},
      {"sem faixa",
       [](requisicao::download_xml& r, const QDate&) {
         r.numero_inicial.reset();
         r.data_inicial = QDateTime(QDate(2024, 5, 1), QTime(0, 0));
         r.tipo_data_filtro = tipo_data_filtro::emissao;
       },
       {},
       {},
       "tovra-app-servico-downloadxml",
       1},
      {"só inutilizada com data de autorização",
       [](requisicao::download_xml& r, const QDate&) {
         r.situacoes = 4;
         r.tipo_data_filtro = tipo_data_filtro::autorizacao;
       },
       {},
       {},
       "tovra-app-servico-downloadxml",
       1},
      {"NFC-e",
       [](requisicao::download_xml& r, const QDate&) {
         r.situacoes = 1;
         r.modelo = velk::erp::v10::erfb::modelo::nfce;
       },
       {},
       {},
       "tovra-app-servico-downloadxml",
       1},
      {"idade: início há 3 meses",
       [](requisicao::download_xml& r, const QDate& m) {
         r.data_inicial = QDateTime(m.addMonths(-3), QTime(0, 0));
         r.data_final = QDateTime(m, QTime(0, 0));
       },
       3,
       {},
       nullptr,
       0},
      {"idade: último dia de 4 meses atrás",
       [](requisicao::download_xml& r, const QDate& m) {
         r.data_inicial = QDateTime(m.addMonths(-3).addDays(-1), QTime(23, 59, 59));
         r.data_final = QDateTime(m, QTime(0, 0));
       },
       3,
       {},
       "tovra-app-servico-geral",
       15},
      {"intervalo de 31 dias até 23:59:59",
       [](requisicao::download_xml& r, const QDate&) {
         r.data_inicial = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
         r.data_final = QDateTime(QDate(2024, 1, 31), QTime(23, 59, 59));
       },
       {},
       31,
       nullptr,
       0},
      {"intervalo até 1 de fevereiro",
       [](requisicao::download_xml& r, const QDate&) {
         r.data_inicial = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
         r.data_final = QDateTime(QDate(2024, 2, 1), QTime(0, 0));
       },
       {},
       31,
       "tovra-app-servico-geral",
       16},
      {"intervalo 0, fim antes do início",
       [](requisicao::download_xml& r, const QDate&) {
         r.data_inicial = QDateTime(QDate(2024, 1, 2), QTime(0, 0));
         r.data_final = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
       },
       {},
       0,
       nullptr,
       0},
      {"intervalo 0, mesmo instante",
       [](requisicao::download_xml& r, const QDate&) {
         r.data_inicial = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
         r.data_final = r.data_inicial;
       },
       {},
       0,
       "tovra-app-servico-geral",
       16},
      {"uma só data não é limitada",
       [](requisicao::download_xml& r, const QDate&) { r.data_inicial = QDateTime(QDate(2000, 1, 1), QTime(0, 0)); }, 1,
       0, nullptr, 0},
      {"empresa desconhecida",
       [](requisicao::download_xml& r, const QDate&) {
         r.cnpj = velk::erp::v10::cnpj::from_string("11444777000161").value();
         r.data_inicial = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
         r.data_final = r.data_inicial;
       },
       1, 0, "tovra-app-servico-geral", 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    app::definir_download_xml_max_age_data_emissao_in_months(c.idade);
    app::definir_download_xml_max_interval_data_emissao_in_days(c.intervalo);
    auto r = pedido();
    c.ajustar(r, inicio_mes);
    const bool tinha_diretorio = fs::exists(diretorio());
    stack pilha;
    const auto resp = baixar(r, pilha);
    if (c.categoria == nullptr) {
      EXPECT_FALSE(pilha.failed()) << pilha.get_message();
      EXPECT_FALSE(resp.caminho_arquivo.empty());
      continue;
    }
    ASSERT_TRUE(pilha.failed());
    EXPECT_STREQ(pilha.get_category().name(), c.categoria);
    EXPECT_EQ(pilha.get_value(), c.codigo);
    EXPECT_EQ(pilha.size(), 1u);
    EXPECT_TRUE(resp.caminho_arquivo.empty());
    EXPECT_EQ(fs::exists(diretorio()), tinha_diretorio) << "the directory is not touched";
  }
}

// A download directory that is a file, or one others may enter, is refused
// and left as it is; an old file is removed by the next download.
TEST_F(DownloadXml, DirectoryChecksAndHousekeeping) {
  guardar_com_xml(1, situacao::autorizado);
  std::ofstream(diretorio()) << "não é diretório";
  stack pilha;
  auto resp = baixar(pedido(), pilha);
  ASSERT_TRUE(pilha.failed());
  EXPECT_STREQ(pilha.get_category().name(), "tovra-app-geral");
  EXPECT_EQ(pilha.get_value(), 1);
  EXPECT_EQ(pilha.get_argument_range()[1].get_value(), "Não foi possível criar o diretório de download");
  EXPECT_EQ(ler(diretorio().string()), "não é diretório");

  fs::remove(diretorio());
  fs::create_directory(diretorio());
  fs::permissions(diretorio(), fs::perms::owner_all | fs::perms::others_exec);
  pilha.reset();
  resp = baixar(pedido(), pilha);
  EXPECT_TRUE(pilha.failed());

  fs::permissions(diretorio(), fs::perms::owner_all);
  std::ofstream(diretorio() / "tmp_xml000000001") << "velho";
  std::ofstream(diretorio() / "tmp_xml000000002") << "novo";
  const auto velho = fs::file_time_type::clock::now() - std::chrono::hours(2);
  fs::last_write_time(diretorio() / "tmp_xml000000001", velho);
  pilha.reset();
  resp = baixar(pedido(), pilha);
  ASSERT_FALSE(pilha.failed()) << pilha.get_message();
  EXPECT_EQ(resp.caminho_arquivo, (diretorio() / "tmp_xml000000001").string());  // its number is free again
  EXPECT_NE(ler(resp.caminho_arquivo), "velho");
  EXPECT_EQ(ler((diretorio() / "tmp_xml000000002").string()), "novo");
}

// Downloads at once each get a file of their own, whole.
TEST_F(DownloadXml, ConcurrentDownloadsGetTheirOwnFiles) {
  guardar_com_xml(1, situacao::autorizado);
  guardar_com_xml(2, situacao::cancelado);
  constexpr int n = 4;
  resposta::download_xml respostas[n];
  stack pilhas[n];
  std::vector<std::thread> t;
  for (int i = 0; i < n; ++i) t.emplace_back([&, i] { respostas[i] = download_xml(pedido(), pilhas[i]); });
  for (auto& x : t) x.join();
  std::set<std::string> caminhos;
  for (int i = 0; i < n; ++i) {
    ASSERT_FALSE(pilhas[i].failed()) << pilhas[i].get_message();
    caminhos.insert(respostas[i].caminho_arquivo);
    std::string erro;
    EXPECT_EQ(tovra::test::ler_arquivo(ler(respostas[i].caminho_arquivo), erro).size(), 3u);
    EXPECT_EQ(erro, "");
  }
  EXPECT_EQ(caminhos.size(), static_cast<std::size_t>(n));
}

}  // namespace
}  // namespace tovra::app::servico
