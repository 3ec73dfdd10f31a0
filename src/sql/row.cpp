#include "sql/row.h"

#include <stdexcept>

namespace TOVRA::Sql {

Field::Field(QString name, FieldType type) : m_name(std::move(name)), m_type(type) {}

QString Field::name() const { return m_name; }
FieldType Field::type() const { return m_type; }

Row::Row(std::vector<Field> fields, std::vector<QVariant> values)
    : m_values(std::move(values)), m_fields(std::move(fields)) {
  if (m_values.size() != m_fields.size()) {
    throw std::out_of_range("m_values.size() != m_fields.size()");
  }
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    m_index.emplace(m_fields[i].name(), i);
  }
}

QVariant Row::value(const QString& name) const {
  const auto found = m_index.find(name);
  if (found == m_index.end()) {
    throw std::out_of_range("Field " + name.toStdString() + " not found");
  }
  return m_values[found->second];
}

QVariant Row::value(std::size_t position) const { return m_values.at(position); }

std::size_t Row::count() const { return m_values.size(); }

}  // namespace TOVRA::Sql
