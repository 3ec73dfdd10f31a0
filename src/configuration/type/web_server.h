#pragma once

#include <array>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include "velk/core/byte_array.h"
#include "velk/core/expected.h"
#include "velk/core/optional.h"
#include "velk/erp/erfb/modelo.h"
#include "velk/erp/erfb/nfe/versao.h"

namespace tovra::configuration::type {

// "web_server.json": per authorizer, document model and layout version, the
// addresses of six web services per environment. Servers are kept in key
// order (nome byte-wise, then modelo, then versao), each key once.
class web_server {
 public:
  class endereco {
   public:
    // False when the file does not carry the flag.
    bool always_async() const noexcept { return always_async_.has_value() && *always_async_; }
    velk::core::v6::optional<bool> opt_always_async() const { return always_async_; }
    std::string endpoint() const { return endpoint_; }
    std::string action() const { return action_; }
    std::string namespace_url() const { return namespace_; }
    void set_always_async(velk::core::v6::optional<bool> v) { always_async_ = v; }
    void set_endpoint(std::string v) { endpoint_ = std::move(v); }
    void set_action(std::string v) { action_ = std::move(v); }
    void set_namespace_url(std::string v) { namespace_ = std::move(v); }

   private:
    velk::core::v6::optional<bool> always_async_;
    std::string endpoint_;
    std::string action_;
    std::string namespace_;
  };

  class servico {
   public:
    velk::core::v6::optional<endereco> homologacao() const { return homologacao_; }
    velk::core::v6::optional<endereco> producao() const { return producao_; }
    void set_homologacao(velk::core::v6::optional<endereco> e) { homologacao_ = std::move(e); }
    void set_producao(velk::core::v6::optional<endereco> e) { producao_ = std::move(e); }
    // Each environment the other has replaces this one's.
    void agrupar(const servico& outro);

   private:
    velk::core::v6::optional<endereco> homologacao_;
    velk::core::v6::optional<endereco> producao_;
  };

  // Slots in file and registry order.
  static constexpr std::size_t quantidade_slots = 6;
  static constexpr std::array<std::string_view, quantidade_slots> nomes_slots = {
      "consulta", "evento", "inutilizacao", "status", "autorizacao", "ret_autorizacao"};

  class servidor {
   public:
    servidor() = default;

    std::string nome() const { return nome_; }
    velk::erp::v10::erfb::modelo modelo() const noexcept { return modelo_; }
    velk::erp::v10::erfb::nfe::versao versao() const noexcept { return versao_; }
    void set_nome(std::string n) { nome_ = std::move(n); }
    void set_modelo(velk::erp::v10::erfb::modelo m) noexcept { modelo_ = m; }
    void set_versao(velk::erp::v10::erfb::nfe::versao v) noexcept { versao_ = v; }

    velk::core::v6::optional<servico> consulta() const { return slots_[0]; }
    velk::core::v6::optional<servico> evento() const { return slots_[1]; }
    velk::core::v6::optional<servico> inutilizacao() const { return slots_[2]; }
    velk::core::v6::optional<servico> status() const { return slots_[3]; }
    velk::core::v6::optional<servico> autorizacao() const { return slots_[4]; }
    velk::core::v6::optional<servico> ret_autorizacao() const { return slots_[5]; }
    // Precondition: slot < quantidade_slots.
    velk::core::v6::optional<servico> slot(std::size_t slot) const { return slots_[slot]; }
    void set_slot(std::size_t slot, velk::core::v6::optional<servico> s) { slots_[slot] = std::move(s); }

    // Fails with "Falha ao agrupar lista de web servers" when the keys
    // differ; otherwise each slot of the other is grouped into this one.
    velk::core::v6::expected<void> agrupar(const servidor& outro);

    bool operator<(const servidor& outro) const;

   private:
    std::string nome_;
    velk::erp::v10::erfb::modelo modelo_ = velk::erp::v10::erfb::modelo::nfe;
    velk::erp::v10::erfb::nfe::versao versao_ = velk::erp::v10::erfb::nfe::versao::v3_10;
    std::array<velk::core::v6::optional<servico>, quantidade_slots> slots_;
  };

  const std::set<servidor>& servidores() const noexcept { return servidores_; }
  std::set<servidor>::const_iterator begin() const noexcept { return servidores_.begin(); }
  std::set<servidor>::const_iterator end() const noexcept { return servidores_.end(); }
  // False when a server of the same key is already there.
  bool inserir(servidor s) { return servidores_.insert(std::move(s)).second; }

  // Takes over the other record's servers, grouping those of equal key.
  velk::core::v6::expected<void> juntar(const web_server& outro);

  static velk::core::v6::expected<web_server> montar(const velk::core::v6::byte_array& bytes);
  static velk::core::v6::expected<velk::core::v6::byte_array> gerar(const web_server& registro);

 private:
  std::set<servidor> servidores_;
};

}  // namespace tovra::configuration::type
