#include "support/rest_double.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <set>
#include <stdexcept>

#include "support/certificates.h"

namespace tovra::test {

struct rest_double::state {
  std::string authorization;
  std::unique_ptr<httplib::Server> server;
  mutable std::mutex mutex;
  std::deque<answer> scripted;
  std::vector<request> seen;
  std::map<std::string, std::string> records;
  std::set<std::string> refused;
  certificates::server_certificate tls;

  void handle(const httplib::Request& req, httplib::Response& res) {
    std::optional<answer> a;
    {
      std::lock_guard<std::mutex> lock(mutex);
      request r{req.method, req.path, {}, req.body};
      for (const auto& [k, v] : req.headers) r.headers[k] = v;
      seen.push_back(std::move(r));
      if (!scripted.empty()) {
        a = std::move(scripted.front());
        scripted.pop_front();
      }
    }
    if (a) {
      if (a->before) a->before();
      if (a->delay.count() > 0) std::this_thread::sleep_for(a->delay);
      res.status = a->status;
      if (!a->location.empty()) res.set_header("Location", a->location);
      if (a->content_type) {
        res.set_content(a->body, a->content_type->c_str());
      } else {
        res.body = a->body;
      }
      return;
    }
    serve(req, res);
  }

  void json_reply(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, "application/json; charset=utf-8");
  }

  void serve(const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Authorization") != authorization) return json_reply(res, 401, "{}");
    const std::string prefix = "/quiloben/api/";
    if (req.path.rfind(prefix, 0) != 0) return json_reply(res, 404, "{}");
    std::string rest = req.path.substr(prefix.size());
    std::size_t slash = rest.find('/');
    if (slash == std::string::npos || rest.substr(slash, 10) != "/rejeicoes") return json_reply(res, 404, "{}");
    std::string tail = rest.substr(slash + 10);
    std::optional<std::string> id;
    if (!tail.empty()) {
      if (tail[0] != '/') return json_reply(res, 404, "{}");
      id = tail.substr(1);
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (req.method == "GET" && id) {
      nlohmann::json list = nlohmann::json::array();
      auto it = records.find(*id);
      if (it != records.end()) list.push_back(nlohmann::json::parse(it->second));
      return json_reply(res, 200, nlohmann::json{{"data", list}}.dump());
    }
    if ((req.method == "POST" && !id) || (req.method == "PUT" && id)) {
      nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
      if (body.is_discarded() || !body.is_object()) return json_reply(res, 400, "{}");
      // A record is known by the id it is sent with, as the service knows it.
      const auto sent = body.find("id");
      const bool has_id = sent != body.end() && sent->is_string() && !sent->get<std::string>().empty();
      if (req.method == "POST") {
        if (!has_id) return json_reply(res, 400, "{}");
        const std::string new_id = sent->get<std::string>();
        if (refused.count(new_id)) return json_reply(res, 400, "{}");
        if (records.count(new_id)) return json_reply(res, 409, "{}");
        records[new_id] = body.dump();
        return json_reply(res, 201, nlohmann::json{{"data", {body}}}.dump());
      }
      if (has_id && sent->get<std::string>() != *id) return json_reply(res, 400, "{}");
      if (refused.count(*id)) return json_reply(res, 400, "{}");
      if (!records.count(*id)) return json_reply(res, 404, "{}");
      body["id"] = *id;
      records[*id] = body.dump();
      return json_reply(res, 200, nlohmann::json{{"data", {body}}}.dump());
    }
    if (req.method == "DELETE" && id) {
      if (records.erase(*id) == 0) return json_reply(res, 404, "{}");
      res.status = 204;
      return;
    }
    json_reply(res, 405, "{}");
  }
};

rest_double::rest_double(std::string authorization, transport t, std::string cert_host)
    : state_(std::make_shared<state>()) {
  state_->authorization = std::move(authorization);
  if (t == transport::https) {
    // Made out to the host name only, not to 127.0.0.1.
    state_->tls = certificates::default_authority().issue_server({std::move(cert_host), false});
    state_->server = std::make_unique<httplib::SSLServer>(state_->tls.certificate.get(), state_->tls.key.get());
  } else {
    state_->server = std::make_unique<httplib::Server>();
  }
  auto st = state_;
  auto handler = [st](const httplib::Request& req, httplib::Response& res) { st->handle(req, res); };
  const std::string any = R"(/.*)";
  state_->server->Get(any, handler).Post(any, handler).Put(any, handler).Delete(any, handler);
  port_ = state_->server->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("rest_double: cannot bind");
  thread_ = std::thread([st] { st->server->listen_after_bind(); });
  while (!state_->server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

rest_double::~rest_double() {
  state_->server->stop();
  if (thread_.joinable()) thread_.join();
}

std::string rest_double::base_url(const std::string& cnpj) const {
  bool https = dynamic_cast<httplib::SSLServer*>(state_->server.get()) != nullptr;
  return std::string(https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/quiloben/api/" + cnpj +
         "/rejeicoes";
}

void rest_double::script(answer a) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->scripted.push_back(std::move(a));
}

std::vector<rest_double::request> rest_double::requests() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->seen;
}

std::map<std::string, std::string> rest_double::records() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->records;
}

void rest_double::refuse(const std::string& id) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->refused.insert(id);
}

void rest_double::put_record(const std::string& id, const std::string& json) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->records[id] = json;
}

}  // namespace tovra::test
