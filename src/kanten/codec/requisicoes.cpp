// Request bodies of alternatives 0 to 10, read and written from one
// description each, and the dispatch of bodies by alternative.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <utility>

#include "kanten/codec/corpos.h"
#include "kanten/codec/despacho.h"
#include "velk/erp/fiscal/nota_fiscal.h"

namespace tovra::network::kanten::detail {

namespace campos {

namespace {

namespace req = tovra::network::kanten::request;
namespace kdata = tovra::network::kanten::data;

#define KANTEN_FORMA(nome, tipo_valor, leitura_, escrita_)                    \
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

using versao_documento = enum_seq<std::uint8_t, 2>;
using modo_emissao = enum_seq<std::uint8_t, 7>;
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
struct descricao<req::alterar_configuracoes_gerais> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    if constexpr (IO::leitura) {
      std::uint8_t versao = 0;
      versao_documento::ler(io, versao);
      r.versao_documento = versao;
    } else {
      versao_documento::escrever(io, static_cast<std::uint8_t>(r.versao_documento));
      if (r.versao_documento < 0 || r.versao_documento > 1) io.s.marcar_nao_codificavel();
    }
    if constexpr (IO::leitura) {
      io.d.read_u16(r.fuso);
    } else {
      io.s.write_u16(static_cast<std::uint16_t>(r.fuso));
    }
    cnpj.converter(io, r.cnpj);
  }
};

// The reader's order (e-mail before name) is the one the server accepts.
template <>
struct descricao<req::alterar_informacoes_empresa> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    membro<qtexto>(io, r.email);
    membro<qtexto>(io, r.razao_social);
    if (!cnpj.converter(io, r.cnpj) || io.p() < 15) return;
    if constexpr (IO::leitura) {
      QString uf;
      io.d.read_qstring(uf);
      r.uf.emplace(std::move(uf));
    } else {
      io.s.write_qstring(r.uf ? *r.uf : QString());
    }
  }
};

template <>
struct descricao<req::alterar_modo_emissao> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    membro<modo_emissao>(io, r.modo_emissao);
    cnpj.converter(io, r.cnpj);
  }
};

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
struct descricao<req::atualizar_certificado> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    membro<qtexto>(io, r.texto_nao_usado);
    membro<qtexto>(io, r.senha);
    membro<lista_bytes>(io, r.certificado);
    cnpj.converter(io, r.cnpj);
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
struct descricao<req::backup> {
  template <class IO, class R>
  static void campos(IO&, R&) {}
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

struct i16 {
  using valor = std::int16_t;
  static void ler(leitor& io, valor& v) { io.d.read_u16(v); }
  static void escrever(escritor& io, valor v) { io.s.write_u16(static_cast<std::uint16_t>(v)); }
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
struct descricao<req::conectar_print_service> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    if constexpr (IO::leitura) {
      std::vector<std::string> textos;
      io.d.read_string_list(textos);
      io.d.read_qstring_list(r.lista_impressora);
      // Converted in order; the first text that does not convert ends the body.
      for (const auto& texto : textos) {
        auto cnpj = velk::erp::v10::cnpj::from_string(texto);
        if (!cnpj) {
          io.d.marcar_invalido();
          return;
        }
        r.lista_cnpj.push_back(*cnpj);
      }
    } else {
      io.s.write_contagem(r.lista_cnpj.size());
      for (const auto& cnpj : r.lista_cnpj) io.s.write_cnpj(cnpj);
      io.s.write_qstring_list(r.lista_impressora);
    }
    if (io.p() < 7) return;
    membro<booleano>(io, r.printer_requisitar_impressao);
    membro<booleano>(io, r.printer_requisitar_email);
    if (io.p() >= 28) membro<texto>(io, r.unique_id);
  }
};

struct hora {
  using valor = velk::core::v6::time;
  static void ler(leitor& io, valor& v) { io.d.read_time(v); }
  static void escrever(escritor& io, const valor& v) { io.s.write_time(v); }
};

template <>
struct descricao<req::configurar_backup> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    // Each time takes three bytes.
    if constexpr (IO::leitura) {
      std::uint32_t quantidade = 0;
      io.d.read_u32(quantidade);
      if (!io.ok()) return;
      r.hora_backup.reserve(reserva<velk::core::v6::time>(quantidade, io.d.restantes() / 3));
      for (std::uint32_t i = 0; i < quantidade && io.ok(); ++i) {
        velk::core::v6::time t;
        io.d.read_time(t);
        if (io.ok()) r.hora_backup.push_back(t);
      }
    } else {
      lista<hora>::escrever(io, r.hora_backup);
    }
    membro<texto>(io, r.diretorio);
  }
};

template <>
struct descricao<req::configurar_standby> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    membro<u32>(io, r.minutos_standby);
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
struct descricao<req::consultar_configuracoes_empresa> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    cnpj.converter(io, r.cnpj);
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

using modelo_documento = enum_seq<std::uint8_t, 2>;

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
    if (d && t) v.emplace(*d, *t, Qt::LocalTime);
  }
}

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
struct descricao<req::consultar_vencimento_certificado> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    membro<cnpj_texto>(io, r.cnpj);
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
    membro<lista<grupo<kdata::grupo_consumo>>>(io, r.grupo_consumo);
  }
};

template <>
struct descricao<req::fornecimento_nao_realizado> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    membro<chave>(io, r.chave);
    membro<u8>(io, r.numero_sequencial);
    membro<lista<grupo<kdata::grupo_item_nao_fornecido>>>(io, r.grupo_item);
  }
};

template <>
struct descricao<req::importacao_alc_zfm> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    membro<chave>(io, r.chave);
    membro<u8>(io, r.numero_sequencial);
    membro<lista<grupo<kdata::grupo_consumo_alc_zfm>>>(io, r.grupo_consumo);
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
struct descricao<req::download_xml> {
  using tipo_data = opcional<enum_seq<std::uint8_t, 5>>;
  // Wire 1 is GNU tar (1) and 2 is ZIP (3); no other format can be asked for.
  using compactacao = enumerado<std::uint8_t, 1, 3>;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    const auto p = io.p();
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    membro<modelo_documento>(io, r.modelo);
    if (!cnpj.converter(io, r.cnpj)) return;
    if (p <= 30) {
      // Whole days; the filter is on the emission date.
      optional<QDate> inicio, fim;
      if constexpr (!IO::leitura) {
        if (r.data_inicial) inicio.emplace(r.data_inicial->date());
        if (r.data_final) fim.emplace(r.data_final->date());
      }
      if (p <= 5) {
        if constexpr (IO::leitura) {
          QDate d1, d2;
          io.d.read_qdate(d1);
          io.d.read_qdate(d2);
          if (io.ok()) {
            inicio.emplace(d1);
            fim.emplace(d2);
          }
        } else {
          if (!inicio || !fim) io.s.marcar_nao_codificavel();
          io.s.write_qdate(inicio ? *inicio : QDate());
          io.s.write_qdate(fim ? *fim : QDate());
        }
      } else {
        valor<opcional<qdata>>(io, inicio);
        valor<opcional<qdata>>(io, fim);
      }
      if constexpr (IO::leitura) {
        r.tipo_data.emplace(std::uint8_t{0});
        if (inicio) r.data_inicial.emplace(*inicio, QTime(0, 0, 0), Qt::LocalTime);
        if (fim) r.data_final.emplace(*fim, QTime(23, 59, 59), Qt::LocalTime);
      }
    } else {
      membro<tipo_data>(io, r.tipo_data);
      data_hora_partes(io, r.data_inicial);
      data_hora_partes(io, r.data_final);
    }
    membro<u16>(io, r.situacoes);
    membro<compactacao>(io, r.tipo_compactacao);
    if (p >= 6) {
      membro<opt_u32>(io, r.numero_inicial);
      membro<opt_u32>(io, r.numero_final);
      membro<opt_u32>(io, r.serie_inicial);
      membro<opt_u32>(io, r.serie_final);
    }
  }
};

template <class T>
struct descricao_email {
  using anexar = enum_seq<std::uint8_t, 2>;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    membro<qtexto>(io, r.chave);
    membro<qtexto>(io, r.destinatario);
    membro<qtexto>(io, r.cc);
    membro<qtexto>(io, r.cco);
    membro<anexar>(io, r.anexar_danfe);
    cnpj.converter(io, r.cnpj);
  }
};
template <>
struct descricao<req::enviar_email> : descricao_email<req::enviar_email> {};
template <>
struct descricao<req::enviar_email_v2> : descricao_email<req::enviar_email_v2> {};

template <>
struct descricao<kdata::xml_importado> {
  using tipo_emissao = enum_seq<std::uint8_t, 8>;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    membro<qtexto>(io, r.chave);
    membro<u8>(io, r.modelo);
    membro<u16>(io, r.serie);
    membro<u32>(io, r.numero);
    membro<qdata>(io, r.data_emissao);
    membro<qhora>(io, r.hora_emissao);
    membro<tipo_emissao>(io, r.tipo_emissao);
    membro<u32>(io, r.codigo_numerico);
    membro<booleano>(io, r.denegada);
    membro<lista_bytes>(io, r.xml_autorizacao);
    membro<lista_bytes>(io, r.xml_cancelamento);
    cnpj.converter(io, r.cnpj);
  }
};

template <>
struct descricao<kdata::inutilizacao_importada> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    membro<lista_bytes>(io, r.xml);
    cnpj.converter(io, r.cnpj);
  }
};

template <>
struct descricao<req::importar_xml> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    membro<lista<grupo<kdata::xml_importado>>>(io, r.documento_eletronico_importado);
    if (io.p() >= 12) membro<lista<grupo<kdata::inutilizacao_importada>>>(io, r.inutilizacao_importado);
  }
};

template <>
struct descricao<req::imprimir> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    membro<qtexto>(io, r.chave);
    membro<opcional<qtexto>>(io, r.nome_impressora);
    if (!cnpj.converter(io, r.cnpj)) return;
    if (io.p() >= 5) membro<opcional<u8>>(io, r.numero_copias);
  }
};

template <>
struct descricao<req::imprimir_v2> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    membro<qtexto>(io, r.chave);
    membro<opcional<qtexto>>(io, r.nome_impressora);
    cnpj.converter(io, r.cnpj);
  }
};

template <>
struct descricao<req::instalacao> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    membro<qtexto>(io, r.razao_social);
    membro<qtexto>(io, r.uf);
    membro<i16>(io, r.fuso);
    membro<qtexto>(io, r.nome_certificado);
    membro<qtexto>(io, r.senha_certificado);
    membro<lista_bytes>(io, r.certificado);
    membro<u32>(io, r.codigo_grupo);
    membro<qtexto>(io, r.nome_grupo);
    membro<qtexto>(io, r.token);
    if (!cnpj.converter(io, r.cnpj) || io.p() < 1) return;
    membro<opcional<qtexto>>(io, r.email);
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
struct descricao<req::mudar_ambiente> {
  using ambiente = enum_seq<std::uint8_t, 2>;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
    membro<ambiente>(io, r.ambiente);
    cnpj.converter(io, r.cnpj);
  }
};

template <class T>
struct descricao_so_cnpj {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    membro<cnpj_texto>(io, r.cnpj);
  }
};
template <>
struct descricao<req::obter_certificado> : descricao_so_cnpj<req::obter_certificado> {};
template <>
struct descricao<req::obter_versao_layout> : descricao_so_cnpj<req::obter_versao_layout> {};

template <class T>
struct descricao_vazia {
  template <class IO, class R>
  static void campos(IO&, R&) {}
};
template <>
struct descricao<req::obter_status> : descricao_vazia<req::obter_status> {};
template <>
struct descricao<req::obter_versao> : descricao_vazia<req::obter_versao> {};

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
    membro<lista<grupo<kdata::grupo_perecimento>>>(io, r.grupo_perecimento);
  }
};

struct lista_qtextos {
  using valor = std::vector<QString>;
  static void ler(leitor& io, valor& v) { io.d.read_qstring_list(v); }
  static void escrever(escritor& io, const valor& v) { io.s.write_qstring_list(v); }
};

template <>
struct descricao<req::recuperar_empresas> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    membro<lista_qtextos>(io, r.cnpjs);
  }
};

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
template <>
struct descricao<req::recuperar_xml> : descricao_cnpj_chave<req::recuperar_xml> {};
template <>
struct descricao<req::resolver_documento_eletronico> : descricao_cnpj_chave<req::resolver_documento_eletronico> {};

}  // namespace campos

bool ler_requisicao(std::size_t indice, message_deserializer& d, message& destino) {
  return campos::ler_faixa<0>(indice, d, destino, std::make_index_sequence<primeira_resposta>{});
}

bool escrever_requisicao(message_serializer& s, const message& mensagem) {
  return campos::escrever_faixa<0>(s, mensagem, std::make_index_sequence<primeira_resposta>{});
}

bool ler_corpo(std::size_t indice, message_deserializer& d, message& destino) {
  if (indice < primeira_resposta) return ler_requisicao(indice, d, destino);
  if (indice < quantidade_alternativas) return ler_resposta(indice, d, destino);
  return false;
}

void escrever_corpo(message_serializer& s, const message& mensagem) {
  const auto indice = mensagem.index();
  const bool escrito = indice < primeira_resposta ? escrever_requisicao(s, mensagem)
                       : indice < quantidade_alternativas ? escrever_resposta(s, mensagem)
                                                          : false;
  if (!escrito) s.marcar_nao_codificavel();
}

velk::core::v6::expected<void> escrever_mensagem(saida_mensagem& saida, std::int32_t versao_kanten,
                                                 const message& mensagem) {
  const auto tipo = tipo_da_alternativa(mensagem.index());
  if (!tipo) return event::sendmessage::criar_erro(1);
  return escrever_quadro(
      saida, versao_kanten, *tipo,
      [](message_serializer& s, const void* m) { escrever_corpo(s, *static_cast<const message*>(m)); }, &mensagem);
}

}  // namespace tovra::network::kanten::detail
