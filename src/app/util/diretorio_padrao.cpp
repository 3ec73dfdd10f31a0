#include "app/util/diretorio_padrao.h"

#include "app/diretorios.h"
#include "app/util/fatal.h"

namespace tovra::util {

QDir get_standard_directory(standard_directory kind) {
  const auto& base = app::obter_diretorios();
  switch (kind) {
    case standard_directory::certificados:
      return QDir(QString::fromStdString(base.dados + "/certificados"));
    case standard_directory::xmllog:
      return QDir(QString::fromStdString(base.dados + "/xmllog"));
    case standard_directory::share:
      return QDir(QString::fromStdString(base.compartilhado));
  }
  fatal("BUG FOUND! UNREACHABLE: tovra::util::get_standard_directory", 1);
}

std::string get_standard_file_path(standard_directory kind, std::string_view file_name) {
  QString nome = QString::fromUtf8(file_name.data(), static_cast<int>(file_name.size()));
  return get_standard_directory(kind).absoluteFilePath(nome).toStdString();
}

}  // namespace tovra::util
