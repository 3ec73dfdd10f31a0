#pragma once

#include "support/mariadb.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <string>

namespace tovra::test {

// The "mysql" URL of the test server, with the database as path when given.
inline QUrl sql_url(const db_settings& settings, const std::string& database = {}) {
  QUrl url;
  url.setScheme(QStringLiteral("mysql"));
  url.setUserName(QString::fromStdString(settings.user), QUrl::DecodedMode);
  url.setPassword(QString::fromStdString(settings.password), QUrl::DecodedMode);
  url.setHost(QString::fromStdString(settings.host), QUrl::DecodedMode);
  url.setPort(static_cast<int>(settings.port));
  if (!database.empty()) {
    url.setPath(QLatin1Char('/') + QString::fromStdString(database), QUrl::DecodedMode);
  }
  return url;
}

inline QUrl sql_url(const fresh_database& database) { return sql_url(database.settings(), database.name()); }

// The same database reached on 127.0.0.1 at another port (a relay's).
inline QUrl sql_url(const fresh_database& database, std::uint16_t porta) {
  QUrl url = sql_url(database);
  url.setHost(QStringLiteral("127.0.0.1"));
  url.setPort(porta);
  return url;
}

}  // namespace tovra::test
