#include "exemplos.h"

#include "apoio.h"

namespace tovra::test::eventos {

namespace core = velk::core::v6;
namespace res = velk::core::v6::result;
namespace erfb = velk::erp::v10::erfb;
namespace req = velk::erp::v10::erfb::nfe::sefaz_data::requisicao;

namespace {
const erfb::ambiente homologacao = erfb::ambiente::homologacao;
}  // namespace

std::vector<caso_evento> casos() {
  return {
      {"110111", "e110111_v1.00.xsd", 1, "envEventoCancNFe_v1.00.xsd", "procEventoCancNFe_v1.00.xsd",
       [](res::stack& s) {
         auto d = req::cancelamento::from_data("Cancelamento por erro de digitacao", 135240000012345ULL, s);
         return req::evento::from_data(d, chave(), homologacao, agora(), s);
       }},
      {"110112", "e110112_v1.00.xsd", 1, "envEventoCancSubst_v1.00.xsd", "procEventoCancSubst_v1.00.xsd",
       [](res::stack& s) {
         auto d = req::cancelamento::from_data("Substituida por outra NFC-e emitida", 135240000012345ULL, 35,
                                               "tovra 1.0", chave(124), s);
         return req::evento::from_data(d, chave(), homologacao, agora(), s);
       }},
      {"110110", "e110110_v1.00.xsd", 3, "envCCe_v1.00.xsd", "procCCeNFe_v1.00.xsd",
       [](res::stack& s) {
         auto d = req::carta_correcao::from_data("Correção do endereço de entrega: Rua São João, 10", s);
         return req::evento::from_data(d, chave(), homologacao, agora(), 2, s);
       }},
      {"110192", "e110192_v1.00.xsd", 6, "envEventoInsucessoNFe_v1.00.xsd", "procEventoInsucessoNFe_v1.00.xsd",
       [](res::stack& s) {
         auto d = req::insucesso_entrega_nfe::from_data(
             35, agora(), core::optional<std::uint16_t>(2), req::insucesso_entrega_nfe::motivo::outros,
             core::optional<std::string>("Portaria fechada em horario comercial"),
             core::optional<core::decimal>(dec(-23550520, 6)), core::optional<core::decimal>(dec(-46633308, 6)),
             "2jmj7l5rSw0yVb/vlWAYkK/YBwk=", core::optional<core::datetime>(agora()), s);
         return req::evento::from_data(d, chave(), homologacao, agora(), 1, s);
       }},
      {"110193", "e110193_v1.00.xsd", 2, "envEventoCancInsucessoNFe_v1.00.xsd", "procEventoCancInsucessoNFe_v1.00.xsd",
       [](res::stack& s) {
         auto d = req::cancelamento_insucesso_entrega_nfe::from_data(35, 135240000099999ULL, s);
         return req::evento::from_data(d, chave(), homologacao, agora(), 1, s);
       }},
      {"110150", "e110150_v1.00.xsd", 8, "envEventoAtorInteressado_v1.00.xsd", "procEventoAtorInteressado_v1.00.xsd",
       [](res::stack& s) {
         auto d = req::ator_interessado::from_data(
             velk::erp::v10::estado::sp, req::ator_interessado::tipo_autor::emitente,
             velk::erp::v10::cnpj::from_string("11444777000161").value(),
             core::optional<req::ator_interessado::tipo_autorizacao>(req::ator_interessado::tipo_autorizacao::permite),
             s);
         return req::evento::from_data(d, chave(), homologacao,
                                       velk::erp::v10::cnpj::from_string("11222333000181").value(), agora(), s);
       }},
      {"110001", "e110001_v1.00.xsd", 10, nullptr, nullptr,
       [](res::stack& s) {
         auto d = req::cancelar_evento::from_data(velk::erp::v10::estado::sp, "tovra 1.0",
                                                  req::cancelar_evento::codigo_evento::perda_durante_transporte,
                                                  135240000077777ULL, s);
         return req::evento::from_data(d, chave(), homologacao, agora(), 1, s);
       }},
      {"112110", "e112110_v1.00.xsd", 12, nullptr, nullptr,
       [](res::stack& s) {
         auto d = req::liberar_credito_presumido::from_data(velk::erp::v10::estado::sp, "tovra 1.0", s);
         return req::evento::from_data(d, chave(), homologacao, agora(), 1, s);
       }},
      {"112120", "e112120_v1.00.xsd", 13, nullptr, nullptr,
       [](res::stack& s) {
         using g = req::importacao_alc_zfm::grupo_consumo;
         auto e = g::grupo_controle_estoque::from_data(dec(15, 1), "UN", s);
         std::vector<g> grupos{g::from_data(1, dec(1050, 2), dec(3, 0), e, s),
                               g::from_data(2, dec(0, 0), dec(1, 1), e, s)};
         auto d = req::importacao_alc_zfm::from_data(velk::erp::v10::estado::am, "tovra 1.0", grupos, s);
         return req::evento::from_data(d, chave(), homologacao, agora(), 1, s);
       }},
      {"112130", "e112130_v1.00.xsd", 9, nullptr, nullptr,
       [](res::stack& s) {
         using g = req::perda_durante_transporte::grupo_perecimento;
         auto e = g::grupo_controle_estoque::from_data(dec(2, 0), "CX", dec(110, 2), dec(220, 2), s);
         std::vector<g> grupos{g::from_data(3, dec(550, 2), dec(1100, 2), e, s)};
         auto d = req::perda_durante_transporte::from_data(velk::erp::v10::estado::sp, "tovra 1.0", grupos, s);
         return req::evento::from_data(d, chave(), homologacao, agora(), 1, s);
       }},
      {"112140", "e112140_v1.00.xsd", 11, nullptr, nullptr,
       [](res::stack& s) {
         using g = req::fornecimento_nao_realizado::grupo_item_nao_fornecido;
         auto e = g::grupo_controle_estoque::from_data(dec(12345, 4), "KG", s);
         std::vector<g> grupos{g::from_data(1, dec(100, 2), dec(200, 2), e, s)};
         auto d = req::fornecimento_nao_realizado::from_data(velk::erp::v10::estado::sp, "tovra 1.0", grupos, s);
         return req::evento::from_data(d, chave(), homologacao, agora(), 1, s);
       }},
      {"112150", "e112150_v1.00.xsd", 14, nullptr, nullptr,
       [](res::stack& s) {
         auto d = req::atualizar_previsao_entrega::from_data(velk::erp::v10::estado::sp, "tovra 1.0",
                                                             core::date(20, 6, 2024), s);
         return req::evento::from_data(d, chave(), homologacao, agora(), 1, s);
       }},
      {"211120", "e211120_v1.00.xsd", 4, nullptr, nullptr,
       [](res::stack& s) {
         using g = req::consumo_pessoal::grupo_consumo;
         auto e = g::grupo_controle_estoque::from_data(dec(1, 0), "UN", s);
         auto r = g::dfe_referenciado::from_data(chave(99), 4, s);
         std::vector<g> grupos{g::from_data(1, dec(75, 2), dec(125, 2), e, r, s)};
         auto d = req::consumo_pessoal::from_data(velk::erp::v10::estado::sp, "tovra 1.0", grupos, s);
         return req::evento::from_data(d, chave(), homologacao, agora(), 3, s);
       }},
  };
}

}  // namespace tovra::test::eventos
