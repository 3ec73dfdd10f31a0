#ifndef VELK_IO_CONTEXT_VERSION_H_
#define VELK_IO_CONTEXT_VERSION_H_

namespace velk::io::v6::context {

const char* get_version_string() noexcept;

}  // namespace velk::io::v6::context

#endif  // VELK_IO_CONTEXT_VERSION_H_
