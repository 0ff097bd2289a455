#pragma once
// The error of an extraction run: one kind per way a run can end early, some
// carrying the figures their sentence needs. The member writers, the readers
// and the external archiver all answer with it; the application turns it
// into the user's sentence.

#include <cstdint>
#include <string>

#include "base/error.hpp"

namespace tov::extract {

enum class ExtractErrorKind : std::uint8_t {
  NeedsPassword,
  WrongPassword,
  VolumeMissing,
  Damaged,
  TooBig,
  TooManyEntries,
  NeedsSevenZip,
  NotAnArchive,
  Stopped,
  Io,
};

struct [[nodiscard]] ExtractError {
  ExtractErrorKind kind = ExtractErrorKind::Damaged;
  std::uint32_t volume = 0;  // VolumeMissing: 0 when not known
  std::string message;       // Damaged
  std::uint64_t written = 0; // TooBig
  std::uint64_t limit = 0;   // TooBig
  Error io;                  // Io

  static ExtractError of(ExtractErrorKind kind) {
    ExtractError error;
    error.kind = kind;
    return error;
  }
  static ExtractError damaged(std::string message) {
    auto error = of(ExtractErrorKind::Damaged);
    error.message = std::move(message);
    return error;
  }
  static ExtractError volume_missing(std::uint32_t number) {
    auto error = of(ExtractErrorKind::VolumeMissing);
    error.volume = number;
    return error;
  }
  static ExtractError too_big(std::uint64_t written, std::uint64_t limit) {
    auto error = of(ExtractErrorKind::TooBig);
    error.written = written;
    error.limit = limit;
    return error;
  }
  static ExtractError from_io(Error cause) {
    auto error = of(ExtractErrorKind::Io);
    error.io = std::move(cause);
    return error;
  }
  static ExtractError from_errno(int code, std::string_view call) {
    return from_io(Error::from_errno(code, call));
  }

  // A short English description for logs ("damaged: entries overlap").
  std::string message_text() const;

  friend bool operator==(const ExtractError&, const ExtractError&) = default;
};

template <class T> using ExtractResult = std::expected<T, ExtractError>;

} // namespace tov::extract
