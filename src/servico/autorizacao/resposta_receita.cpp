// The tax authority's answer to an authorisation: its outcome on the
// document's row, its protocol in the XML database, and the failure
// registries that follow it.
#include <QString>

#include <chrono>
#include <functional>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/autorizacao_result_category.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/geral_result_category.h"
#include "app/util/data_hora.h"
#include "app/util/xml.h"
#include "db/connections.h"
#include "repository/exportador_rejeicoes.h"
#include "servico/autorizacao/detail.h"
#include "servico/prazo_resposta.h"
#include "servico/standby/standby_documento.h"
#include "servico/standby/standby_empresa.h"
#include "velk/core/converter_result_category.h"
#include "velk/core/text_formatter.h"
#include "velk/erp/erfb/nfe/sefaz_data/distribuicao/autorizacao.h"
#include "velk/erp/erfb/nfe/status_resposta.h"
#include "velk/xml/result_category.h"

namespace tovra::app::servico::detail {

namespace {

const auto& categoria = tovra::app::log::categoria::servico_autorizacao;
using velk::core::v6::text_formatter;
using velk::core::v6::result::push;
using situacao = documento_eletronico::situacao;
namespace nfe = velk::erp::v10::erfb::nfe;

constexpr std::int64_t standby_servico_paralisado_ms = 600'000;
constexpr std::int64_t standby_indeterminado_ms = 3'155'695'200'000;

bool lote_recusado_pelo_xml(int codigo) { return codigo == 215 || codigo == 225 || codigo == 297; }

bool denegado(int codigo) { return codigo == 110 || (codigo >= 301 && codigo <= 303); }

// The element saved as a document's root, without its declaration (and
// without a copy of the element into a document).
bool xml_sem_declaracao(const velk::xml::v6::element& elemento, velk::core::v6::byte_array& saida, stack& s) {
  auto bytes = velk::xml::v6::save(elemento, s);
  if (s.failed()) return false;
  saida = tovra::util::remover_declaracao_xml(bytes);
  return true;
}

void gravar_requisicao_rejeitada(const documento_eletronico& d, const documento_fiscal& assinado) {
  const std::string chave = texto_chave(d);
  velk::log::v6::information(categoria, "{0}: Xml de requisição foi gravado", chave) << velk::log::v6::flush;
  std::string caminho;
  if (!tovra::util::salvar_xml_log("envi-aut" + chave, assinado.get_xml(), caminho)) return;
  velk::log::v6::warning(categoria, "O xml de envio para a receita foi salvo.").add_argument("filename", caminho)
      << velk::log::v6::flush;
}

void log_stack(std::string_view mensagem, const stack& s, const documento_eletronico& d, const empresa& e) {
  tovra::app::log::error_stack_chave_cnpj(categoria, mensagem, s, texto_chave(d), e.get_cnpj());
}

// One save of the answer, first on the call's connection, run again on a
// new session until `prazo` while only the connection failed; false with the
// failure on the stack and its line written (a connection that could not be
// had as conectar reports it, else `falha`).
bool gravar_resposta(tovra::app::database::banco banco, conexoes& c, std::chrono::steady_clock::time_point prazo,
                     const documento_eletronico& d, const empresa& e, std::string_view operacao, std::string_view falha,
                     stack& s, const std::function<bool(TOVRA::Sql::Database&, stack&)>& corpo) {
  TOVRA::Sql::Error erro;
  auto*& da_chamada = banco == tovra::app::database::banco::principal ? c.principal : c.xml;
  const auto corpo_na_chamada = [&](TOVRA::Sql::Database& db, stack& p) {
    da_chamada = &db;
    return corpo(db, p);
  };
  if (tovra::app::database::repetir_reconectando(banco, da_chamada, prazo, operacao, corpo_na_chamada, erro, s))
    return true;
  if (erro.hasError()) {
    substituir<tovra::app::status::geral_result_category, 2>(s, erro);
    tovra::app::log::error_sql_chave_cnpj(categoria,
                                          banco == tovra::app::database::banco::principal
                                              ? "Falha ao conectar com o banco de dados"
                                              : "Falha ao conectar com o banco de dados XML",
                                          erro, texto_chave(d), e.get_cnpj());
    return false;
  }
  log_stack(falha, s, d, e);
  return false;
}

}  // namespace

bool protocolo_da_chave(contexto_resposta_autorizacao& contexto, const protocolo_nfe& protocolo) {
  std::string chave;
  velk::core::v6::converter_result_category::push_status(
      contexto.s, velk::core::v6::make_text(protocolo.get_chave_acesso(), chave));
  if (contexto.s.failed()) {
    push<status::geral_result_category, 12>(contexto.s, std::string_view("chave_acesso"));
    auto linha = velk::log::v6::error(categoria, "Campo chave acesso possui valor inválido.");
    tovra::app::log::add_chave(linha, texto_chave(contexto.documento));
    tovra::app::log::add_cnpj(linha, contexto.e.get_cnpj());
    linha << velk::log::v6::flush;
  }
  return chave == texto_chave(contexto.documento);
}

resposta::autorizacao classificar_protocolo_autorizacao(const documento_eletronico& documento, const empresa& e,
                                                        const protocolo_nfe& protocolo,
                                                        const documento_fiscal& assinado, stack& s) {
  resposta::autorizacao r;
  r.motivo = protocolo.get_motivo();
  r.codigo_status = static_cast<std::uint16_t>(protocolo.get_codigo_status());
  auto dados_do_protocolo = [&](situacao sit) {
    r.situacao = static_cast<std::uint32_t>(sit);
    r.chave = protocolo.get_chave_acesso();
    if (protocolo.get_numero_protocolo().has_value()) r.protocolo = protocolo.get_numero_protocolo().value();
    r.codigo_interno = documento.get_codigo_numerico_interno();
    // Answered at the company's offset, as it is stored.
    r.data_autorizacao = protocolo.get_data_recebimento();
    if (e.get_fuso_horario() != 0)
      r.data_autorizacao = ::tovra::util::parede_no_fuso(protocolo.get_data_recebimento(), e.get_fuso_horario());
  };
  auto mensagem = [&]() {
    const auto& m = protocolo.get_mensagem_sefaz();
    if (!m.has_value()) return;
    if (m.value().get_codigo().has_value()) r.codigo_mensagem = m.value().get_codigo().value();
    r.mensagem = m.value().get_mensagem();
  };

  if (nfe::obter_grupo_status_resposta(protocolo) == nfe::grupo_status_sucesso) {
    dados_do_protocolo(situacao::autorizado);
    auto falha = [&](std::string_view linha, std::string_view debug) {
      tovra::app::log::error_stack_chave(categoria, linha, s, texto_chave(assinado.get_chave_acesso()));
      push<tovra::app::status::geral_result_category, 1>(s, std::string_view("Autorização"), debug);
      return resposta::autorizacao{};
    };
    // nfeProc is written from the signed document and the protocol in place.
    std::string distribuicao;
    if (!nfe::sefaz_data::distribuicao::autorizacao::write_from_data(assinado, protocolo, distribuicao, s)) {
      if (s.get_category() == velk::xml::v6::document_result_category::instance())
        return falha("Não foi possível salvar o XML de distribuição", "Não foi possível salvar o XML de distribuição");
      return falha("Não foi possível montar a distribuição", "Não foi possível montar a distribuição");
    }
    r.xml_distribuicao = velk::core::v6::byte_array(distribuicao);
    mensagem();
    return r;
  }
  if (!denegado(protocolo.get_codigo_status())) {
    r.situacao = static_cast<std::uint32_t>(situacao::rejeitado);
    return r;
  }
  dados_do_protocolo(situacao::denegado);
  mensagem();
  if (protocolo.get_codigo_status() == 301) {
    const std::string chave = texto_chave(documento);
    const std::string cnpj = e.get_cnpj().to_string();
    tovra::app::log::warning_chave_cnpj(
        categoria,
        text_formatter::format(
            "Irregularidade fiscal do emitente, habilitando standby para empresa {0} por tempo indeterminado", cnpj),
        chave, e.get_cnpj());
    stack proprio;
    tovra::app::standby_empresa::instancia().habilitar(e, tovra::app::servico_receita::autorizacao,
                                                       standby_indeterminado_ms, proprio);
    if (proprio.failed())
      tovra::app::log::warning_stack_chave_cnpj(
          categoria, text_formatter::format("Falha ao habilitar standby para empresa {0}", cnpj), proprio, chave,
          e.get_cnpj());
  }
  return r;
}

resposta::autorizacao resultado_lote_autorizacao(const resposta_lote& lote, std::uint32_t situacao_anterior) {
  resposta::autorizacao r;
  r.motivo = lote.get_motivo();
  r.codigo_status = static_cast<std::uint16_t>(lote.get_codigo_status());
  const bool pendente = situacao_anterior == static_cast<std::uint32_t>(situacao::pendente) &&
                        nfe::obter_grupo_status_resposta(lote) == nfe::grupo_status_servico_paralisado;
  r.situacao = static_cast<std::uint32_t>(pendente ? situacao::pendente : situacao::rejeitado);
  return r;
}

void registrar_falha_autorizacao(contexto_resposta_autorizacao& contexto, std::uint32_t codigo_status,
                                 const std::string& motivo) {
  substituir<status::geral_result_category, 10>(contexto.s, codigo_status, std::string_view(motivo));
  const std::string chave = texto_chave(contexto.documento);
  tovra::app::log::error_stack_chave_cnpj(categoria,
                                          text_formatter::format("Falha ao autorizar nota {0}: {1}", chave, motivo),
                                          contexto.s, chave, contexto.e.get_cnpj());
  tovra::app::exportador_rejeicoes::registrar(
      contexto.e, contexto.documento.get_chave(), static_cast<int>(codigo_status), QString::fromStdString(motivo),
      contexto.lote.get_data_recebimento(), contexto.assinado.get_versao(), contexto.c.principal);
  tovra::app::standby_documento::instancia().registrar_falha(
      contexto.documento, tovra::app::servico_receita::autorizacao, static_cast<int>(codigo_status), contexto.s);
}

resposta::autorizacao processar_resposta_autorizacao(documento_eletronico& documento, const empresa& e,
                                                     const documento_fiscal& assinado, const resposta_lote& lote,
                                                     std::uint32_t situacao_anterior, conexoes& c, stack& s) {
  const std::string chave = texto_chave(documento);
  if (lote_recusado_pelo_xml(lote.get_codigo_status())) gravar_requisicao_rejeitada(documento, assinado);

  const int grupo_lote = nfe::obter_grupo_status_resposta(lote);
  contexto_resposta_autorizacao contexto{s, c, documento, e, lote, assinado};
  // The authority has answered: a database that is away for a moment does not lose it.
  const auto prazo = prazo_gravar_resposta(documento.get_modelo());
  resposta::autorizacao resultado;
  const auto& protocolos = lote.get_protocolos();
  if (protocolos.empty()) {
    resultado = resultado_lote_autorizacao(lote, situacao_anterior);
  } else {
    const protocolo_nfe* encontrado = nullptr;
    for (const auto& p : protocolos) {
      if (protocolo_da_chave(contexto, p)) {
        encontrado = &p;
        break;
      }
    }
    if (s.failed()) return {};
    if (encontrado == nullptr) {
      substituir<status::autorizacao_result_category, 4>(s);
      for (const auto& p : protocolos)
        log_stack(text_formatter::format("A receita respondeu um protocolo para uma chave diferente: {0}",
                                         texto_chave(p.get_chave_acesso())),
                  s, documento, e);
      return {};
    }
    velk::core::v6::byte_array bytes;
    if (!xml_sem_declaracao(encontrado->get_xml(), bytes, s)) {
      auto linha = velk::log::v6::error(categoria, "Falha ao construir XML de resposta");
      tovra::app::log::add_chave(linha, chave);
      tovra::app::log::add_cnpj(linha, e.get_cnpj());
      linha << velk::log::v6::flush;
      return {};
    }
    if (!gravar_resposta(tovra::app::database::banco::xml, c, prazo, documento, e, "doce_xml",
                         "Falha ao salvar XML no banco de dados XML", s, [&](TOVRA::Sql::Database& xml, stack& p) {
                           return salvar_coluna_xml(xml, documento, "xml_resposta_autorizacao", bytes, p);
                         }))
      return {};
    resultado = grupo_lote == nfe::grupo_status_sucesso
                    ? classificar_protocolo_autorizacao(documento, e, *encontrado, assinado, s)
                    : resultado_lote_autorizacao(lote, situacao_anterior);
  }

  if (grupo_lote == nfe::grupo_status_servico_paralisado) {
    stack proprio;
    tovra::app::standby_empresa::instancia().habilitar(e, tovra::app::servico_receita::autorizacao,
                                                       standby_servico_paralisado_ms, proprio);
  }

  documento.set_motivo(QString::fromStdString(resultado.motivo));
  documento.set_situacao(static_cast<situacao>(resultado.situacao));
  if (resultado.data_autorizacao.has_value())
    documento.set_data_autorizacao(tovra::util::converter_para_qdatetime(resultado.data_autorizacao.value()));
  else
    documento.set_data_autorizacao(velk::core::v6::nullopt);
  documento.set_protocolo_autorizacao(resultado.protocolo);

  const std::string falha_documento = text_formatter::format("Falha ao salvar documento {0} no banco de dados", chave);
  // A step that failed above keeps the stored row as it is.
  if (s.failed()) {
    log_stack(falha_documento, s, documento, e);
    return {};
  }
  if (!gravar_resposta(tovra::app::database::banco::principal, c, prazo, documento, e, "documento_eletronico",
                       falha_documento, s, [&](TOVRA::Sql::Database& db, stack& p) { return documento.salvar(db, p); }))
    return {};

  if (grupo_lote == nfe::grupo_status_sucesso) {
    if (resultado.situacao == static_cast<std::uint32_t>(situacao::rejeitado)) {
      registrar_falha_autorizacao(contexto, resultado.codigo_status, resultado.motivo);
    } else {
      tovra::app::exportador_rejeicoes::marcar_exclusao(documento.get_chave(), c.principal);
      tovra::app::standby_documento::instancia().zerar_falhas(documento, tovra::app::servico_receita::autorizacao);
    }
  } else {
    registrar_falha_autorizacao(contexto, static_cast<std::uint32_t>(lote.get_codigo_status()), lote.get_motivo());
  }
  return resultado;
}

}  // namespace tovra::app::servico::detail
