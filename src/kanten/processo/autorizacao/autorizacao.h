#pragma once

#include <cstdint>
#include <string>

#include "kanten/processo/frame.h"

// Authorisation of a document given as data (message types 9 and 13) or as
// XML (58 and 36). Each answers with the authorisation data of its model, or
// with its status response: 13 for NFC-e, 15 for NF-e. Each takes its place
// at the endpoint at the door (com_porta), where a refusal is answered.
namespace tovra::app::kanten::processo {

class autorizacao_nfce : public base {
 public:
  using requisicao = nk::request::autorizacao_nfce;
  using resposta_falha = nk::response::autorizacao_nfce;
  static constexpr std::int32_t codigo_falha = 13;

  using base::base;
  bool admitir(const requisicao& pedido, servico::lugar_envio& lugar);
  void executar(const requisicao& pedido, servico::lugar_envio& lugar);
};

class autorizacao_nfe : public base {
 public:
  using requisicao = nk::request::autorizacao_nfe;
  using resposta_falha = nk::response::autorizacao_nfe;
  static constexpr std::int32_t codigo_falha = 15;

  using base::base;
  bool admitir(const requisicao& pedido, servico::lugar_envio& lugar);
  void executar(const requisicao& pedido, servico::lugar_envio& lugar);
};

class autorizacao_xml_nfe : public base {
 public:
  using requisicao = nk::request::autorizacao_xml_nfe;
  using resposta_falha = nk::response::autorizacao_nfe;
  static constexpr std::int32_t codigo_falha = 15;

  using base::base;
  bool admitir(const requisicao& pedido, servico::lugar_envio& lugar);
  void executar(const requisicao& pedido, servico::lugar_envio& lugar);
  void responder_falha(const std::string& texto, const pilha& stack);
};

class autorizacao_xml_nfce : public base {
 public:
  using requisicao = nk::request::autorizacao_xml_nfce;
  using resposta_falha = nk::response::autorizacao_nfce;
  static constexpr std::int32_t codigo_falha = 13;

  using base::base;
  bool admitir(const requisicao& pedido, servico::lugar_envio& lugar);
  void executar(const requisicao& pedido, servico::lugar_envio& lugar);
  void responder_falha(const std::string& texto, const pilha& stack);
};

void registrar_autorizacao();

}  // namespace tovra::app::kanten::processo
