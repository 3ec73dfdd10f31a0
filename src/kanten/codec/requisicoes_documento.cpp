// Request bodies about fiscal documents: authorisation, cancellation and
// voided numbers, the events on an authorised document, and the queries of
// documents. Each is read and written from one description.

#include <utility>

#include "kanten/codec/requisicoes.h"

namespace tovra::network::kanten::detail {

namespace campos {

namespace {

namespace req = tovra::network::kanten::request;
namespace kdata = tovra::network::kanten::data;

using versao_qrcode = enum_seq<std::uint8_t, 3>;

// The QR code version from index 31, only after a CNPJ that converted;
// below 31 it is version 2.
template <class IO, class R>
void qrcode(IO& io, R& r, bool cnpj_ok) {
  if (!cnpj_ok) return;
  if (io.p() >= 31) {
    membro<versao_qrcode>(io, r.versao_qrcode);
  } else if constexpr (IO::leitura) {
    r.versao_qrcode = 1;
  }
}

}  // namespace

template <>
struct descricao<req::ator_interessado> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    using tipo_autorizacao = opcional<enum_seq<std::uint8_t, 2>>;
    membro<texto>(io, r.chave);
    membro<u8>(io, r.numero_sequencial);
    cnpj_adiado autor;
    autor.campo(io, r.cnpj_autor);
    if constexpr (IO::leitura) {
      // Until the kind is read the party is an empty CNPJ text, which does
      // not convert.
      std::string cnpj_parte;
      bool parte_cnpj = true;
      tovra::util::cpf_texto cpf;
      std::uint8_t tipo = 0;
      io.d.read_u8(tipo);
      if (io.ok()) {
        if (tipo == 0) {
          io.d.read_string(cnpj_parte);
        } else if (tipo == 1) {
          parte_cnpj = false;
          io.d.read_cpf(cpf);
        } else {
          io.d.marcar_invalido();
        }
      }
      tipo_autorizacao::ler(io, r.tipo_autorizacao);
      if (!autor.converter(io, r.cnpj_autor)) return;
      if (parte_cnpj) {
        auto cnpj = velk::erp::v10::cnpj::from_string(cnpj_parte);
        if (!cnpj) {
          io.d.marcar_invalido();
          return;
        }
        r.id_ator_interessado.template emplace<0>(*cnpj);
      } else {
        r.id_ator_interessado.template emplace<1>(std::move(cpf));
      }
    } else {
      io.s.write_u8(static_cast<std::uint8_t>(r.id_ator_interessado.index()));
      if (const auto* cnpj = velk::core::v6::get_if<velk::erp::v10::cnpj>(&r.id_ator_interessado)) {
        io.s.write_cnpj(*cnpj);
      } else if (const auto* cpf = velk::core::v6::get_if<tovra::util::cpf_texto>(&r.id_ator_interessado)) {
        io.s.write_cpf(*cpf);
      }
      tipo_autorizacao::escrever(io, r.tipo_autorizacao);
    }
  }
};

template <>
struct descricao<req::atualizar_previsao_entrega> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    membro<chave>(io, r.chave);
    membro<u8>(io, r.numero_sequencial);
    membro<data>(io, r.data_entrega);
  }
};

template <>
struct descricao<req::autorizacao_nfce> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    membro<texto>(io, r.token_id);
    membro<texto>(io, r.token_csc);
    membro<nota>(io, r.nota_fiscal);
    qrcode(io, r, cnpj.converter(io, r.cnpj));
  }
};

template <>
struct descricao<req::autorizacao_xml_nfce> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    membro<lista_bytes>(io, r.xml);
    membro<chave>(io, r.chave);
    membro<u8>(io, r.modelo);
    membro<u16>(io, r.serie);
    membro<u32>(io, r.numero);
    membro<u32>(io, r.codigo_numerico);
    membro<texto>(io, r.qrcode);
    membro<qdata>(io, r.data_emissao);
    membro<qhora>(io, r.hora_emissao);
    qrcode(io, r, cnpj.converter(io, r.cnpj));
  }
};

template <>
struct descricao<kdata::email_autorizacao> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    membro<lista_textos>(io, r.cc);
    membro<lista_textos>(io, r.cco);
    membro<booleano>(io, r.anexar_danfe);
  }
};

template <>
struct descricao<req::autorizacao_nfe> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    membro<nota>(io, r.nota_fiscal);
    if (!cnpj.converter(io, r.cnpj)) return;
    if (io.p() >= 18) {
      membro<opt_texto>(io, r.nome_impressora);
      membro<opcional<grupo<kdata::email_autorizacao>>>(io, r.email);
      return;
    }
    // Older clients send request flags and a printer text that is always on
    // the wire: 1 print, 4 e-mail with the DANFE, 2 e-mail without it.
    constexpr std::uint16_t imprimir = 1, email_sem_danfe = 2, email_com_danfe = 4;
    if constexpr (IO::leitura) {
      std::uint16_t flags = 0;
      optional<std::string> impressora;
      io.d.read_u16(flags);
      io.d.read_optional_string(impressora);
      if (!io.ok()) return;
      if (flags & imprimir) r.nome_impressora.emplace(impressora ? *impressora : std::string());
      if (flags & email_com_danfe) {
        r.email.emplace(kdata::email_autorizacao{{}, {}, true});
      } else if (flags & email_sem_danfe) {
        r.email.emplace(kdata::email_autorizacao{{}, {}, false});
      }
    } else {
      std::uint16_t flags = 0;
      if (r.nome_impressora) flags |= imprimir;
      if (r.email) flags |= r.email->anexar_danfe ? email_com_danfe : email_sem_danfe;
      io.s.write_u16(flags);
      io.s.write_optional_string(r.nome_impressora);
    }
  }
};

template <>
struct descricao<req::autorizacao_xml_nfe> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    membro<lista_bytes>(io, r.xml);
    membro<chave>(io, r.chave);
    membro<u8>(io, r.modelo);
    membro<opt_u16>(io, r.serie);
    membro<opt_u32>(io, r.numero);
    membro<opt_u32>(io, r.codigo_numerico);
    membro<opcional<qdata>>(io, r.data_emissao);
    membro<opcional<qhora>>(io, r.hora_emissao);
    cnpj.converter(io, r.cnpj);
  }
};

template <>
struct descricao<req::cancelar> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    membro<qtexto>(io, r.chave);
    membro<qtexto>(io, r.justificativa);
    if (!cnpj.converter(io, r.cnpj) || io.p() < 16) return;
    membro<opcional<qtexto>>(io, r.chave_substituta);
  }
};

struct datahora {
  using valor = velk::core::v6::datetime;
  static void ler(leitor& io, valor& v) { io.d.read_datetime(v); }
  static void escrever(escritor& io, const valor& v) { io.s.write_datetime(v); }
};

template <>
struct descricao<req::cancelar_insucesso_entrega_nfe> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    membro<chave>(io, r.chave);
    membro<u8>(io, r.numero_sequencial);
    membro<datahora>(io, r.data_hora_emissao);
    cnpj.converter(io, r.cnpj);
  }
};

template <>
struct descricao<req::cancelar_evento> {
  // Wire 1 perda durante transporte ... 6 atualizar previsão de entrega.
  using codigo_evento = enumerado<std::uint8_t, 5, 2, 4, 3, 1, 0>;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    membro<chave>(io, r.chave);
    membro<u8>(io, r.numero_sequencial);
    membro<codigo_evento>(io, r.codigo_evento);
  }
};

template <>
struct descricao<req::carta_correcao> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    membro<chave>(io, r.chave);
    membro<qdata>(io, r.data_evento);
    membro<qhora>(io, r.hora_evento);
    membro<i16>(io, r.fuso_evento);
    membro<u8>(io, r.numero_sequencial);
    membro<qtexto>(io, r.correcao);
    membro<qtexto>(io, r.email_destinatario);
    membro<booleano>(io, r.imprimir);
    membro<opcional<qtexto>>(io, r.nome_impressora);
    cnpj.converter(io, r.cnpj);
  }
};

template <>
struct descricao<req::configurar_standby_documento> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    membro<texto>(io, r.chave);
    membro<booleano>(io, r.habilitar);
  }
};

template <>
struct descricao<req::consultar_documento_eletronico> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    // The CNPJ travels as a Qt text: the bytes before a zero byte count.
    cnpj_adiado cnpj;
    if constexpr (IO::leitura) {
      QString texto;
      io.d.read_qstring(texto);
      cnpj.texto = texto.toUtf8().toStdString();
    } else {
      io.s.write_cnpj(r.cnpj);
    }
    membro<chave>(io, r.chave);
    cnpj.converter(io, r.cnpj);
  }
};

template <>
struct descricao<req::consulta_documento_por_filtros> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    membro<modelo_documento>(io, r.modelo);
    membro<u32>(io, r.numero_inicial);
    membro<u32>(io, r.numero_final);
    membro<u16>(io, r.situacoes);
    membro<opt_u32>(io, r.serie);
    cnpj.converter(io, r.cnpj);
  }
};

template <>
struct descricao<req::consultar_documento_eletronico_filtros> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    membro<modelo_documento>(io, r.modelo);
    membro<qdata>(io, r.data_emissao_inicial);
    membro<qdata>(io, r.data_emissao_final);
    membro<u16>(io, r.situacoes);
    if (!cnpj.converter(io, r.cnpj) || io.p() < 21) return;
    membro<opt_u32>(io, r.serie);
  }
};

template <>
struct descricao<req::consultar_numeracao_inutilizada_filtros> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    optional<QDateTime> inicio = r.data_inicio, fim = r.data_final;
    data_hora_partes(io, inicio);
    data_hora_partes(io, fim);
    membro<opcional<modelo_documento>>(io, r.modelo);
    membro<opt_u32>(io, r.serie);
    membro<opt_u32>(io, r.numeracao_inicio);
    membro<opt_u32>(io, r.numeracao_final);
    if (!cnpj.converter(io, r.cnpj)) return;
    if constexpr (IO::leitura) {
      r.data_inicio = std::move(inicio);
      r.data_final = std::move(fim);
    }
  }
};

template <>
struct descricao<req::consultar_ultimo_documento_eletronico> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    membro<modelo_documento>(io, r.modelo);
    membro<u32>(io, r.serie);
    cnpj.converter(io, r.cnpj);
  }
};

template <>
struct descricao<kdata::decimal_com_texto> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    membro<dec>(io, r.quantidade);
    membro<texto>(io, r.unidade);
  }
};

template <>
struct descricao<kdata::dfe_referenciado> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    membro<chave>(io, r.chave);
    membro<u16>(io, r.numero_item);
  }
};

template <>
struct descricao<kdata::grupo_consumo> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    membro<u16>(io, r.numero_item);
    membro<dec>(io, r.ibs);
    membro<dec>(io, r.cbs);
    membro<grupo<kdata::decimal_com_texto>>(io, r.grupo_controle_estoque);
    membro<grupo<kdata::dfe_referenciado>>(io, r.dfe_referenciado);
  }
};

template <class T>
struct descricao_item_evento {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    membro<u16>(io, r.numero_item);
    membro<dec>(io, r.ibs);
    membro<dec>(io, r.cbs);
    membro<grupo<kdata::decimal_com_texto>>(io, r.grupo_controle_estoque);
  }
};
template <>
struct descricao<kdata::grupo_item_nao_fornecido> : descricao_item_evento<kdata::grupo_item_nao_fornecido> {};
template <>
struct descricao<kdata::grupo_consumo_alc_zfm> : descricao_item_evento<kdata::grupo_consumo_alc_zfm> {};

template <>
struct descricao<req::consumo_pessoal> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    membro<chave>(io, r.chave);
    membro<u8>(io, r.numero_sequencial);
    membro<lista<grupo<kdata::grupo_consumo>, 990>>(io, r.grupo_consumo);
  }
};

template <>
struct descricao<req::fornecimento_nao_realizado> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    membro<chave>(io, r.chave);
    membro<u8>(io, r.numero_sequencial);
    membro<lista<grupo<kdata::grupo_item_nao_fornecido>, 990>>(io, r.grupo_item);
  }
};

template <>
struct descricao<req::importacao_alc_zfm> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    membro<chave>(io, r.chave);
    membro<u8>(io, r.numero_sequencial);
    membro<lista<grupo<kdata::grupo_consumo_alc_zfm>, 990>>(io, r.grupo_consumo);
  }
};

template <>
struct descricao<req::descartar_documento_eletronico> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    membro<qtexto>(io, r.texto_nao_usado);
    membro<qtexto>(io, r.chave);
  }
};

template <>
struct descricao<req::insucesso_entrega_nfe> {
  using motivo = enum_seq<std::uint8_t, 4>;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    membro<chave>(io, r.chave);
    membro<u8>(io, r.numero_sequencial);
    membro<datahora>(io, r.data_hora_emissao);
    membro<datahora>(io, r.data_hora_tentativa_entrega);
    membro<opt_u16>(io, r.numero_tentativa_entrega);
    membro<motivo>(io, r.motivo);
    membro<opt_texto>(io, r.justificativa_motivo);
    membro<opt_dec>(io, r.latitude_gps);
    membro<opt_dec>(io, r.longitude_gps);
    membro<texto>(io, r.hash_tentativa_entrega);
    membro<opcional<datahora>>(io, r.data_hora_hash_tentativa_entrega);
    cnpj.converter(io, r.cnpj);
  }
};

template <>
struct descricao<req::inutilizacao> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    membro<u32>(io, r.modelo);
    membro<u32>(io, r.serie);
    membro<u32>(io, r.ano);
    membro<u32>(io, r.numero_inicial);
    membro<u32>(io, r.numero_final);
    membro<qtexto>(io, r.justificativa);
    cnpj.converter(io, r.cnpj);
  }
};

template <>
struct descricao<req::liberar_credito_presumido> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    membro<chave>(io, r.chave);
    membro<u8>(io, r.numero_sequencial);
  }
};

template <>
struct descricao<req::pedido_cancelamento> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    membro<chave>(io, r.chave);
    membro<texto>(io, r.justificativa);
    if (!cnpj.converter(io, r.cnpj) || io.p() < 17) return;
    membro<opcional<chave>>(io, r.chave_substituta);
  }
};

template <>
struct descricao<kdata::controle_estoque_perecimento> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    membro<dec>(io, r.quantidade);
    membro<texto>(io, r.unidade);
    membro<dec>(io, r.ibs);
    membro<dec>(io, r.cbs);
  }
};

template <>
struct descricao<kdata::grupo_perecimento> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    membro<u16>(io, r.numero_item);
    membro<dec>(io, r.ibs);
    membro<dec>(io, r.cbs);
    membro<grupo<kdata::controle_estoque_perecimento>>(io, r.grupo_controle_estoque);
  }
};

template <>
struct descricao<req::perda_durante_transporte> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    membro<chave>(io, r.chave);
    membro<u8>(io, r.numero_sequencial);
    membro<lista<grupo<kdata::grupo_perecimento>, 990>>(io, r.grupo_perecimento);
  }
};

template <>
struct descricao<req::resolver_documento_eletronico> : descricao_cnpj_chave<req::resolver_documento_eletronico> {};

}  // namespace campos

bool ler_requisicao_documento(std::size_t indice, message_deserializer& d, message& destino) {
  return campos::ler_faixa<0>(indice, d, destino, campos::requisicoes_documento{});
}

bool escrever_requisicao_documento(message_serializer& s, const message& mensagem) {
  return campos::escrever_faixa<0>(s, mensagem, campos::requisicoes_documento{});
}

}  // namespace tovra::network::kanten::detail
