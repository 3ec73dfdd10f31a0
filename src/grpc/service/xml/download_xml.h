#pragma once

#include <cstddef>
#include <memory>

#include "grpc/call_data.h"
#include "servico/xml/xml.h"
#include "tovra/grpc/request/xml/download_xml.pb.h"
#include "tovra/grpc/response/xml/download_xml.pb.h"
#include "tovra/grpc/service/xml.grpc.pb.h"

namespace tovra::app::grpc::service::xml {

// The size of every chunk of a download but the last.
inline constexpr std::size_t tamanho_pedaco = 1'048'576;

// Streams the archive of the stored XML that the filter selects in chunks
// of 1 MiB (the last one shorter), each written as the client takes the one
// before: the entries are read and compressed for the next chunk only once
// the previous Write has completed, so a client that goes away (a Write
// that fails) ends the reads with the call object.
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

  std::unique_ptr<tovra::app::servico::download_xml_em_curso> download_;
};

}  // namespace tovra::app::grpc::service::xml
