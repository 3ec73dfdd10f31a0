#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "distribuicao_exemplo.h"
#include "repository/entity/email.h"
#include "repository/entity/impressao.h"
#include "servico/base_servico.h"
#include "servico/impressao/impressao.h"

namespace tovra::app::servico {
namespace {

namespace core = velk::core::v6;
namespace entity = tovra::repository::entity;
namespace nfe = tovra::test::nfe;
using core::result::stack;
using situacao = entity::documento_eletronico::situacao;
using tipo_emissao = velk::erp::v10::fiscal::tipo_emissao;
using chave_acesso = velk::erp::v10::erfb::chave_acesso;

// A key of another company (CNPJ 99888777000100), model 55 or 65.
chave_acesso chave_de_outra(std::uint32_t n, const char* modelo = "55") {
  std::string d =
      std::string("352405") + "99888777000100" + modelo + "001" + std::to_string(100000000 + n) + "1" + "00000123";
  d += std::to_string(chave_acesso::calcular_digito(d));
  return chave_acesso::from_string(d).value();
}

class Pedidos : public tovra::test::bases_servico {
 protected:
  Pedidos() : bases_servico("tovra_pedidos") {}

  unsigned contar(const QString& sql) { return consulta(db, sql).toUInt(); }

  std::pair<std::string, int> falha(const stack& p) {
    if (!p.failed()) return {"", 0};
    return {p.get_category().name(), p.get_value()};
  }

  stack email(const std::string& chave, bool carta = false, std::string destinatario = "a@b.com",
              const char* cnpj_texto = "11222333000181") {
    requisicao::enviar_email r;
    r.cnpj = velk::erp::v10::cnpj::from_string(cnpj_texto).value();
    r.chave = chave;
    r.destinatario = std::move(destinatario);
    r.cc = "c@d.com";
    r.anexar_danfe = true;
    r.carta_correcao = carta;
    stack p;
    numa_thread([&] { enviar_email(r, p); });
    return p;
  }

  stack imprimir_(const std::string& chave, core::optional<QString> impressora = {},
                  core::optional<std::uint8_t> copias = {}, bool carta = false) {
    requisicao::imprimir r;
    r.cnpj = cnpj;
    r.chave = QString::fromStdString(chave);
    r.impressora = std::move(impressora);
    r.copias = copias;
    r.carta_correcao = carta;
    stack p;
    numa_thread([&] { imprimir(r, p); });
    return p;
  }
};

// The kind of a queued e-mail by request and stored document; every row is
// new, unsent, priority 9.
TEST_F(Pedidos, EmailKindByDocument) {
  using m = entity::detail::modelo;
  struct caso {
    const char* nome;
    m modelo;
    tipo_emissao tipo;
    situacao sit;
    bool carta;
    unsigned esperado;
  };
  const caso casos[] = {
      {"NF-e normal", m::nfe, tipo_emissao::normal, situacao::autorizado, false, 1},
      {"NFC-e", m::nfce, tipo_emissao::normal, situacao::autorizado, false, 4},
      {"NF-e em FS-DA", m::nfe, tipo_emissao::contingencia_fs_da, situacao::autorizado, false, 3},
      {"NFC-e em FS-DA", m::nfce, tipo_emissao::contingencia_fs_da, situacao::autorizado, false, 3},
      {"carta de correção", m::nfce, tipo_emissao::contingencia_fs_da, situacao::autorizado, true, 2},
      {"cancelado", m::nfe, tipo_emissao::normal, situacao::cancelado, false, 1},
      {"rejeitado", m::nfe, tipo_emissao::normal, situacao::rejeitado, false, 1},
  };
  std::uint32_t n = 10;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto k =
        nfe::chave(++n, c.modelo == m::nfe ? velk::erp::v10::erfb::modelo::nfe : velk::erp::v10::erfb::modelo::nfce);
    auto d = documento(k, c.sit, c.modelo, c.tipo);
    if (c.carta) {
      d.set_protocolo_carta_correcao(135240000000001ULL);
      ASSERT_TRUE(d.salvar(db, s)) << s.get_message();
    }
    for (int vez = 0; vez < 2; ++vez) {
      const auto p = email(k.to_string(), c.carta);
      ASSERT_FALSE(p.failed()) << p.get_message();
    }
    const QString onde = QStringLiteral(" FROM email WHERE chave = '%1'").arg(QString::fromStdString(k.to_string()));
    EXPECT_EQ(contar("SELECT COUNT(*)" + onde +
                     " AND enviado = 0 AND prioridade = 9 AND anexodanfe = 1 AND cc = "
                     "'c@d.com' AND cco = ''"),
              2u);
    EXPECT_EQ(contar("SELECT MIN(tipo_documento)" + onde), c.esperado);
    EXPECT_EQ(contar("SELECT MAX(tipo_documento)" + onde), c.esperado);
  }
}

// Every refusal leaves the queue as it was.
TEST_F(Pedidos, EmailRefusals) {
  const auto k = nfe::chave(30);
  documento(k, situacao::autorizado);
  const auto alheia = chave_de_outra(30);
  documento(alheia, situacao::autorizado);
  // A stored row whose key text is no access key.
  auto d = entity::documento_eletronico(*e, QStringLiteral("123"), entity::detail::modelo::nfe, 1, 1, 1,
                                        tipo_emissao::normal);
  d.set_situacao(situacao::autorizado);
  d.set_data_emissao(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0)));
  ASSERT_TRUE(d.salvar(db, s)) << s.get_message();

  struct caso {
    const char* nome;
    std::string chave, destinatario;
    const char* cnpj;
    std::pair<std::string, int> esperado;
    bool carta = false;
  };
  const caso casos[] = {
      {"empresa desconhecida", k.to_string(), "a@b.com", "11444777000161", {"tovra-app-servico-geral", 1}},
      // As printing refuses it: the document holds no registered letter.
      {"carta de correção sem carta",
       k.to_string(),
       "a@b.com",
       "11222333000181",
       {"tovra-app-servico-impressao", 1},
       true},
      {"documento desconhecido",
       nfe::chave(31).to_string(),
       "a@b.com",
       "11222333000181",
       {"tovra-app-servico-geral", 6}},
      {"documento de outra empresa", alheia.to_string(), "a@b.com", "11222333000181", {"tovra-app-servico-geral", 6}},
      {"texto que não é chave", "123", "a@b.com", "11222333000181", {"velk-core-converter", 2}},
      {"CR LF no destinatário",
       k.to_string(),
       "a@b.com\r\nBcc: todos@x.com",
       "11222333000181",
       {"tovra-app-servico-geral", 8}},
      {"LF no destinatário", k.to_string(), "a@b.com\n", "11222333000181", {"tovra-app-servico-geral", 8}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto p = email(c.chave, c.carta, c.destinatario, c.cnpj);
    EXPECT_EQ(falha(p), c.esperado);
    EXPECT_EQ(p.size(), 1u);
  }
  EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM email")), 0u);
}

TEST_F(Pedidos, PrintJobIsQueuedOncePerKind) {
  const auto k = nfe::chave(40);
  auto d = documento(k, situacao::autorizado);
  const auto fsda = nfe::chave(41);
  documento(fsda, situacao::autorizado, entity::detail::modelo::nfe, tipo_emissao::contingencia_fs_da);
  const QString onde = QStringLiteral(" FROM impressao WHERE chave = '%1'").arg(QString::fromStdString(k.to_string()));
  auto linha = [&](const char* colunas) {
    return consulta(db, QStringLiteral("SELECT CONCAT_WS('|', %1)").arg(QLatin1String(colunas)) + onde +
                            QStringLiteral(" AND tipo_documento = 1"))
        .toString()
        .toStdString();
  };

  EXPECT_FALSE(imprimir_(k.to_string(), QStringLiteral("Caixa 1"), 3).failed());
  EXPECT_EQ(linha("impressora, copias, prioridade, enviou"), "Caixa 1|3|9|0");
  // A job handed out (and one the authorisation queued, priority 10) is
  // queued again: unsent, priority 9, printer kept, copies 1 by default.
  db.exec(QStringLiteral("UPDATE impressao SET enviou = 1, prioridade = 10"), s);
  EXPECT_FALSE(imprimir_(k.to_string()).failed());
  EXPECT_EQ(linha("impressora, copias, prioridade, enviou"), "Caixa 1|1|9|0");
  EXPECT_FALSE(imprimir_(k.to_string(), QString::fromLatin1(""), 0).failed());
  EXPECT_EQ(linha("CONCAT('[', impressora, ']'), copias"), "[]|0");
  EXPECT_EQ(contar("SELECT COUNT(*)" + onde), 1u);

  // The correction letter needs its protocol; then it is a second row.
  const auto sem_carta = imprimir_(k.to_string(), {}, {}, true);
  EXPECT_EQ(falha(sem_carta), (std::pair<std::string, int>{"tovra-app-servico-impressao", 1}));
  EXPECT_EQ(contar("SELECT COUNT(*)" + onde), 1u);
  d.set_protocolo_carta_correcao(135240000000001ULL);
  ASSERT_TRUE(d.salvar(db, s)) << s.get_message();
  EXPECT_FALSE(imprimir_(k.to_string(), {}, {}, true).failed());
  EXPECT_EQ(contar("SELECT COUNT(*)" + onde), 2u);
  EXPECT_EQ(contar("SELECT MAX(tipo_documento)" + onde), 2u);

  EXPECT_FALSE(imprimir_(fsda.to_string()).failed());
  EXPECT_EQ(contar(QStringLiteral("SELECT tipo_documento FROM impressao WHERE chave = '%1'")
                       .arg(QString::fromStdString(fsda.to_string()))),
            3u);

  const auto alheia = chave_de_outra(40);
  documento(alheia, situacao::autorizado);
  EXPECT_EQ(falha(imprimir_(alheia.to_string())), (std::pair<std::string, int>{"tovra-app-servico-geral", 6}));
  EXPECT_EQ(falha(imprimir_(nfe::chave(42).to_string())), (std::pair<std::string, int>{"tovra-app-servico-geral", 6}));
  EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM impressao")), 3u);
}

TEST_F(Pedidos, CompanyList) {
  const auto outra = velk::erp::v10::cnpj::from_string("11444777000161").value();
  struct caso {
    std::vector<velk::erp::v10::cnpj> lista;
    std::size_t tamanho;
    int codigo;
  };
  const caso casos[] = {{{}, 0, 0}, {{cnpj, cnpj}, 2, 0}, {{cnpj, outra, cnpj}, 0, 1}};
  for (const auto& c : casos) {
    stack p;
    const auto r = numa_thread([&] { return recuperar_empresas({c.lista}, p); });
    EXPECT_EQ(r.size(), c.tamanho);
    EXPECT_EQ(p.failed() ? p.get_value() : 0, c.codigo);
    if (c.codigo == 1) {
      EXPECT_EQ(p.get_argument_range()[0].get_value(), "11444777000161");
    }
    for (const auto& emp : r) EXPECT_EQ(emp.get_cnpj(), cnpj);
  }
}

}  // namespace
}  // namespace tovra::app::servico
