// Response bodies: the status responses and the tax authority's answers.

#include <QDate>
#include <QTime>

#include "kanten/codec/corpos.h"
#include "kanten/codec/despacho.h"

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

}  // namespace campos

bool ler_resposta(std::size_t indice, message_deserializer& d, message& destino) {
  return campos::ler_faixa<primeira_resposta>(
      indice, d, destino, std::make_index_sequence<quantidade_alternativas - primeira_resposta>{});
}

bool escrever_resposta(message_serializer& s, const message& mensagem) {
  return campos::escrever_faixa<primeira_resposta>(
      s, mensagem, std::make_index_sequence<quantidade_alternativas - primeira_resposta>{});
}

}  // namespace tovra::network::kanten::detail
