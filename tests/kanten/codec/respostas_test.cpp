#include <QDate>
#include <QTime>

#include <gtest/gtest.h>

#include "bytes.h"
#include "corpos_apoio.h"

namespace {

using namespace tovra::network::kanten;
using namespace tovra::network::kanten::detail;
using namespace tovra::test::corpos;

TEST(kanten_respostas, quadros_de_referencia) {
  response::alterar_configuracoes_gerais ok;
  ok.status = 0;
  EXPECT_EQ(quadro(em<50>(ok)), "00 00 00 0B 00 03 00 00 00 05 00 08 01 00 00 00 00");
  EXPECT_EQ(quadro(em<50>(ok), 32), quadro(em<50>(ok), 0));

  response::cancelar_dados cancelamento;
  EXPECT_EQ(corpo(em<61>(cancelamento)), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FF FF FF");

  response::insucesso_entrega_nfe insucesso;
  insucesso.codigo_status = 135;
  insucesso.data_hora_autorizacao = velk::core::v6::datetime({1, 5, 2024}, {10, 30, 0}, -10800);
  insucesso.protocolo = "1";
  response::cancelar_insucesso_entrega_nfe cancelar_insucesso;
  cancelar_insucesso.codigo_status = 135;
  cancelar_insucesso.data_hora_cancelamento = insucesso.data_hora_autorizacao;
  cancelar_insucesso.protocolo = "1";
  EXPECT_EQ(corpo(em<90>(insucesso)), corpo(em<62>(cancelar_insucesso)));
  EXPECT_EQ(corpo(em<90>(insucesso)), "00 87 00 00 00 00 01 05 07 E8 0A 1E 00 D5 D0 00 00 00 01 31");
  EXPECT_EQ(quadro(em<90>(insucesso)).substr(30, 5), "00 5B");
  EXPECT_EQ(quadro(em<62>(cancelar_insucesso)).substr(30, 5), "00 5D");
}

TEST(kanten_respostas, bytes_de_status) {
  auto byte_de = [](const message& m) { return corpo(m).substr(0, 2); };
  auto status = [](auto registro, std::int32_t valor) {
    registro.status = valor;
    return registro;
  };
  struct caso {
    const char* nome;
    message m;
    const char* byte;
  };
  const caso casos[] = {
      {"geral 4", em<50>(status(response::alterar_configuracoes_gerais{}, 4)), "00"},
      {"geral -1", em<50>(status(response::alterar_configuracoes_gerais{}, -1)), "00"},
      {"standby doc 0", em<69>(status(response::configurar_standby_documento{}, 0)), "01"},
      {"standby doc 1", em<69>(status(response::configurar_standby_documento{}, 1)), "02"},
      {"standby doc 2", em<69>(status(response::configurar_standby_documento{}, 2)), "00"},
      {"nfce 6", em<55>(status(response::autorizacao_nfce{}, 6)), "01"},
      {"nfce 13", em<55>(status(response::autorizacao_nfce{}, 13)), "0E"},
      {"nfce 14", em<55>(status(response::autorizacao_nfce{}, 14)), "00"},
      {"nfe 11", em<57>(status(response::autorizacao_nfe{}, 11)), "0D"},
      {"resolver 15", em<100>(status(response::resolver_documento_eletronico{}, 15)), "0F"},
      {"resolver 14", em<100>(status(response::resolver_documento_eletronico{}, 14)), "10"},
      {"cancelar 6", em<60>(status(response::cancelar{}, 6)), "07"},
  };
  for (const auto& c : casos) EXPECT_EQ(byte_de(c.m), c.byte) << c.nome;
}

TEST(kanten_respostas, status_com_texto_qt) {
  response::backup backup;
  backup.status = 0;
  backup.mensagem = "OK";
  EXPECT_EQ(quadro(em<59>(backup)), "00 00 00 0D 00 03 00 00 00 07 00 45 01 00 00 00 02 4F 4B");
  response::instalacao instalacao;
  instalacao.status = 9;
  EXPECT_EQ(corpo(em<89>(instalacao)), "00 00 00 00 00");
  response::pedido_cancelamento pedido;
  pedido.status = 0;
  EXPECT_EQ(corpo(em<96>(pedido)), "01 00 00 00 00");
  pedido.status = 1;
  EXPECT_EQ(corpo(em<96>(pedido)), "00 00 00 00 00");
}

TEST(kanten_respostas, dados_de_autorizacao_por_indice) {
  response::autorizacao_nfce_dados nfce;
  nfce.chave_acesso = chave_valida();
  nfce.codigo_status = 100;
  nfce.protocolo = "1";
  nfce.data_autorizacao = QDate(2024, 5, 1);
  nfce.hora_autorizacao = QTime(10, 0, 0);
  nfce.situacao = data::situacao_documento::autorizado;
  nfce.qrcode = "qr";
  nfce.codigo_mensagem.emplace(5u);
  struct caso {
    std::int32_t p;
    std::size_t tamanho;
  };
  // 4 + 48 + 2 + 4 + 5 + 4 + 3 + 1 bytes before the QR code.
  for (const caso& c : {caso{7, 71}, caso{8, 77}, caso{17, 77}, caso{18, 83}}) {
    saida_vetor saida;
    ASSERT_TRUE(escrever_mensagem(saida, c.p, em<56>(nfce)).has_value());
    std::vector<std::uint8_t> b(saida.bytes().begin() + 12, saida.bytes().end());
    EXPECT_EQ(b.size(), c.tamanho) << c.p;
    auto r = ler(56, b, c.p);
    ASSERT_EQ(r.resultado, estado::ok) << c.p;
    auto esperado = nfce;
    if (c.p < 8) esperado.qrcode.clear();
    if (c.p < 18) esperado.codigo_mensagem.reset();
    EXPECT_TRUE(std::get<56>(r.mensagem.base()) == esperado) << c.p;
  }
}

TEST(kanten_respostas, empresas_e_xml) {
  response::recuperar_empresas empresas;
  data::informacoes_empresa empresa;
  empresa.cnpj = *velk::erp::v10::cnpj::from_string("11222333000181");
  empresa.razao_social = "Empresa";
  empresas.empresas = {empresa, empresa};
  EXPECT_EQ(corpo(em<98>(empresas), 15).size(), corpo(em<98>(empresas), 14).size() + 2 * 12);
  saida_vetor saida;
  ASSERT_TRUE(escrever_mensagem(saida, 15, em<98>(empresas)).has_value());
  std::vector<std::uint8_t> b(saida.bytes().begin() + 12, saida.bytes().end());
  auto r = ler(98, b, 15);
  ASSERT_EQ(r.resultado, estado::ok);
  ASSERT_EQ(std::get<98>(r.mensagem.base()).empresas.size(), 2u);
  EXPECT_TRUE(std::get<98>(r.mensagem.base()).empresas[0].uf.has_value());

  response::recuperar_xml_dados xml;
  xml.chave = chave_valida();
  xml.xml = {'<', '>'};
  xml.situacao = data::situacao_documento::cancelado;
  const auto c = corpo(em<99>(xml));
  EXPECT_EQ(c.substr(c.size() - 20), "00 00 00 02 3C 3E 07");
}

TEST(kanten_respostas, status_do_servidor_com_a_lista_duas_vezes) {
  response::obter_status status;
  status.mensagem = "ok";
  status.lista_status.push_back({"tovra", "10.11", 1, 2, 3, 4, 5, 6, 7});
  const auto c = corpo(em<103>(status));
  EXPECT_EQ(c.size(), (12 + 2 + 2 * (36 + 5 + 5)) * 3 - 1);
  saida_vetor saida;
  ASSERT_TRUE(escrever_mensagem(saida, 0, em<103>(status)).has_value());
  std::vector<std::uint8_t> b(saida.bytes().begin() + 12, saida.bytes().end());
  auto r = ler(103, b, 0);
  ASSERT_EQ(r.resultado, estado::ok);
  EXPECT_EQ(std::get<103>(r.mensagem.base()).lista_status, status.lista_status);
}

TEST(kanten_respostas, importar_xml_por_indice) {
  response::importar_xml importacao;
  EXPECT_EQ(corpo(em<86>(importacao), 17), "01 00 00 00 00");
  importacao.erros_importacao_inutilizacao.push_back({"k", "m"});
  EXPECT_EQ(corpo(em<86>(importacao), 17), "03 00 00 00 01 6D");
  EXPECT_EQ(corpo(em<86>(importacao), 18), "00 00 00 00 00 00 00 01 00 00 00 01 6B 00 00 00 01 6D");

  saida_vetor saida;
  ASSERT_TRUE(escrever_mensagem(saida, 17, em<86>(importacao)).has_value());
  std::vector<std::uint8_t> b(saida.bytes().begin() + 12, saida.bytes().end());
  auto r = ler(86, b, 17);
  ASSERT_EQ(r.resultado, estado::ok);
  EXPECT_TRUE(std::get<86>(r.mensagem.base()).erros_importacao_inutilizacao.empty());
  b[0] = 4;
  EXPECT_EQ(ler(86, b, 17).resultado, estado::invalid_value);
}

TEST(kanten_respostas, lote_do_print_service) {
  EXPECT_EQ(quadro(em<66>(response::conectar_print_service_dados{}), 0),
            "00 00 00 1E 00 03 00 00 00 18 00 31 " + hex(std::vector<std::uint8_t>(24, 0)));
  response::conectar_print_service_dados lote;
  data::impressao_print_service impressao;
  impressao.chave = "k";
  impressao.copias = 2;
  lote.impressao_autorizacao_documento_eletronico_printer = {impressao};
  EXPECT_EQ(corpo(em<66>(lote), 3).size(), corpo(em<66>(lote), 2).size() + 2 * 3);
  data::documento_print_service documento;
  documento.cnpj = *velk::erp::v10::cnpj::from_string("11222333000181");
  documento.data_emissao = QDate(2024, 1, 1);
  documento.hora_emissao = QTime(1, 0, 0);
  documento.data_autorizacao.emplace(2024, 1, 1);
  documento.hora_autorizacao.emplace(1, 0, 1);
  lote.documento_eletronico_printer = {documento};
  data::email_print_service email;
  email.anexo_danfe = 1;
  email.cc.emplace("c@d.e");
  lote.email_autorizacao_documento_eletronico_printer = {email};
  lote.chaves_emails_erro = {"N/A"};
  for (std::int32_t p : {0, 1, 2, 5, 27, 32}) {
    saida_vetor saida;
    ASSERT_TRUE(escrever_mensagem(saida, p, em<66>(lote)).has_value()) << p;
    std::vector<std::uint8_t> b(saida.bytes().begin() + 12, saida.bytes().end());
    auto r = ler(66, b, p);
    ASSERT_EQ(r.resultado, estado::ok) << p;
    EXPECT_EQ(r.consumidos, b.size()) << p;
    saida_vetor de_novo;
    ASSERT_TRUE(escrever_mensagem(de_novo, p, r.mensagem).has_value());
    EXPECT_EQ(hex(de_novo.bytes()), hex(saida.bytes())) << p;
  }
}

TEST(kanten_respostas, leitura_de_volta) {
  response::autorizacao_nfce nfce;
  nfce.status = 6;
  nfce.texto = "standby";
  saida_vetor saida;
  ASSERT_TRUE(escrever_mensagem(saida, 0, em<55>(nfce)).has_value());
  std::vector<std::uint8_t> b(saida.bytes().begin() + 12, saida.bytes().end());
  auto r = ler(55, b, 0);
  ASSERT_EQ(r.resultado, estado::ok);
  EXPECT_TRUE(std::get<55>(r.mensagem.base()) == nfce);
  b[0] = 0;
  EXPECT_EQ(ler(55, b, 0).resultado, estado::invalid_value);
}

TEST(kanten_escrita_de_mensagem, corpo_nao_codificavel_e_erro) {
  saida_vetor saida;
  response::conectar_print_service_dados lote;
  lote.documento_eletronico_printer.emplace_back();  // no authorisation date at index 0
  auto r = escrever_mensagem(saida, 0, em<66>(lote));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.get_error().get_message(), "Não foi possível criar os dados de resposta (serializer)");
  EXPECT_TRUE(saida.bytes().empty());
}

TEST(kanten_respostas, configuracao_versao_e_pedido_de_cancelamento) {
  response::consultar_configuracoes_empresa config;
  config.fuso_horario = -3;
  config.modo_emissao = velk::erp::v10::fiscal::tipo_emissao{0};
  config.versao_documento = velk::erp::v10::erfb::nfe::versao::v4_00;
  config.ambiente = velk::erp::v10::erfb::ambiente::producao;
  EXPECT_EQ(quadro(em<70>(config)), "00 00 00 0D 00 03 00 00 00 07 00 61 FF FF FF FD 01 03 02");
  EXPECT_EQ(quadro(em<70>(response::consultar_configuracoes_empresa{})).substr(36), "00 00 00 00 01 02 01");
  config.modo_emissao = velk::erp::v10::fiscal::tipo_emissao{7};
  config.versao_documento = velk::erp::v10::erfb::nfe::versao{2};
  EXPECT_EQ(corpo(em<70>(config)), "FF FF FF FD 08 01 02");
  // Values outside their tables go out as 0 and the answer is still written;
  // reading such a byte back is refused.
  config.modo_emissao = velk::erp::v10::fiscal::tipo_emissao{40};
  config.versao_documento = velk::erp::v10::erfb::nfe::versao{9};
  config.ambiente = velk::erp::v10::erfb::ambiente{7};
  EXPECT_EQ(corpo(em<70>(config)), "FF FF FF FD 00 00 00");
  bytes fora;
  fora.u32(0xFFFFFFFD).u8(0).u8(1).u8(1);
  EXPECT_EQ(ler(70, fora.vec(), 0).resultado, estado::invalid_value);
  response::obter_versao_layout_dados fora_layout;
  fora_layout.versao = velk::erp::v10::erfb::nfe::versao{9};
  EXPECT_EQ(corpo(em<94>(fora_layout)), "00");
  response::autorizacao_nfce fora_status;
  fora_status.status = 99;
  EXPECT_EQ(corpo(em<55>(fora_status)), "00 00 00 00 00");

  response::obter_versao_layout_dados layout;
  layout.versao = velk::erp::v10::erfb::nfe::versao::v4_00;
  EXPECT_EQ(quadro(em<94>(layout)), "00 00 00 07 00 03 00 00 00 01 00 54 02");

  response::pedido_cancelamento_dados pedido;
  pedido.data_pedido = velk::core::v6::datetime({5, 3, 2024}, {14, 7, 9}, -10800);
  EXPECT_EQ(quadro(em<97>(pedido)), "00 00 00 0D 00 03 00 00 00 07 00 4E 05 03 07 E8 0E 07 09");
  pedido.data_resposta.emplace(velk::core::v6::date(6, 3, 2024), velk::core::v6::time(8, 0, 0), 0);
  EXPECT_EQ(quadro(em<97>(pedido)), "00 00 00 14 00 03 00 00 00 0E 00 4E 05 03 07 E8 0E 07 09 06 03 07 E8 08 00 00");

  // Read back: a pending request (7 bytes) has no answer date.
  bytes pendente;
  pendente.u8(5).u8(3).u16(2024).u8(14).u8(7).u8(9);
  auto r = ler(97, pendente.vec(), 0);
  ASSERT_EQ(r.resultado, estado::ok);
  EXPECT_FALSE(std::get<97>(r.mensagem.base()).data_resposta.has_value());
  bytes c;
  c.raw(pendente.vec()).u8(6).u8(3).u16(2024).u8(8).u8(0).u8(0);
  auto rc = ler(97, c.vec(), 0);
  ASSERT_EQ(rc.resultado, estado::ok);
  EXPECT_TRUE(std::get<97>(rc.mensagem.base()).data_resposta.has_value());
}

data::documento_eletronico documento_armazenado() {
  data::documento_eletronico d;
  d.situacao = data::situacao_documento::standby;
  d.data_emissao = QDate(2024, 5, 1);
  d.numero = 7;
  d.data_autorizacao = QDate(2024, 5, 1);
  d.hora_autorizacao = QTime(10, 0, 0);
  d.protocolo_autorizacao = "1";
  d.data_cancelamento = QDate(2024, 5, 2);
  d.chave = std::string(44, '1');
  d.serie = 1;
  return d;
}

TEST(kanten_respostas, documentos_e_inutilizacoes) {
  EXPECT_EQ(quadro(em<74>(response::consultar_documento_eletronico_filtros_dados{})),
            "00 00 00 0A 00 03 00 00 00 04 00 20 00 00 00 00");
  response::consultar_documento_eletronico_filtros_dados lista;
  lista.documento_eletronico = {documento_armazenado()};
  auto sem_hora = corpo(em<74>(lista), 21);
  auto com_hora = corpo(em<74>(lista), 22);
  EXPECT_EQ(com_hora.size(), sem_hora.size() + 9);
  EXPECT_EQ(sem_hora.substr(12, 2), "0D");

  for (std::int32_t p : {19, 20, 22, 32}) {
    response::consultar_documento_eletronico_dados um;
    um.documento.emplace(documento_armazenado());
    saida_vetor saida;
    ASSERT_TRUE(escrever_mensagem(saida, p, em<72>(um)).has_value());
    std::vector<std::uint8_t> b(saida.bytes().begin() + 12, saida.bytes().end());
    auto r = ler(72, b, p);
    ASSERT_EQ(r.resultado, estado::ok) << p;
    auto esperado = documento_armazenado();
    if (p < 22) esperado.hora_autorizacao = QTime();
    EXPECT_TRUE(*std::get<72>(r.mensagem.base()).documento == esperado) << p;
  }
  // At index 20 an absent document is one presence byte; below, 37 zero
  // bytes, which read back as no document.
  EXPECT_EQ(quadro(em<72>(response::consultar_documento_eletronico_dados{}), 20),
            "00 00 00 07 00 03 00 00 00 01 00 1D 00");
  const auto zeros = corpo(em<72>(response::consultar_documento_eletronico_dados{}), 19);
  EXPECT_EQ(zeros.size(), 37u * 3 - 1);
  EXPECT_EQ(zeros.find_first_not_of("0 "), std::string::npos);
  auto vazio = ler(72, std::vector<std::uint8_t>(37, 0), 19);
  ASSERT_EQ(vazio.resultado, estado::ok);
  EXPECT_FALSE(std::get<72>(vazio.mensagem.base()).documento.has_value());

  response::consultar_numeracao_inutilizada_filtros_dados inutilizadas;
  data::inutilizacao faixa;
  faixa.modelo = 65;
  faixa.serie = 65535;
  faixa.data_emissao = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
  inutilizadas.inutilizacao = {faixa, faixa};
  const auto b = corpo(em<76>(inutilizadas));
  EXPECT_EQ(b.size(), 40u * 3 - 1);
  EXPECT_EQ(b.substr(12 * 3, 8), "41 FF FF");

  response::download_xml_dados arquivo;
  arquivo.xml = velk::core::v6::byte_array(std::string_view("abc"));
  EXPECT_EQ(corpo(em<81>(arquivo)), "00 00 00 03 61 62 63");
}

TEST(kanten_respostas, lista_de_erros_evento_e_versao) {
  response::lista_erros erros;
  erros.texto = "falhou";
  erros.erros.push_back({"m", {{"a", "b"}}});
  EXPECT_EQ(corpo(em<84>(erros)),
            "00 00 00 06 66 61 6C 68 6F 75 00 00 00 01 00 00 00 01 6D 00 00 00 01 00 00 00 01 61 00 00 00 01 62");
  response::evento_ibs_cbs evento;
  evento.codigo_status = 135;
  evento.protocolo.emplace(std::uint64_t{42});
  EXPECT_EQ(corpo(em<85>(evento)), "00 87 00 00 00 00 01 00 00 00 00 00 00 00 2A");
  evento.protocolo.reset();
  EXPECT_EQ(corpo(em<85>(evento)), "00 87 00 00 00 00 00");

  response::obter_versao versao;
  versao.versao_tovra = "2.13.1";
  versao.dependencias.push_back({"velk-base", "6", "compilação: 6.0.0"});
  saida_vetor saida;
  ASSERT_TRUE(escrever_mensagem(saida, 0, em<95>(versao)).has_value());
  std::vector<std::uint8_t> b(saida.bytes().begin() + 12, saida.bytes().end());
  auto r = ler(95, b, 0);
  ASSERT_EQ(r.resultado, estado::ok);
  EXPECT_EQ(std::get<95>(r.mensagem.base()).dependencias, versao.dependencias);
}

}  // namespace
