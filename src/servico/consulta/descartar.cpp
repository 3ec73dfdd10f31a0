#include <QDateTime>
#include <QString>

#include <string>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/detail/documento.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/geral_result_category.h"
#include "db/connections.h"
#include "repository/exportador_rejeicoes.h"
#include "servico/consulta/comum.h"
#include "servico/pilha.h"
#include "servico/consulta/consulta.h"
#include "servico/consulta/detail.h"
#include "servico/relogio.h"
#include "servico/reserva_envio.h"
#include "velk/core/converter.h"
#include "velk/core/text_formatter.h"

namespace tovra::app::servico {

namespace {

using velk::core::v6::text_formatter;
using velk::core::v6::result::push;
using velk::core::v6::result::stack;
using velk::log::v6::flush;
using documento_eletronico = repository::entity::documento_eletronico;
using situacao = documento_eletronico::situacao;

constexpr const char* motivo_situacao =
    "Para que seja possível descartar o documento, o mesmo precisa estar registrado, rejeitado ou enviado que tenha "
    "sido emitido há mais de 6 meses";
constexpr const char* motivo_envio_em_curso =
    "O documento está sendo enviado à receita; o descarte só é possível depois do desfecho do envio";
constexpr const char* motivo_receita =
    "A situação do documento não está de acordo com o que está registrado na receita";

enum class decisao { recusar, consultar, descartar };

// Six calendar months after the emission (the month's last day when the day
// does not exist there) the document counts as old, on the company's
// calendar (the stored date is read at its offset).
decisao decidir(const documento_eletronico& documento) {
  const bool recente = relogio::agora_qdatetime() < documento.get_data_emissao().addMonths(6);
  switch (documento.get_situacao()) {
    case situacao::registrado:
    case situacao::rejeitado:
      return recente ? decisao::consultar : decisao::descartar;
    case situacao::nao_registrado:
      return recente ? decisao::recusar : decisao::descartar;
    // Sent without a recorded answer, the authority may hold it however old
    // it is: it is asked first.
    case situacao::enviado:
      return recente ? decisao::recusar : decisao::consultar;
    default:
      return decisao::recusar;
  }
}

void recusar(stack& s, const documento_eletronico& documento, const char* motivo, const std::string& atual,
             const std::string& chave, const velk::erp::v10::cnpj& cnpj) {
  detail::substituir<servico::status::geral_result_category, 7>(s, documento.get_situacao(), std::string_view(motivo));
  velk::log::v6::error(log::categoria::servico_descartardocumentoeletronico,
                       std::string(motivo) + ". Situação atual: " + atual)
          .add_argument("chave", chave)
          .add_argument("cnpj", cnpj.to_string())
      << flush;
}

}  // namespace

void descartar_documento_eletronico(const requisicao::descartar_documento_eletronico& requisicao, stack& s) {
  const auto& categoria = log::categoria::servico_descartardocumentoeletronico;
  const std::string& chave = requisicao.chave;

  // A client that names its company may only discard its own documents;
  // the check comes first so that a foreign key says nothing of what is stored.
  if (requisicao.cnpj) {
    if (const auto lida = velk::erp::v10::erfb::chave_acesso::from_string(chave)) {
      detail::validar_cnpj_chave(*requisicao.cnpj, *lida, s);
      if (s.failed()) {
        log::error_stack_chave_cnpj(categoria, "O CNPJ da empresa é inconsistente com o CNPJ da chave de acesso", s,
                                    chave, *requisicao.cnpj);
        return;
      }
    }
  }

  TOVRA::Sql::Error erro_sql;
  auto& db = database::obter_conexao_principal(erro_sql);
  if (erro_sql.hasError()) {
    detail::substituir<app::status::geral_result_category, 2>(s, erro_sql);
    log::error_sql_chave(categoria, "Falha ao conectar com o banco de dados", erro_sql, chave);
    return;
  }
  const auto documento = documento_eletronico::obter_por_chave(db, QString::fromStdString(chave), s);
  if (s.failed()) {
    log::error_stack_chave(categoria, text_formatter::format("Falha ao obter documento {0} do banco de dados", chave),
                           s, chave);
    return;
  }
  if (!documento) {
    detail::substituir<servico::status::geral_result_category, 6>(s, chave);
    velk::log::v6::error(categoria, "Documento {0} não existe", chave).add_argument("chave", chave) << flush;
    return;
  }

  velk::erp::v10::erfb::chave_acesso chave_acesso;
  if (const int status = velk::core::v6::from_text(chave_acesso, chave); status != velk::core::v6::converter_ok) {
    detail::substituir_por_conversao(s, status);
    push<servico::status::geral_result_category, 12>(s, "chave_acesso");
    velk::log::v6::error(categoria, "Falha ao converter chave de acesso").add_argument("chave", chave) << flush;
    return;
  }
  const auto cnpj = chave_acesso.get_cnpj();

  // A send of this server still waiting on its answer: the authority may
  // not have processed it yet, so what a consultation says now would not
  // stand.
  if (decidir(*documento) != decisao::recusar && detail::autorizacao_em_curso::de(chave)) {
    std::string atual;
    velk::core::v6::to_text(documento->get_situacao(), atual);
    recusar(s, *documento, motivo_envio_em_curso, atual, chave, cnpj);
    return;
  }

  switch (decidir(*documento)) {
    case decisao::recusar: {
      std::string atual;
      velk::core::v6::to_text(documento->get_situacao(), atual);
      recusar(s, *documento, motivo_situacao, atual, chave, cnpj);
      return;
    }
    case decisao::consultar: {
      const auto resposta = consultar_documento_eletronico_receita({chave_acesso, cnpj}, s);
      if (s.failed()) {
        velk::log::v6::error(categoria, "Falha ao consultar documento {0} na receita", chave)
                .add_argument("chave", chave)
                .add_argument("cnpj", cnpj.to_string())
            << flush;
        return;
      }
      // Only the authority's word that it holds nothing of the document lets
      // it go; an outcome it holds is stored, as a resolution stores it, and
      // refuses it; a refusal of the query says nothing of the document.
      const int status = resposta.get_codigo_status();
      if (status == 217) break;
      if (detail::desfecho_consultado(status)) {
        // The refusal names the row as stored now; a store that failed has
        // logged, and the refusal stands all the same.
        documento_eletronico guardado = *documento;
        stack propria;
        resposta::resolver_documento_eletronico aplicado;
        if (!detail::aplicar_desfecho_consultado(resposta, cnpj, guardado, propria, aplicado) || propria.failed())
          guardado = *documento;
        const std::string atual =
            text_formatter::format("Registrado na receita ({0} - {1})", status, resposta.get_motivo());
        recusar(s, guardado, motivo_receita, atual, chave, cnpj);
        return;
      }
      detail::substituir<servico::status::geral_result_category, 10>(s, static_cast<std::uint32_t>(status),
                                                                     std::string_view(resposta.get_motivo()));
      velk::log::v6::error(categoria, "Falha ao consultar documento {0} na receita", chave)
              .add_argument("chave", chave)
              .add_argument("cnpj", cnpj.to_string())
          << flush;
      return;
    }
    case decisao::descartar:
      break;
  }

  auto& xml = database::obter_conexao_xml(erro_sql);
  if (erro_sql.hasError()) {
    detail::substituir<app::status::geral_result_category, 2>(s, erro_sql);
    log::error_sql_chave_cnpj(categoria, "Falha ao conectar com o banco de dados XML", erro_sql, chave, cnpj);
    return;
  }
  // Removed only while the row holds the situation decided on: an
  // operation that moved it meanwhile (the document's own authorisation)
  // keeps it, and the discard is refused with what is stored.
  documento_eletronico lido = *documento;
  using gravacao = documento_eletronico::gravacao;
  switch (documento_eletronico::remover(db, xml, lido, s)) {
    case gravacao::gravada:
      break;
    case gravacao::prevaleceu: {
      std::string atual;
      velk::core::v6::to_text(lido.get_situacao(), atual);
      recusar(s, lido, motivo_situacao, atual, chave, cnpj);
      return;
    }
    case gravacao::ausente:
      detail::substituir<servico::status::geral_result_category, 6>(s, chave);
      velk::log::v6::error(categoria, "Documento {0} não existe", chave).add_argument("chave", chave) << flush;
      return;
    case gravacao::falhou:
      log::error_stack_chave_cnpj(
          categoria, text_formatter::format("Falha ao descartar documento {0} no servidor", chave), s, chave, cnpj);
      return;
  }
  exportador_rejeicoes::marcar_exclusao(documento->get_chave());
  velk::log::v6::information(categoria, "Documento descartado com sucesso {0}", chave).add_argument("chave", chave)
      << flush;
}

}  // namespace tovra::app::servico
