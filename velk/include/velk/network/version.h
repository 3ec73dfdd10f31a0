#ifndef VELK_NETWORK_VERSION_H_
#define VELK_NETWORK_VERSION_H_

namespace velk::network::v8 {

const char* get_version_string() noexcept;

}  // namespace velk::network::v8

#endif  // VELK_NETWORK_VERSION_H_
