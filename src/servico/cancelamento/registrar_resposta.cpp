#include <string>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/detail/xml_evento.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/geral_result_category.h"
#include "app/util/data_hora.h"
#include "db/connections.h"
#include "repository/entity/email.h"
#include "servico/pilha.h"
#include "servico/prazo_resposta.h"
#include "servico/cancelamento/detail.h"
#include "servico/standby/standby_documento.h"
#include "velk/core/text_formatter.h"
#include "velk/erp/erfb/nfe/status_resposta.h"

namespace tovra::app::servico::detail {

namespace {
const auto& categoria = log::categoria::servico_cancelar;
using velk::core::v6::result::push;
using velk::core::v6::result::stack;
}  // namespace

resposta::cancelar registrar_resposta_cancelamento(
    const requisicao::cancelar& requisicao, repository::entity::documento_eletronico& documento,
    const velk::erp::v10::erfb::nfe::sefaz_data::resposta::cancelamento& cancelamento,
    const velk::erp::v10::erfb::nfe::sefaz_data::requisicao::evento& evento, stack& s) {
  namespace resp = velk::erp::v10::erfb::nfe::sefaz_data::resposta;
  const auto& cnpj = requisicao.cnpj;
  std::string chave;
  if (!texto_chave(requisicao.chave, chave, s)) {
    push<servico::status::geral_result_category, 12>(s, "chave_acesso");
    const std::string texto = requisicao.chave.to_string();
    velk::log::v6::error(categoria, "Campo com valor inválido: chave acesso {0}", texto)
            .add_argument("chave", texto)
            .add_argument("cnpj", cnpj.to_string())
        << velk::log::v6::flush;
    return {};
  }

  resposta::cancelar r;
  r.motivo = cancelamento.get_motivo();
  r.codigo_status = cancelamento.get_codigo_status();
  // Answered at the company's offset, as it is stored.
  r.data_cancelamento = cancelamento.get_data_registro_evento();
  if (documento.get_fuso_horario() != 0)
    r.data_cancelamento = util::parede_no_fuso(*r.data_cancelamento, documento.get_fuso_horario());
  if (cancelamento.get_numero_protocolo()) r.protocolo = *cancelamento.get_numero_protocolo();

  r.xml = obter_xml_evento(evento, resp::evento(cancelamento), s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(categoria, "Erro ao obter distribuição do XML de resposta", s, chave, cnpj);
    return {};
  }
  r.codigo_interno = static_cast<std::int32_t>(documento.get_codigo_numerico_interno());

  if (r.protocolo) {
    documento.set_situacao(repository::entity::documento_eletronico::situacao::cancelado);
    documento.set_motivo(QString::fromStdString(r.motivo));
    documento.set_protocolo_cancelamento(*r.protocolo);
    documento.set_data_cancelamento(util::converter_para_qdatetime(*r.data_cancelamento));

    // The authority has cancelled the document: a database that is away for
    // a moment does not lose it.
    const auto prazo = prazo_gravar_resposta(documento.get_modelo());
    TOVRA::Sql::Error erro;
    auto sem_conexao = [&] {
      detail::substituir<app::status::geral_result_category, 2>(s, erro);
      log::error_sql_chave(categoria, "Falha ao conectar com o banco de dados", erro, chave);
      return resposta::cancelar{};
    };
    if (!database::repetir_reconectando(
            database::banco::principal, prazo, "documento_eletronico",
            [&](TOVRA::Sql::Database& db, stack& p) { return documento.salvar(db, p); }, erro, s)) {
      if (erro.hasError()) return sem_conexao();
      log::error_stack_chave_cnpj(
          categoria, velk::core::v6::text_formatter::format("Falha ao salvar documento {0} no banco de dados", chave),
          s, chave, cnpj);
      return {};
    }
    auto& db = database::obter_conexao_principal(erro);
    if (erro.hasError()) return sem_conexao();
    auto email = repository::entity::email::obter_por_chave(db, requisicao.chave, s);
    if (s.failed()) {
      log::error_stack_chave(categoria, "Falha ao carregar e-mail do banco de dados", s, chave);
      return {};
    }
    if (email) {
      email->set_enviado(false);
      if (!email->salvar(db, s) || s.failed()) {
        log::error_stack_chave(categoria, "Falha ao salvar e-mail no banco de dados", s, chave);
        return {};
      }
    }
  }

  const int grupo = velk::erp::v10::erfb::nfe::obter_grupo_status_resposta(cancelamento);
  if (grupo == velk::erp::v10::erfb::nfe::grupo_status_sucesso) {
    standby_documento::instancia().zerar_falhas(documento, servico_receita::recepcao_evento);
    return r;
  }
  if (grupo == velk::erp::v10::erfb::nfe::grupo_status_rejeitado && r.codigo_status != 104)
    standby_documento::instancia().registrar_falha(documento, servico_receita::recepcao_evento, r.codigo_status, s);
  push<servico::status::geral_result_category, 10>(s, static_cast<std::uint32_t>(r.codigo_status), r.motivo);
  log::error_stack_chave_cnpj(categoria, "O serviço foi finalizado com erros", s, chave, cnpj);
  return r;
}

}  // namespace tovra::app::servico::detail
