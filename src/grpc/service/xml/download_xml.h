#pragma once

#include <cstddef>
#include <fstream>
#include <istream>
#include <string>

#include "grpc/call_data.h"
#include "tovra/grpc/request/xml/download_xml.pb.h"
#include "tovra/grpc/response/xml/download_xml.pb.h"
#include "tovra/grpc/service/xml.grpc.pb.h"

namespace tovra::app::grpc::service::xml {

// The size of every chunk of a download but the last.
inline constexpr std::size_t tamanho_pedaco = 1'048'576;

enum class pedaco { dados, fim, erro };
// The next chunk of the archive into `destino`: `dados` with 1 to
// `tamanho_pedaco` bytes, `fim` once the file has been read whole, `erro`
// when reading failed (what was read of that chunk is not to be sent).
pedaco ler_pedaco(std::istream& arquivo, std::string& destino);

// Packs the stored XML that the filter selects into an archive and streams
// the archive file in chunks of at most 1 MiB. The file stays open until the
// call object goes, and stays in the download directory for its clean-up.
class download_xml final
    : public server_stream_call_data<tovra::grpc::service::Xml::AsyncService, tovra::grpc::request::xml::DownloadXml,
                                     tovra::grpc::response::xml::DownloadXml> {
 public:
  using server_stream_call_data::server_stream_call_data;

 private:
  void request() override { service_->RequestDownloadXml(&ctx_, &request_, &writer_, cq_, cq_, this); }
  void spawn() override { criar<download_xml>(service_, cq_); }
  void process() override;
  bool next(tovra::grpc::response::xml::DownloadXml& mensagem, ::grpc::Status& status) override;

  std::ifstream archive_file_;
};

}  // namespace tovra::app::grpc::service::xml
