#pragma once

#include <string>

#include "velk/core/byte_array.h"
#include "velk/core/expected.h"

// The rejection exporter's remote service: its address ("api_url.json") and
// the Authorization value it expects ("api_authorization.json"), each
// version 1 with one text member.
namespace tovra::configuration::type {

class api_url {
 public:
  const std::string& url() const { return url_; }

  // {"version": 1, "kind": "xml_exporter_api_url", "url": "https://..."}; the
  // address must be http or https.
  static velk::core::v6::expected<api_url> montar(const velk::core::v6::byte_array& bytes);

 private:
  std::string url_;
};

class api_authorization {
 public:
  // Never logged.
  const std::string& authorization() const { return authorization_; }

  // {"version": 1, "kind": "xml_exporter_api_authorization", "authorization": "..."}
  static velk::core::v6::expected<api_authorization> montar(const velk::core::v6::byte_array& bytes);

 private:
  std::string authorization_;
};

}  // namespace tovra::configuration::type
