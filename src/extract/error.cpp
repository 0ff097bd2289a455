/*
 * Turns an ExtractError into a short log text by its kind, using just the fields that belong to
 * that kind: TooBig with 11 written and a limit of 10 gives "too big: 11 of 10 bytes".
 */
#include "extract/error.hpp"

#include <fmt/format.h>

namespace tov::extract {

std::string ExtractError::message_text() const {
  switch (kind) {
  case ExtractErrorKind::NeedsPassword:
    return "needs a password";
  case ExtractErrorKind::WrongPassword:
    return "wrong password";
  case ExtractErrorKind::VolumeMissing:
    return fmt::format("volume {} missing", volume);
  case ExtractErrorKind::Damaged:
    return fmt::format("damaged: {}", message);
  case ExtractErrorKind::TooBig:
    return fmt::format("too big: {} of {} bytes", written, limit);
  case ExtractErrorKind::TooManyEntries:
    return "too many entries";
  case ExtractErrorKind::NeedsSevenZip:
    return "needs 7-Zip";
  case ExtractErrorKind::NotAnArchive:
    return "not an archive";
  case ExtractErrorKind::Stopped:
    return "stopped";
  case ExtractErrorKind::Io:
    return io.message();
  }
  // Reached only by a value outside the enumerators. Having no default case lets the compiler warn
  // about a kind left out above.
  return "extraction failed";
}

} // namespace tov::extract
