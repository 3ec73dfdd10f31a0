#include <gtest/gtest.h>

#include <QDateTime>

#include <string>

#include "app/configuracoes.h"
#include "kanten/processo/mundo.h"
#include "support/certificates.h"
#include "velk/core/result.h"
#include "velk/log/backend.h"
#include "velk/log/capturing.h"

namespace tovra::test::kanten {
namespace {

using velk::erp::v10::cnpj;
using itens_lista = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

const std::string nao_cadastrada = "A empresa não está cadastrada no servidor";

cnpj de(const std::string& texto) { return cnpj::from_string(texto).value(); }

nk::request::instalacao pedido_instalacao(const std::string& texto, const certificates::certificate& c,
                                          bool com_email) {
  nk::request::instalacao r;
  r.cnpj = de(texto);
  r.razao_social = QStringLiteral("EMPRESA KANTEN LTDA");
  r.uf = QStringLiteral("SP");
  r.fuso = -10800;
  r.nome_certificado = QStringLiteral("qualquer texto");
  r.senha_certificado = QStringLiteral("1234");
  r.certificado.assign(c.pkcs12.begin(), c.pkcs12.end());
  r.codigo_grupo = 77;
  r.nome_grupo = QStringLiteral("GRUPO KANTEN");
  r.token = QStringLiteral("token");
  if (com_email) r.email = QStringLiteral("fiscal@empresa.com.br");
  return r;
}

certificates::certificate certificado(const std::string& texto, long validade = 365 * 86400) {
  certificates::options o;
  o.cnpj = texto;
  o.common_name = "EMPRESA KANTEN LTDA:" + texto;
  o.not_after_seconds = validade;
  return certificates::make(o);
}

class empresa_kanten : public testing::Test {
 protected:
  void TearDown() override { app::definir_obter_certificado_habilitado(false); }

  // Registers a new company over kanten on the newest version.
  std::string cadastrar(std::uint64_t base) {
    const auto texto = cnpj_valido(base);
    auto c = m.conectar(versao_mais_nova);
    esperar_status(trocar(c, nk::message(pedido_instalacao(texto, certificado(texto), true)), versao_mais_nova), 34, 1,
                   "");
    return texto;
  }

  nk::response::consultar_configuracoes_empresa configuracoes(const std::string& texto) {
    auto c = m.conectar(versao_mais_nova);
    const auto r = trocar(c, nk::message(nk::request::consultar_configuracoes_empresa{de(texto)}), versao_mais_nova);
    EXPECT_TRUE(r && r->como<70>()) << (r ? r->tipo : 0);
    return r && r->como<70>() ? *r->como<70>() : nk::response::consultar_configuracoes_empresa{};
  }

  QVariant coluna(const std::string& coluna_sql, const std::string& texto) {
    return m.servicos().consultar(QString::fromStdString(
        "SELECT " + coluna_sql + " FROM empresa e JOIN configuracao c ON c.idempresa = e.id WHERE e.cnpj = '" + texto +
        "'"));
  }

  mundo& m = mundo::obter();
};

TEST_F(empresa_kanten, cadastro_em_cada_versao_e_cadastro_repetido) {
  std::uint64_t base = 330000000001;
  for (const auto versao : versoes_de_teste()) {
    SCOPED_TRACE(versao);
    const auto texto = cnpj_valido(base++);
    // Version 1 carries no e-mail field; the others send one.
    const auto pedido = pedido_instalacao(texto, certificado(texto), versao > 1);
    auto c = m.conectar(versao);
    esperar_status(trocar(c, nk::message(pedido), versao), 34, 1, "");
    EXPECT_EQ(coluna("c.fuso_horario", texto).toInt(), -10800);
    EXPECT_EQ(coluna("e.email", texto).toString().toStdString(), versao > 1 ? "fiscal@empresa.com.br" : "");

    const auto de_novo = trocar(c, nk::message(pedido), versao);
    if (indice_de(versao) >= 23)
      esperar_lista(de_novo, "A empresa já está cadastrada", {{"A empresa já está cadastrada", {{"cnpj", texto}}}});
    else
      esperar_status(de_novo, 34, 9, "A empresa já está cadastrada");
  }
}

TEST_F(empresa_kanten, configuracoes_alteradas_e_lidas_de_volta) {
  const auto texto = cadastrar(330000000101);
  const auto v = versao_mais_nova;
  auto c = m.conectar(v);

  // A new company has layout 4.00, which is never taken back to 3.10.
  nk::request::alterar_configuracoes_gerais gerais{de(texto), 0, -7200};
  esperar_status(trocar(c, nk::message(gerais), v), 8, 1, "");
  auto lidas = configuracoes(texto);
  EXPECT_EQ(lidas.fuso_horario, -7200);
  EXPECT_EQ(lidas.versao_documento, velk::erp::v10::erfb::nfe::versao::v4_00);
  auto layout = trocar(c, nk::message(nk::request::obter_versao_layout{de(texto)}), v);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->tipo, 84);
  EXPECT_EQ(layout->corpo, std::string(1, '\x02'));

  // A company stored with 3.10 reads as the byte 1, and moves to 4.00 when asked.
  m.servicos().executar(
      "UPDATE configuracao c JOIN empresa e ON e.id = c.idempresa SET c.versao_documento = 1 "
      "WHERE e.cnpj = '" +
      texto + "'");
  layout = trocar(c, nk::message(nk::request::obter_versao_layout{de(texto)}), v);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->corpo, std::string(1, '\x01'));
  EXPECT_EQ(configuracoes(texto).versao_documento, velk::erp::v10::erfb::nfe::versao::v3_10);
  gerais.versao_documento = 1;
  gerais.fuso = -10800;
  esperar_status(trocar(c, nk::message(gerais), v), 8, 1, "");
  EXPECT_EQ(configuracoes(texto).fuso_horario, -10800);
  layout = trocar(c, nk::message(nk::request::obter_versao_layout{de(texto)}), v);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->corpo, std::string(1, '\x02'));

  // The request's mode (wire byte minus 1) follows its own order: 4 is FS-IA, 1 is SCAN.
  using velk::erp::v10::fiscal::tipo_emissao;
  for (const auto& [modo, esperado] : {std::pair{std::uint8_t{4}, tipo_emissao::contingencia_fs_ia},
                                       std::pair{std::uint8_t{1}, tipo_emissao::contingencia_scan},
                                       std::pair{std::uint8_t{3}, tipo_emissao::contingencia_fs_da},
                                       std::pair{std::uint8_t{0}, tipo_emissao::normal}}) {
    esperar_status(trocar(c, nk::message(nk::request::alterar_modo_emissao{de(texto), modo}), v), 6, 1, "");
    EXPECT_EQ(configuracoes(texto).modo_emissao, esperado) << int(modo);
  }

  esperar_status(trocar(c, nk::message(nk::request::mudar_ambiente{de(texto), 1}), v), 12, 1,
                 "Ambiente alterado para produção");
  EXPECT_EQ(configuracoes(texto).ambiente, velk::erp::v10::erfb::ambiente::producao);
  esperar_status(trocar(c, nk::message(nk::request::mudar_ambiente{de(texto), 0}), v), 12, 1,
                 "Ambiente alterado para homologação");
  EXPECT_EQ(configuracoes(texto).ambiente, velk::erp::v10::erfb::ambiente::homologacao);
}

TEST_F(empresa_kanten, alteracoes_e_consultas_em_cada_versao) {
  const auto texto = cadastrar(330000000151);
  const auto x = de(texto);
  for (const auto versao : versoes_de_teste()) {
    SCOPED_TRACE(versao);
    auto c = m.conectar(versao);
    const std::int16_t fuso = static_cast<std::int16_t>(-3600 * (versao % 5));
    esperar_status(trocar(c, nk::message(nk::request::alterar_configuracoes_gerais{x, 1, fuso}), versao), 8, 1, "");
    esperar_status(trocar(c, nk::message(nk::request::alterar_modo_emissao{x, 5}), versao), 6, 1, "");
    esperar_status(trocar(c, nk::message(nk::request::mudar_ambiente{x, 1}), versao), 12, 1,
                   "Ambiente alterado para produção");
    esperar_status(
        trocar(c, nk::message(nk::request::alterar_informacoes_empresa{x, {}, QStringLiteral("NOME"), {}}), versao), 63,
        1, "");
    const auto lidas = trocar(c, nk::message(nk::request::consultar_configuracoes_empresa{x}), versao);
    ASSERT_TRUE(lidas && lidas->como<70>()) << (lidas ? lidas->tipo : 0);
    EXPECT_EQ(lidas->como<70>()->fuso_horario, fuso);
    EXPECT_EQ(lidas->como<70>()->modo_emissao, velk::erp::v10::fiscal::tipo_emissao::contingencia_svc_an);
    EXPECT_EQ(lidas->como<70>()->ambiente, velk::erp::v10::erfb::ambiente::producao);
    const auto layout = trocar(c, nk::message(nk::request::obter_versao_layout{x}), versao);
    ASSERT_TRUE(layout && layout->como<94>()) << (layout ? layout->tipo : 0);
    EXPECT_EQ(layout->como<94>()->versao, velk::erp::v10::erfb::nfe::versao::v4_00);
  }
}

TEST_F(empresa_kanten, informacoes_da_empresa_com_e_sem_uf) {
  const auto texto = cadastrar(330000000201);
  nk::request::alterar_informacoes_empresa info;
  info.cnpj = de(texto);
  info.razao_social = QStringLiteral("NOVO NOME SA");
  info.email = QStringLiteral("novo@empresa.com.br");
  info.uf = QStringLiteral("RJ");
  {
    // Version 16 carries no state: the stored one stays.
    auto c = m.conectar(16);
    esperar_status(trocar(c, nk::message(info), 16), 63, 1, "");
    EXPECT_EQ(coluna("e.uf", texto).toString().toStdString(), "SP");
    EXPECT_EQ(coluna("e.razao_social", texto).toString().toStdString(), "NOVO NOME SA");
  }
  auto c = m.conectar(17);
  info.uf = QStringLiteral("XX");
  esperar_status(trocar(c, nk::message(info), 17), 63, 1, "");
  EXPECT_EQ(coluna("e.uf", texto).toString().toStdString(), "SP");
  info.uf = QStringLiteral("RJ");
  esperar_status(trocar(c, nk::message(info), 17), 63, 1, "");
  EXPECT_EQ(coluna("e.uf", texto).toString().toStdString(), "RJ");
}

TEST_F(empresa_kanten, empresa_nao_cadastrada_em_cada_versao) {
  app::definir_obter_certificado_habilitado(true);
  const auto texto = cnpj_valido(339999999901);
  const auto x = de(texto);
  struct caso {
    const char* nome;
    nk::message pedido;
    std::uint16_t tipo;
    // The status byte; -1 for an answer without status, whose body is given.
    int byte_status;
    std::string corpo;
  };
  const caso casos[] = {
      {"configuracoes gerais", nk::message(nk::request::alterar_configuracoes_gerais{x, 1, -10800}), 8, 4, {}},
      {"informacoes", nk::message(nk::request::alterar_informacoes_empresa{x, {}, QStringLiteral("N"), {}}), 63, 4, {}},
      {"modo de emissao", nk::message(nk::request::alterar_modo_emissao{x, 2}), 6, 4, {}},
      {"certificado",
       nk::message(nk::request::atualizar_certificado{x, {}, QStringLiteral("1234"), {1, 2, 3}}),
       51,
       6,
       {}},
      {"ambiente", nk::message(nk::request::mudar_ambiente{x, 1}), 12, 4, {}},
      {"standby", nk::message(nk::request::configurar_standby{x, 5}), 73, 4, {}},
      {"versao do layout", nk::message(nk::request::obter_versao_layout{x}), 83, 3, {}},
      {"vencimento", nk::message(nk::request::consultar_vencimento_certificado{x}), 45, 3, {}},
      // Without status: the offset 0 and every enumeration as the byte 0.
      {"configuracoes", nk::message(nk::request::consultar_configuracoes_empresa{x}), 97, -1, std::string(7, '\0')},
      {"obter certificado", nk::message(nk::request::obter_certificado{x}), 101, -1, std::string(8, '\0')},
  };
  for (const auto& k : casos) {
    for (const auto versao : versoes_de_teste()) {
      SCOPED_TRACE(std::string(k.nome) + " v" + std::to_string(versao));
      auto c = m.conectar(versao);
      const auto r = trocar(c, k.pedido, versao);
      if (indice_de(versao) >= 23) {
        esperar_lista(r, nao_cadastrada, {{nao_cadastrada, {{"cnpj", texto}}}});
      } else if (k.byte_status < 0) {
        ASSERT_TRUE(r);
        EXPECT_EQ(r->tipo, k.tipo);
        EXPECT_EQ(r->corpo, k.corpo);
      } else {
        esperar_status(r, k.tipo, k.byte_status, nao_cadastrada);
      }
      // The connection goes on serving.
      const auto versao_lida = trocar(c, nk::message(nk::request::obter_versao{}), versao);
      ASSERT_TRUE(versao_lida);
      EXPECT_EQ(versao_lida->tipo, 86);
    }
  }
}

TEST_F(empresa_kanten, certificado_trocado_vencimento_e_obtencao) {
  const auto texto = cadastrar(330000000301);
  const auto vencido = certificado(texto, -3600);
  nk::request::atualizar_certificado troca{de(texto), QStringLiteral("ignorado"), QStringLiteral("1234"),
                                           std::vector<std::uint8_t>(vencido.pkcs12.begin(), vencido.pkcs12.end())};
  {
    auto c = m.conectar(versao_sem_lista);
    esperar_status(trocar(c, nk::message(troca), versao_sem_lista), 51, 6, "O certificado está vencido");
  }
  {
    auto c = m.conectar(versao_lista_erros);
    const auto r = trocar(c, nk::message(troca), versao_lista_erros);
    ASSERT_TRUE(r && r->como<84>());
    EXPECT_EQ(r->como<84>()->texto, "O certificado está vencido");
    ASSERT_FALSE(r->como<84>()->erros.empty());
    EXPECT_EQ(r->como<84>()->erros.front().mensagem, "O certificado está vencido");
  }

  const long validade = 200L * 86400;
  const auto novo = certificado(texto, validade);
  const QDate fim = QDateTime::currentDateTimeUtc().addSecs(validade).date();
  troca.certificado.assign(novo.pkcs12.begin(), novo.pkcs12.end());
  troca.senha = QStringLiteral("1234");
  for (const auto versao : versoes_de_teste()) {
    SCOPED_TRACE(versao);
    auto c = m.conectar(versao);
    esperar_status(trocar(c, nk::message(troca), versao), 51, 1, "");
    const auto r = trocar(c, nk::message(nk::request::consultar_vencimento_certificado{de(texto)}), versao);
    ASSERT_TRUE(r && r->como<78>()) << (r ? r->tipo : 0);
    EXPECT_EQ(r->como<78>()->data_vencimento, fim);
  }

  // Refused while the server settings do not enable it.
  {
    auto c = m.conectar(versao_sem_lista);
    const auto r = trocar(c, nk::message(nk::request::obter_certificado{de(texto)}), versao_sem_lista);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tipo, 101);
    EXPECT_EQ(r->corpo, std::string(8, '\0'));
    auto d = m.conectar(versao_lista_erros);
    const std::string recusa = "A obtenção do certificado está desabilitada nas configurações do servidor";
    esperar_lista(trocar(d, nk::message(nk::request::obter_certificado{de(texto)}), versao_lista_erros), recusa,
                  {{recusa, {{"cnpj", texto}}}});
  }

  app::definir_obter_certificado_habilitado(true);
  velk::core::v6::result::stack s;
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, true, s);
  velk::log::v6::capturing::clear();
  for (const auto versao : versoes_de_teste()) {
    SCOPED_TRACE(versao);
    auto c = m.conectar(versao);
    const auto r = trocar(c, nk::message(nk::request::obter_certificado{de(texto)}), versao);
    ASSERT_TRUE(r && r->como<104>()) << (r ? r->tipo : 0);
    EXPECT_EQ(r->como<104>()->senha, "1234");
    EXPECT_EQ(r->como<104>()->certificado, novo.pkcs12);
  }
  std::size_t concedidos = 0;
  for (const auto& linha : velk::log::v6::capturing::get_records()) {
    // The client's address is checked below; its port may hold these digits.
    for (const auto& f : linha.fields)
      if (f.name != "endereco_cliente") {
        EXPECT_EQ(f.value.find("1234"), std::string::npos) << f.name;
      }
    if (linha.message != "Certificado da empresa entregue ao cliente") continue;
    ++concedidos;
    std::string cliente, empresa;
    for (const auto& f : linha.fields) {
      if (f.name == "endereco_cliente") cliente = f.value;
      if (f.name == "cnpj") empresa = f.value;
    }
    EXPECT_EQ(cliente.rfind("127.0.0.1:", 0), 0u) << cliente;
    EXPECT_EQ(empresa, texto);
  }
  EXPECT_EQ(concedidos, versoes_de_teste().size());
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, false, s);
}

TEST_F(empresa_kanten, empresas_recuperadas_em_ordem_ou_nenhuma) {
  const auto outra = cadastrar(330000000401);
  const auto primeira = m.servicos().cnpj.to_string();
  for (const auto versao : versoes_de_teste()) {
    SCOPED_TRACE(versao);
    auto c = m.conectar(versao);
    nk::request::recuperar_empresas pedido{{QString::fromStdString(outra), QString::fromStdString(primeira)}};
    const auto r = trocar(c, nk::message(pedido), versao);
    ASSERT_TRUE(r && r->como<98>()) << (r ? r->tipo : 0);
    const auto& lista = r->como<98>()->empresas;
    ASSERT_EQ(lista.size(), 2u);
    EXPECT_EQ(lista[0].cnpj.to_string(), outra);
    EXPECT_EQ(lista[0].email.toStdString(), "fiscal@empresa.com.br");
    EXPECT_EQ(lista[1].cnpj.to_string(), primeira);
    EXPECT_EQ(lista[0].uf.has_value(), indice_de(versao) >= 15);
    if (lista[0].uf) {
      EXPECT_EQ(lista[0].uf->toStdString(), "SP");
    }

    // A text that is no CNPJ: an empty list on every version.
    pedido.cnpjs.push_back(QStringLiteral("?"));
    const auto vazia = trocar(c, nk::message(pedido), versao);
    ASSERT_TRUE(vazia && vazia->como<98>()) << (vazia ? vazia->tipo : 0);
    EXPECT_TRUE(vazia->como<98>()->empresas.empty());

    // One valid CNPJ of no company: no partial list.
    pedido.cnpjs.back() = QString::fromStdString(cnpj_valido(339999999902));
    const auto falha = trocar(c, nk::message(pedido), versao);
    ASSERT_TRUE(falha);
    if (indice_de(versao) >= 23) {
      EXPECT_EQ(falha->tipo, 87);
    } else {
      ASSERT_NE(falha->como<98>(), nullptr);
      EXPECT_TRUE(falha->como<98>()->empresas.empty());
    }
  }
}

}  // namespace
}  // namespace tovra::test::kanten
