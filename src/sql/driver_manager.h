#pragma once

#include "sql/driver.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace TOVRA::Sql::detail {

struct DriverDescription {
  QString name;
  std::vector<QString> schemes;
};

// The process-wide registry of drivers, keyed by URL scheme. Each driver
// object is made at its first lookup and kept until exit.
class DriverManager {
 public:
  using Factory = std::function<std::unique_ptr<Driver>()>;

  static DriverManager& instance();

  DriverManager();
  DriverManager(const DriverManager&) = delete;
  DriverManager& operator=(const DriverManager&) = delete;

  void registerDriver(const QString& name, std::vector<QString> schemes, Factory factory);
  std::vector<DriverDescription> drivers() const;
  // Null with code 9 when no entry has that name.
  Driver* driver(const DriverDescription& description, Error& error);

 private:
  struct Entry {
    QString name;
    std::vector<QString> schemes;
    std::unique_ptr<Driver> instance;
    Factory factory;
  };

  // Guards the entries: connections of several threads may look up their
  // driver at the same time.
  mutable std::mutex m_mutex;
  std::vector<Entry> m_entries;
};

}  // namespace TOVRA::Sql::detail
