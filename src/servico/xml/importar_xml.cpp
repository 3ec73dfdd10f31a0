#include <QDate>

#include <string>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <variant>

#include "app/configuracoes.h"
#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/detail/documento.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/geral_result_category.h"
#include "app/util/data_hora.h"
#include "db/connections.h"
#include "repository/entity/detail/precedencia.h"
#include "repository/entity/documento_eletronico.h"
#include "repository/entity/email_cancelamento.h"
#include "repository/entity/empresa.h"
#include "repository/entity/inutilizacao.h"
#include "servico/inutilizacao/detail.h"
#include "servico/relato.h"
#include "servico/relogio.h"
#include "servico/xml/comum.h"
#include "servico/xml/xml.h"
#include "velk/core/converter.h"
#include "velk/core/converter_result_category.h"
#include "velk/core/text_formatter.h"
#include "velk/erp/erfb/modelo.h"
#include "velk/erp/erfb/nfe/sefaz_data/distribuicao/autorizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/distribuicao/evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/distribuicao/inutilizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/esquema.h"
#include "velk/log/logger.h"
#include "velk/xml/document.h"

namespace tovra::app::servico {

namespace detail {

namespace {

namespace core = velk::core::v6;
namespace entity = tovra::repository::entity;
namespace sefaz = velk::erp::v10::erfb::nfe::sefaz_data;
namespace xml = velk::xml::v6;
namespace vlog = velk::log::v6;
using core::text_formatter;
using core::result::push;
using core::result::stack;

const vlog::category& categoria() { return log::categoria::servico_importarxmls; }

const char* const chave_nao_identificada = "numeracao-inutilizacao-nao-identificado";

// The start of the debug message of the error an import of a document adds
// over its failed save.
const std::string envoltorio_documento = "Erro ao importar documento ";

// The internal error of an XML of the request that cannot be read as the
// document it should be: `campo` names that XML, and the client is told the
// error's own message.
void adicionar_xml_ilegivel(stack& s, std::string_view campo, std::string_view operacao, std::string_view mensagem) {
  push<app::status::geral_result_category, 1>(s, operacao, mensagem).set_argument("campo", campo);
}
void substituir_xml_ilegivel(stack& s, std::string_view campo, std::string_view operacao, std::string_view mensagem) {
  stack nova;
  adicionar_xml_ilegivel(nova, campo, operacao, mensagem);
  s = std::move(nova);
}

template <class Erro>
void substituir_conexao(stack& s, const Erro& erro) {
  detail::substituir<app::status::geral_result_category, 2>(s, erro);
}

// What the XML says of the document must be what the request says: the key
// of infNFe and of the protocol, the issuer. The field that differs, or null.
const char* conferir(const std::string& chave, const velk::erp::v10::cnpj& cnpj,
                     const sefaz::requisicao::documento_fiscal& d, const sefaz::resposta::protocolo_nfe& p) {
  const xml::element* emitente = d.get_xml().find_path({"infNFe", "emit", "CNPJ"});
  if (d.get_chave_acesso().to_string() != chave) return "infNFe/@Id";
  if (p.get_chave_acesso().to_string() != chave) return "protNFe/chNFe";
  if (emitente == nullptr || emitente->get_text() != cnpj.to_string()) return "emit/CNPJ";
  return nullptr;
}

// Refuses the import naming the check that failed, in `campo`, and what it
// found, in `descricao` (the error line's own text).
void recusar(stack& s, std::string_view campo, std::string_view descricao) {
  push<status::geral_result_category, 8>(s, std::unordered_map<std::string, std::string>{
                                                {"campo", std::string(campo)}, {"descricao", std::string(descricao)}});
}

const char* const xml_de_outro_documento = "O XML não é do documento informado";

const core::result::stack::argument* argumento(const core::result::stack::item& i, std::string_view nome) {
  for (const auto& a : i.get_arguments())
    if (a.get_name() == nome) return &a;
  return nullptr;
}

bool item_de(const core::result::stack::item& i, const core::result::category& categoria, int codigo) {
  return i.get_category() == categoria && i.get_value() == codigo;
}

// What a client is told of an item that was not imported. A refusal names
// its check and field, followed by the check's own reason when it gave one;
// an XML of the request that cannot be read is told by its error's message;
// anything else as the front ends tell any failure. `envoltorio` is the
// debug message of the import's own error pushed over a failed save, which
// says only that the item was not imported.
std::string mensagem_da_falha(const stack& s, std::string_view envoltorio) {
  auto it = s.begin();
  const auto& interno = app::status::geral_result_category::instance();
  if (!envoltorio.empty() && item_de(*it, interno, 1) && std::next(it) != s.end()) {
    const auto* debug = argumento(*it, "debug_message");
    if (debug != nullptr && debug->get_value() == envoltorio) ++it;
  }
  const auto& i = *it;
  if (const auto* campo = argumento(i, "campo")) {
    if (item_de(i, status::geral_result_category::instance(), 8)) {
      const auto* descricao = argumento(i, "descricao");
      std::string texto = descricao != nullptr ? descricao->get_value() : std::string(i.get_message());
      texto += " (" + campo->get_value() + ")";
      if (++it != s.end()) texto += std::string(": ") + item_ao_cliente(*it).get_message();
      return texto;
    }
    const auto* debug = argumento(i, "debug_message");
    if (item_de(i, interno, 1) && debug != nullptr) return debug->get_value();
  }
  return item_ao_cliente(i).get_message();
}

using situacao = entity::documento_eletronico::situacao;

// The outcome a protocol states: 100/150 authorised, 110 and 301 to 303
// denied; any other status is no outcome of the document.
core::optional<situacao> desfecho_do_protocolo(int codigo_status) {
  switch (codigo_status) {
    case 100:
    case 150:
      return situacao::autorizado;
    case 110:
    case 301:
    case 302:
    case 303:
      return situacao::denegado;
    default:
      return {};
  }
}

// A cancellation registered: 135, 136 or 155.
bool cancelamento_registrado(int codigo_status) {
  return codigo_status == 135 || codigo_status == 136 || codigo_status == 155;
}

// Whether the element matches its official schema, where the server has
// the schema package; without it the other checks stand alone.
bool esquema_confere(const xml::element& e, const std::string& arquivo, stack& s) {
  const std::string& pasta = app::obter_pasta_esquemas_nfe();
  return pasta.empty() || sefaz::validar_esquema(pasta, arquivo, e, s);
}

std::string texto_versao(const sefaz::requisicao::documento_fiscal& d) {
  std::string versao;
  core::to_text(d.get_versao(), versao);
  return versao;
}

// The element holds exactly one child of each name and nothing else.
bool um_de_cada(const xml::element& e, std::initializer_list<std::string_view> nomes) {
  std::size_t elementos = 0;
  for (const auto& c : e.get_children())
    if (c.is_element()) ++elementos;
  if (elementos != nomes.size()) return false;
  for (auto n : nomes)
    if (e.find_children(n).size() != 1) return false;
  return true;
}

// Accepts only the answer of a cancellation.
struct visitante_resposta_evento {
  core::optional<sefaz::resposta::cancelamento>& cancelamento;
  std::string& recebido;
  void operator()(const sefaz::resposta::cancelamento& c) { cancelamento.emplace(c); }
  void operator()(const core::monostate&) { recebido = "monostate"; }
  template <class Outra>
  void operator()(const Outra&) {
    recebido = typeid(Outra).name();
  }
};

}  // namespace

void adicionar_erro_interno(stack& s, std::string_view operacao, std::string_view mensagem) {
  push<app::status::geral_result_category, 1>(s, operacao, mensagem);
}

core::byte_array serializar_xml(const xml::element& e, stack& s) {
  xml::document doc;
  if (!doc.append_node(e, s)) {
    log::error_stack(categoria(), "Erro ao criar documento", s);
    adicionar_erro_interno(s, "Importar XML", "Não foi possível criar o documento");
    return {};
  }
  return doc.save(s);
}

void salvar_documento_importado(const requisicao::documento_importado& d, entity::documento_eletronico& registro,
                                stack& s) {
  const std::string chave = d.get_chave().toStdString();
  const auto& cnpj = d.get_cnpj();
  auto falha = [&](const char* linha, const char* mensagem) {
    log::error_stack_chave_cnpj(categoria(), linha, s, chave, cnpj);
    adicionar_erro_interno(s, "Importar XMLs", mensagem);
  };
  // An XML of the request (`campo`) that is not the document it should be.
  auto ilegivel = [&](const char* campo, const char* linha, const char* mensagem) {
    log::error_stack_chave_cnpj(categoria(), linha, s, chave, cnpj);
    adicionar_xml_ilegivel(s, campo, "Importar XMLs", mensagem);
  };
  auto sem_raiz = [&](const char* campo, const char* linha, const char* mensagem) {
    auto l = vlog::error(categoria(), linha);
    l.add_argument("cnpj", cnpj.to_string());
    log::add_chave(l, chave);
    l << vlog::flush;
    substituir_xml_ilegivel(s, campo, "Importar XMLs", mensagem);
  };
  // The XML is not what the tax authority would have processed: refused,
  // naming the check.
  auto recusado = [&](std::string_view campo) {
    recusar(s, campo, xml_de_outro_documento);
    log::error_stack_chave_cnpj(categoria(), xml_de_outro_documento, s, chave, cnpj);
  };
  // What the row held before this import, the stored row or a new one.
  const bool armazenado = registro.get_id() != 0;
  const situacao guardada = registro.get_situacao();
  const auto protocolo_guardado = registro.get_protocolo_autorizacao();
  const auto cancelamento_guardado = registro.get_protocolo_cancelamento();

  xml::document autorizacao;
  if (!autorizacao.load(d.get_xml_autorizacao(), s)) {
    log::error_stack_chave_cnpj(categoria(), "Erro ao obter o XML de autorização", s, chave, cnpj);
    const std::string motivo = s.get_message();
    adicionar_xml_ilegivel(s, "xml_autorizacao", "Importar XMLs", "Erro ao obter o XML de autorização." + motivo);
    return;
  }
  const xml::element* raiz = autorizacao.get_root_element();
  if (raiz == nullptr) {
    sem_raiz("xml_autorizacao", "Documento de distribuição não possui valor",
             "O documento de distribuição informado está vazio");
    return;
  }
  const auto distribuicao = sefaz::distribuicao::autorizacao::from_xml(*raiz, s);
  if (s.failed())
    return ilegivel("xml_autorizacao", "Erro ao obter dados da autorização a partir do XML",
                    "Erro ao obter autorização da NFe");
  if (!um_de_cada(*raiz, {"NFe", "protNFe"})) return recusado("nfeProc");
  const auto documento = distribuicao.get_requisicao(s);
  if (s.failed())
    return ilegivel("xml_autorizacao", "Erro ao obter documento de requisição do documento fiscal",
                    "Não foi possível obter o documento de requisição do documento fiscal");
  // The signature is checked on the element that is stored.
  std::string digest;
  if (!documento.verificar_assinatura(digest, s)) return recusado("NFe/Signature");
  if (!esquema_confere(documento.get_xml(), "nfe_v" + texto_versao(documento) + ".xsd", s))
    return recusado("NFe (nfe_v" + texto_versao(documento) + ".xsd)");
  const core::byte_array envio_autorizacao = serializar_xml(documento.get_xml(), s);
  if (s.failed())
    return falha("Erro ao salvar XML de requisição da autorização",
                 "Não foi possível converter o documento para XML de requisição.");
  registro.set_data_emissao(util::converter_para_qdatetime(documento.get_data_hora_emissao()));
  const auto protocolo = distribuicao.get_resposta(s);
  if (s.failed())
    return ilegivel("xml_autorizacao", "Erro ao obter protocolo da resposta",
                    "Não foi possível obter protocolo da resposta.");
  const core::byte_array resposta_autorizacao = serializar_xml(protocolo.get_xml(), s);
  if (s.failed())
    return falha("Erro ao salvar XML de resposta da autorização",
                 "Não foi possível converter o documento para XML de resposta.");
  if (const char* campo = conferir(chave, cnpj, documento, protocolo)) return recusado(campo);
  if (!protocolo.get_digest_value() || *protocolo.get_digest_value() != digest) return recusado("protNFe/digVal");
  const auto desfecho = desfecho_do_protocolo(protocolo.get_codigo_status());
  if (!desfecho) return recusado("protNFe/cStat");
  if (!protocolo.get_numero_protocolo()) return recusado("protNFe/nProt");
  registro.set_data_autorizacao(util::converter_para_qdatetime(protocolo.get_data_recebimento()));
  registro.set_protocolo_autorizacao(protocolo.get_numero_protocolo());
  registro.set_motivo(QString::fromStdString(protocolo.get_motivo()));

  core::byte_array envio_cancelamento, resposta_cancelamento;
  situacao importada = *desfecho;
  core::optional<std::uint64_t> protocolo_cancelamento;
  if (d.get_xml_cancelamento()) {
    xml::document cancelamento;
    if (!cancelamento.load(*d.get_xml_cancelamento(), s))
      return ilegivel("xml_cancelamento", "Erro ao obter XML de cancelamento", "Erro ao obter XML de cancelamento");
    const xml::element* raiz_canc = cancelamento.get_root_element();
    if (raiz_canc == nullptr) {
      sem_raiz("xml_cancelamento", "Documento de cancelamento não possui valor",
               "O documento de cancelamento está vazio");
      return;
    }
    const auto evento = sefaz::distribuicao::evento::from_xml(*raiz_canc, s);
    if (s.failed())
      return ilegivel("xml_cancelamento", "Erro ao montar cancelamento através do XML", "Erro ao obter cancelamento");
    if (!um_de_cada(*raiz_canc, {"evento", "retEvento"})) return recusado("procEventoNFe");
    const auto pedido = evento.get_requisicao(s);
    if (s.failed())
      return ilegivel("xml_cancelamento", "Erro ao obter XML de requisição do cancelamento",
                      "Não foi possível obter o XML de requisição do cancelamento.");
    if (!pedido.verificar_assinatura(s)) return recusado("evento/Signature");
    envio_cancelamento = serializar_xml(pedido.get_xml(), s);
    if (s.failed())
      return falha("Erro ao salvar XML de requisição do cancelamento",
                   "Não foi possível converter o documento para XML de cancelamento.");
    const auto resposta = evento.get_resposta(s);
    if (s.failed())
      return ilegivel("xml_cancelamento", "Erro ao obter XML de resposta do cancelamento",
                      "Não foi possível criar o XML de resposta do cancelamento.");
    core::optional<sefaz::resposta::cancelamento> canc;
    std::string recebido;
    core::visit(visitante_resposta_evento{canc, recebido}, resposta);
    if (!canc) {
      substituir_xml_ilegivel(s, "xml_cancelamento", "Importar XML",
                              "A velk-erp disponibilizou tipo de evento errado na resposta");
      auto l = vlog::critical(categoria(), "Tipo de resposta difere do esperado");
      l.add_argument("evento_recebido", recebido);
      l << vlog::flush;
      log::error_stack_chave_cnpj(categoria(), "Erro ao verificar documento de resposta", s, chave, cnpj);
      return;
    }
    const std::string esquema_evento =
        pedido.get_tipo_evento() == "110112" ? "eventoCancSubst_v1.00.xsd" : "eventoCancNFe_v1.00.xsd";
    if (!esquema_confere(pedido.get_xml(), esquema_evento, s)) return recusado("evento (" + esquema_evento + ")");
    if (pedido.get_chave_acesso().to_string() != chave) return recusado("evento/chNFe");
    const auto* dados = std::get_if<sefaz::requisicao::cancelamento>(&pedido.get_informacoes_evento().base());
    if (dados == nullptr || dados->get_protocolo() != *protocolo.get_numero_protocolo())
      return recusado("detEvento/nProt");
    if (!canc->get_chave_acesso() || canc->get_chave_acesso()->to_string() != chave) return recusado("retEvento/chNFe");
    if (canc->get_tipo_evento() != pedido.get_tipo_evento()) return recusado("retEvento/tpEvento");
    if (canc->get_numero_sequencial() != core::optional<std::uint32_t>(pedido.get_numero_sequencial()))
      return recusado("retEvento/nSeqEvento");
    if (!cancelamento_registrado(canc->get_codigo_status())) return recusado("retEvento/cStat");
    if (!canc->get_numero_protocolo()) return recusado("retEvento/nProt");
    // Only an authorised document is cancelled.
    if (*desfecho != situacao::autorizado) return recusado("protNFe/cStat");
    resposta_cancelamento = serializar_xml(canc->get_xml(), s);
    if (s.failed())
      return falha("Erro ao salvar XML de resposta do cancelamento",
                   "Não foi possível converter o documento para XML de cancelamento.");
    importada = situacao::cancelado;
    protocolo_cancelamento = canc->get_numero_protocolo();
    registro.set_data_cancelamento(util::converter_para_qdatetime(canc->get_data_registro_evento()));
    registro.set_protocolo_cancelamento(canc->get_numero_protocolo());
    registro.set_motivo(QString::fromStdString(canc->get_motivo()));
  }
  registro.set_situacao(importada);

  // A stored outcome of the tax authority is replaced only by one that
  // outranks it, of the same authorisation; the same outcome is answered as
  // stored, any other is refused with the stored situation.
  if (armazenado && entity::detail::desfecho_final(guardada)) {
    const bool supera =
        entity::detail::supera(importada, guardada) && protocolo_guardado == protocolo.get_numero_protocolo();
    if (!supera) {
      const bool mesmo = importada == guardada && protocolo_guardado == protocolo.get_numero_protocolo() &&
                         (importada != situacao::cancelado || cancelamento_guardado == protocolo_cancelamento);
      if (mesmo) return;
      detail::substituir<status::geral_result_category, 7>(
          s, guardada, std::string_view(guardada == situacao::cancelado ? "O documento está cancelado" : ""));
      log::error_stack_chave_cnpj(categoria(), "O documento já possui o desfecho da receita", s, chave, cnpj);
      return;
    }
  }

  TOVRA::Sql::Error erro;
  auto& principal = app::database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    substituir_conexao(s, erro);
    log::error_sql_chave_cnpj(categoria(), "Falha ao conectar com o banco de dados", erro, chave, cnpj);
    return;
  }
  auto& base_xml = app::database::obter_conexao_xml(erro);
  if (erro.hasError()) {
    substituir_conexao(s, erro);
    log::error_sql_chave_cnpj(categoria(), "Falha ao conectar com o banco de dados XML", erro, chave, cnpj);
    return;
  }
  using gravacao = entity::documento_eletronico::gravacao;
  const gravacao g =
      entity::documento_eletronico::salvar_com_xmls(principal, base_xml, registro, envio_autorizacao,
                                                    resposta_autorizacao, envio_cancelamento, resposta_cancelamento, s);
  if (g == gravacao::prevaleceu && !s.failed()) {
    // Another operation's outcome holds the row: nothing of this import is
    // written. The same outcome stored is this import's answer; any other is
    // told as stored.
    const auto protocolo_desfecho =
        importada == situacao::cancelado ? protocolo_cancelamento : protocolo.get_numero_protocolo();
    if (registro.get_situacao() == importada &&
        entity::detail::guarda_desfecho(registro, importada, protocolo_desfecho))
      return;
    detail::substituir<status::geral_result_category, 7>(
        s, registro.get_situacao(),
        std::string_view(registro.get_situacao() == situacao::cancelado && importada != situacao::cancelado
                             ? "O documento está cancelado"
                             : ""));
    log::error_stack_chave_cnpj(categoria(), "Documento alterado por outra operação durante a importação", s, chave,
                                cnpj);
    return;
  }
  if (g == gravacao::ausente && !s.failed()) detail::substituir<status::geral_result_category, 6>(s, chave);
  if (g != gravacao::gravada) {
    log::error_stack_chave_cnpj(
        categoria(), text_formatter::format("Falha ao salvar a nota {0} da empresa {1}", chave, cnpj.to_string()), s,
        chave, cnpj);
    return;
  }
  if (importada == situacao::cancelado) {
    // The recipient learns of the cancellation through the document's own
    // e-mail, queued again; the stored cancellation stands either way.
    stack propria;
    bool reenfileirado = false;
    if (!entity::reenfileirar_email_cancelamento(principal, registro.get_chave(), reenfileirado, propria) ||
        propria.failed())
      log::warning_stack_chave_cnpj(categoria(), "Falha ao salvar e-mail no banco de dados", propria, chave, cnpj);
  }
}

void importar_documento(const requisicao::documento_importado& d, stack& s) {
  const std::string chave = d.get_chave().toStdString();
  const auto& cnpj = d.get_cnpj();
  // The key must be one of the company's (same CNPJ root).
  velk::erp::v10::erfb::chave_acesso chave_acesso;
  if (!ler_chave(chave, chave_acesso, s)) {
    log::error_stack_chave_cnpj(categoria(), "Chave de acesso inválida", s, chave, cnpj);
    return;
  }
  validar_cnpj_chave(cnpj, chave_acesso, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(categoria(), "O CNPJ da empresa é inconsistente com o CNPJ da chave de acesso", s,
                                chave, cnpj);
    return;
  }

  // Model, series and number are the key's; a request that says otherwise
  // is refused.
  const char* contradito = nullptr;
  if (d.get_modelo() != velk::erp::v10::erfb::get_codigo_modelo(chave_acesso.get_modelo()))
    contradito = "modelo";
  else if (d.get_serie() != chave_acesso.get_serie())
    contradito = "serie";
  else if (d.get_numero() != chave_acesso.get_numero())
    contradito = "numero";
  if (contradito != nullptr) {
    const char* const linha = "O documento informado difere da chave de acesso";
    recusar(s, contradito, linha);
    log::error_stack_chave_cnpj(categoria(), linha, s, chave, cnpj);
    return;
  }

  TOVRA::Sql::Error erro;
  auto& db = app::database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    substituir_conexao(s, erro);
    log::error_sql_chave_cnpj(categoria(), "Falha ao conectar com o banco de dados", erro, "", cnpj);
    return;
  }
  const auto empresa = entity::empresa::obter_por_cnpj(db, cnpj, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(
        categoria(),
        text_formatter::format("Falha ao carregar dados da empresa {0} no banco de dados", cnpj.to_string()), s, "",
        cnpj);
    return;
  }
  if (!empresa) {
    detail::substituir<status::geral_result_category, 1>(s, cnpj);
    log::error_stack_chave_cnpj(
        categoria(), text_formatter::format("Erro ao obter informações da empresa {0}", cnpj.to_string()), s, "", cnpj);
    return;
  }
  // The age is counted on the company's calendar, not the host's nor UTC's:
  // its today begins at its own midnight.
  if (const auto meses = app::obter_importacao_xml_max_age_data_emissao_in_months()) {
    const QDate hoje = ::tovra::util::parede_no_fuso(relogio::agora_qdatetime(), empresa->get_fuso_horario()).date();
    const QDate emissao = d.get_data_emissao();
    if (!emissao.isValid() || emissao.addMonths(static_cast<int>(*meses)) < hoje) {
      detail::substituir<status::geral_result_category, 17>(s, chave);
      auto l = vlog::error(categoria(), "O documento {0} foi emitido há mais de {1} meses", chave, *meses);
      log::add_chave(l, chave);
      l << vlog::flush;
      return;
    }
  }
  auto& db2 = app::database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    substituir_conexao(s, erro);
    log::error_sql_chave_cnpj(categoria(), "Falha ao conectar com o banco de dados", erro, chave, empresa->get_cnpj());
    return;
  }
  auto armazenado = entity::documento_eletronico::obter_por_chave(db2, d.get_chave(), s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(categoria(), text_formatter::format("Erro ao carregar documento {0} do banco", chave),
                                s, chave, empresa->get_cnpj());
    return;
  }
  if (armazenado && armazenado->get_idempresa() != empresa->get_id()) {
    detail::substituir<status::geral_result_category, 18>(s, chave, cnpj);
    log::error_stack_chave_cnpj(categoria(), "O documento armazenado é de outra empresa", s, chave, cnpj);
    return;
  }
  if (!armazenado) {
    entity::detail::modelo modelo;
    if (!entity::detail::ler_modelo(d.get_modelo(), modelo) || d.get_tipo_emissao() < 0 || d.get_tipo_emissao() > 7) {
      stack nova;
      push<status::geral_result_category, 8>(
          nova, std::unordered_map<std::string, std::string>{
                    {"campo", d.get_tipo_emissao() < 0 || d.get_tipo_emissao() > 7 ? "tipo_emissao" : "modelo"}});
      s = std::move(nova);
      log::error_stack_chave_cnpj(categoria(), text_formatter::format("Erro ao importar documento {0}", chave), s,
                                  chave, cnpj);
      return;
    }
    armazenado.emplace(*empresa, d.get_chave(), modelo, chave_acesso.get_serie(), chave_acesso.get_numero(),
                       d.get_codigo_numerico(),
                       static_cast<entity::documento_eletronico::tipo_emissao>(d.get_tipo_emissao()));
  }
  salvar_documento_importado(d, *armazenado, s);
  if (s.failed()) {
    auto l = vlog::error(categoria(), text_formatter::format("Erro ao importar documento {0}", chave));
    log::add_chave(l, chave);
    l << vlog::flush;
    adicionar_erro_interno(s, "Importar XML", envoltorio_documento + chave);
  }
}

void salvar_inutilizacao_importada(const sefaz::distribuicao::inutilizacao& inut, const velk::erp::v10::cnpj& cnpj,
                                   stack& s) {
  auto linha = [&](const std::string& mensagem) { log::error_stack_chave_cnpj(categoria(), mensagem, s, "", cnpj); };
  TOVRA::Sql::Error erro;
  auto& principal = app::database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    substituir_conexao(s, erro);
    log::error_sql_chave_cnpj(categoria(), "Falha ao conectar com o banco de dados", erro, "", cnpj);
    return;
  }
  auto& base_xml = app::database::obter_conexao_xml(erro);
  if (erro.hasError()) {
    substituir_conexao(s, erro);
    log::error_sql_chave_cnpj(categoria(), "Falha ao conectar com o banco de dados XML", erro, "", cnpj);
    return;
  }
  const auto empresa = entity::empresa::obter_por_cnpj(principal, cnpj, s);
  if (s.failed()) {
    linha(text_formatter::format("Falha ao carregar dados da empresa {0} do banco de dados", cnpj.to_string()));
    return;
  }
  if (!empresa) {
    detail::substituir<status::geral_result_category, 1>(s, cnpj);
    linha(text_formatter::format("Empresa não possui cadastro {0}", cnpj.to_string()));
    return;
  }
  const auto& pedido = inut.get_requisicao();
  // The range must be the company's own.
  if (pedido.get_cnpj().to_string() != cnpj.to_string()) {
    const char* const texto = "A inutilização não é da empresa informada";
    recusar(s, "infInut/CNPJ", texto);
    linha(texto);
    return;
  }
  entity::inutilizacao registro(*empresa, pedido.get_ano(),
                                pedido.get_modelo() == velk::erp::v10::erfb::modelo::nfce ? entity::detail::modelo::nfce
                                                                                          : entity::detail::modelo::nfe,
                                pedido.get_serie(), pedido.get_numero_inicial(), pedido.get_numero_final());
  const core::byte_array envio = serializar_xml(pedido.get_xml(), s);
  if (s.failed()) {
    linha("Erro ao salvar XML de requisição");
    adicionar_erro_interno(s, "Importar XML", "Não foi possível converter o documento para XML de requisição.");
    return;
  }
  const core::byte_array resposta = serializar_xml(inut.get_resposta().get_xml(), s);
  if (s.failed()) {
    linha("Erro ao salvar XML de resposta");
    adicionar_erro_interno(s, "Importar XML", "Não foi possível converter o documento para XML de resposta.");
    return;
  }
  // A range the company holds already keeps its one row. Its XML row takes
  // the imported exchange only where it holds nothing that voided the range
  // as far: a complete voiding stays as stored, and a range stored without
  // its XML is completed.
  bool inserida = false;
  if (!registro.salvar_se_ausente(principal, inserida, s)) {
    linha(text_formatter::format("Falha ao salvar inutilização da empresa {0} no banco de dados", cnpj.to_string()));
    return;
  }
  bool gravado = false;
  if (!detail::salvar_xmls_inutilizacao_se(base_xml, registro, cnpj, envio, resposta, gravado, s)) {
    linha(text_formatter::format("Falha ao salvar XML da empresa {0} no banco de dados XML", cnpj.to_string()));
  }
}

void importar_inutilizacao(const requisicao::inutilizacao_importada& r, std::string& chave, stack& s) {
  const auto& cnpj = r.get_cnpj();
  chave = chave_nao_identificada;
  xml::document doc;
  if (!doc.load(r.get_xml(), s)) {
    log::error_stack_chave_cnpj(categoria(), "Erro ao obter o XML de inutilização", s, "", cnpj);
    adicionar_xml_ilegivel(s, "xml", "Importar XML", "Erro ao obter o XML de inutilização.");
    return;
  }
  xml::element* raiz = doc.get_root();
  if (raiz == nullptr) {
    auto l = vlog::error(categoria(), "Documento de inutilização não possui valor");
    l.add_argument("cnpj", cnpj.to_string());
    l << vlog::flush;
    substituir_xml_ilegivel(s, "xml", "Importar XML", "O documento de distribuição informado está vazio");
    return;
  }
  if (raiz->get_name() == "TProcInutNFe" || raiz->get_name() == "ProcInutNFe") raiz->set_name("procInutNFe");
  const auto inut = sefaz::distribuicao::inutilizacao::from_xml(*raiz, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(categoria(), "Erro ao obter distribuição", s, "", cnpj);
    adicionar_xml_ilegivel(s, "xml", "Importar XML", "Formato do XML inválido.");
    return;
  }
  for (const xml::element* inf : inut.get_requisicao().get_xml().find_children("infInut")) {
    if (const auto* id = inf->find_attribute("Id")) chave = id->get_value();
  }
  salvar_inutilizacao_importada(inut, cnpj, s);
}

resposta::importar_xml importar_xmls(const requisicao::importar_xml& r) {
  resposta::importar_xml out;
  for (const auto& d : r.documentos) {
    stack s;
    importar_documento(d, s);
    if (!s.failed()) continue;
    const std::string chave = d.get_chave().toStdString();
    out.erros_importacao_documento.emplace_back(chave, s, mensagem_da_falha(s, envoltorio_documento + chave));
  }
  for (const auto& i : r.inutilizacoes) {
    stack s;
    std::string chave;
    importar_inutilizacao(i, chave, s);
    if (s.failed()) out.erros_importacao_inutilizacao.emplace_back(chave, s, mensagem_da_falha(s, {}));
  }
  return out;
}

}  // namespace detail

resposta::importar_xml importar_xml(const requisicao::importar_xml& requisicao) {
  auto out = detail::importar_xmls(requisicao);
  if (out.erros_importacao_documento.empty() && out.erros_importacao_inutilizacao.empty()) {
    velk::log::v6::information(log::categoria::servico_importarxmls, "Importação de XML executada com sucesso")
        << velk::log::v6::flush;
  }
  return out;
}

}  // namespace tovra::app::servico
