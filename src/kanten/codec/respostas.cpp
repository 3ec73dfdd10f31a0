// Response bodies: the status responses and the tax authority's answers.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include "kanten/codec/corpos.h"
#include "app/log/categorias.h"
#include "kanten/codec/despacho.h"
#include "velk/log/logger.h"

namespace tovra::network::kanten::detail {

namespace campos {

namespace {

namespace resp = tovra::network::kanten::response;

// The status byte: value + 1 below N, else 0; read back, 0 and bytes above
// N are invalid.
template <std::int32_t N>
struct status_seq {
  using valor = std::int32_t;
  static void ler(leitor& io, valor& v) {
    std::uint8_t byte = 0;
    io.d.read_u8(byte);
    if (!io.ok()) return;
    if (byte < 1 || byte > N) {
      io.d.marcar_invalido();
      return;
    }
    v = byte - 1;
  }
  static void escrever(escritor& io, valor v) {
    const auto sem_sinal = static_cast<std::uint32_t>(v);
    io.s.write_u8(sem_sinal < static_cast<std::uint32_t>(N) ? static_cast<std::uint8_t>(sem_sinal + 1) : 0);
  }
};

// The status byte by a table: entry v for the value v below N, else 0.
template <std::uint8_t... Tabela>
struct status_tabela {
  using valor = std::int32_t;
  static constexpr std::uint8_t tabela[] = {Tabela...};
  static constexpr std::uint32_t n = sizeof...(Tabela);
  static void ler(leitor& io, valor& v) {
    std::uint8_t byte = 0;
    io.d.read_u8(byte);
    if (!io.ok()) return;
    for (std::uint32_t i = 0; i < n; ++i) {
      if (byte != 0 && tabela[i] == byte) {
        v = static_cast<std::int32_t>(i);
        return;
      }
    }
    io.d.marcar_invalido();
  }
  static void escrever(escritor& io, valor v) {
    const auto sem_sinal = static_cast<std::uint32_t>(v);
    io.s.write_u8(sem_sinal < n ? tabela[sem_sinal] : 0);
  }
};

using tabela_nfce = status_tabela<2, 3, 4, 5, 6, 7, 1, 8, 9, 10, 11, 12, 13, 14>;
using tabela_nfe = status_tabela<1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 12, 14, 15, 16>;
using tabela_resolver = status_tabela<1, 2, 3, 7, 9, 6, 4, 14, 5, 8, 10, 11, 12, 13, 16, 15>;

template <class T>
using status_de = status_seq<T::erro + 1>;

struct qdata {
  using valor = QDate;
  static void ler(leitor& io, valor& v) { io.d.read_qdate(v); }
  static void escrever(escritor& io, const valor& v) { io.s.write_qdate(v); }
};
struct qhora {
  using valor = QTime;
  static void ler(leitor& io, valor& v) { io.d.read_qtime(v); }
  static void escrever(escritor& io, const valor& v) { io.s.write_qtime(v); }
};
struct datahora {
  using valor = velk::core::v6::datetime;
  static void ler(leitor& io, valor& v) { io.d.read_datetime(v); }
  static void escrever(escritor& io, const valor& v) { io.s.write_datetime(v); }
};

struct qtexto {
  using valor = QString;
  static void ler(leitor& io, valor& v) { io.d.read_qstring(v); }
  static void escrever(escritor& io, const valor& v) { io.s.write_qstring(v); }
};

template <class T, class Status>
struct descricao_status_q {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<Status>(io, r.status);
    valor<qtexto>(io, r.mensagem);
  }
};

template <class T, class Status>
struct descricao_status {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<Status>(io, r.status);
    valor<texto>(io, r.texto);
  }
};

}  // namespace

#define KANTEN_STATUS(nome) \
  template <>               \
  struct descricao<resp::nome> : descricao_status<resp::nome, status_de<resp::nome>> {};

KANTEN_STATUS(alterar_configuracoes_gerais)
KANTEN_STATUS(alterar_informacoes_empresa)
KANTEN_STATUS(alterar_modo_emissao)
KANTEN_STATUS(atualizar_certificado)
KANTEN_STATUS(cancelar)
KANTEN_STATUS(carta_correcao)
KANTEN_STATUS(configurar_standby)
KANTEN_STATUS(configurar_standby_documento)
KANTEN_STATUS(descartar_documento_eletronico)
KANTEN_STATUS(inutilizacao)
KANTEN_STATUS(mudar_ambiente)
KANTEN_STATUS(obter_versao_layout)
KANTEN_STATUS(recuperar_xml)

#undef KANTEN_STATUS

#define KANTEN_STATUS_Q(nome) \
  template <>                 \
  struct descricao<resp::nome> : descricao_status_q<resp::nome, status_de<resp::nome>> {};

KANTEN_STATUS_Q(backup)
KANTEN_STATUS_Q(conectar_print_service)
KANTEN_STATUS_Q(configurar_backup)
KANTEN_STATUS_Q(consultar_documento_eletronico)
KANTEN_STATUS_Q(consultar_documento_eletronico_filtros)
KANTEN_STATUS_Q(consultar_numeracao_inutilizada_filtros)
KANTEN_STATUS_Q(consultar_vencimento_certificado)
KANTEN_STATUS_Q(download_xml)
KANTEN_STATUS_Q(enviar_email)
KANTEN_STATUS_Q(enviar_email_v2)
KANTEN_STATUS_Q(imprimir)
KANTEN_STATUS_Q(imprimir_v2)
KANTEN_STATUS_Q(instalacao)
KANTEN_STATUS_Q(pedido_cancelamento)

#undef KANTEN_STATUS_Q

template <>
struct descricao<resp::autorizacao_nfce> : descricao_status<resp::autorizacao_nfce, tabela_nfce> {};
template <>
struct descricao<resp::autorizacao_nfe> : descricao_status<resp::autorizacao_nfe, tabela_nfe> {};
template <>
struct descricao<resp::resolver_documento_eletronico>
    : descricao_status<resp::resolver_documento_eletronico, tabela_resolver> {};

template <>
struct descricao<resp::ator_interessado> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<u16>(io, r.codigo_status);
    valor<texto>(io, r.motivo);
    valor<texto>(io, r.protocolo);
  }
};

template <>
struct descricao<resp::cancelar_dados> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    if constexpr (IO::leitura) {
      std::uint32_t codigo = 0;
      io.d.read_u32(codigo);
      r.codigo_interno = static_cast<std::int32_t>(codigo);
    } else {
      io.s.write_u32(static_cast<std::uint32_t>(r.codigo_interno));
    }
    valor<texto>(io, r.chave);
    valor<u16>(io, r.codigo_status);
    valor<texto>(io, r.motivo);
    valor<texto>(io, r.protocolo);
    valor<qdata>(io, r.data_autorizacao);
    valor<qhora>(io, r.hora_autorizacao);
  }
};

template <class T, auto Membro>
struct descricao_evento {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<u16>(io, r.codigo_status);
    valor<texto>(io, r.motivo);
    valor<datahora>(io, r.*Membro);
    valor<texto>(io, r.protocolo);
  }
};

template <>
struct descricao<resp::cancelar_insucesso_entrega_nfe>
    : descricao_evento<resp::cancelar_insucesso_entrega_nfe,
                       &resp::cancelar_insucesso_entrega_nfe::data_hora_cancelamento> {};
template <>
struct descricao<resp::insucesso_entrega_nfe>
    : descricao_evento<resp::insucesso_entrega_nfe, &resp::insucesso_entrega_nfe::data_hora_autorizacao> {};

template <>
struct descricao<resp::carta_correcao_dados> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<texto>(io, r.chave);
    valor<u16>(io, r.codigo_status);
    valor<texto>(io, r.motivo);
    valor<texto>(io, r.protocolo);
  }
};

namespace {

namespace kdata = tovra::network::kanten::data;

// Situation byte: 1 to 8 for the first eight situations, 13 for standby.
struct situacao {
  using valor = kdata::situacao_documento;
  static constexpr std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 13};
  static void ler(leitor& io, valor& v) {
    std::uint8_t byte = 0;
    io.d.read_u8(byte);
    if (!io.ok()) return;
    for (std::uint8_t i = 0; i < 9; ++i) {
      if (bytes[i] == byte) {
        v = static_cast<valor>(i);
        return;
      }
    }
    io.d.marcar_invalido();
  }
  static void escrever(escritor& io, valor v) {
    const auto n = static_cast<std::uint32_t>(v);
    io.s.write_u8(n < 9 ? bytes[n] : 0);
  }
};

struct i32 {
  using valor = std::int32_t;
  static void ler(leitor& io, valor& v) { io.d.read_u32(v); }
  static void escrever(escritor& io, valor v) { io.s.write_u32(static_cast<std::uint32_t>(v)); }
};

// A byte array as a length and its bytes.
struct bytes_f {
  using valor = velk::core::v6::byte_array;
  static void ler(leitor& io, valor& v) {
    std::vector<std::uint8_t> lidos;
    io.d.read_bytes(lidos);
    if (io.ok()) v = velk::core::v6::byte_array(std::move(lidos));
  }
  static void escrever(escritor& io, const valor& v) { io.s.write_string(std::string_view(v.chars(), v.size())); }
};

// A date and a time of day without offset.
struct data_e_hora {
  using valor = velk::core::v6::datetime;
  static void ler(leitor& io, valor& v) {
    velk::core::v6::date d;
    velk::core::v6::time t;
    io.d.read_date(d);
    io.d.read_time(t);
    if (io.ok()) v = velk::core::v6::datetime(d, t, 0);
  }
  static void escrever(escritor& io, const valor& v) {
    io.s.write_date(v.get_date());
    io.s.write_time(v.get_time());
  }
};

}  // namespace

template <>
struct descricao<resp::consultar_configuracoes_empresa> {
  using modo = enum_seq<velk::erp::v10::fiscal::tipo_emissao, 8>;
  // 2.00 is value 2; 3.10 and 4.00 are 0 and 1.
  using versao = enumerado<velk::erp::v10::erfb::nfe::versao, 2, 0, 1>;
  using ambiente = enum_seq<velk::erp::v10::erfb::ambiente, 2>;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<i32>(io, r.fuso_horario);
    valor<modo>(io, r.modo_emissao);
    valor<versao>(io, r.versao_documento);
    valor<ambiente>(io, r.ambiente);
  }
};

template <>
struct descricao<resp::obter_versao_layout_dados> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<enum_seq<velk::erp::v10::erfb::nfe::versao, 2>>(io, r.versao);
  }
};

// The answer date travels without a presence byte: a body that ends after
// the request date holds no answer date.
template <>
struct descricao<resp::pedido_cancelamento_dados> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<data_e_hora>(io, r.data_pedido);
    if constexpr (IO::leitura) {
      if (!io.ok() || io.d.restantes() == 0) return;
      velk::core::v6::datetime resposta;
      data_e_hora::ler(io, resposta);
      if (io.ok()) r.data_resposta.emplace(resposta);
    } else {
      if (r.data_resposta) data_e_hora::escrever(io, *r.data_resposta);
    }
  }
};

// The stored-document record; `depois_da_situacao` is every field after the
// situation byte.
template <>
struct descricao<kdata::documento_eletronico> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<situacao>(io, r.situacao);
    depois_da_situacao(io, r);
  }
  template <class IO, class R>
  static void depois_da_situacao(IO& io, R& r) {
    valor<qdata>(io, r.data_emissao);
    valor<u32>(io, r.numero);
    valor<qdata>(io, r.data_autorizacao);
    if (io.p() >= 22) valor<qhora>(io, r.hora_autorizacao);
    valor<texto>(io, r.protocolo_autorizacao);
    valor<qdata>(io, r.data_cancelamento);
    valor<texto>(io, r.protocolo_cancelamento);
    valor<texto>(io, r.motivo);
    valor<texto>(io, r.chave);
    valor<i32>(io, r.serie);
  }
};

template <>
struct descricao<resp::consultar_documento_eletronico_filtros_dados> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<lista<grupo<kdata::documento_eletronico>>>(io, r.documento_eletronico);
  }
};

// From index 20 a presence byte. Below, no document is sent as the default
// record: situation byte 0, null dates, zero numbers and empty texts. That
// record is taken as no document (its null dates and situation byte 0 are
// not refused there), and so is any document numbered 0.
template <>
struct descricao<resp::consultar_documento_eletronico_dados> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    using documento = descricao<kdata::documento_eletronico>;
    if (io.p() >= 20) {
      valor<opcional<grupo<kdata::documento_eletronico>>>(io, r.documento);
      return;
    }
    if constexpr (IO::leitura) {
      std::uint8_t byte = 0;
      io.d.read_u8(byte);
      if (!io.ok()) return;
      if (byte == 0) {
        velk::core::v6::date data;
        std::uint32_t numero = 0;
        std::string texto_lido;
        io.d.read_date(data).read_u32(numero).read_date(data).read_string(texto_lido).read_date(data);
        io.d.read_string(texto_lido).read_string(texto_lido).read_string(texto_lido).read_u32(numero);
        return;
      }
      kdata::documento_eletronico lido;
      bool conhecido = false;
      for (std::uint8_t i = 0; i < 9; ++i) {
        if (situacao::bytes[i] == byte) {
          lido.situacao = static_cast<kdata::situacao_documento>(i);
          conhecido = true;
        }
      }
      if (!conhecido) {
        io.d.marcar_invalido();
        return;
      }
      documento::depois_da_situacao(io, lido);
      if (io.ok() && lido.numero != 0) r.documento.emplace(std::move(lido));
    } else {
      if (r.documento) {
        documento::campos(io, *r.documento);
        return;
      }
      // 37 zero bytes: situation 0, dates 0, numbers 0, empty texts.
      for (int i = 0; i < 37; ++i) io.s.write_u8(0);
    }
  }
};

template <>
struct descricao<kdata::inutilizacao> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<u32>(io, r.numero_inicial);
    valor<u32>(io, r.numero_final);
    valor<u8>(io, r.modelo);
    valor<u16>(io, r.serie);
    if constexpr (IO::leitura) {
      QDate d;
      QTime t;
      io.d.read_qdate(d);
      io.d.read_qtime(t);
      if (io.ok()) r.data_emissao = QDateTime(d, t, Qt::UTC);
    } else {
      io.s.write_qdate(r.data_emissao.date());
      io.s.write_qtime(r.data_emissao.time());
    }
  }
};

template <>
struct descricao<resp::consultar_numeracao_inutilizada_filtros_dados> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<lista<grupo<kdata::inutilizacao>>>(io, r.inutilizacao);
  }
};

template <>
struct descricao<resp::download_xml_dados> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<bytes_f>(io, r.xml);
  }
};

template <>
struct descricao<resp::consultar_vencimento_certificado_dados> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<qdata>(io, r.data_vencimento);
  }
};

template <>
struct descricao<resp::evento_ibs_cbs> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<u16>(io, r.codigo_status);
    valor<texto>(io, r.motivo);
    valor<opcional<u64>>(io, r.protocolo);
  }
};

template <>
struct descricao<kdata::dependencia> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<texto>(io, r.nome);
    valor<texto>(io, r.versao_atual);
    valor<texto>(io, r.versao_compilacao);
  }
};

template <>
struct descricao<resp::obter_versao> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<texto>(io, r.versao_tovra);
    valor<lista<grupo<kdata::dependencia>>>(io, r.dependencias);
  }
};

template <>
struct descricao<resp::obter_certificado> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<texto>(io, r.senha);
    valor<bytes_f>(io, r.certificado);
  }
};

namespace {

struct argumento {
  using valor = std::pair<std::string, std::string>;
  static void ler(leitor& io, valor& v) {
    io.d.read_string(v.first);
    io.d.read_string(v.second);
  }
  static void escrever(escritor& io, const valor& v) {
    io.s.write_string(v.first);
    io.s.write_string(v.second);
  }
};

}  // namespace

template <>
struct descricao<kdata::erro> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<texto>(io, r.mensagem);
    valor<lista<argumento>>(io, r.argumentos);
  }
};

template <>
struct descricao<resp::lista_erros> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<texto>(io, r.texto);
    valor<lista<grupo<kdata::erro>>>(io, r.erros);
  }
};

namespace {

struct chave_f {
  using valor = velk::erp::v10::erfb::chave_acesso;
  static void ler(leitor& io, valor& v) { io.d.read_chave_acesso(v); }
  static void escrever(escritor& io, const valor& v) { io.s.write_chave_acesso(v); }
};

}  // namespace

// The tax authority's answer to an authorisation; the NFC-e one carries the
// QR code from index 8, every one the authority's message from index 18.
template <class T, bool ComQrcode>
struct descricao_autorizacao {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<u32>(io, r.codigo_interno);
    valor<chave_f>(io, r.chave_acesso);
    valor<u16>(io, r.codigo_status);
    valor<texto>(io, r.motivo);
    valor<texto>(io, r.protocolo);
    valor<qdata>(io, r.data_autorizacao);
    valor<qhora>(io, r.hora_autorizacao);
    valor<situacao>(io, r.situacao);
    if constexpr (ComQrcode) {
      if (io.p() >= 8) valor<texto>(io, r.qrcode);
    }
    if (io.p() >= 18) {
      valor<opt_u32>(io, r.codigo_mensagem);
      valor<opt_texto>(io, r.mensagem);
    }
  }
};
template <>
struct descricao<resp::autorizacao_nfce_dados> : descricao_autorizacao<resp::autorizacao_nfce_dados, true> {};
template <>
struct descricao<resp::autorizacao_nfe_dados> : descricao_autorizacao<resp::autorizacao_nfe_dados, false> {};
template <>
struct descricao<resp::resolver_documento_eletronico_dados>
    : descricao_autorizacao<resp::resolver_documento_eletronico_dados, false> {};

// From index 15 the state follows, with no presence byte: an absent one is
// written as an empty text and read back present.
template <>
struct descricao<kdata::informacoes_empresa> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<cnpj_texto>(io, r.cnpj);
    valor<qtexto>(io, r.razao_social);
    valor<qtexto>(io, r.email);
    if (io.p() < 15) return;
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
struct descricao<resp::recuperar_empresas> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<lista<grupo<kdata::informacoes_empresa>>>(io, r.empresas);
  }
};

namespace {

struct lista_bytes {
  using valor = std::vector<std::uint8_t>;
  static void ler(leitor& io, valor& v) { io.d.read_bytes(v); }
  static void escrever(escritor& io, const valor& v) { io.s.write_bytes(v); }
};

}  // namespace

template <>
struct descricao<resp::recuperar_xml_dados> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<chave_f>(io, r.chave);
    valor<lista_bytes>(io, r.xml);
    valor<situacao>(io, r.situacao);
  }
};

template <>
struct descricao<kdata::status> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<texto>(io, r.database);
    valor<texto>(io, r.mysql_version);
    valor<u32>(io, r.max_connections);
    valor<u32>(io, r.active_connections);
    valor<u32>(io, r.database_version);
    valor<u32>(io, r.max_connections_latency);
    valor<u32>(io, r.active_connections_latency);
    valor<u32>(io, r.mysql_version_latency);
    valor<u32>(io, r.database_version_latency);
  }
};

// The list goes out twice, around the text; the second copy read replaces
// the first.
template <>
struct descricao<resp::obter_status> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    using itens = lista<grupo<kdata::status>>;
    valor<itens>(io, r.lista_status);
    valor<texto>(io, r.mensagem);
    valor<itens>(io, r.lista_status);
  }
};

template <>
struct descricao<kdata::erro_importacao> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<texto>(io, r.chave);
    valor<texto>(io, r.mensagem);
  }
};

// From index 18 both lists; below, a status byte and the first message,
// which a reader takes and drops.
template <>
struct descricao<resp::importar_xml> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    using erros = lista<grupo<kdata::erro_importacao>>;
    if (io.p() >= 18) {
      valor<erros>(io, r.erros_importacao_documento);
      valor<erros>(io, r.erros_importacao_inutilizacao);
      return;
    }
    if constexpr (IO::leitura) {
      std::int32_t status = 0;
      std::string mensagem;
      status_seq<3>::ler(io, status);
      io.d.read_string(mensagem);
      if (!io.ok()) return;
      namespace vlog = velk::log::v6;
      vlog::error(tovra::app::log::categoria::kanten_detail_messagedeserializer,
                  "O valores deserializados/obtidos do kanten para a resposta de importação não serão utilizados")
          << vlog::flush;
    } else {
      const auto& documentos = r.erros_importacao_documento;
      const auto& inutilizacoes = r.erros_importacao_inutilizacao;
      const bool sem_erros = documentos.empty() && inutilizacoes.empty();
      io.s.write_u8(sem_erros ? 1 : 3);
      if (sem_erros) {
        io.s.write_string({});
      } else {
        io.s.write_string(!documentos.empty() ? documentos.front().mensagem : inutilizacoes.front().mensagem);
      }
    }
  }
};

namespace {

// E-mail entries; the attachment byte travels only in lists 2 and 8.
template <bool ComAnexo>
struct email_ps {
  using valor = kdata::email_print_service;
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor_<qtexto>(io, r.chave);
    valor_<u16>(io, r.prioridade);
    if constexpr (ComAnexo) valor_<u8>(io, r.anexo_danfe);
    valor_<qtexto>(io, r.destinatario);
    valor_<opcional<qtexto>>(io, r.cc);
    valor_<opcional<qtexto>>(io, r.cco);
  }
  template <class F, class IO, class V>
  static void valor_(IO& io, V& v) {
    campos::valor<F>(io, v);
  }
  static void ler(leitor& io, valor& v) { campos(io, v); }
  static void escrever(escritor& io, const valor& v) { campos(io, v); }
};

struct textos {
  using valor = std::vector<std::string>;
  static void ler(leitor& io, valor& v) { io.d.read_string_list(v); }
  static void escrever(escritor& io, const valor& v) { io.s.write_string_list(v); }
};

}  // namespace

template <>
struct descricao<kdata::impressao_print_service> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<qtexto>(io, r.chave);
    valor<u16>(io, r.prioridade);
    valor<opcional<qtexto>>(io, r.nome_impressora);
    if (io.p() >= 3) valor<u16>(io, r.copias);
  }
};

template <>
struct descricao<kdata::documento_print_service> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<cnpj_texto>(io, r.cnpj);
    valor<qtexto>(io, r.chave);
    valor<qtexto>(io, r.protocolo_autorizacao);
    if (io.p() >= 2) {
      valor<opcional<qdata>>(io, r.data_autorizacao);
      valor<opcional<qhora>>(io, r.hora_autorizacao);
    } else if constexpr (IO::leitura) {
      QDate d;
      QTime t;
      io.d.read_qdate(d);
      io.d.read_qtime(t);
      if (io.ok()) {
        r.data_autorizacao.emplace(d);
        r.hora_autorizacao.emplace(t);
      }
    } else {
      // Bare date and time, both required.
      if (!r.data_autorizacao || !r.hora_autorizacao) io.s.marcar_nao_codificavel();
      io.s.write_qdate(r.data_autorizacao ? *r.data_autorizacao : QDate());
      io.s.write_qtime(r.hora_autorizacao ? *r.hora_autorizacao : QTime());
    }
    valor<lista_bytes>(io, r.xml_autorizacao);
    valor<lista_bytes>(io, r.xml_cancelamento);
    valor<u32>(io, r.numero);
    valor<qdata>(io, r.data_emissao);
    valor<qhora>(io, r.hora_emissao);
    valor<lista_bytes>(io, r.xml_carta_correcao);
    valor<opcional<qdata>>(io, r.carta_correcao_data_autorizacao);
    valor<opcional<qhora>>(io, r.carta_correcao_hora_autorizacao);
    valor<opcional<qtexto>>(io, r.protocolo_carta_correcao);
  }
};

template <>
struct descricao<kdata::empresa_data_alteracao> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    valor<cnpj_texto>(io, r.cnpj);
    valor<qdata>(io, r.data_alteracao);
    valor<qhora>(io, r.hora_alteracao);
  }
};

template <>
struct descricao<resp::conectar_print_service_dados> {
  template <class IO, class R>
  static void campos(IO& io, R& r) {
    using emails = lista<email_ps<false>>;
    using emails_com_anexo = lista<email_ps<true>>;
    using impressoes = lista<grupo<kdata::impressao_print_service>>;
    const auto p = io.p();
    valor<emails>(io, r.email_cancelamento_documento_eletronico_printer);
    valor<emails_com_anexo>(io, r.email_autorizacao_documento_eletronico_printer);
    valor<impressoes>(io, r.impressao_autorizacao_documento_eletronico_printer);
    valor<lista<grupo<kdata::documento_print_service>>>(io, r.documento_eletronico_printer);
    valor<emails>(io, r.email_carta_correcao_printer);
    valor<impressoes>(io, r.impressao_carta_correcao_printer);
    if (p >= 1) valor<lista<grupo<kdata::empresa_data_alteracao>>>(io, r.empresa_data_alteracao);
    if (p >= 2) {
      valor<emails_com_anexo>(io, r.email_fsda_documento_eletronico_printer);
      valor<impressoes>(io, r.impressao_fsda_documento_eletronico_printer);
    }
    if (p >= 5) valor<emails>(io, r.email_nfce_printer);
    if (p >= 27) {
      valor<textos>(io, r.chaves_emails_erro);
      valor<textos>(io, r.chaves_impressoes_erro);
    }
  }
};

}  // namespace campos

bool ler_resposta(std::size_t indice, message_deserializer& d, message& destino) {
  return campos::ler_faixa<primeira_resposta>(indice, d, destino,
                                              std::make_index_sequence<quantidade_alternativas - primeira_resposta>{});
}

bool escrever_resposta(message_serializer& s, const message& mensagem) {
  return campos::escrever_faixa<primeira_resposta>(
      s, mensagem, std::make_index_sequence<quantidade_alternativas - primeira_resposta>{});
}

}  // namespace tovra::network::kanten::detail
