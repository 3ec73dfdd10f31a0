#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovra::test {

// A loopback HTTP CONNECT proxy for one test: tunnels to 127.0.0.1 only and
// remembers the targets it was asked for.
class connect_proxy {
 public:
  connect_proxy();
  ~connect_proxy();
  connect_proxy(const connect_proxy&) = delete;
  connect_proxy& operator=(const connect_proxy&) = delete;

  int porta() const { return porta_; }
  std::vector<std::string> alvos() const;

 private:
  void atender(int cliente);

  int escuta_ = -1;
  int porta_ = 0;
  std::atomic<bool> parar_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> alvos_;
  std::vector<std::thread> tuneis_;
  std::thread thread_;
};

}  // namespace tovra::test
