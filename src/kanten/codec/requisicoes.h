#pragma once

// What the two sources of request bodies share: the wire forms and helpers
// of request fields, and the alternatives each source describes. A
// description has to be visible wherever its alternative is instantiated, so
// each source dispatches over its own list only. Only the codec's own sources
// include this header.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kanten/codec/despacho.h"
#include "velk/erp/fiscal/nota_fiscal.h"

namespace tovra::network::kanten::detail {

namespace campos {

#define KANTEN_FORMA(nome, tipo_valor, leitura_, escrita_)                   \
  struct nome {                                                              \
    using valor = tipo_valor;                                                \
    static void ler(leitor& io, valor& v) { io.d.leitura_(v); }              \
    static void escrever(escritor& io, const valor& v) { io.s.escrita_(v); } \
  };

KANTEN_FORMA(qtexto, QString, read_qstring, write_qstring)
KANTEN_FORMA(qdata, QDate, read_qdate, write_qdate)
KANTEN_FORMA(qhora, QTime, read_qtime, write_qtime)
KANTEN_FORMA(lista_bytes, std::vector<std::uint8_t>, read_bytes, write_bytes)
KANTEN_FORMA(chave, velk::erp::v10::erfb::chave_acesso, read_chave_acesso, write_chave_acesso)
KANTEN_FORMA(cpf_texto, tovra::util::cpf_texto, read_cpf, write_cpf)
KANTEN_FORMA(lista_textos, std::vector<std::string>, read_string_list, write_string_list)
KANTEN_FORMA(nota, velk::erp::v10::fiscal::nota_fiscal, read_nota_fiscal, write_nota_fiscal)

#undef KANTEN_FORMA

// A field of a plain record.
template <class F, class IO, class V>
void membro(IO& io, V& v) {
  valor<F>(io, v);
}

// A CNPJ read as text in its place and converted after later fields.
struct cnpj_adiado {
  std::string texto;
  template <class IO, class C>
  void campo(IO& io, C& cnpj) {
    if constexpr (IO::leitura) {
      io.d.read_string(texto);
    } else {
      io.s.write_cnpj(cnpj);
    }
  }
  // True when the text converted (always for the writer).
  template <class IO, class C>
  bool converter(IO& io, C& cnpj) {
    if constexpr (IO::leitura) {
      auto valor_convertido = velk::erp::v10::cnpj::from_string(texto);
      if (!valor_convertido) {
        io.d.marcar_invalido();
        return false;
      }
      cnpj = *valor_convertido;
    }
    return true;
  }
};

struct i16 {
  using valor = std::int16_t;
  static void ler(leitor& io, valor& v) { io.d.read_u16(v); }
  static void escrever(escritor& io, valor v) { io.s.write_u16(static_cast<std::uint16_t>(v)); }
};

using modelo_documento = enum_seq<std::uint8_t, 2>;

// A date-time sent as an optional date and an optional time; it exists only
// when both do, in local time.
template <class IO, class V>
void data_hora_partes(IO& io, V& v) {
  optional<QDate> d;
  optional<QTime> t;
  if constexpr (!IO::leitura) {
    if (v) {
      d.emplace(v->date());
      t.emplace(v->time());
    }
  }
  valor<opcional<qdata>>(io, d);
  valor<opcional<qhora>>(io, t);
  if constexpr (IO::leitura) {
    // A wall-clock without zone: the host's never applies.
    if (d && t) v.emplace(*d, *t, Qt::UTC);
  }
}

template <class T>
struct descricao_cnpj_chave {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    membro<chave>(io, r.chave);
    cnpj.converter(io, r.cnpj);
  }
};

// The index of alternative T in a message.
template <class T, std::size_t I = 0>
constexpr std::size_t indice_de() {
  if constexpr (std::is_same_v<alternativa<I>, T>) {
    return I;
  } else {
    return indice_de<T, I + 1>();
  }
}

template <class... T>
using alternativas = std::index_sequence<indice_de<T>()...>;

// Requests about fiscal documents: authorisation, cancellation, voided
// numbers, events and the queries of documents.
using requisicoes_documento =
    alternativas<request::ator_interessado, request::atualizar_previsao_entrega, request::autorizacao_nfce,
                 request::autorizacao_xml_nfce, request::autorizacao_nfe, request::autorizacao_xml_nfe,
                 request::cancelar, request::cancelar_insucesso_entrega_nfe, request::cancelar_evento,
                 request::carta_correcao, request::configurar_standby_documento,
                 request::consultar_documento_eletronico, request::consulta_documento_por_filtros,
                 request::consultar_documento_eletronico_filtros, request::consultar_numeracao_inutilizada_filtros,
                 request::consultar_ultimo_documento_eletronico, request::consumo_pessoal,
                 request::descartar_documento_eletronico, request::fornecimento_nao_realizado,
                 request::importacao_alc_zfm, request::insucesso_entrega_nfe, request::inutilizacao,
                 request::liberar_credito_presumido, request::pedido_cancelamento, request::perda_durante_transporte,
                 request::resolver_documento_eletronico>;

// Requests of the company and the server, and the print, e-mail and XML
// transfer of stored documents.
using requisicoes_administracao =
    alternativas<request::alterar_configuracoes_gerais, request::alterar_informacoes_empresa,
                 request::alterar_modo_emissao, request::atualizar_certificado, request::backup,
                 request::conectar_print_service, request::configurar_backup, request::configurar_standby,
                 request::consultar_configuracoes_empresa, request::consultar_vencimento_certificado,
                 request::download_xml, request::enviar_email, request::enviar_email_v2, request::importar_xml,
                 request::imprimir, request::imprimir_v2, request::instalacao, request::mudar_ambiente,
                 request::obter_certificado, request::obter_status, request::obter_versao_layout, request::obter_versao,
                 request::recuperar_empresas, request::recuperar_xml>;

}  // namespace campos

// The two halves of the request dispatch; false for an alternative of the
// other half.
bool ler_requisicao_documento(std::size_t indice, message_deserializer& d, message& destino);
bool escrever_requisicao_documento(message_serializer& s, const message& mensagem);
bool ler_requisicao_administracao(std::size_t indice, message_deserializer& d, message& destino);
bool escrever_requisicao_administracao(message_serializer& s, const message& mensagem);

}  // namespace tovra::network::kanten::detail
