// The texts and classes of the client's errors.

#include <gtest/gtest.h>

#include "engine/download/http_failure.hpp"
#include "engine/http/http_error.hpp"

namespace tov::http {
namespace {

// Builds HttpError values by hand and checks the text message() gives, whether the retry rule
// would ask again, and the causes they carry. Causes run from the outermost to the innermost, and
// the text shows just the last one, in brackets after the words for the kind. The retry verdict
// takes two steps, classify_http_error and then is_transient. No server or runtime takes part.
TEST(HttpErrorText, ClassTextThenTheInnermostCause) {
  struct Case {
    HttpError error;
    std::string text;
    bool transient;
  };
  // receive and decode share their words, yet of the two just receive is transient, so a verdict
  // cannot be read off the text. The send row shows an address inside a cause losing its login,
  // path and query: the scheme and host remain.
  std::vector<Case> cases{
      {HttpError(HttpErrorKind::connect, {"Couldn't connect to server", "Connection refused"}),
       "cannot connect to the server (Connection refused)", true},
      {HttpError(HttpErrorKind::connect, {"Timeout was reached"}, true),
       "the server did not answer in time (Timeout was reached)", true},
      {HttpError(HttpErrorKind::receive, {"Transferred a partial file"}),
       "the connection was lost while receiving data (Transferred a partial file)", true},
      {HttpError(HttpErrorKind::decode), "the connection was lost while receiving data", false},
      {HttpError(HttpErrorKind::send, {"error sending request for url (http://u:p@h/x?t=1)"}),
       "network error (error sending request for url (http://h))", true},
      {HttpError(HttpErrorKind::builder, {"the header name is not a valid header field"}),
       "network error (the header name is not a valid header field)", false},
      {HttpError(HttpErrorKind::too_many_redirects, {std::string(k_too_many_redirects)}),
       "too many redirects", false},
      // Only the hop limit is "too many redirects", whatever the refusal's words.
      {HttpError(HttpErrorKind::redirect, {"too many redirects"}),
       "the redirect was refused (too many redirects)", false},
      {HttpError(HttpErrorKind::redirect, {"not through eth0"}),
       "the redirect was refused (not through eth0)", false},
      {HttpError(HttpErrorKind::protocol, {std::string(k_header_line_too_long)}),
       "network error (the server sent a header line longer than 100 KB)", false},
      {HttpError(HttpErrorKind::cancelled), "cancelled", false},
      {HttpError(HttpErrorKind::certificate, {"SSL peer certificate or SSH remote key was not OK",
                                              "unable to get local issuer certificate"}),
       "cannot connect to the server (unable to get local issuer certificate)", false},
      {HttpError(HttpErrorKind::protocol, {"Weird server reply", "Nul byte in header"}),
       "network error (Nul byte in header)", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.message(), c.text);
    // The text is streamed in so that a failure names its row.
    EXPECT_EQ(download::is_transient(download::classify_http_error(c.error)), c.transient) << c.text;
  }
}

TEST(HttpErrorText, FromCurlKeepsTheDetailAsInnermostCause) {
  // The detail ends in a line feed, which must not reach the stored cause. libcurl's own words for
  // the code go in front of it.
  auto error = HttpError::from_curl(HttpErrorKind::connect, CURLE_COULDNT_CONNECT,
                                    "Failed to connect to 127.0.0.1 port 9: Connection refused\n");
  EXPECT_EQ(error.causes(),
            (std::vector<std::string>{"Couldn't connect to server",
                                      "Failed to connect to 127.0.0.1 port 9: Connection refused"}));
  EXPECT_FALSE(error.is_timeout());
  // The detail is empty here, so the time-out has to come from the code.
  EXPECT_TRUE(HttpError::from_curl(HttpErrorKind::receive, CURLE_OPERATION_TIMEDOUT, "").is_timeout());
  EXPECT_EQ(error.cause(), (net::NetCause{net::NetCause::Origin::curl, CURLE_COULDNT_CONNECT, {}}));
  // wrap adds its text as the new outermost cause and leaves cause() as it was, so a caller can
  // still recognise missing roots after wrapping.
  auto wrapped = HttpError::no_roots().wrap("building the client");
  EXPECT_EQ(wrapped.cause(), net::NetCause::no_roots());
  EXPECT_EQ(wrapped.causes(),
            (std::vector<std::string>{"building the client", std::string(k_no_trusted_certificates)}));
}

} // namespace
} // namespace tov::http
