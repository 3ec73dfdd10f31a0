// A text converted for an answer (a QString, a CNPJ) and long enough to be
// sent from memory instead of copied, at the end of the body: what the wire
// gets once the writer has returned is read back byte for byte. The fuzz
// configuration builds this program too, and its AddressSanitizer fails it
// on any read of memory the writer freed.

#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "kanten/codec/corpos.h"
#include "kanten/codec/message_deserializer.h"
#include "kanten/message.h"
#include "saida_com_anexo.h"
#include "velk/erp/cnpj.h"

namespace {

namespace nk = tovra::network::kanten;
using nk::detail::message_deserializer;
using tovra::test::kanten::saida_com_anexo;

// 70,000 characters, two bytes each in UTF-8 for one in five.
QString texto_longo() {
  QString t;
  t.reserve(70000);
  for (int i = 0; i < 70000; ++i) t.append(i % 5 == 0 ? QChar(0x00E7) : QChar('a' + i % 26));
  return t;
}

TEST(kanten_anexo, texto_convertido_no_fim_do_corpo_chega_inteiro) {
  const QString texto = texto_longo();
  const QByteArray utf8 = texto.toUtf8();
  ASSERT_GE(static_cast<std::size_t>(utf8.size()), nk::detail::message_serializer::minimo_anexo);

  nk::response::backup backup;
  backup.status = nk::response::backup::erro;
  backup.mensagem = texto;
  nk::response::recuperar_empresas empresas;
  nk::data::informacoes_empresa empresa;
  empresa.cnpj = velk::erp::v10::cnpj::from_string("11222333000181").value();
  empresa.razao_social = QStringLiteral("Empresa");
  empresa.uf = texto;
  empresas.empresas.push_back(empresa);
  struct caso {
    const char* nome;
    nk::message mensagem;
    // The long text of a message of the case's alternative.
    QString (*texto_de)(const nk::message&);
  };
  const caso casos[] = {
      {"backup", nk::message(backup),
       [](const nk::message& m) { return std::get<nk::response::backup>(m.base()).mensagem; }},
      {"recuperar_empresas", nk::message(empresas),
       [](const nk::message& m) {
         const auto& lista = std::get<nk::response::recuperar_empresas>(m.base()).empresas;
         return lista.size() == 1 && lista.front().uf ? *lista.front().uf : QString();
       }},
  };

  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    saida_com_anexo saida;
    ASSERT_TRUE(nk::detail::escrever_mensagem(saida, 32, c.mensagem));
    // What a conversion freed is taken again at once, as another thread would.
    const std::vector<char> outra(static_cast<std::size_t>(utf8.size()) + 64, 'X');
    const auto quadro = saida.bytes();
    ASSERT_GT(quadro.size(), 12u + static_cast<std::size_t>(utf8.size()));
    EXPECT_EQ(std::string(quadro.end() - utf8.size(), quadro.end()), utf8.toStdString()) << "the text's bytes";

    message_deserializer d(velk::io::v6::const_buffer(quadro.data() + 12, quadro.size() - 12), 32);
    nk::message lida;
    ASSERT_TRUE(nk::detail::ler_corpo(c.mensagem.index(), d, lida));
    ASSERT_EQ(d.estado(), message_deserializer::estado_leitura::ok);
    ASSERT_EQ(lida.index(), c.mensagem.index());
    EXPECT_TRUE(c.texto_de(lida) == texto) << "the answer read back";
    EXPECT_EQ(outra.front(), 'X');
  }
}

}  // namespace
