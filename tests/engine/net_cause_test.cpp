// Each network failure's typed cause, as the HTTP and FTP clients report it,
// becomes one engine error kind with one retry verdict. The decision reads
// the cause's origin and code only: a text that merely quotes another
// failure's sentence changes nothing.

#include <cerrno>
#include <functional>
#include <string>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include "engine/core/engine_error.hpp"
#include "engine/core/net_error.hpp"
#include "engine/dns/dns_error.hpp"
#include "engine/download/http_failure.hpp"
#include "engine/ftp/ftp_reply.hpp"
#include "engine/ftp/ftp_url.hpp"
#include "engine/http/http_error.hpp"

namespace tov::download {
namespace {

using E = EngineError;
using net::NetCause;
using Origin = NetCause::Origin;
using ftp::ClientError;
using http::HttpError;
using http::HttpErrorKind;

// Builds an empty Kind inside the error's variant and returns its position, so a case can name the
// expected alternative without caring what it holds. Kind must be default-constructible and occur
// once among the alternatives.
template <class Kind> std::size_t kind_index() {
  return E::Value(std::in_place_type<Kind>).index();
}

// One row of the table. The failure is a function, not a finished error, so it is built inside the
// running test.
struct CauseCase {
  const char* name;
  std::function<EngineError()> failure;
  std::size_t kind;
  // Two flags rather than one, because a failure can be neither: the 550 reply and the cancelled
  // request expect false for both.
  bool transient;
  bool permanent;
};

class CauseToKind : public testing::TestWithParam<CauseCase> {};

TEST_P(CauseToKind, DecidedByOriginAndCode) {
  const EngineError error = GetParam().failure();
  // Compares the variant's position alone; what the alternative holds is checked by the NetError
  // tests further down.
  EXPECT_EQ(error.value().index(), GetParam().kind) << error.message();
  EXPECT_EQ(is_transient(error), GetParam().transient) << error.message();
  EXPECT_EQ(is_permanent(error), GetParam().permanent) << error.message();
}

// The very sentence the engine uses for missing root certificates. Cases put it into free text to
// show that the words alone don't lead to NoCertificates.
const std::string k_sentence(net::k_no_roots_text);

// Leaves the reply empty, since these failures come from the socket or from TLS and not from a
// server's answer. The reply cases build their ClientError directly instead.
ClientError ftp_failure(ClientError::Kind kind, std::string message, NetCause cause) {
  return ClientError{kind, std::move(message), {}, std::move(cause)};
}

// The last argument turns the name of a row into the test's name, so names must be unique and hold
// just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Causes, CauseToKind,
    testing::Values(
        // The engine's own rule.
        CauseCase{"errno_refused", [] { return net_error(NetKind::connect, NetCause::system(ECONNREFUSED)); },
                  kind_index<E::Net>(), true, false},
        CauseCase{"errno_reset", [] { return net_error(NetKind::lost, NetCause::system(ECONNRESET)); },
                  kind_index<E::Net>(), true, false},
        CauseCase{"openssl_error_while_reading",
                  [] {
                    // The same NetKind::lost as errno_reset above, yet permanent: the tls origin
                    // turns the verdict, as another attempt is expected to end the same way.
                    return net_error(NetKind::lost, {Origin::tls, 0x0A000119, "decryption failed"});
                  },
                  kind_index<E::Net>(), false, true},
        CauseCase{"certificate_refused",
                  [] {
                    // The detail is left empty, so the verdict can rest on nothing but the origin
                    // and the code.
                    return net_error(NetKind::connect,
                                     {Origin::tls_verify, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, {}});
                  },
                  kind_index<E::Net>(), false, true},
        CauseCase{
            "name_does_not_exist",
            [] { return net_error(NetKind::connect, NetCause::lookup(net::LookupFailure::no_such_name)); },
            kind_index<E::Net>(), true, false},
        CauseCase{"no_roots", [] { return net_error(NetKind::connect, NetCause::no_roots()); },
                  kind_index<E::NoCertificates>(), false, true},
        // Once decided by finding the sentence in the text.
        CauseCase{"text_quoting_no_roots",
                  [] { return net_error(NetKind::connect, NetCause::text("tls handshake: " + k_sentence)); },
                  kind_index<E::Net>(), true, false},

        // The FTP client's failures.
        CauseCase{"ftp_refused",
                  [] {
                    // Must come out like errno_refused above: the system's code travels inside the
                    // FTP failure and gets the same kind and verdict.
                    return ftp::engine_error(ftp_failure(ClientError::Kind::io, "Connection refused",
                                                         NetCause::system(ECONNREFUSED)),
                                             NetKind::connect);
                  },
                  kind_index<E::Net>(), true, false},
        CauseCase{"ftp_handshake_quoting_no_roots",
                  [] {
                    // The message is the no-roots sentence, but the cause is of plain tls origin.
                    // Both outcomes would be permanent, so the kind is what tells them apart here:
                    // Net, not NoCertificates.
                    return ftp::engine_error(
                        ftp_failure(ClientError::Kind::secure, k_sentence, {Origin::tls, 0, {}}),
                        NetKind::connect);
                  },
                  kind_index<E::Net>(), false, true},
        CauseCase{
            "ftp_reply_421",
            [] {
              // A reply becomes FtpReply even though the caller passes NetKind::lost. 421 is worth
              // another try, while 550 below gets neither verdict.
              return ftp::engine_error({ClientError::Kind::reply, {}, {421, "421 bye\r\n"}}, NetKind::lost);
            },
            kind_index<E::FtpReply>(), true, false},
        CauseCase{
            "ftp_reply_550",
            [] {
              return ftp::engine_error({ClientError::Kind::reply, {}, {550, "550 gone\r\n"}}, NetKind::lost);
            },
            kind_index<E::FtpReply>(), false, false},

        // The HTTP client's failures.
        CauseCase{"curl_connect",
                  [] {
                    // The text given to from_curl is empty in these curl cases, so the kind and
                    // the library's code have to be enough.
                    return classify_http_error(
                        HttpError::from_curl(HttpErrorKind::connect, CURLE_COULDNT_CONNECT, ""));
                  },
                  kind_index<E::Http>(), true, false},
        CauseCase{"curl_timeout",
                  [] {
                    return classify_http_error(
                        HttpError::from_curl(HttpErrorKind::receive, CURLE_OPERATION_TIMEDOUT, ""));
                  },
                  kind_index<E::Http>(), true, false},
        CauseCase{"curl_certificate",
                  [] {
                    // A refused certificate stays an Http failure. NoCertificates is kept for
                    // having no roots to check against, as in the next case.
                    return classify_http_error(
                        HttpError::from_curl(HttpErrorKind::certificate, CURLE_PEER_FAILED_VERIFICATION, ""));
                  },
                  kind_index<E::Http>(), false, true},
        CauseCase{"http_no_roots", [] { return classify_http_error(HttpError::no_roots().wrap("building")); },
                  kind_index<E::NoCertificates>(), false, true},
        // Once decided by finding the sentence among the causes.
        CauseCase{"http_cause_quoting_no_roots",
                  [] {
                    // Built from texts alone, with no library code. The quoted sentence is the
                    // last cause, the one that would be shown, and still the result is a transient
                    // send failure.
                    return classify_http_error(HttpError(HttpErrorKind::send, {"proxy said", k_sentence}));
                  },
                  kind_index<E::Http>(), true, false},
        CauseCase{"http_cancelled", [] { return classify_http_error(HttpError(HttpErrorKind::cancelled)); },
                  kind_index<E::Cancelled>(), false, false}),
    [](const auto& info) { return info.param.name; });

TEST(NetError, KeepsTheCodeAndCleansTheDetailForDisplay) {
  // The detail carries two things a reader shouldn't see twice or at all: a closing full stop and
  // the "(os error 104)" tail.
  const EngineError error =
      net_error(NetKind::lost, NetCause::system(ECONNRESET, "Connection reset by peer. (os error 104)"));
  ASSERT_TRUE(error.is<E::Net>());
  // The stored cause is already trimmed, not just the printed message, and the code survives
  // beside it.
  EXPECT_EQ(error.get_if<E::Net>()->cause, NetCause::system(ECONNRESET, "Connection reset by peer"));
  EXPECT_EQ(error.message(), "the connection was lost while receiving data (Connection reset by peer)");
  // The origin also picks the sentence. NetKind::connect normally reads "cannot connect to the
  // server", but with tls_verify it becomes "the secure connection failed".
  EXPECT_EQ(net_error(NetKind::connect, {Origin::tls_verify, 20, "certificate verify failed."}).message(),
            "the secure connection failed (certificate verify failed)");
}

TEST(NetError, HttpFailureKeepsTheLibraryCode) {
  const EngineError error =
      classify_http_error(HttpError::from_curl(HttpErrorKind::connect, CURLE_COULDNT_CONNECT, ""));
  ASSERT_TRUE(error.is<E::Http>());
  // The detail is expected to be empty because from_curl got an empty text; origin and code alone
  // identify the failure.
  EXPECT_EQ(error.get_if<E::Http>()->failure->cause, (NetCause{Origin::curl, CURLE_COULDNT_CONNECT, {}}));
}

TEST(AddressesCut, OnlyTheServerOfAnAddressIsTold) {
  struct Case {
    const char* text;
    const char* cut;
  };
  // In the third row the user, password, path, query and fragment go, while the port and the
  // sentence's closing full stop stay. A bracket, comma or space ends an address. With two @ signs
  // the host starts after the last one, so "p:a@b@host" leaves "host". Text without a scheme, such
  // as "a@b", is not touched.
  const Case cases[] = {
      {"no address", "no address"},
      {"with https://dns.test/dns-query: refused", "with https://dns.test: refused"},
      {"with https://ann:pw@dns.test:8443/q?token=1#f.", "with https://dns.test:8443."},
      {"(http://u@h/x) and ftp://[::1]:21/a b", "(http://h) and ftp://[::1]:21 b"},
      {"a@b c://d", "a@b c://d"},
      {"two: http://a/1, http://b:2/2?x", "two: http://a, http://b:2"},
      {"https://p:a@b@host/", "https://host"},
      {"://", "://"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(net::with_addresses_cut(c.text), c.cut) << c.text;
}

// A lower failure's own words travel up every road to the sentence the
// user reads: the HTTP client's causes, the HTTP failure the engine keeps,
// the FTP client's failures and a name lookup's.
TEST(ErrorChain, ALowerFailureKeepsItsOwnWordsAllTheWayUp) {
  const dns::LookupError unreachable{dns::LookupError::Unreachable{"https://ann:pw@127.0.0.1:9/dns-query",
                                                                   "files.test", "Connection refused"}};
  struct Case {
    const char* name;
    std::function<std::string()> text;
    std::string expected;
  };
  const Case cases[] = {
      {"the HTTP client's lookup failure",
       [&] {
         // Of the two causes, just the second one reaches the sentence. "cannot find files.test"
         // is left out because the lookup's own words already name the host.
         return HttpError(HttpErrorKind::connect, {"cannot find files.test", unreachable.message()})
             .message();
       },
       "cannot connect to the server (couldn't look up files.test with https://127.0.0.1:9: Connection "
       "refused)"},
      {"the same in the engine's error",
       [&] {
         // Classifying must not add a second prefix or drop the detail: the expected text is the
         // same as in the row above.
         return classify_http_error(
                    HttpError(HttpErrorKind::connect, {"cannot find files.test", unreachable.message()}))
             .message();
       },
       "cannot connect to the server (couldn't look up files.test with https://127.0.0.1:9: Connection "
       "refused)"},
      {"a lookup on the FTP road",
       [&] { return net_error(NetKind::connect, dns::lookup_error_cause(unreachable)).message(); },
       "cannot connect to the server (couldn't look up files.test with https://127.0.0.1:9: Connection "
       "refused)"},
      {"an FTP data connection that never opened",
       [] {
         // Kind::data chooses its own sentence and overrides the NetKind::lost passed along. The
         // next row passes the same NetKind with Kind::io and gets the "lost while receiving data"
         // sentence.
         return ftp::engine_error(ftp_failure(ClientError::Kind::data, "Connection refused",
                                              NetCause::system(ECONNREFUSED)),
                                  NetKind::lost)
             .message();
       },
       "the data connection could not be opened (Connection refused)"},
      {"an FTP data connection broken off",
       [] {
         return ftp::engine_error(ftp_failure(ClientError::Kind::io, "Connection reset by peer",
                                              NetCause::system(ECONNRESET)),
                                  NetKind::lost)
             .message();
       },
       "the connection was lost while receiving data (Connection reset by peer)"},
      {"an HTTP cause that names an address",
       [] { return HttpError(HttpErrorKind::receive, {"reset by http://u:p@h:81/x?k"}).message(); },
       "the connection was lost while receiving data (reset by http://h:81)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text(), c.expected) << c.name;
}

} // namespace
} // namespace tov::download
