#pragma once
// The error of a helper program install and of the program's own update
// download: one kind with the text it carries.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tov::http {
class HttpError;
} // namespace tov::http
namespace tov::net {
struct AdapterError;
} // namespace tov::net

namespace tov::tools {

enum class InstallErrorKind : std::uint8_t {
  http,            // the HTTP client's error text
  io,              // the operating system's error text
  bad_signature,   // none
  bad_checksum,    // none
  missing,         // what the release lacks
  bad_release,     // what is wrong with the release data
  not_the_program, // the program it is not
  too_old,         // name, version, oldest
  download,        // the download engine's sentence
  adapter,         // the adapter error's text
  wrong_version,   // name, the version the program reported (empty: none), the release's
  downgrade,       // name, the version offered, the installed one
  other_release,   // the release whose tag the signed list does not name
};

class [[nodiscard]] InstallError {
public:
  static InstallError http(std::string text) { return {InstallErrorKind::http, std::move(text)}; }
  static InstallError io(std::string text) { return {InstallErrorKind::io, std::move(text)}; }
  static InstallError bad_signature() { return {InstallErrorKind::bad_signature, {}}; }
  static InstallError bad_checksum() { return {InstallErrorKind::bad_checksum, {}}; }
  static InstallError missing(std::string what) { return {InstallErrorKind::missing, std::move(what)}; }
  static InstallError bad_release(std::string what) {
    return {InstallErrorKind::bad_release, std::move(what)};
  }
  static InstallError not_the_program(std::string name) {
    return {InstallErrorKind::not_the_program, std::move(name)};
  }
  static InstallError too_old(std::string name, std::string version, std::string oldest) {
    InstallError e{InstallErrorKind::too_old, std::move(name)};
    e.version_ = std::move(version);
    e.oldest_ = std::move(oldest);
    return e;
  }
  static InstallError download(std::string sentence) {
    return {InstallErrorKind::download, std::move(sentence)};
  }
  static InstallError adapter(std::string text) { return {InstallErrorKind::adapter, std::move(text)}; }
  // The same two kinds keeping the error itself, so that the user's sentence
  // can be made from it; the text is its English one.
  static InstallError http_failure(const http::HttpError& error);
  static InstallError adapter_failure(const net::AdapterError& error);
  static InstallError wrong_version(std::string name, std::string reported, std::string release) {
    InstallError e{InstallErrorKind::wrong_version, std::move(name)};
    e.version_ = std::move(reported);
    e.oldest_ = std::move(release);
    return e;
  }
  static InstallError downgrade(std::string name, std::string offered, std::string installed) {
    InstallError e{InstallErrorKind::downgrade, std::move(name)};
    e.version_ = std::move(offered);
    e.oldest_ = std::move(installed);
    return e;
  }

  static InstallError other_release(std::string tag) {
    return {InstallErrorKind::other_release, std::move(tag)};
  }

  InstallErrorKind kind() const { return kind_; }
  // The kind's own text (for too_old, wrong_version and downgrade: the
  // program's name).
  const std::string& detail() const { return detail_; }
  // For too_old: the version found and the oldest one taken; for
  // wrong_version: the version the program reported and the release's; for
  // downgrade: the version offered and the installed one.
  const std::string& version() const { return version_; }
  const std::string& oldest() const { return oldest_; }
  // The kept errors of http and adapter (null when only a text was given).
  const http::HttpError* http_error() const { return http_.get(); }
  const net::AdapterError* adapter_error() const { return adapter_.get(); }
  // The English sentence, e.g. "the release has no SHA2-256SUMS".
  std::string message() const;

  // By kind and texts: the kept error only repeats the text.
  friend bool operator==(const InstallError& a, const InstallError& b) {
    return a.kind_ == b.kind_ && a.detail_ == b.detail_ && a.version_ == b.version_ && a.oldest_ == b.oldest_;
  }

private:
  InstallError(InstallErrorKind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  InstallErrorKind kind_;
  std::string detail_;
  std::string version_;
  std::string oldest_;
  std::shared_ptr<const http::HttpError> http_;
  std::shared_ptr<const net::AdapterError> adapter_;
};

} // namespace tov::tools
