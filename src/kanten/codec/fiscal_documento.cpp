// The fiscal document: identification, parties, referenced documents,
// totals, transport, payment, billing, additional and agricultural data.

#include <string_view>
#include <utility>

#include "app/log/categorias.h"
#include "kanten/codec/campos.h"
#include "kanten/codec/fiscal_codec.h"
#include "velk/core/converter.h"
#include "velk/core/converter_result_category.h"
#include "velk/core/result.h"
#include "velk/erp/fiscal/nota_fiscal.h"
#include "velk/log/logger.h"

namespace tovra::network::kanten::detail {

namespace campos {

namespace f = velk::erp::v10::fiscal;
namespace vlog = velk::log::v6;
using velk::core::v6::datetime;

namespace {

const vlog::category& categoria() { return tovra::app::log::categoria::kanten_detail_messagedeserializer; }

struct hora {
  using valor = velk::core::v6::time;
  static void ler(leitor& io, valor& v) { io.d.read_time(v); }
  static void escrever(escritor& io, const valor& v) { io.s.write_time(v); }
};

// A UTC offset in seconds, sent as 16 bits in two's complement.
struct offset16 {
  using valor = std::int32_t;
  static void ler(leitor& io, valor& v) {
    std::uint16_t bits = 0;
    io.d.read_u16(bits);
    if (io.ok()) v = static_cast<std::int16_t>(bits);
  }
  static void escrever(escritor& io, valor v) {
    io.s.write_u16(static_cast<std::uint16_t>(v & 0xFFFF));
    if (v < INT16_MIN || v > INT16_MAX) io.s.marcar_nao_codificavel();
  }
};

// Date, time and offset as three separate fields.
struct datahora {
  using valor = datetime;
  static void ler(leitor& io, valor& v) {
    velk::core::v6::date d;
    velk::core::v6::time t;
    std::int32_t offset = 0;
    data::ler(io, d);
    hora::ler(io, t);
    offset16::ler(io, offset);
    v = datetime(d, t, offset);
  }
  static void escrever(escritor& io, const valor& v) {
    data::escrever(io, v.get_date());
    hora::escrever(io, v.get_time());
    offset16::escrever(io, v.get_offset());
  }
};

// Date, time and offset each behind its own presence byte; the date-time
// exists only when all three do.
struct datahora_opcional {
  using valor = optional<datetime>;
  static void ler(leitor& io, valor& v) {
    optional<velk::core::v6::date> d;
    optional<velk::core::v6::time> t;
    optional<std::int32_t> offset;
    opcional<data>::ler(io, d);
    opcional<hora>::ler(io, t);
    opcional<offset16>::ler(io, offset);
    if (d && t && offset) v.emplace(*d, *t, *offset);
  }
  static void escrever(escritor& io, const valor& v) {
    io.s.write_presenca(v.has_value());
    if (v) data::escrever(io, v->get_date());
    io.s.write_presenca(v.has_value());
    if (v) hora::escrever(io, v->get_time());
    io.s.write_presenca(v.has_value());
    if (v) offset16::escrever(io, v->get_offset());
  }
};

struct item {
  using valor = f::produto;
  static void ler(leitor& io, valor& v) { ler_produto(io.d, v); }
  static void escrever(escritor& io, const valor& v) { escrever_produto(io.s, v); }
};

}  // namespace

// Items of one document (nItem 1 to 990).
constexpr std::uint32_t maximo_itens = 990;
// Referenced documents of one document, of all four kinds together.
constexpr std::uint32_t maximo_referenciados = 999;

// Lists with the maxima of their groups in the official schema.
using lista_volumes = lista<grupo<f::volume>, 5000>;                                          // vol
using lista_detalhes_pagamento = lista<grupo<f::detalhes_pagamento>, 100>;                    // detPag
using lista_duplicatas = lista<grupo<f::duplicata>, 120>;                                     // dup
using lista_grupo_processo_referenciado = lista<grupo<f::grupo_processo_referenciado>, 100>;  // procRef
using lista_produtos = lista<item, maximo_itens>;                                             // det
using lista_nfe_referenciadas = lista<grupo<f::nfe_referenciada>, maximo_referenciados>;
using lista_nf_referenciadas = lista<grupo<f::nf_referenciada>, maximo_referenciados>;
using lista_nfp_referenciadas = lista<grupo<f::nfp_referenciada>, maximo_referenciados>;
using lista_cupons_referenciados = lista<grupo<f::cupom_referenciado>, maximo_referenciados>;
using lista_autorizacoes_acesso_xml = lista<grupo<f::autorizacao_acesso_xml>, 10>;  // autXML
using lista_defensivos = lista<grupo<f::defensivos_agricolas>, 20>;                 // defensivo

template <>
struct descricao<f::endereco> {
  using tipo = f::endereco;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(opt_u32, cep);
    KANTEN_CAMPO(texto, logradouro);
    KANTEN_CAMPO(texto, numero_endereco);
    KANTEN_CAMPO(opt_texto, complemento);
    KANTEN_CAMPO(texto, bairro);
    KANTEN_CAMPO(opt_texto, pais);
    KANTEN_CAMPO(u32, ibge_municipio);
    KANTEN_CAMPO(texto, uf);
    KANTEN_CAMPO(texto, nome_municipio);
    KANTEN_CAMPO(opt_u16, ibge_pais);
  }
};

template <>
struct descricao<f::destinatario> {
  using tipo = f::destinatario;
  using indicador_ie = enum_seq<tipo::indicador_de_ie, 3>;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(opt_cnpj_texto, cnpj);
    KANTEN_CAMPO(opt_texto, cpf);
    KANTEN_CAMPO(opt_texto, razao_social);
    KANTEN_CAMPO(opcional<grupo<f::endereco>>, endereco);
    KANTEN_CAMPO(opt_texto, telefone);
    KANTEN_CAMPO(opt_texto, email);
    KANTEN_CAMPO(opt_texto, ie);
    KANTEN_CAMPO(indicador_ie, indicador_de_ie);
    KANTEN_CAMPO(opt_texto, indicador_estrangeiro);
    if (io.p() >= 13) KANTEN_CAMPO(opt_texto, inscricao_suframa);
  }
};

template <>
struct descricao<f::emitente> {
  using tipo = f::emitente;
  using regime = enum_seq<tipo::regime_fiscal, 3>;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(opt_cnpj_texto, cnpj);
    KANTEN_CAMPO(texto, razao_social);
    KANTEN_CAMPO(opt_texto, nome_fantasia);
    KANTEN_CAMPO(grupo<f::endereco>, endereco);
    KANTEN_CAMPO(opt_texto, telefone);
    KANTEN_CAMPO(texto, ie);
    KANTEN_CAMPO(opt_texto, iest);
    KANTEN_CAMPO(regime, regime_fiscal);
    if (io.p() >= 19) {
      KANTEN_CAMPO(opt_texto, inscricao_municipal);
      KANTEN_CAMPO(opt_u32, cnae);
    }
  }
};

template <>
struct descricao<f::autorizacao_acesso_xml> {
  using tipo = f::autorizacao_acesso_xml;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(opt_cnpj_texto, cnpj);
    KANTEN_CAMPO(opt_texto, cpf);
  }
};

template <>
struct descricao<f::informacoes_codigo_seguranca> {
  using tipo = f::informacoes_codigo_seguranca;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(u16, identificador_csrt);
    KANTEN_CAMPO(texto, hash_csrt);
  }
};

template <>
struct descricao<f::informacoes_responsavel_tecnico> {
  using tipo = f::informacoes_responsavel_tecnico;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(cnpj_texto, cnpj);
    KANTEN_CAMPO(texto, nome_pessoa_contatada);
    KANTEN_CAMPO(texto, email);
    KANTEN_CAMPO(texto, telefone);
    KANTEN_CAMPO(opcional<grupo<f::informacoes_codigo_seguranca>>, informacoes_codigo_seguranca);
  }
};

template <>
struct descricao<f::informacoes_intermediador> {
  using tipo = f::informacoes_intermediador;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(cnpj_num, cnpj);
    KANTEN_CAMPO(texto, identificador_cadastrado);
  }
};

template <>
struct descricao<f::nfe_referenciada> {
  using tipo = f::nfe_referenciada;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(texto, chave_nfe);
  }
};

template <>
struct descricao<f::nf_referenciada> {
  using tipo = f::nf_referenciada;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(u8, uf_emitente);
    KANTEN_CAMPO(u16, ano_mes_emissao);
    KANTEN_CAMPO(cnpj_texto, cnpj);
    KANTEN_CAMPO(u16, modelo);
    KANTEN_CAMPO(texto, serie);
    KANTEN_CAMPO(u32, numero);
  }
};

template <>
struct descricao<f::nfp_referenciada> {
  using tipo = f::nfp_referenciada;
  using modelo = enum_seq<tipo::modelo, 2>;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(u8, uf_emitente);
    KANTEN_CAMPO(u16, ano_mes_emissao);
    KANTEN_CAMPO(opt_cnpj_texto, cnpj);
    KANTEN_CAMPO(opt_texto, cpf);
    KANTEN_CAMPO(texto, ie);
    KANTEN_CAMPO(modelo, modelo);
    KANTEN_CAMPO(texto, serie);
    KANTEN_CAMPO(u32, numero);
  }
};

template <>
struct descricao<f::cupom_referenciado> {
  using tipo = f::cupom_referenciado;
  using modelo = enum_seq<tipo::modelo, 3>;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(modelo, modelo);
    KANTEN_CAMPO(u16, ecf);
    KANTEN_CAMPO(u32, coo);
  }
};

template <>
struct descricao<f::total_nfe_icms> {
  using tipo = f::total_nfe_icms;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(dec, total_seguro);
    KANTEN_CAMPO(dec, total_desonerado);
    KANTEN_CAMPO(dec, total_ipi);
    KANTEN_CAMPO(dec, total_imposto_de_importacao);
    KANTEN_CAMPO(dec, total_da_nota);
    KANTEN_CAMPO(opt_dec, total_dos_tributos_do_item);
    KANTEN_CAMPO(dec, total_base_st);
    KANTEN_CAMPO(dec, total_base_normal);
    KANTEN_CAMPO(dec, total_icms_normal);
    KANTEN_CAMPO(dec, valor_total_dos_produtos_da_nota);
    KANTEN_CAMPO(dec, total_retido);
    KANTEN_CAMPO(dec, total_despesas_acessorias);
    KANTEN_CAMPO(dec, total_frete);
    KANTEN_CAMPO(dec, valor_total_do_desconto_da_nota);
    KANTEN_CAMPO(dec, total_imposto_pis);
    KANTEN_CAMPO(dec, total_imposto_confins);
    KANTEN_CAMPO(opt_dec, total_fecop);
    KANTEN_CAMPO(opt_dec, total_icms_fcp);
    KANTEN_CAMPO(opt_dec, total_icms_destino);
    KANTEN_CAMPO(opt_dec, total_icms_remetente);
    if (io.p() >= 11) {
      KANTEN_CAMPO(dec, total_fcp);
      KANTEN_CAMPO(dec, total_fcp_retido);
      KANTEN_CAMPO(dec, total_fcp_retido_anteriormente);
      KANTEN_CAMPO(dec, total_ipi_devolvido);
    }
    if (io.p() >= 25) {
      KANTEN_CAMPO(opt_dec, total_quantidade_tributada_icms_monofasico);
      KANTEN_CAMPO(opt_dec, total_icms_monofasico);
      KANTEN_CAMPO(opt_dec, total_quantidade_tributada_icms_monofasico_retencao);
      KANTEN_CAMPO(opt_dec, total_icms_monofasico_retencao);
      KANTEN_CAMPO(opt_dec, total_quantidade_tributada_icms_monofasico_retido);
      KANTEN_CAMPO(opt_dec, total_icms_monofasico_retido);
    }
  }
};

template <>
struct descricao<f::total_nfe_issqn> {
  using tipo = f::total_nfe_issqn;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(opt_dec, valor_servico);
    KANTEN_CAMPO(opt_dec, valor_base_calculo);
    KANTEN_CAMPO(opt_dec, valor_iss);
    KANTEN_CAMPO(opt_dec, valor_pis);
    KANTEN_CAMPO(opt_dec, valor_cofins);
    KANTEN_CAMPO(data, data_prestacao_servico);
    KANTEN_CAMPO(opt_dec, valor_iss_retido);
  }
};

template <>
struct descricao<f::total_nfe_retencao_tributos> {
  using tipo = f::total_nfe_retencao_tributos;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(opt_dec, valor_pis_retido);
    KANTEN_CAMPO(opt_dec, valor_cofins_retido);
    KANTEN_CAMPO(opt_dec, valor_csll_retido);
    KANTEN_CAMPO(opt_dec, valor_base_calculo_irrf);
    KANTEN_CAMPO(opt_dec, valor_irrf);
    KANTEN_CAMPO(opt_dec, valor_bc_retencao_previdencia);
    KANTEN_CAMPO(opt_dec, valor_retencao_previdencia);
  }
};

template <class T>
struct descricao_total_ibs_parte {
  using tipo = T;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(dec, total_diferimento);
    KANTEN_CAMPO(dec, total_devolucao);
    KANTEN_CAMPO(dec, total);
  }
};
template <>
struct descricao<f::total_grupo_ibs_uf> : descricao_total_ibs_parte<f::total_grupo_ibs_uf> {};
template <>
struct descricao<f::total_grupo_ibs_municipio> : descricao_total_ibs_parte<f::total_grupo_ibs_municipio> {};

template <>
struct descricao<f::total_grupo_ibs> {
  using tipo = f::total_grupo_ibs;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(grupo<f::total_grupo_ibs_uf>, total_grupo_ibs_uf);
    KANTEN_CAMPO(grupo<f::total_grupo_ibs_municipio>, total_grupo_ibs_municipio);
    KANTEN_CAMPO(dec, total_ibs);
    KANTEN_CAMPO(dec, total_cred_pres);
    KANTEN_CAMPO(dec, total_cred_pres_sus);
  }
};

template <>
struct descricao<f::total_grupo_cbs> {
  using tipo = f::total_grupo_cbs;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(dec, total_diferimento);
    KANTEN_CAMPO(dec, total_devolucao_tributos);
    KANTEN_CAMPO(dec, total_cbs);
    KANTEN_CAMPO(dec, total_cred_pres);
    KANTEN_CAMPO(dec, total_cred_pres_sus);
  }
};

template <>
struct descricao<f::total_ibs_cbs> {
  using tipo = f::total_ibs_cbs;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(dec, total_bc_ibs_cbs);
    KANTEN_CAMPO(opcional<grupo<f::total_grupo_ibs>>, total_grupo_ibs);
    KANTEN_CAMPO(opcional<grupo<f::total_grupo_cbs>>, total_grupo_cbs);
  }
};

template <>
struct descricao<f::total_nfe> {
  using tipo = f::total_nfe;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(grupo<f::total_nfe_icms>, total_icms);
    KANTEN_CAMPO(opcional<grupo<f::total_nfe_issqn>>, total_issqn);
    KANTEN_CAMPO(opcional<grupo<f::total_nfe_retencao_tributos>>, total_nfe_retencao_tributos);
    if (io.p() >= 32) {
      KANTEN_CAMPO(opcional<grupo<f::total_ibs_cbs>>, total_ibs_cbs);
      KANTEN_CAMPO(opt_dec, total_nfe_geral);
    }
  }
};

namespace {

// The carrier's document of the older layout: a CNPJ text and a CPF text,
// the CPF winning when both are sent.
struct documento_transportador_textos {
  using valor = optional<f::documento_transportador>;
  static void ler(leitor& io, valor& v) {
    optional<std::string> cnpj_texto, cpf_texto;
    io.d.read_optional_string(cnpj_texto);
    io.d.read_optional_string(cpf_texto);
    if (!io.ok()) return;
    if (!converter(v, cnpj_texto, cpf_texto)) io.d.marcar_invalido();
  }
  static bool converter(valor& v, const optional<std::string>& cnpj_texto, const optional<std::string>& cpf_texto) {
    if (cpf_texto) {
      std::int64_t numero = 0;
      if (!cpf_texto->empty()) {
        const int status = velk::core::v6::value_converter<std::int64_t>::make_value(
            numero, cpf_texto->data(), static_cast<std::ptrdiff_t>(cpf_texto->size()));
        velk::core::v6::result::stack pilha;
        velk::core::v6::converter_result_category::push_status(pilha, status);
        if (pilha.failed()) {
          vlog::warning(categoria(), "Não foi possível converter CPF para um número")
                  .add_argument("message", std::string_view(pilha.get_message()))
                  .add_argument("cpf", *cpf_texto)
              << vlog::flush;
          return false;
        }
      }
      auto cpf = velk::erp::v10::cpf::from_number(static_cast<std::uint64_t>(numero));
      if (!cpf) {
        vlog::warning(categoria(), "CPF inválido")
                .add_argument("message", cpf.get_error().get_message())
                .add_argument("cpf", *cpf_texto)
            << vlog::flush;
        return false;
      }
      v.emplace(std::in_place_index<0>, *cpf);
      return true;
    }
    if (cnpj_texto) {
      auto cnpj = velk::erp::v10::cnpj::from_string(*cnpj_texto);
      if (!cnpj) {
        vlog::warning(categoria(), "CNPJ inválido")
                .add_argument("message", cnpj.get_error().get_message())
                .add_argument("cnpj", *cnpj_texto)
            << vlog::flush;
        return false;
      }
      v.emplace(std::in_place_index<1>, *cnpj);
    }
    return true;
  }
  static void escrever(escritor& io, const valor& v) {
    const auto* cpf = v ? velk::core::v6::get_if<velk::erp::v10::cpf>(&*v) : nullptr;
    const auto* cnpj = v ? velk::core::v6::get_if<velk::erp::v10::cnpj>(&*v) : nullptr;
    io.s.write_presenca(cnpj != nullptr);
    if (cnpj) io.s.write_cnpj(*cnpj);
    io.s.write_presenca(cpf != nullptr);
    if (cpf) io.s.write_texto_convertido(cpf->to_string());
  }
};

}  // namespace

template <>
struct descricao<f::transportador> {
  using tipo = f::transportador;
  using documento_numero = opcional<variante<cpf_num, cnpj_num>>;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    if (io.p() <= 19) {
      KANTEN_CAMPO(documento_transportador_textos, documento);
    } else {
      KANTEN_CAMPO(documento_numero, documento);
    }
    KANTEN_CAMPO(opt_texto, razao_social);
    KANTEN_CAMPO(opt_texto, ie);
    KANTEN_CAMPO(opt_texto, endereco);
    KANTEN_CAMPO(opt_texto, municipio);
    KANTEN_CAMPO(opt_texto, uf);
  }
};

template <>
struct descricao<f::veiculo_transporte> {
  using tipo = f::veiculo_transporte;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(texto, placa);
    KANTEN_CAMPO(texto, uf);
    KANTEN_CAMPO(opt_texto, rntc);
  }
};

template <>
struct descricao<f::volume> {
  using tipo = f::volume;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(u32, quantidade);
    KANTEN_CAMPO(opt_texto, especie);
    KANTEN_CAMPO(opt_texto, marca);
    KANTEN_CAMPO(opt_texto, numeracao);
    KANTEN_CAMPO(opt_dec, peso_liquido);
    KANTEN_CAMPO(opt_dec, peso_bruto);
  }
};

template <>
struct descricao<f::informacoes_transporte> {
  using tipo = f::informacoes_transporte;
  using modalidade = enumerado<tipo::modalidade_frete, 0, 1, 2, 5, 3, 4>;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(modalidade, modalidade_frete);
    KANTEN_CAMPO(opcional<grupo<f::transportador>>, transportador);
    KANTEN_CAMPO(opcional<grupo<f::veiculo_transporte>>, veiculo);
    KANTEN_CAMPO(lista_volumes, volumes);
  }
};

template <>
struct descricao<f::transacao_tef> {
  using tipo = f::transacao_tef;
  using integracao = opcional<enum_seq<tipo::tipo_integracao, 2>>;
  using bandeira = opcional<enumerado<tipo::bandeira, 0, 1, 2, 3, 27, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                                      18, 19, 20, 21, 22, 23, 24, 25, 26>>;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(integracao, tipo_integracao);
    KANTEN_CAMPO(opt_cnpj_texto, cnpj);
    KANTEN_CAMPO(bandeira, bandeira);
    KANTEN_CAMPO(opt_texto, numero_autorizacao);
    if (io.p() >= 28) {
      KANTEN_CAMPO(opt_cnpj_texto, cnpj_beneficiario);
      KANTEN_CAMPO(opt_texto, id_terminal_pagamento);
    }
  }
};

template <>
struct descricao<f::detalhes_pagamento> {
  using tipo = f::detalhes_pagamento;
  using forma = opcional<enum_seq<tipo::indicador_forma_pagamento, 2>>;
  using meio = enumerado<tipo::meio_pagamento, 0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19>;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    if (io.p() >= 12) KANTEN_CAMPO(forma, indicador_forma_pagamento);
    KANTEN_CAMPO(meio, meio_pagamento);
    KANTEN_CAMPO(dec, valor_pagamento);
    KANTEN_CAMPO(opcional<grupo<f::transacao_tef>>, transacao_tef);
    if (io.p() >= 20) KANTEN_CAMPO(opt_texto, descricao_meio_pagamento);
  }
};

// Up to index 11 only the payment list; from 12 also the change.
template <>
struct descricao<f::informacoes_pagamento> {
  using tipo = f::informacoes_pagamento;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(lista_detalhes_pagamento, detalhes_pagamento);
    if (io.p() >= 12) KANTEN_CAMPO(opt_dec, valor_total_troco);
  }
};

template <>
struct descricao<f::duplicata> {
  using tipo = f::duplicata;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(opt_texto, numero_duplicata);
    KANTEN_CAMPO(opcional<data>, data_vencimento);
    KANTEN_CAMPO(dec, valor_duplicata);
  }
};

template <>
struct descricao<f::cobranca> {
  using tipo = f::cobranca;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(opt_texto, numero_fatura);
    KANTEN_CAMPO(opt_dec, valor_original_fatura);
    KANTEN_CAMPO(opt_dec, valor_desconto);
    KANTEN_CAMPO(opt_dec, valor_liquido);
    KANTEN_CAMPO(lista_duplicatas, duplicatas);
  }
};

namespace {

// The origin of a referenced process: a 16-bit code that is the value.
struct origem_processo {
  using valor = f::grupo_processo_referenciado::indicador_da_origem;
  static bool aceito(unsigned codigo) { return codigo <= 4 || codigo == 9; }
  static void ler(leitor& io, valor& v) {
    std::uint16_t codigo = 0;
    io.d.read_u16(codigo);
    if (!io.ok()) return;
    if (!aceito(codigo)) {
      io.d.marcar_invalido();
      return;
    }
    v = static_cast<valor>(codigo);
  }
  static void escrever(escritor& io, valor v) {
    io.s.write_u16(static_cast<std::uint16_t>(v));
    if (!aceito(static_cast<unsigned>(v))) io.s.marcar_nao_codificavel();
  }
};

}  // namespace

template <>
struct descricao<f::grupo_processo_referenciado> {
  using tipo = f::grupo_processo_referenciado;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(texto, identificador);
    KANTEN_CAMPO(origem_processo, indicador_da_origem);
  }
};

template <>
struct descricao<f::informacoes_adicionais> {
  using tipo = f::informacoes_adicionais;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(opt_texto, informacoes_adicionais_fisco);
    KANTEN_CAMPO(opt_texto, informacoes_complementares);
    if (io.p() >= 19) KANTEN_CAMPO(lista_grupo_processo_referenciado, grupo_processo_referenciado);
  }
};

template <>
struct descricao<f::defensivos_agricolas> {
  using tipo = f::defensivos_agricolas;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(texto, receituario);
    KANTEN_CAMPO(u64, cpf_responsavel_tecnico);
  }
};

template <>
struct descricao<f::guia_de_transito> {
  using tipo = f::guia_de_transito;
  using tipo_guia = enum_mesmo<tipo::tipo_guia, 1, 2, 3, 4, 5, 6, 7>;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(tipo_guia, tipo_guia);
    KANTEN_CAMPO(texto, uf_emissao);
    KANTEN_CAMPO(opt_texto, serie);
    KANTEN_CAMPO(u32, numero);
  }
};

template <>
struct descricao<f::grupo_agropecuario> {
  using tipo = f::grupo_agropecuario;
  using informacoes = variante<lista_defensivos, grupo<f::guia_de_transito>>;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(informacoes, informacoes);
  }
};

template <>
struct descricao<f::informacoes_comercio_exterior> {
  using tipo = f::informacoes_comercio_exterior;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(texto, uf_saida);
    KANTEN_CAMPO(texto, local_embarque);
    KANTEN_CAMPO(opt_texto, local_despacho);
  }
};

template <>
struct descricao<f::local_entrega> {
  using tipo = f::local_entrega;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(opt_cnpj_texto, cnpj);
    KANTEN_CAMPO(opt_texto, cpf);
    KANTEN_CAMPO(grupo<f::endereco>, endereco);
  }
};

// Up to index 18 only the ICMS part of the total follows the items.
template <class IO, class R>
void total_icms_legado(IO& io, R& r) {
  if constexpr (IO::leitura) {
    f::total_nfe_icms icms;
    descricao<f::total_nfe_icms>::campos(io, icms);
    f::total_nfe total;
    total.set_total_icms(std::move(icms));
    r.set_total_nfe(std::move(total));
  } else {
    descricao<f::total_nfe_icms>::campos(io, r.get_total_nfe().get_total_icms());
  }
}

template <class R>
void referenciados_no_maximo(leitor& io, R& r) {
  const std::size_t total = r.get_nfe_referenciadas().size() + r.get_nf_referenciadas().size() +
                            r.get_nfp_referenciadas().size() + r.get_cupons_referenciados().size();
  if (total > maximo_referenciados) io.d.marcar_invalido();
}

template <>
struct descricao<f::nota_fiscal> {
  using tipo = f::nota_fiscal;
  using indice_pagamento = enum_seq<tipo::indice_pagamento, 3>;
  using consumidor_final = enum_seq<tipo::operacao_consumidor_final, 2>;
  using tipo_operacao = enum_seq<tipo::tipo_operacao, 2>;
  using indicador_operacao = enum_seq<tipo::indicador_operacao, 3>;
  // Codes 6 and 7 are crossed.
  using presenca = enumerado<tipo::indicador_presenca, 0, 1, 2, 3, 4, 6, 5>;
  using finalidade = enum_seq<tipo::indicador_finalidade_emissao, 4>;
  using ambiente = enum_seq<tipo::indicador_ambiente, 2>;
  using emissao = enum_seq<f::tipo_emissao, 8>;
  using intermediador = opcional<enum_seq<tipo::indicador_intermediador, 2>>;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    const auto p = io.p();
    KANTEN_CAMPO(texto, modelo_emissor);
    KANTEN_CAMPO(texto, serie);
    KANTEN_CAMPO(u32, numero);
    KANTEN_CAMPO(texto, chave_44_digitos);
    KANTEN_CAMPO(datahora_opcional, data_saida_entrada);
    KANTEN_CAMPO(datahora, data_emissao);
    KANTEN_CAMPO(u16, ibge_uf_emissao);
    KANTEN_CAMPO(u32, ibge_municipio_emissao);
    KANTEN_CAMPO(indice_pagamento, indice_pagamento);
    KANTEN_CAMPO(consumidor_final, operacao_consumidor_final);
    KANTEN_CAMPO(u32, codigo_nf);
    KANTEN_CAMPO(tipo_operacao, tipo_operacao);
    KANTEN_CAMPO(indicador_operacao, indicador_operacao);
    KANTEN_CAMPO(texto, natureza_operacao);
    KANTEN_CAMPO(presenca, indicador_presenca);
    KANTEN_CAMPO(finalidade, indicador_finalidade_emissao);
    KANTEN_CAMPO(ambiente, indicador_ambiente);
    KANTEN_CAMPO(lista_produtos, produtos);
    if (p <= 18) total_icms_legado(io, r);
    KANTEN_CAMPO(opcional<grupo<f::destinatario>>, destinatario);
    KANTEN_CAMPO(grupo<f::emitente>, emitente);
    KANTEN_CAMPO(lista_nfe_referenciadas, nfe_referenciadas);
    KANTEN_CAMPO(lista_nf_referenciadas, nf_referenciadas);
    KANTEN_CAMPO(lista_nfp_referenciadas, nfp_referenciadas);
    KANTEN_CAMPO(lista_cupons_referenciados, cupons_referenciados);
    if constexpr (IO::leitura) referenciados_no_maximo(io, r);
    KANTEN_CAMPO(grupo<f::informacoes_transporte>, informacoes_transporte);
    KANTEN_CAMPO(grupo<f::informacoes_pagamento>, informacoes_pagamento);
    KANTEN_CAMPO(opcional<grupo<f::cobranca>>, cobranca);
    KANTEN_CAMPO(opcional<grupo<f::informacoes_adicionais>>, informacoes_adicionais);
    KANTEN_CAMPO(opcional<grupo<f::informacoes_comercio_exterior>>, comercio_exterior);
    KANTEN_CAMPO(emissao, tipo_emissao);
    KANTEN_CAMPO(opt_texto, justificativa_entrada_contingencia);
    KANTEN_CAMPO(datahora_opcional, data_contingencia);
    KANTEN_CAMPO(opcional<grupo<f::local_entrega>>, local_entrega);
    if (p >= 11) KANTEN_CAMPO(lista_autorizacoes_acesso_xml, autorizacoes_acesso_xml);
    if (p >= 16) KANTEN_CAMPO(opcional<grupo<f::informacoes_responsavel_tecnico>>, informacoes_responsavel_tecnico);
    if (p >= 19) KANTEN_CAMPO(grupo<f::total_nfe>, total_nfe);
    if (p >= 20) {
      KANTEN_CAMPO(intermediador, indicador_intermediador);
      KANTEN_CAMPO(opcional<grupo<f::informacoes_intermediador>>, informacoes_intermediador);
    }
    if (p >= 31) KANTEN_CAMPO(opcional<grupo<f::grupo_agropecuario>>, grupo_agropecuario);
  }
};

}  // namespace campos

message_deserializer& message_deserializer::read_nota_fiscal(velk::erp::v10::fiscal::nota_fiscal& destino) {
  campos::leitor io{*this};
  campos::descricao<velk::erp::v10::fiscal::nota_fiscal>::campos(io, destino);
  return *this;
}

message_serializer& message_serializer::write_nota_fiscal(const velk::erp::v10::fiscal::nota_fiscal& valor) {
  campos::escritor io{*this};
  campos::descricao<velk::erp::v10::fiscal::nota_fiscal>::campos(io, valor);
  return *this;
}

}  // namespace tovra::network::kanten::detail
