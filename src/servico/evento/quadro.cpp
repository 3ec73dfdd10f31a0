#include "servico/evento/quadro.h"

#include <chrono>
#include <utility>

#include "app/configuracoes.h"
#include "app/servico/detail/documento.h"
#include "app/util/data_hora.h"
#include "app/status/authenticator_result_category.h"
#include "app/util/xml.h"
#include "configuration/web_service_info.h"
#include "db/connections.h"
#include "servico/prazo_resposta.h"
#include "servico/standby/standby_documento.h"
#include "servico/standby/standby_empresa.h"
#include "velk/core/converter.h"
#include "velk/core/converter_result_category.h"
#include "velk/core/text_formatter.h"
#include "velk/erp/erfb/nfe/status_resposta.h"
#include "velk/log/logger.h"
#include "velk/xml/document.h"

namespace tovra::app::servico::detail {

namespace {

using velk::core::v6::text_formatter;
using servico_geral = status::geral_result_category;
using app_geral = app::status::geral_result_category;
constexpr auto recepcao_evento = servico_receita::recepcao_evento;

}  // namespace

quadro_evento::quadro_evento(const velk::log::v6::category& c, stack& p, std::string k,
                             const velk::erp::v10::cnpj& empresa_cnpj, velk::core::v6::optional<std::uint8_t> seq,
                             unsigned campos)
    : categoria(c), pilha(p), chave(std::move(k)), cnpj(empresa_cnpj), sequencial(seq), campos_(campos) {}

void quadro_evento::erro_pilha(std::string_view mensagem) const {
  if (sequencial.has_value())
    log::error_stack_chave_sequencial_cnpj(categoria, mensagem, pilha, chave, *sequencial, cnpj);
  else
    log::error_stack_chave_cnpj(categoria, mensagem, pilha, chave, cnpj);
}

void quadro_evento::erro_pilha_cnpj(std::string_view mensagem) const {
  log::error_stack_chave_cnpj(categoria, mensagem, pilha, chave, cnpj);
}

void quadro_evento::linha(velk::log::v6::level nivel, std::string_view mensagem, unsigned campos) const {
  velk::log::v6::logger registro(nivel, categoria, mensagem);
  if (campos & campo_cnpj) log::add_cnpj(registro, cnpj);
  if (campos & campo_chave) log::add_chave(registro, chave);
  if ((campos & campo_sequencial) && sequencial.has_value()) log::add_numero_sequencial(registro, *sequencial);
  registro << velk::log::v6::flush;
}

bool quadro_evento::substituir_conversao(int status) {
  if (status != 2 && status != 3) return false;
  stack nova;
  velk::core::v6::converter_result_category::push_status(nova, status);
  pilha = std::move(nova);
  return true;
}

bool quadro_evento::verificar_cnpj_chave(const velk::erp::v10::erfb::chave_acesso& k) {
  validar_cnpj_chave(cnpj, k, pilha);
  if (!pilha.failed()) return true;
  log::error_stack_chave_cnpj(categoria, "O CNPJ da empresa é inconsistente com o CNPJ da chave de acesso", pilha,
                              chave, cnpj);
  return false;
}

bool quadro_evento::conectar_principal(int codigo) {
  codigo_conexao_ = codigo;
  TOVRA::Sql::Error erro;
  principal = &database::obter_conexao_principal(erro);
  if (!erro.hasError()) return true;
  if (codigo == 1)
    substituir<app_geral, 1>(erro);
  else
    substituir<app_geral, 2>(erro);
  // The member's own lines name the key from here on; this one never does.
  if (sequencial.has_value())
    log::error_sql_chave_sequencial_cnpj(categoria, "Falha ao conectar com o banco de dados", erro, chave, *sequencial,
                                         cnpj);
  else
    log::error_sql_chave_cnpj(categoria, "Falha ao conectar com o banco de dados", erro, "", cnpj);
  return false;
}

QDateTime quadro_evento::data_no_fuso(const velk::core::v6::datetime& data) const {
  const std::int32_t fuso = empresa ? empresa->get_fuso_horario() : 0;
  return ::tovra::util::converter_para_qdatetime(fuso != 0 ? ::tovra::util::parede_no_fuso(data, fuso) : data);
}

void quadro_evento::completar_fuso(velk::core::v6::datetime& data) const {
  data = ::tovra::util::no_fuso_se_ausente(data, empresa ? empresa->get_fuso_horario() : 0);
}

bool quadro_evento::carregar_empresa(std::string_view falha_leitura, bool verificar_fuso) {
  const std::string texto_cnpj = cnpj.to_string();
  empresa = repository::entity::empresa::obter_por_cnpj(*principal, cnpj, pilha);
  if (pilha.failed()) {
    if (sequencial.has_value())
      erro_pilha(text_formatter::format(falha_leitura, texto_cnpj));
    else
      log::error_stack_chave_cnpj(categoria, text_formatter::format(falha_leitura, texto_cnpj), pilha, "", cnpj);
    return false;
  }
  if (!empresa.has_value()) {
    substituir<servico_geral, 1>(cnpj);
    linha(velk::log::v6::level::error,
          text_formatter::format("A empresa {0} não possui cadastro no servidor", texto_cnpj),
          sequencial.has_value() ? campos_ : unsigned{campo_cnpj});
    return false;
  }
  if (verificar_fuso && !fuso_horario_valido(*empresa)) {
    substituir<servico_geral, 9>(cnpj);
    linha(velk::log::v6::level::error,
          text_formatter::format("A empresa {0} está com fuso horário inválido", texto_cnpj), campo_cnpj);
    return false;
  }
  return true;
}

bool quadro_evento::carregar_documento(std::string_view falha_leitura, std::string_view nao_existe,
                                       unsigned campos_nao_existe) {
  documento =
      repository::entity::documento_eletronico::obter_por_chave(*principal, QString::fromStdString(chave), pilha);
  if (pilha.failed()) {
    erro_pilha(text_formatter::format(falha_leitura, chave));
    return false;
  }
  if (!documento.has_value()) {
    substituir<servico_geral, 6>(std::string_view(chave));
    linha(velk::log::v6::level::error, text_formatter::format(nao_existe, chave), campos_nao_existe);
    return false;
  }
  return true;
}

velk::erp::v10::erfb::modelo quadro_evento::modelo() const {
  return static_cast<velk::erp::v10::erfb::modelo>(static_cast<std::int32_t>(documento->get_modelo()));
}

bool quadro_evento::obter_certificado() {
  autenticador = authentication_manager::instance().obter(*empresa, pilha);
  if (pilha.failed() || !autenticador) {
    const bool invalido = pilha.failed() && (pilha.get_value() == 2 || pilha.get_value() == 6) &&
                          &pilha.get_category() == &app::status::authenticator_result_category::instance();
    if (invalido) {
      if (standby_empresa::instancia().em_standby(*empresa, recepcao_evento)) {
        empilhar<servico_geral, 4>();
        linha(velk::log::v6::level::error, "A empresa está em standby",
              sequencial.has_value() ? campos_ : unsigned{campo_cnpj});
      } else {
        log::warning_cnpj(categoria,
                          text_formatter::format(
                              "Certificado não é válido, habilitando standby para empresa {0} por tempo indeterminado",
                              empresa->get_cnpj().to_string()),
                          empresa->get_cnpj());
        habilitar_standby_servicos_receita(*empresa);
      }
    }
    return false;
  }
  cliente.set_auth(autenticador->get_pkcs12(), autenticador->get_arquivo_ca());
  cliente.set_proxy(obter_proxy());
  cliente.set_versao(empresa->get_versao_documento());
  cliente.set_timeout(std::chrono::milliseconds(obter_timeout_receita(modelo())));
  return true;
}

bool quadro_evento::assinar(std::string_view falha_autenticador, bool com_sequencial) {
  auto registrar = [&](std::string_view mensagem) {
    if (com_sequencial)
      erro_pilha(mensagem);
    else
      erro_pilha_cnpj(mensagem);
  };
  auto segundo = authentication_manager::instance().obter(*empresa, pilha);
  if (pilha.failed() || !segundo) {
    if (!falha_autenticador.empty()) registrar(text_formatter::format(falha_autenticador, cnpj.to_string()));
    return false;
  }
  evento.assinar(segundo->get_pkcs12(), pilha);
  if (!pilha.failed()) lote.append(evento, pilha);
  if (pilha.failed()) {
    registrar("Falha ao assinar XML de evento");
    return false;
  }
  return true;
}

bool quadro_evento::serializar(const velk::xml::v6::element& elemento, std::string_view falha_documento,
                               std::string_view falha_serializacao, velk::core::v6::byte_array& saida,
                               bool com_sequencial) {
  auto registrar = [&](std::string_view mensagem) {
    const std::string texto = text_formatter::format(mensagem, chave);
    if (com_sequencial)
      erro_pilha(texto);
    else
      erro_pilha_cnpj(texto);
  };
  velk::xml::v6::document doc;
  doc.append_node(elemento, pilha);
  if (pilha.failed()) {
    registrar(falha_documento);
    return false;
  }
  velk::core::v6::byte_array bytes = doc.save(pilha);
  if (pilha.failed()) {
    registrar(falha_serializacao);
    return false;
  }
  saida = ::tovra::util::remover_declaracao_xml(bytes);
  return true;
}

bool quadro_evento::conectar_xml(int codigo, std::string_view chave_log) {
  TOVRA::Sql::Error erro;
  xml = &database::obter_conexao_xml(erro);
  if (!erro.hasError()) return true;
  if (codigo == 1)
    substituir<app_geral, 1>(erro);
  else
    substituir<app_geral, 2>(erro);
  erro_sql("Falha ao conectar com o banco de dados XML", erro, chave_log);
  return false;
}

bool quadro_evento::escolher_web_service(velk::erp::v10::erfb::nfe::servidor_emissao servidor,
                                         configuration::tipo_servico servico, std::string_view chave_log,
                                         bool com_sequencial) {
  web_service = web_service_info::obter_web_server_info(
      web_service_info::obter_tabela(), servidor, evento.get_chave_acesso().get_estado(), modelo(), servico,
      empresa->get_versao_documento(), empresa->get_ambiente(), pilha);
  if (!pilha.failed()) return true;
  constexpr std::string_view mensagem = "Não existe um web service para atender esta requisição";
  if (com_sequencial && sequencial.has_value())
    log::error_stack_chave_sequencial_cnpj(categoria, mensagem, pilha, chave_log, *sequencial, cnpj);
  else
    log::error_stack_chave_cnpj(categoria, mensagem, pilha, chave_log, cnpj);
  return false;
}

bool quadro_evento::reservar_envio(velk::erp::v10::erfb::nfe::servidor_emissao servidor,
                                   configuration::tipo_servico servico, std::string_view chave_log) {
  return detail::reservar_envio(vaga, categoria, chave_log, cnpj, servidor, evento.get_chave_acesso().get_estado(),
                                modelo(), servico, empresa->get_versao_documento(), empresa->get_ambiente(), pilha);
}

bool quadro_evento::verificar_standby(unsigned campos_empresa) {
  if (standby_empresa::instancia().em_standby(*empresa, recepcao_evento)) {
    substituir<servico_geral, 4>();
    linha(velk::log::v6::level::error, text_formatter::format("A empresa {0} está em standby", cnpj.to_string()),
          campos_empresa);
    return false;
  }
  if (standby_documento::instancia().em_standby(*documento, recepcao_evento)) {
    const QByteArray chave_documento = documento->get_chave().toUtf8();
    substituir<servico_geral, 13>(std::string_view(chave_documento.constData(), chave_documento.size()));
    linha(velk::log::v6::level::error, text_formatter::format("O documento {0} está em standby", chave));
    return false;
  }
  return true;
}

bool quadro_evento::enviar() {
  resposta = cliente.executar(lote, web_service, pilha);
  if (!pilha.failed()) {
    prazo_resposta_ = prazo_gravar_resposta(documento->get_modelo());
    return true;
  }
  if (!detail::avisar_recusa(categoria, chave, cnpj, pilha))
    erro_pilha(text_formatter::format("Não foi possível obter resposta: {0}", std::string(pilha.get_message())));
  return false;
}

bool quadro_evento::contar_respostas(std::string_view mensagem, std::string_view operacao,
                                     std::string_view debug_message, unsigned campos) {
  const std::size_t quantidade = resposta.get_eventos().size();
  if (quantidade == 1) return true;
  linha(velk::log::v6::level::critical, text_formatter::format(mensagem, std::to_string(quantidade), chave), campos);
  substituir<app_geral, 1>(operacao, debug_message);
  return false;
}

void quadro_evento::recusar(std::uint16_t codigo_status, std::string_view motivo, bool contar,
                            std::string_view mensagem) {
  if (contar) standby_documento::instancia().registrar_falha(*documento, recepcao_evento, codigo_status, pilha);
  empilhar_recusa(codigo_status, motivo);
  erro_pilha(mensagem);
}

bool quadro_evento::gravar_resposta(database::banco banco, std::string_view operacao,
                                    const std::function<bool(TOVRA::Sql::Database&, stack&)>& corpo) {
  TOVRA::Sql::Error erro;
  if (database::repetir_reconectando(banco, prazo_resposta_, operacao, corpo, erro, pilha)) return true;
  if (!erro.hasError()) return false;
  if (codigo_conexao_ == 1)
    substituir<app_geral, 1>(erro);
  else
    substituir<app_geral, 2>(erro);
  return false;
}

void quadro_evento::esquecer_falhas() { standby_documento::instancia().zerar_falhas(*documento, recepcao_evento); }

void quadro_evento::linha_sucesso(std::uint16_t codigo_status, std::string_view motivo) const {
  linha(velk::log::v6::level::information,
        text_formatter::format("Serviço finalizado com sucesso: {0}: {1} - {2}", chave, std::to_string(codigo_status),
                               std::string(motivo)));
}

int quadro_evento::grupo_lote() const { return velk::erp::v10::erfb::nfe::obter_grupo_status_resposta(resposta); }

}  // namespace tovra::app::servico::detail
