#pragma once

#include <string>

#include "velk/erp/erfb/ambiente.h"

namespace velk::erp::v10::erfb::nfe {

// Where and how a tax-authority web service is called.
class web_server_info {
 public:
  web_server_info() = default;

  void set_endpoint_url(std::string url) { endpoint_url_ = std::move(url); }
  void set_action_url(std::string url) { action_url_ = std::move(url); }
  void set_namespace_url(std::string url) { namespace_url_ = std::move(url); }
  void set_namespace_prefix(std::string prefix) { namespace_prefix_ = std::move(prefix); }
  void set_ambiente(ambiente a) { ambiente_ = a; }
  void set_async(bool async) { async_ = async; }

  const std::string& get_endpoint_url() const { return endpoint_url_; }
  const std::string& get_action_url() const { return action_url_; }
  const std::string& get_namespace_url() const { return namespace_url_; }
  const std::string& get_namespace_prefix() const { return namespace_prefix_; }
  ambiente get_ambiente() const { return ambiente_; }
  bool is_async() const { return async_; }

  friend bool operator==(const web_server_info&, const web_server_info&) = default;

 private:
  std::string endpoint_url_;
  std::string action_url_;
  std::string namespace_url_;
  std::string namespace_prefix_;
  ambiente ambiente_ = ambiente::homologacao;
  bool async_ = false;
};

}  // namespace velk::erp::v10::erfb::nfe
