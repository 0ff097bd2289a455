// Whole downloads against peers on 127.0.0.1 that answer what no download
// may take: lengths and ranges that are not plain numbers, and failures that
// no second attempt mends. None is ever saved as a finished file, and a
// permanent failure is asked once, while a passing one is still retried.

#include <functional>
#include <memory>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/socket.h>

#include "base/runtime.hpp"
#include "context_support.hpp"
#include "engine/download/download.hpp"
#include "support/counting_relay.hpp"
#include "support/nginx.hpp"
#include "support/recording_server.hpp"
#include "support/scripted_ftp_server.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"
#include "transfer_support.hpp"

namespace tov::download {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

// Runs whole jobs through the engine against scripted peers and checks the outcome together with
// what is on disk or how often the peer was asked. RefusedAnswers brings the engine, the settings
// and get(), which blocks until the job has ended; the parameterized suites derive from it and
// differ in their peers and tables. The count tells the two kinds of failure apart: a permanent
// one stops at one request or before it, a passing one reaches 1 + k_retries, which is 4.
constexpr std::uint32_t k_retries = 3;

using Finished = tov::test::FinishedJob;

// The engine starts and stops around every case, so no case inherits another's jobs. TearDown runs
// before the members are destroyed, so the engine has stopped by the time folder goes away.
class RefusedAnswers : public testing::Test, protected tov::test::EngineRig {
protected:
  void SetUp() override { start_engine(); }
  void TearDown() override { stop_engine(); }

  static EngineSettings settings() {
    auto s = default_settings();
    s.proxy = proxy::Direct{};
    // The expected counts are built from the same constant, so changing it keeps settings and
    // table in step.
    s.retries = k_retries;
    // A short base delay keeps the cases that use up all their retries quick.
    s.retry_base = 10ms;
    // With a single connection, requests follow one another and can be counted as attempts;
    // parallel connections could add requests of their own.
    s.connections = 1;
    s.connect_timeout = 5s;
    s.read_timeout = 5s;
    return s;
  }

  // Downloads `link` into a folder of its own.
  Finished get(const std::string& link, const std::string& folder_name) {
    // The closure has a name because a coroutine lambda reaches its captures through the closure
    // object, which must live until block_on returns. Request and settings are taken by value, so
    // they live in the coroutine's own frame.
    auto task = [this](JobRequest request, EngineSettings with) -> Task<Finished> {
      JobHandle handle = start_job(context, std::move(request), std::move(with), std::nullopt);
      // Copied out before the handle is moved into wait_job, so the job's state can still be read
      // for the snapshot after the wait.
      auto shared = handle.shared;
      JobOutcome outcome = co_await wait_job(std::move(handle));
      co_return Finished{std::move(outcome), *job_snapshot(*shared)};
    };
    // Made before the job starts; RetriedOrNot also needs the folder to exist afterwards, since
    // fs::is_empty fails on a missing path.
    fs::create_directories(folder.path() / folder_name);
    JobRequest request{Destination::folder(folder.path() / folder_name), {}, *url::Url::parse(link)};
    auto finished = runtime->block_on(task(std::move(request), settings()));
    EXPECT_TRUE(finished);
    return std::move(*finished);
  }

  tov::test::TempDir folder;
};

// An answer's head and body as the recording server sends them, then the end
// of the connection.
tov::test::RecordingServer::Script answering(std::string head, std::string body) {
  // Each line in head brings its own line break; the one added here is the empty line that ends
  // the header block. The closure owns both strings and changes neither, so a retry gets the same
  // answer as the first request.
  return [head = std::move(head), body = std::move(body)](tov::test::RecordingServer::Exchange& exchange) {
    exchange.send(head + "\r\n" + body);
    exchange.close();
  };
}

struct LengthCase {
  // Used both as the test's name and as the download folder, so it must suit both.
  const char* name;
  std::string fields; // the answer's Content-Length lines
  std::string body;
  bool taken; // a length HTTP allows: the body is saved
};

class ContentLengths : public RefusedAnswers, public testing::WithParamInterface<LengthCase> {};

TEST_P(ContentLengths, OnlyPlainDecimalNumbersThatAgreeAreTaken) {
  const auto& c = GetParam();
  tov::test::RecordingServer server(answering("HTTP/1.1 200 OK\r\n" + c.fields, c.body));
  auto done = get(server.base() + "/file.bin", c.name);
  const fs::path target = folder.path() / c.name / "file.bin";
  if (c.taken) {
    ASSERT_TRUE(done.outcome) << done.outcome.error().message() << "\n" << tov::test::log_of(done.snap);
    EXPECT_EQ(tov::test::read_file(target), c.body);
    return;
  }
  // If the download wrongly succeeds, the failure message shows what was saved.
  ASSERT_FALSE(done.outcome) << tov::test::read_file(target);
  EXPECT_FALSE(fs::exists(target));
  // This checks how the error is classed, and the request count below checks that the engine acted
  // on it.
  EXPECT_TRUE(is_permanent(done.outcome.error())) << done.outcome.error().message();
  EXPECT_EQ(server.requests().size(), 1u) << "refused for good, not asked again";
}

// Many refused bodies have the length a lenient reading would give: 1000 bytes for 1e3, 16 for
// 0x10, 12 for 12a. Such a reading would find the body complete and save it, so the case fails
// unless the field itself is refused. The six bytes of "hello!" likewise satisfy either 5 or 6.
// Equal repeated values count as one length, and blanks around a number are dropped.
INSTANTIATE_TEST_SUITE_P(
    Values, ContentLengths,
    testing::Values(
        LengthCase{"exponent", "Content-Length: 1e3\r\n", std::string(1000, 'x'), false},
        LengthCase{"plus_sign", "Content-Length: +5\r\n", "hello", false},
        LengthCase{"negative", "Content-Length: -1\r\n", "hello", false},
        LengthCase{"hexadecimal", "Content-Length: 0x10\r\n", std::string(16, 'x'), false},
        LengthCase{"junk_after", "Content-Length: 12a\r\n", std::string(12, 'x'), false},
        LengthCase{"overflow", "Content-Length: 99999999999999999999999\r\n", "hello", false},
        LengthCase{"two_that_differ", "Content-Length: 5\r\nContent-Length: 6\r\n", "hello!", false},
        LengthCase{"a_list_that_differs", "Content-Length: 5, 6\r\n", "hello!", false},
        LengthCase{"white_space_around", "Content-Length:  12 \t\r\n", std::string(12, 'x'), true},
        LengthCase{"the_same_twice", "Content-Length: 5\r\nContent-Length: 5\r\n", "hello", true},
        LengthCase{"a_list_of_the_same", "Content-Length: 5, 5\r\n", "hello", true}),
    [](const auto& info) { return info.param.name; });

struct RangeCase {
  const char* name;
  // The value without its field name: it goes into the header, and a refusal must carry the same
  // text back in BadRange.
  const char* content_range;
  bool taken;
};

class ContentRanges : public RefusedAnswers, public testing::WithParamInterface<RangeCase> {};

TEST_P(ContentRanges, OnlyARangeOfNumbersInsideTheFileIsTaken) {
  const auto& c = GetParam();
  // Content-Length and body agree at 5 bytes in every case, so the range alone decides the result.
  tov::test::RecordingServer server(
      answering(fmt::format("HTTP/1.1 206 Partial Content\r\nContent-Range: {}\r\nContent-Length: 5\r\n",
                            c.content_range),
                "hello"));
  auto done = get(server.base() + "/file.bin", c.name);
  const fs::path target = folder.path() / c.name / "file.bin";
  if (c.taken) {
    ASSERT_TRUE(done.outcome) << done.outcome.error().message() << "\n" << tov::test::log_of(done.snap);
    EXPECT_EQ(tov::test::read_file(target), "hello");
    return;
  }
  ASSERT_FALSE(done.outcome) << tov::test::read_file(target);
  EXPECT_EQ(done.outcome.error(), EngineError(EngineError::BadRange{c.content_range}));
  EXPECT_FALSE(fs::exists(target));
}

// In a file of 5 bytes the offsets run from 0 to 4, so 0-5/5 ends one byte too far and 4-0/5 runs
// backwards. One plus sign and blanks around the numbers are accepted here, unlike the +5 refused
// as a Content-Length; a minus sign is refused even before 0.
INSTANTIATE_TEST_SUITE_P(Values, ContentRanges,
                         testing::Values(RangeCase{"plain", "bytes 0-4/5", true},
                                         RangeCase{"plus_sign_first", "bytes +0-4/5", true},
                                         RangeCase{"plus_sign_total", "bytes 0-4/+5", true},
                                         RangeCase{"minus_sign_first", "bytes -0-4/5", false},
                                         RangeCase{"two_plus_signs", "bytes ++0-4/5", false},
                                         RangeCase{"exponent_total", "bytes 0-4/5e0", false},
                                         RangeCase{"junk_after_total", "bytes 0-4/5a", false},
                                         RangeCase{"overflow_total", "bytes 0-4/99999999999999999999999",
                                                   false},
                                         RangeCase{"blanks_around_numbers", "bytes  0 - 4 / 5", true},
                                         RangeCase{"white_space_inside", "bytes 0-4/5 5", false},
                                         RangeCase{"last_before_first", "bytes 4-0/5", false},
                                         RangeCase{"last_past_the_end", "bytes 0-5/5", false}),
                         [](const auto& info) { return info.param.name; });

// A peer started for one case: the address to download, and how many times
// the download asked it (requests or connections).
struct RefusingPeer {
  std::string link;
  std::function<std::size_t()> asked;
  // Owns whatever the case started, whatever its type: shared_ptr<void> keeps the right deleter.
  // It must outlive the download and the last call of asked.
  std::shared_ptr<void> servers;
};

struct RefusalRetryCase {
  const char* name;
  // A function rather than a ready peer, so servers start when the case runs, not when the table
  // is built.
  std::function<RefusingPeer(const fs::path& folder)> start;
  std::size_t asked; // 1 (or 0) when the failure is for good, 1 + retries when it may pass
};

RefusingPeer recording(tov::test::RecordingServer::Script script) {
  auto server = std::make_shared<tov::test::RecordingServer>(std::move(script));
  return RefusingPeer{server->base() + "/file.bin", [server] { return server->requests().size(); }, server};
}

// The certificates come from an authority made on the spot and not handed to the engine. A failed
// handshake leaves no HTTP request to count, so a relay in front of nginx counts connections
// instead, and the link points at the relay's port.
RefusingPeer untrusted_tls_site(const fs::path& folder) {
  // Members are destroyed in reverse order, so the relay goes before the server it forwards to.
  struct Servers {
    std::unique_ptr<tov::test::Nginx> nginx;
    std::unique_ptr<tov::test::CountingRelay> relay;
  };
  auto certificates = tov::test::make_test_certificates(folder, "Untrusted Test CA");
  EXPECT_TRUE(certificates.ok);
  auto servers = std::make_shared<Servers>();
  // The doubled braces survive fmt::format as single ones, leaving {port} and {root} for the Nginx
  // helper to fill in.
  servers->nginx = std::make_unique<tov::test::Nginx>(
      folder / "nginx", fmt::format("server {{ listen 127.0.0.1:{{port}} ssl; ssl_certificate {}; "
                                    "ssl_certificate_key {}; root {{root}}; }}",
                                    certificates.server_cert.string(), certificates.server_key.string()));
  // A real file is there to be had, so a client that accepted the certificate would succeed and
  // fail the test.
  tov::test::write_file(servers->nginx->root() / "file.bin", "the secure file");
  EXPECT_TRUE(servers->nginx->start()) << servers->nginx->error_log();
  servers->relay = std::make_unique<tov::test::CountingRelay>(servers->nginx->port());
  // A plain pointer is enough here, because the returned peer holds servers for as long as asked
  // can be called.
  const auto* relay = servers->relay.get();
  return RefusingPeer{fmt::format("https://127.0.0.1:{}/file.bin", relay->port()),
                      [relay] { return relay->connections(); }, servers};
}

// The path is percent-encoded: a%0D%0ADELE%20b.bin decodes to two lines, and a line break ends an
// FTP command. The table expects 0 connections, so the refusal must come before the server is
// contacted.
RefusingPeer ftp_server_at(std::string path) {
  auto server = std::make_shared<tov::test::ScriptedFtpServer>(tov::test::FtpScript{.file = "the file"});
  return RefusingPeer{server->url(path), [server] { return server->connections(); }, server};
}

class RetriedOrNot : public RefusedAnswers, public testing::WithParamInterface<RefusalRetryCase> {};

TEST_P(RetriedOrNot, APermanentFailureEndsTheDownloadAtOnce) {
  const auto& c = GetParam();
  // Kept apart from the downloads folder, so the peer's certificates and files do not upset the
  // check for emptiness.
  const fs::path peer_folder = folder.path() / "peer";
  fs::create_directories(peer_folder);
  RefusingPeer peer = c.start(peer_folder);
  auto done = get(peer.link, "downloads");
  ASSERT_FALSE(done.outcome);
  EXPECT_EQ(peer.asked(), c.asked) << done.outcome.error().message() << "\n" << tov::test::log_of(done.snap);
  // The expected class follows from the count: 4 means transient, 0 or 1 means not.
  EXPECT_EQ(is_transient(done.outcome.error()), c.asked > 1) << done.outcome.error().message();
  // Stricter than a missing target: no partial or state file may remain either, even after the
  // retries ran out.
  EXPECT_TRUE(fs::is_empty(folder.path() / "downloads"));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, RetriedOrNot,
    testing::Values(
        RefusalRetryCase{"untrusted_certificate", untrusted_tls_site, 1},
        RefusalRetryCase{"redirect_to_a_file_address",
                         [](const fs::path&) {
                           return recording(answering(
                               "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n",
                               ""));
                         },
                         1},
        RefusalRetryCase{"nul_in_a_header",
                         [](const fs::path&) {
                           // The s suffix keeps the whole literal; made from a plain char pointer,
                           // the string would end at the NUL and lose the rest of the head.
                           return recording(answering(
                               "HTTP/1.1 200 OK\r\nX-Note: a\0b\r\nContent-Length: 5\r\n"s, "hello"));
                         },
                         1},
        RefusalRetryCase{"negative_length",
                         [](const fs::path&) {
                           return recording(answering("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n", "hello"));
                         },
                         1},
        RefusalRetryCase{"line_break_in_an_ftp_path",
                         [](const fs::path&) { return ftp_server_at("a%0D%0ADELE%20b.bin"); }, 0},
        RefusalRetryCase{"nul_in_an_ftp_path", [](const fs::path&) { return ftp_server_at("a%00b.bin"); }, 0},
        RefusalRetryCase{"connection_dropped",
                         [](const fs::path&) {
                           return recording([](tov::test::RecordingServer::Exchange& exchange) {
                             linger abort_at_close{1, 0}; // a reset, not an orderly close
                             ::setsockopt(exchange.fd, SOL_SOCKET, SO_LINGER, &abort_at_close,
                                          sizeof abort_at_close);
                             // Has to come after setsockopt, since the linger setting takes effect
                             // at the close. Nothing was sent before it, so the client loses the
                             // connection while waiting for an answer.
                             exchange.close();
                           });
                         },
                         1 + k_retries},
        RefusalRetryCase{"server_busy",
                         [](const fs::path&) {
                           // The answer is complete and well formed, so the status alone makes
                           // this failure a passing one.
                           return recording(
                               answering("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n", ""));
                         },
                         1 + k_retries}),
    [](const auto& info) { return info.param.name; });

struct ConnectionCase {
  const char* name;
  // Sent exactly as it stands, so it must include the empty line that ends its head.
  std::string ranged_answer; // what each ranged request gets
};

class ConnectionFailures : public RefusedAnswers, public testing::WithParamInterface<ConnectionCase> {};

// A connection worker meets a permanent failure after its first answer broke
// off: it ends there instead of asking again until its retries run out.
TEST_P(ConnectionFailures, APermanentFailureIsNotAskedAgain) {
  const std::string& ranged = GetParam().ranged_answer;
  tov::test::RecordingServer server([&](tov::test::RecordingServer::Exchange& exchange) {
    // The first answer promises 100000 bytes, offers ranges and breaks off after 1000, which
    // leaves the job a remainder to ask for with a ranged request.
    if (exchange.index == 0)
      exchange.send("HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: 100000\r\n\r\n" +
                    std::string(1000, 'x'));
    else
      exchange.send(ranged);
    exchange.close();
  });
  auto done = get(server.base() + "/file.bin", "downloads");
  ASSERT_FALSE(done.outcome);
  EXPECT_TRUE(is_permanent(done.outcome.error())) << done.outcome.error().message();
  // One request for the broken answer and one for the refused range; a third would mean the
  // permanent failure was retried.
  EXPECT_EQ(server.requests().size(), 2u) << tov::test::log_of(done.snap);
}

// In length_no_number the range is right, so only the length can be refused: it starts at 936, 64
// bytes before the 1000 already received, and 100000 - 936 gives the 99064 in front of the x.
INSTANTIATE_TEST_SUITE_P(
    Answers, ConnectionFailures,
    testing::Values(
        ConnectionCase{"nul_in_a_header", "HTTP/1.1 206 Partial Content\r\nX-Note: a\0b\r\n\r\n"s},
        ConnectionCase{"negative_length", "HTTP/1.1 206 Partial Content\r\nContent-Length: -1\r\n\r\n"},
        ConnectionCase{"length_no_number",
                       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 936-99999/100000\r\n"
                       "Content-Length: 99064x\r\n\r\n"},
        ConnectionCase{"redirect_to_a_file_address",
                       "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n"}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace tov::download
