#pragma once
// A zip archive's members through the member writers, after the checks that
// come before any write: the member count, the declared total against the
// size limit, and overlapping member data (a zip bomb's favourite trick).
//
// Threads: the run's.

#include <optional>
#include <string>

#include "extract/error.hpp"
#include "extract/safe.hpp"
#include "extract/source.hpp"

namespace tov::extract {

enum class ZipOutcome : std::uint8_t { done, other_method };

// other_method: some member uses a method read only by the external
// archiver; nothing was written.
ExtractResult<ZipOutcome> read_zip(ByteSource& source, ExtractContext& context,
                                   const std::optional<std::string>& password);

} // namespace tov::extract
