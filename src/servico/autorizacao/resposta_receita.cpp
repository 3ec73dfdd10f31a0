// The tax authority's answer to an authorisation: its outcome on the
// document's row, its protocol in the XML database, and the failure
// registries that follow it.
#include <QString>

#include <chrono>
#include <functional>

#include "app/chamada/processadores.h"
#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/autorizacao_result_category.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/geral_result_category.h"
#include "app/util/data_hora.h"
#include "app/util/xml.h"
#include "db/connections.h"
#include "repository/entity/detail/precedencia.h"
#include "repository/exportador_rejeicoes.h"
#include "servico/autorizacao/detail.h"
#include "servico/consulta/comum.h"
#include "servico/consulta/consulta.h"
#include "servico/consulta/detail.h"
#include "servico/par_xml.h"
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

bool denegado(int codigo) { return denegacao_consultada(codigo); }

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

// 204, or 539 naming the key itself: the authority already holds a document
// of this key, sent before (an answer lost) or by a concurrent send. Not a
// rejection of the document: what it holds is asked for.
bool duplicidade(const protocolo_nfe& p, const std::string& chave) {
  const int codigo = p.get_codigo_status();
  return codigo == 204 || (codigo == 539 && p.get_motivo().find(chave) != std::string::npos);
}

bool cancelamento_consultado(std::int32_t efetivo) { return efetivo == 101 || efetivo == 151 || efetivo == 155; }

// The digest of the signed document's infNFe, as its signature names it.
std::string digest_assinado(const documento_fiscal& assinado) {
  const auto* valor = assinado.get_xml().find_path({"Signature", "SignedInfo", "Reference", "DigestValue"});
  return valor != nullptr ? valor->get_text() : std::string();
}

// What the authority holds for a key it answered as a duplicate: its
// consultation, when it holds this very document (the digest it names is
// the one sent) authorised, denied or cancelled with the protocol; empty
// otherwise (a failed consultation has logged). `outro` tells that the
// authority holds another document under the key: the duplicate's answer
// is then this document's refusal.
velk::core::v6::optional<consulta_receita> consultar_duplicidade(const empresa& e, const documento_eletronico& d,
                                                                 const documento_fiscal& assinado,
                                                                 std::int32_t& efetivo, bool& outro) {
  outro = false;
  velk::erp::v10::erfb::chave_acesso chave;
  if (velk::core::v6::from_text(chave, texto_chave(d)) != velk::core::v6::converter_ok) return {};
  stack propria;
  auto consulta = consultar_documento_eletronico_receita({chave, e.get_cnpj()}, propria);
  if (propria.failed() || !consulta.get_protocolo_nfe().has_value() ||
      texto_chave(consulta.get_protocolo_nfe()->get_chave_acesso()) != texto_chave(d))
    return {};
  const int protocolo = consulta.get_protocolo_nfe()->get_codigo_status();
  if (protocolo != 100 && protocolo != 150 && !denegado(protocolo)) return {};
  const auto& digest = consulta.get_protocolo_nfe()->get_digest_value();
  if (digest.has_value() && !digest->empty() && *digest != digest_assinado(assinado)) {
    outro = true;
    tovra::app::log::warning_chave_cnpj(
        categoria,
        text_formatter::format("A receita guarda outro documento com a chave {0}: digest {1}", texto_chave(d), *digest),
        texto_chave(d), e.get_cnpj());
    return {};
  }
  efetivo = nfe::obter_grupo_status_resposta(consulta) == nfe::grupo_status_sucesso
                ? obter_codigo_status_consulta(consulta, propria)
                : consulta.get_codigo_status();
  if (propria.failed()) return {};
  return consulta;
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
                                                       standby_indeterminado_ms,
                                                       tovra::app::standby_empresa::origem::receita, proprio);
    if (proprio.failed())
      tovra::app::log::warning_stack_chave_cnpj(
          categoria, text_formatter::format("Falha ao habilitar standby para empresa {0}", cnpj), proprio, chave,
          e.get_cnpj());
  }
  return r;
}

resposta::autorizacao resultado_lote_autorizacao(const resposta_lote& lote, const documento_eletronico& documento,
                                                 std::uint32_t situacao_anterior, bool enviado_antes) {
  resposta::autorizacao r;
  r.motivo = lote.get_motivo();
  r.codigo_status = static_cast<std::uint16_t>(lote.get_codigo_status());
  r.situacao = static_cast<std::uint32_t>(situacao::rejeitado);
  const auto anterior = static_cast<situacao>(situacao_anterior);
  // The batch this send received (its receipt on the row) is at the
  // authority; so may be one in flight or pending before this send, or
  // sent before.
  const bool recebido = documento.get_situacao() == situacao::recebido;
  if (recebido || enviado_antes || anterior == situacao::enviado || anterior == situacao::recebido ||
      anterior == situacao::pendente) {
    r.situacao = static_cast<std::uint32_t>(anterior == situacao::pendente && !recebido ? situacao::pendente
                                                                                        : documento.get_situacao());
    return r;
  }
  if (nfe::obter_grupo_status_resposta(lote) == nfe::grupo_status_servico_paralisado &&
      documento.get_tipo_emissao() != velk::erp::v10::fiscal::tipo_emissao::normal)
    r.situacao = static_cast<std::uint32_t>(situacao::enviado);
  return r;
}

namespace {

// The stack and the line of a failed authorisation, nothing recorded.
void falha_autorizacao(contexto_resposta_autorizacao& contexto, std::uint32_t codigo_status,
                       const std::string& motivo) {
  substituir<status::geral_result_category, 10>(contexto.s, codigo_status, std::string_view(motivo));
  const std::string chave = texto_chave(contexto.documento);
  tovra::app::log::error_stack_chave_cnpj(categoria,
                                          text_formatter::format("Falha ao autorizar nota {0}: {1}", chave, motivo),
                                          contexto.s, chave, contexto.e.get_cnpj());
}

}  // namespace

void registrar_falha_autorizacao(contexto_resposta_autorizacao& contexto, std::uint32_t codigo_status,
                                 const std::string& motivo) {
  falha_autorizacao(contexto, codigo_status, motivo);
  tovra::app::exportador_rejeicoes::registrar(
      contexto.e, contexto.documento.get_chave(), static_cast<int>(codigo_status), QString::fromStdString(motivo),
      contexto.lote.get_data_recebimento(), contexto.assinado.get_versao(), contexto.c.principal);
  tovra::app::standby_documento::instancia().registrar_falha(
      contexto.documento, tovra::app::servico_receita::autorizacao, static_cast<int>(codigo_status), contexto.s);
}

resposta::autorizacao resposta_guardada(const documento_eletronico& d, const empresa& e, conexoes& c) {
  resposta::autorizacao r;
  r.motivo = d.get_motivo().value_or(QString()).toStdString();
  r.situacao = static_cast<std::uint32_t>(d.get_situacao());
  velk::erp::v10::erfb::chave_acesso chave;
  if (velk::core::v6::from_text(chave, texto_chave(d)) == velk::core::v6::converter_ok) r.chave = chave;
  r.codigo_interno = d.get_codigo_numerico_interno();
  r.codigo_status = tovra::repository::entity::detail::codigo_status_desfecho(d.get_situacao());
  if (r.codigo_status == 0) return r;
  // The stored outcome's protocol and date (a cancellation's for a cancelled
  // row), at the company's offset as stored.
  protocolo_data_desfecho(d, r.protocolo, r.data_autorizacao);
  if (r.data_autorizacao.has_value() && e.get_fuso_horario() != 0)
    r.data_autorizacao = ::tovra::util::parede_no_fuso(*r.data_autorizacao, e.get_fuso_horario());
  if (d.get_situacao() != situacao::autorizado) return r;
  // The distribution XML of what is stored. The operation that stored the
  // row writes its XML next: it is read again for a few seconds.
  using namespace std::chrono_literals;
  const auto limite = std::chrono::steady_clock::now() + 3s;
  const auto cnpj = e.get_cnpj();
  for (;;) {
    stack propria;
    auto* xml = conectar(base_dados::xml, c, texto_chave(d), &cnpj, propria);
    TOVRA::Sql::ByteVector envio, resposta;
    if (xml != nullptr && documento_eletronico::obter_xml_autorizacao(*xml, d.get_chave(), envio, resposta, propria) &&
        !resposta.empty()) {
      auto bytes = documento_eletronico::montar_xml_autorizacao(envio, resposta, propria);
      if (!propria.failed() && !bytes.empty()) {
        r.xml_distribuicao = std::move(bytes);
        return r;
      }
    }
    if (std::chrono::steady_clock::now() >= limite) return r;
    tovra::app::chamada::pausar(100ms);
  }
}

resposta::autorizacao processar_resposta_autorizacao(documento_eletronico& documento, const empresa& e,
                                                     const documento_fiscal& assinado, const resposta_lote& lote,
                                                     std::uint32_t situacao_anterior, bool enviado_antes, conexoes& c,
                                                     stack& s) {
  const std::string chave = texto_chave(documento);
  const auto cnpj = e.get_cnpj();
  if (lote_recusado_pelo_xml(lote.get_codigo_status())) gravar_requisicao_rejeitada(documento, assinado);

  const int grupo_lote = nfe::obter_grupo_status_resposta(lote);
  contexto_resposta_autorizacao contexto{s, c, documento, e, lote, assinado};
  // The authority has answered: a database that is away for a moment does not lose it.
  const auto prazo = prazo_gravar_resposta(documento.get_modelo());
  resposta::autorizacao resultado;
  // The protocol of the key as XML, when the answer holds one.
  velk::core::v6::optional<velk::core::v6::byte_array> bytes;
  // What the authority holds for a key it answered as a duplicate.
  velk::core::v6::optional<consulta_receita> consultada;
  std::int32_t efetivo = 0;
  const auto& protocolos = lote.get_protocolos();
  if (protocolos.empty()) {
    resultado = resultado_lote_autorizacao(lote, documento, situacao_anterior, enviado_antes);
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
    if (grupo_lote == nfe::grupo_status_sucesso && duplicidade(*encontrado, chave)) {
      bool outro = false;
      consultada = consultar_duplicidade(e, documento, assinado, efetivo, outro);
      if (!consultada.has_value() && !outro) {
        // What the authority holds is not known now: nothing is stored, the
        // row stays as sent for a resolution.
        falha_autorizacao(contexto, static_cast<std::uint32_t>(encontrado->get_codigo_status()),
                          encontrado->get_motivo());
        resposta::autorizacao r;
        r.motivo = encontrado->get_motivo();
        r.codigo_status = static_cast<std::uint16_t>(encontrado->get_codigo_status());
        r.situacao = static_cast<std::uint32_t>(documento.get_situacao());
        return r;
      }
      if (consultada.has_value()) encontrado = &*consultada->get_protocolo_nfe();
    }
    bytes.emplace();
    if (!xml_sem_declaracao(encontrado->get_xml(), *bytes, s)) {
      auto linha = velk::log::v6::error(categoria, "Falha ao construir XML de resposta");
      tovra::app::log::add_chave(linha, chave);
      tovra::app::log::add_cnpj(linha, e.get_cnpj());
      linha << velk::log::v6::flush;
      return {};
    }
    resultado = grupo_lote == nfe::grupo_status_sucesso
                    ? classificar_protocolo_autorizacao(documento, e, *encontrado, assinado, s)
                    : resultado_lote_autorizacao(lote, documento, situacao_anterior, enviado_antes);
  }

  if (grupo_lote == nfe::grupo_status_servico_paralisado) {
    stack proprio;
    tovra::app::standby_empresa::instancia().habilitar(e, tovra::app::servico_receita::autorizacao,
                                                       standby_servico_paralisado_ms,
                                                       tovra::app::standby_empresa::origem::receita, proprio);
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
  // The row first, through the precedence of outcomes; the answer's XML
  // and what follows it only beside the row that holds this outcome.
  auto g = documento_eletronico::gravacao::falhou;
  if (!gravar_resposta(tovra::app::database::banco::principal, c, prazo, documento, e, "documento_eletronico",
                       falha_documento, s, [&](TOVRA::Sql::Database& db, stack& p) {
                         g = documento.salvar_transicao(db, p);
                         if (g == documento_eletronico::gravacao::ausente && !p.failed())
                           push<status::geral_result_category, 6>(p, chave);
                         return g == documento_eletronico::gravacao::gravada ||
                                g == documento_eletronico::gravacao::prevaleceu;
                       }))
    return {};
  // Another operation's outcome stands: this answer writes nothing and the
  // client is told what is stored.
  auto guardada = [&]() {
    auto r = resposta_guardada(documento, e, c);
    if (!tovra::repository::entity::detail::desfecho_final(documento.get_situacao())) {
      r.motivo = resultado.motivo;
      r.codigo_status = resultado.codigo_status;
      falha_autorizacao(contexto, resultado.codigo_status, resultado.motivo);
    }
    return r;
  };
  if (g == documento_eletronico::gravacao::prevaleceu) return guardada();

  if (bytes.has_value()) {
    // The stored row still names this exchange's outcome: its situation (an
    // authorisation also once cancelled) with its protocol, or its reason.
    const auto sit = static_cast<situacao>(resultado.situacao);
    const auto protocolo = resultado.protocolo;
    const auto motivo = documento.get_motivo();
    auto vigente = [sit, protocolo, motivo](const documento_eletronico& lido) {
      if (sit == situacao::autorizado || sit == situacao::denegado)
        return tovra::repository::entity::detail::guarda_desfecho(lido, sit, protocolo);
      return lido.get_situacao() == sit && lido.get_motivo() == motivo;
    };
    bool gravado = false;
    if (!gravar_resposta(tovra::app::database::banco::xml, c, prazo, documento, e, "doce_xml",
                         "Falha ao salvar XML no banco de dados XML", s, [&](TOVRA::Sql::Database& xml, stack& p) {
                           return gravar_xmls_desfecho(xml, documento, {{"xml_resposta_autorizacao", &*bytes}},
                                                       "xml_resposta_autorizacao", vigente, gravado, p,
                                                       {c.principal, true});
                         }))
      return {};
    if (!gravado) {
      // Stored over meanwhile: what holds the row now is answered.
      auto* db = conectar(base_dados::principal, c, chave, &cnpj, s);
      if (db == nullptr) return {};
      auto lido = documento_eletronico::obter_por_chave(*db, documento.get_chave(), s);
      if (s.failed() || !lido.has_value()) {
        if (!s.failed()) push<status::geral_result_category, 6>(s, chave);
        log_stack(falha_documento, s, documento, e);
        return {};
      }
      documento = std::move(*lido);
      return guardada();
    }
  }

  if (consultada.has_value() && cancelamento_consultado(efetivo)) {
    // The authority holds it cancelled: its cancellation is stored as well,
    // and the client told what is stored.
    stack propria;
    aplicar_cancelamento(*consultada, documento, propria);
    auto* db = conectar(base_dados::principal, c, chave, &cnpj, s);
    if (db == nullptr) return {};
    if (auto lido = documento_eletronico::obter_por_chave(*db, documento.get_chave(), s)) documento = std::move(*lido);
    if (s.failed()) return {};
    tovra::app::standby_documento::instancia().zerar_falhas(documento, tovra::app::servico_receita::autorizacao);
    return resposta_guardada(documento, e, c);
  }

  const auto sit = static_cast<situacao>(resultado.situacao);
  if (sit == situacao::autorizado || sit == situacao::denegado) {
    tovra::app::exportador_rejeicoes::marcar_exclusao(documento.get_chave(), c.principal);
    tovra::app::standby_documento::instancia().zerar_falhas(documento, tovra::app::servico_receita::autorizacao);
  } else if (sit == situacao::rejeitado) {
    registrar_falha_autorizacao(contexto, resultado.codigo_status, resultado.motivo);
  } else {
    // Still in doubt: the client is told the refusal, and no rejection is
    // recorded for a document the authority may hold.
    falha_autorizacao(contexto, resultado.codigo_status, resultado.motivo);
  }
  return resultado;
}

}  // namespace tovra::app::servico::detail
