#include <QDate>
#include <QTime>

#include <gtest/gtest.h>

#include "bytes.h"
#include "corpos_apoio.h"
#include "documento_exemplo.h"

namespace {

using namespace tovra::network::kanten;
using namespace tovra::network::kanten::detail;
using namespace tovra::test::corpos;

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
      {"cpf com letra", bytes().str(chave).u8(1).str(cnpj_texto).u8(1).str("5299822472a").u8(0), estado::invalid_value},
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
  for (const caso& c :
       {caso{5, false, true, true, true}, caso{6, false, false, true, true}, caso{1, false, true, false, false},
        caso{0, true, false, false, false}, caso{2, true, false, true, false}}) {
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
    b.str(cnpj_texto)
        .str(chave)
        .u8(29)
        .u8(2)
        .u16(2024)
        .u8(10)
        .u8(0)
        .u8(0)
        .u16(0xFFFD)
        .u8(1)
        .str("c")
        .str("e")
        .u8(1)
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
                                   .u8(1)
                                   .u8(5)
                                   .u16(2024)
                                   .u8(0)
                                   .u8(0)
                                   .u8(0)
                                   .u16(0)
                                   .u8(1)
                                   .u8(5)
                                   .u16(2024)
                                   .u8(0)
                                   .u8(0)
                                   .u8(0)
                                   .u16(0)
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
      {"inutilizacao modelo 1", 38, 0, bytes().str(cnpj_texto).u32(1).u32(1).u32(24).u32(1).u32(2).str("j"), estado::ok,
       0},
      {"empresas vazias", 47, 0, bytes().u32(0), estado::ok, 4},
      {"status sem corpo", 42, 0, bytes().u8(9), estado::ok, 0},
      {"ambiente 3", 40, 0, bytes().str(cnpj_texto).u8(3), estado::invalid_value, 0},
      {"perda", 46, 0,
       bytes().str(chave).u8(0).u32(1).u16(1).dec(1, 0).dec(2, 0).dec(3, 0).str("UN").dec(4, 0).dec(5, 0), estado::ok,
       0},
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
  download.data_inicial.emplace(QDate(2024, 1, 1), QTime(0, 0, 0), Qt::UTC);
  download.data_final.emplace(QDate(2024, 1, 31), QTime(23, 59, 59), Qt::UTC);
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
  inutilizadas.data_final.emplace(QDate(2024, 1, 31), QTime(23, 59, 59), Qt::UTC);
  inutilizadas.modelo.emplace(std::uint8_t{1});
  request::imprimir imprimir;
  imprimir.cnpj = empresa.cnpj;
  imprimir.numero_copias.emplace(std::uint8_t{2});
  request::fornecimento_nao_realizado fornecimento;
  fornecimento.chave = chave_valida();
  fornecimento.grupo_item.resize(3);
  const message mensagens[] = {
      em<28>(download), em<33>(importar), em<23>(inutilizadas), em<34>(imprimir), em<31>(fornecimento),
      em<1>(empresa),   em<8>(nfe),       em<9>(xml),           em<3>(ator),      em<10>(request::backup{}),
      em<11>(cancelar), em<15>(print),    em<16>(backup),       em<22>(filtros),  em<20>(consulta)};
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
