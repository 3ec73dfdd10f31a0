#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tovra::test {

// A stand-in for the remote rejection service on loopback, over HTTP or
// HTTPS. It keeps a collection of records under
// "/quiloben/api/<cnpj>/rejeicoes", each under the id it was created with
// (a POST without one is refused, one of an id it holds is a conflict),
// insists on the Authorization value and on a JSON object body for writes,
// and answers each request from a script when one is queued.
class rest_double {
 public:
  // A scripted answer for the next request; unset fields mean "as usual".
  struct answer {
    int status = 200;
    std::optional<std::string> content_type = std::string("application/json; charset=utf-8");
    std::string body;
    std::chrono::milliseconds delay{0};
    std::string location;  // a redirect target, for 3xx
    // Runs before the answer is sent (for races: change the database first).
    std::function<void()> before;
  };

  struct request {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;
    std::string body;
  };

  enum class transport { http, https };

  // `cert_host` is the name the HTTPS certificate (of the default test
  // authority) is made out to.
  explicit rest_double(std::string authorization, transport t = transport::http, std::string cert_host = "localhost");
  ~rest_double();

  rest_double(const rest_double&) = delete;
  rest_double& operator=(const rest_double&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>/quiloben/api/<cnpj>/rejeicoes"
  std::string base_url(const std::string& cnpj = "11222333000181") const;

  void script(answer a);
  std::vector<request> requests() const;
  // id -> JSON text of the stored record.
  std::map<std::string, std::string> records() const;
  void put_record(const std::string& id, const std::string& json);
  // Writes (POST, PUT) of the record with this id are answered 400 from now on.
  void refuse(const std::string& id);

 private:
  struct state;
  std::shared_ptr<state> state_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace tovra::test
