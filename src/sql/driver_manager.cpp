#include "sql/driver_manager.h"

#include "sql/mysql/connection.h"

namespace TOVRA::Sql::detail {

DriverManager& DriverManager::instance() {
  static DriverManager manager;
  return manager;
}

DriverManager::DriverManager() {
  registerDriver(QStringLiteral("mysql"), {QStringLiteral("mysql")},
                 [] { return std::unique_ptr<Driver>(new mysql::Driver()); });
}

void DriverManager::registerDriver(const QString& name, std::vector<QString> schemes, Factory factory) {
  std::lock_guard lock(m_mutex);
  for (const auto& entry : m_entries) {
    if (entry.name == name) {
      throw DriverException("The driver " + name.toStdString() + " is already rgistered");
    }
  }
  m_entries.push_back(Entry{name, std::move(schemes), nullptr, std::move(factory)});
}

std::vector<DriverDescription> DriverManager::drivers() const {
  std::lock_guard lock(m_mutex);
  std::vector<DriverDescription> descriptions;
  descriptions.reserve(m_entries.size());
  for (const auto& entry : m_entries) {
    descriptions.push_back(DriverDescription{entry.name, entry.schemes});
  }
  return descriptions;
}

Driver* DriverManager::driver(const DriverDescription& description, Error& error) {
  std::lock_guard lock(m_mutex);
  for (auto& entry : m_entries) {
    if (entry.name != description.name) {
      continue;
    }
    if (!entry.instance) {
      entry.instance = entry.factory();
    }
    return entry.instance.get();
  }
  error.set(9);
  return nullptr;
}

}  // namespace TOVRA::Sql::detail
