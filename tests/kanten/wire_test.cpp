#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "kanten/cache_blocos.h"
#include "kanten/codec/message_deserializer.h"
#include "kanten/erros.h"
#include "kanten/event/sendmessage.h"
#include "kanten/message.h"
#include "kanten/stream.h"

namespace {

namespace nk = tovra::network::kanten;
using nk::detail::message_deserializer;
using extracao = nk::stream::buffer::resultado_extracao;
using tovra::network::event::sendmessage::write_message;

std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST(KantenTipos, EveryTypeFrom5To109HasExactlyOneAlternative) {
  nk::message m;
  EXPECT_EQ(std::variant_size_v<std::remove_reference_t<decltype(m.base())>>, 105u);
  for (std::uint32_t tipo = 0; tipo < 200; ++tipo) {
    const auto alternativa = nk::alternativa_do_tipo(tipo);
    EXPECT_EQ(alternativa.has_value(), tipo >= 5 && tipo <= 109) << tipo;
    if (alternativa) {
      EXPECT_EQ(nk::tipo_da_alternativa(*alternativa), tipo);
    }
  }
  struct caso {
    std::size_t alternativa;
    std::uint16_t tipo;
  };
  constexpr caso casos[] = {{0, 7}, {5, 109}, {10, 68}, {49, 19}, {50, 8}, {84, 87}, {104, 101}};
  for (const auto& c : casos) {
    EXPECT_EQ(nk::tipos_mensagem[c.alternativa], c.tipo) << c.alternativa;
  }
  EXPECT_FALSE(nk::tipo_da_alternativa(105));
}

TEST(KantenTipos, ProtocolVersionsAndIndexes) {
  struct caso {
    std::uint32_t versao;
    std::optional<std::int32_t> indice;
  };
  const caso casos[] = {{0, std::nullopt}, {1, 0},   {13, 12},           {14, std::nullopt},   {15, 13},
                        {25, 23},          {34, 32}, {35, std::nullopt}, {65535, std::nullopt}};
  for (const auto& c : casos) {
    EXPECT_EQ(nk::indice_do_protocolo(c.versao), c.indice) << c.versao;
    if (c.indice) {
      EXPECT_EQ(nk::versao_do_protocolo(*c.indice), c.versao);
    }
  }
  EXPECT_FALSE(nk::versao_do_protocolo(33));
  EXPECT_FALSE(nk::versao_do_protocolo(-1));
}

TEST(KantenErros, Texts) {
  using tovra::network::error::kanten;
  using tovra::network::error::nanaimo;
  struct caso {
    std::string texto, esperado;
  };
  const caso casos[] = {
      {nanaimo(1).message(), "Tipo do pacote nanaimo não esperado"},
      {nanaimo(2).message(), "Tamanho do pacote nanaimo inválidoo"},
      {nanaimo(9).message(), "unknown code for 'tovra::network::error::nanaimo': 9"},
      {kanten(1).message(), "Tamanho do pacote kanten não esperado"},
      {kanten(3).message(), "Erro desconhecido ao ler os dados"},
      {nk::message_storage_error(nk::invalid_id{200}).message(), "O Id da mensagem recebida está inválido (ID = 200)"},
      {nk::message_storage_error(nk::deserialization{9, 13}).message(),
       "Ocorreu um erro na deserialização (ID = 9, Protocolo = 15)"},
      {nk::message_storage_error(nk::deserialization{9, 12}).message(),
       "Ocorreu um erro na deserialização (ID = 9, Protocolo = 13)"},
      {nk::message_storage_error(nk::deserialization{7, 40}).message(),
       "Ocorreu um erro na deserialização (ID = 7, Protocolo = (protocolo inválido))"},
      {nk::message_storage_error().message(),
       "Código de erro desconhecido para 'tovra::network::kanten::message_storage_error' (monostate)"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(c.texto, c.esperado);
  }
}

// Feeds `entrada` into a stream buffer in pieces and extracts after each.
struct extrator {
  nk::stream::buffer buffer;
  nk::fila_bytes mensagens;

  extracao alimentar(const std::string& pedaco) {
    auto regiao = buffer.preparar_entrada(pedaco.size());
    std::memcpy(regiao.data(), pedaco.data(), pedaco.size());
    buffer.confirmar_entrada(pedaco.size());
    return buffer.extrair_pacotes(mensagens);
  }
  std::string extraido() const {
    return std::string(reinterpret_cast<const char*>(mensagens.dados()), mensagens.confirmados());
  }
};

TEST(KantenPacotes, ExtractionJoinsPayloadsAndKeepsIncompleteHeaders) {
  const std::string p1 = bytes({0, 0, 0, 3, 0, 3}) + "abc";
  const std::string vazio = bytes({0, 0, 0, 0, 0, 3});
  const std::string p2 = bytes({0, 0, 0, 2, 0, 3}) + "de";
  struct caso {
    const char* nome;
    std::vector<std::string> pedacos;
    std::vector<extracao> resultados;
    std::string esperado;
  };
  const caso casos[] = {
      {"several packets in one read", {p1 + vazio + p2}, {extracao::sucesso}, "abcde"},
      {"header split across reads",
       {p1.substr(0, 4), p1.substr(4)},
       {extracao::cabecalho_incompleto, extracao::sucesso},
       "abc"},
      {"packet spanning reads", {p1.substr(0, 7), p1.substr(7)}, {extracao::sucesso, extracao::sucesso}, "abc"},
      {"empty packet between", {p1, vazio, p2}, {extracao::sucesso, extracao::sucesso, extracao::sucesso}, "abcde"},
      {"partial header after payload", {p1 + bytes({0, 0, 0})}, {extracao::cabecalho_incompleto}, "abc"},
      {"wrong packet type", {p1 + bytes({0, 0, 0, 1, 0, 2}) + "z"}, {extracao::tipo_inesperado}, "abc"},
  };
  for (const auto& c : casos) {
    extrator e;
    for (std::size_t i = 0; i < c.pedacos.size(); ++i) {
      EXPECT_EQ(e.alimentar(c.pedacos[i]), c.resultados[i]) << c.nome;
    }
    EXPECT_EQ(e.extraido(), c.esperado) << c.nome;
  }
}

TEST(KantenPacotes, LargePacketMovesInPiecesAndBuffersGrowGeometrically) {
  extrator e;
  const std::string carga(100000, 'k');
  ASSERT_EQ(e.alimentar(bytes({0, 1, 0x86, 0xa0, 0, 3}) + carga.substr(0, 5000)), extracao::sucesso);
  EXPECT_EQ(e.buffer.get_restante_pacote(), 95000u);
  std::size_t realocacoes = 0, capacidade = e.mensagens.capacidade();
  for (std::size_t i = 5000; i < carga.size(); i += 1000) {
    ASSERT_EQ(e.alimentar(carga.substr(i, 1000)), extracao::sucesso);
    if (e.mensagens.capacidade() != capacidade) ++realocacoes, capacidade = e.mensagens.capacidade();
  }
  EXPECT_EQ(e.extraido(), carga);
  EXPECT_LT(realocacoes, 12u) << "growth by exact steps would reallocate for every piece";
}

TEST(KantenFila, ConfirmAndConsumeStayWithinWhatIsThere) {
  nk::fila_bytes f;
  auto r = f.preparar(4);
  std::memcpy(r.data(), "abcd", 4);
  f.confirmar(10);
  EXPECT_EQ(f.confirmados(), 4u);
  f.consumir(10);
  EXPECT_EQ(f.confirmados(), 0u);
  EXPECT_EQ(f.tamanho(), 0u);
  f.preparar(8);
  EXPECT_EQ(f.preparar(0).size(), 0u);
  EXPECT_EQ(f.tamanho(), 0u) << "an unconfirmed region is dropped";
}

TEST(KantenFila, ConsumedBytesMakeRoomAndAnEmptyQueueGivesItsRoomBack) {
  nk::fila_bytes f;
  f.acrescentar("abcdefgh", 8);
  f.consumir(5);
  f.liberar_se_vazia();
  EXPECT_GT(f.capacidade(), 0u) << "bytes still held keep their room";
  // Growing past the room moves the unread bytes to the front intact.
  auto r = f.preparar(4096);
  std::memset(r.data(), 'z', r.size());
  f.confirmar(2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.dados()), f.confirmados()), "fghzz");
  f.consumir(5);
  f.liberar_se_vazia();
  EXPECT_EQ(f.capacidade(), 0u);
  f.acrescentar("xy", 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.dados()), f.confirmados()), "xy");
}

// The read room and the decoded message of every request come back from the
// thread's cache: a small request must not take the block a large one needs.
TEST(KantenCacheBlocos, ABlockGivenBackIsReusedByTheSmallestRequestItHolds) {
  using nk::cache_blocos;
  std::size_t capacidade = 0;
  // Empty this thread's cache first.
  for (int i = 0; i < cache_blocos::blocos; ++i) std::free(cache_blocos::tomar(cache_blocos::menor, capacidade));
  void* medio = cache_blocos::tomar(2048, capacidade);
  void* grande = cache_blocos::tomar(8192, capacidade);
  ASSERT_TRUE(medio && grande);
  cache_blocos::devolver(grande);
  cache_blocos::devolver(medio);
  EXPECT_EQ(cache_blocos::tomar(1500, capacidade), medio);
  EXPECT_GE(capacidade, 1500u);
  EXPECT_EQ(cache_blocos::tomar(5000, capacidade), grande);
  EXPECT_GE(capacidade, 8192u);
  // Whatever a queue held before, it reads only its own bytes.
  cache_blocos::devolver(grande);
  nk::fila_bytes f;
  auto r = f.preparar(4000);
  EXPECT_EQ(static_cast<void*>(r.data()), grande);
  std::memcpy(r.data(), "xyz", 3);
  f.confirmar(3);
  f.acrescentar("w", 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.dados()), f.confirmados()), "xyzw");
  std::free(medio);
}

TEST(KantenLeitura, AlterarConfiguracoesGerais) {
  const std::string cnpj = std::string("\x00\x00\x00\x0e", 4) + "11222333000181";
  struct caso {
    const char* nome;
    std::string corpo;
    bool ok;
    std::int32_t versao_documento;
    std::int16_t fuso;
  };
  const caso casos[] = {
      {"version byte 2, zone FF FD", cnpj + bytes({2, 0xff, 0xfd}), true, 1, -3},
      {"version byte 1, extra bytes ignored", cnpj + bytes({1, 0, 5, 9, 9}), true, 0, 5},
      {"version byte 3", cnpj + bytes({3, 0, 0}), false, 0, 0},
      {"cut one byte short", cnpj + bytes({2, 0xff}), false, 0, 0},
      {"bad check digits", std::string("\x00\x00\x00\x0e", 4) + "11222333000180" + bytes({1, 0, 0}), false, 0, 0},
      {"count with the top bit set", bytes({0x80, 0, 0, 0}) + cnpj + bytes({1, 0, 0}), false, 0, 0},
  };
  for (const auto& c : casos) {
    std::optional<nk::message> m;
    auto r = message_deserializer::read_body(7, reinterpret_cast<const std::uint8_t*>(c.corpo.data()), c.corpo.size(),
                                             20, m);
    ASSERT_EQ(r.has_value(), c.ok) << c.nome;
    if (!c.ok) {
      EXPECT_EQ(r.get_error().get_message(), "Ocorreu um erro na deserialização (ID = 7, Protocolo = 22)") << c.nome;
      EXPECT_FALSE(m.has_value()) << c.nome;
      continue;
    }
    ASSERT_TRUE(m.has_value());
    const auto& registro = std::get<0>(m->base());
    EXPECT_EQ(registro.cnpj.to_string(), "11222333000181");
    EXPECT_EQ(registro.versao_documento, c.versao_documento) << c.nome;
    EXPECT_EQ(registro.fuso, c.fuso) << c.nome;
  }
}

TEST(KantenLeitura, UnknownTypesAreInvalidIdsAndFieldlessRecordsReadAnyBody) {
  for (std::uint16_t tipo : {0, 4, 110, 200}) {
    std::optional<nk::message> m;
    message_deserializer leitor(velk::io::v6::const_buffer{}, 0);
    auto r = message_deserializer::read_request(tipo, m, leitor);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.get_error().get_message(),
              "O Id da mensagem recebida está inválido (ID = " + std::to_string(tipo) + ")");
    EXPECT_FALSE(m.has_value());
  }
  const std::string corpo = "qualquer coisa";
  std::optional<nk::message> m;
  ASSERT_TRUE(
      message_deserializer::read_body(68, reinterpret_cast<const std::uint8_t*>(corpo.data()), corpo.size(), 0, m));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->index(), 10u);
}

// Bodies of real alternatives through the entry the receive uses: the
// record is stored only when the whole body reads.
TEST(KantenLeitura, RequestBodiesOfRealAlternativesAndTheirReadingErrors) {
  const auto texto = [](std::string_view t) { return bytes({0, 0, 0, static_cast<int>(t.size())}) + std::string(t); };
  const std::string cnpj = texto("11222333000181");
  const std::string cancelar = cnpj + texto("chave") + texto("motivo");
  struct caso {
    const char* nome;
    std::uint16_t tipo;
    std::string corpo;
    std::int32_t indice;
    const char* erro;  // nullptr: read
  };
  const caso casos[] = {
      {"cancel before the replacement key", 15, cancelar, 15, nullptr},
      {"cancel with a replacement key", 15, cancelar + bytes({1}) + texto("outra"), 16, nullptr},
      {"cut one byte short, index 13", 15, cancelar.substr(0, cancelar.size() - 1), 13,
       "Ocorreu um erro na deserialização (ID = 15, Protocolo = 15)"},
      {"cut one byte short, index 12", 15, cancelar.substr(0, cancelar.size() - 1), 12,
       "Ocorreu um erro na deserialização (ID = 15, Protocolo = 13)"},
      {"missing replacement-key flag", 15, cancelar, 16, "Ocorreu um erro na deserialização (ID = 15, Protocolo = 18)"},
      {"bad flag", 15, cancelar + bytes({2}), 20, "Ocorreu um erro na deserialização (ID = 15, Protocolo = 22)"},
      {"count with the top bit set", 15, cnpj + bytes({0x80, 0, 0, 1}) + "c" + texto("motivo"), 0,
       "Ocorreu um erro na deserialização (ID = 15, Protocolo = 1)"},
      {"bad CNPJ", 15, texto("11222333000180") + texto("chave") + texto("motivo"), 32,
       "Ocorreu um erro na deserialização (ID = 15, Protocolo = 34)"},
      {"enumeration byte outside its table", 11, cnpj + bytes({3}), 32,
       "Ocorreu um erro na deserialização (ID = 11, Protocolo = 34)"},
      {"unknown type", 200, cancelar, 32, "O Id da mensagem recebida está inválido (ID = 200)"},
  };
  for (const auto& c : casos) {
    std::optional<nk::message> m;
    auto r = message_deserializer::read_body(c.tipo, reinterpret_cast<const std::uint8_t*>(c.corpo.data()),
                                             c.corpo.size(), c.indice, m);
    if (c.erro) {
      ASSERT_FALSE(r) << c.nome;
      EXPECT_EQ(r.get_error().get_message(), c.erro) << c.nome;
      EXPECT_FALSE(m.has_value()) << c.nome;
      continue;
    }
    ASSERT_TRUE(r) << c.nome << ": " << r.get_error().get_message();
    ASSERT_TRUE(m.has_value());
    ASSERT_EQ(m->index(), 11u);
    const auto& registro = std::get<11>(m->base());
    EXPECT_EQ(registro.cnpj.to_string(), "11222333000181");
    EXPECT_EQ(registro.chave.toStdString(), "chave");
    EXPECT_EQ(registro.justificativa.toStdString(), "motivo");
    EXPECT_EQ(registro.chave_substituta.has_value(), c.indice >= 16) << c.nome;
  }
}

TEST(KantenEscrita, ErrorListIsOneDataPacket) {
  nk::response::lista_erros lista;
  lista.texto = "falha";
  lista.erros.push_back({"um", {}});
  lista.erros.push_back({"dois", {{"a", "1"}, {"b", ""}}});
  nk::stream::buffer saida;
  ASSERT_TRUE(write_message(saida, 23, nk::message(std::in_place_index<84>, lista)));
  const std::string corpo = bytes({0, 0, 0, 5}) + "falha" + bytes({0, 0, 0, 2}) + bytes({0, 0, 0, 2}) + "um" +
                            bytes({0, 0, 0, 0}) + bytes({0, 0, 0, 4}) + "dois" + bytes({0, 0, 0, 2}) +
                            bytes({0, 0, 0, 1}) + "a" + bytes({0, 0, 0, 1}) + "1" + bytes({0, 0, 0, 1}) + "b" +
                            bytes({0, 0, 0, 0});
  const auto m = static_cast<char>(corpo.size());
  const std::string esperado = bytes({0, 0, 0, m + 6, 0, 3}) + bytes({0, 0, 0, m, 0, 87}) + corpo;
  const auto escrito = saida.dados_saida();
  EXPECT_EQ(std::string(static_cast<const char*>(escrito.data()), escrito.size()), esperado);
}

// The output sends its committed bytes, the attachment, then what was
// committed after it, however the socket splits them; a dropped attachment
// leaves the bytes around it.
TEST(KantenEscrita, AnAttachmentGoesOutBetweenTheBytesAroundIt) {
  const std::string anexo = "ANEXO";
  const auto drenar = [](nk::stream::buffer& saida, std::size_t passo) {
    std::string enviado;
    for (auto b = saida.dados_saida(); b.size() > 0; b = saida.dados_saida()) {
      const std::size_t n = std::min(passo, b.size());
      enviado.append(static_cast<const char*>(b.data()), n);
      saida.consumir_saida(n);
    }
    return enviado;
  };
  for (std::size_t passo : {1u, 3u, 100u}) {
    nk::stream::buffer saida;
    auto area = saida.preparar_saida(4);
    std::memcpy(area.data(), "head", 4);
    saida.confirmar_com_anexo(4, velk::io::v6::const_buffer(anexo.data(), anexo.size()));
    saida.acrescentar_saida("tail", 4);
    EXPECT_EQ(drenar(saida, passo), "headANEXOtail") << passo;
    EXPECT_FALSE(saida.tem_anexo());
  }
  nk::stream::buffer saida;
  saida.acrescentar_saida("head", 4);
  saida.confirmar_com_anexo(0, velk::io::v6::const_buffer(anexo.data(), anexo.size()));
  saida.descartar_anexo();
  EXPECT_EQ(drenar(saida, 100), "head");
}

TEST(KantenEscrita, AnEmptyBodyIsTwelveBytesAndAMessageThatCannotBeEncodedAppendsNothing) {
  nk::stream::buffer saida;
  ASSERT_TRUE(write_message(saida, 0, nk::message(std::in_place_index<10>)));
  const auto escrito = saida.dados_saida();
  EXPECT_EQ(std::string(static_cast<const char*>(escrito.data()), escrito.size()),
            bytes({0, 0, 0, 6, 0, 3, 0, 0, 0, 0, 0, 68}));
  nk::request::alterar_configuracoes_gerais registro;
  registro.versao_documento = 5;
  nk::stream::buffer outra;
  auto r = write_message(outra, 0, nk::message(std::in_place_index<0>, registro));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.get_error().get_message(), "Não foi possível criar os dados de resposta (serializer)");
  EXPECT_EQ(outra.dados_saida().size(), 0u);
}

}  // namespace
