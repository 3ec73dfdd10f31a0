// One item of a fiscal document with its groups: import declarations, IPI,
// PIS/COFINS, interstate ICMS, fuel, export, traceability, specific goods,
// presumed credit and IBS/CBS.

#include <string_view>
#include <utility>

#include "app/log/categorias.h"
#include "kanten/codec/campos.h"
#include "kanten/codec/fiscal_codec.h"
#include "velk/core/converter.h"
#include "velk/core/converter_result_category.h"
#include "velk/core/result.h"
#include "velk/erp/fiscal/produto.h"
#include "velk/log/logger.h"

namespace tovra::network::kanten::detail {

namespace campos {

namespace f = velk::erp::v10::fiscal;
namespace vlog = velk::log::v6;

const vlog::category& categoria() { return tovra::app::log::categoria::kanten_detail_messagedeserializer; }

// One byte on the wire, a 16-bit field in the model.
struct u8_em_u16 {
  using valor = std::uint16_t;
  static void ler(leitor& io, valor& v) {
    std::uint8_t byte = 0;
    io.d.read_u8(byte);
    if (io.ok()) v = byte;
  }
  static void escrever(escritor& io, valor v) {
    io.s.write_u8(static_cast<std::uint8_t>(v));
    if (v > 0xFF) io.s.marcar_nao_codificavel();
  }
};

// A decimal on the wire, an optional in the model that reading always fills.
struct dec_engajado {
  using valor = optional<decimal>;
  static void ler(leitor& io, valor& v) {
    decimal d;
    io.d.read_decimal(d);
    v.emplace(d);
  }
  static void escrever(escritor& io, const valor& v) { io.s.write_decimal(v ? *v : decimal()); }
};

// Lists with the maxima of their groups in the official schema.
using lista_adicoes = lista<grupo<f::adicao>, 999>;                                            // adi
using lista_indicador_origem_combustivel = lista<grupo<f::indicador_origem_combustivel>, 30>;  // origComb
using lista_declaracao_importacao = lista<grupo<f::declaracao_importacao>, 100>;               // DI
using lista_grupo_exportacao = lista<grupo<f::grupo_exportacao>, 500>;                         // detExport
using lista_rastreabilidade = lista<grupo<f::informacoes_rastreabilidade>, 500>;               // rastro
using lista_grupo_credito_presumido = lista<grupo<f::grupo_credito_presumido>, 4>;             // gCred

template <>
struct descricao<f::adicao> {
  using tipo = f::adicao;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(u16, numero_adicao);
    KANTEN_CAMPO(u16, numero_sequencial_da_adicao);
    KANTEN_CAMPO(texto, codigo_fabricante_estrangeiro);
    KANTEN_CAMPO(opt_dec, valor_desconto);
    if (io.p() >= 24) {
      KANTEN_CAMPO(opt_texto, ato_concessorio_drawback);
    } else if (io.p() >= 22) {
      KANTEN_CAMPO(opcional<numero_como_texto>, ato_concessorio_drawback);
    }
  }
};

// The importer of the older layout: an optional CNPJ text.
struct importador_texto {
  using valor = optional<f::documento_importador>;
  static void ler(leitor& io, valor& v) {
    optional<std::string> texto;
    io.d.read_optional_string(texto);
    if (!texto) return;
    velk::erp::v10::cnpj cnpj;
    const int status = velk::core::v6::value_converter<velk::erp::v10::cnpj>::make_value(
        cnpj, texto->data(), static_cast<std::ptrdiff_t>(texto->size()));
    velk::core::v6::result::stack pilha;
    velk::core::v6::converter_result_category::push_status(pilha, status);
    if (pilha.failed()) {
      vlog::warning(categoria(), "Não foi possível converter o CNPJ do importador")
              .add_argument("message", std::string_view(pilha.get_message()))
              .add_argument("cnpj", *texto)
          << vlog::flush;
      io.d.marcar_invalido();
      return;
    }
    v.emplace(std::in_place_index<0>, cnpj);
  }
  static void escrever(escritor& io, const valor& v) {
    io.s.write_presenca(v.has_value());
    if (!v) return;
    if (const auto* cnpj = velk::core::v6::get_if<velk::erp::v10::cnpj>(&*v)) {
      io.s.write_cnpj(*cnpj);
    } else {
      // A CPF importer has no form before index 28.
      io.s.write_string({});
      io.s.marcar_nao_codificavel();
    }
  }
};

template <>
struct descricao<f::declaracao_importacao> {
  using tipo = f::declaracao_importacao;
  using via = enum_seq<tipo::via_transporte, 13>;
  using intermedio = enum_seq<tipo::forma_intermedio_importacao, 3>;
  using importador_numero = opcional<variante<cnpj_num, cpf_num>>;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(texto, numero_documento_importacao);
    KANTEN_CAMPO(data, data_registro);
    KANTEN_CAMPO(texto, local_desembaraco);
    KANTEN_CAMPO(texto, uf_desembaraco);
    KANTEN_CAMPO(data, data_desembaraco);
    KANTEN_CAMPO(via, via_transporte);
    KANTEN_CAMPO(opt_dec, valor_afrmm);
    KANTEN_CAMPO(intermedio, forma_intermedio_importacao);
    if (io.p() <= 27) {
      KANTEN_CAMPO(importador_texto, documento_importador);
    } else {
      KANTEN_CAMPO(importador_numero, documento_importador);
    }
    KANTEN_CAMPO(opt_texto, uf_importador);
    KANTEN_CAMPO(texto, codigo_exportador);
    KANTEN_CAMPO(lista_adicoes, adicoes);
  }
};

template <>
struct descricao<f::tributacao_ipi_calculo_aliquota> {
  using tipo = f::tributacao_ipi_calculo_aliquota;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(opt_dec, valor_bc_ipi);
    KANTEN_CAMPO(opt_dec, aliquota_ipi);
  }
};

template <>
struct descricao<f::tributacao_ipi_calculo_valor> {
  using tipo = f::tributacao_ipi_calculo_valor;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(opt_dec, valor_unidade_tributavel);
  }
};

// 32 bits on the wire for a 16-bit field: a value that does not fit is
// logged and makes the message undecodable rather than being cut.
struct enquadramento_ipi {
  using valor = std::uint16_t;
  static void ler(leitor& io, valor& v) {
    std::uint32_t lido = 0;
    io.d.read_u32(lido);
    if (lido > 0xFFFF) {
      vlog::warning(categoria(), "O codigo_enquadramento_ipi não tem um valor válido")
              .add_argument("valor", std::to_string(lido))
          << vlog::flush;
      io.d.marcar_invalido();
      return;
    }
    v = static_cast<std::uint16_t>(lido);
  }
  static void escrever(escritor& io, valor v) { io.s.write_u32(v); }
};

template <>
struct descricao<f::tributacao_ipi> {
  using tipo = f::tributacao_ipi;
  using cst_ipi = enum_seq<f::cst_ipi, 14>;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(opt_texto, classe_enquadramento_ipi_cigarros_bebidas);
    KANTEN_CAMPO(opt_cnpj_texto, cnpj_produtor);
    KANTEN_CAMPO(opt_texto, codigo_selo_controle_ipi);
    KANTEN_CAMPO(u32, quantidade_selo_controle);
    KANTEN_CAMPO(texto, classe_enquadramento_ipi);
    KANTEN_CAMPO(cst_ipi, cst_ipi);
    KANTEN_CAMPO(opcional<grupo<f::tributacao_ipi_calculo_aliquota>>, tributacao_ipi_calculo_aliquota);
    KANTEN_CAMPO(opcional<grupo<f::tributacao_ipi_calculo_valor>>, tributacao_ipi_calculo_valor);
    KANTEN_CAMPO(opt_dec, valor_ipi);
    if (io.p() >= 11) KANTEN_CAMPO(enquadramento_ipi, codigo_enquadramento_ipi);
  }
};

template <>
struct descricao<f::tributacao_imposto_importacao> {
  using tipo = f::tributacao_imposto_importacao;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(dec, valor_bc_imposto_importacao);
    KANTEN_CAMPO(dec, valor_despesas_aduaneiras);
    KANTEN_CAMPO(dec, valor_imposto_importacao);
    KANTEN_CAMPO(opt_dec, valor_imposto_operacoes_financeiras);
  }
};

#define KANTEN_PIS_COFINS(T, N, sufixo)                    \
  template <>                                              \
  struct descricao<f::T> {                                 \
    using tipo = f::T;                                     \
    using codigo = enum_seq<tipo::cst_##sufixo, N>;        \
    template <class IO, class R>                           \
    static void campos(IO& io, R& r) {                     \
      KANTEN_CAMPO(codigo, cst_##sufixo);                  \
      KANTEN_CAMPO(opt_dec, valor_bc_##sufixo);            \
      KANTEN_CAMPO(opt_dec, percentual_aliquota_##sufixo); \
      KANTEN_CAMPO(dec, valor_##sufixo);                   \
    }                                                      \
  };
#define KANTEN_PIS_COFINS_NT(T, sufixo)             \
  template <>                                       \
  struct descricao<f::T> {                          \
    using tipo = f::T;                              \
    using codigo = enum_seq<tipo::cst_##sufixo, 6>; \
    template <class IO, class R>                    \
    static void campos(IO& io, R& r) {              \
      KANTEN_CAMPO(codigo, cst_##sufixo);           \
    }                                               \
  };

KANTEN_PIS_COFINS(grupo_tributacao_pis_aliquota, 2, pis)
KANTEN_PIS_COFINS_NT(grupo_tributacao_pis_nt, pis)
KANTEN_PIS_COFINS(grupo_tributacao_pis_outros, 24, pis)
KANTEN_PIS_COFINS(grupo_tributacao_cofins_aliquota, 2, cofins)
KANTEN_PIS_COFINS_NT(grupo_tributacao_cofins_nt, cofins)
KANTEN_PIS_COFINS(grupo_tributacao_cofins_outros, 24, cofins)

#undef KANTEN_PIS_COFINS_NT
#undef KANTEN_PIS_COFINS

template <>
struct descricao<f::tributacao_pis_cofins> {
  using tipo = f::tributacao_pis_cofins;
  using pis = variante<grupo<f::grupo_tributacao_pis_aliquota>, grupo<f::grupo_tributacao_pis_nt>,
                       grupo<f::grupo_tributacao_pis_outros>>;
  using cofins = variante<grupo<f::grupo_tributacao_cofins_aliquota>, grupo<f::grupo_tributacao_cofins_nt>,
                          grupo<f::grupo_tributacao_cofins_outros>>;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(pis, grupo_tributacao_pis);
    KANTEN_CAMPO(cofins, grupo_tributacao_cofins);
  }
};

template <>
struct descricao<f::tributacao_icms_uf_destino> {
  using tipo = f::tributacao_icms_uf_destino;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(dec, valor_bc);
    KANTEN_CAMPO(dec_engajado, percentual_fundo_combate_pobreza);
    KANTEN_CAMPO(dec, aliquota_interna);
    KANTEN_CAMPO(dec, aliquota_interestadual);
    KANTEN_CAMPO(dec, percentual_partilha);
    KANTEN_CAMPO(dec_engajado, valor_icms_fundo_combate_pobreza);
    KANTEN_CAMPO(dec, valor_icms_uf_destino);
    KANTEN_CAMPO(dec, valor_icms_uf_remetente);
    if (io.p() >= 11) KANTEN_CAMPO(opt_dec, valor_bc_fcp);
  }
};

template <>
struct descricao<f::informacoes_combustivel_glp> {
  using tipo = f::informacoes_combustivel_glp;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(dec, percentual_derivado_do_petroleo);
    KANTEN_CAMPO(dec, percentual_gas_natural_nacional);
    KANTEN_CAMPO(dec, percentual_gas_natural_importado);
    KANTEN_CAMPO(dec, valor_partida);
  }
};

template <>
struct descricao<f::informacoes_cide_combustiveis> {
  using tipo = f::informacoes_cide_combustiveis;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(dec, base_de_calculo);
    KANTEN_CAMPO(dec, valor_aliquota);
    KANTEN_CAMPO(dec, valor_cide);
  }
};

template <>
struct descricao<f::encerrante_bomba_combustiveis> {
  using tipo = f::encerrante_bomba_combustiveis;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(u16, identificacao_bico);
    KANTEN_CAMPO(opt_u16, identificacao_bomba);
    KANTEN_CAMPO(u16, identificacao_tanque);
    KANTEN_CAMPO(dec, valor_inicial);
    KANTEN_CAMPO(dec, valor_final);
    if (io.p() >= 25) KANTEN_CAMPO(opt_dec, percentual_biodiesel);
  }
};

template <>
struct descricao<f::indicador_origem_combustivel> {
  using tipo = f::indicador_origem_combustivel;
  using importacao = enum_seq<tipo::indicador_importacao, 2>;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(importacao, indicador_importacao);
    KANTEN_CAMPO(u8_em_u16, codigo_uf);
    KANTEN_CAMPO(dec, percentual_originario);
  }
};

constexpr std::uint32_t codigo_anp_glp = 210203001;

// 100 - valor, at valor's factor.
optional<decimal> cem_menos(const decimal& valor) {
  std::int64_t cem = 100;
  for (std::uint16_t i = 0; i < valor.get_factor(); ++i) {
    if (cem > INT64_MAX / 10) return {};
    cem *= 10;
  }
  if (valor.get_number() < 0 && cem > INT64_MAX + valor.get_number()) return {};
  if (valor.get_number() > 0 && cem < INT64_MIN + valor.get_number()) return {};
  return decimal(cem - valor.get_number(), valor.get_factor());
}

template <>
struct descricao<f::combustiveis> {
  using tipo = f::combustiveis;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    const auto p = io.p();
    KANTEN_CAMPO(u32, codigo_produto_anp);
    if (p >= 13) KANTEN_CAMPO(texto, descricao_produto_anp);
    // Older clients send only the natural-gas share of the GLP.
    optional<decimal> gas_natural;
    if (p <= 13) {
      if constexpr (!IO::leitura) {
        if (r.get_informacoes_glp()) gas_natural = r.get_informacoes_glp()->get_percentual_gas_natural_nacional();
      }
      valor<opt_dec>(io, gas_natural);
    }
    KANTEN_CAMPO(opt_texto, codigo_autorizacao_codif);
    KANTEN_CAMPO(opt_dec, quantidade_faturada_temperatura_ambiente);
    KANTEN_CAMPO(texto, uf_consumo);
    if (p <= 13) {
      if constexpr (IO::leitura) {
        if (r.get_codigo_produto_anp() == codigo_anp_glp && !gas_natural) gas_natural = decimal(0, 0);
        if (gas_natural) {
          f::informacoes_combustivel_glp glp;
          glp.set_percentual_gas_natural_nacional(*gas_natural);
          auto petroleo = cem_menos(*gas_natural);
          if (!petroleo) {
            io.d.marcar_invalido();
            return;
          }
          glp.set_percentual_derivado_do_petroleo(*petroleo);
          r.set_informacoes_glp(std::move(glp));
        }
      }
      return;
    }
    KANTEN_CAMPO(opcional<grupo<f::informacoes_combustivel_glp>>, informacoes_glp);
    KANTEN_CAMPO(opcional<grupo<f::informacoes_cide_combustiveis>>, informacoes_cide_combustiveis);
    KANTEN_CAMPO(opcional<grupo<f::encerrante_bomba_combustiveis>>, encerrante_bomba_combustiveis);
    if (p >= 25) KANTEN_CAMPO(lista_indicador_origem_combustivel, indicador_origem_combustivel);
  }
};

template <>
struct descricao<f::grupo_exportacao> {
  using tipo = f::grupo_exportacao;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    if (io.p() >= 24) {
      KANTEN_CAMPO(opt_texto, numero_ato_concessorio_drawback);
    } else {
      KANTEN_CAMPO(opcional<numero_como_texto>, numero_ato_concessorio_drawback);
    }
    KANTEN_CAMPO(opcional<u64>, numero_registro_exportacao);
    KANTEN_CAMPO(opt_texto, chave_acesso_nfe_recebida);
    KANTEN_CAMPO(opt_dec, quantidade_exportada);
  }
};

template <>
struct descricao<f::informacoes_rastreabilidade> {
  using tipo = f::informacoes_rastreabilidade;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(texto, numero_lote);
    KANTEN_CAMPO(dec, quantidade_de_produto_no_lote);
    KANTEN_CAMPO(data, data_fabricacao);
    KANTEN_CAMPO(data, data_validade);
    KANTEN_CAMPO(opt_texto, codigo_agregacao);
  }
};

template <>
struct descricao<f::grupo_credito_presumido> {
  using tipo = f::grupo_credito_presumido;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(texto, codigo_beneficio_fiscal);
    KANTEN_CAMPO(dec, percentual_credito_presumido);
    KANTEN_CAMPO(dec, valor_credito_presumido);
  }
};

template <>
struct descricao<f::medicamento> {
  using tipo = f::medicamento;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    // The ANVISA code or the reason for its exemption, as two optional texts.
    optional<std::string> codigo, motivo;
    if constexpr (!IO::leitura) {
      if (const auto* texto = velk::core::v6::get_if<std::string>(&r.get_codigo_anvisa())) {
        codigo = *texto;
      } else if (const auto* isento = velk::core::v6::get_if<f::medicamento_isento>(&r.get_codigo_anvisa())) {
        motivo = isento->get_motivo();
      }
    }
    valor<opt_texto>(io, codigo);
    valor<opt_texto>(io, motivo);
    if constexpr (IO::leitura) {
      if (codigo) {
        r.set_codigo_anvisa(f::codigo_anvisa(std::in_place_index<0>, *codigo));
      } else if (motivo) {
        f::medicamento_isento isento;
        isento.set_motivo(*motivo);
        r.set_codigo_anvisa(f::codigo_anvisa(std::in_place_index<1>, std::move(isento)));
      }
    }
    KANTEN_CAMPO(dec, preco_maximo_consumidor);
  }
};

template <>
struct descricao<f::arma> {
  using tipo = f::arma;
  using tipo_arma = enum_seq<tipo::tipo, 2>;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(tipo_arma, tipo);
    KANTEN_CAMPO(texto, numero_serie_arma);
    KANTEN_CAMPO(texto, numero_serie_cano);
    KANTEN_CAMPO(texto, descricao);
  }
};

// Medicines or weapons: presence byte, kind byte, then the list of that kind.
template <class IO, class R>
void produto_especifico(IO& io, R& r) {
  using medicamentos = lista<grupo<f::medicamento>>;
  using armas = lista<grupo<f::arma>, 500>;
  using especifico = opcional<variante<medicamentos, armas>>;
  typename especifico::valor grupo_lido;
  if constexpr (IO::leitura) {
    especifico::ler(io, grupo_lido);
    if (!io.ok() || !grupo_lido) return;
    if (auto* lista_medicamentos = velk::core::v6::get_if<std::vector<f::medicamento>>(&*grupo_lido)) {
      r.set_medicamentos(std::move(*lista_medicamentos));
    } else if (auto* lista_armas = velk::core::v6::get_if<std::vector<f::arma>>(&*grupo_lido)) {
      r.set_armas(std::move(*lista_armas));
    }
  } else {
    if (r.get_medicamentos()) {
      grupo_lido.emplace(std::in_place_index<0>, *r.get_medicamentos());
      // The wire carries one of the two lists only.
      if (r.get_armas()) io.s.marcar_nao_codificavel();
    } else if (r.get_armas()) {
      grupo_lido.emplace(std::in_place_index<1>, *r.get_armas());
    }
    especifico::escrever(io, grupo_lido);
  }
}

template <>
struct descricao<f::grupo_informacoes_reducao> {
  using tipo = f::grupo_informacoes_reducao;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(dec, percentual_reducao_aliquota);
    KANTEN_CAMPO(dec, aliquota_efetiva);
  }
};

template <class T>
struct descricao_ibs {
  using tipo = T;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(dec, aliquota_ibs);
    KANTEN_CAMPO(opcional<grupo<f::grupo_informacoes_reducao>>, informacoes_reducao);
    KANTEN_CAMPO(dec, valor_ibs);
  }
};
template <>
struct descricao<f::grupo_ibs_uf> : descricao_ibs<f::grupo_ibs_uf> {};
template <>
struct descricao<f::grupo_ibs_municipio> : descricao_ibs<f::grupo_ibs_municipio> {};

template <>
struct descricao<f::grupo_informacoes_cbs> {
  using tipo = f::grupo_informacoes_cbs;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(dec, aliquota_cbs);
    KANTEN_CAMPO(opcional<grupo<f::grupo_informacoes_reducao>>, informacoes_reducao);
    KANTEN_CAMPO(dec, valor_cbs);
  }
};

template <>
struct descricao<f::grupo_ibs_cbs> {
  using tipo = f::grupo_ibs_cbs;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(dec, valor_base_calculo);
    KANTEN_CAMPO(grupo<f::grupo_ibs_uf>, ibs_uf);
    KANTEN_CAMPO(grupo<f::grupo_ibs_municipio>, ibs_municipio);
    KANTEN_CAMPO(dec, valor_ibs);
    KANTEN_CAMPO(grupo<f::grupo_informacoes_cbs>, informacoes_cbs);
  }
};

template <class T>
struct descricao_monofasica {
  using tipo = T;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(dec, quantidade_tributada);
    KANTEN_CAMPO(dec, aliquota_ibs);
    KANTEN_CAMPO(dec, valor_ibs_monofasico);
    KANTEN_CAMPO(dec, aliquota_cbs);
    KANTEN_CAMPO(dec, valor_cbs_monofasico);
  }
};
template <>
struct descricao<f::grupo_monofasica_retencao> : descricao_monofasica<f::grupo_monofasica_retencao> {};
template <>
struct descricao<f::grupo_monofasica_retida> : descricao_monofasica<f::grupo_monofasica_retida> {};

template <>
struct descricao<f::grupo_diferimento_monofasica> {
  using tipo = f::grupo_diferimento_monofasica;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(dec, percentual_ibs_diferido);
    KANTEN_CAMPO(dec, valor_ibs_diferido);
    KANTEN_CAMPO(dec, percentual_cbs_diferido);
    KANTEN_CAMPO(dec, valor_cbs_diferido);
  }
};

template <>
struct descricao<f::grupo_ibs_cbs_monofasico> {
  using tipo = f::grupo_ibs_cbs_monofasico;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(opcional<grupo<f::grupo_monofasica_retencao>>, grupo_monofasica_retencao);
    KANTEN_CAMPO(opcional<grupo<f::grupo_monofasica_retida>>, grupo_monofasica_retida);
    KANTEN_CAMPO(opcional<grupo<f::grupo_diferimento_monofasica>>, grupo_diferimento_monofasica);
    KANTEN_CAMPO(dec, valor_total_ibs_monofasico);
    KANTEN_CAMPO(dec, valor_total_cbs_monofasico);
  }
};

template <>
struct descricao<f::sequencia_ibs_cbs> {
  using tipo = f::sequencia_ibs_cbs;
  using grupos = variante<grupo<f::grupo_ibs_cbs>, grupo<f::grupo_ibs_cbs_monofasico>>;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(grupos, grupo_ibs_cbs);
  }
};

template <>
struct descricao<f::ibs_cbs> {
  using tipo = f::ibs_cbs;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(u32, codigo_situacao_tributaria);
    KANTEN_CAMPO(u32, codigo_classificacao_tributaria);
    KANTEN_CAMPO(opcional<grupo<f::sequencia_ibs_cbs>>, sequencia_ibs_cbs);
  }
};

template <>
struct descricao<f::ipi_devolvido> {
  using tipo = f::ipi_devolvido;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(dec, valor);
  }
};

template <>
struct descricao<f::tributos_devolvidos> {
  using tipo = f::tributos_devolvidos;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(dec, percentual);
    KANTEN_CAMPO(grupo<f::ipi_devolvido>, ipi);
  }
};

// The tax situation: ICMS alone up to index 18, a selector from 19, and a
// presence byte before the selector from 32.
template <class IO, class R>
void tributacao_item(IO& io, R& r) {
  const auto p = io.p();
  if constexpr (IO::leitura) {
    if (!io.ok()) return;
    if (p <= 18) {
      f::grupo_icms icms;
      ler_icms(io.d, icms);
      if (io.ok()) r.set_tributacao(f::tributacao(std::in_place_index<0>, std::move(icms)));
      return;
    }
    if (p >= 32) {
      bool presente = false;
      io.d.read_bool(presente);
      if (!io.ok() || !presente) return;
    }
    std::uint8_t seletor = 0;
    io.d.read_u8(seletor);
    if (!io.ok()) return;
    f::tributacao lida;
    ler_tributacao(io.d, seletor, lida);
    if (io.ok()) r.set_tributacao(std::move(lida));
  } else {
    const auto& valor_item = r.get_tributacao();
    if (p <= 18) {
      const auto* icms = valor_item ? velk::core::v6::get_if<f::grupo_icms>(&*valor_item) : nullptr;
      if (!icms) {
        io.s.marcar_nao_codificavel();
        return;
      }
      escrever_icms(io.s, *icms);
      return;
    }
    if (p >= 32) {
      io.s.write_presenca(valor_item.has_value());
      if (!valor_item) return;
    } else if (!valor_item) {
      io.s.marcar_nao_codificavel();
      return;
    }
    escrever_tributacao(io.s, *valor_item);
  }
}

template <>
struct descricao<f::produto> {
  using tipo = f::produto;
  using compoe_total = enum_seq<tipo::indicador_item_compoe_valor_total, 2>;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    const auto p = io.p();
    KANTEN_CAMPO(texto, codigo_produto);
    KANTEN_CAMPO(texto, codigo_de_barras);
    KANTEN_CAMPO(texto, descricao);
    KANTEN_CAMPO(u32, ncm);
    KANTEN_CAMPO(u16, cfop);
    KANTEN_CAMPO(opt_u32, cest);
    KANTEN_CAMPO(texto, unidade_comercial);
    KANTEN_CAMPO(dec, quantidade_comercial);
    KANTEN_CAMPO(dec, valor_unitario_comercial);
    KANTEN_CAMPO(dec, valor_total_bruto);
    KANTEN_CAMPO(texto, codigo_de_barras_tributavel);
    KANTEN_CAMPO(texto, unidade_tributavel);
    KANTEN_CAMPO(opt_dec, quantidade_tributavel);
    KANTEN_CAMPO(dec, valor_unitario_tributavel);
    KANTEN_CAMPO(opt_dec, valor_frete);
    KANTEN_CAMPO(opt_dec, valor_desconto);
    KANTEN_CAMPO(opt_dec, valor_despesas_acessorias);
    KANTEN_CAMPO(compoe_total, indicador_item_compoe_valor_total);
    KANTEN_CAMPO(opt_texto, pedido_ordem_de_compra);
    KANTEN_CAMPO(opt_u32, codigo_do_produto_ordem_de_compra);
    KANTEN_CAMPO(opt_dec, valor_total_tributos);
    KANTEN_CAMPO(opt_texto, informacoes_adicionais);
    KANTEN_CAMPO(lista_declaracao_importacao, declaracao_importacao);
    tributacao_item(io, r);
    KANTEN_CAMPO(opcional<grupo<f::tributacao_ipi>>, tributacao_ipi);
    KANTEN_CAMPO(opcional<grupo<f::tributacao_imposto_importacao>>, tributacao_importacao);
    KANTEN_CAMPO(opcional<grupo<f::tributacao_pis_cofins>>, tributacao_pis_cofins);
    KANTEN_CAMPO(opcional<grupo<f::tributacao_icms_uf_destino>>, tributacao_icms_uf_destino);
    KANTEN_CAMPO(opcional<grupo<f::combustiveis>>, combustiveis);
    if (p >= 2) KANTEN_CAMPO(lista_grupo_exportacao, grupo_exportacao);
    if (p >= 11) {
      KANTEN_CAMPO(opt_texto, indicador_escala_relevante);
      KANTEN_CAMPO(opt_cnpj_texto, cnpj_fabricante);
      KANTEN_CAMPO(opt_texto, codigo_beneficio_fiscal_uf);
      KANTEN_CAMPO(opt_u16, extipi);
      KANTEN_CAMPO(opt_dec, valor_seguro);
    }
    if (p >= 13) KANTEN_CAMPO(lista_rastreabilidade, lista_informacoes_rastreabilidade);
    if (p >= 15) KANTEN_CAMPO(opcional<grupo<f::tributos_devolvidos>>, tributos_devolvidos);
    if (p >= 21) produto_especifico(io, r);
    if (p >= 29) KANTEN_CAMPO(lista_grupo_credito_presumido, grupo_credito_presumido);
    if (p >= 32) {
      KANTEN_CAMPO(opcional<grupo<f::ibs_cbs>>, ibs_cbs);
      KANTEN_CAMPO(opt_dec, total_item);
    }
  }
};

}  // namespace campos

void ler_produto(message_deserializer& d, velk::erp::v10::fiscal::produto& destino) {
  campos::leitor io{d};
  campos::descricao<velk::erp::v10::fiscal::produto>::campos(io, destino);
}

void escrever_produto(message_serializer& s, const velk::erp::v10::fiscal::produto& valor) {
  campos::escritor io{s};
  campos::descricao<velk::erp::v10::fiscal::produto>::campos(io, valor);
}

}  // namespace tovra::network::kanten::detail
