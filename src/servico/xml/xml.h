#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "servico/xml/requisicao.h"
#include "servico/xml/resposta.h"
#include "velk/core/result.h"

namespace tovra::app::servico {

// The XML kept of one document: the distribution XML of its authorisation,
// cancellation and last correction letter, with its stored situation. The
// key must be one of the asking company (same CNPJ root).
resposta::recuperar_xml recuperar_xml(const requisicao::recuperar_xml& requisicao,
                                      velk::core::v6::result::stack& stack);

// A download under way: the archive of the company's stored XML that the
// filters select, its entries read from the databases, written and
// compressed as it is asked for. What it holds at once is bounded (a page
// of keys, one document's XML, the archive writer's buffers and the bytes
// asked for), whatever the period. Used by one thread at a time, which may
// change between calls: each call takes its caller's connections.
class download_xml_em_curso {
 public:
  enum class estado { dados, fim, falha };

  download_xml_em_curso(const download_xml_em_curso&) = delete;
  download_xml_em_curso& operator=(const download_xml_em_curso&) = delete;
  // One that did not reach the archive's end writes a line saying so.
  ~download_xml_em_curso();

  // The archive's next `maximo` bytes (fewer only for its last ones) into
  // `destino`: dados; fim once the whole archive was given; falha with the
  // failure on the stack, logged, when it cannot be completed (what was
  // given is then no archive).
  estado ler(std::string& destino, std::size_t maximo, velk::core::v6::result::stack& stack);

  // The entries written into the archive so far.
  std::size_t entradas() const noexcept;

  struct impl;
  explicit download_xml_em_curso(std::unique_ptr<impl> i);

 private:
  std::unique_ptr<impl> impl_;
};

// Checks the request (the company, the limits) and reads the first entry:
// null with the failure on the stack, logged ("Nenhum XML foi encontrado com
// o filtro selecionado" when the filters select nothing).
std::unique_ptr<download_xml_em_curso> iniciar_download_xml(const requisicao::download_xml& requisicao,
                                                            velk::core::v6::result::stack& stack);

// The same archive written whole into a new file of the download directory,
// for an answer whose length goes before its bytes; answers its path.
// `continuar`, when given, is asked before each entry: false (the client is
// gone) ends the download with a failure and no further reads.
resposta::download_xml download_xml(const requisicao::download_xml& requisicao, velk::core::v6::result::stack& stack,
                                    const std::function<bool()>& continuar = {});

// Stores documents and voided ranges processed elsewhere, each on its own;
// the failed ones are listed with their own stacks.
resposta::importar_xml importar_xml(const requisicao::importar_xml& requisicao);

}  // namespace tovra::app::servico
