#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/detail/documento.h"
#include "app/servico/status/geral_result_category.h"
#include "app/servico/status/impressao_result_category.h"
#include "app/status/geral_result_category.h"
#include "db/connections.h"
#include "repository/entity/documento_eletronico.h"
#include "repository/entity/email.h"
#include "repository/entity/empresa.h"
#include "servico/impressao/impressao.h"
#include "servico/xml/comum.h"
#include "velk/core/converter_result_category.h"
#include "velk/core/text_formatter.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/log/logger.h"

namespace tovra::app::servico {

namespace {

namespace core = velk::core::v6;
namespace entity = tovra::repository::entity;
namespace vlog = velk::log::v6;
using core::text_formatter;
using core::result::push;
using core::result::stack;

const vlog::category& categoria() { return log::categoria::servico_enviaremail; }

// An address list with a control character (a CR or LF would let the text
// add mail headers) is the name of the field; none gives null.
const char* campo_com_controle(const requisicao::enviar_email& r) {
  auto tem = [](std::string_view t) {
    for (unsigned char c : t)
      if (c < 0x20 || c == 0x7f) return true;
    return false;
  };
  if (tem(r.destinatario)) return "destinatario";
  if (tem(r.cc)) return "cc";
  if (tem(r.cco)) return "cco";
  return nullptr;
}

void linha_email(vlog::logger& linha, const requisicao::enviar_email& r) {
  linha.add_argument("destinatário", r.destinatario);
  log::add_chave(linha, r.chave);
  log::add_cnpj(linha, r.cnpj);
}

void executar(const requisicao::enviar_email& r, stack& s) {
  const std::string cnpj_texto = r.cnpj.to_string();
  if (const char* campo = campo_com_controle(r)) {
    detail::substituir<status::geral_result_category, 8>(
        s, std::unordered_map<std::string, std::string>{{"campo", campo}});
    auto linha = vlog::error(categoria(), "Endereço de e-mail com caractere de controle");
    linha.add_argument("campo", campo);
    log::add_chave(linha, r.chave);
    log::add_cnpj(linha, r.cnpj);
    linha << vlog::flush;
    return;
  }

  TOVRA::Sql::Error erro;
  auto& db = app::database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    detail::substituir<app::status::geral_result_category, 2>(s, erro);
    auto linha = vlog::error(categoria(), "Falha ao conectar com o banco de dados");
    linha_email(linha, r);
    log::add_sql_error(linha, erro);
    linha << vlog::flush;
    return;
  }

  const auto empresa = detail::carregar_empresa(
      db, r.cnpj, categoria(),
      {"Falha ao carregar dados da empresa {0} no banco de dados", "Empresa {0} não cadastrada"}, s);
  if (!empresa) return;

  const auto documento = entity::documento_eletronico::obter_por_chave(db, QString::fromStdString(r.chave), s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(
        categoria(), text_formatter::format("Falha ao carregar documento {0} da empresa {1}", r.chave, cnpj_texto), s,
        r.chave, r.cnpj);
    return;
  }
  auto nao_existe = [&] {
    detail::substituir<status::geral_result_category, 6>(s, r.chave);
    auto linha = vlog::error(categoria(), text_formatter::format("Documento {0} não existe", r.chave));
    log::add_chave(linha, r.chave);
    log::add_cnpj(linha, r.cnpj);
    linha << vlog::flush;
  };
  if (!documento) return nao_existe();

  entity::email e;
  e.set_idempresa(empresa->get_id());
  velk::erp::v10::erfb::chave_acesso chave;
  if (!detail::ler_chave(r.chave, chave, s)) {
    log::error_stack(categoria(), "Chave de acesso inválida", s);
    return;
  }
  // The document must be one of the asking company's.
  detail::validar_cnpj_chave(r.cnpj, chave, s);
  if (s.failed()) return nao_existe();

  // A letter is e-mailed, as it is printed, only when the document holds a
  // registered one.
  if (r.carta_correcao && !documento->get_protocolo_carta_correcao()) {
    auto linha = vlog::error(categoria(),
                             text_formatter::format("Documento eletrônico não possui carta de correção {0}", r.chave));
    log::add_chave(linha, r.chave);
    log::add_cnpj(linha, r.cnpj);
    linha << vlog::flush;
    detail::substituir<status::impressao_result_category, 1>(s, r.chave, r.cnpj);
    return;
  }

  using tipo = entity::email::tipo_documento;
  tipo t = tipo::autorizacao;
  if (r.carta_correcao)
    t = tipo::carta_correcao;
  else if (documento->get_tipo_emissao() == velk::erp::v10::fiscal::tipo_emissao::contingencia_fs_da)
    t = tipo::fsda;
  else if (documento->get_modelo() == entity::detail::modelo::nfce)
    t = tipo::nfce;
  e.set_chave(chave);
  e.set_destinatario(r.destinatario);
  e.set_cc(r.cc);
  e.set_cco(r.cco);
  e.set_anexodanfe(r.anexar_danfe);
  e.set_enviado(false);
  e.set_prioridade(9);
  e.set_tipo_documento(t);
  if (!e.salvar(db, s)) {
    auto linha = vlog::error(
        categoria(),
        text_formatter::format("Falha ao salvar e-mail com destinatário: {0}, no banco de dados", r.destinatario));
    linha_email(linha, r);
    log::add_result_stack(linha, s);
    linha << vlog::flush;
  }
}

}  // namespace

void enviar_email(const requisicao::enviar_email& requisicao, stack& s) {
  executar(requisicao, s);
  if (s.failed()) return;
  auto linha = vlog::information(categoria(), "E-mail persistido com sucesso");
  linha_email(linha, requisicao);
  linha << vlog::flush;
}

}  // namespace tovra::app::servico
