// The authorisation flow shared by the three entries.
#include "app/configuracoes.h"
#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/autorizacao_result_category.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/geral_result_category.h"
#include "servico/autorizacao/detail.h"
#include "servico/reserva_envio.h"
#include "servico/standby/standby_documento.h"
#include "servico/standby/standby_empresa.h"
#include "velk/core/converter_result_category.h"
#include "velk/core/text_formatter.h"

namespace tovra::app::servico::detail {

namespace {

const auto& categoria = tovra::app::log::categoria::servico_autorizacao;
using velk::core::v6::text_formatter;
using velk::core::v6::result::push;
using situacao = documento_eletronico::situacao;

std::string texto_tipo_emissao(velk::erp::v10::fiscal::tipo_emissao t) {
  std::string texto;
  if (!velk::core::v6::to_text(t, texto)) texto = "unknown";
  return texto;
}

// The row's key as the response carries it; false with the stack replaced
// by the converter's item.
bool chave_da_linha(const documento_eletronico& d, resposta::autorizacao& r, stack& s) {
  velk::erp::v10::erfb::chave_acesso chave;
  stack nova;
  velk::core::v6::converter_result_category::push_status(nova, velk::core::v6::from_text(chave, texto_chave(d)));
  if (nova.failed()) {
    s = std::move(nova);
    return false;
  }
  r.chave = chave;
  return true;
}

}  // namespace

resposta::autorizacao autorizar_documento_fiscal(const empresa& e, documento_fiscal documento,
                                                 const velk::core::v6::optional<std::string>& impressora,
                                                 const velk::core::v6::optional<requisicao::opcoes_email>& email,
                                                 bool ja_registrado,
                                                 const velk::core::v6::optional<situacao>& situacao_lida,
                                                 const velk::core::v6::optional<std::uint32_t>& tentativas_lidas,
                                                 conexoes& c, stack& s) {
  const std::string chave_documento = texto_chave(documento.get_chave_acesso());
  const auto tipo_documento = documento.get_tipo_emissao();
  const auto tipo_empresa = e.get_modo_emissao();
  // The company's mode decides how a new document is issued. One already
  // registered (in doubt, or issued in contingency) is sent where its own
  // emission type says, whatever mode the company is in now.
  if (!ja_registrado && tovra::app::tipo_emissao_to_servidor_emissao(static_cast<int>(tipo_documento)) !=
                            tovra::app::tipo_emissao_to_servidor_emissao(static_cast<int>(tipo_empresa))) {
    substituir<status::geral_result_category, 14>(s, tipo_documento, tipo_empresa);
    auto linha = velk::log::v6::error(categoria, "O tipo de emissão do documento difere do configurado na empresa");
    tovra::app::log::add_cnpj(linha, e.get_cnpj());
    tovra::app::log::add_chave(linha, chave_documento);
    linha.add_argument("tipo_emissao_documento", texto_tipo_emissao(tipo_documento));
    linha.add_argument("tipo_emissao_empresa", texto_tipo_emissao(tipo_empresa));
    linha << velk::log::v6::flush;
    return {};
  }

  // Nothing is signed or registered for a client that has gone, nor a
  // document its web service takes no more exchanges of now (a point of
  // sale issues it in contingency instead); the place taken here is the
  // exchange's.
  vaga_envio vaga;
  if (!reservar_autorizacao(documento, e.get_cnpj(), vaga, s)) return {};

  auto certificado = obter_certificado_autorizacao(e, s);
  if (!certificado.has_value()) return {};

  if (!documento.assinar(certificado.value(), s) || s.failed()) {
    tovra::app::log::error_stack_chave_cnpj(categoria, "Falha ao assinar documento " + chave_documento, s,
                                            chave_documento, e.get_cnpj());
    push<status::autorizacao_result_category, 6>(s);
    return {};
  }

  // The client once more: it may have gone while the document was signed.
  if (!cliente_presente(categoria, chave_documento, e.get_cnpj(), s)) return {};
  // Until the outcome is stored, a discard in this server leaves the row.
  const autorizacao_em_curso em_curso(chave_documento);

  velk::core::v6::optional<std::string> qrcode;
  velk::core::v6::optional<std::string> destinatario;
  QString token_pedido;
  auto linha = registrar_documento_autorizacao(e, documento, ja_registrado, qrcode, destinatario, token_pedido, c, s);
  if (!linha || s.failed()) return {};
  const auto situacao_registro = static_cast<std::uint32_t>(linha->get_situacao());
  const bool enviado_antes = linha->get_tentativas_envio() > 0;
  const std::string chave = texto_chave(*linha);
  // Another operation moved or sent the row since the caller read it (a
  // second resolution of a document in contingency or in doubt): it is
  // answered as stored, and nothing is sent again.
  if (ja_registrado && ((situacao_lida.has_value() && linha->get_situacao() != *situacao_lida) ||
                        (tentativas_lidas.has_value() && linha->get_tentativas_envio() != *tentativas_lidas)))
    return resposta_guardada(*linha, e, c);

  resposta::autorizacao r;
  if (linha->get_tipo_emissao() == velk::erp::v10::fiscal::tipo_emissao::contingencia_fs_da &&
      linha->get_situacao() == situacao::registrado) {
    linha->set_situacao(situacao::pendente);
    auto* conexao_db = conectar(base_dados::principal, c, chave, nullptr, s);
    if (conexao_db == nullptr) return {};
    auto& db = *conexao_db;
    if (!linha->salvar(db, s)) {
      tovra::app::log::error_stack_chave(
          categoria, text_formatter::format("Falha ao salvar documento {0} no banco de dados", chave), s, chave);
      return {};
    }
    r.situacao = static_cast<std::uint32_t>(linha->get_situacao());
    r.codigo_interno = linha->get_codigo_numerico_interno();
    if (!chave_da_linha(*linha, r, s)) {
      tovra::app::log::error_stack_chave(categoria, "Chave de acesso inválida", s, chave);
      return {};
    }
  } else {
    if (tovra::app::standby_empresa::instancia().em_standby(e, tovra::app::servico_receita::autorizacao, c.principal)) {
      substituir<status::geral_result_category, 4>(s);
      auto l = velk::log::v6::error(categoria, "A empresa {0} está em standby", e.get_cnpj().to_string());
      tovra::app::log::add_cnpj(l, e.get_cnpj());
      l << velk::log::v6::flush;
      return {};
    }
    if (tovra::app::standby_documento::instancia().em_standby(*linha, tovra::app::servico_receita::autorizacao,
                                                              c.principal)) {
      substituir<status::geral_result_category, 13>(s, std::string_view(chave));
      auto l = velk::log::v6::error(categoria, "O documento {0} está em standby", chave);
      tovra::app::log::add_cnpj(l, e.get_cnpj());
      tovra::app::log::add_chave(l, chave);
      l << velk::log::v6::flush;
      resposta::autorizacao standby;
      standby.situacao = static_cast<std::uint32_t>(linha->get_situacao());
      standby.motivo = "O documento está em standby";
      if (!chave_da_linha(*linha, standby, s)) {
        tovra::app::log::error_stack_chave_cnpj(categoria, "Chave de acesso inválida", s, chave, e.get_cnpj());
        return {};
      }
      return standby;
    }

    std::uint64_t tempo_resposta = 0;
    // The signed document goes into the batch without a copy of its tree and
    // is read from there when the answer is processed.
    requisicao_lote enviado;
    bool resolvido = false;
    auto lote = enviar_lote_autorizacao(e, *linha, std::move(documento), enviado, tempo_resposta, resolvido, c, s);
    if (s.failed()) {
      if (!ja_registrado && nada_enviado(s)) retirar_pedido_nao_enviado(*linha, token_pedido, e, c);
      return {};
    }
    if (resolvido) {
      r = resposta_guardada(*linha, e, c);
    } else {
      const documento_fiscal& assinado = enviado.get_primeiro_documento(s);
      if (s.failed()) return {};
      r = processar_resposta_autorizacao(*linha, e, assinado, lote, situacao_registro, enviado_antes, c, s);
      if (s.failed()) return r;
    }
    r.tempo_resposta = static_cast<std::int64_t>(tempo_resposta);
  }

  r.qrcode = qrcode;
  const auto agora = linha->get_situacao();
  if (static_cast<std::uint32_t>(agora) != situacao_registro &&
      (agora == situacao::autorizado || agora == situacao::pendente)) {
    if (impressora.has_value() && linha->get_modelo() == tovra::repository::entity::detail::modelo::nfe)
      registrar_impressao(e, *linha, impressora.value(), c);
    if (destinatario.has_value() && email.has_value())
      registrar_email(e, *linha, destinatario.value(), email.value(), c);
  }
  return r;
}

}  // namespace tovra::app::servico::detail
