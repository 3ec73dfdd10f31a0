#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "velk/core/result.h"

// The answers of the XML operations; plain values owned by the caller.
namespace tovra::app::servico::resposta {

// On success `situacao` is one flag value of the stored document's
// situation (never 0); on failure everything is empty and it is 0.
struct recuperar_xml {
  std::vector<std::uint8_t> xml_autorizacao;
  std::vector<std::uint8_t> xml_cancelamento;
  std::vector<std::uint8_t> xml_carta_correcao;
  std::int32_t situacao = 0;
};

// The archive file written; empty when the download failed.
struct download_xml {
  std::string caminho_arquivo;
};

// One item of an import that failed: its key and its own failed stack.
class erro_importacao {
 public:
  erro_importacao(std::string chave, velk::core::v6::result::stack resultado)
      : chave_(std::move(chave)), resultado_(std::move(resultado)) {}
  const std::string& get_chave() const { return chave_; }
  const velk::core::v6::result::stack& get_resultado() const { return resultado_; }

 private:
  std::string chave_;
  velk::core::v6::result::stack resultado_;
};

struct importar_xml {
  std::vector<erro_importacao> erros_importacao_documento;
  std::vector<erro_importacao> erros_importacao_inutilizacao;
};

}  // namespace tovra::app::servico::resposta
