// The place of an authorisation at its endpoint, taken before the costly
// work the call would do for nothing if its endpoint refused it: the reading
// of the document, the company's load, the QR code, the signature.
#include <optional>
#include <string>

#include "app/configuracoes.h"
#include "app/log/categorias.h"
#include "servico/autorizacao/autorizacao.h"
#include "servico/autorizacao/detail.h"
#include "velk/erp/erfb/nfe/sefaz_data/namespaces.h"
#include "velk/erp/fiscal/codigo_nfe.h"
#include "velk/xml/leitura.h"

namespace tovra::app::servico {

namespace {

const auto& categoria = tovra::app::log::categoria::servico_autorizacao;
namespace erfb = velk::erp::v10::erfb;
using velk::erp::v10::fiscal::tipo_emissao;
using stack = velk::core::v6::result::stack;

// The emission type the key's digit names; none for a digit of no type.
std::optional<tipo_emissao> tipo_da_chave(const erfb::chave_acesso& chave) {
  const char codigo = static_cast<char>('0' + chave.get_tipo_emissao());
  tipo_emissao tipo{};
  if (!velk::erp::v10::fiscal::from_codigo_nfe(std::string_view(&codigo, 1), tipo)) return std::nullopt;
  return tipo;
}

// The place at the endpoint of a document of `chave` in `ambiente`; none for
// an FS-DA document, which is not sent now, nor for a key of no emission type.
bool reservar_no_endpoint(const erfb::chave_acesso& chave, erfb::ambiente ambiente, erfb::nfe::versao versao,
                          const velk::erp::v10::cnpj& cnpj, detail::vaga_envio& vaga, stack& s) {
  const auto tipo = tipo_da_chave(chave);
  if (!tipo || *tipo == tipo_emissao::contingencia_fs_da) return true;
  const auto servidor = tovra::app::tipo_emissao_to_servidor_emissao(static_cast<int>(*tipo));
  const tovra::app::chamada::endpoint destino{chave.get_estado(), chave.get_modelo(), ambiente, servidor};
  if (vaga && vaga->destino() == destino) return true;
  detail::vaga_envio propria;
  if (!detail::reservar_envio(propria, categoria, detail::texto_chave(chave), cnpj, servidor, chave.get_estado(),
                              chave.get_modelo(), tovra::configuration::tipo_servico::autorizacao, versao, ambiente, s))
    return false;
  // A place taken before at another endpoint goes: the document's is the one.
  vaga.reset();
  if (propria) vaga.emplace(std::move(*propria));
  return true;
}

// What the beginning of an NF-e's text tells of its endpoint: the key of its
// infNFe (the root, or the child of an NFe root of the layout's namespace)
// and the environment of its ide, read as the whole reading would find them.
struct inicio_nfe {
  std::optional<erfb::chave_acesso> chave;
  std::optional<erfb::ambiente> ambiente;
};

inicio_nfe ler_inicio_nfe(std::string_view xml) {
  inicio_nfe lido;
  std::size_t nivel_inf = 0;
  bool em_ide = false, em_tp_amb = false;
  std::string tp_amb;
  auto visitar = [&](const velk::xml::v6::marco& m) {
    using tipo = velk::xml::v6::marco::tipo;
    const std::size_t nivel = m.get_profundidade();
    if (m.get_tipo() == tipo::inicio) {
      if (nivel_inf == 0) {
        const bool raiz_nfe = nivel == 1 && m.get_nome() == "NFe" && m.get_namespace_uri() == erfb::nfe::namespace_nfe;
        if (raiz_nfe) return true;
        if (m.get_nome() != "infNFe") return false;
        nivel_inf = nivel;
        const auto id = m.atributo("Id");
        if (!id || id->size() != 47 || id->compare(0, 3, "NFe") != 0) return false;
        auto chave = erfb::chave_acesso::from_string(std::string_view(*id).substr(3));
        if (!chave) return false;
        lido.chave = chave.value();
        return true;
      }
      // The first ide's first tpAmb, as the whole reading finds them.
      if (nivel == nivel_inf + 1 && m.get_nome() == "ide") em_ide = true;
      if (em_ide && nivel == nivel_inf + 2 && m.get_nome() == "tpAmb") em_tp_amb = true;
      return true;
    }
    if (m.get_tipo() == tipo::texto) {
      if (em_tp_amb && nivel == nivel_inf + 2) tp_amb += m.get_texto();
      return tp_amb.size() <= 1;
    }
    if (em_tp_amb && nivel == nivel_inf + 2) {
      if (tp_amb == "1" || tp_amb == "2")
        lido.ambiente = tp_amb == "1" ? erfb::ambiente::producao : erfb::ambiente::homologacao;
      return false;
    }
    // The ide ended without its tpAmb, or the infNFe without an ide.
    return !(nivel <= nivel_inf + 1);
  };
  stack ignorada;
  velk::xml::v6::ler(xml, visitar, ignorada);
  return lido;
}

}  // namespace

bool reservar_autorizacao_xml(std::string_view xml, const velk::erp::v10::cnpj& cnpj, lugar_envio& lugar, stack& s) {
  const auto inicio = ler_inicio_nfe(xml);
  if (!inicio.chave || !inicio.ambiente) return true;
  return reservar_no_endpoint(*inicio.chave, *inicio.ambiente, erfb::nfe::versao::v4_00, cnpj, lugar, s);
}

namespace detail {

bool reservar_autorizacao(const documento_fiscal& documento, const velk::erp::v10::cnpj& cnpj, vaga_envio& vaga,
                          stack& s) {
  if (!cliente_presente(categoria, texto_chave(documento.get_chave_acesso()), cnpj, s)) return false;
  return reservar_no_endpoint(documento.get_chave_acesso(), documento.get_ambiente(), documento.get_versao(), cnpj,
                              vaga, s);
}

bool reservar_autorizacao(const erfb::chave_acesso& chave,
                          velk::erp::v10::fiscal::nota_fiscal::indicador_ambiente ambiente,
                          const velk::erp::v10::cnpj& cnpj, vaga_envio& vaga, stack& s) {
  const auto do_layout = ambiente == velk::erp::v10::fiscal::nota_fiscal::indicador_ambiente::producao
                             ? erfb::ambiente::producao
                             : erfb::ambiente::homologacao;
  return reservar_no_endpoint(chave, do_layout, erfb::nfe::versao::v4_00, cnpj, vaga, s);
}

}  // namespace detail

}  // namespace tovra::app::servico
