#include "kanten/processo/xml/xml.h"

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/status/geral_result_category.h"
#include "app/util/utf8.h"
#include "kanten/processo/detail.h"
#include "kanten/processo/xml/envio_arquivo.h"
#include "servico/relato.h"
#include "servico/xml/xml.h"
#include "velk/core/text_formatter.h"
#include "velk/log/logger.h"

namespace tovra::app::kanten::processo {

namespace nk = network::kanten;
using velk::core::v6::byte_array;
using velk::core::v6::result::stack;

namespace {

byte_array como_bytes(const std::vector<std::uint8_t>& v) { return byte_array(v); }

// The filtered XML; a filter fault is logged and the filtered bytes go on.
template <class Log>
byte_array filtrar(const std::vector<std::uint8_t>& xml, stack& filtro, Log&& registrar) {
  auto saida = util::filtrar_utf8(como_bytes(xml), filtro);
  if (filtro.failed()) {
    registrar(filtro);
    filtro.reset();
  }
  return saida;
}

}  // namespace

void download_xml::executar(const nk::request::download_xml& r) {
  servico::requisicao::download_xml registro;
  registro.cnpj = r.cnpj;
  if (r.data_inicial) registro.data_inicial = *r.data_inicial;
  if (r.data_final) registro.data_final = *r.data_final;
  if (r.tipo_data) {
    if (*r.tipo_data > 4) {
      // The reader takes 0 to 4 only; a value from outside never ends the
      // server, so this is answered as an internal failure.
      velk::log::v6::critical(
          log::categoria::kanten_processo_downloadxml,
          "Tentativa de converter o tipo da data do filtro do kanten para o tovra::app::servico::tipo_data_filtro")
          << velk::log::v6::flush;
      responder_erro_interno("Tipo de data do filtro inválido");
      return;
    }
    registro.tipo_data_filtro = static_cast<servico::tipo_data_filtro>(*r.tipo_data);
  }
  registro.numero_inicial = r.numero_inicial;
  registro.numero_final = r.numero_final;
  registro.serie_inicial = r.serie_inicial;
  registro.serie_final = r.serie_final;
  registro.situacoes = r.situacoes;
  registro.modelo = static_cast<velk::erp::v10::erfb::modelo>(r.modelo);
  registro.formato = static_cast<velk::archive::v6::format>(r.tipo_compactacao);
  // GNU tar archives leave compressed with gzip; zip compresses itself.
  if (registro.formato == velk::archive::v6::format::gnutar)
    registro.filtros.push_back(velk::archive::v6::filter::gzip);

  // The answer's length goes before its bytes, so the archive is written
  // whole into its file first; a client that leaves meanwhile ends the work.
  stack s;
  const auto& conexao = conexao_;
  const auto resultado = servico::download_xml(registro, s, [&conexao] { return conexao->cliente_presente(); });
  if (s.failed()) {
    responder(servico::mensagem_ao_cliente(s), s);
    return;
  }
  auto arquivo =
      detail::abrir_arquivo_download(velk::io::v6::path(resultado.caminho_arquivo), detail::maior_arquivo_download);
  if (!arquivo) {
    responder_erro_interno(arquivo.get_error().get_message());
    return;
  }
  ++detail::respostas_postadas();
  auto postado = detail::enviar_arquivo_download(conexao_, std::move(arquivo.value()), &detail::concluir_envio);
  if (!postado) {
    velk::log::v6::debug(log::categoria::kanten_processo_downloadxml, "Erro ao adicionar operação de envio ao cliente.")
            .add_argument("error_description", postado.get_error().get_message())
        << velk::log::v6::flush;
  }
}

void download_xml::responder_erro_interno(const std::string& mensagem) {
  stack interno;
  velk::core::v6::result::push<app::status::geral_result_category, 1>(interno, std::string_view("download_xml"),
                                                                      std::string_view(mensagem));
  responder(mensagem, interno);
}

void download_xml::responder(const std::string& mensagem, const stack& s) {
  detail::responder_resultado(conexao_, detail::registro_de_status<nk::response::download_xml>(4, mensagem), s, {});
}

void importar_xml::executar(const nk::request::importar_xml& r) {
  const auto& categoria = log::categoria::kanten_processo_importarxml;
  stack filtro;
  servico::requisicao::importar_xml registro;
  registro.documentos.reserve(r.documento_eletronico_importado.size());
  for (const auto& d : r.documento_eletronico_importado) {
    const std::string chave = d.chave.toStdString();
    auto autorizacao = filtrar(d.xml_autorizacao, filtro, [&](const stack& p) {
      log::warning_stack_chave(categoria, "Erro ao filtrar encoding UTF-8 XML de autorização", p, chave);
    });
    velk::core::v6::optional<byte_array> cancelamento;
    if (!d.xml_cancelamento.empty()) {
      cancelamento = filtrar(d.xml_cancelamento, filtro, [&](const stack& p) {
        log::warning_stack_chave(categoria, "Erro ao filtrar encoding UTF-8 XML de cancelamento", p, chave);
      });
    }
    registro.documentos.emplace_back(d.cnpj, d.chave, d.modelo, d.serie, d.numero, d.data_emissao, d.hora_emissao,
                                     d.tipo_emissao, d.codigo_numerico, d.denegada, std::move(autorizacao),
                                     std::move(cancelamento));
  }
  registro.inutilizacoes.reserve(r.inutilizacao_importado.size());
  for (const auto& i : r.inutilizacao_importado) {
    auto xml = filtrar(i.xml, filtro, [&](const stack& p) {
      log::warning_stack(categoria, "Erro ao filtrar encoding UTF-8 XML de inutilização", p);
    });
    registro.inutilizacoes.emplace_back(i.cnpj, std::move(xml));
  }

  const auto resultado = servico::importar_xml(registro);
  nk::response::importar_xml resposta;
  for (const auto& e : resultado.erros_importacao_documento)
    resposta.erros_importacao_documento.push_back({e.get_chave(), e.get_mensagem()});
  for (const auto& e : resultado.erros_importacao_inutilizacao)
    resposta.erros_importacao_inutilizacao.push_back({e.get_chave(), e.get_mensagem()});
  detail::responder_resultado(conexao_, resposta, stack(), {});
}

void recuperar_xml::executar(const nk::request::recuperar_xml& r) {
  servico::requisicao::recuperar_xml registro{r.chave, r.cnpj};
  stack s;
  const auto resultado = servico::recuperar_xml(registro, s);
  if (s.failed()) {
    detail::responder_resultado(
        conexao_, detail::registro_de_status<nk::response::recuperar_xml>(2, detail::obter_texto_falha(s)), s, {});
    return;
  }
  // A stored situation outside the protocol's table is answered as a
  // failure instead of ending the server.
  const auto situacao = obter_enum_situacao_kanten(static_cast<std::uint32_t>(resultado.situacao), s);
  if (!situacao) {
    detail::responder_resultado(
        conexao_, detail::registro_de_status<nk::response::recuperar_xml>(2, detail::obter_texto_falha(s)), s, {});
    return;
  }
  nk::response::recuperar_xml_dados resposta;
  resposta.chave = r.chave;
  resposta.situacao = *situacao;
  resposta.xml = resultado.xml_autorizacao;
  detail::responder_resultado(conexao_, resposta, stack(), {});
}

}  // namespace tovra::app::kanten::processo
