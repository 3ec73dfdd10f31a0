#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace tovra::app::servico::resposta
