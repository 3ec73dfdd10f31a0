#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velk/core/date.h"
#include "velk/core/decimal.h"
#include "velk/core/result.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/estado.h"
#include "velk/xml/element.h"

// The details of the IBS/CBS events of the tax reform. Every one names the
// author's state (cOrgaoAutor) and the application version (verAplic);
// values are IBS and CBS amounts with two decimals and quantities with four.
// Item numbers are 1 to 990 and unique inside one event.
namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

namespace detail {

// What every IBS/CBS detail carries.
class cabecalho_ibs_cbs {
 public:
  estado get_estado_autor() const { return uf_autor_; }
  const std::string& get_versao_aplicativo() const { return versao_aplicativo_; }

  friend bool operator==(const cabecalho_ibs_cbs&, const cabecalho_ibs_cbs&) = default;

 protected:
  bool definir(estado uf, std::string versao, velk::core::v6::result::stack& stack);
  bool ler(const velk::xml::v6::element& det_evento, const char* descricao, velk::core::v6::result::stack& stack);
  velk::xml::v6::element iniciar(const char* descricao, const char* tipo_autor) const;

 private:
  estado uf_autor_ = estado::sp;
  std::string versao_aplicativo_;
};

// A quantity and its unit.
struct quantidade_unidade {
  velk::core::v6::decimal quantidade;
  std::string unidade;
  friend bool operator==(const quantidade_unidade&, const quantidade_unidade&) = default;
};

// An item with its IBS and CBS values.
struct item_ibs_cbs {
  std::uint16_t numero_item = 0;
  velk::core::v6::decimal ibs;
  velk::core::v6::decimal cbs;
  friend bool operator==(const item_ibs_cbs&, const item_ibs_cbs&) = default;
};

}  // namespace detail

// Payment that releases the buyer's presumed credit (112110).
class liberar_credito_presumido : public detail::cabecalho_ibs_cbs {
 public:
  static liberar_credito_presumido from_data(estado uf, std::string versao_aplicativo,
                                             velk::core::v6::result::stack& stack);
  static liberar_credito_presumido from_xml(const velk::xml::v6::element& det_evento,
                                            velk::core::v6::result::stack& stack);
  static constexpr const char* codigo_evento = "112110";
  velk::xml::v6::element get_xml() const;
  friend bool operator==(const liberar_credito_presumido&, const liberar_credito_presumido&) = default;
};

// Import into ALC/ZFM not turned into exemption (112120).
class importacao_alc_zfm : public detail::cabecalho_ibs_cbs {
 public:
  class grupo_consumo {
   public:
    class grupo_controle_estoque : public detail::quantidade_unidade {
     public:
      static grupo_controle_estoque from_data(const velk::core::v6::decimal& quantidade, std::string unidade,
                                              velk::core::v6::result::stack& stack);
    };
    static grupo_consumo from_data(std::uint16_t numero_item, const velk::core::v6::decimal& ibs,
                                   const velk::core::v6::decimal& cbs, const grupo_controle_estoque& estoque,
                                   velk::core::v6::result::stack& stack);
    const detail::item_ibs_cbs& get_item() const { return item_; }
    const grupo_controle_estoque& get_controle_estoque() const { return estoque_; }
    friend bool operator==(const grupo_consumo&, const grupo_consumo&) = default;

   private:
    friend class importacao_alc_zfm;
    detail::item_ibs_cbs item_;
    grupo_controle_estoque estoque_;
  };

  static importacao_alc_zfm from_data(estado uf, std::string versao_aplicativo, std::vector<grupo_consumo> grupos,
                                      velk::core::v6::result::stack& stack);
  static importacao_alc_zfm from_xml(const velk::xml::v6::element& det_evento, velk::core::v6::result::stack& stack);
  static constexpr const char* codigo_evento = "112120";
  const std::vector<grupo_consumo>& get_grupos() const { return grupos_; }
  velk::xml::v6::element get_xml() const;
  friend bool operator==(const importacao_alc_zfm&, const importacao_alc_zfm&) = default;

 private:
  std::vector<grupo_consumo> grupos_;
};

// Perishing, loss, theft or robbery during transport hired by the supplier
// (112130).
class perda_durante_transporte : public detail::cabecalho_ibs_cbs {
 public:
  class grupo_perecimento {
   public:
    class grupo_controle_estoque : public detail::quantidade_unidade {
     public:
      static grupo_controle_estoque from_data(const velk::core::v6::decimal& quantidade, std::string unidade,
                                              const velk::core::v6::decimal& ibs, const velk::core::v6::decimal& cbs,
                                              velk::core::v6::result::stack& stack);
      const velk::core::v6::decimal& get_ibs() const { return ibs_; }
      const velk::core::v6::decimal& get_cbs() const { return cbs_; }
      friend bool operator==(const grupo_controle_estoque&, const grupo_controle_estoque&) = default;

     private:
      friend class perda_durante_transporte;
      velk::core::v6::decimal ibs_;
      velk::core::v6::decimal cbs_;
    };
    static grupo_perecimento from_data(std::uint16_t numero_item, const velk::core::v6::decimal& ibs,
                                       const velk::core::v6::decimal& cbs, const grupo_controle_estoque& estoque,
                                       velk::core::v6::result::stack& stack);
    const detail::item_ibs_cbs& get_item() const { return item_; }
    const grupo_controle_estoque& get_controle_estoque() const { return estoque_; }
    friend bool operator==(const grupo_perecimento&, const grupo_perecimento&) = default;

   private:
    friend class perda_durante_transporte;
    detail::item_ibs_cbs item_;
    grupo_controle_estoque estoque_;
  };

  static perda_durante_transporte from_data(estado uf, std::string versao_aplicativo,
                                            std::vector<grupo_perecimento> grupos,
                                            velk::core::v6::result::stack& stack);
  static perda_durante_transporte from_xml(const velk::xml::v6::element& det_evento,
                                           velk::core::v6::result::stack& stack);
  static constexpr const char* codigo_evento = "112130";
  const std::vector<grupo_perecimento>& get_grupos() const { return grupos_; }
  velk::xml::v6::element get_xml() const;
  friend bool operator==(const perda_durante_transporte&, const perda_durante_transporte&) = default;

 private:
  std::vector<grupo_perecimento> grupos_;
};

// Supply paid in advance and not performed (112140).
class fornecimento_nao_realizado : public detail::cabecalho_ibs_cbs {
 public:
  class grupo_item_nao_fornecido {
   public:
    class grupo_controle_estoque : public detail::quantidade_unidade {
     public:
      static grupo_controle_estoque from_data(const velk::core::v6::decimal& quantidade, std::string unidade,
                                              velk::core::v6::result::stack& stack);
    };
    static grupo_item_nao_fornecido from_data(std::uint16_t numero_item, const velk::core::v6::decimal& ibs,
                                              const velk::core::v6::decimal& cbs, const grupo_controle_estoque& estoque,
                                              velk::core::v6::result::stack& stack);
    const detail::item_ibs_cbs& get_item() const { return item_; }
    const grupo_controle_estoque& get_controle_estoque() const { return estoque_; }
    friend bool operator==(const grupo_item_nao_fornecido&, const grupo_item_nao_fornecido&) = default;

   private:
    friend class fornecimento_nao_realizado;
    detail::item_ibs_cbs item_;
    grupo_controle_estoque estoque_;
  };

  static fornecimento_nao_realizado from_data(estado uf, std::string versao_aplicativo,
                                              std::vector<grupo_item_nao_fornecido> grupos,
                                              velk::core::v6::result::stack& stack);
  static fornecimento_nao_realizado from_xml(const velk::xml::v6::element& det_evento,
                                             velk::core::v6::result::stack& stack);
  static constexpr const char* codigo_evento = "112140";
  const std::vector<grupo_item_nao_fornecido>& get_grupos() const { return grupos_; }
  velk::xml::v6::element get_xml() const;
  friend bool operator==(const fornecimento_nao_realizado&, const fornecimento_nao_realizado&) = default;

 private:
  std::vector<grupo_item_nao_fornecido> grupos_;
};

// New expected delivery date (112150).
class atualizar_previsao_entrega : public detail::cabecalho_ibs_cbs {
 public:
  static atualizar_previsao_entrega from_data(estado uf, std::string versao_aplicativo,
                                              const velk::core::v6::date& data_entrega,
                                              velk::core::v6::result::stack& stack);
  static atualizar_previsao_entrega from_xml(const velk::xml::v6::element& det_evento,
                                             velk::core::v6::result::stack& stack);
  static constexpr const char* codigo_evento = "112150";
  const velk::core::v6::date& get_data_entrega() const { return data_entrega_; }
  velk::xml::v6::element get_xml() const;
  friend bool operator==(const atualizar_previsao_entrega&, const atualizar_previsao_entrega&) = default;

 private:
  velk::core::v6::date data_entrega_;
};

// Items destined for personal consumption (211120).
class consumo_pessoal : public detail::cabecalho_ibs_cbs {
 public:
  class grupo_consumo {
   public:
    class grupo_controle_estoque : public detail::quantidade_unidade {
     public:
      static grupo_controle_estoque from_data(const velk::core::v6::decimal& quantidade, std::string unidade,
                                              velk::core::v6::result::stack& stack);
    };
    // The referenced document's key and item.
    class dfe_referenciado {
     public:
      static dfe_referenciado from_data(const chave_acesso& chave, std::uint16_t numero_item,
                                        velk::core::v6::result::stack& stack);
      const chave_acesso& get_chave_acesso() const { return chave_; }
      std::uint16_t get_numero_item() const { return numero_item_; }
      friend bool operator==(const dfe_referenciado&, const dfe_referenciado&) = default;

     private:
      friend class consumo_pessoal;
      chave_acesso chave_;
      std::uint16_t numero_item_ = 0;
    };
    static grupo_consumo from_data(std::uint16_t numero_item, const velk::core::v6::decimal& ibs,
                                   const velk::core::v6::decimal& cbs, const grupo_controle_estoque& estoque,
                                   const dfe_referenciado& referenciado, velk::core::v6::result::stack& stack);
    const detail::item_ibs_cbs& get_item() const { return item_; }
    const grupo_controle_estoque& get_controle_estoque() const { return estoque_; }
    const dfe_referenciado& get_dfe_referenciado() const { return referenciado_; }
    friend bool operator==(const grupo_consumo&, const grupo_consumo&) = default;

   private:
    friend class consumo_pessoal;
    detail::item_ibs_cbs item_;
    grupo_controle_estoque estoque_;
    dfe_referenciado referenciado_;
  };

  static consumo_pessoal from_data(estado uf, std::string versao_aplicativo, std::vector<grupo_consumo> grupos,
                                   velk::core::v6::result::stack& stack);
  static consumo_pessoal from_xml(const velk::xml::v6::element& det_evento, velk::core::v6::result::stack& stack);
  static constexpr const char* codigo_evento = "211120";
  const std::vector<grupo_consumo>& get_grupos() const { return grupos_; }
  velk::xml::v6::element get_xml() const;
  friend bool operator==(const consumo_pessoal&, const consumo_pessoal&) = default;

 private:
  std::vector<grupo_consumo> grupos_;
};

// Cancellation of one of the IBS/CBS events above (110001).
class cancelar_evento : public detail::cabecalho_ibs_cbs {
 public:
  // The kind of the event being cancelled.
  enum class codigo_evento : std::int32_t {
    consumo_pessoal = 0,
    fornecimento_nao_realizado = 1,
    importacao_alc_zfm = 2,
    liberar_credito_presumido = 3,
    perda_durante_transporte = 4,
    atualizar_previsao_entrega = 5,
  };
  // The event type of a kind; nullptr outside the enumeration.
  static const char* get_tipo_evento(codigo_evento codigo);

  static cancelar_evento from_data(estado uf, std::string versao_aplicativo, codigo_evento evento,
                                   std::uint64_t protocolo, velk::core::v6::result::stack& stack);
  static cancelar_evento from_xml(const velk::xml::v6::element& det_evento, velk::core::v6::result::stack& stack);
  static constexpr const char* tipo_evento = "110001";
  codigo_evento get_codigo_evento() const { return evento_; }
  std::uint64_t get_protocolo() const { return protocolo_; }
  velk::xml::v6::element get_xml() const;
  friend bool operator==(const cancelar_evento&, const cancelar_evento&) = default;

 private:
  codigo_evento evento_ = codigo_evento::consumo_pessoal;
  std::uint64_t protocolo_ = 0;
};

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
