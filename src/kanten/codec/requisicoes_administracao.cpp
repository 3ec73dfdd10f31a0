// Request bodies of the company and the server (settings, certificate,
// installation, backup, print service, environment, status and version) and
// of the print, e-mail and XML transfer of stored documents. Each is read and
// written from one description.

#include <utility>

#include "kanten/codec/requisicoes.h"

namespace tovra::network::kanten::detail {

namespace campos {

namespace {

namespace req = tovra::network::kanten::request;
namespace kdata = tovra::network::kanten::data;

using versao_documento = enum_seq<std::uint8_t, 2>;
using modo_emissao = enum_seq<std::uint8_t, 7>;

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
struct descricao<req::backup> {
  template <class IO, class R>
  static void campos(IO&, R&) {}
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
struct descricao<req::consultar_configuracoes_empresa> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    cnpj_adiado cnpj;
    cnpj.campo(io, r.cnpj);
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
        // Wall-clocks of the company, never of the host.
        if (inicio) r.data_inicial.emplace(*inicio, QTime(0, 0, 0), Qt::UTC);
        if (fim) r.data_final.emplace(*fim, QTime(23, 59, 59), Qt::UTC);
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

template <>
struct descricao<req::recuperar_xml> : descricao_cnpj_chave<req::recuperar_xml> {};

}  // namespace campos

bool ler_requisicao_administracao(std::size_t indice, message_deserializer& d, message& destino) {
  return campos::ler_faixa<0>(indice, d, destino, campos::requisicoes_administracao{});
}

bool escrever_requisicao_administracao(message_serializer& s, const message& mensagem) {
  return campos::escrever_faixa<0>(s, mensagem, campos::requisicoes_administracao{});
}

}  // namespace tovra::network::kanten::detail
