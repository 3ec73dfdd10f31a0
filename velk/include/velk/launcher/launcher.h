#pragma once

#include "velk/core/result.h"

namespace velk::launcher::v6 {

// Sets up the process-wide state of the libraries the platform layer uses:
// OpenSSL, libxml2, xmlsec with its OpenSSL back-end and, when requested
// before (curl::request_initialization), libcurl. Call once, on the main
// thread, before any other thread exists. A failure leaves nothing set up.
void global_initialize(core::v6::result::stack& stack);

// Tears down what global_initialize set up, in reverse order; nothing when
// it was not set up.
void global_finalize();

// Per-thread set-up of a thread that will use the libraries.
void thread_initialize(core::v6::result::stack& stack);

bool is_initialized() noexcept;

// Failures of the set-up, one code per library.
class launcher_result_category final : public core::v6::result::category {
 public:
  static const launcher_result_category& instance();
  const char* name() const noexcept override;
  const char* message(int code) const override;

  void create(core::v6::result::stack::item&, core::v6::result::code<launcher_result_category, 1>) const {}
  void create(core::v6::result::stack::item&, core::v6::result::code<launcher_result_category, 2>) const {}
  void create(core::v6::result::stack::item&, core::v6::result::code<launcher_result_category, 3>) const {}
  void create(core::v6::result::stack::item&, core::v6::result::code<launcher_result_category, 4>) const {}

 private:
  launcher_result_category() = default;
};

const char* get_version_string() noexcept;

namespace curl {

// Asks global_initialize to set up libcurl as well. Meant to be called by a
// static initialiser of the program that uses HTTP.
void request_initialization();

}  // namespace curl

}  // namespace velk::launcher::v6
