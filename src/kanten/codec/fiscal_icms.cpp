// The tax situation of an item: the twenty ICMS groups with their shared
// sub-groups, and the ISSQN record.

#include <utility>

#include "app/log/categorias.h"
#include "kanten/codec/campos.h"
#include "kanten/codec/fiscal_codec.h"
#include "velk/erp/fiscal/tributacao.h"
#include "velk/log/logger.h"

namespace tovra::network::kanten::detail {

namespace campos {

namespace f = velk::erp::v10::fiscal;
namespace vlog = velk::log::v6;

struct origem {
  using valor = f::origem_cst;
  static void ler(leitor& io, valor& v) { io.d.read_origem_cst(v); }
  static void escrever(escritor& io, valor v) { io.s.write_origem_cst(v); }
};
struct cst {
  using valor = f::cst;
  static void ler(leitor& io, valor& v) { io.d.read_cst(v); }
  static void escrever(escritor& io, valor v) { io.s.write_cst(v); }
};
using csosn = enum_seq<f::csosn, 10>;
using modalidade = enum_seq<f::modalidade_bc_icms, 4>;
using modalidade_st = enum_seq<f::modalidade_bc_icms_st, 6>;

// Legacy FCP: optional decimals and no presence byte; present when any of
// them is, with only those set.
template <class T, bool ComBase>
struct fcp_legado {
  using valor = optional<T>;
  static void ler(leitor& io, valor& v) {
    optional<decimal> base, percentual, valor_fcp;
    if (ComBase) io.d.read_optional_decimal(base);
    io.d.read_optional_decimal(percentual);
    io.d.read_optional_decimal(valor_fcp);
    if (!base && !percentual && !valor_fcp) {
      v.reset();
      return;
    }
    T grupo{};
    if (base) grupo.set_valor_bc(*base);
    if (percentual) grupo.set_percentual(*percentual);
    if (valor_fcp) grupo.set_valor(*valor_fcp);
    v.emplace(std::move(grupo));
  }
  static void escrever(escritor& io, const valor& v) {
    auto parte = [&](auto get) { return v ? optional<decimal>(((*v).*get)()) : optional<decimal>(); };
    if (ComBase) io.s.write_optional_decimal(parte(&T::get_valor_bc));
    io.s.write_optional_decimal(parte(&T::get_percentual));
    io.s.write_optional_decimal(parte(&T::get_valor));
  }
};

// FCP by protocol index: none below 11, legacy form to 14, current from 15.
template <class T, bool ComBase = true, class IO, class R, class G, class S>
void fcp(IO& io, R& r, G get, S set) {
  if (io.p() < 11) return;
  if (io.p() < 15) {
    campo<fcp_legado<T, ComBase>>(io, r, get, set);
  } else {
    campo<opcional<grupo<T>>>(io, r, get, set);
  }
}

#define KANTEN_FCP(T, nome) fcp<T>(io, r, &tipo::get_##nome, &tipo::set_##nome)
#define KANTEN_DESONERADO() \
  if (io.p() >= 12) KANTEN_CAMPO(opcional<grupo<f::grupo_icms_desonerado>>, grupo_icms_desonerado)

template <class T>
struct descricao_fcp {
  using tipo = T;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(dec, valor_bc);
    KANTEN_CAMPO(dec, percentual);
    KANTEN_CAMPO(dec, valor);
  }
};
template <>
struct descricao<f::grupo_fcp> : descricao_fcp<f::grupo_fcp> {};
template <>
struct descricao<f::grupo_fcp_st_retido> : descricao_fcp<f::grupo_fcp_st_retido> {};
template <>
struct descricao<f::grupo_fcp_st_retido_anteriormente> : descricao_fcp<f::grupo_fcp_st_retido_anteriormente> {};

template <>
struct descricao<f::grupo_icms_desonerado> {
  using tipo = f::grupo_icms_desonerado;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    using motivo = enum_seq<tipo::motivo, 9>;
    KANTEN_CAMPO(motivo, motivo);
    KANTEN_CAMPO(dec, valor_icms_desonerado);
    using deducao = opcional<enum_seq<tipo::indicador_deducao, 2>>;
    if (io.p() >= 28) KANTEN_CAMPO(deducao, indicador_deducao);
  }
};

template <>
struct descricao<f::informacoes_icms_efetivo> {
  using tipo = f::informacoes_icms_efetivo;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(dec, percentual_reducao_bc);
    KANTEN_CAMPO(dec, valor_bc);
    KANTEN_CAMPO(dec, aliquota);
    KANTEN_CAMPO(dec, valor);
  }
};

// Retained ST in its current form.
template <>
struct descricao<f::grupo_icms_st_retido> {
  using tipo = f::grupo_icms_st_retido;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(dec, valor_bc_icms_retido);
    KANTEN_CAMPO(dec, aliquota_suportada_consumidor_final);
    KANTEN_CAMPO(opt_dec, valor_icms_proprio_substituto);
    KANTEN_CAMPO(dec, valor_icms_st_retido);
  }
};

// Retained ST of group 60 in the older form: optional decimals, of which
// each one on the wire is required once any is present.
template <bool ComAliquota>
struct st_retido_legado_60 {
  using valor = optional<f::grupo_icms_st_retido>;
  static void ler(leitor& io, valor& v) {
    optional<decimal> base, retido, aliquota;
    io.d.read_optional_decimal(base);
    io.d.read_optional_decimal(retido);
    if (ComAliquota) io.d.read_optional_decimal(aliquota);
    if (!base && !retido && !aliquota) {
      v.reset();
      return;
    }
    f::grupo_icms_st_retido grupo{};
    auto exigir = [&](const optional<decimal>& valor_lido, const char* mensagem, const char* nome, auto set) {
      if (valor_lido) {
        (grupo.*set)(*valor_lido);
        return;
      }
      vlog::error(tovra::app::log::categoria::kanten_detail_messagedeserializer, mensagem)
              .add_argument("campo", std::string_view(nome))
          << vlog::flush;
      io.d.marcar_invalido();
    };
    exigir(base, "Base de calculo do ICMS ST retido não possui valor", "vBCSTRet",
           &f::grupo_icms_st_retido::set_valor_bc_icms_retido);
    exigir(retido, "ICMS ST retido não possui valor", "vICMSSTRet", &f::grupo_icms_st_retido::set_valor_icms_st_retido);
    if (ComAliquota) {
      exigir(aliquota, "Alíquota suportada pelo Consumidor Final não possui valor", "pST",
             &f::grupo_icms_st_retido::set_aliquota_suportada_consumidor_final);
    }
    v.emplace(std::move(grupo));
  }
  static void escrever(escritor& io, const valor& v) {
    auto parte = [&](auto get) { return v ? optional<decimal>(((*v).*get)()) : optional<decimal>(); };
    io.s.write_optional_decimal(parte(&f::grupo_icms_st_retido::get_valor_bc_icms_retido));
    io.s.write_optional_decimal(parte(&f::grupo_icms_st_retido::get_valor_icms_st_retido));
    if (ComAliquota)
      io.s.write_optional_decimal(parte(&f::grupo_icms_st_retido::get_aliquota_suportada_consumidor_final));
  }
};

// The older retained block of group 500: one presence byte, then the retained
// ST decimals (unchecked) and, from index 11, the rate and the previously
// retained FCP.
template <class IO, class R>
void bloco_retido_legado_500(IO& io, R& r) {
  using st = f::grupo_icms_st_retido;
  const bool com_fcp = io.p() >= 11;
  if constexpr (IO::leitura) {
    if (!io.ok()) return;
    bool presente = false;
    io.d.read_bool(presente);
    if (!io.ok() || !presente) return;
    optional<decimal> base, retido, aliquota;
    optional<f::grupo_fcp_st_retido_anteriormente> fcp_anterior;
    io.d.read_optional_decimal(base);
    io.d.read_optional_decimal(retido);
    if (com_fcp) {
      io.d.read_optional_decimal(aliquota);
      if (io.p() < 15) {
        fcp_legado<f::grupo_fcp_st_retido_anteriormente, true>::ler(io, fcp_anterior);
      } else {
        opcional<grupo<f::grupo_fcp_st_retido_anteriormente>>::ler(io, fcp_anterior);
      }
    }
    if (base || retido || aliquota) {
      st grupo{};
      if (base) grupo.set_valor_bc_icms_retido(*base);
      if (retido) grupo.set_valor_icms_st_retido(*retido);
      if (aliquota) grupo.set_aliquota_suportada_consumidor_final(*aliquota);
      r.set_icms_st_retido(std::move(grupo));
    }
    r.set_fcp_st_retido_anteriormente(std::move(fcp_anterior));
  } else {
    const auto& retido = r.get_icms_st_retido();
    const auto& fcp_anterior = r.get_fcp_st_retido_anteriormente();
    const bool presente = retido.has_value() || (com_fcp && fcp_anterior.has_value());
    io.s.write_presenca(presente);
    if (!presente) return;
    auto parte = [&](auto get) { return retido ? optional<decimal>(((*retido).*get)()) : optional<decimal>(); };
    io.s.write_optional_decimal(parte(&st::get_valor_bc_icms_retido));
    io.s.write_optional_decimal(parte(&st::get_valor_icms_st_retido));
    if (com_fcp) {
      io.s.write_optional_decimal(parte(&st::get_aliquota_suportada_consumidor_final));
      if (io.p() < 15) {
        fcp_legado<f::grupo_fcp_st_retido_anteriormente, true>::escrever(io, fcp_anterior);
      } else {
        opcional<grupo<f::grupo_fcp_st_retido_anteriormente>>::escrever(io, fcp_anterior);
      }
    }
  }
}

template <>
struct descricao<f::grupo_tributacao_icms_00> {
  using tipo = f::grupo_tributacao_icms_00;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(origem, origem_mercadoria);
    KANTEN_CAMPO(cst, cst);
    KANTEN_CAMPO(modalidade, modalidade_bc_icms);
    KANTEN_CAMPO(opt_dec, valor_bc_icms);
    KANTEN_CAMPO(opt_dec, aliquota_icms);
    KANTEN_CAMPO(opt_dec, valor_icms);
    fcp<f::grupo_fcp, false>(io, r, &tipo::get_fcp, &tipo::set_fcp);
  }
};

template <>
struct descricao<f::grupo_tributacao_icms_10> {
  using tipo = f::grupo_tributacao_icms_10;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(origem, origem_mercadoria);
    KANTEN_CAMPO(cst, cst);
    KANTEN_CAMPO(modalidade, modalidade_bc_icms);
    KANTEN_CAMPO(opt_dec, valor_bc_icms);
    KANTEN_CAMPO(opt_dec, aliquota_icms);
    KANTEN_CAMPO(opt_dec, valor_icms);
    KANTEN_CAMPO(modalidade_st, modalidade_bc_icms_st);
    KANTEN_CAMPO(opt_dec, percentual_margem_valor_adicionado_icms_st);
    KANTEN_CAMPO(opt_dec, percentual_reducao_bc_icms_st);
    KANTEN_CAMPO(opt_dec, valor_bc_icms_st);
    KANTEN_CAMPO(opt_dec, aliquota_icms_st);
    KANTEN_CAMPO(opt_dec, valor_icms_st);
    KANTEN_FCP(f::grupo_fcp, fcp);
    KANTEN_FCP(f::grupo_fcp_st_retido, fcp_st_retido);
  }
};

template <>
struct descricao<f::grupo_tributacao_icms_20> {
  using tipo = f::grupo_tributacao_icms_20;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(origem, origem_mercadoria);
    KANTEN_CAMPO(cst, cst);
    KANTEN_CAMPO(modalidade, modalidade_bc_icms);
    KANTEN_CAMPO(opt_dec, percentual_reducao_bc_icms);
    KANTEN_CAMPO(opt_dec, valor_bc_icms);
    KANTEN_CAMPO(opt_dec, aliquota_icms);
    KANTEN_CAMPO(opt_dec, valor_icms);
    KANTEN_FCP(f::grupo_fcp, fcp);
    KANTEN_DESONERADO();
  }
};

template <>
struct descricao<f::grupo_tributacao_icms_30> {
  using tipo = f::grupo_tributacao_icms_30;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(origem, origem_mercadoria);
    KANTEN_CAMPO(cst, cst);
    KANTEN_CAMPO(modalidade_st, modalidade_bc_icms_st);
    KANTEN_CAMPO(opt_dec, percentual_margem_valor_adicionado_icms_st);
    KANTEN_CAMPO(opt_dec, percentual_reducao_bc_icms_st);
    KANTEN_CAMPO(opt_dec, valor_bc_icms_st);
    KANTEN_CAMPO(opt_dec, aliquota_icms_st);
    KANTEN_CAMPO(opt_dec, valor_icms_st);
    KANTEN_FCP(f::grupo_fcp_st_retido, fcp_st_retido);
    KANTEN_DESONERADO();
  }
};

template <>
struct descricao<f::grupo_tributacao_icms_40> {
  using tipo = f::grupo_tributacao_icms_40;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(origem, origem_mercadoria);
    KANTEN_CAMPO(cst, cst);
    KANTEN_DESONERADO();
  }
};

template <>
struct descricao<f::grupo_tributacao_icms_51> {
  using tipo = f::grupo_tributacao_icms_51;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(origem, origem_mercadoria);
    KANTEN_CAMPO(cst, cst);
    KANTEN_CAMPO(modalidade, modalidade_bc_icms);
    KANTEN_CAMPO(opt_dec, percentual_reducao_bc_icms);
    KANTEN_CAMPO(opt_dec, valor_bc_icms);
    KANTEN_CAMPO(opt_dec, aliquota_icms);
    KANTEN_CAMPO(opt_dec, valor_icms_operacao);
    KANTEN_CAMPO(opt_dec, percentual_diferimento);
    KANTEN_CAMPO(opt_dec, valor_icms_diferido);
    KANTEN_CAMPO(opt_dec, valor_icms);
    KANTEN_FCP(f::grupo_fcp, fcp);
    if (io.p() >= 29) KANTEN_CAMPO(opt_texto, codigo_beneficio_fiscal_reducao_bc_icms);
  }
};

template <>
struct descricao<f::grupo_tributacao_icms_60> {
  using tipo = f::grupo_tributacao_icms_60;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(origem, origem_mercadoria);
    KANTEN_CAMPO(cst, cst);
    const auto p = io.p();
    if (p <= 10) {
      KANTEN_CAMPO(st_retido_legado_60<false>, icms_st_retido);
    } else if (p <= 15) {
      KANTEN_CAMPO(st_retido_legado_60<true>, icms_st_retido);
      KANTEN_FCP(f::grupo_fcp_st_retido_anteriormente, fcp_st_retido_anteriormente);
      if (p >= 13) KANTEN_CAMPO(opcional<grupo<f::informacoes_icms_efetivo>>, informacoes_icms_efetivo);
    } else {
      KANTEN_CAMPO(opcional<grupo<f::grupo_fcp_st_retido_anteriormente>>, fcp_st_retido_anteriormente);
      KANTEN_CAMPO(opcional<grupo<f::informacoes_icms_efetivo>>, informacoes_icms_efetivo);
      KANTEN_CAMPO(opcional<grupo<f::grupo_icms_st_retido>>, icms_st_retido);
    }
  }
};

template <>
struct descricao<f::grupo_tributacao_icms_70> {
  using tipo = f::grupo_tributacao_icms_70;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(origem, origem_mercadoria);
    KANTEN_CAMPO(cst, cst);
    KANTEN_CAMPO(modalidade, modalidade_bc_icms);
    KANTEN_CAMPO(opt_dec, percentual_reducao_bc_icms);
    KANTEN_CAMPO(opt_dec, valor_bc_icms);
    KANTEN_CAMPO(opt_dec, aliquota_icms);
    KANTEN_CAMPO(opt_dec, valor_icms);
    KANTEN_CAMPO(modalidade_st, modalidade_bc_icms_st);
    KANTEN_CAMPO(opt_dec, percentual_margem_valor_adicionado_icms_st);
    KANTEN_CAMPO(opt_dec, percentual_reducao_bc_icms_st);
    KANTEN_CAMPO(opt_dec, valor_bc_icms_st);
    KANTEN_CAMPO(opt_dec, aliquota_icms_st);
    KANTEN_CAMPO(opt_dec, valor_icms_st);
    KANTEN_FCP(f::grupo_fcp, fcp);
    KANTEN_FCP(f::grupo_fcp_st_retido, fcp_st_retido);
    KANTEN_DESONERADO();
  }
};

template <>
struct descricao<f::tributacao_normal_icms_90> {
  using tipo = f::tributacao_normal_icms_90;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(modalidade, modalidade_bc_icms);
    KANTEN_CAMPO(opt_dec, percentual_reducao_bc_icms);
    KANTEN_CAMPO(opt_dec, valor_bc_icms);
    KANTEN_CAMPO(opt_dec, aliquota_icms);
    KANTEN_CAMPO(opt_dec, valor_icms);
    KANTEN_FCP(f::grupo_fcp, fcp);
  }
};

template <class T>
struct descricao_st_90 {
  using tipo = T;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(modalidade_st, modalidade_bc_icms_st);
    KANTEN_CAMPO(opt_dec, percentual_margem_valor_adicionado_icms_st);
    KANTEN_CAMPO(opt_dec, percentual_reducao_bc_icms_st);
    KANTEN_CAMPO(opt_dec, valor_bc_icms_st);
    KANTEN_CAMPO(opt_dec, aliquota_icms_st);
    KANTEN_CAMPO(opt_dec, valor_icms_st);
    KANTEN_FCP(f::grupo_fcp_st_retido, fcp_st_retido);
  }
};
template <>
struct descricao<f::tributacao_st_icms_90> : descricao_st_90<f::tributacao_st_icms_90> {};
template <>
struct descricao<f::tributacao_st_icms_900> : descricao_st_90<f::tributacao_st_icms_900> {};

template <>
struct descricao<f::grupo_tributacao_icms_90> {
  using tipo = f::grupo_tributacao_icms_90;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(origem, origem_mercadoria);
    KANTEN_CAMPO(cst, cst);
    KANTEN_CAMPO(opcional<grupo<f::tributacao_normal_icms_90>>, tributacao_normal_icms_90);
    KANTEN_CAMPO(opcional<grupo<f::tributacao_st_icms_90>>, tributacao_st_icms_90);
    KANTEN_DESONERADO();
  }
};

template <>
struct descricao<f::grupo_tributacao_icms_101> {
  using tipo = f::grupo_tributacao_icms_101;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(origem, origem_mercadoria);
    KANTEN_CAMPO(csosn, csosn);
    KANTEN_CAMPO(opt_dec, aliquota_de_credito_sn);
    KANTEN_CAMPO(opt_dec, valor_de_credito_sn);
  }
};

template <>
struct descricao<f::grupo_tributacao_icms_102> {
  using tipo = f::grupo_tributacao_icms_102;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(origem, origem_mercadoria);
    KANTEN_CAMPO(csosn, csosn);
  }
};

template <class T, bool ComCredito>
struct descricao_20x {
  using tipo = T;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(origem, origem_mercadoria);
    KANTEN_CAMPO(csosn, csosn);
    KANTEN_CAMPO(modalidade_st, modalidade_bc_icms_st);
    KANTEN_CAMPO(opt_dec, percentual_margem_valor_adicionado_icms_st);
    KANTEN_CAMPO(opt_dec, percentual_reducao_bc_icms_st);
    KANTEN_CAMPO(opt_dec, valor_bc_icms_st);
    KANTEN_CAMPO(opt_dec, aliquota_icms_st);
    KANTEN_CAMPO(opt_dec, valor_icms_st);
    if constexpr (ComCredito) {
      KANTEN_CAMPO(opt_dec, aliquota_de_credito_sn);
      KANTEN_CAMPO(opt_dec, valor_de_credito_sn);
    }
    KANTEN_FCP(f::grupo_fcp_st_retido, fcp_st_retido);
  }
};
template <>
struct descricao<f::grupo_tributacao_icms_201> : descricao_20x<f::grupo_tributacao_icms_201, true> {};
template <>
struct descricao<f::grupo_tributacao_icms_202> : descricao_20x<f::grupo_tributacao_icms_202, false> {};

template <>
struct descricao<f::grupo_tributacao_icms_500> {
  using tipo = f::grupo_tributacao_icms_500;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(origem, origem_mercadoria);
    KANTEN_CAMPO(csosn, csosn);
    if (io.p() <= 15) {
      bloco_retido_legado_500(io, r);
      if (io.p() >= 13) KANTEN_CAMPO(opcional<grupo<f::informacoes_icms_efetivo>>, informacoes_icms_efetivo);
    } else {
      KANTEN_CAMPO(opcional<grupo<f::grupo_fcp_st_retido_anteriormente>>, fcp_st_retido_anteriormente);
      KANTEN_CAMPO(opcional<grupo<f::informacoes_icms_efetivo>>, informacoes_icms_efetivo);
      KANTEN_CAMPO(opcional<grupo<f::grupo_icms_st_retido>>, icms_st_retido);
    }
  }
};

template <>
struct descricao<f::tributacao_normal_icms_900> {
  using tipo = f::tributacao_normal_icms_900;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(modalidade, modalidade_bc_icms);
    KANTEN_CAMPO(opt_dec, percentual_reducao_bc_icms);
    KANTEN_CAMPO(opt_dec, valor_bc_icms);
    KANTEN_CAMPO(opt_dec, aliquota_icms);
    KANTEN_CAMPO(opt_dec, valor_icms);
  }
};

template <>
struct descricao<f::tributacao_credito_sn_icms_900> {
  using tipo = f::tributacao_credito_sn_icms_900;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(dec, aliquota_de_credito_sn);
    KANTEN_CAMPO(dec, valor_de_credito_sn);
  }
};

template <>
struct descricao<f::grupo_tributacao_icms_900> {
  using tipo = f::grupo_tributacao_icms_900;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(origem, origem_mercadoria);
    KANTEN_CAMPO(csosn, csosn);
    KANTEN_CAMPO(opcional<grupo<f::tributacao_normal_icms_900>>, tributacao_normal_icms_900);
    KANTEN_CAMPO(opcional<grupo<f::tributacao_st_icms_900>>, tributacao_st_icms_900);
    KANTEN_CAMPO(opcional<grupo<f::tributacao_credito_sn_icms_900>>, tributacao_credito_sn_icms_900);
  }
};

template <>
struct descricao<f::grupo_repasse_icms_st> {
  using tipo = f::grupo_repasse_icms_st;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(origem, origem_mercadoria);
    KANTEN_CAMPO(cst, tributacao_icms);
    KANTEN_CAMPO(dec, valor_bc_icms_st_retido);
    KANTEN_CAMPO(dec, valor_icms_st_retido);
    KANTEN_CAMPO(dec, valor_bc_icms_st_destino);
    KANTEN_CAMPO(dec, valor_icms_st_destino);
    if (io.p() >= 16) {
      // Read to keep the message aligned; the group has no place for them.
      optional<decimal> extra1, extra2;
      optional<f::grupo_fcp_st_retido_anteriormente> fcp_anterior;
      optional<f::informacoes_icms_efetivo> efetivo;
      valor<opt_dec>(io, extra1);
      valor<opt_dec>(io, extra2);
      valor<opcional<grupo<f::grupo_fcp_st_retido_anteriormente>>>(io, fcp_anterior);
      valor<opcional<grupo<f::informacoes_icms_efetivo>>>(io, efetivo);
    }
  }
};

template <>
struct descricao<f::grupo_tributacao_icms_02> {
  using tipo = f::grupo_tributacao_icms_02;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(origem, origem_mercadoria);
    KANTEN_CAMPO(cst, cst);
    KANTEN_CAMPO(opt_dec, quantidade_tributada);
    KANTEN_CAMPO(dec, aliquota_ad_rem);
    KANTEN_CAMPO(dec, valor_icms);
  }
};

template <>
struct descricao<f::grupo_reducao_ad_rem> {
  using tipo = f::grupo_reducao_ad_rem;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(dec, percentual_reducao);
    using motivo = enum_mesmo<tipo::motivo_reducao, 1, 9>;
    KANTEN_CAMPO(motivo, motivo);
  }
};

template <>
struct descricao<f::grupo_tributacao_icms_15> {
  using tipo = f::grupo_tributacao_icms_15;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(origem, origem_mercadoria);
    KANTEN_CAMPO(cst, cst);
    KANTEN_CAMPO(opt_dec, quantidade_tributada);
    KANTEN_CAMPO(dec, aliquota_ad_rem);
    KANTEN_CAMPO(dec, valor_icms);
    KANTEN_CAMPO(opt_dec, quantidade_tributada_retencao);
    KANTEN_CAMPO(dec, aliquota_ad_rem_retencao);
    KANTEN_CAMPO(dec, valor_icms_retencao);
    KANTEN_CAMPO(opcional<grupo<f::grupo_reducao_ad_rem>>, reducao_ad_rem);
  }
};

template <>
struct descricao<f::grupo_tributacao_icms_53> {
  using tipo = f::grupo_tributacao_icms_53;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(origem, origem_mercadoria);
    KANTEN_CAMPO(cst, cst);
    KANTEN_CAMPO(opt_dec, quantidade_tributada_diferida);
    KANTEN_CAMPO(opt_dec, aliquota_ad_rem_diferido);
    KANTEN_CAMPO(opt_dec, valor_icms_diferido);
  }
};

template <>
struct descricao<f::grupo_tributacao_icms_61> {
  using tipo = f::grupo_tributacao_icms_61;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(origem, origem_mercadoria);
    KANTEN_CAMPO(cst, cst);
    KANTEN_CAMPO(opt_dec, quantidade_tributada_retida);
    KANTEN_CAMPO(dec, aliquota_ad_rem_retido);
    KANTEN_CAMPO(dec, valor_icms_retido);
  }
};

template <>
struct descricao<f::issqn> {
  using tipo = f::issqn;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    KANTEN_CAMPO(dec, valor_bc);
    KANTEN_CAMPO(dec, valor_aliquota);
    KANTEN_CAMPO(dec, valor_issqn);
    KANTEN_CAMPO(u32, codigo_municio_de_ocorrencia);
    KANTEN_CAMPO(texto, item_list_servicos);
    KANTEN_CAMPO(opt_dec, valor_retencao_iss);
    KANTEN_CAMPO(u16, indicador_iss);
    KANTEN_CAMPO(u16, indicador_incentivo);
  }
};

#undef KANTEN_FCP
#undef KANTEN_DESONERADO

template <std::size_t I>
void ler_alternativa(leitor& io, f::grupo_icms& destino) {
  using T = std::variant_alternative_t<I, base_variant<f::grupo_icms>>;
  T grupo_lido{};
  descricao<T>::campos(io, grupo_lido);
  if (io.ok()) destino = std::move(grupo_lido);
}

template <std::size_t... I>
void ler_alternativa(leitor& io, std::uint8_t codigo, f::grupo_icms& destino, std::index_sequence<I...>) {
  ((codigo == I ? ler_alternativa<I>(io, destino) : void()), ...);
}

}  // namespace campos

void ler_icms(message_deserializer& d, velk::erp::v10::fiscal::grupo_icms& destino) {
  if (!d.ok()) return;
  std::uint8_t codigo = 0;
  d.read_u8(codigo);
  if (!d.ok()) return;
  constexpr std::size_t alternativas = std::variant_size_v<campos::base_variant<velk::erp::v10::fiscal::grupo_icms>>;
  if (codigo >= alternativas) {
    d.marcar_invalido();
    return;
  }
  campos::leitor io{d};
  campos::ler_alternativa(io, codigo, destino, std::make_index_sequence<alternativas>{});
}

void escrever_icms(message_serializer& s, const velk::erp::v10::fiscal::grupo_icms& valor) {
  const auto indice = valor.index();
  s.write_u8(static_cast<std::uint8_t>(indice));
  campos::escritor io{s};
  velk::core::v6::visit([&](const auto& g) { campos::descricao<std::decay_t<decltype(g)>>::campos(io, g); }, valor);
}

void ler_tributacao(message_deserializer& d, std::uint8_t seletor, velk::erp::v10::fiscal::tributacao& destino) {
  if (!d.ok()) return;
  if (seletor == 0) {
    velk::erp::v10::fiscal::grupo_icms icms;
    ler_icms(d, icms);
    if (d.ok()) destino = std::move(icms);
  } else if (seletor == 1) {
    velk::erp::v10::fiscal::issqn servico;
    campos::leitor io{d};
    campos::descricao<velk::erp::v10::fiscal::issqn>::campos(io, servico);
    if (d.ok()) destino = std::move(servico);
  } else {
    d.marcar_invalido();
  }
}

void escrever_tributacao(message_serializer& s, const velk::erp::v10::fiscal::tributacao& valor) {
  s.write_u8(static_cast<std::uint8_t>(valor.index()));
  if (const auto* icms = velk::core::v6::get_if<velk::erp::v10::fiscal::grupo_icms>(&valor)) {
    escrever_icms(s, *icms);
  } else if (const auto* servico = velk::core::v6::get_if<velk::erp::v10::fiscal::issqn>(&valor)) {
    campos::escritor io{s};
    campos::descricao<velk::erp::v10::fiscal::issqn>::campos(io, *servico);
  }
}

}  // namespace tovra::network::kanten::detail
