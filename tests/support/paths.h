#pragma once

#include <filesystem>

namespace tovra::test {

// Root of the source tree this test was built from.
const std::filesystem::path& source_dir();

// The official NF-e schema package (nfe-PL_010_V1.30) the tests validate
// against: the one in the folder TOVRA_SCHEMAS_DIR names when it is set (a
// relative value taken from the source tree), else the one the build found.
std::filesystem::path schemas_dir();

// The real-world peer samples (nfe-peer-fixtures) in the samples folder
// TOVRA_SAMPLES_DIR names when it is set, else in ../shared/samples beside
// the source tree.
std::filesystem::path peer_fixtures_dir();

// Root of the build tree (built programs live under it, e.g. src/app/tovra).
const std::filesystem::path& binary_dir();

}  // namespace tovra::test
