// The entries of the authorisation: a document as XML, as data, or as the
// server stored it.
#include <QString>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/detail/documento.h"
#include "app/servico/status/autorizacao_result_category.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/chamada_result_category.h"
#include "app/status/geral_result_category.h"
#include "repository/entity/detail/precedencia.h"
#include "servico/autorizacao/autorizacao.h"
#include "servico/autorizacao/detail.h"
#include "velk/core/converter_result_category.h"
#include "velk/core/stopwatch.h"
#include "velk/core/text_formatter.h"
#include "velk/erp/erfb/nfe/sefaz_data/namespaces.h"

namespace tovra::app::servico {

namespace {

const auto& categoria = tovra::app::log::categoria::servico_autorizacao;
using velk::core::v6::text_formatter;
using velk::core::v6::result::push;
using stack = velk::core::v6::result::stack;
namespace erfb = velk::erp::v10::erfb;
using detail::documento_fiscal;
using detail::substituir;

void erro_cnpj(std::string_view mensagem, const velk::erp::v10::cnpj& cnpj) {
  auto linha = velk::log::v6::error(categoria, mensagem);
  tovra::app::log::add_cnpj(linha, cnpj);
  linha << velk::log::v6::flush;
}

bool validar_chave(const velk::erp::v10::cnpj& cnpj, const erfb::chave_acesso& chave, std::string_view texto,
                   stack& s) {
  detail::validar_cnpj_chave(cnpj, chave, s);
  if (!s.failed()) return true;
  tovra::app::log::error_stack_chave_cnpj(categoria, "O CNPJ da empresa é inconsistente com o CNPJ da chave de acesso",
                                          s, texto, cnpj);
  return false;
}

}  // namespace

namespace detail {

velk::core::v6::optional<empresa> carregar_empresa_autorizacao(const velk::erp::v10::cnpj& cnpj, conexoes& c,
                                                               stack& s) {
  auto* conexao_db = conectar(base_dados::principal, c, {}, &cnpj, s);
  if (conexao_db == nullptr) return {};
  auto& db = *conexao_db;
  auto e = empresa::obter_por_cnpj(db, cnpj, s);
  if (s.failed()) {
    tovra::app::log::error_stack_chave_cnpj(
        categoria,
        text_formatter::format("Falha ao carregar informações da empresa {0} do banco de dados", cnpj.to_string()), s,
        {}, cnpj);
    return {};
  }
  if (!e.has_value()) {
    substituir<status::geral_result_category, 1>(s, cnpj);
    erro_cnpj(text_formatter::format("Empresa {0} não possui cadastro no servidor", cnpj.to_string()), cnpj);
    return {};
  }
  return e;
}

void log_resultado_autorizacao(std::string_view chave, const velk::erp::v10::cnpj& cnpj,
                               const resposta::autorizacao& resposta, std::int64_t tempo_total) {
  std::string mostrada;
  std::string campo;
  if (resposta.chave.has_value()) {
    mostrada = campo = texto_chave(resposta.chave.value());
  } else if (chave.empty()) {
    mostrada = campo = "(sem chave de acesso na requisição)";
  } else {
    campo = std::string(chave);
    mostrada = campo + "(req)";
  }
  auto linha = velk::log::v6::information(categoria, "Nota {0}: {1} - {2}", mostrada,
                                          std::to_string(resposta.codigo_status), resposta.motivo);
  linha.add_argument("chave", campo);
  tovra::app::log::add_cnpj(linha, cnpj);
  linha.add_argument("tempo_total", std::to_string(tempo_total));
  if (resposta.tempo_resposta.has_value())
    linha.add_argument("tempo_resposta", std::to_string(resposta.tempo_resposta.value()));
  linha << velk::log::v6::flush;
}

// An authorised answer carries its nfeProc. One told from a row another
// operation stored, whose XML was still not written after the wait, is
// not a success: the client asks again once it is there. What was asked
// with the authorisation (print, e-mail) is registered already.
bool xml_distribuicao_respondido(const resposta::autorizacao& r, const std::string& chave,
                                 const velk::erp::v10::cnpj& cnpj, stack& s) {
  if (r.situacao != static_cast<std::uint32_t>(documento_eletronico::situacao::autorizado) ||
      !r.xml_distribuicao.empty())
    return true;
  substituir<status::autorizacao_result_category, 18>(s, std::string_view(chave));
  tovra::app::log::error_stack_chave_cnpj(categoria, "Nota autorizada sem o XML de distribuição gravado", s, chave,
                                          cnpj);
  return false;
}

}  // namespace detail

resposta::autorizacao autorizar_xml(const requisicao::autorizar_xml& requisicao, stack& s) {
  velk::core::v6::stopwatch cronometro;
  const std::string chave = detail::texto_chave(requisicao.chave);
  auto falhar = [&]() {
    // A bound's refusals are told by the bound's own summary line.
    if (tovra::app::status::recusa_por_limite(s)) return resposta::autorizacao{};
    auto linha = velk::log::v6::error(categoria, "Falha ao autorizar um documento por xml");
    tovra::app::log::add_chave(linha, chave);
    tovra::app::log::add_cnpj(linha, requisicao.cnpj);
    linha << velk::log::v6::flush;
    return resposta::autorizacao{};
  };

  if (!validar_chave(requisicao.cnpj, requisicao.chave, chave, s)) return falhar();

  // A bare infNFe root is wrapped in an NFe of the layout's namespace by the
  // reading itself, which copies the request's tree once.
  auto documento = documento_fiscal::from_xml(requisicao.xml, s);
  if (s.failed()) {
    tovra::app::log::error_stack_chave_cnpj(categoria, "Erro ao construir documento fiscal a partir do XML", s, chave,
                                            requisicao.cnpj);
    push<status::autorizacao_result_category, 1>(s);
    return falhar();
  }
  // The key the client named is the document's: the row is registered and
  // the answer given under the XML's key, never another one.
  if (documento.get_chave_acesso() != requisicao.chave) {
    const std::string do_xml = detail::texto_chave(documento.get_chave_acesso());
    substituir<status::autorizacao_result_category, 13>(s, std::string_view(chave), std::string_view(do_xml));
    auto linha = velk::log::v6::error(categoria, "A chave de acesso {0} da requisição difere da chave {1} do XML",
                                      chave, do_xml);
    tovra::app::log::add_chave(linha, chave);
    tovra::app::log::add_cnpj(linha, requisicao.cnpj);
    linha << velk::log::v6::flush;
    return falhar();
  }
  if (documento.get_versao() != erfb::nfe::versao::v4_00) {
    substituir<status::autorizacao_result_category, 10>(s);
    std::string versao;
    velk::core::v6::to_text(documento.get_versao(), versao);
    auto linha = velk::log::v6::error(categoria, "Documento {0} possui versão inválida", chave);
    tovra::app::log::add_chave(linha, chave);
    tovra::app::log::add_cnpj(linha, requisicao.cnpj);
    linha.add_argument("versao", versao);
    linha << velk::log::v6::flush;
    return falhar();
  }
  // The endpoint's place before the company, the QR code and the signature.
  detail::vaga_envio vaga;
  if (!detail::reservar_autorizacao(documento, requisicao.cnpj, vaga, s)) return falhar();

  detail::conexoes conexoes;
  auto empresa = detail::carregar_empresa_autorizacao(requisicao.cnpj, conexoes, s);
  if (!empresa.has_value()) return falhar();

  if (documento.get_modelo() == erfb::modelo::nfce) {
    const auto versao =
        requisicao.ler_versao_qrcode != nullptr ? requisicao.ler_versao_qrcode() : requisicao.versao_qrcode;
    detail::gerar_dados_qrcode(documento, requisicao.token_id, requisicao.token_csc, versao, empresa.value(), s);
    if (s.failed()) return falhar();
  }

  auto resposta = detail::autorizar_documento_fiscal(empresa.value(), std::move(documento), velk::core::v6::nullopt,
                                                     requisicao.email, false, velk::core::v6::nullopt,
                                                     velk::core::v6::nullopt, conexoes, s);
  if (s.failed()) {
    falhar();
    return resposta;
  }
  if (!detail::xml_distribuicao_respondido(resposta, chave, requisicao.cnpj, s)) return resposta;
  detail::log_resultado_autorizacao(chave, requisicao.cnpj, resposta, cronometro.elapsed_milliseconds());
  return resposta;
}

bool reservar_autorizacao_dados(const requisicao::autorizar& requisicao, lugar_envio& lugar, stack& s) {
  erfb::chave_acesso chave;
  stack verificada;
  velk::core::v6::converter_result_category::push_status(
      verificada, velk::core::v6::from_text(chave, requisicao.nota_fiscal.get_chave_44_digitos()));
  if (!verificada.failed()) detail::validar_cnpj_chave(requisicao.cnpj, chave, verificada);
  if (verificada.failed()) return true;
  return detail::reservar_autorizacao(chave, requisicao.nota_fiscal.get_indicador_ambiente(), requisicao.cnpj, lugar,
                                      s);
}

resposta::autorizacao autorizar(const requisicao::autorizar& requisicao, stack& s) {
  velk::core::v6::stopwatch cronometro;
  const std::string& chave = requisicao.nota_fiscal.get_chave_44_digitos();
  erfb::chave_acesso chave_acesso;
  {
    stack nova;
    velk::core::v6::converter_result_category::push_status(nova, velk::core::v6::from_text(chave_acesso, chave));
    if (nova.failed()) s = std::move(nova);
  }
  if (s.failed()) {
    auto linha = velk::log::v6::error(categoria, "Chave de acesso inválida");
    linha.add_argument("chave_acesso", chave_acesso.get_cnpj().to_string());
    tovra::app::log::add_cnpj(linha, requisicao.cnpj);
    linha << velk::log::v6::flush;
    return {};
  }
  if (!validar_chave(requisicao.cnpj, chave_acesso, chave, s)) return {};
  // The endpoint's place before the company, the document's building, the
  // QR code and the signature; the document's own once it is built.
  detail::vaga_envio vaga;
  if (!detail::reservar_autorizacao(chave_acesso, requisicao.nota_fiscal.get_indicador_ambiente(), requisicao.cnpj,
                                    vaga, s))
    return {};

  detail::conexoes conexoes;
  auto empresa = detail::carregar_empresa_autorizacao(requisicao.cnpj, conexoes, s);
  if (!empresa.has_value()) return {};

  auto documento =
      documento_fiscal::from_nota_fiscal(requisicao.nota_fiscal, empresa.value().get_versao_documento(), s);
  if (s.failed()) {
    tovra::app::log::error_stack_chave_cnpj(categoria, "Erro ao construir documento fiscal", s, {}, requisicao.cnpj);
    return {};
  }
  if (!detail::reservar_autorizacao(documento, requisicao.cnpj, vaga, s)) return {};
  if (documento.get_modelo() == erfb::modelo::nfce) {
    // An NFC-e needs the version of its QR code; the request must say it.
    if (!requisicao.versao_qrcode.has_value()) {
      push<status::geral_result_category, 12>(s, std::string_view("versao_qrcode"));
      tovra::app::log::error_stack_chave_cnpj(categoria, "Versão do QR Code não informada", s, chave, requisicao.cnpj);
      return {};
    }
    detail::gerar_dados_qrcode(documento, requisicao.token_id, requisicao.token_csc, requisicao.versao_qrcode.value(),
                               empresa.value(), s);
    if (s.failed()) return {};
  }

  auto resposta =
      detail::autorizar_documento_fiscal(empresa.value(), std::move(documento), requisicao.impressora, requisicao.email,
                                         false, velk::core::v6::nullopt, velk::core::v6::nullopt, conexoes, s);
  if (s.failed()) return resposta;
  if (!detail::xml_distribuicao_respondido(resposta, chave, requisicao.cnpj, s)) return resposta;
  detail::log_resultado_autorizacao(chave, requisicao.cnpj, resposta, cronometro.elapsed_milliseconds());
  return resposta;
}

namespace detail {

resposta::autorizacao autorizar_documento_registrado(const requisicao::autorizar_documento_registrado& requisicao,
                                                     conexoes& c, stack& s) {
  const std::string chave = texto_chave(requisicao.chave);
  const auto& cnpj = requisicao.cnpj;
  if (!validar_chave(cnpj, requisicao.chave, chave, s)) return {};

  auto* conexao_db = conectar(base_dados::principal, c, chave, &cnpj, s);
  if (conexao_db == nullptr) return {};
  auto& db = *conexao_db;
  auto linha = documento_eletronico::obter_por_chave(db, QString::fromStdString(chave), s);
  if (s.failed()) {
    tovra::app::log::error_stack_chave_cnpj(
        categoria, text_formatter::format("Falha ao carregar dados do documento {0} do banco de dados", chave), s,
        chave, cnpj);
    return {};
  }
  if (!linha.has_value()) {
    substituir<status::geral_result_category, 6>(s, std::string_view(chave));
    auto l = velk::log::v6::error(categoria, "Documento {0} não existe no servidor", chave);
    tovra::app::log::add_cnpj(l, cnpj);
    tovra::app::log::add_chave(l, chave);
    l << velk::log::v6::flush;
    return {};
  }

  // Only a document still in flight is sent again: an outcome stored since
  // the caller read the row is the answer, and nothing is sent. The move to
  // "enviado" before the send is conditioned the same way.
  if (tovra::repository::entity::detail::desfecho_final(linha->get_situacao())) {
    auto empresa = carregar_empresa_autorizacao(cnpj, c, s);
    if (!empresa.has_value()) return {};
    return resposta_guardada(*linha, *empresa, c);
  }

  auto* conexao_xml = conectar(base_dados::xml, c, chave, &cnpj, s);
  if (conexao_xml == nullptr) return {};
  auto& xml = *conexao_xml;
  velk::core::v6::optional<TOVRA::Sql::ByteVector> guardado;
  const documento_eletronico::coluna_xml colunas[] = {
      {.nome = "xml_envio_autorizacao", .destino = &guardado},
      {},
  };
  if (!documento_eletronico::obter_xmls(xml, linha.value(), colunas, s)) {
    tovra::app::log::error_stack_chave_cnpj(categoria, "Falha ao obter XML do banco de dados", s, chave, cnpj);
    return {};
  }
  if (!guardado.has_value()) {
    substituir<status::autorizacao_result_category, 8>(s, std::string_view(chave));
    auto l = velk::log::v6::error(categoria, "XML não existe no servidor");
    tovra::app::log::add_chave(l, chave);
    tovra::app::log::add_cnpj(l, cnpj);
    l << velk::log::v6::flush;
    return {};
  }
  const auto& bytes = guardado.value();
  velk::xml::v6::document documento_xml;
  if (!documento_xml.load(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), s) ||
      s.failed()) {
    tovra::app::log::error_stack_chave_cnpj(categoria, "Erro ao parsear xml do banco", s, chave, cnpj);
    push<status::autorizacao_result_category, 9>(s, std::string_view(chave));
    return {};
  }
  auto documento = documento_fiscal::from_xml(documento_xml, s);
  if (s.failed()) {
    tovra::app::log::error_stack_chave_cnpj(categoria, "Erro ao montar documento fiscal a partir de xml do banco", s,
                                            chave, cnpj);
    return {};
  }
  vaga_envio vaga;
  if (!reservar_autorizacao(documento, cnpj, vaga, s)) return {};
  auto empresa = carregar_empresa_autorizacao(cnpj, c, s);
  if (!empresa.has_value()) return {};
  return autorizar_documento_fiscal(empresa.value(), std::move(documento), velk::core::v6::nullopt,
                                    velk::core::v6::nullopt, true, requisicao.situacao_lida,
                                    requisicao.tentativas_lidas, c, s);
}

}  // namespace detail

resposta::autorizacao autorizar_documento_registrado(const requisicao::autorizar_documento_registrado& requisicao,
                                                     stack& s) {
  velk::core::v6::stopwatch cronometro;
  detail::conexoes conexoes;
  auto resposta = detail::autorizar_documento_registrado(requisicao, conexoes, s);
  if (!s.failed())
    detail::log_resultado_autorizacao(detail::texto_chave(requisicao.chave), requisicao.cnpj, resposta,
                                      cronometro.elapsed_milliseconds());
  return resposta;
}

}  // namespace tovra::app::servico
