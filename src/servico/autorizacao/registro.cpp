// Registration of a document before it is sent: its row and its request XML.
#include <QString>

#include "app/chamada/contexto.h"
#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/autorizacao_result_category.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/geral_result_category.h"
#include "app/util/data_hora.h"
#include "app/util/xml.h"
#include "db/connections.h"
#include "repository/entity/detail/modelo.h"
#include "repository/entity/detail/precedencia.h"
#include "servico/autorizacao/detail.h"
#include "sql/chave_duplicada.h"
#include "velk/core/converter_result_category.h"
#include "velk/core/text_formatter.h"

namespace tovra::app::servico::detail {

namespace {

const auto& categoria = tovra::app::log::categoria::servico_autorizacao;
using velk::core::v6::text_formatter;
using velk::core::v6::result::push;

void erro_chave_cnpj(std::string_view mensagem, std::string_view chave, const empresa& e) {
  auto linha = velk::log::v6::error(categoria, mensagem);
  tovra::app::log::add_cnpj(linha, e.get_cnpj());
  if (!chave.empty()) tovra::app::log::add_chave(linha, chave);
  linha << velk::log::v6::flush;
}

// A key already stored is refused; a concurrent request of the same key
// that stored it first, found by the database's unique key, is refused the
// same way.
std::shared_ptr<documento_eletronico> duplicado(const std::string& chave, const empresa& e, stack& s) {
  substituir<status::geral_result_category, 3>(s, std::string_view(chave));
  erro_chave_cnpj(text_formatter::format("Documento {0} já cadastrado no servidor", chave), chave, e);
  return {};
}

}  // namespace

TOVRA::Sql::Database* conectar(base_dados base, conexoes& c, std::string_view chave, const velk::erp::v10::cnpj* cnpj,
                               stack& s) {
  TOVRA::Sql::Error erro;
  auto*& da_chamada = base == base_dados::principal ? c.principal : c.xml;
  auto& db = tovra::app::database::retomar_conexao(
      base == base_dados::principal ? tovra::app::database::banco::principal : tovra::app::database::banco::xml,
      da_chamada, erro);
  if (!erro.hasError()) {
    da_chamada = &db;
    return &db;
  }
  da_chamada = nullptr;
  substituir<tovra::app::status::geral_result_category, 2>(s, erro);
  const char* mensagem = base == base_dados::principal ? "Falha ao conectar com o banco de dados"
                                                       : "Falha ao conectar com o banco de dados XML";
  if (cnpj != nullptr)
    tovra::app::log::error_sql_chave_cnpj(categoria, mensagem, erro, chave, *cnpj);
  else
    tovra::app::log::error_sql_chave(categoria, mensagem, erro, chave);
  return nullptr;
}

bool salvar_coluna_xml(TOVRA::Sql::Database& xml, const documento_eletronico& documento, const char* coluna,
                       const velk::core::v6::byte_array& bytes, stack& s) {
  const auto vista = bytes.to_string_view();
  const TOVRA::Sql::ByteVector conteudo(vista.begin(), vista.end());
  const documento_eletronico::coluna_xml colunas[] = {
      {.nome = coluna, .valor = &conteudo, .sobrescrever = true},
      {},
  };
  return documento_eletronico::salvar_xmls(xml, documento, colunas, s);
}

std::string texto_chave(const velk::erp::v10::erfb::chave_acesso& chave) {
  std::string texto;
  velk::core::v6::make_text(chave, texto);
  return texto;
}

std::string texto_chave(const documento_eletronico& documento) { return documento.get_chave().toStdString(); }

std::shared_ptr<documento_eletronico> registrar_documento_autorizacao(const empresa& e,
                                                                      const documento_fiscal& documento,
                                                                      bool ja_registrado,
                                                                      velk::core::v6::optional<std::string>& qrcode,
                                                                      velk::core::v6::optional<std::string>& email,
                                                                      QString& token_pedido, conexoes& c, stack& s) {
  token_pedido.clear();
  qrcode = documento.get_qrcode_value();
  email = documento.get_email_destinatario();

  std::string chave;
  velk::core::v6::converter_result_category::push_status(
      s, velk::core::v6::make_text(documento.get_chave_acesso(), chave));
  if (s.failed()) {
    push<status::geral_result_category, 12>(s, std::string_view("chave_acesso"));
    erro_chave_cnpj("Chave acesso com valor inválido", {}, e);
    return {};
  }
  const QString chave_q = QString::fromStdString(chave);

  const auto cnpj_empresa = e.get_cnpj();
  auto* conexao_db = conectar(base_dados::principal, c, chave, &cnpj_empresa, s);
  if (conexao_db == nullptr) return {};
  auto& db = *conexao_db;

  // The key's stored row; empty with the line written when it cannot be read.
  auto ler_guardado = [&] {
    auto lido = documento_eletronico::obter_por_chave(db, chave_q, s);
    if (s.failed())
      tovra::app::log::error_stack_chave_cnpj(
          categoria, text_formatter::format("Falha ao obter documento {0} do banco de dados", chave), s, chave,
          e.get_cnpj());
    return lido;
  };

  // A new authorisation does not look for the key's row first: its insert
  // below meets a stored row through the unique key.
  std::shared_ptr<documento_eletronico> registro;
  if (ja_registrado) {
    auto existente = ler_guardado();
    if (s.failed()) return {};
    if (!existente.has_value()) {
      substituir<status::geral_result_category, 6>(s, std::string_view(chave));
      erro_chave_cnpj(text_formatter::format("O documento {0} não existe no servidor", chave), chave, e);
      return {};
    }
    registro = std::make_shared<documento_eletronico>(existente.value());
  } else {
    registro = std::make_shared<documento_eletronico>(e, chave_q,
                                                      documento.get_modelo() == velk::erp::v10::erfb::modelo::nfce
                                                          ? tovra::repository::entity::detail::modelo::nfce
                                                          : tovra::repository::entity::detail::modelo::nfe,
                                                      documento.get_serie(), documento.get_numero_nota_fiscal(),
                                                      documento.get_codigo_numerico(), documento.get_tipo_emissao());
  }
  registro->set_data_emissao(tovra::util::converter_para_qdatetime(documento.get_data_hora_emissao()));

  // Written straight from the document's tree, not from a copy of it.
  auto bytes = velk::xml::v6::save(documento.get_xml(), s);
  if (s.failed()) {
    tovra::app::log::error_stack_chave_cnpj(categoria, "Falha ao construir XML de requisição", s, chave, e.get_cnpj());
    push<status::autorizacao_result_category, 5>(s);
    return {};
  }
  bytes = tovra::util::remover_declaracao_xml(bytes);

  auto* conexao_xml = conectar(base_dados::xml, c, chave, &cnpj_empresa, s);
  if (conexao_xml == nullptr) return {};
  auto falha_xml = [&] {
    tovra::app::log::error_stack_chave_cnpj(categoria, "Falha ao salvar XML de requisição no banco de dados XML", s,
                                            chave, e.get_cnpj());
    return std::shared_ptr<documento_eletronico>();
  };

  if (ja_registrado) {
    // A row that holds a final outcome by now keeps the request its outcome
    // was given for; its move back in flight is refused as well.
    if (tovra::repository::entity::detail::desfecho_final(registro->get_situacao())) return registro;
    if (!salvar_coluna_xml(*conexao_xml, *registro, "xml_envio_autorizacao", bytes, s)) return falha_xml();
    return registro;
  }

  // What the key's request column holds before the row goes in: nothing,
  // or what a registration whose row is gone left behind.
  velk::core::v6::optional<TOVRA::Sql::ByteVector> deixado;
  const documento_eletronico::coluna_xml leitura[] = {{.nome = "xml_envio_autorizacao", .destino = &deixado}, {}};
  if (!documento_eletronico::obter_xmls(*conexao_xml, *registro, leitura, s)) return falha_xml();

  // The row goes in before the request XML, and the request is written
  // only over what the key held before the row: of two new authorisations
  // of one key the one whose write lands sends, and the stored request is
  // the one sent. A row left registered without its request (the server
  // ended, or the XML database was away, between the two writes) is taken
  // over the same way by the next new authorisation of the key.
  bool inserido = true;
  registro->set_situacao(documento_eletronico::situacao::registrado);
  if (!registro->salvar(db, s)) {
    if (!tovra::sql::chave_duplicada(s)) {
      tovra::app::log::error_stack_chave_cnpj(
          categoria, text_formatter::format("Falha ao salvar documento {0} no banco de dados", chave), s, chave,
          e.get_cnpj());
      return {};
    }
    auto guardado = ler_guardado();
    if (s.failed()) return {};
    if (!guardado.has_value() || guardado->get_situacao() != documento_eletronico::situacao::registrado)
      return duplicado(chave, e, s);
    const QDateTime emissao = registro->get_data_emissao();
    registro = std::make_shared<documento_eletronico>(std::move(*guardado));
    registro->set_data_emissao(emissao);
    deixado.reset();
    inserido = false;
  }

  const auto vista = bytes.to_string_view();
  const TOVRA::Sql::ByteVector conteudo(vista.begin(), vista.end());
  bool escrito = false;
  if (!documento_eletronico::trocar_xml(*conexao_xml, *registro, "xml_envio_autorizacao", conteudo,
                                        deixado.has_value() ? &*deixado : nullptr, escrito, &token_pedido, s)) {
    falha_xml();
    // Nothing was sent: the row just inserted is given back.
    if (inserido) {
      stack propria;
      if (!registro->desfazer_registro(db, propria))
        tovra::app::log::error_stack_chave_cnpj(
            categoria, text_formatter::format("Falha ao salvar documento {0} no banco de dados", chave), propria, chave,
            e.get_cnpj());
    }
    return {};
  }
  // Another new authorisation wrote its request first: it sends.
  if (!escrito) return duplicado(chave, e, s);
  if (!inserido) {
    auto linha = velk::log::v6::warning(
        categoria, text_formatter::format("Documento {0} registrado sem XML de requisição retomado", chave));
    tovra::app::log::add_cnpj(linha, e.get_cnpj());
    tovra::app::log::add_chave(linha, chave);
    linha << velk::log::v6::flush;
  }
  return registro;
}

void retirar_pedido_nao_enviado(const documento_eletronico& documento, const QString& token_pedido, const empresa& e,
                                conexoes& c) {
  using situacao = documento_eletronico::situacao;
  const auto nunca_enviado = [](const documento_eletronico& d) {
    return d.get_situacao() == situacao::registrado && d.get_tentativas_envio() == 0;
  };
  if (token_pedido.isEmpty() || !nunca_enviado(documento)) return;
  const tovra::app::chamada::gravacao_devida devida;
  const std::string chave = texto_chave(documento);
  const auto cnpj = e.get_cnpj();
  stack s;
  auto* principal = conectar(base_dados::principal, c, chave, &cnpj, s);
  auto* xml = principal != nullptr ? conectar(base_dados::xml, c, chave, &cnpj, s) : nullptr;
  // A session that could not be had is logged where it was asked for.
  if (xml == nullptr) return;
  // Only while the row is still never sent and its request still this
  // registration's write: another operation that wrote the request since
  // (a resolution writes the bytes it read, the same bytes) keeps it.
  const auto lido = documento_eletronico::obter_por_chave(*principal, documento.get_chave(), s);
  if (s.failed()) {
    tovra::app::log::error_stack_chave_cnpj(
        categoria, text_formatter::format("Falha ao obter documento {0} do banco de dados", chave), s, chave, cnpj);
    return;
  }
  bool retirado = false;
  if (lido.has_value() && nunca_enviado(*lido) &&
      !documento_eletronico::retirar_xml(*xml, documento, "xml_envio_autorizacao", "xml_resposta_autorizacao",
                                         token_pedido, retirado, s))
    tovra::app::log::error_stack_chave_cnpj(categoria, "Falha ao salvar XML de requisição no banco de dados XML", s,
                                            chave, cnpj);
}

}  // namespace tovra::app::servico::detail
