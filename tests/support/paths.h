#pragma once

#include <filesystem>

namespace tovra::test {

// Root of the source tree this test was built from.
const std::filesystem::path& source_dir();

// The shared data beside the source tree (schemas, samples).
std::filesystem::path shared_dir();

// Root of the build tree (built programs live under it, e.g. src/app/tovra).
const std::filesystem::path& binary_dir();

}  // namespace tovra::test
