#include "operacoes.h"

#include <cstdlib>

#include "sql/value.h"
#include "support/temp_dir.h"
#include "velk/core/decimal.h"

namespace tovra::test::ibs_cbs {

namespace {

namespace req = app::servico::requisicao;
using velk::core::v6::decimal;

// The company's CA bundle goes to the temporary folder under a name of the
// CNPJ; test programs that run at once with the same company and CAs of
// their own would overwrite each other's, so this one keeps its own folder.
[[maybe_unused]] const bool temporario_proprio = [] {
  static temp_dir pasta{"tovra-ibscbs-tmp"};
  ::setenv("TMPDIR", pasta.path().c_str(), 1);
  return true;
}();

std::string onde(const chave_acesso& chave, std::uint8_t seq) {
  return " WHERE chave = '" + mundo::texto(chave) + "' AND numero_sequencial = " + std::to_string(seq);
}

template <class Requisicao, class Operacao>
std::function<resultado(const chave_acesso&, std::uint8_t)> chamar(Operacao op,
                                                                  Requisicao (*pedido)(const chave_acesso&,
                                                                                       std::uint8_t)) {
  return [op, pedido](const chave_acesso& chave, std::uint8_t seq) {
    resultado r;
    r.resposta = op(pedido(chave, seq), r.pilha);
    return r;
  };
}

req::fornecimento_nao_realizado fornecimento_simples(const chave_acesso& c, std::uint8_t s) {
  return pedido_fornecimento(c, s, false);
}
req::perda_durante_transporte perda_simples(const chave_acesso& c, std::uint8_t s) { return pedido_perda(c, s, false); }
req::consumo_pessoal consumo_simples(const chave_acesso& c, std::uint8_t s) { return pedido_consumo(c, s, false); }
req::importacao_alc_zfm importacao_simples(const chave_acesso& c, std::uint8_t s) {
  return pedido_importacao(c, s, false);
}

}  // namespace

const std::vector<operacao>& operacoes() {
  static const std::vector<operacao> lista = {
      {"atualizar_previsao_entrega", "Atualizar previsão de entrega", "atualizar_previsao_entrega", false,
       chamar(app::servico::atualizar_previsao_entrega, pedido_previsao)},
      {"fornecimento_nao_realizado", "Fornecimento não realizado", "fornecimento_nao_realizado", false,
       chamar(app::servico::fornecimento_nao_realizado, fornecimento_simples)},
      {"perda_durante_transporte", "Perda durante transporte", "perda_durante_transporte", false,
       chamar(app::servico::perda_durante_transporte, perda_simples)},
      {"consumo_pessoal", "Consumo pessoal", "consumo_pessoal", false,
       chamar(app::servico::consumo_pessoal, consumo_simples)},
      {"importacao_alc_zfm", "Importação ALC/ZFM", "importacao_alc_zfm", false,
       chamar(app::servico::importacao_alc_zfm, importacao_simples)},
      {"liberar_credito_presumido", "Liberar crédito presumido", "liberar_credito_presumido", false,
       chamar(app::servico::liberar_credito_presumido, pedido_credito)},
      {"cancelar_evento", "Cancelar evento", "atualizar_previsao_entrega", true,
       [](const chave_acesso& chave, std::uint8_t seq) {
         resultado r;
         req::cancelar_evento p;
         p.chave = chave;
         p.numero_sequencial = seq;
         p.codigo_evento = decltype(p.codigo_evento)::atualizar_previsao_entrega;
         r.resposta = app::servico::cancelar_evento(p, r.pilha);
         return r;
       }},
  };
  return lista;
}

void gravar_evento(const char* tabela, const chave_acesso& chave, std::uint8_t seq, const char* protocolo_autorizacao,
                   const char* protocolo_cancelamento) {
  auto& m = mundo::obter();
  auto valor = [](const char* p) { return p == nullptr ? std::string("NULL") : "'" + std::string(p) + "'"; };
  m.executar(std::string("INSERT INTO ") + tabela +
             " (chave, numero_sequencial, id_empresa, data_emissao_autorizacao, motivo, data_autorizacao, "
             "protocolo_autorizacao, protocolo_cancelamento) VALUES ('" +
             mundo::texto(chave) + "', " + std::to_string(seq) + ", " + std::to_string(m.empresa().get_id()) +
             ", '2026-01-10 10:00:00', 'Evento registrado e vinculado a NF-e', '2026-01-10 10:00:01', " +
             valor(protocolo_autorizacao) + ", " + valor(protocolo_cancelamento) + ")");
}

QVariant coluna(const char* tabela, const char* nome, const chave_acesso& chave, std::uint8_t seq) {
  return mundo::obter().consultar(QString::fromStdString(std::string("SELECT ") + nome + " FROM " + tabela +
                                                         onde(chave, seq)));
}

QVariant coluna_xml(const char* tabela, const char* nome, const chave_acesso& chave, std::uint8_t seq) {
  return mundo::obter().consultar_xml(QString::fromStdString(std::string("SELECT ") + nome + " FROM doce_" + tabela +
                                                             "_xml" + onde(chave, seq)));
}

std::string texto(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toString().toStdString() : "null"; }

std::string bytes(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return {};
  if (v.userType() == qMetaTypeId<TOVRA::Sql::ByteVector>()) {
    const auto b = v.value<TOVRA::Sql::ByteVector>();
    return std::string(b.begin(), b.end());
  }
  return v.toByteArray().toStdString();
}

std::string descrever(const velk::core::v6::result::stack& pilha) {
  std::string out;
  for (const auto& it : pilha) {
    out += std::string(it.get_category().name()) + " " + std::to_string(it.get_value()) + " " + it.get_message();
    for (const auto& a : it.get_arguments()) out += " [" + a.get_name() + ": " + a.get_value() + "]";
    out += "; ";
  }
  return out;
}

req::atualizar_previsao_entrega pedido_previsao(const chave_acesso& chave, std::uint8_t seq) {
  return {chave, seq, velk::core::v6::date(15, 3, 2027)};
}

req::fornecimento_nao_realizado pedido_fornecimento(const chave_acesso& chave, std::uint8_t seq, bool completo) {
  req::fornecimento_nao_realizado p{chave, seq, {}};
  p.grupo_item.push_back({1, decimal(1050, 2), decimal(230, 2), {decimal(15000, 4), "UN"}});
  if (completo) {
    p.grupo_item.push_back({2, decimal(123456789012345, 2), decimal(9999999999999, 2), {decimal(123456789012345, 4), "KG"}});
    p.grupo_item.push_back({990, decimal(0, 2), decimal(1, 2), {decimal(1, 4), "CX12"}});
  }
  return p;
}

req::perda_durante_transporte pedido_perda(const chave_acesso& chave, std::uint8_t seq, bool completo) {
  req::perda_durante_transporte p{chave, seq, {}};
  p.grupo_perecimento.push_back({1, decimal(1050, 2), decimal(230, 2), {decimal(15000, 4), "UN", decimal(700, 2), decimal(150, 2)}});
  if (completo) {
    // The stock-control pair differs from the item's own.
    p.grupo_perecimento.push_back(
        {7, decimal(123456789012345, 2), decimal(5, 2), {decimal(12345, 4), "LT", decimal(987654321, 2), decimal(3, 2)}});
    p.grupo_perecimento.push_back({990, decimal(1, 2), decimal(2, 2), {decimal(1, 4), "M3", decimal(0, 2), decimal(0, 2)}});
  }
  return p;
}

req::consumo_pessoal pedido_consumo(const chave_acesso& chave, std::uint8_t seq, bool completo) {
  req::consumo_pessoal p{chave, seq, {}};
  p.grupo_consumo.push_back({1, decimal(1050, 2), decimal(230, 2), {decimal(15000, 4), "UN"}, {chave, 1}});
  if (completo) {
    // A referenced document other than the event's own.
    std::string d = "3524051122233300018155001000000999100000123";
    d += std::to_string(chave_acesso::calcular_digito(d));
    p.grupo_consumo.push_back(
        {2, decimal(123456789012345, 2), decimal(1, 2), {decimal(25, 4), "KG"}, {chave_acesso::from_string(d).value(), 17}});
    p.grupo_consumo.push_back({3, decimal(0, 2), decimal(0, 2), {decimal(1, 4), "CX"}, {chave, 990}});
  }
  return p;
}

req::importacao_alc_zfm pedido_importacao(const chave_acesso& chave, std::uint8_t seq, bool completo) {
  req::importacao_alc_zfm p{chave, seq, {}};
  p.grupo_consumo.push_back({1, decimal(1050, 2), decimal(230, 2), {decimal(15000, 4), "UN"}});
  if (completo) {
    p.grupo_consumo.push_back({2, decimal(123456789012345, 2), decimal(7, 2), {decimal(99999999999, 0), "TON"}});
    p.grupo_consumo.push_back({990, decimal(1, 2), decimal(1, 2), {decimal(5, 1), "PC"}});
  }
  return p;
}

req::liberar_credito_presumido pedido_credito(const chave_acesso& chave, std::uint8_t seq) { return {chave, seq}; }

}  // namespace tovra::test::ibs_cbs
