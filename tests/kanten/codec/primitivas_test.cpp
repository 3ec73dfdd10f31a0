#include <QDate>
#include <QString>
#include <QTime>

#include <gtest/gtest.h>

#include "app/util/cpf_texto.h"
#include "bytes.h"
#include "kanten/codec/message_deserializer.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/cpf.h"
#include "velk/erp/fiscal/codigos_icms.h"
#include "velk/log/backend.h"
#include "velk/log/capturing.h"

namespace {

using tovra::network::kanten::detail::message_deserializer;
using estado = message_deserializer::estado_leitura;
namespace vlog = velk::log::v6;
namespace fiscal = velk::erp::v10::fiscal;

class captura_log {
 public:
  captura_log() {
    velk::core::v6::result::stack s;
    vlog::set_backend(vlog::backend::capturing, true, s);
    vlog::capturing::clear();
  }
  ~captura_log() {
    velk::core::v6::result::stack s;
    vlog::set_backend(vlog::backend::capturing, false, s);
  }
  std::vector<vlog::record> registros() const { return vlog::capturing::get_records(); }
};

TEST(kanten_primitivas, leitura_curta_conta_o_resto_e_congela_o_estado) {
  bytes b;
  b.u8(1).u8(2).u8(3);
  message_deserializer d(b.view(), 0);
  std::uint32_t v = 77;
  d.read_u32(v);
  EXPECT_EQ(d.estado(), estado::short_read);
  EXPECT_EQ(v, 77u);
  EXPECT_EQ(d.consumidos(), 3u);
  std::uint8_t depois = 9;
  d.read_u8(depois);
  EXPECT_EQ(depois, 9);
}

TEST(kanten_primitivas, comprimento_de_texto) {
  struct caso {
    std::uint32_t tamanho;
    std::size_t corpo;
    estado esperado;
  };
  for (const caso& c :
       {caso{0x80000000u, 16, estado::invalid_value}, caso{0xFFFFFFFFu, 16, estado::invalid_value},
        caso{0x7FFFFFFFu, 16, estado::short_read}, caso{5, 4, estado::short_read}, caso{4, 4, estado::ok}}) {
    bytes b;
    b.u32(c.tamanho);
    for (std::size_t i = 0; i < c.corpo; ++i) b.u8('x');
    message_deserializer d(b.view(), 0);
    std::string texto = "antes";
    d.read_string(texto);
    EXPECT_EQ(d.estado(), c.esperado) << c.tamanho;
    if (c.esperado != estado::ok) {
      EXPECT_EQ(texto, "antes");
    }
  }
}

TEST(kanten_primitivas, textos_vazios_e_com_zero) {
  bytes vazio;
  vazio.u32(0).u32(0);
  message_deserializer d(vazio.view(), 0);
  std::string s = "x";
  QString q = "x";
  d.read_string(s).read_qstring(q);
  EXPECT_TRUE(d.ok());
  EXPECT_TRUE(s.empty());
  EXPECT_TRUE(q.isNull());

  bytes zero;
  zero.u32(4).u8(0x41).u8(0x42).u8(0).u8(0x43).u32(4).u8(0x41).u8(0x42).u8(0).u8(0x43);
  message_deserializer z(zero.view(), 0);
  z.read_qstring(q).read_string(s);
  EXPECT_EQ(q, QString("AB"));
  EXPECT_EQ(s, std::string("AB\0C", 4));
}

TEST(kanten_primitivas, presenca_e_booleano) {
  bytes b;
  b.u8(0);
  message_deserializer d(b.view(), 0);
  velk::core::v6::optional<std::string> opcional = std::string("tinha");
  d.read_optional_string(opcional);
  EXPECT_TRUE(d.ok());
  EXPECT_FALSE(opcional.has_value());

  for (std::uint8_t byte : {2, 255}) {
    bytes p;
    p.u8(byte);
    message_deserializer dp(p.view(), 0);
    dp.read_optional_string(opcional);
    EXPECT_EQ(dp.estado(), estado::invalid_value);
    message_deserializer db(p.view(), 0);
    bool flag = false;
    db.read_bool(flag);
    EXPECT_EQ(db.estado(), estado::invalid_value);
  }

  bytes u16;
  u16.u8(1).u8(1).u8(2);
  message_deserializer d16(u16.view(), 0);
  velk::core::v6::optional<std::uint16_t> v16;
  d16.read_optional_u16(v16);
  ASSERT_TRUE(v16.has_value());
  EXPECT_EQ(*v16, 258);
}

TEST(kanten_primitivas, datas_e_horas_qt) {
  struct caso {
    int dia, mes, ano;
    bool valida;
  };
  for (const caso& c : {caso{29, 2, 2023, false}, caso{29, 2, 2024, true}, caso{1, 1, 0, false},
                        caso{31, 4, 2024, false}, caso{1, 13, 2024, false}, caso{31, 12, 1999, true}}) {
    bytes b;
    b.u8(c.dia).u8(c.mes).u16(c.ano);
    message_deserializer d(b.view(), 0);
    QDate data;
    d.read_qdate(data);
    EXPECT_EQ(d.ok(), c.valida) << c.dia << "/" << c.mes << "/" << c.ano;
    if (c.valida) {
      EXPECT_EQ(data, QDate(c.ano, c.mes, c.dia));
    }
  }
  for (auto [h, m, s, valida] : {std::tuple{24, 0, 0, false}, std::tuple{23, 59, 59, true}, std::tuple{0, 60, 0, false},
                                 std::tuple{0, 0, 60, false}}) {
    bytes b;
    b.u8(h).u8(m).u8(s);
    message_deserializer d(b.view(), 0);
    QTime hora;
    d.read_qtime(hora);
    EXPECT_EQ(d.ok(), valida);
  }
}

TEST(kanten_primitivas, data_hora_com_offset_negativo) {
  bytes b;
  b.u8(1).u8(5).u16(2024).u8(10).u8(30).u8(0).u8(0xFF).u8(0xC4);
  message_deserializer d(b.view(), 0);
  velk::core::v6::datetime dh;
  d.read_datetime(dh);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(dh.get_offset(), -60);
  EXPECT_EQ(dh.get_date(), velk::core::v6::date(1, 5, 2024));

  bytes curto;
  curto.u8(1).u8(5).u16(2024).u8(10).u8(30).u8(0).u8(0xFF);
  message_deserializer dc(curto.view(), 0);
  velk::core::v6::datetime intacto;
  dc.read_datetime(intacto);
  EXPECT_EQ(dc.estado(), estado::short_read);
  EXPECT_TRUE(intacto.get_date().is_empty());
}

TEST(kanten_primitivas, tabelas_de_origem_e_cst) {
  const int esperado[16] = {-1, 0, 2, 4, 5, 6, 7, 8, 9, 11, 13, 14, 1, 3, 10, 12};
  for (int codigo = 0; codigo <= 16; ++codigo) {
    bytes b;
    b.u8(static_cast<std::uint8_t>(codigo));
    message_deserializer d(b.view(), 0);
    fiscal::cst valor = fiscal::cst::cst_90;
    d.read_cst(valor);
    if (codigo >= 1 && codigo <= 15) {
      EXPECT_TRUE(d.ok()) << codigo;
      EXPECT_EQ(static_cast<int>(valor), esperado[codigo]) << codigo;
    } else {
      EXPECT_EQ(d.estado(), estado::invalid_value) << codigo;
      EXPECT_EQ(valor, fiscal::cst::cst_90);
    }
  }
  for (int codigo = 0; codigo <= 10; ++codigo) {
    bytes b;
    b.u8(static_cast<std::uint8_t>(codigo));
    message_deserializer d(b.view(), 0);
    fiscal::origem_cst valor{};
    d.read_origem_cst(valor);
    EXPECT_EQ(d.ok(), codigo >= 1 && codigo <= 9) << codigo;
    if (d.ok()) {
      EXPECT_EQ(static_cast<int>(valor), codigo - 1);
    }
  }
}

TEST(kanten_primitivas, decimal_fator_e_numero) {
  bytes b;
  b.dec(-1234, 2);
  message_deserializer d(b.view(), 0);
  velk::core::v6::decimal v;
  d.read_decimal(v);
  EXPECT_EQ(v, velk::core::v6::decimal(-1234, 2));
}

TEST(kanten_primitivas, cpf_em_texto) {
  captura_log log;
  struct caso {
    const char* texto;
    bool aceito;
    std::int64_t numero;
  };
  for (const caso& c : {caso{"52998224725", true, 52998224725}, caso{"", true, 0}, caso{"-12", true, -12},
                        caso{"529.982.247-25", false, 0}, caso{"5299822472-5", false, 0}}) {
    vlog::capturing::clear();
    bytes b;
    b.str(c.texto);
    message_deserializer d(b.view(), 0);
    tovra::util::cpf_texto cpf;
    d.read_cpf(cpf);
    EXPECT_EQ(d.ok(), c.aceito) << c.texto;
    auto registros = log.registros();
    if (c.aceito) {
      EXPECT_EQ(cpf.get_numero(), c.numero);
      EXPECT_EQ(cpf.get_texto(), c.texto);
      EXPECT_TRUE(registros.empty());
    } else {
      ASSERT_EQ(registros.size(), 1u);
      EXPECT_EQ(registros[0].message, std::string("Valor de cpf inválido: \"") + c.texto + "\"");
      EXPECT_EQ(registros[0].category_name, "tovra.kanten.detail.messagedeserializer");
    }
  }
}

TEST(kanten_primitivas, cnpj_e_cpf_como_numero) {
  captura_log log;
  bytes b;
  b.u64(11222333000181).u64(11222333000182).u64(52998224725).u64(12);
  message_deserializer d(b.view(), 0);
  velk::erp::v10::cnpj cnpj;
  d.read_cnpj_number(cnpj);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(cnpj.to_string(), "11222333000181");
  d.read_cnpj_number(cnpj);
  EXPECT_EQ(d.estado(), estado::invalid_value);
  EXPECT_EQ(cnpj.to_string(), "11222333000181");
  auto registros = log.registros();
  ASSERT_EQ(registros.size(), 1u);
  ASSERT_EQ(registros[0].fields.size(), 1u);
  EXPECT_EQ(registros[0].fields[0].name, "CNPJ");
  EXPECT_EQ(registros[0].fields[0].value, "11222333000182");

  vlog::capturing::clear();
  message_deserializer dcpf(velk::io::v6::const_buffer(b.vec().data() + 24, 8), 0);
  velk::erp::v10::cpf cpf;
  dcpf.read_cpf_number(cpf);
  EXPECT_EQ(dcpf.estado(), estado::invalid_value);
  registros = log.registros();
  ASSERT_EQ(registros.size(), 1u);
  EXPECT_EQ(registros[0].message, "Valor de cpf inválido: \"12\"");

  vlog::capturing::clear();
  message_deserializer sete(velk::io::v6::const_buffer(b.vec().data(), 7), 0);
  sete.read_cnpj_number(cnpj);
  EXPECT_EQ(sete.estado(), estado::short_read);
  EXPECT_TRUE(log.registros().empty());
}

TEST(kanten_primitivas, contagens_maiores_que_o_corpo_nao_reservam) {
  bytes b;
  b.u32(0xFFFFFFFFu).u8(1);
  message_deserializer d(b.view(), 0);
  std::vector<std::uint8_t> v{1, 2};
  d.read_bytes(v);
  EXPECT_EQ(d.estado(), estado::short_read);
  EXPECT_TRUE(v.empty());

  message_deserializer dl(b.view(), 0);
  std::vector<std::string> lista{"a"};
  dl.read_string_list(lista);
  EXPECT_EQ(dl.estado(), estado::short_read);
  EXPECT_TRUE(lista.empty());
  EXPECT_LT(lista.capacity(), 16u);
}

TEST(kanten_primitivas, lista_de_textos_cortada_guarda_os_lidos) {
  bytes b;
  b.u32(3).str("um").u32(10).u8('d');
  message_deserializer d(b.view(), 0);
  std::vector<std::string> lista{"velho", "velho"};
  d.read_string_list(lista);
  EXPECT_EQ(d.estado(), estado::short_read);
  EXPECT_EQ(lista, std::vector<std::string>{"um"});

  bytes zero;
  zero.u32(0);
  message_deserializer dz(zero.view(), 0);
  std::vector<QString> qlista{QString("x")};
  dz.read_qstring_list(qlista);
  EXPECT_TRUE(dz.ok());
  EXPECT_TRUE(qlista.empty());
}

}  // namespace
