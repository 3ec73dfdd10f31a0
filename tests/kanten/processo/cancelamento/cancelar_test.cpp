// Cancellation over kanten (type 15): the data answer (type 23), the status
// (type 16, status 6 as byte 7) or the error list.
#include <QString>

#include "comum.h"

namespace tovra::test::kanten {
namespace {

nk::message pedido_cancelar(const std::string& chave, velk::core::v6::optional<std::string> substituta = {}) {
  nk::request::cancelar r;
  r.cnpj = velk::erp::v10::cnpj::from_string("11222333000181").value();
  r.chave = QString::fromStdString(chave);
  r.justificativa = QStringLiteral("Cancelamento por erro de digitacao");
  if (substituta) r.chave_substituta = QString::fromStdString(*substituta);
  return nk::message(std::in_place_index<11>, r);
}

// The data answer as it travels: codigo_interno, the empty key, the status,
// the reason, the protocol, then date and time.
struct cancelar_no_fio {
  std::uint32_t codigo_interno = 0;
  std::string chave;
  std::uint16_t codigo = 0;
  std::string motivo;
  std::string protocolo;
  std::string data_hora;
};

std::optional<cancelar_no_fio> ler_cancelar(const std::string& b) {
  std::size_t i = 0;
  auto inteiro = [&](int n) -> std::optional<std::uint64_t> {
    if (i + n > b.size()) return std::nullopt;
    std::uint64_t v = 0;
    for (int k = 0; k < n; ++k) v = (v << 8) | static_cast<std::uint8_t>(b[i++]);
    return v;
  };
  auto texto = [&]() -> std::optional<std::string> {
    const auto n = inteiro(4);
    if (!n || i + *n > b.size()) return std::nullopt;
    std::string t = b.substr(i, *n);
    i += *n;
    return t;
  };
  cancelar_no_fio r;
  const auto ci = inteiro(4);
  const auto chave = texto();
  const auto cs = inteiro(2);
  const auto motivo = texto();
  const auto protocolo = texto();
  if (!ci || !chave || !cs || !motivo || !protocolo || i + 7 != b.size()) return std::nullopt;
  r.codigo_interno = static_cast<std::uint32_t>(*ci);
  r.chave = *chave;
  r.codigo = static_cast<std::uint16_t>(*cs);
  r.motivo = *motivo;
  r.protocolo = *protocolo;
  r.data_hora = b.substr(i, 7);
  return r;
}

const std::string sem_data_hora = std::string(4, '\0') + std::string(3, '\xff');

class cancelar_kanten : public base_cancelamento {};

TEST_F(cancelar_kanten, documentos_autorizados_cancelados) {
  for (const auto versao : versoes_de_teste()) {
    for (const auto mod : {modelo::nfe, modelo::nfce}) {
      SCOPED_TRACE(versao);
      const auto numero = proximo_numero();
      m.servicos().autorizar(mod, numero);
      const auto chave = chave_de(mod, numero).to_string();
      auto c = m.conectar(versao);
      const auto r = trocar(c, pedido_cancelar(chave), versao);
      ASSERT_TRUE(r.has_value());
      ASSERT_EQ(r->tipo, 23) << r->corpo;
      const auto d = ler_cancelar(r->corpo);
      ASSERT_TRUE(d.has_value());
      EXPECT_EQ(d->codigo, 135);
      EXPECT_EQ(d->chave, "");
      EXPECT_FALSE(d->protocolo.empty());
      EXPECT_EQ(d->protocolo.find_first_not_of("0123456789"), std::string::npos);
      EXPECT_NE(d->data_hora, sem_data_hora);
      EXPECT_TRUE(m.servicos().sefaz().cancelada(chave));
    }
  }
}

// The deadline and the missing substitute are data answers with fixed texts, on every version.
TEST_F(cancelar_kanten, prazo_e_substituta_inexistente_respondem_com_dados) {
  for (const auto versao : {versao_sem_lista, versao_mais_nova}) {
    SCOPED_TRACE(versao);
    auto c = m.conectar(versao);
    {
      prazo(1);
      const auto numero = proximo_numero();
      m.servicos().autorizar(modelo::nfce, numero);
      const auto chave = chave_de(modelo::nfce, numero).to_string();
      m.servicos().executar("UPDATE documento_eletronico SET data_autorizacao = " +
                            cancelamento::mundo::parede_ha(std::chrono::hours(2)) + " WHERE chave = '" + chave + "'");
      const auto r = trocar(c, pedido_cancelar(chave), versao);
      ASSERT_TRUE(r.has_value());
      ASSERT_EQ(r->tipo, 23);
      const auto d = ler_cancelar(r->corpo);
      ASSERT_TRUE(d.has_value());
      EXPECT_EQ(d->codigo, 501);
      EXPECT_EQ(d->motivo, "[TOVRA] Prazo de cancelamento superior ao previsto na Legislação");
      EXPECT_EQ(d->protocolo, "");
      EXPECT_EQ(d->codigo_interno, 0u);
      EXPECT_EQ(d->data_hora, sem_data_hora);
    }
    {
      prazo(0);
      const auto numero = proximo_numero();
      m.servicos().autorizar(modelo::nfce, numero);
      const auto chave = chave_de(modelo::nfce, numero).to_string();
      const auto r = trocar(c, pedido_cancelar(chave, chave_de(modelo::nfce, proximo_numero()).to_string()), versao);
      ASSERT_TRUE(r.has_value());
      ASSERT_EQ(r->tipo, 23);
      const auto d = ler_cancelar(r->corpo);
      ASSERT_TRUE(d.has_value());
      EXPECT_EQ(d->codigo, 912);
      EXPECT_EQ(d->motivo, "[TOVRA] NF-e Substituta inexistente");
    }
  }
}

TEST_F(cancelar_kanten, rejeicao_responde_com_dados) {
  const auto numero = proximo_numero();
  m.servicos().autorizar(modelo::nfe, numero);
  const auto chave = chave_de(modelo::nfe, numero).to_string();
  sefaz::regra regra;
  regra.servico = sefaz::servico::evento;
  regra.chave = chave;
  regra.acao.t = sefaz::cenario::tipo::rejeitar;
  regra.acao.codigo = 573;
  regra.acao.motivo = "Rejeicao: Duplicidade de evento";
  m.servicos().sefaz().adicionar_regra(regra);
  auto c = m.conectar(versao_lista_erros);
  const auto r = trocar(c, pedido_cancelar(chave), versao_lista_erros);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->tipo, 23) << r->corpo;
  const auto d = ler_cancelar(r->corpo);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->codigo, 573);
  EXPECT_EQ(d->motivo, "Rejeicao: Duplicidade de evento");
}

// A key text that is not a key is answered without calling the service, and
// the received text reaches the log line with its control characters escaped.
TEST_F(cancelar_kanten, chaves_invalidas) {
  const auto valida = chave_de(modelo::nfe, proximo_numero()).to_string();
  const std::string curta = valida.substr(0, 43);
  const std::string com_controle = valida.substr(0, 40) + "\n\x01" + "12";
  struct caso {
    std::string chave;
    velk::core::v6::optional<std::string> substituta;
    std::string texto;
    std::string no_log;
  };
  const caso casos[] = {
      {curta, {}, "Chave de acesso com valor inválido (" + curta + ")", curta},
      {com_controle,
       {},
       "Chave de acesso com valor inválido (" + com_controle + ")",
       valida.substr(0, 40) + "\\n\\x0112"},
      {valida, curta, "Chave substituta com valor inválido (" + curta + ")", curta},
  };
  for (const auto& k : casos) {
    for (const std::uint16_t versao : std::initializer_list<std::uint16_t>{15, versao_sem_lista, versao_lista_erros}) {
      SCOPED_TRACE(k.texto + " v" + std::to_string(versao));
      velk::log::v6::capturing::clear();
      const auto antes = m.servicos().sefaz().requisicoes().size();
      auto c = m.conectar(versao);
      const auto pedido_ = pedido_cancelar(k.chave, k.substituta);
      ASSERT_TRUE(c.enviar(pedido(pedido_, versao)));
      const bool lista = indice_de(versao) >= 23;
      // Below index 16 no substitute key travels, so the valid key reaches the service.
      const bool substituta_lida = indice_de(versao) >= 16;
      if (k.substituta && !substituta_lida) {
        const auto r = ler_resposta(c, versao);
        ASSERT_TRUE(r.has_value());
        ASSERT_NE(r->como<60>(), nullptr);
        EXPECT_NE(r->como<60>()->texto, k.texto);
        continue;
      }
      if (!lista) {
        const auto esperado = kanten_client::enquadrar(16, u8(7) + kanten_client::texto(k.texto));
        EXPECT_EQ(c.ler(esperado.size()), esperado);
      } else {
        const auto r = ler_resposta(c, versao);
        ASSERT_TRUE(r.has_value());
        ASSERT_NE(r->como<84>(), nullptr);
        EXPECT_EQ(r->como<84>()->texto, k.texto);
        ASSERT_EQ(r->como<84>()->erros.size(), 1u);
      }
      EXPECT_EQ(m.servicos().sefaz().requisicoes().size(), antes);
      bool registrado = false;
      for (const auto& linha : velk::log::v6::capturing::get_records()) {
        if (linha.category_name != "tovra.kanten.processo.cancelar") continue;
        for (const auto& f : linha.fields) registrado = registrado || (f.name == "chave" && f.value == k.no_log);
      }
      EXPECT_TRUE(registrado);
    }
  }
}

// Any other failure: status 6 with the failure text, or the error list.
TEST_F(cancelar_kanten, documento_desconhecido) {
  const auto chave = chave_de(modelo::nfe, proximo_numero()).to_string();
  for (const auto versao : {versao_sem_lista, versao_lista_erros}) {
    auto c = m.conectar(versao);
    const auto r = trocar(c, pedido_cancelar(chave), versao);
    ASSERT_TRUE(r.has_value());
    if (indice_de(versao) < 23) {
      ASSERT_EQ(r->tipo, 16);
      EXPECT_EQ(r->corpo.substr(0, 1), u8(7));
      ASSERT_NE(r->como<60>(), nullptr);
      EXPECT_FALSE(r->como<60>()->texto.empty());
    } else {
      ASSERT_EQ(r->tipo, 87);
      ASSERT_NE(r->como<84>(), nullptr);
      EXPECT_EQ(r->como<84>()->texto, r->como<84>()->erros.front().mensagem);
    }
  }
}

}  // namespace
}  // namespace tovra::test::kanten
