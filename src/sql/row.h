#pragma once

#include "sql/value.h"

#include <QString>
#include <QVariant>

#include <cstddef>
#include <map>
#include <vector>

namespace TOVRA::Sql {

// The description of one result column.
class Field {
 public:
  Field(QString name, FieldType type);

  QString name() const;
  FieldType type() const;

 private:
  QString m_name;
  FieldType m_type;
};

// One row of a result. Names are looked up exactly (case-sensitive); a name
// that appears twice answers with its first column.
class Row {
 public:
  Row() = default;
  Row(std::vector<Field> fields, std::vector<QVariant> values);

  QVariant value(const QString& name) const;
  QVariant value(std::size_t position) const;
  std::size_t count() const;

 private:
  std::vector<QVariant> m_values;
  std::vector<Field> m_fields;
  std::map<QString, std::size_t> m_index;
};

}  // namespace TOVRA::Sql
