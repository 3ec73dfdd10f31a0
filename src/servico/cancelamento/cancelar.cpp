#include <QString>

#include <array>
#include <string>

#include "app/chamada/contexto.h"
#include "app/configuracoes.h"
#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/detail/documento.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/authenticator_result_category.h"
#include "app/status/geral_result_category.h"
#include "app/util/xml.h"
#include "configuration/web_service_info.h"
#include "db/connections.h"
#include "repository/authentication_manager.h"
#include "servico/cancelamento/detail.h"
#include "servico/reserva_envio.h"
#include "servico/consulta/evento_registrado.h"
#include "servico/pilha.h"
#include "servico/standby/standby_documento.h"
#include "servico/standby/standby_empresa.h"
#include "velk/core/text_formatter.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/lote_evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/lote_evento.h"
#include "velk/erp/erfb/nfe/servico/clientes.h"
#include "velk/erp/erfb/nfe/status_resposta.h"

namespace tovra::app::servico {

namespace {

namespace req = velk::erp::v10::erfb::nfe::sefaz_data::requisicao;
namespace resp = velk::erp::v10::erfb::nfe::sefaz_data::resposta;
using velk::core::v6::text_formatter;
using velk::core::v6::result::push;
using velk::core::v6::result::stack;
using velk::log::v6::flush;
using documento_eletronico = repository::entity::documento_eletronico;
const auto& categoria = log::categoria::servico_cancelar;

// The names the critical line reports for an answer of the wrong kind, by
// alternative of the answer variant.
constexpr std::array<const char*, 9> nomes_resposta{
    "velk::core::v6::monostate",
    "velk::erp::v10::erfb::nfe::sefaz_data::resposta::cancelamento",
    "velk::erp::v10::erfb::nfe::sefaz_data::resposta::cancelamento_insucesso_entrega_nfe",
    "velk::erp::v10::erfb::nfe::sefaz_data::resposta::carta_correcao",
    "velk::erp::v10::erfb::nfe::sefaz_data::resposta::epec_nfe",
    "velk::erp::v10::erfb::nfe::sefaz_data::resposta::evento_ibs_cbs",
    "velk::erp::v10::erfb::nfe::sefaz_data::resposta::insucesso_entrega_nfe",
    "velk::erp::v10::erfb::nfe::sefaz_data::resposta::manifestacao_destinatario",
    "velk::erp::v10::erfb::nfe::sefaz_data::resposta::ator_interessado",
};

void erro(std::string_view mensagem, const stack& s, std::string_view chave, const velk::erp::v10::cnpj& cnpj) {
  log::error_stack_chave_cnpj(categoria, mensagem, s, chave, cnpj);
}

TOVRA::Sql::ByteVector para_vetor(const velk::core::v6::byte_array& bytes) {
  const auto* inicio = reinterpret_cast<const unsigned char*>(bytes.data());
  return TOVRA::Sql::ByteVector(inicio, inicio + bytes.size());
}

// The request stored before sending, for an exchange that may not get
// through: only while no answer is stored, so a stored pair is never split.
// `token` names this write, for retirar_envio.
bool salvar_envio(TOVRA::Sql::Database& xml, const documento_eletronico& documento,
                  const velk::core::v6::byte_array& bytes, QString& token, stack& s) {
  const auto valor = para_vetor(bytes);
  const documento_eletronico::coluna_xml colunas[] = {{"xml_envio_cancelamento", &valor, nullptr, true}, {}};
  return documento_eletronico::salvar_xmls_se(xml, documento, colunas, "xml_resposta_cancelamento", nullptr, &token, s);
}

// The request stored by salvar_envio back to nothing, only while the row
// still holds that very write and no answer: a request or pair another
// cancellation or a resolution stored since, the same bytes included, stays.
bool retirar_envio(TOVRA::Sql::Database& xml, const documento_eletronico& documento, const QString& token, stack& s) {
  bool retirado = false;
  return documento_eletronico::retirar_xml(xml, documento, "xml_envio_cancelamento", "xml_resposta_cancelamento", token,
                                           retirado, s);
}

// An expired certificate or one of another CNPJ puts the company in standby
// everywhere; once it is, every later attempt says so.
void falha_certificado(const repository::entity::empresa& empresa, stack& s) {
  if (!s.failed()) return;
  const auto& topo = s.current();
  const bool invalido = &topo.get_category() == &app::status::authenticator_result_category::instance() &&
                        (topo.get_value() == 2 || topo.get_value() == 6);
  if (!invalido) return;
  if (!standby_empresa::instancia().em_standby(empresa, servico_receita::recepcao_evento)) {
    log::warning_cnpj(
        categoria,
        text_formatter::format("Certificado não é válido, habilitando standby para empresa {0} por tempo indeterminado",
                               empresa.get_cnpj().to_string()),
        empresa.get_cnpj());
    habilitar_standby_servicos_receita(empresa);
    return;
  }
  push<servico::status::geral_result_category, 4>(s);
  velk::log::v6::error(categoria, "A empresa está em standby").add_argument("cnpj", empresa.get_cnpj().to_string())
      << flush;
}

}  // namespace

namespace detail {

resposta::cancelar cancelar(const requisicao::cancelar& requisicao, stack& s) {
  const auto& cnpj = requisicao.cnpj;
  const std::string chave_log = requisicao.chave.to_string();

  validar_cnpj_chave(cnpj, requisicao.chave, s);
  if (s.failed()) {
    erro("O CNPJ da empresa é inconsistente com o CNPJ da chave de acesso", s, chave_log, cnpj);
    return {};
  }
  if (requisicao.chave_substituta) {
    validar_cnpj_chave(cnpj, *requisicao.chave_substituta, s);
    if (s.failed()) {
      erro("O CNPJ da empresa é inconsistente com o CNPJ da chave de acesso substituta", s, chave_log, cnpj);
      return {};
    }
  }

  auto empresa = carregar_empresa_cancelamento(cnpj, s);
  if (!empresa) return {};

  std::string chave;
  if (!texto_chave(requisicao.chave, chave, s)) {
    push<servico::status::geral_result_category, 12>(s, "chave_acesso");
    velk::log::v6::error(categoria, "Campo com valor inválido: Chave acesso {0}", chave_log)
            .add_argument("chave", chave_log)
            .add_argument("cnpj", cnpj.to_string())
        << flush;
    return {};
  }

  TOVRA::Sql::Error erro_sql;
  auto& db = database::obter_conexao_principal(erro_sql);
  if (erro_sql.hasError()) {
    substituir<app::status::geral_result_category, 2>(s, erro_sql);
    log::error_sql_chave(categoria, "Falha ao conectar com o banco de dados", erro_sql, chave);
    return {};
  }
  auto lido = documento_eletronico::obter_por_chave(db, QString::fromStdString(chave), s);
  if (s.failed()) {
    log::error_stack_chave(
        categoria, text_formatter::format("Falha ao carregar documento {0} do banco de dados", chave), s, chave);
    return {};
  }
  if (!lido) {
    substituir<servico::status::geral_result_category, 6>(s, chave);
    velk::log::v6::error(categoria, "Documento {0} não existe no servidor", chave).add_argument("chave", chave)
        << flush;
    return {};
  }
  documento_eletronico documento = *lido;
  if (documento.get_situacao() != documento_eletronico::situacao::autorizado) {
    substituir<servico::status::geral_result_category, 7>(s, documento.get_situacao(), "");
    velk::log::v6::error(categoria, "Documento {0} não está autorizado.", chave).add_argument("chave", chave) << flush;
    return {};
  }
  const auto protocolo = documento.get_protocolo_autorizacao();
  if (!protocolo) {
    substituir<app::status::geral_result_category, 1>(
        s, "Cancelar nota",
        text_formatter::format(
            "O documento {0} está com a situação \"Autorizada\" porém não possui protocolo de autorização.",
            documento.get_chave().toStdString()));
    velk::log::v6::error(categoria, "Documento {0} não possui protocolo de autorização", chave)
            .add_argument("chave", chave)
        << flush;
    return {};
  }

  req::cancelamento detalhe;
  if (!requisicao.chave_substituta) {
    if (documento.get_modelo() == repository::entity::detail::modelo::nfce)
      verificar_prazo_cancelamento(documento, cnpj, s);
    if (!s.failed()) detalhe = req::cancelamento::from_data(requisicao.justificativa, *protocolo, s);
  } else {
    detalhe = cancelar_por_substituicao(documento, *requisicao.chave_substituta, cnpj, requisicao.justificativa, s);
  }
  if (s.failed()) {
    erro("Falha ao obter requisição de cancelamento", s, chave, cnpj);
    return {};
  }

  auto evento = req::evento::from_data(detalhe, requisicao.chave, empresa->get_ambiente(),
                                       velk::core::v6::datetime::now(empresa->get_fuso_horario()), s);
  if (s.failed()) {
    erro("Falha ao obter requisição de evento", s, chave, cnpj);
    return {};
  }

  auto autenticador = authentication_manager::instance().obter(*empresa, s);
  if (!autenticador) {
    falha_certificado(*empresa, s);
    return {};
  }
  const auto certificado = autenticador->get_pkcs12();

  const auto modelo = documento.get_modelo() == repository::entity::detail::modelo::nfce
                          ? velk::erp::v10::erfb::modelo::nfce
                          : velk::erp::v10::erfb::modelo::nfe;
  const auto servidor = tipo_emissao_to_servidor_emissao(static_cast<int>(documento.get_tipo_emissao()), s);
  velk::erp::v10::erfb::nfe::web_server_info ws;
  if (servidor)
    ws = web_service_info::obter_web_server_info(
        web_service_info::obter_tabela(), *servidor, requisicao.chave.get_estado(), modelo,
        tovra::configuration::tipo_servico::cancelamento, empresa->get_versao_documento(), empresa->get_ambiente(), s);
  if (s.failed()) {
    erro("Não existe um web service para atender esta requisição", s, chave, cnpj);
    return {};
  }

  if (standby_empresa::instancia().em_standby(*empresa, servico_receita::recepcao_evento)) {
    substituir<servico::status::geral_result_category, 4>(s);
    velk::log::v6::error(categoria, "A empresa {0} está em standby", cnpj.to_string())
            .add_argument("cnpj", cnpj.to_string())
        << flush;
    return {};
  }
  if (standby_documento::instancia().em_standby(documento, servico_receita::recepcao_evento)) {
    const std::string guardada = documento.get_chave().toStdString();
    substituir<servico::status::geral_result_category, 13>(s, guardada);
    velk::log::v6::error(categoria, "O documento {0} está em standby", guardada)
            .add_argument("cnpj", cnpj.to_string())
            .add_argument("chave", guardada)
        << flush;
    return {};
  }

  // The endpoint's place before the request is signed, so that a refusal
  // costs little; the request is stored only when it is about to be sent: a
  // request refused before it left is not one a resolution finds lost in
  // flight and sends again.
  vaga_envio vaga;
  if (!reservar_envio(vaga, categoria, chave, cnpj,
                      {requisicao.chave.get_estado(), modelo, empresa->get_ambiente(), *servidor}, ws, s))
    return {};

  if (!evento.assinar(certificado, s) || s.failed()) {
    erro("Falha ao assinar documento de requisição", s, chave, cnpj);
    return {};
  }
  req::lote_evento lote;
  if (!lote.append(evento, s)) {
    erro("Falha ao assinar documento de requisição", s, chave, cnpj);
    return {};
  }
  velk::erp::v10::erfb::nfe::servico::evento cliente;
  cliente.set_auth(certificado, autenticador->get_arquivo_ca());
  cliente.set_versao(empresa->get_versao_documento());
  cliente.set_proxy(obter_proxy());
  cliente.set_timeout(std::chrono::milliseconds(obter_timeout_receita(modelo)));

  const auto bytes_envio = xml_para_bytes(evento.get_xml(), s);
  if (s.failed()) {
    erro("Falha ao salvar o document de requisição em um byte array", s, chave, cnpj);
    return {};
  }
  auto& xml = database::obter_conexao_xml(erro_sql);
  if (erro_sql.hasError()) {
    substituir<app::status::geral_result_category, 2>(s, erro_sql);
    log::error_sql_chave_cnpj(categoria, "Falha ao conectar com o banco de dados XML", erro_sql, chave, cnpj);
    return {};
  }
  QString token_envio;
  if (!salvar_envio(xml, documento, bytes_envio, token_envio, s) || s.failed()) {
    erro("Erro ao salvar XML de requisição", s, chave, cnpj);
    return {};
  }

  const auto lote_resposta = cliente.executar(lote, ws, s);
  if (s.failed() && nada_enviado(s)) {
    // The request never left: it is taken back, so that no resolution sends
    // a cancellation its client was told was not sent. Kept, it stays one
    // lost in flight, and its client is told the failure to take it back.
    if (!avisar_recusa(categoria, chave, cnpj, s)) erro("Erro ao realizar cancelamento", s, chave, cnpj);
    const tovra::app::chamada::gravacao_devida devida;
    stack propria;
    if (!retirar_envio(xml, documento, token_envio, propria) || propria.failed()) {
      erro("Erro ao salvar XML de requisição", propria, chave, cnpj);
      s = std::move(propria);
    }
    return {};
  }
  if (s.failed()) {
    // No answer came: the file holds the signed request, and the line says so.
    std::string arquivo;
    if (util::salvar_xml_log("canc" + chave, bytes_envio, arquivo))
      velk::log::v6::warning(categoria, "O xml de envio para a receita foi salvo.").add_argument("filename", arquivo)
          << flush;
    erro("Erro ao realizar cancelamento", s, chave, cnpj);
    return {};
  }

  const auto& eventos = lote_resposta.get_eventos();
  const std::uint32_t status_lote = lote_resposta.get_codigo_status();
  const int grupo_lote = velk::erp::v10::erfb::nfe::obter_grupo_status_resposta(status_lote);
  // A batch refused as a whole (656, 108/109, 215) carries no answer per
  // event: it is answered by its own status, below.
  const bool lote_recusado = eventos.empty() && grupo_lote != velk::erp::v10::erfb::nfe::grupo_status_sucesso;
  if (eventos.size() != 1 && !lote_recusado) {
    substituir<app::status::geral_result_category, 1>(
        s, "Cancelamento", "A velkerp respondeu mais de um evento para a requisição de apenas um");
    velk::log::v6::critical(categoria,
                            "A velkerp retornou {0} respostas de evento para a requisição de cancelamento do "
                            "TOVRA. Estas respostas serão ignoradas. Chave utilizada na requisição: {1}",
                            eventos.size(), chave)
            .add_argument("chave", chave)
            .add_argument("cnpj", cnpj.to_string())
            .add_argument("xml_resposta", lote_resposta.get_xml().get_contents())
        << flush;
    return {};
  }

  if (grupo_lote != velk::erp::v10::erfb::nfe::grupo_status_sucesso) {
    // Refused as a whole, the request was answered: it is taken back, so
    // that no resolution sends again a cancellation its client was told was
    // refused. What another operation stored since stays.
    {
      stack propria;
      retirar_envio(xml, documento, token_envio, propria);
      if (propria.failed()) erro("Erro ao salvar XML de requisição", propria, chave, cnpj);
    }
    if (grupo_lote == velk::erp::v10::erfb::nfe::grupo_status_rejeitado && status_lote != 104)
      standby_documento::instancia().registrar_falha(documento, servico_receita::recepcao_evento,
                                                     static_cast<int>(status_lote), s);
    push<servico::status::geral_result_category, 10>(s, status_lote, lote_resposta.get_motivo());
    erro("O serviço foi finalizado com erros", s, chave, cnpj);
    resposta::cancelar r;
    r.motivo = lote_resposta.get_motivo();
    r.codigo_status = static_cast<std::int32_t>(status_lote);
    return r;
  }

  velk::core::v6::optional<resp::cancelamento> cancelamento;
  const auto& unica = eventos.front();
  if (const auto* c = velk::core::v6::get_if<resp::cancelamento>(&unica)) {
    if (cancelamento)
      *cancelamento = *c;
    else
      cancelamento.emplace(*c);
  } else {
    substituir<app::status::geral_result_category, 1>(s, "Cancelar",
                                                      "A velk-erp disponibilizou tipo de evento errado na resposta");
    const std::size_t indice = unica.index();
    velk::log::v6::critical(categoria, "Tipo de resposta difere do esperado")
            .add_argument("evento_recebido", indice < nomes_resposta.size() ? nomes_resposta[indice] : "")
        << flush;
    erro("Erro ao verificar documento de resposta", s, chave, cnpj);
    return {};
  }
  if (!cancelamento) {
    push<app::status::geral_result_category, 1>(s, "Cancelamento", "Documento de resposta está vazio");
    erro("Documento de resposta vazio", s, chave, cnpj);
    return {};
  }
  // A cancellation whose first answer was lost: the one the authority
  // registered then, request and answer, is stored and answered.
  bool completado = false;
  if (!completar_evento_duplicado(evento, cnpj, *cancelamento, completado, s)) {
    erro("Falha ao consultar o cancelamento registrado na receita", s, chave, cnpj);
    return {};
  }

  const auto bytes_resposta = xml_para_bytes(cancelamento->get_xml(), s);
  if (s.failed()) {
    erro("Falha ao salvar o document da resposta em um byte array", s, chave, cnpj);
    return {};
  }
  // A completed duplicate is stored with the request the authority registered.
  const auto bytes_registrado = completado ? xml_para_bytes(evento.get_xml(), s) : bytes_envio;
  if (s.failed()) {
    erro("Falha ao salvar o document de requisição em um byte array", s, chave, cnpj);
    return {};
  }
  return registrar_resposta_cancelamento(requisicao, documento, *cancelamento, evento, bytes_registrado, bytes_resposta,
                                         s);
}

}  // namespace detail

resposta::cancelar cancelar(const requisicao::cancelar& requisicao, stack& s) {
  auto resposta = detail::cancelar(requisicao, s);
  if (!s.failed())
    velk::log::v6::information(categoria, "Cancelamento concluído com sucesso, nota {0}: {1} - {2}",
                               requisicao.chave.to_string(), resposta.codigo_status, resposta.motivo)
            .add_argument("chave", requisicao.chave.to_string())
            .add_argument("cnpj", requisicao.cnpj.to_string())
        << flush;
  return resposta;
}

}  // namespace tovra::app::servico
