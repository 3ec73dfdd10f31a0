#pragma once

#include <set>
#include <string>
#include <vector>

#include "configuration/tipo_servico.h"
#include "velk/core/byte_array.h"
#include "velk/core/expected.h"
#include "velk/core/optional.h"
#include "velk/erp/erfb/ambiente.h"
#include "velk/erp/erfb/modelo.h"
#include "velk/erp/erfb/nfe/versao_qrcode.h"
#include "velk/erp/estado.h"

namespace tovra::configuration::type {

// "uf.json": per state its key-query and QR-code addresses and the
// authorizers that serve it. States are kept in ascending state order, each
// once; authorizers in file order.
class uf {
 public:
  class url_por_ambiente {
   public:
    std::string homologacao() const { return homologacao_; }
    std::string producao() const { return producao_; }
    void set_homologacao(std::string v) { homologacao_ = std::move(v); }
    void set_producao(std::string v) { producao_ = std::move(v); }

   private:
    std::string homologacao_;
    std::string producao_;
  };

  class configuracao_qrcode {
   public:
    velk::erp::v10::erfb::nfe::versao_qrcode versao() const noexcept { return versao_; }
    std::string homologacao() const { return homologacao_; }
    std::string producao() const { return producao_; }
    void set_versao(velk::erp::v10::erfb::nfe::versao_qrcode v) noexcept { versao_ = v; }
    void set_homologacao(std::string v) { homologacao_ = std::move(v); }
    void set_producao(std::string v) { producao_ = std::move(v); }

    // Fails with "Falha ao agrupar configurações do QrCode" for another
    // version; otherwise each non-empty text of the other replaces this one's.
    velk::core::v6::expected<void> agrupar(const configuracao_qrcode& outro);

    bool operator<(const configuracao_qrcode& outro) const noexcept { return versao_ < outro.versao_; }

   private:
    velk::erp::v10::erfb::nfe::versao_qrcode versao_ = velk::erp::v10::erfb::nfe::versao_qrcode::v1;
    std::string homologacao_;
    std::string producao_;
  };

  class autorizador {
   public:
    std::string nome() const { return nome_; }
    std::set<velk::erp::v10::erfb::modelo> modelos() const { return modelos_; }
    std::set<velk::erp::v10::erfb::ambiente> ambientes() const { return ambientes_; }
    std::set<tipo_servico> servicos() const { return servicos_; }
    void set_nome(std::string v) { nome_ = std::move(v); }
    void set_modelos(std::set<velk::erp::v10::erfb::modelo> v) { modelos_ = std::move(v); }
    void set_ambientes(std::set<velk::erp::v10::erfb::ambiente> v) { ambientes_ = std::move(v); }
    void set_servicos(std::set<tipo_servico> v) { servicos_ = std::move(v); }

    // Serves the service, the model and the environment together.
    bool atende(tipo_servico servico, velk::erp::v10::erfb::modelo modelo,
                velk::erp::v10::erfb::ambiente ambiente) const;

   private:
    std::string nome_;
    std::set<velk::erp::v10::erfb::modelo> modelos_;
    std::set<velk::erp::v10::erfb::ambiente> ambientes_;
    std::set<tipo_servico> servicos_;
  };

  class configuracao_estado {
   public:
    velk::erp::v10::estado estado() const noexcept { return estado_; }
    velk::core::v6::optional<url_por_ambiente> url_chave() const { return url_chave_; }
    velk::core::v6::optional<std::set<configuracao_qrcode>> url_qrcode() const { return url_qrcode_; }
    std::vector<autorizador> autorizadores() const { return autorizadores_; }
    void set_estado(velk::erp::v10::estado e) noexcept { estado_ = e; }
    void set_url_chave(velk::core::v6::optional<url_por_ambiente> v) { url_chave_ = std::move(v); }
    void set_url_qrcode(velk::core::v6::optional<std::set<configuracao_qrcode>> v) { url_qrcode_ = std::move(v); }
    void set_autorizadores(std::vector<autorizador> v) { autorizadores_ = std::move(v); }

    // Fails with "Falha ao agrupar configurações dos estados" for another
    // state and changes nothing.
    velk::core::v6::expected<void> agrupar(const configuracao_estado& outro);

    bool operator<(const configuracao_estado& outro) const noexcept { return estado_ < outro.estado_; }

   private:
    velk::erp::v10::estado estado_ = velk::erp::v10::estado::ro;
    velk::core::v6::optional<url_por_ambiente> url_chave_;
    velk::core::v6::optional<std::set<configuracao_qrcode>> url_qrcode_;
    std::vector<autorizador> autorizadores_;
  };

  const std::set<configuracao_estado>& estados() const noexcept { return estados_; }
  std::set<configuracao_estado>::const_iterator begin() const noexcept { return estados_.begin(); }
  std::set<configuracao_estado>::const_iterator end() const noexcept { return estados_.end(); }
  // False when the state is already there.
  bool inserir(configuracao_estado e) { return estados_.insert(std::move(e)).second; }

  // Merges the source's states into the destination in state order; stops
  // at the first failed grouping (states merged before it stay merged).
  static velk::core::v6::expected<void> juntar(uf& destino, const uf& origem);

  static velk::core::v6::expected<uf> montar(const velk::core::v6::byte_array& bytes);
  static velk::core::v6::expected<velk::core::v6::byte_array> gerar(const uf& registro);

 private:
  std::set<configuracao_estado> estados_;
};

}  // namespace tovra::configuration::type
