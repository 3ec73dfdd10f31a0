#pragma once

#include <cstdint>
#include <string>

#include "velk/core/byte_array.h"
#include "velk/core/expected.h"
#include "velk/core/optional.h"

namespace tovra::configuration::type {

// "tovra_service.json": the fiscal server's own settings. A default record
// holds the defaults that a file of an older version keeps.
class service {
 public:
  class endpoint {
   public:
    endpoint() = default;
    endpoint(std::uint32_t port, std::uint32_t process_threads, std::string opt_endereco = "0.0.0.0")
        : port_(port), process_threads_(process_threads), opt_endereco_(std::move(opt_endereco)) {}

    std::uint32_t port() const noexcept { return port_; }
    std::uint32_t process_threads() const noexcept { return process_threads_; }
    // The IPv4 address to listen on, dotted-decimal; "0.0.0.0" when absent.
    const std::string& opt_endereco() const noexcept { return opt_endereco_; }
    void set_port(std::uint32_t port) noexcept { port_ = port; }
    void set_process_threads(std::uint32_t n) noexcept { process_threads_ = n; }
    void set_opt_endereco(std::string endereco) { opt_endereco_ = std::move(endereco); }

    friend bool operator==(const endpoint&, const endpoint&) = default;

   private:
    std::uint32_t port_ = 0;
    std::uint32_t process_threads_ = 0;
    std::string opt_endereco_ = "0.0.0.0";
  };

  class limites {
   public:
    // Limits on the issue dates of a query or download.
    class intervalo {
     public:
      velk::core::v6::optional<std::uint32_t> opt_max_age_data_emissao_in_months() const { return idade_; }
      velk::core::v6::optional<std::uint32_t> opt_max_interval_data_emissao_in_days() const { return intervalo_; }
      void set_opt_max_age_data_emissao_in_months(velk::core::v6::optional<std::uint32_t> v) { idade_ = v; }
      void set_opt_max_interval_data_emissao_in_days(velk::core::v6::optional<std::uint32_t> v) { intervalo_ = v; }

     private:
      velk::core::v6::optional<std::uint32_t> idade_;
      velk::core::v6::optional<std::uint32_t> intervalo_;
    };

    // Limit on the issue date of an imported document.
    class idade {
     public:
      velk::core::v6::optional<std::uint32_t> opt_max_age_data_emissao_in_months() const { return idade_; }
      void set_opt_max_age_data_emissao_in_months(velk::core::v6::optional<std::uint32_t> v) { idade_ = v; }

     private:
      velk::core::v6::optional<std::uint32_t> idade_;
    };

    velk::core::v6::optional<intervalo> opt_consulta_filtros() const { return consulta_filtros_; }
    velk::core::v6::optional<intervalo> opt_download_xml() const { return download_xml_; }
    velk::core::v6::optional<idade> opt_importacao_xml() const { return importacao_xml_; }
    void set_opt_consulta_filtros(velk::core::v6::optional<intervalo> v) { consulta_filtros_ = std::move(v); }
    void set_opt_download_xml(velk::core::v6::optional<intervalo> v) { download_xml_ = std::move(v); }
    void set_opt_importacao_xml(velk::core::v6::optional<idade> v) { importacao_xml_ = std::move(v); }

   private:
    velk::core::v6::optional<intervalo> consulta_filtros_;
    velk::core::v6::optional<intervalo> download_xml_;
    velk::core::v6::optional<idade> importacao_xml_;
  };

  endpoint grpc() const { return grpc_; }
  endpoint old_grpc() const { return old_grpc_; }
  endpoint kanten() const { return kanten_; }
  std::uint64_t timeout_receita_nfce_ms() const noexcept { return timeout_receita_nfce_ms_; }
  std::uint64_t timeout_receita_nfe_ms() const noexcept { return timeout_receita_nfe_ms_; }
  std::uint64_t duracao_standby_minutos() const noexcept { return duracao_standby_minutos_; }
  velk::core::v6::optional<limites> opt_limites() const { return opt_limites_; }
  // "opt_obter_certificado", any version: whether the certificate retrieval
  // may hand a company's file and password to a client; false when absent.
  bool opt_obter_certificado() const noexcept { return opt_obter_certificado_; }
  // "opt_validade_reivindicacao_segundos", any version: how long a print or
  // e-mail job handed to a print-service client stays claimed, on the
  // database's clock, before a claim neither confirmed nor given back puts
  // it back in the queue; 1 to 3600, 60 when absent.
  std::uint32_t opt_validade_reivindicacao_segundos() const noexcept { return validade_reivindicacao_segundos_; }
  // "opt_timeout_conexao_receita_ms", any version: how long connect and TLS
  // handshake with a web service of the tax authority may take, within the
  // exchange's own time-out; 100 to 60,000, 5,000 when absent.
  std::uint32_t opt_timeout_conexao_receita_ms() const noexcept { return timeout_conexao_receita_ms_; }
  // "opt_max_chamadas_em_andamento", any version: the calls in flight the
  // server takes at once, its three front ends together, 1 to 10,000.
  velk::core::v6::optional<std::uint32_t> opt_max_chamadas_em_andamento() const { return max_chamadas_; }
  // "opt_max_envios_por_web_service", any version: the exchanges in flight
  // with one endpoint of the tax authority, 1 to 10,000.
  velk::core::v6::optional<std::uint32_t> opt_max_envios_por_web_service() const { return max_envios_; }
  // "opt_max_envios_em_andamento", any version: the exchanges in flight with
  // the tax authority, all its endpoints together, 1 to 10,000.
  velk::core::v6::optional<std::uint32_t> opt_max_envios_em_andamento() const { return max_envios_todos_; }
  // The bounds in force: 1,000 calls when absent; a quarter of the calls (at
  // least one) per endpoint; the calls less a tenth of them for all
  // endpoints together, the rest kept for the calls that make no exchange;
  // none more than the calls, nor an endpoint's more than all together.
  std::uint32_t max_chamadas_em_andamento() const noexcept;
  std::uint32_t max_envios_por_web_service() const noexcept;
  std::uint32_t max_envios_em_andamento() const noexcept;

  void set_grpc(endpoint e) { grpc_ = e; }
  void set_old_grpc(endpoint e) { old_grpc_ = e; }
  void set_kanten(endpoint e) { kanten_ = e; }
  void set_timeout_receita_nfce_ms(std::uint64_t v) noexcept { timeout_receita_nfce_ms_ = v; }
  void set_timeout_receita_nfe_ms(std::uint64_t v) noexcept { timeout_receita_nfe_ms_ = v; }
  void set_duracao_standby_minutos(std::uint64_t v) noexcept { duracao_standby_minutos_ = v; }
  void set_opt_limites(velk::core::v6::optional<limites> v) { opt_limites_ = std::move(v); }
  void set_opt_obter_certificado(bool v) noexcept { opt_obter_certificado_ = v; }
  void set_opt_validade_reivindicacao_segundos(std::uint32_t v) noexcept { validade_reivindicacao_segundos_ = v; }
  void set_opt_timeout_conexao_receita_ms(std::uint32_t v) noexcept { timeout_conexao_receita_ms_ = v; }
  void set_opt_max_chamadas_em_andamento(velk::core::v6::optional<std::uint32_t> v) { max_chamadas_ = v; }
  void set_opt_max_envios_por_web_service(velk::core::v6::optional<std::uint32_t> v) { max_envios_ = v; }
  void set_opt_max_envios_em_andamento(velk::core::v6::optional<std::uint32_t> v) { max_envios_todos_ = v; }

  static constexpr std::uint32_t validade_reivindicacao_padrao = 60;
  static constexpr std::uint32_t timeout_conexao_receita_padrao = 5000;

  // Versions 1 to 3. A port above 65535, a process_threads of 0 or above
  // 1024, a bound of calls or exchanges of 0 or above 10,000, or a connect
  // time-out outside 100 to 60,000 is refused (invalid_value code 3 at its
  // path).
  static velk::core::v6::expected<service> montar(const velk::core::v6::byte_array& bytes);
  // A version-3 file.
  static velk::core::v6::expected<velk::core::v6::byte_array> gerar(const service& registro);

 private:
  endpoint grpc_{50335, 10};
  endpoint old_grpc_{50334, 10};
  endpoint kanten_{50333, 16};
  std::uint64_t timeout_receita_nfce_ms_ = 15000;
  std::uint64_t timeout_receita_nfe_ms_ = 120000;
  std::uint64_t duracao_standby_minutos_ = 15;
  velk::core::v6::optional<limites> opt_limites_;
  bool opt_obter_certificado_ = false;
  std::uint32_t validade_reivindicacao_segundos_ = validade_reivindicacao_padrao;
  std::uint32_t timeout_conexao_receita_ms_ = timeout_conexao_receita_padrao;
  velk::core::v6::optional<std::uint32_t> max_chamadas_;
  velk::core::v6::optional<std::uint32_t> max_envios_;
  velk::core::v6::optional<std::uint32_t> max_envios_todos_;
};

}  // namespace tovra::configuration::type
