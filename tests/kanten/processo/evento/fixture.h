#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "kanten/processo/mundo.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/erfb/modelo.h"

// What the event process tests share: the protocol bands of the event
// answers, authorised documents to send events for, and the double's rules.
namespace tovra::test::kanten {

// The event requests read alike on every protocol; their answers change
// only with the error list: the oldest, the last without it, the first with
// it and the newest.
inline constexpr std::uint16_t versoes_evento[] = {versao_mais_antiga, versao_sem_lista, versao_lista_erros,
                                                   versao_mais_nova};

inline bool com_lista(std::uint16_t versao) { return indice_de(versao) >= 23; }
inline std::string u8(int v) { return std::string(1, static_cast<char>(v)); }

class evento_kanten : public testing::Test {
 protected:
  using chave_acesso = velk::erp::v10::erfb::chave_acesso;

  static void SetUpTestSuite() { registrar_ambiente_nacional(); }
  void SetUp() override { m.servicos().sefaz().limpar_regras(); }
  void TearDown() override {
    m.servicos().sefaz().limpar_regras();
    for (const auto& f : m.servicos().sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
  }

  // An NF-e of the company authorised at the double and stored authorised,
  // with its XML row as the authorisation leaves it.
  chave_acesso autorizada() {
    const auto d = m.servicos().autorizar(velk::erp::v10::erfb::modelo::nfe, proximo_numero());
    m.servicos().executar_xml("INSERT INTO doce_xml (chave) VALUES ('" + d.get_chave().toStdString() + "')");
    return chave_acesso::from_string(d.get_chave().toStdString()).value();
  }
  // A key of a company the server does not have.
  static chave_acesso chave_de_outra_empresa(const std::string& cnpj) {
    std::string d = "352405" + cnpj + "55001100000001100000123";
    d += std::to_string(chave_acesso::calcular_digito(d));
    return chave_acesso::from_string(d).value();
  }
  // The double answers the events of the key with this scenario.
  void regra(const chave_acesso& chave, sefaz::cenario::tipo tipo, int codigo, const char* motivo,
             int respostas_evento = -1) {
    sefaz::regra r;
    r.servico = sefaz::servico::evento;
    r.chave = chave.to_string();
    r.acao.t = tipo;
    r.acao.codigo = codigo;
    r.acao.motivo = motivo;
    r.acao.respostas_evento = respostas_evento;
    m.servicos().sefaz().adicionar_regra(r);
  }
  // One request on a connection of its own.
  std::optional<resposta> enviar(std::uint16_t versao, const nk::message& pedido) {
    auto c = m.conectar(versao);
    return trocar(c, pedido, versao);
  }

  mundo& m = mundo::obter();
};

}  // namespace tovra::test::kanten
