// Lists of a received body are bounded by what the official NF-e schema
// allows: a list one longer than its group's maximum is an invalid value,
// the maximum itself reads.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "documento_exemplo.h"
#include "kanten/codec/corpos.h"
#include "kanten/codec/message_deserializer.h"
#include "kanten/codec/message_serializer.h"
#include "velk/erp/fiscal/nota_fiscal.h"

namespace {

using namespace tovra::network::kanten::detail;
namespace nk = tovra::network::kanten;
namespace f = velk::erp::v10::fiscal;
using estado = message_deserializer::estado_leitura;

constexpr std::int32_t indice = 32;

template <class T>
std::vector<T> copias(const T& valor, std::size_t n) {
  return std::vector<T>(n, valor);
}

std::vector<std::uint8_t> escrever_nota(const f::nota_fiscal& n) {
  std::vector<std::uint8_t> area(1024, 0);
  for (;;) {
    message_serializer s(velk::io::v6::mutable_buffer(area.data(), area.size()), indice);
    s.write_nota_fiscal(n);
    if (s.estado() == message_serializer::estado_escrita::ok) {
      area.resize(s.contagem());
      return area;
    }
    EXPECT_NE(s.estado(), message_serializer::estado_escrita::nao_codificavel);
    if (s.estado() == message_serializer::estado_escrita::nao_codificavel) return {};
    area.assign(s.contagem(), 0);
  }
}

struct lida {
  f::nota_fiscal nota;
  estado resultado;
};

lida ler_nota(const std::vector<std::uint8_t>& b) {
  message_deserializer d(velk::io::v6::const_buffer(b.data(), b.size()), indice);
  lida r;
  d.read_nota_fiscal(r.nota);
  r.resultado = d.estado();
  return r;
}

// The first item of a document, changed by `mudar`.
void no_primeiro_item(f::nota_fiscal& n, const std::function<void(f::produto&)>& mudar) {
  auto itens = n.get_produtos();
  mudar(itens.front());
  n.set_produtos(std::move(itens));
}

void sem_referenciados(f::nota_fiscal& n) {
  n.set_nfe_referenciadas({});
  n.set_nf_referenciadas({});
  n.set_nfp_referenciadas({});
  n.set_cupons_referenciados({});
}

struct caso_lista {
  const char* grupo;
  std::size_t maximo;
  // Puts a list of n elements into the document; the size read back.
  std::function<void(f::nota_fiscal&, std::size_t)> encher;
  std::function<std::size_t(const f::nota_fiscal&)> tamanho;
};

std::vector<caso_lista> casos_lista() {
  const auto base = documento_exemplo(false);
  const auto item = base.get_produtos().front();
  const auto di = item.get_declaracao_importacao().front();
  f::defensivos_agricolas defensivo;
  defensivo.set_receituario("R-1");
  defensivo.set_cpf_responsavel_tecnico(12345678909u);
  f::arma arma;
  arma.set_tipo(f::arma::tipo{});
  arma.set_numero_serie_arma("A1");
  arma.set_numero_serie_cano("C1");
  arma.set_descricao("arma");
  return {
      {"det", 990, [=](f::nota_fiscal& n, std::size_t k) { n.set_produtos(copias(item, k)); },
       [](const f::nota_fiscal& n) { return n.get_produtos().size(); }},
      {"NFref (refNFe)", 999,
       [=](f::nota_fiscal& n, std::size_t k) {
         sem_referenciados(n);
         n.set_nfe_referenciadas(copias(base.get_nfe_referenciadas().front(), k));
       },
       [](const f::nota_fiscal& n) { return n.get_nfe_referenciadas().size(); }},
      {"NFref (refECF)", 999,
       [=](f::nota_fiscal& n, std::size_t k) {
         sem_referenciados(n);
         n.set_cupons_referenciados(copias(base.get_cupons_referenciados().front(), k));
       },
       [](const f::nota_fiscal& n) { return n.get_cupons_referenciados().size(); }},
      {"autXML", 10,
       [=](f::nota_fiscal& n, std::size_t k) {
         n.set_autorizacoes_acesso_xml(copias(base.get_autorizacoes_acesso_xml().front(), k));
       },
       [](const f::nota_fiscal& n) { return n.get_autorizacoes_acesso_xml().size(); }},
      {"vol", 5000,
       [=](f::nota_fiscal& n, std::size_t k) {
         auto t = n.get_informacoes_transporte();
         t.set_volumes(copias(t.get_volumes().front(), k));
         n.set_informacoes_transporte(t);
       },
       [](const f::nota_fiscal& n) { return n.get_informacoes_transporte().get_volumes().size(); }},
      {"detPag", 100,
       [=](f::nota_fiscal& n, std::size_t k) {
         auto p = n.get_informacoes_pagamento();
         p.set_detalhes_pagamento(copias(p.get_detalhes_pagamento().front(), k));
         n.set_informacoes_pagamento(p);
       },
       [](const f::nota_fiscal& n) { return n.get_informacoes_pagamento().get_detalhes_pagamento().size(); }},
      {"dup", 120,
       [=](f::nota_fiscal& n, std::size_t k) {
         auto c = *n.get_cobranca();
         c.set_duplicatas(copias(c.get_duplicatas().front(), k));
         n.set_cobranca(c);
       },
       [](const f::nota_fiscal& n) { return n.get_cobranca()->get_duplicatas().size(); }},
      {"procRef", 100,
       [=](f::nota_fiscal& n, std::size_t k) {
         auto a = *n.get_informacoes_adicionais();
         a.set_grupo_processo_referenciado(copias(a.get_grupo_processo_referenciado().front(), k));
         n.set_informacoes_adicionais(a);
       },
       [](const f::nota_fiscal& n) {
         return n.get_informacoes_adicionais()->get_grupo_processo_referenciado().size();
       }},
      {"defensivo", 20,
       [=](f::nota_fiscal& n, std::size_t k) {
         f::grupo_agropecuario ag;
         ag.set_informacoes(copias(defensivo, k));
         n.set_grupo_agropecuario(ag);
       },
       [](const f::nota_fiscal& n) {
         const auto* lista = velk::core::v6::get_if<std::vector<f::defensivos_agricolas>>(
             &n.get_grupo_agropecuario()->get_informacoes());
         return lista ? lista->size() : 0;
       }},
      {"DI", 100,
       [=](f::nota_fiscal& n, std::size_t k) {
         no_primeiro_item(n, [&](f::produto& p) { p.set_declaracao_importacao(copias(di, k)); });
       },
       [](const f::nota_fiscal& n) { return n.get_produtos().front().get_declaracao_importacao().size(); }},
      {"adi", 999,
       [=](f::nota_fiscal& n, std::size_t k) {
         no_primeiro_item(n, [&](f::produto& p) {
           auto d = di;
           d.set_adicoes(copias(di.get_adicoes().front(), k));
           p.set_declaracao_importacao({d});
         });
       },
       [](const f::nota_fiscal& n) {
         return n.get_produtos().front().get_declaracao_importacao().front().get_adicoes().size();
       }},
      {"detExport", 500,
       [=](f::nota_fiscal& n, std::size_t k) {
         no_primeiro_item(
             n, [&](f::produto& p) { p.set_grupo_exportacao(copias(item.get_grupo_exportacao().front(), k)); });
       },
       [](const f::nota_fiscal& n) { return n.get_produtos().front().get_grupo_exportacao().size(); }},
      {"rastro", 500,
       [=](f::nota_fiscal& n, std::size_t k) {
         no_primeiro_item(n, [&](f::produto& p) {
           p.set_lista_informacoes_rastreabilidade(copias(item.get_lista_informacoes_rastreabilidade().front(), k));
         });
       },
       [](const f::nota_fiscal& n) { return n.get_produtos().front().get_lista_informacoes_rastreabilidade().size(); }},
      {"arma", 500,
       [=](f::nota_fiscal& n, std::size_t k) {
         no_primeiro_item(n, [&](f::produto& p) {
           p.set_medicamentos({});
           p.set_armas(copias(arma, k));
         });
       },
       [](const f::nota_fiscal& n) { return n.get_produtos().front().get_armas()->size(); }},
      {"gCred", 4,
       [=](f::nota_fiscal& n, std::size_t k) {
         no_primeiro_item(n, [&](f::produto& p) {
           p.set_grupo_credito_presumido(copias(item.get_grupo_credito_presumido().front(), k));
         });
       },
       [](const f::nota_fiscal& n) { return n.get_produtos().front().get_grupo_credito_presumido().size(); }},
      {"origComb", 30,
       [=](f::nota_fiscal& n, std::size_t k) {
         no_primeiro_item(n, [&](f::produto& p) {
           auto c = *p.get_combustiveis();
           c.set_indicador_origem_combustivel(copias(c.get_indicador_origem_combustivel().front(), k));
           p.set_combustiveis(c);
         });
       },
       [](const f::nota_fiscal& n) {
         return n.get_produtos().front().get_combustiveis()->get_indicador_origem_combustivel().size();
       }},
  };
}

TEST(kanten_limites, cada_lista_le_o_maximo_do_grupo_e_recusa_um_a_mais) {
  for (const auto& c : casos_lista()) {
    for (const std::size_t n : {c.maximo, c.maximo + 1}) {
      auto nota = documento_exemplo(false);
      c.encher(nota, n);
      const auto b = escrever_nota(nota);
      ASSERT_FALSE(b.empty()) << c.grupo;
      const auto r = ler_nota(b);
      if (n == c.maximo) {
        ASSERT_EQ(r.resultado, estado::ok) << c.grupo;
        EXPECT_EQ(c.tamanho(r.nota), n) << c.grupo;
      } else {
        EXPECT_EQ(r.resultado, estado::invalid_value) << c.grupo << " with " << n;
      }
    }
  }
}

// The four kinds of referenced document share one maximum.
TEST(kanten_limites, documentos_referenciados_somados_no_maximo_de_999) {
  const auto base = documento_exemplo(false);
  struct caso {
    std::size_t nfe, nf, nfp, cupons;
    estado esperado;
  };
  const caso casos[] = {{500, 499, 0, 0, estado::ok},
                        {500, 500, 0, 0, estado::invalid_value},
                        {250, 250, 250, 249, estado::ok},
                        {250, 250, 250, 250, estado::invalid_value}};
  for (const auto& c : casos) {
    auto nota = base;
    nota.set_nfe_referenciadas(copias(base.get_nfe_referenciadas().front(), c.nfe));
    nota.set_nf_referenciadas(copias(base.get_nf_referenciadas().front(), c.nf));
    nota.set_nfp_referenciadas(copias(base.get_nfp_referenciadas().front(), c.nfp));
    nota.set_cupons_referenciados(copias(base.get_cupons_referenciados().front(), c.cupons));
    EXPECT_EQ(ler_nota(escrever_nota(nota)).resultado, c.esperado)
        << c.nfe << " " << c.nf << " " << c.nfp << " " << c.cupons;
  }
}

// A count above the maximum is refused before the elements are looked at:
// a body that announces 991 items and holds none is an invalid value, not a
// short read.
TEST(kanten_limites, contagem_acima_do_maximo_recusada_antes_dos_elementos) {
  auto nota = documento_exemplo(false);
  nota.set_produtos({});
  nota.set_data_saida_entrada({});
  auto b = escrever_nota(nota);
  const auto inteira = ler_nota(b);
  ASSERT_EQ(inteira.resultado, estado::ok);
  // The item count follows the environment byte, right before the totals.
  const auto n_texto = [](const std::string& s) { return 4 + s.size(); };
  const std::size_t pos = n_texto(nota.get_modelo_emissor()) + n_texto(nota.get_serie()) + 4 +
                          n_texto(nota.get_chave_44_digitos()) + 3 + 4 + 3 + 2 + 2 + 4 + 1 + 1 + 4 + 1 + 1 +
                          n_texto(nota.get_natureza_operacao()) + 1 + 1 + 1;
  ASSERT_EQ(std::vector<std::uint8_t>(b.begin() + static_cast<long>(pos), b.begin() + static_cast<long>(pos) + 4),
            (std::vector<std::uint8_t>{0, 0, 0, 0}));
  b[pos + 2] = 0x03;
  b[pos + 3] = 0xDF;  // 991
  EXPECT_EQ(ler_nota(b).resultado, estado::invalid_value);
  b[pos + 3] = 0xDE;  // 990: the body runs out first
  EXPECT_EQ(ler_nota(b).resultado, estado::short_read);
}

// The item groups of the IBS/CBS events take at most 990 items each.
TEST(kanten_limites, grupos_de_itens_dos_eventos_ate_990) {
  const auto chave = *velk::erp::v10::erfb::chave_acesso::montar(velk::erp::v10::estado::sp, 24, 5, "11222333000181",
                                                                 velk::erp::v10::erfb::modelo::nfe, 1, 1234, 1, 12345);
  struct caso {
    const char* nome;
    std::function<nk::message(std::size_t)> fazer;
  };
  const caso casos[] = {
      {"consumo_pessoal",
       [&](std::size_t n) {
         nk::request::consumo_pessoal r;
         r.chave = chave;
         nk::data::grupo_consumo g;
         g.dfe_referenciado.chave = chave;
         r.grupo_consumo.assign(n, g);
         return nk::message(std::in_place_type<nk::request::consumo_pessoal>, r);
       }},
      {"fornecimento_nao_realizado",
       [&](std::size_t n) {
         nk::request::fornecimento_nao_realizado r;
         r.chave = chave;
         r.grupo_item.resize(n);
         return nk::message(std::in_place_type<nk::request::fornecimento_nao_realizado>, r);
       }},
      {"importacao_alc_zfm",
       [&](std::size_t n) {
         nk::request::importacao_alc_zfm r;
         r.chave = chave;
         r.grupo_consumo.resize(n);
         return nk::message(std::in_place_type<nk::request::importacao_alc_zfm>, r);
       }},
      {"perda_durante_transporte",
       [&](std::size_t n) {
         nk::request::perda_durante_transporte r;
         r.chave = chave;
         r.grupo_perecimento.resize(n);
         return nk::message(std::in_place_type<nk::request::perda_durante_transporte>, r);
       }},
  };
  for (const auto& c : casos) {
    for (const std::size_t n : {std::size_t{990}, std::size_t{991}}) {
      const auto m = c.fazer(n);
      saida_vetor saida;
      ASSERT_TRUE(escrever_mensagem(saida, indice, m).has_value()) << c.nome;
      const auto& quadro = saida.bytes();
      const std::vector<std::uint8_t> corpo(quadro.begin() + 12, quadro.end());
      message_deserializer d(velk::io::v6::const_buffer(corpo.data(), corpo.size()), indice);
      nk::message lido;
      ASSERT_TRUE(ler_corpo(m.index(), d, lido)) << c.nome;
      EXPECT_EQ(d.estado(), n == 990 ? estado::ok : estado::invalid_value) << c.nome << " with " << n;
    }
  }
}

}  // namespace
