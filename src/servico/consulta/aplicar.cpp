#include <QString>

#include <array>
#include <functional>
#include <initializer_list>
#include <string>

#include "app/configuracoes.h"
#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/geral_result_category.h"
#include "app/servico/status/resolver_result_category.h"
#include "app/status/geral_result_category.h"
#include "app/util/data_hora.h"
#include "app/util/xml.h"
#include "db/connections.h"
#include "repository/entity/detail/precedencia.h"
#include "repository/entity/email_cancelamento.h"
#include "repository/exportador_rejeicoes.h"
#include "servico/cancelamento/cancelamento.h"
#include "servico/consulta/comum.h"
#include "servico/pilha.h"
#include "servico/consulta/detail.h"
#include "servico/par_xml.h"
#include "velk/core/converter.h"
#include "velk/core/text_formatter.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/cancelamento.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/protocolo_nfe.h"
#include "velk/xml/document.h"

namespace tovra::app::servico::detail {

namespace {

namespace req = velk::erp::v10::erfb::nfe::sefaz_data::requisicao;
namespace resp = velk::erp::v10::erfb::nfe::sefaz_data::resposta;
using velk::core::v6::text_formatter;
using velk::core::v6::result::push;
using velk::core::v6::result::stack;
using velk::log::v6::flush;
using documento_eletronico = repository::entity::documento_eletronico;
using situacao = documento_eletronico::situacao;
using resposta_t = resposta::resolver_documento_eletronico;
const auto& categoria = log::categoria::servico_resolverdocumentoeletronico;

// The names the critical line gives to the alternatives of an event's information.
constexpr std::array<const char*, 15> nomes_informacoes{
    "velk::core::v6::monostate",
    "velk::erp::v10::erfb::nfe::sefaz_data::requisicao::cancelamento",
    "velk::erp::v10::erfb::nfe::sefaz_data::requisicao::cancelamento_insucesso_entrega_nfe",
    "velk::erp::v10::erfb::nfe::sefaz_data::requisicao::carta_correcao",
    "velk::erp::v10::erfb::nfe::sefaz_data::requisicao::consumo_pessoal",
    "velk::erp::v10::erfb::nfe::sefaz_data::requisicao::epec_nfe",
    "velk::erp::v10::erfb::nfe::sefaz_data::requisicao::insucesso_entrega_nfe",
    "velk::erp::v10::erfb::nfe::sefaz_data::requisicao::manifestacao_destinatario",
    "velk::erp::v10::erfb::nfe::sefaz_data::requisicao::ator_interessado",
    "velk::erp::v10::erfb::nfe::sefaz_data::requisicao::perda_durante_transporte",
    "velk::erp::v10::erfb::nfe::sefaz_data::requisicao::cancelar_evento",
    "velk::erp::v10::erfb::nfe::sefaz_data::requisicao::fornecimento_nao_realizado",
    "velk::erp::v10::erfb::nfe::sefaz_data::requisicao::liberar_credito_presumido",
    "velk::erp::v10::erfb::nfe::sefaz_data::requisicao::importacao_alc_zfm",
    "velk::erp::v10::erfb::nfe::sefaz_data::requisicao::atualizar_previsao_entrega",
};

// The log line of a failure with the stack: with the company's CNPJ when
// the applier has one.
struct registro_erro {
  const std::string& chave;
  const velk::erp::v10::cnpj* cnpj = nullptr;

  void operator()(std::string_view mensagem, const stack& s) const {
    if (cnpj != nullptr)
      log::error_stack_chave_cnpj(categoria, mensagem, s, chave, *cnpj);
    else
      log::error_stack_chave(categoria, mensagem, s, chave);
  }
  void sql(std::string_view mensagem, const TOVRA::Sql::Error& erro) const {
    if (cnpj != nullptr)
      log::error_sql_chave_cnpj(categoria, mensagem, erro, chave, *cnpj);
    else
      log::error_sql_chave(categoria, mensagem, erro, chave);
  }
};

// The element as a document of its own, without XML declaration; each of
// the two steps logs its own line when it fails.
bool bytes_do_elemento(const velk::xml::v6::element& elemento, velk::core::v6::byte_array& bytes, stack& s,
                       const registro_erro& erro, std::string_view falha_anexar, std::string_view falha_salvar) {
  velk::xml::v6::document documento;
  if (!documento.append_node(elemento, s) || s.failed()) {
    erro(falha_anexar, s);
    return false;
  }
  auto salvo = documento.save(s);
  if (s.failed()) {
    erro(falha_salvar, s);
    return false;
  }
  bytes = tovra::util::remover_declaracao_xml(salvo);
  return true;
}

// The thread's connection to one of the databases; null with the stack
// replaced and the line written when there is none.
TOVRA::Sql::Database* conectar(bool xml, stack& s, const registro_erro& erro) {
  TOVRA::Sql::Error erro_sql;
  auto& db = xml ? database::obter_conexao_xml(erro_sql) : database::obter_conexao_principal(erro_sql);
  if (!erro_sql.hasError()) return &db;
  substituir<app::status::geral_result_category, 2>(s, erro_sql);
  erro.sql(xml ? "Falha ao conectar com o banco de dados XML" : "Falha ao conectar com o banco de dados", erro_sql);
  return nullptr;
}

// What became of the document's row: written, or another operation's row
// stood (the document holds it; nothing of this resolution is written).
enum class linha_documento { gravada, prevaleceu, falhou, outro_documento };

// The changed columns of the document saved on the thread's main
// connection, as a change from the row it was read with.
linha_documento salvar_documento(documento_eletronico& documento, stack& s, const registro_erro& erro,
                                 std::string_view falha) {
  using gravacao = documento_eletronico::gravacao;
  auto* db = conectar(false, s, erro);
  if (db == nullptr) return linha_documento::falhou;
  const gravacao g = documento.salvar_transicao(*db, s);
  if (g == gravacao::prevaleceu && !s.failed()) return linha_documento::prevaleceu;
  if (g != gravacao::gravada || s.failed()) {
    if (g == gravacao::ausente && !s.failed())
      push<servico::status::geral_result_category, 6>(s, documento.get_chave().toStdString());
    erro(falha, s);
    return linha_documento::falhou;
  }
  return linha_documento::gravada;
}

// The outcome's XML beside the row that holds it, written only while the
// row holds it (`vigente`); when another operation's outcome holds the row
// by now, the document takes the stored row and nothing is written.
linha_documento gravar_xmls(TOVRA::Sql::Database& xml, documento_eletronico& documento,
                            std::initializer_list<coluna_desfecho> colunas, const char* guarda,
                            const std::function<bool(const documento_eletronico&)>& vigente, stack& s,
                            const registro_erro& erro, std::string_view falha) {
  bool gravado = false;
  if (!gravar_xmls_desfecho(xml, documento, colunas, guarda, vigente, gravado, s, {nullptr, true}) || s.failed()) {
    erro(falha, s);
    return linha_documento::falhou;
  }
  if (gravado) return linha_documento::gravada;
  auto* db = conectar(false, s, erro);
  if (db == nullptr) return linha_documento::falhou;
  auto guardado = documento_eletronico::obter_por_chave(*db, documento.get_chave(), s);
  if (s.failed() || !guardado.has_value()) {
    if (!s.failed()) push<servico::status::geral_result_category, 6>(s, documento.get_chave().toStdString());
    erro(falha, s);
    return linha_documento::falhou;
  }
  documento = std::move(*guardado);
  return linha_documento::prevaleceu;
}

// The answer told by the row another operation stored meanwhile.
resposta_t resposta_guardada(const consulta_receita& consulta, const documento_eletronico& documento) {
  if (const auto codigo = repository::entity::detail::codigo_status_desfecho(documento.get_situacao()); codigo != 0) {
    const auto motivo = documento.get_motivo();
    return montar_resposta_documento(codigo, motivo ? motivo->toStdString() : std::string(), documento);
  }
  return montar_resposta_documento(consulta.get_codigo_status(), consulta.get_motivo(), documento);
}

void interno(stack& s, std::string_view operacao, std::string_view mensagem) {
  substituir<app::status::geral_result_category, 1>(s, operacao, mensagem);
}

constexpr const char* sem_protocolo = "Não foi possível identificar o protocolo de autorização";

velk::core::v6::optional<QDateTime> data_qt(const velk::core::v6::datetime& d) {
  return tovra::util::converter_para_qdatetime(d);
}

// Whether the consulted protocol names a document other than the NF-e
// stored under the key: its digest differs from the stored request's. An
// answer without a digest, or a key without its stored request, cannot
// tell, and is taken as this document's.
bool outro_documento(TOVRA::Sql::Database& xml, const resp::protocolo_nfe& protocolo,
                     const documento_eletronico& documento, stack& s) {
  const auto& consultado = protocolo.get_digest_value();
  if (!consultado.has_value() || consultado->empty()) return false;
  velk::core::v6::optional<TOVRA::Sql::ByteVector> envio;
  const documento_eletronico::coluna_xml leitura[] = {{"xml_envio_autorizacao", nullptr, &envio, false}, {}};
  if (!documento_eletronico::obter_xmls(xml, documento, leitura, s) || s.failed() || !envio.has_value()) return false;
  stack propria;
  velk::xml::v6::document guardado;
  if (!guardado.load(velk::core::v6::byte_array(envio->data(), envio->size()), propria) || propria.failed())
    return false;
  const auto* raiz = guardado.get_root_element();
  const auto* valor =
      raiz != nullptr ? raiz->find_path({"Signature", "SignedInfo", "Reference", "DigestValue"}) : nullptr;
  if (valor == nullptr || valor->get_text().empty() || valor->get_text() == *consultado) return false;
  const std::string chave = documento.get_chave().toStdString();
  velk::log::v6::warning(
      categoria,
      text_formatter::format("A receita guarda outro documento com a chave {0}: digest {1}", chave, *consultado))
          .add_argument("chave", chave)
      << flush;
  return true;
}

// The protocol's element stored in xml_resposta_autorizacao (on the given
// XML connection, or on one taken after the bytes are built), then the
// document saved in its new situation with the protocol's reason, date and
// number. The texts are the lines of the three failures of the XML part.
struct textos_protocolo {
  const char* anexar;
  const char* salvar;
  const char* gravar;
};

linha_documento guardar_protocolo(const resp::protocolo_nfe& protocolo, TOVRA::Sql::Database* xml,
                                  documento_eletronico& documento, situacao nova, stack& s, const registro_erro& erro,
                                  const textos_protocolo& textos) {
  if (xml == nullptr && (xml = conectar(true, s, erro)) == nullptr) return linha_documento::falhou;
  // Another document's protocol is never stored beside this one: what is
  // stored stands, and is answered.
  const bool outro = outro_documento(*xml, protocolo, documento, s);
  if (s.failed()) {
    erro(textos.gravar, s);
    return linha_documento::falhou;
  }
  if (outro) return linha_documento::outro_documento;
  velk::core::v6::byte_array bytes;
  if (!bytes_do_elemento(protocolo.get_xml(), bytes, s, erro, textos.anexar, textos.salvar))
    return linha_documento::falhou;
  documento.set_motivo(QString::fromStdString(protocolo.get_motivo()));
  documento.set_situacao(nova);
  documento.set_data_autorizacao(data_qt(protocolo.get_data_recebimento()));
  documento.set_protocolo_autorizacao(protocolo.get_numero_protocolo());
  const linha_documento g = salvar_documento(
      documento, s, erro,
      text_formatter::format("Falha ao salvar documento {0} no banco de dados", documento.get_chave().toStdString()));
  if (g != linha_documento::gravada) return g;
  // The row names this protocol: in its situation, or cancelled since it
  // was authorised.
  const auto numero = protocolo.get_numero_protocolo();
  auto vigente = [nova, numero](const documento_eletronico& lido) {
    return repository::entity::detail::guarda_desfecho(lido, nova, numero);
  };
  return gravar_xmls(*xml, documento, {{"xml_resposta_autorizacao", &bytes}}, "xml_resposta_autorizacao", vigente, s,
                     erro, textos.gravar);
}

// Whether an exchange stamped at `emitido` may still be under way: younger
// than three times the authority's time-out for the model (the send and the
// saves of its answer), on the database's clock, which every server of a
// cluster shares. When the clock cannot be read it counts as under way, so
// that nothing is sent twice.
bool ainda_em_curso(const velk::core::v6::datetime& emitido, repository::entity::detail::modelo modelo,
                    const registro_erro& erro) {
  stack s;
  auto* db = conectar(false, s, erro);
  if (db == nullptr) return true;
  auto resultado = db->exec(QStringLiteral("SELECT CAST(ROUND(UNIX_TIMESTAMP(NOW(3)) * 1000) AS SIGNED) AS agora"), s);
  if (s.failed() || !resultado.next(s) || s.failed()) return true;
  const std::int64_t agora = resultado.row().value(QStringLiteral("agora")).toLongLong();
  const auto fiscal = modelo == repository::entity::detail::modelo::nfce ? velk::erp::v10::erfb::modelo::nfce
                                                                         : velk::erp::v10::erfb::modelo::nfe;
  return agora - emitido.to_milliseconds_since_epoch() < 3 * obter_timeout_receita(fiscal);
}

// The answer told by the protocol itself: its status, key, date and number.
resposta_t resposta_protocolo(const resp::protocolo_nfe& protocolo, const documento_eletronico& documento) {
  resposta_t r;
  r.motivo = protocolo.get_motivo();
  r.codigo_status = protocolo.get_codigo_status();
  r.situacao = static_cast<std::int32_t>(documento.get_situacao());
  r.chave = protocolo.get_chave_acesso();
  r.codigo_interno = static_cast<std::int32_t>(documento.get_codigo_numerico_interno());
  r.data_protocolo = protocolo.get_data_recebimento();
  r.protocolo = protocolo.get_numero_protocolo();
  return r;
}

}  // namespace

resposta_t aplicar_rejeicao(const repository::entity::empresa& empresa, const consulta_receita& consulta,
                            documento_eletronico& documento, stack& s) {
  const std::string chave = documento.get_chave().toStdString();
  const velk::erp::v10::cnpj cnpj = empresa.get_cnpj();
  const registro_erro erro{chave, &cnpj};
  auto* xml = conectar(true, s, erro);
  if (xml == nullptr) return {};
  const std::string falha_salvar =
      text_formatter::format("Falha ao salvar documento rejeitado {0} no banco de dados", chave);
  documento.set_motivo(QString::fromStdString(consulta.get_motivo()));
  documento.set_situacao(situacao::rejeitado);
  linha_documento g = salvar_documento(documento, s, erro, falha_salvar);
  if (g == linha_documento::gravada) {
    const auto motivo = documento.get_motivo();
    g = gravar_xmls(
        *xml, documento, {{"xml_resposta_autorizacao", nullptr}}, "xml_resposta_autorizacao",
        [motivo](const documento_eletronico& lido) {
          return lido.get_situacao() == situacao::rejeitado && lido.get_motivo() == motivo;
        },
        s, erro, falha_salvar);
  }
  if (g == linha_documento::prevaleceu) return resposta_guardada(consulta, documento);
  if (g == linha_documento::falhou) return {};
  exportador_rejeicoes::registrar(empresa, documento.get_chave(), consulta.get_codigo_status(),
                                  QString::fromStdString(consulta.get_motivo()), consulta.get_data_recebimento(),
                                  empresa.get_versao_documento());

  velk::erp::v10::erfb::chave_acesso lida;
  if (const int status = velk::core::v6::from_text(lida, chave); status != velk::core::v6::converter_ok) {
    substituir_por_conversao(s, status);
    erro(text_formatter::format("Falha ao converter chave de acesso da resposta {0}", chave), s);
    return {};
  }
  resposta_t r;
  r.motivo = consulta.get_motivo();
  r.codigo_status = consulta.get_codigo_status();
  r.situacao = static_cast<std::int32_t>(documento.get_situacao());
  r.chave = lida;
  r.codigo_interno = static_cast<std::int32_t>(documento.get_codigo_numerico_interno());
  return r;
}

resposta_t aplicar_denegacao(const consulta_receita& consulta, documento_eletronico& documento, stack& s) {
  const std::string chave = documento.get_chave().toStdString();
  const registro_erro erro{chave};
  const auto& protocolo = consulta.get_protocolo_nfe();
  if (!protocolo) {
    interno(s, "Processo resolver", sem_protocolo);
    velk::log::v6::error(categoria, sem_protocolo).add_argument("chave", chave) << flush;
    return {};
  }
  const linha_documento g = guardar_protocolo(
      *protocolo, nullptr, documento, situacao::denegado, s, erro,
      {"Falha ao construir o documento de protocolo NFe", "Falha ao contruir o documento de protocolo NFe",
       "Falha ao salvar XML de protocolo NFe no banco de dados"});
  if (g == linha_documento::prevaleceu || g == linha_documento::outro_documento)
    return resposta_guardada(consulta, documento);
  if (g == linha_documento::falhou) return {};
  const resposta_t r = resposta_protocolo(*protocolo, documento);
  exportador_rejeicoes::marcar_exclusao(documento.get_chave());
  return r;
}

resposta_t aplicar_autorizacao(const consulta_receita& consulta, const velk::erp::v10::cnpj& cnpj,
                               documento_eletronico& documento, stack& s) {
  const std::string chave = documento.get_chave().toStdString();
  const registro_erro erro{chave, &cnpj};
  auto* xml = conectar(true, s, erro);
  if (xml == nullptr) return {};
  const auto& protocolo = consulta.get_protocolo_nfe();
  if (!protocolo) {
    interno(s, "Processo resolver", sem_protocolo);
    velk::log::v6::error(categoria, sem_protocolo).add_argument("chave", chave).add_argument("cnpj", cnpj.to_string())
        << flush;
    return {};
  }
  const linha_documento g =
      guardar_protocolo(*protocolo, xml, documento, situacao::autorizado, s, erro,
                        {"Falha ao construir o documento de reposta", "Falha ao obter o XML de resposta",
                         "Falha ao salvar XML de resposta no banco de dados"});
  if (g == linha_documento::prevaleceu || g == linha_documento::outro_documento)
    return resposta_guardada(consulta, documento);
  if (g == linha_documento::falhou) return {};
  exportador_rejeicoes::marcar_exclusao(documento.get_chave());

  velk::core::v6::optional<TOVRA::Sql::ByteVector> envio_cancelamento, resposta_cancelamento;
  const documento_eletronico::coluna_xml leitura[] = {
      {"xml_envio_cancelamento", nullptr, &envio_cancelamento, false},
      {"xml_resposta_cancelamento", nullptr, &resposta_cancelamento, false},
      {}};
  if (!documento_eletronico::obter_xmls(*xml, documento, leitura, s) || s.failed()) {
    erro("Falha ao obter XML de cancelamento do banco de dados", s);
    return {};
  }
  // A cancellation the authority answered (refused it, for good or for now)
  // stays as answered; only one whose answer was lost in flight is sent again.
  if (!envio_cancelamento || envio_cancelamento->empty() || resposta_cancelamento.has_value())
    return resposta_protocolo(*protocolo, documento);

  // The cancellation stored for the key was sent and never answered: run it again.
  velk::xml::v6::document guardado;
  if (!guardado.load(velk::core::v6::byte_array(envio_cancelamento->data(), envio_cancelamento->size()), s) ||
      s.failed()) {
    erro("Falha ao carregar o documento de requisição de cancelamento", s);
    return {};
  }
  const auto evento = req::evento::from_xml(guardado, s);
  if (s.failed()) {
    erro("Falha ao criar requisição de cancelamento", s);
    return {};
  }
  // One stored less long ago than its exchange may take is still on its way
  // (its own call stores the answer, or takes the request back): only one
  // lost in flight is sent again.
  if (ainda_em_curso(evento.get_data_hora_evento(), documento.get_modelo(), erro))
    return resposta_protocolo(*protocolo, documento);
  const auto* detalhe = velk::core::v6::get_if<req::cancelamento>(&evento.get_informacoes_evento());
  if (detalhe == nullptr) {
    interno(s, "Resolver documento eletrônico", "A velk-erp disponibilizou tipo de evento errado na resposta");
    const std::size_t indice = evento.get_informacoes_evento().index();
    velk::log::v6::critical(categoria, "Tipo de resposta difere do esperado")
            .add_argument("evento_recebido", indice < nomes_informacoes.size() ? nomes_informacoes[indice] : "")
        << flush;
    return {};
  }

  requisicao::cancelar pedido;
  if (const int status = velk::core::v6::from_text(pedido.chave, chave); status != velk::core::v6::converter_ok) {
    substituir_por_conversao(s, status);
    push<servico::status::geral_result_category, 12>(s, "chave_acesso");
    velk::log::v6::error(categoria, "Valor da chave acesso é inválido")
            .add_argument("chave", chave)
            .add_argument("cnpj", cnpj.to_string())
        << flush;
    return {};
  }
  pedido.cnpj = cnpj;
  pedido.justificativa = detalhe->get_justificativa();
  if (detalhe->get_tipo_cancelamento() == req::tipo_cancelamento::substituicao) {
    if (!detalhe->get_chave_acesso_substituta()) {
      substituir<servico::status::resolver_result_category, 1>(s, pedido.chave);
      velk::log::v6::error(categoria, "Chave substituta não possui valor")
              .add_argument("cnpj", cnpj.to_string())
              .add_argument("chave", chave)
          << flush;
      return {};
    }
    pedido.chave_substituta = detalhe->get_chave_acesso_substituta();
  }
  const auto cancelado = servico::cancelar(pedido, s);
  if (s.failed()) return {};

  resposta_t r;
  r.motivo = cancelado.motivo;
  r.codigo_status = cancelado.codigo_status;
  r.codigo_interno = cancelado.codigo_interno;
  r.data_protocolo = cancelado.data_cancelamento;
  r.chave = pedido.chave;
  if (cancelado.protocolo) {
    r.protocolo = cancelado.protocolo;
    r.situacao = static_cast<std::int32_t>(situacao::cancelado);
  } else {
    r.situacao = static_cast<std::int32_t>(documento.get_situacao());
  }
  return r;
}

resposta_t aplicar_cancelamento(const consulta_receita& consulta, documento_eletronico& documento, stack& s) {
  const std::string chave = documento.get_chave().toStdString();
  const registro_erro erro{chave};
  const auto& protocolo = consulta.get_protocolo_nfe();
  if (!protocolo) {
    interno(s, "Processo resolver", sem_protocolo);
    velk::log::v6::error(categoria, sem_protocolo).add_argument("chave", chave) << flush;
    return {};
  }

  // The first event whose request is a cancellation; an event that does
  // not read ends the search.
  constexpr const char* sem_evento = "Não foi posível encontrar o evento de cancelamento";
  const velk::erp::v10::erfb::nfe::sefaz_data::distribuicao::evento* escolhido = nullptr;
  for (const auto& e : consulta.get_eventos()) {
    const auto lido = e.get_requisicao(s);
    if (s.failed()) {
      push<app::status::geral_result_category, 1>(s, "Processo resolver", sem_evento);
      erro("Falha ao obter o evento de cancelamento", s);
      return {};
    }
    if (velk::core::v6::holds_alternative<req::cancelamento>(lido.get_informacoes_evento())) {
      escolhido = &e;
      break;
    }
  }
  if (escolhido == nullptr) {
    interno(s, "Processo resolver", sem_evento);
    erro("Falha ao obter o evento de cancelamento", s);
    return {};
  }
  const auto requisicao_evento = escolhido->get_requisicao(s);
  if (s.failed()) {
    erro("Falha ao obter a requisição de cancelamento", s);
    return {};
  }
  const auto resposta_evento = escolhido->get_resposta(s);
  if (s.failed()) {
    erro("Falha ao obter resposta do cancelamento", s);
    return {};
  }
  const auto* cancelamento = velk::core::v6::get_if<resp::cancelamento>(&resposta_evento);
  if (cancelamento == nullptr) {
    interno(s, "Processo resolver", "Não foi possível identificar a resposta do evento de cancelamento");
    erro("Falha ao obter resposta do cancelamento", s);
    return {};
  }

  velk::core::v6::byte_array envio;
  velk::core::v6::byte_array retorno;
  if (!bytes_do_elemento(requisicao_evento.get_xml(), envio, s, erro,
                         "Falha ao montar documento da requisição de cancelamento",
                         "Falha ao obter o XML da requisição de cancelamento") ||
      !bytes_do_elemento(cancelamento->get_xml(), retorno, s, erro,
                         "Falha ao montar o documento da resposta de cancelamento",
                         "Falha ao obter o XML da resposta de cancelamento"))
    return {};

  velk::core::v6::byte_array protocolo_xml;
  if (!bytes_do_elemento(protocolo->get_xml(), protocolo_xml, s, erro, "Falha ao construir o documento de reposta",
                         "Falha ao obter o XML de resposta"))
    return {};

  auto* xml = conectar(true, s, erro);
  if (xml == nullptr) return {};
  // Another document's cancellation is never stored over this one.
  const bool outro = outro_documento(*xml, *protocolo, documento, s);
  if (s.failed()) {
    erro("Falha ao salvar XMLs de resposta e requisição de cancelamento no banco de dados", s);
    return {};
  }
  if (outro) return resposta_guardada(consulta, documento);
  documento.set_protocolo_cancelamento(cancelamento->get_numero_protocolo());
  documento.set_data_cancelamento(data_qt(cancelamento->get_data_registro_evento()));
  documento.set_motivo(QString::fromStdString(cancelamento->get_motivo()));
  documento.set_data_autorizacao(data_qt(protocolo->get_data_recebimento()));
  documento.set_situacao(situacao::cancelado);
  documento.set_protocolo_autorizacao(protocolo->get_numero_protocolo());
  linha_documento g = salvar_documento(
      documento, s, erro, text_formatter::format("Falha ao salvar documento {0} no banco de dados", chave));
  if (g == linha_documento::gravada) {
    // The recipient learns of the cancellation through the document's own
    // e-mail, queued again; the stored cancellation stands either way.
    stack propria;
    bool reenfileirado = false;
    auto* db = conectar(false, propria, erro);
    if (db == nullptr ||
        !repository::entity::reenfileirar_email_cancelamento(*db, documento.get_chave(), reenfileirado, propria) ||
        propria.failed())
      log::warning_stack_chave(categoria, "Falha ao salvar e-mail no banco de dados", propria, chave);
  }
  if (g == linha_documento::gravada) {
    const auto numero = cancelamento->get_numero_protocolo();
    g = gravar_xmls(
        *xml, documento, {{"xml_envio_cancelamento", &envio}, {"xml_resposta_cancelamento", &retorno}},
        "xml_resposta_cancelamento",
        [numero](const documento_eletronico& lido) {
          return repository::entity::detail::guarda_desfecho(lido, situacao::cancelado, numero);
        },
        s, erro, "Falha ao salvar XMLs de resposta e requisição de cancelamento no banco de dados");
  }
  if (g == linha_documento::gravada) {
    // The authorisation's protNFe the consultation gave beside the row that
    // names it, cancelled since: the document's nfeProc is whole again.
    const auto numero = protocolo->get_numero_protocolo();
    g = gravar_xmls(
        *xml, documento, {{"xml_resposta_autorizacao", &protocolo_xml}}, "xml_resposta_autorizacao",
        [numero](const documento_eletronico& lido) {
          return repository::entity::detail::guarda_desfecho(lido, situacao::autorizado, numero);
        },
        s, erro, "Falha ao salvar XML de resposta no banco de dados");
  }
  if (g == linha_documento::prevaleceu) return resposta_guardada(consulta, documento);
  if (g == linha_documento::falhou) return {};

  velk::erp::v10::erfb::chave_acesso lida;
  if (const int status = velk::core::v6::from_text(lida, chave); status != velk::core::v6::converter_ok) {
    substituir_por_conversao(s, status);
    erro(text_formatter::format("Chave de acesso inválida: {0}", chave), s);
    return {};
  }
  resposta_t r;
  r.motivo = cancelamento->get_motivo();
  r.codigo_status = cancelamento->get_codigo_status();
  r.situacao = static_cast<std::int32_t>(documento.get_situacao());
  r.chave = lida;
  r.codigo_interno = static_cast<std::int32_t>(documento.get_codigo_numerico_interno());
  r.data_protocolo = data_velk(documento.get_data_cancelamento());
  r.protocolo = documento.get_protocolo_cancelamento();
  exportador_rejeicoes::marcar_exclusao(documento.get_chave());
  return r;
}

namespace {

// The protocol number a stored answer carries; empty when it carries none
// or does not read as an answer of its kind.
template <class Resposta>
velk::core::v6::optional<std::uint64_t> protocolo_guardado(const TOVRA::Sql::ByteVector& bytes) {
  if (bytes.empty()) return {};
  stack s;
  velk::xml::v6::document documento;
  if (!documento.load(velk::core::v6::byte_array(bytes.data(), bytes.size()), s) || s.failed()) return {};
  const auto resposta = Resposta::from_xml(documento, s);
  if (s.failed()) return {};
  return resposta.get_numero_protocolo();
}

// The authority's XML of the outcome whose protocol the row names, as the
// consultation gives it: the cancellation event's request and answer, or
// the request stored before and the denial's protocol. False when the
// consultation does not hold it.
bool xml_da_consulta(const consulta_receita& consulta, bool cancelamento, std::uint64_t protocolo,
                     const TOVRA::Sql::ByteVector& envio_guardado, velk::core::v6::byte_array& envio,
                     velk::core::v6::byte_array& resposta, stack& s, const registro_erro& erro) {
  if (!cancelamento) {
    const auto& prot = consulta.get_protocolo_nfe();
    if (!prot || prot->get_numero_protocolo() != protocolo) return false;
    envio = velk::core::v6::byte_array(envio_guardado.data(), envio_guardado.size());
    return bytes_do_elemento(prot->get_xml(), resposta, s, erro, "Falha ao construir o documento de protocolo NFe",
                             "Falha ao contruir o documento de protocolo NFe");
  }
  for (const auto& e : consulta.get_eventos()) {
    const auto pedido = e.get_requisicao(s);
    if (s.failed()) return false;
    if (!velk::core::v6::holds_alternative<req::cancelamento>(pedido.get_informacoes_evento())) continue;
    const auto retorno = e.get_resposta(s);
    if (s.failed()) return false;
    const auto* cancelado = velk::core::v6::get_if<resp::cancelamento>(&retorno);
    if (cancelado == nullptr || cancelado->get_numero_protocolo() != protocolo) continue;
    return bytes_do_elemento(pedido.get_xml(), envio, s, erro,
                             "Falha ao montar documento da requisição de cancelamento",
                             "Falha ao obter o XML da requisição de cancelamento") &&
           bytes_do_elemento(cancelado->get_xml(), resposta, s, erro,
                             "Falha ao montar o documento da resposta de cancelamento",
                             "Falha ao obter o XML da resposta de cancelamento");
  }
  return false;
}

}  // namespace

void completar_xml_desfecho(const velk::erp::v10::cnpj& cnpj, const documento_eletronico& documento) {
  const bool cancelamento = documento.get_situacao() == situacao::cancelado;
  const auto protocolo = cancelamento ? documento.get_protocolo_cancelamento() : documento.get_protocolo_autorizacao();
  if (!protocolo) return;
  const std::string chave = documento.get_chave().toStdString();
  const registro_erro erro{chave, &cnpj};
  stack s;
  auto* xml = conectar(true, s, erro);
  if (xml == nullptr) return;
  TOVRA::Sql::ByteVector envio_guardado, resposta_guardada;
  if (cancelamento)
    documento_eletronico::obter_xml_cancelamento(*xml, documento.get_chave(), envio_guardado, resposta_guardada, s);
  else
    documento_eletronico::obter_xml_autorizacao(*xml, documento.get_chave(), envio_guardado, resposta_guardada, s);
  if (s.failed()) {
    erro("Falha ao obter XML do banco de dados", s);
    return;
  }
  const auto guardado = cancelamento ? protocolo_guardado<resp::cancelamento>(resposta_guardada)
                                     : protocolo_guardado<resp::protocolo_nfe>(resposta_guardada);
  // The consultation gives a cancellation's request and answer, but only a
  // denial's answer: the request the server stored goes with it.
  if (guardado == protocolo && (!cancelamento || !envio_guardado.empty())) return;
  if (!cancelamento && envio_guardado.empty()) return;

  // The row was stored and the server ended, or the XML database was away,
  // before the XML beside it: the authority's is stored now.
  velk::erp::v10::erfb::chave_acesso chave_acesso;
  if (velk::core::v6::from_text(chave_acesso, chave) != velk::core::v6::converter_ok) return;
  const auto consulta = consultar_documento_eletronico_receita({chave_acesso, cnpj}, s);
  if (s.failed()) return;
  velk::core::v6::byte_array envio, resposta;
  if (!xml_da_consulta(consulta, cancelamento, *protocolo, envio_guardado, envio, resposta, s, erro)) {
    if (s.failed()) return;
    velk::log::v6::warning(
        categoria, text_formatter::format("A consulta do documento {0} não traz o protocolo {1} guardado nele", chave,
                                          std::to_string(*protocolo)))
            .add_argument("chave", chave)
            .add_argument("cnpj", cnpj.to_string())
        << flush;
    return;
  }
  const auto vigente = [cancelamento, protocolo](const documento_eletronico& lido) {
    return repository::entity::detail::guarda_desfecho(lido, cancelamento ? situacao::cancelado : situacao::denegado,
                                                       protocolo);
  };
  bool gravado = false;
  if (!gravar_par_xml(*xml, documento, cancelamento ? "xml_envio_cancelamento" : "xml_envio_autorizacao",
                      cancelamento ? "xml_resposta_cancelamento" : "xml_resposta_autorizacao", envio, resposta, vigente,
                      gravado, s) ||
      s.failed()) {
    erro(cancelamento ? "Falha ao salvar XMLs de resposta e requisição de cancelamento no banco de dados"
                      : "Falha ao salvar XML de protocolo NFe no banco de dados",
         s);
    return;
  }
  if (gravado)
    velk::log::v6::information(categoria,
                               text_formatter::format("XML do documento {0} completado pela consulta", chave))
            .add_argument("chave", chave)
            .add_argument("cnpj", cnpj.to_string())
        << flush;
}

}  // namespace tovra::app::servico::detail
