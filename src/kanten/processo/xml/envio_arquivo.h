#pragma once

#include <cstdint>
#include <memory>

#include "kanten/event/sendmessage.h"
#include "kanten/stream.h"
#include "velk/core/expected.h"
#include "velk/io/file.h"
#include "velk/io/path.h"

namespace tovra::app::kanten::processo::detail {

// A download's archive file, open for reading, with its size.
struct arquivo_download {
  velk::io::v6::file arquivo;
  std::uint64_t tamanho = 0;
};

// The archive file opened for its answer; refused without reading it when
// it is larger than `limite` (the largest one answer carries).
velk::core::v6::expected<arquivo_download> abrir_arquivo_download(const velk::io::v6::path& caminho,
                                                                  std::uint64_t limite);

// Posts the data answer of a download (message type 39) with the archive
// as its byte string, as one message in one packet like every answer: the
// headers and the string's length first, then the file's bytes, read a
// piece at a time as the socket takes them, so the archive is never held
// whole in memory. A file that ends before its size, or cannot be read,
// fails the send (the connection ends; the client never takes a short
// archive for a whole one). The file is closed when the send ends; a close
// that fails is logged. `fim` is called as with every answer.
velk::core::v6::expected<void> enviar_arquivo_download(std::shared_ptr<network::kanten::stream> conexao,
                                                       arquivo_download arquivo,
                                                       network::event::sendmessage::conclusao fim);

}  // namespace tovra::app::kanten::processo::detail
