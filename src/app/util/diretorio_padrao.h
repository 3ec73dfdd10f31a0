#pragma once

#include <QDir>

#include <string>
#include <string_view>

namespace tovra::util {

enum class standard_directory {
  certificados = 0,  // "/var/opt/TOVRA/certificados"
  xmllog = 1,        // "/var/opt/TOVRA/xmllog"
  share = 2,         // "/usr/share/maronvelis/tovra"
};

// The directory of a kind; it is not created. Any other kind is a bug.
QDir get_standard_directory(standard_directory kind);

// The absolute path of a file name inside the kind's directory, as UTF-8.
std::string get_standard_file_path(standard_directory kind, std::string_view file_name);

}  // namespace tovra::util
