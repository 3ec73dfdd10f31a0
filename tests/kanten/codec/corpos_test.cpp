#include <QDate>
#include <QTime>

#include <gtest/gtest.h>

#include "bytes.h"
#include "documento_exemplo.h"
#include "kanten/codec/corpos.h"
#include "kanten/codec/message_deserializer.h"
#include "kanten/codec/message_serializer.h"

namespace {

using namespace tovra::network::kanten;
using namespace tovra::network::kanten::detail;
using estado = message_deserializer::estado_leitura;

std::string quadro(const message& m, std::int32_t p = 0) {
  saida_vetor saida;
  auto r = escrever_mensagem(saida, p, m);
  EXPECT_TRUE(r.has_value()) << (r.has_value() ? "" : r.get_error().get_message());
  return hex(saida.bytes());
}

// The body alone: the frame without its 12 header bytes.
std::string corpo(const message& m, std::int32_t p = 0) {
  const auto q = quadro(m, p);
  return q.size() > 36 ? q.substr(36) : std::string();
}

template <std::size_t I, class T>
message em(T registro) {
  return message(std::in_place_index<I>, std::move(registro));
}

struct lida {
  message mensagem;
  estado resultado;
  std::uint64_t consumidos;
};

lida ler(std::size_t indice, const std::vector<std::uint8_t>& b, std::int32_t p) {
  message_deserializer d(velk::io::v6::const_buffer(b.data(), b.size()), p);
  lida r;
  EXPECT_TRUE(ler_corpo(indice, d, r.mensagem));
  r.resultado = d.estado();
  r.consumidos = d.consumidos();
  return r;
}

TEST(kanten_respostas, quadros_de_referencia) {
  response::alterar_configuracoes_gerais ok;
  ok.status = 0;
  EXPECT_EQ(quadro(em<50>(ok)), "00 00 00 0B 00 03 00 00 00 05 00 08 01 00 00 00 00");
  EXPECT_EQ(quadro(em<50>(ok), 32), quadro(em<50>(ok), 0));

  response::cancelar_dados cancelamento;
  EXPECT_EQ(corpo(em<61>(cancelamento)),
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FF FF FF");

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

velk::erp::v10::erfb::chave_acesso chave_valida();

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

  response::obter_versao_layout_dados layout;
  layout.versao = velk::erp::v10::erfb::nfe::versao::v4_00;
  EXPECT_EQ(quadro(em<94>(layout)), "00 00 00 07 00 03 00 00 00 01 00 54 02");

  response::pedido_cancelamento_dados pedido;
  pedido.data_pedido = velk::core::v6::datetime({5, 3, 2024}, {14, 7, 9}, -10800);
  EXPECT_EQ(quadro(em<97>(pedido)), "00 00 00 0D 00 03 00 00 00 07 00 4E 05 03 07 E8 0E 07 09");
  pedido.data_resposta.emplace(velk::core::v6::date(6, 3, 2024), velk::core::v6::time(8, 0, 0), 0);
  EXPECT_EQ(quadro(em<97>(pedido)),
            "00 00 00 14 00 03 00 00 00 0E 00 4E 05 03 07 E8 0E 07 09 06 03 07 E8 08 00 00");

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
  faixa.data_emissao = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::LocalTime);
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

const char* const cnpj_texto = "11222333000181";

TEST(kanten_requisicoes, alterar_configuracoes_gerais) {
  bytes b;
  b.str(cnpj_texto).u8(1).u16(0xFFFD);
  auto r = ler(0, b.vec(), 0);
  ASSERT_EQ(r.resultado, estado::ok);
  const auto& registro = std::get<0>(r.mensagem.base());
  EXPECT_EQ(registro.versao_documento, 0);
  EXPECT_EQ(registro.fuso, -3);
  EXPECT_EQ(registro.cnpj.to_string(), cnpj_texto);

  bytes recusado;
  recusado.str(cnpj_texto).u8(3).u16(0);
  EXPECT_EQ(ler(0, recusado.vec(), 0).resultado, estado::invalid_value);
  bytes cnpj_ruim;
  cnpj_ruim.str("11222333000182").u8(1).u16(0);
  EXPECT_EQ(ler(0, cnpj_ruim.vec(), 0).resultado, estado::invalid_value);
}

TEST(kanten_requisicoes, alterar_informacoes_empresa_por_indice) {
  bytes b;
  b.str(cnpj_texto).str("a@b.c").str("Empresa");
  auto r14 = ler(1, b.vec(), 14);
  ASSERT_EQ(r14.resultado, estado::ok);
  EXPECT_FALSE(std::get<1>(r14.mensagem.base()).uf.has_value());
  EXPECT_EQ(std::get<1>(r14.mensagem.base()).email, QString("a@b.c"));
  EXPECT_EQ(ler(1, b.vec(), 15).resultado, estado::short_read);
  b.str("SC");
  auto r15 = ler(1, b.vec(), 15);
  ASSERT_EQ(r15.resultado, estado::ok);
  EXPECT_EQ(*std::get<1>(r15.mensagem.base()).uf, QString("SC"));
}

TEST(kanten_requisicoes, alterar_modo_emissao) {
  for (auto [byte, esperado] : {std::pair{0, -1}, std::pair{8, -1}, std::pair{5, 4}, std::pair{1, 0}}) {
    bytes b;
    b.str(cnpj_texto).u8(static_cast<std::uint8_t>(byte));
    auto r = ler(2, b.vec(), 0);
    if (esperado < 0) {
      EXPECT_EQ(r.resultado, estado::invalid_value) << byte;
    } else {
      ASSERT_EQ(r.resultado, estado::ok);
      EXPECT_EQ(std::get<2>(r.mensagem.base()).modo_emissao, esperado);
    }
  }
}

TEST(kanten_requisicoes, ator_interessado) {
  const std::string chave(44, '4');
  {
    bytes b;
    b.str(chave).u8(1).str(cnpj_texto).u8(1).str("52998224725").u8(1).u8(2);
    auto r = ler(3, b.vec(), 0);
    ASSERT_EQ(r.resultado, estado::ok);
    const auto& registro = std::get<3>(r.mensagem.base());
    EXPECT_EQ(registro.id_ator_interessado.index(), 1u);
    EXPECT_EQ(std::get<1>(registro.id_ator_interessado.base()).get_numero(), 52998224725);
    EXPECT_EQ(*registro.tipo_autorizacao, 1);
  }
  struct caso {
    const char* nome;
    bytes corpo;
    estado esperado;
  };
  const caso casos[] = {
      {"tipo 2", bytes().str(chave).u8(1).str(cnpj_texto).u8(2).str(cnpj_texto).u8(0), estado::invalid_value},
      {"cnpj da parte ruim", bytes().str(chave).u8(1).str(cnpj_texto).u8(0).str("123").u8(0), estado::invalid_value},
      {"cpf com letra", bytes().str(chave).u8(1).str(cnpj_texto).u8(1).str("5299822472a").u8(0),
       estado::invalid_value},
      {"termina no sequencial", bytes().str(chave).u8(1), estado::invalid_value},
      {"codigo 3", bytes().str(chave).u8(1).str(cnpj_texto).u8(0).str(cnpj_texto).u8(1).u8(3), estado::invalid_value},
      {"sem tipo de autorizacao", bytes().str(chave).u8(1).str(cnpj_texto).u8(0).str(cnpj_texto).u8(0), estado::ok},
  };
  for (const auto& c : casos) EXPECT_EQ(ler(3, c.corpo.vec(), 0).resultado, c.esperado) << c.nome;
}

std::vector<std::uint8_t> nota_bytes(std::int32_t p) {
  std::vector<std::uint8_t> area(1 << 16, 0);
  message_serializer s(velk::io::v6::mutable_buffer(area.data(), area.size()), p);
  s.write_nota_fiscal(documento_exemplo(false));
  EXPECT_EQ(s.estado(), message_serializer::estado_escrita::ok);
  area.resize(s.contagem());
  return area;
}

TEST(kanten_requisicoes, autorizacao_nfe_flags_antigas) {
  struct caso {
    std::uint16_t flags;
    bool impressora_presente;
    bool com_impressora;
    bool email;
    bool anexar;
  };
  for (const caso& c : {caso{5, false, true, true, true}, caso{6, false, false, true, true},
                        caso{1, false, true, false, false}, caso{0, true, false, false, false},
                        caso{2, true, false, true, false}}) {
    bytes b;
    b.str(cnpj_texto).raw(nota_bytes(17)).u16(c.flags);
    if (c.impressora_presente) {
      b.u8(1).str("hp");
    } else {
      b.u8(0);
    }
    auto r = ler(8, b.vec(), 17);
    ASSERT_EQ(r.resultado, estado::ok) << c.flags;
    const auto& registro = std::get<8>(r.mensagem.base());
    EXPECT_EQ(registro.nome_impressora.has_value(), c.com_impressora) << c.flags;
    if (c.com_impressora) {
      EXPECT_EQ(*registro.nome_impressora, "") << c.flags;
    }
    EXPECT_EQ(registro.email.has_value(), c.email) << c.flags;
    if (c.email) {
      EXPECT_EQ(registro.email->anexar_danfe, c.anexar) << c.flags;
    }
    EXPECT_EQ(registro.nota_fiscal.get_numero(), 1234u);
  }
}

TEST(kanten_requisicoes, autorizacao_nfe_cnpj_recusado_para_depois_do_documento) {
  const auto nota = nota_bytes(18);
  bytes b;
  b.str("11222333000182").raw(nota).u8(1).str("hp").u8(0);
  auto r = ler(8, b.vec(), 18);
  EXPECT_EQ(r.resultado, estado::invalid_value);
  EXPECT_EQ(r.consumidos, 4 + 14 + nota.size());
}

TEST(kanten_requisicoes, autorizacao_nfce_versao_do_qrcode) {
  bytes b30;
  b30.str(cnpj_texto).str("1").str("csc").raw(nota_bytes(30));
  auto r30 = ler(6, b30.vec(), 30);
  ASSERT_EQ(r30.resultado, estado::ok);
  EXPECT_EQ(std::get<6>(r30.mensagem.base()).versao_qrcode, 1);
  EXPECT_EQ(r30.consumidos, b30.size());

  bytes b31;
  b31.str(cnpj_texto).str("1").str("csc").raw(nota_bytes(31)).u8(3);
  auto r31 = ler(6, b31.vec(), 31);
  ASSERT_EQ(r31.resultado, estado::ok);
  EXPECT_EQ(std::get<6>(r31.mensagem.base()).versao_qrcode, 2);
  bytes b31ruim;
  b31ruim.str(cnpj_texto).str("1").str("csc").raw(nota_bytes(31)).u8(4);
  EXPECT_EQ(ler(6, b31ruim.vec(), 31).resultado, estado::invalid_value);
}

TEST(kanten_requisicoes, backup_ignora_bytes_extras) {
  bytes b;
  b.u8(1).u8(2).u8(3).u8(4).u8(5);
  EXPECT_EQ(ler(10, b.vec(), 0).resultado, estado::ok);
}

velk::erp::v10::erfb::chave_acesso chave_valida() {
  return *velk::erp::v10::erfb::chave_acesso::montar(velk::erp::v10::estado::sp, 24, 5, cnpj_texto,
                                                     velk::erp::v10::erfb::modelo::nfe, 1, 1234, 1, 12345);
}

TEST(kanten_requisicoes, alternativas_11_a_22_por_bytes) {
  const std::string chave = chave_valida().to_string();
  struct caso {
    const char* nome;
    std::size_t alternativa;
    std::int32_t p;
    bytes corpo;
    estado esperado;
    std::size_t consumidos;
  };
  const bytes cancelar = bytes().str(cnpj_texto).str(chave).str("motivo");
  const bytes carta = bytes().str(cnpj_texto).str(chave);
  const bytes print = bytes().u32(1).str(cnpj_texto).u32(1).str("hp");
  const caso casos[] = {
      {"cancelar em 15 termina na justificativa", 11, 15, cancelar, estado::ok, cancelar.size()},
      {"cancelar em 16 le a substituta", 11, 16, bytes(cancelar).u8(0), estado::ok, cancelar.size() + 1},
      {"cancelar em 16 com presenca 2", 11, 16, bytes(cancelar).u8(2), estado::invalid_value, 0},
      {"evento 6", 13, 0, bytes().str(chave).u8(1).u8(6), estado::ok, 0},
      {"evento 0", 13, 0, bytes().str(chave).u8(1).u8(0), estado::invalid_value, 0},
      {"evento 7", 13, 0, bytes().str(chave).u8(1).u8(7), estado::invalid_value, 0},
      {"carta com 31 de fevereiro", 14, 0, bytes(carta).u8(31).u8(2).u16(2024), estado::invalid_value, 0},
      {"print service em 6", 15, 6, print, estado::ok, print.size()},
      {"print service em 27", 15, 27, bytes(print).u8(1).u8(0), estado::ok, print.size() + 2},
      {"print service em 28", 15, 28, bytes(print).u8(1).u8(0).str("id"), estado::ok, print.size() + 8},
      {"segundo cnpj ruim", 15, 6, bytes().u32(2).str(cnpj_texto).str("x").u32(0), estado::invalid_value, 0},
      {"backup com hora 25", 16, 0, bytes().u32(1).u8(25).u8(61).u8(61).str("/bk"), estado::ok, 14},
      {"backup contagem grande", 16, 0, bytes().u32(1000).u8(1).u8(2).u8(3), estado::short_read, 0},
      {"standby documento 2", 18, 0, bytes().str(chave).u8(2), estado::invalid_value, 0},
      {"filtros em 20", 22, 20, bytes().str(cnpj_texto).u8(1).u8(1).u8(1).u16(2024).u8(2).u8(1).u16(2024).u16(3),
       estado::ok, 29},
      {"filtros em 21", 22, 21, bytes().str(cnpj_texto).u8(1).u8(1).u8(1).u16(2024).u8(2).u8(1).u16(2024).u16(3),
       estado::short_read, 0},
  };
  for (const auto& c : casos) {
    const auto r = ler(c.alternativa, c.corpo.vec(), c.p);
    EXPECT_EQ(r.resultado, c.esperado) << c.nome;
    if (c.consumidos) {
      EXPECT_EQ(r.consumidos, c.consumidos) << c.nome;
    }
  }
}

TEST(kanten_requisicoes, valores_lidos_de_11_a_22) {
  const std::string chave = chave_valida().to_string();
  {
    bytes b;
    b.str(chave).u8(1).u8(6);
    EXPECT_EQ(std::get<13>(ler(13, b.vec(), 0).mensagem.base()).codigo_evento, 0);
  }
  {
    bytes b;
    b.str(cnpj_texto).str(chave).u8(29).u8(2).u16(2024).u8(10).u8(0).u8(0).u16(0xFFFD).u8(1).str("c").str("e").u8(1)
        .u8(0);
    auto r = ler(14, b.vec(), 0);
    ASSERT_EQ(r.resultado, estado::ok);
    EXPECT_EQ(std::get<14>(r.mensagem.base()).fuso_evento, -3);
  }
  {
    bytes b;
    b.u32(1).str(cnpj_texto).u32(0);
    auto r = ler(15, b.vec(), 6);
    ASSERT_EQ(r.resultado, estado::ok);
    const auto& registro = std::get<15>(r.mensagem.base());
    EXPECT_TRUE(registro.printer_requisitar_impressao);
    EXPECT_TRUE(registro.printer_requisitar_email);
    ASSERT_EQ(registro.lista_cnpj.size(), 1u);
  }
  {
    bytes b;
    b.str(std::string(cnpj_texto) + std::string("\0xy", 3)).str(chave);
    auto r = ler(20, b.vec(), 0);
    ASSERT_EQ(r.resultado, estado::ok);
    EXPECT_EQ(std::get<20>(r.mensagem.base()).cnpj.to_string(), cnpj_texto);
  }
}

TEST(kanten_requisicoes, download_xml_por_indice) {
  const bytes inicio = bytes().str(cnpj_texto).u8(1);
  {
    bytes b(inicio);
    b.u8(1).u8(5).u16(2024).u8(31).u8(5).u16(2024).u16(0x00FF).u8(1);
    auto r = ler(28, b.vec(), 5);
    ASSERT_EQ(r.resultado, estado::ok);
    const auto& registro = std::get<28>(r.mensagem.base());
    EXPECT_EQ(*registro.tipo_data, 0);
    EXPECT_EQ(registro.data_inicial->time(), QTime(0, 0, 0));
    EXPECT_EQ(registro.data_final->time(), QTime(23, 59, 59));
    EXPECT_EQ(registro.data_final->date(), QDate(2024, 5, 31));
    EXPECT_EQ(r.consumidos, b.size());
  }
  {
    bytes b(inicio);
    b.u8(0).u8(0).u16(0).u8(2).u8(0).u8(0).u8(0).u8(1).u32(9);
    auto r = ler(28, b.vec(), 6);
    ASSERT_EQ(r.resultado, estado::ok);
    const auto& registro = std::get<28>(r.mensagem.base());
    EXPECT_FALSE(registro.data_inicial.has_value());
    EXPECT_EQ(*registro.tipo_data, 0);
    EXPECT_EQ(registro.tipo_compactacao, 3);
    EXPECT_EQ(*registro.serie_final, 9u);
  }
  {
    bytes b(inicio);
    b.u8(1).u8(2).u8(1).u8(1).u8(5).u16(2024).u8(0).u8(0).u8(0).u16(0).u8(1).u8(0).u8(0).u8(0).u8(0);
    auto r = ler(28, b.vec(), 31);
    ASSERT_EQ(r.resultado, estado::ok);
    EXPECT_FALSE(std::get<28>(r.mensagem.base()).data_inicial.has_value());
    EXPECT_EQ(*std::get<28>(r.mensagem.base()).tipo_data, 1);
  }
  struct caso {
    const char* nome;
    bytes corpo;
    std::int32_t p;
  };
  const caso ruins[] = {
      {"compactacao 3", bytes(inicio).u8(0).u8(0).u16(0).u8(3), 6},
      {"tipo de data 0", bytes(inicio).u8(1).u8(0), 31},
      {"tipo de data 6", bytes(inicio).u8(1).u8(6), 31},
      {"cnpj ruim", bytes().str("1").u8(1).u8(0).u8(0).u16(0).u8(1).u8(0).u8(0).u8(0).u8(0), 6},
  };
  for (const auto& c : ruins) EXPECT_EQ(ler(28, c.corpo.vec(), c.p).resultado, estado::invalid_value) << c.nome;
  bytes cnpj_ruim;
  cnpj_ruim.str("1").u8(1).u8(0);
  EXPECT_EQ(ler(28, cnpj_ruim.vec(), 6).consumidos, 4u + 1 + 1);
}

TEST(kanten_requisicoes, alternativas_23_a_35_por_bytes) {
  const std::string chave = chave_valida().to_string();
  const bytes documento = bytes()
                              .str(cnpj_texto)
                              .str(chave)
                              .u8(55)
                              .u16(1)
                              .u32(2)
                              .u8(1)
                              .u8(5)
                              .u16(2024)
                              .u8(10)
                              .u8(0)
                              .u8(0)
                              .u8(1)
                              .u32(3)
                              .u8(0)
                              .u32(3)
                              .u8('<')
                              .u8('x')
                              .u8('>')
                              .u32(0);
  struct caso {
    const char* nome;
    std::size_t alternativa;
    std::int32_t p;
    bytes corpo;
    estado esperado;
  };
  const caso casos[] = {
      {"filtro modelo 3", 23, 0, bytes().str(cnpj_texto).u8(0).u8(0).u8(0).u8(0).u8(1).u8(3), estado::invalid_value},
      {"filtro sem cnpj", 23, 0, bytes().str("").u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0),
       estado::invalid_value},
      {"importar em 11", 33, 11, bytes().u32(1).raw(documento.vec()), estado::ok},
      {"importar em 12 sem as inutilizacoes", 33, 12, bytes().u32(1).raw(documento.vec()), estado::short_read},
      {"importar em 12", 33, 12, bytes().u32(1).raw(documento.vec()).u32(1).str(cnpj_texto).u32(0), estado::ok},
      {"imprimir em 4", 34, 4, bytes().str(cnpj_texto).str(chave).u8(0), estado::ok},
      {"email anexar 0", 29, 0, bytes().str(cnpj_texto).str("").str("").str("").str("").u8(0), estado::invalid_value},
      {"email anexar 3", 30, 0, bytes().str(cnpj_texto).str("").str("").str("").str("").u8(3), estado::invalid_value},
      {"consumo pessoal", 26, 0,
       bytes().str(chave).u8(255).u32(1).u16(1).dec(1, 2).dec(2, 2).dec(3, 0).str("UN").str(chave).u16(4), estado::ok},
  };
  for (const auto& c : casos) EXPECT_EQ(ler(c.alternativa, c.corpo.vec(), c.p).resultado, c.esperado) << c.nome;

  for (std::uint8_t ruim : {0, 9}) {
    auto b = documento.vec();
    b[4 + 14 + 4 + 44 + 1 + 2 + 4 + 4 + 3] = ruim;
    EXPECT_EQ(ler(33, bytes().u32(1).raw(b).vec(), 11).resultado, estado::invalid_value) << int(ruim);
  }

  bytes copias;
  copias.str(cnpj_texto).str(chave).u8(0).u8(1).u8(3);
  auto r = ler(34, copias.vec(), 5);
  ASSERT_EQ(r.resultado, estado::ok);
  EXPECT_EQ(*std::get<34>(r.mensagem.base()).numero_copias, 3);

  bytes filtro;
  filtro.str(cnpj_texto).u8(1).u8(1).u8(5).u16(2024).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
  auto rf = ler(23, filtro.vec(), 0);
  ASSERT_EQ(rf.resultado, estado::ok);
  EXPECT_FALSE(std::get<23>(rf.mensagem.base()).data_inicio.has_value());
}

template <std::size_t... I>
std::vector<message> padroes(std::index_sequence<I...>) {
  return {message(std::in_place_index<I>)...};
}

// Every alternative, request and response, has a reader and a writer.
TEST(kanten_requisicoes, todas_as_alternativas_tem_leitor_e_escritor) {
  for (const auto& m : padroes(std::make_index_sequence<quantidade_alternativas>{})) {
    saida_vetor saida;
    EXPECT_TRUE(escrever_mensagem(saida, 32, m).has_value()) << m.index();
    message lida;
    message_deserializer d(velk::io::v6::const_buffer(saida.bytes().data() + 12, saida.bytes().size() - 12), 32);
    EXPECT_TRUE(ler_corpo(m.index(), d, lida)) << m.index();
    EXPECT_EQ(lida.index(), m.index());
  }
}

TEST(kanten_requisicoes, alternativas_36_a_49_por_bytes) {
  const std::string chave = chave_valida().to_string();
  const bytes instalacao = bytes()
                               .str(cnpj_texto)
                               .str("Empresa")
                               .str("SC")
                               .u8(0xFF)
                               .u8(0x4C)
                               .str("cert")
                               .str("senha")
                               .u32(0)
                               .u32(7)
                               .str("grupo")
                               .str("token");
  const bytes insucesso_base = bytes()
                                   .str(cnpj_texto)
                                   .str(chave)
                                   .u8(1)
                                   .u8(1).u8(5).u16(2024).u8(0).u8(0).u8(0).u16(0)
                                   .u8(1).u8(5).u16(2024).u8(0).u8(0).u8(0).u16(0)
                                   .u8(0);
  const bytes pedido = bytes().str(cnpj_texto).str(chave).str("motivo");
  struct caso {
    const char* nome;
    std::size_t alternativa;
    std::int32_t p;
    bytes corpo;
    estado esperado;
    std::size_t consumidos;
  };
  const caso casos[] = {
      {"instalacao em 0", 36, 0, instalacao, estado::ok, instalacao.size()},
      {"instalacao em 1", 36, 1, bytes(instalacao).u8(0), estado::ok, instalacao.size() + 1},
      {"insucesso motivo 5", 37, 0, bytes(insucesso_base).u8(5), estado::invalid_value, 0},
      {"insucesso motivo 0", 37, 0, bytes(insucesso_base).u8(0), estado::invalid_value, 0},
      {"insucesso completo", 37, 0, bytes(insucesso_base).u8(4).u8(0).u8(0).u8(0).str("h").u8(0), estado::ok, 0},
      {"pedido em 16", 45, 16, pedido, estado::ok, pedido.size()},
      {"pedido em 17 sem substituta", 45, 17, bytes(pedido).u8(0), estado::ok, pedido.size() + 1},
      {"pedido em 17 com chave ruim", 45, 17, bytes(pedido).u8(1).str("123"), estado::invalid_value, 0},
      {"inutilizacao modelo 1", 38, 0,
       bytes().str(cnpj_texto).u32(1).u32(1).u32(24).u32(1).u32(2).str("j"), estado::ok, 0},
      {"empresas vazias", 47, 0, bytes().u32(0), estado::ok, 4},
      {"status sem corpo", 42, 0, bytes().u8(9), estado::ok, 0},
      {"ambiente 3", 40, 0, bytes().str(cnpj_texto).u8(3), estado::invalid_value, 0},
      {"perda", 46, 0, bytes().str(chave).u8(0).u32(1).u16(1).dec(1, 0).dec(2, 0).dec(3, 0).str("UN").dec(4, 0)
       .dec(5, 0), estado::ok, 0},
  };
  for (const auto& c : casos) {
    const auto r = ler(c.alternativa, c.corpo.vec(), c.p);
    EXPECT_EQ(r.resultado, c.esperado) << c.nome;
    if (c.consumidos) {
      EXPECT_EQ(r.consumidos, c.consumidos) << c.nome;
    }
  }
  EXPECT_EQ(std::get<36>(ler(36, instalacao.vec(), 0).mensagem.base()).fuso, -180);
  bytes ambiente;
  ambiente.str(cnpj_texto).u8(2);
  EXPECT_EQ(std::get<40>(ler(40, ambiente.vec(), 0).mensagem.base()).ambiente, 1);
}

// Whole frames of the requests that the server only reads, with the print
// service on both sides of the indexes where its body grows.
TEST(kanten_requisicoes, quadros_de_referencia) {
  const std::string chave(44, '3');
  request::recuperar_empresas empresas;
  empresas.cnpjs = {QString(cnpj_texto)};
  request::obter_certificado certificado;
  certificado.cnpj = *velk::erp::v10::cnpj::from_string(cnpj_texto);
  request::configurar_backup backup;
  backup.hora_backup = {velk::core::v6::time(8, 30, 0, 500), velk::core::v6::time(18, 0, 0)};
  backup.diretorio = "/bk";
  request::conectar_print_service print;
  print.printer_requisitar_email = false;
  print.unique_id = "u1";
  const bytes print_listas = bytes().u32(0).u32(0);
  const bytes print_flags = bytes(print_listas).u8(1).u8(0);
  const bytes print_id = bytes(print_flags).str("u1");
  struct caso {
    const char* nome;
    message m;
    std::int32_t p;
    std::uint16_t tipo;
    bytes corpo;
  };
  const caso casos[] = {
      {"backup", em<10>(request::backup{}), 0, 68, bytes()},
      {"status", em<42>(request::obter_status{}), 32, 98, bytes()},
      {"versao", em<44>(request::obter_versao{}), 0, 85, bytes()},
      {"sem empresas", em<47>(request::recuperar_empresas{}), 0, 64, bytes().u32(0)},
      {"uma empresa", em<47>(empresas), 0, 64, bytes().u32(1).str(cnpj_texto)},
      {"certificado", em<41>(certificado), 0, 100, bytes().str(cnpj_texto)},
      {"standby ligado", em<18>(request::configurar_standby_documento{chave, true}), 0, 88, bytes().str(chave).u8(1)},
      {"standby desligado", em<18>(request::configurar_standby_documento{chave, false}), 0, 88,
       bytes().str(chave).u8(0)},
      {"horas sem milissegundos", em<16>(backup), 0, 66,
       bytes().u32(2).u8(8).u8(30).u8(0).u8(18).u8(0).u8(0).str("/bk")},
      {"backup vazio", em<16>(request::configurar_backup{}), 0, 66, bytes().u32(0).u32(0)},
      {"print em 6", em<15>(print), 6, 47, print_listas},
      {"print em 7", em<15>(print), 7, 47, print_flags},
      {"print em 27", em<15>(print), 27, 47, print_flags},
      {"print em 28", em<15>(print), 28, 47, print_id},
      {"print em 32", em<15>(print), 32, 47, print_id},
  };
  for (const auto& c : casos) {
    bytes esperado;
    esperado.u32(static_cast<std::uint32_t>(c.corpo.size() + 6)).u16(3);
    esperado.u32(static_cast<std::uint32_t>(c.corpo.size())).u16(c.tipo).raw(c.corpo.vec());
    EXPECT_EQ(quadro(c.m, c.p), hex(esperado.vec())) << c.nome;
  }
  EXPECT_EQ(quadro(em<10>(request::backup{})), "00 00 00 06 00 03 00 00 00 00 00 44");
}

// Requests 0 to 10 written and read back at the indexes where their layouts
// change: the bytes read back write the same bytes again.
TEST(kanten_requisicoes, ida_e_volta_por_indice) {
  request::alterar_informacoes_empresa empresa;
  empresa.cnpj = *velk::erp::v10::cnpj::from_string(cnpj_texto);
  empresa.email = "x@y.z";
  empresa.razao_social = "Razão";
  empresa.uf.emplace("SC");
  request::autorizacao_nfe nfe;
  nfe.cnpj = empresa.cnpj;
  nfe.nota_fiscal = documento_exemplo(false);
  nfe.nome_impressora.emplace("hp");
  nfe.email.emplace(data::email_autorizacao{{"a@b.c"}, {}, true});
  request::autorizacao_xml_nfe xml;
  xml.cnpj = empresa.cnpj;
  xml.xml = {'<', '/', '>'};
  xml.chave = chave_valida();
  xml.serie.emplace(std::uint16_t{1});
  xml.data_emissao.emplace(2024, 5, 1);
  request::ator_interessado ator;
  ator.chave = "k";
  ator.cnpj_autor = empresa.cnpj;
  ator.id_ator_interessado.emplace<0>(empresa.cnpj);
  request::cancelar cancelar;
  cancelar.cnpj = empresa.cnpj;
  cancelar.chave = "k";
  cancelar.chave_substituta.emplace("s");
  request::conectar_print_service print;
  print.lista_cnpj = {empresa.cnpj, empresa.cnpj};
  print.lista_impressora = {QString("hp")};
  print.printer_requisitar_email = false;
  print.unique_id = "id";
  request::configurar_backup backup;
  backup.hora_backup = {velk::core::v6::time(8, 30, 0), velk::core::v6::time(18, 0, 0)};
  backup.diretorio = "/bk";
  request::consultar_documento_eletronico_filtros filtros;
  filtros.cnpj = empresa.cnpj;
  filtros.data_emissao_inicial = QDate(2024, 1, 1);
  filtros.data_emissao_final = QDate(2024, 2, 1);
  filtros.serie.emplace(3u);
  request::consultar_documento_eletronico consulta;
  consulta.cnpj = empresa.cnpj;
  consulta.chave = chave_valida();
  request::download_xml download;
  download.cnpj = empresa.cnpj;
  download.tipo_data.emplace(std::uint8_t{0});
  download.data_inicial.emplace(QDate(2024, 1, 1), QTime(0, 0, 0), Qt::LocalTime);
  download.data_final.emplace(QDate(2024, 1, 31), QTime(23, 59, 59), Qt::LocalTime);
  download.numero_final.emplace(10u);
  request::importar_xml importar;
  importar.documento_eletronico_importado.resize(2);
  importar.documento_eletronico_importado[0].cnpj = empresa.cnpj;
  importar.documento_eletronico_importado[0].data_emissao = QDate(2024, 1, 1);
  importar.documento_eletronico_importado[0].hora_emissao = QTime(1, 2, 3);
  importar.documento_eletronico_importado[1] = importar.documento_eletronico_importado[0];
  importar.inutilizacao_importado.push_back({empresa.cnpj, {'<', '>'}});
  request::consultar_numeracao_inutilizada_filtros inutilizadas;
  inutilizadas.cnpj = empresa.cnpj;
  inutilizadas.data_final.emplace(QDate(2024, 1, 31), QTime(23, 59, 59), Qt::LocalTime);
  inutilizadas.modelo.emplace(std::uint8_t{1});
  request::imprimir imprimir;
  imprimir.cnpj = empresa.cnpj;
  imprimir.numero_copias.emplace(std::uint8_t{2});
  request::fornecimento_nao_realizado fornecimento;
  fornecimento.chave = chave_valida();
  fornecimento.grupo_item.resize(3);
  const message mensagens[] = {em<28>(download), em<33>(importar), em<23>(inutilizadas), em<34>(imprimir),
                               em<31>(fornecimento), em<1>(empresa), em<8>(nfe), em<9>(xml), em<3>(ator),
                               em<10>(request::backup{}), em<11>(cancelar), em<15>(print), em<16>(backup),
                               em<22>(filtros), em<20>(consulta)};
  for (const auto& m : mensagens) {
    for (std::int32_t p : {0, 14, 15, 17, 18, 30, 31, 32}) {
      saida_vetor saida;
      ASSERT_TRUE(escrever_mensagem(saida, p, m).has_value()) << m.index();
      std::vector<std::uint8_t> b(saida.bytes().begin() + 12, saida.bytes().end());
      auto r = ler(m.index(), b, p);
      ASSERT_EQ(r.resultado, estado::ok) << m.index() << " p " << p;
      EXPECT_EQ(r.consumidos, b.size()) << m.index() << " p " << p;
      saida_vetor de_novo;
      ASSERT_TRUE(escrever_mensagem(de_novo, p, r.mensagem).has_value());
      EXPECT_EQ(hex(de_novo.bytes()), hex(saida.bytes())) << m.index() << " p " << p;
    }
  }
  // At index 18 and later the e-mail copy lists travel; below they do not.
  saida_vetor saida;
  ASSERT_TRUE(escrever_mensagem(saida, 18, em<8>(nfe)).has_value());
  std::vector<std::uint8_t> b(saida.bytes().begin() + 12, saida.bytes().end());
  EXPECT_EQ(std::get<8>(ler(8, b, 18).mensagem.base()).email, nfe.email);
}

}  // namespace
