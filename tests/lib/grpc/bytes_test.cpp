// Wire bytes that clients rely on: each message is built, serialised and
// compared with its known encoding, then parsed back from those bytes.

#include "tovra/grpc/data/documento_eletronico_printer.pb.h"
#include "tovra/grpc/request/backup/configurar_backup.pb.h"
#include "tovra/grpc/request/doce/autorizar_xml.pb.h"
#include "tovra/grpc/request/doce/carta_correcao.pb.h"
#include "tovra/grpc/response/doce/descartar_documento_eletronico.pb.h"
#include "tovra/grpc/response/doce/evento_ibs_cbs.pb.h"
#include "tovra/grpc/response/empresa/obter_versao_layout.pb.h"
#include "tovra/old-grpc/data/DateTime.pb.h"
#include "tovra/old-grpc/data/Erro.pb.h"
#include "tovra/old-grpc/message/RequisicaoInsucessoEntregaNFe.pb.h"
#include "tovra/old-grpc/message/RespostaInstalacao.pb.h"
#include "tovra/old-grpc/message/RespostaMudarAmbiente.pb.h"

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace pb = google::protobuf;
namespace data = TOVRA::Grpc::Data;
namespace message = TOVRA::Grpc::Message;

// "0A 07 08" -> the three bytes.
std::string hex(std::string_view texto) {
  std::string bytes;
  std::istringstream entrada{std::string{texto}};
  unsigned valor = 0;
  while (entrada >> std::hex >> valor) {
    bytes.push_back(static_cast<char>(valor));
  }
  return bytes;
}

std::string em_hex(const std::string& bytes) {
  std::ostringstream saida;
  for (unsigned char c : bytes) {
    saida << std::uppercase << std::hex << (c < 16 ? "0" : "") << unsigned{c} << ' ';
  }
  return saida.str();
}

struct caso {
  const char* nome;
  std::function<std::unique_ptr<pb::Message>()> montar;
  std::string bytes;
};

const std::string mensagem_empresa = "A empresa não está cadastrada no servidor";

const caso casos[] = {
    {"legacy DateTime 2024-05-10 14:30:00.000 at UTC-03:00",
     [] {
       auto m = std::make_unique<data::DateTime>();
       m->mutable_date()->set_day(10);
       m->mutable_date()->set_month(5);
       m->mutable_date()->set_year(2024);
       m->mutable_time()->set_hour(14);
       m->mutable_time()->set_minute(30);
       m->set_offset_from_utc(-10800);
       return m;
     },
     hex("0A 07 08 0A 10 05 18 E8 0F 12 04 08 0E 10 1E 18 D0 AB FF FF FF FF FF FF FF 01")},
    {"legacy DateTime at UTC with a present all-zero time",
     [] {
       auto m = std::make_unique<data::DateTime>();
       m->mutable_date()->set_year(2024);
       m->mutable_time();
       return m;
     },
     hex("0A 03 18 E8 0F 12 00")},
    {"Erro with a mapped general code, its text and one argument",
     [] {
       auto m = std::make_unique<data::Erro>();
       m->set_codigo_geral(data::EMPRESA_NAO_CADASTRADA);
       m->set_mensagem(mensagem_empresa);
       (*m->mutable_argumentos())["cnpj"] = "11222333000181";
       return m;
     },
     hex("08 01 2A 2B") + mensagem_empresa + hex("32 16 0A 04") + "cnpj" + hex("12 0E") + "11222333000181"},
    {"Erro with the general code 0 still writes the code",
     [] {
       auto m = std::make_unique<data::Erro>();
       m->set_codigo_geral(data::DESCONHECIDO);
       return m;
     },
     hex("08 00")},
    {"reply with an installation error code 0",
     [] {
       auto m = std::make_unique<message::RespostaInstalacao>();
       m->mutable_erro()->set_codigo_instalacao(static_cast<data::CodigoErroInstalacao>(0));
       return m;
     },
     hex("0A 02 20 00")},
    {"successful legacy reply is empty", [] { return std::make_unique<message::RespostaMudarAmbiente>(); }, ""},
    {"legacy reply with an empty erro present",
     [] {
       auto m = std::make_unique<message::RespostaMudarAmbiente>();
       m->mutable_erro();
       return m;
     },
     hex("0A 00")},
    {"legacy delivery failure with a zero latitude and a negative factor",
     [] {
       auto m = std::make_unique<message::RequisicaoInsucessoEntregaNFe>();
       m->mutable_latitude_entrega();
       m->mutable_longitude_entrega()->set_factor(-2);
       return m;
     },
     hex("4A 00 52 0B 10 FE FF FF FF FF FF FF FF FF 01")},
    {"empty current reply",
     [] { return std::make_unique<tovra::grpc::response::doce::DescartarDocumentoEletronico>(); }, ""},
    {"layout version 4.00",
     [] {
       auto m = std::make_unique<tovra::grpc::response::empresa::ObterVersaoLayout>();
       m->set_versao(tovra::grpc::data::VERSAO_4_00);
       return m;
     },
     hex("08 02")},
    {"event reply with protocol 0 present",
     [] {
       auto m = std::make_unique<tovra::grpc::response::doce::EventoIbsCbs>();
       m->mutable_protocolo()->set_value(0);
       return m;
     },
     hex("1A 00")},
    {"correction letter at UTC-03:00 as unsigned offset",
     [] {
       auto m = std::make_unique<tovra::grpc::request::doce::CartaCorrecao>();
       m->set_fuso_evento(4294956496u);
       return m;
     },
     hex("28 D0 AB FF FF 0F")},
    {"print-service XML bytes as packed unsigned elements",
     [] {
       auto m = std::make_unique<tovra::grpc::data::DocumentoEletronicoPrinter>();
       m->add_xml_autorizacao(195);
       m->add_xml_autorizacao(167);
       m->add_xml_autorizacao(60);
       return m;
     },
     hex("32 05 C3 01 A7 01 3C")},
    {"backup times, one field per entry",
     [] {
       auto m = std::make_unique<tovra::grpc::request::backup::ConfigurarBackup>();
       m->add_hora_backup("08:00");
       m->add_hora_backup("18:30");
       return m;
     },
     hex("0A 05") + "08:00" + hex("0A 05") + "18:30"},
    {"authorisation request with an empty token present",
     [] {
       auto m = std::make_unique<tovra::grpc::request::doce::AutorizarXml>();
       m->mutable_token_id();
       m->set_versao_qrcode(tovra::grpc::request::doce::AutorizarXml::VERSAOQRCODE_2);
       return m;
     },
     hex("22 00 30 02")},
};

TEST(bytes_grpc, mensagens_tem_a_codificacao_conhecida) {
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto montada = c.montar();
    std::string serializada;
    ASSERT_TRUE(montada->SerializeToString(&serializada));
    EXPECT_EQ(em_hex(serializada), em_hex(c.bytes));

    std::unique_ptr<pb::Message> lida{montada->New()};
    ASSERT_TRUE(lida->ParseFromString(c.bytes));
    EXPECT_TRUE(pb::util::MessageDifferencer::Equals(*lida, *montada)) << lida->DebugString();
  }
}

// A string field refuses bytes that are not UTF-8, a bytes field takes them.
TEST(bytes_grpc, texto_invalido_so_falha_em_campo_string) {
  const std::string invalido = "\xC3\x28";
  tovra::grpc::request::doce::AutorizarXml com_xml;
  ASSERT_TRUE(com_xml.ParseFromString(hex("12 02") + invalido));
  EXPECT_EQ(com_xml.xml(), invalido);

  tovra::grpc::request::doce::AutorizarXml com_cnpj;
  EXPECT_FALSE(com_cnpj.ParseFromString(hex("0A 02") + invalido));

  data::Erro erro;
  EXPECT_FALSE(erro.ParseFromString(hex("32 06 0A 04") + "ch" + invalido));
}

// Enums are open: an undeclared number parses and stays in the field.
TEST(bytes_grpc, enum_fora_da_lista_e_mantido) {
  tovra::grpc::request::doce::AutorizarXml pedido;
  ASSERT_TRUE(pedido.ParseFromString(hex("30 09")));
  EXPECT_EQ(static_cast<int>(pedido.versao_qrcode()), 9);

  data::Erro erro;
  ASSERT_TRUE(erro.ParseFromString(hex("08 19")));
  EXPECT_EQ(erro.codigo_case(), data::Erro::kCodigoGeral);
  EXPECT_EQ(static_cast<int>(erro.codigo_geral()), 25);
}

}  // namespace
