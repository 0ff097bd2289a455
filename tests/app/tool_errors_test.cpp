// The one sentence of each kind of helper install failure.

#include <gtest/gtest.h>

#include "app/core/video/tool_errors.hpp"
#include "engine/core/adapter_error.hpp"
#include "engine/http/http_error.hpp"

namespace tov::errors {
namespace {

using tools::InstallError;

TEST(ToolsMessage, OneSentencePerKind) {
  struct Case {
    InstallError error;
    std::string sentence;
  };
  const Case cases[] = {
      {InstallError::io("No space left on device"),
       "its files could not be written: No space left on device"},
      {InstallError::bad_signature(), "the release's checksum list is not signed by its publisher's key"},
      {InstallError::bad_checksum(), "the downloaded program doesn't match its signed checksum"},
      // Isolation marks stay only where the text or the name runs right to left.
      {InstallError::missing("SHA2-256SUMS"), "the release has no SHA2-256SUMS"},
      {InstallError::bad_release("version .."), "its release information is not as expected: version .."},
      {InstallError::not_the_program("ffmpeg"), "this program isn't ffmpeg"},
      {InstallError::too_old("gallery-dl", "1.19.2", "1.20.0"),
       "gallery-dl 1.19.2 is too old: TOV needs 1.20.0 or newer"},
      {InstallError::http("couldn't connect to the server"), "couldn't connect to the server"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tools_message(c.error), c.sentence);
}

// The HTTP client's error and the adapter's become the same sentences as a
// download's: the innermost cause, cleaned, unless it names an address.
TEST(ToolsMessage, ConnectionAndAdapterErrorsSayWhatADownloadSays) {
  using http::HttpError;
  using http::HttpErrorKind;
  struct Case {
    InstallError error;
    std::string sentence;
  };
  const Case cases[] = {
      {InstallError::http_failure(HttpError(
           HttpErrorKind::connect, {"Couldn't connect to server", "Connection refused (os error 111)"})),
       "cannot connect to the server (Connection refused)"},
      {InstallError::http_failure(HttpError(HttpErrorKind::send, {}, true)),
       "the server did not answer in time"},
      {InstallError::http_failure(
           HttpError(HttpErrorKind::receive, {"reset by https://u:p@x.example/a?k=1"})),
       "the connection was lost while receiving data (reset by https://x.example)"},
      {InstallError::http_failure(HttpError(HttpErrorKind::too_many_redirects, {})), "too many redirects"},
      {InstallError::http_failure(HttpError(HttpErrorKind::builder, {"bad header."})),
       "network error (bad header)"},
      {InstallError::adapter_failure({net::AdapterError::Down{"wlan0"}}),
       "the network adapter wlan0 is not connected"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tools_message(c.error), c.sentence) << c.error.message();
}

} // namespace
} // namespace tov::errors
