#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <string>

#include "ambiente.h"
#include "servico/evento/evento.h"
#include "sql/value.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/erfb/chave_acesso.h"

// The four event operations behind one face, so that one table of outcomes
// runs against each: how to prepare a document for it, call it, and read
// what it stored.
namespace tovra::test::evento {

struct resultado {
  int codigo = 0;
  std::string motivo;
  velk::core::v6::optional<std::uint64_t> protocolo;
  velk::core::v6::result::stack pilha;
};

struct operacao {
  const char* nome;
  // The label of the operation's own internal errors.
  const char* rotulo;
  std::function<void(const velk::erp::v10::erfb::chave_acesso&)> preparar;
  std::function<resultado(const velk::erp::v10::erfb::chave_acesso&)> executar;
  std::function<QVariant(const velk::erp::v10::erfb::chave_acesso&)> xml_envio;
  std::function<QVariant(const velk::erp::v10::erfb::chave_acesso&)> xml_resposta;
  // What the operation's own row says: "cc=..." the document's letter
  // protocol, "sit=..." a delivery-failure row, "prot=..." the party row.
  std::function<std::string(const velk::erp::v10::erfb::chave_acesso&)> estado;
};

inline std::string texto_ou_nulo(const QVariant& v) {
  return v.isValid() && !v.isNull() ? v.toString().toStdString() : "null";
}

// A stored BLOB as text; empty for NULL.
inline std::string bytes(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return {};
  if (v.userType() == qMetaTypeId<TOVRA::Sql::ByteVector>()) {
    const auto b = v.value<TOVRA::Sql::ByteVector>();
    return std::string(b.begin(), b.end());
  }
  return v.toByteArray().toStdString();
}

// Every item of the stack with its arguments, for failure messages.
inline std::string descrever(const velk::core::v6::result::stack& pilha) {
  std::string out;
  for (const auto& it : pilha) {
    out += std::string(it.get_category().name()) + " " + std::to_string(it.get_value()) + " " + it.get_message();
    for (const auto& a : it.get_arguments()) out += " [" + a.get_name() + ": " + a.get_value() + "]";
    out += "; ";
  }
  return out;
}

inline QString sql_chave(const velk::erp::v10::erfb::chave_acesso& chave) {
  return QString::fromStdString("'" + mundo::texto(chave) + "'");
}

// Requests that the tax authority accepts, for the key.
app::servico::requisicao::carta_correcao pedido_carta(const velk::erp::v10::erfb::chave_acesso& chave);
app::servico::requisicao::insucesso_entrega_nfe pedido_insucesso(const velk::erp::v10::erfb::chave_acesso& chave,
                                                                 std::uint8_t sequencial = 1);
app::servico::requisicao::cancelar_insucesso_entrega_nfe pedido_cancelamento(
    const velk::erp::v10::erfb::chave_acesso& chave, std::uint8_t sequencial = 1);
app::servico::requisicao::ator_interessado pedido_ator(const velk::erp::v10::erfb::chave_acesso& chave,
                                                       std::uint8_t sequencial = 1);

// A delivery-failure row of the key as an earlier request left it.
void gravar_insucesso(const velk::erp::v10::erfb::chave_acesso& chave, std::uint8_t sequencial, std::uint8_t situacao,
                      velk::core::v6::optional<std::uint64_t> protocolo);
std::string situacao_insucesso(const velk::erp::v10::erfb::chave_acesso& chave, int sequencial);

operacao carta();
operacao insucesso();
operacao cancelamento();
operacao ator();

}  // namespace tovra::test::evento
