// The NF-e event processes through the real server and client: the
// correction letter, the interested party, the delivery failure and its
// cancellation, each at the oldest protocol, the last without the error
// list, the first with it and the newest. The client's reader checks every
// answer's packet and message headers against its type and body size, so a
// type and a body compared here are the whole frame.
#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include <string>

#include "kanten/processo/evento/fixture.h"
#include "velk/core/date.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/erfb/modelo.h"

namespace tovra::test::kanten {
namespace {

using velk::erp::v10::erfb::chave_acesso;
using argumentos = std::vector<std::pair<std::string, std::string>>;
using lista_entradas = std::vector<std::pair<std::string, argumentos>>;

constexpr const char* cnpj_sem_cadastro = "04252011000110";

std::string texto_chave(const chave_acesso& chave) { return chave.to_string(); }

class eventos_nfe : public evento_kanten {
 protected:
  // The error list of a company that is not registered: its one item, with
  // the CNPJ, is also the list's text.
  static void lista_sem_cadastro(const std::optional<resposta>& r) {
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->tipo, 87);
    const auto* lista = r->como<84>();
    ASSERT_NE(lista, nullptr);
    EXPECT_EQ(lista->texto, "A empresa não está cadastrada no servidor");
    const lista_entradas esperado{{"A empresa não está cadastrada no servidor", {{"cnpj", cnpj_sem_cadastro}}}};
    EXPECT_EQ(entradas(*lista), esperado);
  }
  static chave_acesso chave_sem_cadastro() { return chave_de_outra_empresa(cnpj_sem_cadastro); }
  void rejeitar(const chave_acesso& chave, int codigo, const char* motivo) {
    regra(chave, sefaz::cenario::tipo::rejeitar, codigo, motivo);
  }
};

velk::erp::v10::cnpj cnpj_de(const char* texto) { return velk::erp::v10::cnpj::from_string(texto).value(); }

nk::message carta(const chave_acesso& chave, const velk::erp::v10::cnpj& cnpj, std::uint8_t sequencial = 1) {
  nk::request::carta_correcao r;
  r.cnpj = cnpj;
  r.chave = chave;
  r.data_evento = QDate::currentDate();
  r.hora_evento = QTime::currentTime();
  r.fuso_evento = -14400;
  r.numero_sequencial = sequencial;
  r.correcao = QStringLiteral("Correção do endereço do destinatário para Rua Dois, 200");
  r.imprimir = false;
  return nk::message(std::in_place_index<14>, r);
}

nk::message ator(const std::string& chave, const velk::erp::v10::cnpj& autor, bool cpf,
                 velk::core::v6::optional<std::uint8_t> tipo) {
  nk::request::ator_interessado r;
  r.chave = chave;
  r.numero_sequencial = 1;
  r.cnpj_autor = autor;
  if (cpf) {
    tovra::util::cpf_texto numero;
    (void)numero.from_string("52998224725");
    r.id_ator_interessado.emplace<1>(numero);
  } else {
    r.id_ator_interessado.emplace<0>(cnpj_de("11444777000161"));
  }
  r.tipo_autorizacao = tipo;
  return nk::message(std::in_place_index<3>, r);
}

nk::message insucesso(const chave_acesso& chave, const velk::erp::v10::cnpj& cnpj, bool completo = true) {
  nk::request::insucesso_entrega_nfe r;
  r.cnpj = cnpj;
  r.chave = chave;
  r.numero_sequencial = 1;
  r.data_hora_emissao = velk::core::v6::datetime::now(-14400);
  r.data_hora_tentativa_entrega = velk::core::v6::datetime::now(-14400);
  r.motivo = 1;
  r.hash_tentativa_entrega = "L9ThxnotKPzthJ7hu3bnORuT6xI=";
  if (completo) {
    r.numero_tentativa_entrega = std::uint16_t{2};
    r.motivo = 3;
    r.justificativa_motivo = std::string("Portaria fechada no horario comercial");
    r.latitude_gps = velk::core::v6::decimal(-23550520, 6);
    r.longitude_gps = velk::core::v6::decimal(-46633308, 6);
    r.data_hora_hash_tentativa_entrega = velk::core::v6::datetime::now(-14400);
  }
  return nk::message(std::in_place_index<37>, r);
}

nk::message cancelar_insucesso(const chave_acesso& chave, const velk::erp::v10::cnpj& cnpj) {
  nk::request::cancelar_insucesso_entrega_nfe r;
  r.cnpj = cnpj;
  r.chave = chave;
  r.numero_sequencial = 1;
  r.data_hora_emissao = velk::core::v6::datetime::now(-14400);
  return nk::message(std::in_place_index<12>, r);
}

// The default date-time as the event answers write it: day, month, year,
// hour, minute, second and UTC offset.
std::string data_vazia() {
  const velk::core::v6::datetime d;
  return u8(d.get_date().get_day()) + u8(d.get_date().get_month()) + kanten_client::u16(d.get_date().get_year()) +
         u8(d.get_time().get_hour()) + u8(d.get_time().get_minute()) + u8(d.get_time().get_second()) +
         kanten_client::u16(static_cast<std::uint16_t>(d.get_offset()));
}

bool digitos(const std::string& s) {
  return !s.empty() && s.size() <= 20 && s.find_first_not_of("0123456789") == std::string::npos &&
         (s.size() == 1 || s[0] != '0');
}

// The letter on an authorised NF-e: the authority's answer as data (type
// 54), with the protocol the document row keeps; a refusal is data too, on
// every protocol, with the protocol "0".
TEST_F(eventos_nfe, carta_correcao_autorizada_e_recusada) {
  for (const auto versao : versoes_evento) {
    SCOPED_TRACE(versao);
    const auto chave = autorizada();
    const auto r = enviar(versao, carta(chave, m.servicos().cnpj));
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->tipo, 54);
    const auto* dados = r->como<64>();
    ASSERT_NE(dados, nullptr);
    EXPECT_EQ(dados->chave, "");
    EXPECT_EQ(dados->codigo_status, 135);
    EXPECT_EQ(dados->motivo, "Evento registrado e vinculado a NF-e");
    EXPECT_TRUE(digitos(dados->protocolo)) << dados->protocolo;
    EXPECT_EQ(m.servicos()
                  .consultar(QString::fromStdString("SELECT protocolo_carta_correcao FROM documento_eletronico "
                                                    "WHERE chave = '" +
                                                    texto_chave(chave) + "'"))
                  .toString()
                  .toStdString(),
              dados->protocolo);
    // The body: the empty text, the status, the reason, the protocol.
    EXPECT_EQ(r->corpo.substr(0, 6), kanten_client::u32(0) + kanten_client::u16(135));

    const auto recusada = autorizada();
    rejeitar(recusada, 594, "Rejeicao: O numero de sequencia do evento informado e maior que o permitido");
    const auto rr = enviar(versao, carta(recusada, m.servicos().cnpj));
    ASSERT_TRUE(rr.has_value());
    ASSERT_EQ(rr->tipo, 54) << "a refusal is data, never the error list";
    const auto* recusa = rr->como<64>();
    ASSERT_NE(recusa, nullptr);
    EXPECT_EQ(recusa->codigo_status, 594);
    EXPECT_EQ(recusa->motivo, "Rejeicao: O numero de sequencia do evento informado e maior que o permitido");
    EXPECT_EQ(recusa->protocolo, "0");
  }
}

// Any other failure: type 53 with status byte 4 (code 3) and the failure
// text, or the error list from protocol index 23.
TEST_F(eventos_nfe, carta_correcao_falha) {
  for (const auto versao : versoes_evento) {
    SCOPED_TRACE(versao);
    const auto r = enviar(versao, carta(chave_sem_cadastro(), cnpj_de(cnpj_sem_cadastro)));
    if (com_lista(versao)) {
      lista_sem_cadastro(r);
      continue;
    }
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->tipo, 53);
    EXPECT_EQ(r->corpo, u8(4) + kanten_client::texto("A empresa não está cadastrada no servidor"));
  }
}

// The interested party answers type 95 from what the operation returned;
// a failed stack, a refusal included, is the error list from index 23.
TEST_F(eventos_nfe, ator_interessado_em_cada_faixa) {
  for (const auto versao : versoes_evento) {
    SCOPED_TRACE(versao);
    struct caso {
      const char* nome;
      bool cpf;
      velk::core::v6::optional<std::uint8_t> tipo;
      const char* parte;     // as stored
      int tipo_autorizacao;  // as stored, 0 for NULL
    };
    const caso casos[] = {{"CNPJ without kind", false, {}, "11444777000161", 0},
                          {"CPF, kind 1", true, std::uint8_t{1}, "52998224725", 2}};
    for (const caso& k : casos) {
      SCOPED_TRACE(k.nome);
      const auto chave = autorizada();
      const auto r = enviar(versao, ator(texto_chave(chave), m.servicos().cnpj, k.cpf, k.tipo));
      ASSERT_TRUE(r.has_value());
      ASSERT_EQ(r->tipo, 95);
      const auto* dados = r->como<53>();
      ASSERT_NE(dados, nullptr);
      EXPECT_EQ(dados->codigo_status, 135);
      EXPECT_EQ(dados->motivo, "Evento registrado e vinculado a NF-e");
      EXPECT_TRUE(digitos(dados->protocolo)) << dados->protocolo;
      const std::string onde = " FROM doce_ator_interessado_xml WHERE chave = '" + texto_chave(chave) + "'";
      EXPECT_EQ(m.servicos().consultar_xml(QString::fromStdString("SELECT protocolo" + onde)).toString().toStdString(),
                dados->protocolo);
      EXPECT_EQ(m.servicos()
                    .consultar_xml(QString::fromStdString("SELECT id_ator_interessado" + onde))
                    .toString()
                    .toStdString(),
                k.parte);
      const auto tipo = m.servicos().consultar_xml(QString::fromStdString("SELECT tipo_autorizacao" + onde));
      EXPECT_EQ(tipo.isNull() ? 0 : tipo.toInt(), k.tipo_autorizacao);
    }

    const auto recusada = autorizada();
    rejeitar(recusada, 594, "Rejeicao: teste de recusa");
    const auto rr = enviar(versao, ator(texto_chave(recusada), m.servicos().cnpj, false, {}));
    ASSERT_TRUE(rr.has_value());
    if (com_lista(versao)) {
      ASSERT_EQ(rr->tipo, 87);
      const auto* lista = rr->como<84>();
      ASSERT_NE(lista, nullptr);
      EXPECT_EQ(lista->texto, "594 - Rejeicao: teste de recusa");
      ASSERT_FALSE(lista->erros.empty());
      EXPECT_EQ(lista->erros[0].mensagem,
                "A receita completou a operação mas o código status retornado indica que ocorreu um erro");
    } else {
      ASSERT_EQ(rr->tipo, 95);
      EXPECT_EQ(rr->corpo, kanten_client::u16(594) + kanten_client::texto("Rejeicao: teste de recusa") +
                               kanten_client::texto("0"));
    }

    const auto falha = enviar(versao, ator(texto_chave(chave_sem_cadastro()), cnpj_de(cnpj_sem_cadastro), false, {}));
    if (com_lista(versao)) {
      lista_sem_cadastro(falha);
    } else {
      ASSERT_TRUE(falha.has_value());
      ASSERT_EQ(falha->tipo, 95);
      EXPECT_EQ(falha->corpo, kanten_client::u16(0) + kanten_client::texto("") + kanten_client::texto(""));
    }
  }
}

// A key text with control characters reaches the operation as sent (which
// refuses it) and the answer names it, on a connection that goes on.
TEST_F(eventos_nfe, ator_interessado_chave_invalida) {
  auto c = m.conectar(versao_mais_nova);
  const auto r = trocar(c, ator("3524\n0511", m.servicos().cnpj, false, {}), versao_mais_nova);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->tipo, 87);
  const auto chave = autorizada();
  const auto depois = trocar(c, ator(texto_chave(chave), m.servicos().cnpj, false, {}), versao_mais_nova);
  ASSERT_TRUE(depois.has_value());
  ASSERT_NE(depois->como<53>(), nullptr);
  EXPECT_EQ(depois->como<53>()->codigo_status, 135);
}

// The delivery failure and its cancellation: the authority's answer with
// its registration date-time and protocol, a refusal as data on every
// protocol, any other failure the empty record or the error list.
TEST_F(eventos_nfe, insucesso_e_cancelamento) {
  for (const auto versao : versoes_evento) {
    SCOPED_TRACE(versao);
    const auto chave = autorizada();
    const auto r = enviar(versao, insucesso(chave, m.servicos().cnpj));
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->tipo, 91);
    const auto* registrado = r->como<90>();
    ASSERT_NE(registrado, nullptr);
    EXPECT_EQ(registrado->codigo_status, 135);
    EXPECT_EQ(registrado->motivo, "Evento registrado e vinculado a NF-e");
    EXPECT_GE(registrado->data_hora_autorizacao.get_date().get_year(), 2024);
    EXPECT_TRUE(digitos(registrado->protocolo)) << registrado->protocolo;

    const auto cancelado = enviar(versao, cancelar_insucesso(chave, m.servicos().cnpj));
    ASSERT_TRUE(cancelado.has_value());
    ASSERT_EQ(cancelado->tipo, 93);
    const auto* cancelamento = cancelado->como<62>();
    ASSERT_NE(cancelamento, nullptr);
    EXPECT_EQ(cancelamento->codigo_status, 135);
    EXPECT_GE(cancelamento->data_hora_cancelamento.get_date().get_year(), 2024);
    EXPECT_TRUE(digitos(cancelamento->protocolo)) << cancelamento->protocolo;
    EXPECT_NE(cancelamento->protocolo, registrado->protocolo);
    EXPECT_EQ(m.servicos()
                  .consultar(QString::fromStdString("SELECT protocolo_cancelamento FROM doce_insucesso_entrega_nfe "
                                                    "WHERE chave = '" +
                                                    texto_chave(chave) + "'"))
                  .toString()
                  .toStdString(),
              cancelamento->protocolo);

    // A refusal: the authority's status and reason, the default date-time, no protocol.
    const auto recusada = autorizada();
    rejeitar(recusada, 594, "Rejeicao: teste de recusa");
    const auto rr = enviar(versao, insucesso(recusada, m.servicos().cnpj));
    ASSERT_TRUE(rr.has_value());
    ASSERT_EQ(rr->tipo, 91);
    EXPECT_EQ(rr->corpo, kanten_client::u16(594) + kanten_client::texto("Rejeicao: teste de recusa") + data_vazia() +
                             kanten_client::texto(""));

    for (const auto& pedido : {insucesso(chave_sem_cadastro(), cnpj_de(cnpj_sem_cadastro)),
                               cancelar_insucesso(chave_sem_cadastro(), cnpj_de(cnpj_sem_cadastro))}) {
      const auto falha = enviar(versao, pedido);
      if (com_lista(versao)) {
        lista_sem_cadastro(falha);
        continue;
      }
      ASSERT_TRUE(falha.has_value());
      // Status 0, empty reason, the default date-time, empty protocol.
      EXPECT_EQ(falha->tipo, pedido.index() == 37 ? 91 : 93);
      EXPECT_EQ(falha->corpo,
                kanten_client::u16(0) + kanten_client::texto("") + data_vazia() + kanten_client::texto(""));
    }
  }
}

// The letter's print and e-mail jobs as the client asked for them.
TEST_F(eventos_nfe, carta_correcao_impressao_e_email) {
  struct caso {
    const char* nome;
    bool imprimir;
    velk::core::v6::optional<QString> impressora;
    int impressoes;
  };
  const caso casos[] = {{"printed on its printer", true, QStringLiteral("Caixa 2"), 1},
                        {"not printed", false, QStringLiteral("Caixa 2"), 0}};
  for (const caso& k : casos) {
    SCOPED_TRACE(k.nome);
    const auto chave = autorizada();
    auto pedido = carta(chave, m.servicos().cnpj);
    auto& r = std::get<14>(pedido.base());
    r.imprimir = k.imprimir;
    r.nome_impressora = k.impressora;
    r.email_destinatario = QStringLiteral("fiscal@example.com");
    const auto resposta = enviar(versao_mais_nova, pedido);
    ASSERT_TRUE(resposta.has_value());
    ASSERT_EQ(resposta->tipo, 54);
    const std::string onde = " WHERE chave = '" + texto_chave(chave) + "'";
    EXPECT_EQ(m.servicos().consultar(QString::fromStdString("SELECT COUNT(*) FROM impressao" + onde)).toInt(),
              k.impressoes);
    if (k.impressoes > 0) {
      EXPECT_EQ(m.servicos().consultar(QString::fromStdString("SELECT impressora FROM impressao" + onde)).toString(),
                *k.impressora);
    }
    EXPECT_EQ(m.servicos().consultar(QString::fromStdString("SELECT destinatario FROM email" + onde)).toString(),
              QStringLiteral("fiscal@example.com"));
  }
}

// What the client left out of a delivery failure stays out of the event.
TEST_F(eventos_nfe, insucesso_campos_opcionais) {
  struct caso {
    bool completo;
    const char* trechos[6];
  };
  const caso casos[] = {
      {true,
       {"<tpMotivo>4</tpMotivo>", "<nTentativa>2</nTentativa>", "<xJustMotivo>Portaria fechada no horario comercial<",
        "<latGPS>", "<longGPS>", "<dhHashTentativaEntrega>"}},
      {false, {"<tpMotivo>2</tpMotivo>", nullptr, nullptr, nullptr, nullptr, nullptr}},
  };
  const char* opcionais[] = {"<nTentativa>", "<xJustMotivo>", "<latGPS>", "<longGPS>", "<dhHashTentativaEntrega>"};
  for (const caso& k : casos) {
    SCOPED_TRACE(k.completo);
    const auto chave = autorizada();
    const auto r = enviar(versao_mais_nova, insucesso(chave, m.servicos().cnpj, k.completo));
    ASSERT_TRUE(r.has_value());
    ASSERT_NE(r->como<90>(), nullptr) << r->tipo;
    ASSERT_EQ(r->como<90>()->codigo_status, 135);
    const QVariant v = m.servicos().consultar_xml(
        QString::fromStdString("SELECT xml_envio_autorizacao FROM doce_insucesso_entrega_nfe_xml WHERE chave = '" +
                               texto_chave(chave) + "' AND numero_sequencial = 1"));
    const std::string envio = bytes_coluna(v);
    for (const char* t : k.trechos) {
      if (t) {
        EXPECT_NE(envio.find(t), std::string::npos) << t << "\n" << envio;
      }
    }
    if (!k.completo) {
      for (const char* t : opcionais) EXPECT_EQ(envio.find(t), std::string::npos) << t;
    }
  }
}

// The main road: an NF-e authorised from its data over kanten, then its
// correction letter on the same connection.
TEST_F(eventos_nfe, carta_correcao_depois_da_autorizacao_por_kanten) {
  for (const auto versao : {versao_mais_antiga, versao_mais_nova}) {
    SCOPED_TRACE(versao);
    auto c = m.conectar(versao);
    const auto numero = proximo_numero();
    nk::request::autorizacao_nfe autorizacao;
    autorizacao.cnpj = m.servicos().cnpj;
    autorizacao.nota_fiscal = nota(1, velk::erp::v10::erfb::modelo::nfe, numero);
    const auto autorizada = trocar(c, nk::message(std::in_place_index<8>, autorizacao), versao);
    ASSERT_TRUE(autorizada && autorizada->como<58>());
    ASSERT_EQ(autorizada->como<58>()->codigo_status, 100);
    const auto chave = chave_de(velk::erp::v10::erfb::modelo::nfe, numero);

    const auto r = trocar(c, carta(chave, m.servicos().cnpj), versao);
    ASSERT_TRUE(r.has_value());
    ASSERT_NE(r->como<64>(), nullptr) << r->tipo;
    EXPECT_EQ(r->como<64>()->codigo_status, 135);
    EXPECT_EQ(m.servicos()
                  .consultar(QString::fromStdString("SELECT protocolo_carta_correcao FROM documento_eletronico "
                                                    "WHERE chave = '" +
                                                    texto_chave(chave) + "'"))
                  .toString()
                  .toStdString(),
              r->como<64>()->protocolo);
    EXPECT_FALSE(
        bytes_coluna(m.servicos().consultar_xml(QString::fromStdString(
                         "SELECT xml_resposta_cartacorrecao FROM doce_xml WHERE chave = '" + texto_chave(chave) + "'")))
            .empty());
  }
}

}  // namespace
}  // namespace tovra::test::kanten
