#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/status/geral_result_category.h"
#include "app/util/xml.h"
#include "db/connections.h"
#include "servico/pilha.h"
#include "servico/inutilizacao/detail.h"
#include "velk/log/logger.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/inutilizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/inutilizacao.h"
#include "velk/xml/document.h"

namespace tovra::app::servico::detail {

namespace {

const auto& categoria = log::categoria::servico_inutilizacao;
using velk::core::v6::result::push;
using velk::core::v6::result::stack;

struct textos {
  const char* carregar_operacao;
  const char* carregar_mensagem;
  const char* carregar_linha;
  const char* salvar_mensagem;
  const char* salvar_linha;
};

bool bytes_de(const velk::xml::v6::element& elemento, const textos& t, const velk::erp::v10::cnpj& cnpj,
              velk::core::v6::byte_array& destino, stack& s) {
  velk::xml::v6::document documento;
  if (!documento.append_node(elemento, s) || s.failed()) {
    push<app::status::geral_result_category, 1>(s, t.carregar_operacao, t.carregar_mensagem);
    velk::log::v6::error(categoria, t.carregar_linha).add_argument("cnpj", cnpj.to_string()) << velk::log::v6::flush;
    return false;
  }
  auto bytes = documento.save(s);
  if (s.failed()) {
    push<app::status::geral_result_category, 1>(s, "Save XML", t.salvar_mensagem);
    velk::log::v6::error(categoria, t.salvar_linha).add_argument("cnpj", cnpj.to_string()) << velk::log::v6::flush;
    return false;
  }
  destino = util::remover_declaracao_xml(bytes);
  return true;
}

// How far an answer went: 2 for a voiding done now, 1 for one the authority
// reports done before (its protocol given), 0 for any other.
int conclusao(const velk::erp::v10::erfb::nfe::sefaz_data::resposta::inutilizacao& resposta) {
  const auto status = resposta.get_codigo_status();
  if (status == 102) return 2;
  return faixa_inutilizada_antes(status) && protocolo_inutilizacao_anterior(resposta) ? 1 : 0;
}

// The stored answer's conclusao; 0 when it does not read as an answer.
int conclusao_guardada(const velk::core::v6::byte_array& guardada) {
  stack s;
  velk::xml::v6::document documento;
  if (!documento.load(guardada, s) || s.failed()) return 0;
  const auto resposta = velk::erp::v10::erfb::nfe::sefaz_data::resposta::inutilizacao::from_xml(documento, s);
  return s.failed() ? 0 : conclusao(resposta);
}

// A stored answer that voided the range stays against any that went less
// far (`esta`, the conclusao of the one to write): a writer that stored no
// range row never writes over it.
bool gravar_onde_nao_superada(TOVRA::Sql::Database& xml, const repository::entity::inutilizacao& registro,
                              const velk::erp::v10::cnpj& cnpj, const velk::core::v6::byte_array& envio,
                              const velk::core::v6::byte_array& resposta, int esta, bool& gravado, stack& s) {
  return registro.salvar_xml_se(
             xml, cnpj, envio, resposta,
             [esta](const velk::core::v6::byte_array& guardada) {
               const int antes = conclusao_guardada(guardada);
               return antes > 0 && antes >= esta;
             },
             gravado, s) &&
         !s.failed();
}

// What the range's XML row holds: `completos` when its request and answer
// read and the answer voided the range (both handed back), `ilegiveis` when
// the XML database cannot be read, else `incompletos` (no row, or an answer
// that did not void the range).
enum class guardados { completos, incompletos, ilegiveis };

guardados ler_guardados(const repository::entity::inutilizacao& registro, const velk::erp::v10::cnpj& cnpj,
                        velk::erp::v10::erfb::nfe::sefaz_data::requisicao::inutilizacao& pedido,
                        velk::erp::v10::erfb::nfe::sefaz_data::resposta::inutilizacao& resposta) {
  TOVRA::Sql::Error erro;
  auto& xml = database::obter_conexao_xml(erro);
  if (erro.hasError()) return guardados::ilegiveis;
  stack s;
  velk::core::v6::byte_array envio, recebida;
  const bool linha = registro.obter_xml(xml, cnpj, envio, recebida, s);
  if (s.failed()) return guardados::ilegiveis;
  if (!linha) return guardados::incompletos;
  velk::xml::v6::document documento_envio, documento_resposta;
  if (!documento_envio.load(envio, s) || !documento_resposta.load(recebida, s) || s.failed())
    return guardados::incompletos;
  auto lida = velk::erp::v10::erfb::nfe::sefaz_data::resposta::inutilizacao::from_xml(documento_resposta, s);
  if (s.failed() || conclusao(lida) == 0) return guardados::incompletos;
  auto enviado = velk::erp::v10::erfb::nfe::sefaz_data::requisicao::inutilizacao::from_xml(documento_envio, s);
  if (s.failed()) return guardados::incompletos;
  pedido = std::move(enviado);
  resposta = std::move(lida);
  return guardados::completos;
}

}  // namespace

bool salvar_xmls_inutilizacao(const repository::entity::empresa& empresa,
                              const repository::entity::inutilizacao& registro,
                              const velk::erp::v10::erfb::nfe::sefaz_data::requisicao::inutilizacao& pedido,
                              const velk::erp::v10::erfb::nfe::sefaz_data::resposta::inutilizacao& resposta,
                              bool faixa_gravada, stack& s) {
  const auto cnpj = empresa.get_cnpj();
  static constexpr textos envio{
      "Load XML", "Erro ao carregar o xml de requisicao da inutilização", "Erro ao carregar o XML de requisição",
      "Erro ao salvar o xml de requisicao da inutilização", "Erro ao salvar o XML de requisição"};
  static constexpr textos retorno{
      "Load XML", "Erro ao carregar o xml de resposta da inutilização", "Erro ao carregar o XML de resposta",
      "Erro ao salvar o xml de resposta da inutilização", "Erro ao salvar o XML de resposta"};
  velk::core::v6::byte_array bytes_envio, bytes_resposta;
  if (!bytes_de(pedido.get_xml(), envio, cnpj, bytes_envio, s)) return false;
  if (!bytes_de(resposta.get_xml(), retorno, cnpj, bytes_resposta, s)) return false;

  TOVRA::Sql::Error erro;
  auto& xml = database::obter_conexao_xml(erro);
  if (erro.hasError()) {
    detail::substituir<app::status::geral_result_category, 2>(s, erro);
    log::error_sql_chave_cnpj(categoria, "Falha ao conectar com o banco de dados XML", erro, "", cnpj);
    return false;
  }
  bool gravado = false;
  const bool salvo = faixa_gravada ? registro.salvar_xml(xml, cnpj, bytes_envio, bytes_resposta, s) && !s.failed()
                                   : gravar_onde_nao_superada(xml, registro, cnpj, bytes_envio, bytes_resposta,
                                                              conclusao(resposta), gravado, s);
  if (!salvo) {
    log::error_stack_chave_cnpj(categoria, "Falha ao salvar XMLs no banco de dados XML", s, "", cnpj);
    return false;
  }
  return true;
}

bool salvar_xmls_inutilizacao_se(TOVRA::Sql::Database& xml, const repository::entity::inutilizacao& registro,
                                 const velk::erp::v10::cnpj& cnpj, const velk::core::v6::byte_array& envio,
                                 const velk::core::v6::byte_array& resposta, bool& gravado, stack& s) {
  return gravar_onde_nao_superada(xml, registro, cnpj, envio, resposta, conclusao_guardada(resposta), gravado, s);
}

bool ler_xmls_inutilizacao(const repository::entity::inutilizacao& registro, const velk::erp::v10::cnpj& cnpj,
                           velk::erp::v10::erfb::nfe::sefaz_data::requisicao::inutilizacao& pedido,
                           velk::erp::v10::erfb::nfe::sefaz_data::resposta::inutilizacao& resposta) {
  return ler_guardados(registro, cnpj, pedido, resposta) == guardados::completos;
}

bool xmls_inutilizacao_faltam(const repository::entity::inutilizacao& registro, const velk::erp::v10::cnpj& cnpj) {
  velk::erp::v10::erfb::nfe::sefaz_data::requisicao::inutilizacao pedido;
  velk::erp::v10::erfb::nfe::sefaz_data::resposta::inutilizacao resposta;
  return ler_guardados(registro, cnpj, pedido, resposta) == guardados::incompletos;
}

}  // namespace tovra::app::servico::detail
