#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "velk/core/optional.h"
#include "velk/erp/fiscal/codigo_nfe.h"

namespace velk::erp::v10::fiscal {

// Referenced administrative or judicial process (procRef); the origin keeps the layout code as its value.
class grupo_processo_referenciado {
 public:
  enum class indicador_da_origem : std::uint8_t {
    sefaz = 0,
    justica_federal = 1,
    justica_estadual = 2,
    secex_rfb = 3,
    confaz = 4,
    outros = 9,
  };

  const std::string& get_identificador() const noexcept { return identificador_; }
  void set_identificador(std::string value) { identificador_ = std::move(value); }
  indicador_da_origem get_indicador_da_origem() const noexcept { return indicador_da_origem_; }
  void set_indicador_da_origem(indicador_da_origem value) noexcept { indicador_da_origem_ = value; }

  friend bool operator==(const grupo_processo_referenciado& a, const grupo_processo_referenciado& b);

 private:
  std::string identificador_{};
  indicador_da_origem indicador_da_origem_{indicador_da_origem::sefaz};
};

template <>
struct codigos_nfe<grupo_processo_referenciado::indicador_da_origem> {
  using tipo = grupo_processo_referenciado::indicador_da_origem;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::sefaz, "0"},     {tipo::justica_federal, "1"}, {tipo::justica_estadual, "2"},
      {tipo::secex_rfb, "3"}, {tipo::confaz, "4"},          {tipo::outros, "9"},
  };
};

// Additional information of a document (infAdic).
class informacoes_adicionais {
 public:
  const core::v6::optional<std::string>& get_informacoes_adicionais_fisco() const noexcept {
    return informacoes_adicionais_fisco_;
  }
  void set_informacoes_adicionais_fisco(core::v6::optional<std::string> value) {
    informacoes_adicionais_fisco_ = std::move(value);
  }
  const core::v6::optional<std::string>& get_informacoes_complementares() const noexcept {
    return informacoes_complementares_;
  }
  void set_informacoes_complementares(core::v6::optional<std::string> value) {
    informacoes_complementares_ = std::move(value);
  }
  const std::vector<grupo_processo_referenciado>& get_grupo_processo_referenciado() const noexcept {
    return grupo_processo_referenciado_;
  }
  void set_grupo_processo_referenciado(std::vector<grupo_processo_referenciado> value) {
    grupo_processo_referenciado_ = std::move(value);
  }

  friend bool operator==(const informacoes_adicionais& a, const informacoes_adicionais& b);

 private:
  core::v6::optional<std::string> informacoes_adicionais_fisco_{};
  core::v6::optional<std::string> informacoes_complementares_{};
  std::vector<grupo_processo_referenciado> grupo_processo_referenciado_{};
};

}  // namespace velk::erp::v10::fiscal
