#include <string>
#include <unordered_map>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/empresa_result_category.h"
#include "app/servico/status/geral_result_category.h"
#include "servico/empresa/comum.h"
#include "servico/empresa/empresa.h"
#include "velk/core/converter.h"
#include "velk/core/converter_result_category.h"
#include "velk/core/text_formatter.h"
#include "velk/erp/estado.h"
#include "velk/log/logger.h"

namespace tovra::app::servico {

namespace {

using velk::core::v6::text_formatter;
using velk::core::v6::result::stack;
using versao = velk::erp::v10::erfb::nfe::versao;
using ambiente = velk::erp::v10::erfb::ambiente;
using tipo_emissao = velk::erp::v10::fiscal::tipo_emissao;

// The log texts of rows B, C and D of one operation.
struct textos_operacao {
  detail::textos_carga carga;
  const char* falha_salvar;
};

// How often a change is decided anew when another one stored the layout
// version it read in the meantime.
constexpr int tentativas = 3;

// Loads the company, lets `alterar` change the record (false: it refused,
// its failure on the stack) and saves it: the save writes only what
// `alterar` set. A save refused because another change stored the layout
// version this one read (company code 1) starts again from the load, so the
// change is decided from what is stored; after `tentativas` of them, or on
// any other failure, the failure is logged with the stack and stays there.
template <class Alterar>
velk::core::v6::optional<repository::entity::empresa> alterar_empresa(const detail::categoria_log& c,
                                                                      const textos_operacao& t,
                                                                      const velk::erp::v10::cnpj& cnpj, stack& s,
                                                                      Alterar&& alterar) {
  for (int tentativa = 1;; ++tentativa) {
    auto carga = detail::carregar_empresa(c, t.carga, cnpj, s);
    if (!carga.empresa) return {};
    if (!alterar(*carga.empresa, s)) return {};
    if (carga.empresa->salvar(*carga.db, s)) return carga.empresa;
    const bool outra_alteracao = s.get_category() == status::empresa_result_category::instance() && s.get_value() == 1;
    if (outra_alteracao && tentativa < tentativas) {
      s.reset();
      continue;
    }
    log::error_stack_chave_cnpj(c, text_formatter::format(t.falha_salvar, cnpj.to_string()), s, "", cnpj);
    return {};
  }
}

// The text of a layout version; on failure the converter's item with
// general code 12 ("versao") on top and the error line.
bool texto_versao(const detail::categoria_log& c, versao v, const char* linha, const velk::erp::v10::cnpj& cnpj,
                  std::string& texto, stack& s) {
  const int estado = velk::core::v6::make_text(v, texto);
  if (estado == velk::core::v6::converter_ok) return true;
  velk::core::v6::converter_result_category::push_status(s, estado);
  velk::core::v6::result::push<status::geral_result_category, 12>(s, std::string_view("versao"));
  detail::erro_cnpj(c, linha, cnpj);
  return false;
}

bool versao_armazenavel(versao v) { return v == versao::v3_10 || v == versao::v4_00; }

}  // namespace

void alterar_configuracoes_gerais(const requisicao::alterar_configuracoes_gerais& r, stack& s) {
  const auto& c = log::categoria::servico_alterarconfiguracoesgerais;
  const textos_operacao t{
      {"Falha ao carregar dados da empresa {0} do banco de dados", "Empresa {0} não possui cadastro no servidor."},
      "Falha ao salvar empresa {0} no banco de dados"};
  versao antiga = versao::v4_00;
  std::string texto_antiga;
  std::string texto_nova;
  const auto salva = alterar_empresa(c, t, r.cnpj, s, [&](repository::entity::empresa& e, stack& s) {
    antiga = e.get_versao_documento();
    e.set_fuso_horario(r.fuso);
    if (!texto_versao(c, antiga, "Campo atual da versão está com valor inválido", r.cnpj, texto_antiga, s))
      return false;
    if (!texto_versao(c, r.versao_documento, "Novo valor da versão está inválido", r.cnpj, texto_nova, s)) return false;

    // A layout is never taken back from 4.00 to 3.10.
    if (!versao_armazenavel(r.versao_documento) || (r.versao_documento == versao::v3_10 && antiga == versao::v4_00)) {
      auto linha = velk::log::v6::warning(c, "Não é possível alterar a versão do layout de {0} para {1} da empresa {2}",
                                          texto_antiga, texto_nova, r.cnpj.to_string());
      log::add_cnpj(linha, r.cnpj);
      linha << velk::log::v6::flush;
    } else {
      e.set_versao_documento(r.versao_documento);
    }
    return true;
  });
  if (!salva) return;
  if (salva->get_versao_documento() != antiga) {
    auto linha = velk::log::v6::information(c, "A versão do layout da NFe da empresa {0} foi alterada de {1} para {2}",
                                            r.cnpj.to_string(), texto_antiga, texto_nova);
    log::add_cnpj(linha, r.cnpj);
    linha << velk::log::v6::flush;
  }
}

void alterar_informacoes_empresa(const requisicao::alterar_informacoes_empresa& r, stack& s) {
  const auto& c = log::categoria::servico_alterarinformacoesempresa;
  const textos_operacao t{
      {"Falha ao carregar informações da empresa {0} do banco de dados", "Empresa {0} não possui cadastro."},
      "Falha ao salvar a empresa {0} no bando de dados"};
  const auto salva = alterar_empresa(c, t, r.cnpj, s, [&](repository::entity::empresa& e, stack& s) {
    e.set_email(velk::core::v6::optional<QString>(r.email));
    e.set_razao_social(r.razao_social);
    if (r.uf.has_value()) {
      const QByteArray uf = r.uf->toUtf8();
      velk::erp::v10::estado estado{};
      const int status = velk::core::v6::from_text(estado, std::string_view(uf.constData(), uf.size()));
      if (status == velk::core::v6::converter_ok) {
        e.set_uf(*r.uf);
      } else {
        // A state that is not one keeps the stored one; it is no failure.
        stack recusa;
        velk::core::v6::converter_result_category::push_status(recusa, status);
        s = std::move(recusa);
        auto linha = velk::log::v6::warning(c, "UF com valor inválido, mantendo valor anterior");
        log::add_cnpj(linha, r.cnpj);
        log::add_argument(linha, "uf", *r.uf);
        linha << velk::log::v6::flush;
        s.reset();
      }
    }
    return true;
  });
  if (!salva) return;
  detail::informar_cnpj(
      c, text_formatter::format("Informações da empresa {0} foram alteradas com sucesso", r.cnpj.to_string()), r.cnpj);
}

void alterar_modo_emissao(const requisicao::alterar_modo_emissao& r, stack& s) {
  const auto& c = log::categoria::servico_alterarmodoemissao;
  const textos_operacao t{
      {"Falha ao obter dados da empresa {0} no servidor.", "Empresa {0} não cadastrada no servidor"},
      "Falha ao salvar empresa {0} no banco de dados"};
  const auto salva = alterar_empresa(c, t, r.cnpj, s, [&](repository::entity::empresa& e, stack& s) {
    // The off-line contingency has no stored code: refused before the save.
    const auto valor = static_cast<std::int32_t>(r.tipo_emissao);
    if (valor < static_cast<std::int32_t>(tipo_emissao::normal) ||
        valor >= static_cast<std::int32_t>(tipo_emissao::contingencia_offline)) {
      const std::unordered_map<std::string, std::string> argumentos{
          {"nome_argumento", "tipo_emissao"},
          {"descricao_argumento", "Modo de emissão sem código de armazenamento (contingência off-line)"}};
      detail::substituir<status::geral_result_category, 8>(s, argumentos);
      detail::erro_cnpj(c,
                        text_formatter::format("Modo de emissão {0} não pode ser armazenado para a empresa {1}", valor,
                                               r.cnpj.to_string()),
                        r.cnpj);
      return false;
    }
    e.set_modo_emissao(r.tipo_emissao);
    return true;
  });
  if (!salva) return;
  detail::informar_cnpj(
      c, text_formatter::format("Modo de emissão da empresa {0} foi alterado com sucesso", r.cnpj.to_string()), r.cnpj);
}

void mudar_ambiente(const requisicao::mudar_ambiente& r, stack& s) {
  const auto& c = log::categoria::servico_mudarambiente;
  const textos_operacao t{
      {"Falha ao carregar dados da empresa {0} do banco de dados", "A empresa {0} não está cadastrada no servidor"},
      "Falha ao salvar empresa {0} no banco de dados"};
  const auto salva = alterar_empresa(c, t, r.cnpj, s, [&](repository::entity::empresa& e, stack&) {
    if (r.ambiente == ambiente::homologacao || r.ambiente == ambiente::producao) e.set_ambiente(r.ambiente);
    return true;
  });
  if (!salva) return;
  std::string texto;
  velk::core::v6::to_text(salva->get_ambiente(), texto);
  auto linha = velk::log::v6::information(c, "Ambiente da empresa {0} alterado para {1}", r.cnpj.to_string(), texto);
  log::add_cnpj(linha, r.cnpj);
  linha.add_argument("ambiente", texto);
  linha << velk::log::v6::flush;
}

}  // namespace tovra::app::servico
