#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "velk/core/byte_array.h"
#include "velk/core/date.h"
#include "velk/core/expected.h"
#include "velk/erp/erfb/ambiente.h"

namespace tovra::configuration::type {

// "cancelamento.json": how long after its authorisation a document may be
// cancelled, per state ("BR" for every state) and environment. A deadline
// is a count of minutes; zero means no limit. Minutes are held in 64 bits so
// that the file's full range (up to 4294967295) converts to milliseconds
// without overflow.
class cancelamento {
 public:
  class prazo {
   public:
    std::string get_uf() const { return uf_; }
    velk::erp::v10::erfb::ambiente get_ambiente() const noexcept { return ambiente_; }
    std::chrono::minutes get_minutos() const noexcept { return minutos_; }
    velk::core::v6::date get_data_atualizacao() const noexcept { return data_atualizacao_; }
    void set_uf(std::string uf) { uf_ = std::move(uf); }
    void set_ambiente(velk::erp::v10::erfb::ambiente a) noexcept { ambiente_ = a; }
    void set_minutos(std::chrono::minutes m) noexcept { minutos_ = m; }
    void set_data_atualizacao(velk::core::v6::date d) noexcept { data_atualizacao_ = d; }

   private:
    std::string uf_;
    velk::erp::v10::erfb::ambiente ambiente_ = velk::erp::v10::erfb::ambiente::homologacao;
    std::chrono::minutes minutos_{0};
    velk::core::v6::date data_atualizacao_;
  };

  std::vector<prazo> prazos() const { return prazos_; }
  void set_prazos(std::vector<prazo> p) { prazos_ = std::move(p); }
  // The UTC time at which montar built the record.
  velk::core::v6::datetime carregado_em() const noexcept { return carregado_em_; }

  // The deadline of the newest entry that applies to the state and the
  // environment (on equal dates the state's own entry beats "BR"); zero
  // when none applies.
  std::chrono::minutes obter_prazo(const std::string& uf, velk::erp::v10::erfb::ambiente ambiente) const;

  static velk::core::v6::expected<cancelamento> montar(const velk::core::v6::byte_array& bytes);

 private:
  std::vector<prazo> prazos_;
  velk::core::v6::datetime carregado_em_;
};

}  // namespace tovra::configuration::type
