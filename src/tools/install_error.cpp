/*
 * Turns an install failure into one English sentence and builds the two kinds that keep the
 * underlying error object. Those two makers fill in the text through the plain makers first and
 * then attach a copy of the error, so message() reads only the texts and works the same with or
 * without a kept error.
 */
#include "tools/install_error.hpp"

#include <fmt/format.h>

#include "engine/core/adapter_error.hpp"
#include "engine/http/http_error.hpp"

namespace tov::tools {

// Copying the error needs its full type, which the header only declares. Later copies of the
// InstallError share this one const object.
InstallError InstallError::http_failure(const http::HttpError& error) {
  InstallError made = http(error.message());
  made.http_ = std::make_shared<const http::HttpError>(error);
  return made;
}

InstallError InstallError::adapter_failure(const net::AdapterError& error) {
  InstallError made = adapter(net::adapter_error_text(error));
  made.adapter_ = std::make_shared<const net::AdapterError>(error);
  return made;
}

std::string InstallError::message() const {
  switch (kind_) {
  case InstallErrorKind::http:
    return fmt::format("network: {}", detail_);
  case InstallErrorKind::io:
    return fmt::format("disk: {}", detail_);
  case InstallErrorKind::bad_signature:
    return "the release's checksum list is not signed by its publisher's key";
  case InstallErrorKind::bad_checksum:
    return "the downloaded program doesn't match its signed checksum";
  case InstallErrorKind::missing:
    return fmt::format("the release has no {}", detail_);
  case InstallErrorKind::bad_release:
    return fmt::format("unexpected release data: {}", detail_);
  case InstallErrorKind::not_the_program:
    return fmt::format("this program isn't {}", detail_);
  case InstallErrorKind::too_old:
    return fmt::format("{} {} is too old: it needs {} or newer", detail_, version_, oldest_);
  // Here oldest_ holds the release's version, not a minimum: "ffmpeg", "7.0" and "7.1" give "the
  // downloaded ffmpeg reports version 7.0, not the release's 7.1".
  case InstallErrorKind::wrong_version:
    if (version_.empty())
      return fmt::format("the downloaded {} doesn't tell its version", detail_);
    return fmt::format("the downloaded {} reports version {}, not the release's {}", detail_, version_,
                       oldest_);
  case InstallErrorKind::downgrade:
    return fmt::format("{} {} is older than the installed {}: a downgrade is refused", detail_, version_,
                       oldest_);
  case InstallErrorKind::other_release:
    return fmt::format("the release's signed checksum list is not for release {}", detail_);
  case InstallErrorKind::download:
  case InstallErrorKind::adapter:
    return detail_;
  }
  // Reached only by a value outside the enum, since the switch names each kind and has no default.
  return detail_;
}

} // namespace tov::tools
