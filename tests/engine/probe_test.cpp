// The address probe against real peers on 127.0.0.1: vsftpd and a silent FTP
// server for the FTP path, the recording server for HTTP answers scripted to
// the byte; and a kept answer handed on to a job.

#include <utility>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "base/runtime.hpp"
#include "context_support.hpp"
#include "engine/download/download.hpp"
#include "engine/download/first_steps.hpp"
#include "engine/download/http_download.hpp"
#include "engine/download/probe.hpp"
#include "support/ftp_servers.hpp"
#include "support/latch.hpp"
#include "support/recording_server.hpp"
#include "support/silent_ftp_server.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"
#include "worker_support.hpp"

namespace tov::download {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint64_t k_ftp_file_size = 300'000;

url::Url probe_url(const std::string& text) {
  auto parsed = url::Url::parse(text);
  EXPECT_TRUE(parsed) << text;
  return *parsed;
}

// What a test reads of a probe. The open answer is summed up and closed in
// the task that made it, where its client lives.
struct Probed {
  // Empty when neither the answer nor an unlocked link told a size.
  std::optional<std::uint64_t> size;
  std::string name;
  std::string final_address;
  // Stays empty for an FTP address.
  std::optional<server::ServerReport> server;
  // Empty if the probe kept no open answer.
  std::optional<int> open_status;
  std::string open_asked; // the address the kept answer was asked for
  // Whether the kept answer carries an unlocked link, which a job can then use without asking the
  // service again.
  bool open_has_link = false;
};

// What the new-download window's look at `link` found.
Task<std::expected<Probed, EngineError>> look_at(url::Url link, HeaderMap headers, EngineSettings settings,
                                                 CancelToken cancel) {
  auto result = co_await probe(std::move(link), std::move(headers), std::move(settings), cancel);
  if (!result)
    co_return std::unexpected(std::move(result).error());
  // Only plain values are copied out; result, and with it any open answer, ends with this
  // coroutine.
  Probed probed{result->size, result->name, result->final_address.serialize(), result->server, {}, {}, false};
  if (result->open_answer) {
    probed.open_status = result->open_answer->answer.answer.status();
    probed.open_asked = result->open_answer->asked.serialize();
    probed.open_has_link = result->open_answer->link.has_value();
  }
  co_return probed;
}

// The value of the request's User-Agent line.
std::string user_agent_of(const std::string& request) {
  // The search includes the line break before the name, so it matches only at the start of a
  // header line. The 14 added below is the length of that text: 2 for the break, 11 for the name
  // with its colon, 1 for the blank.
  auto at = request.find("\r\nUser-Agent: ");
  if (at == std::string::npos)
    return {};
  at += 14;
  return request.substr(at, request.find("\r\n", at) - at);
}

// Takes what stands between the first two blanks of the request line: "GET /get/file.iso HTTP/1.1"
// gives "/get/file.iso".
std::string path_of(const std::string& request) {
  auto start = request.find(' ') + 1;
  return request.substr(start, request.find(' ', start) - start);
}

// Stands in for an unlocking service without any network: it answers each address with the same
// prepared link and writes one log line, which a later test counts to see how often the service
// was asked.
class ProbeUnlocker final : public AccountUnlocker {
public:
  explicit ProbeUnlocker(UnlockedLink link) : link_(std::move(link)) {}
  std::string service_name() const override { return "TestDebrid"; }
  Task<UnlockResult> unlock(url::Url, UnlockLog log, CancelToken) override {
    log("TestDebrid: checking the link");
    co_return UnlockResult(link_);
  }

private:
  UnlockedLink link_;
};

// The engine is started and stopped around each test, so no connection or state kept by one engine
// reaches the next test.
class ProbeTest : public testing::Test, protected tov::test::EngineRig {
protected:
  void SetUp() override { start_engine(); }
  void TearDown() override { stop_engine(); }

  // Tests change single values of the returned copy. The time-outs are generous, so that a slow
  // machine doesn't turn an expected answer into a time-out.
  EngineSettings settings() const {
    auto s = default_settings();
    s.context = context;
    s.proxy = proxy::Direct{};
    s.connect_timeout = 10s;
    s.read_timeout = 10s;
    s.retries = 3; // the probe never retries; a job would
    s.retry_base = 10ms;
    return s;
  }

  // Runs the probe on the runtime and blocks the test until it is over. There are two layers of
  // result: the outer one tells whether the task itself ran, the inner one, which is returned, is
  // the probe's own answer or error.
  std::expected<Probed, EngineError> run(const std::string& link, EngineSettings with,
                                         HeaderMap headers = {}) {
    auto done =
        runtime->block_on(look_at(probe_url(link), std::move(headers), std::move(with), CancelToken()));
    EXPECT_TRUE(done) << done.error().message();
    return std::move(*done);
  }

  tov::test::TempDir dir;
};

// The server speaks TLS from the first byte and its certificate comes from a CA made for this
// test, so the probe succeeds only with that CA among the extra roots. The %20 is decoded for the
// file name but stays as it is in the final address.
TEST_F(ProbeTest, AnFtpsAddressGivesTheSizeAndTheNameOfItsLastSegment) {
  fs::create_directories(dir / "ca");
  auto certificates = tov::test::make_test_certificates(dir / "ca", "Tolvane probe test CA");
  ASSERT_TRUE(certificates.ok);
  tov::test::Vsftpd server(dir / "server", {tov::test::FtpTlsMode::implicit_tls, certificates.server_cert,
                                            certificates.server_key});
  fs::create_directories(server.root() / "pub");
  tov::test::write_file(server.root() / "pub" / "data set.bin", std::string(k_ftp_file_size, 'f'));
  ASSERT_TRUE(server.start()) << server.output();

  auto with = settings();
  // The certificate is held as characters while extra_roots takes unsigned bytes, hence the cast
  // and the copy.
  const auto* der = reinterpret_cast<const std::uint8_t*>(certificates.ca_der.data());
  with.extra_roots = {std::vector<std::uint8_t>(der, der + certificates.ca_der.size())};
  const std::string link = fmt::format("ftps://127.0.0.1:{}/pub/data%20set.bin", server.port());
  auto probed = run(link, with);
  ASSERT_TRUE(probed) << probed.error().message();
  EXPECT_EQ(probed->size, k_ftp_file_size);
  EXPECT_EQ(probed->name, "data set.bin");
  EXPECT_EQ(probed->final_address, link);
  EXPECT_FALSE(probed->server);
  EXPECT_FALSE(probed->open_status);
}

// The server's refusal must come through as an FtpReply with its code and text, not as a general
// network error.
TEST_F(ProbeTest, AMissingFtpFileEndsWithTheRepliesCodeAndText) {
  tov::test::PyFtpd server(dir / "server");
  ASSERT_TRUE(server.start()) << server.output();
  auto probed = run(fmt::format("ftp://127.0.0.1:{}/missing.bin", server.port()), settings());
  ASSERT_FALSE(probed);
  const auto* reply = probed.error().get_if<EngineError::FtpReply>();
  ASSERT_TRUE(reply) << probed.error().message();
  EXPECT_EQ(reply->code, 550u);
  EXPECT_EQ(reply->text, "/missing.bin is not retrievable.");
  // The command log shows that the size was asked for by the bare name, although the reply's text
  // carries the full path.
  EXPECT_NE(server.commands().find("SIZE missing.bin"), std::string::npos) << server.commands();
}

// The short read time-out is what ends this probe; with the 10 s from settings() the test would
// wait that long.
TEST_F(ProbeTest, AnFtpServerSilentOnTheFeatureQueryEndsAfterTheReplyTimeOut) {
  tov::test::SilentFtpServer server;
  auto with = settings();
  with.read_timeout = 300ms;
  auto probed = run(fmt::format("ftp://127.0.0.1:{}/file.bin", server.port()), with);
  ASSERT_FALSE(probed);
  EXPECT_EQ(probed.error(), EngineError(EngineError::Net{NetKind::timeout, {}}));
}

// The first request carries the default agent. After a 403 a second one follows only if
// own_user_agent is set, and its answer is final: "Tolvane/1" gets the 200, "Other/1" a second
// 403, which becomes the error.
TEST_F(ProbeTest, A403IsAskedOnceMoreOnlyWithASecondUserAgent) {
  struct Case {
    std::string name;
    std::optional<std::string> second_agent;
    bool answered; // else Status 403
    // In the order the server received them.
    std::vector<std::string> agents_seen;
  };
  const std::string browser(k_default_user_agent);
  const Case cases[] = {
      {"no_second_agent", std::nullopt, false, {browser}},
      {"second_agent_accepted", "Tolvane/1", true, {browser, "Tolvane/1"}},
      {"second_agent_refused_too", "Other/1", false, {browser, "Other/1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The answer depends on the agent alone, so repeating the request with the same one could
    // never succeed.
    tov::test::RecordingServer server([](auto& exchange) {
      if (user_agent_of(exchange.request) == "Tolvane/1")
        exchange.send("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\ntiny file");
      else
        exchange.send("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    });
    auto with = settings();
    with.own_user_agent = c.second_agent;
    auto probed = run(server.base() + "/ua.txt", with);
    if (c.answered) {
      ASSERT_TRUE(probed) << probed.error().message();
      EXPECT_EQ(probed->size, 9u);
      EXPECT_EQ(probed->open_status, 200);
    } else {
      ASSERT_FALSE(probed);
      EXPECT_EQ(probed.error(), EngineError(EngineError::Status{403}));
    }
    std::vector<std::string> seen;
    for (const auto& request : server.requests())
      seen.push_back(user_agent_of(request));
    // Comparing the whole list also rules out extra requests, which the 3 retries in the settings
    // would otherwise allow.
    EXPECT_EQ(seen, c.agents_seen);
  }
}

// A 200 with a length, or a chunked one with none: the size as announced,
// the answer kept; a 206 gives its total and is kept only from byte 0; a
// redirect gives the final address and a Content-Disposition the name.
TEST_F(ProbeTest, SizeNameAndOpenAnswerComeFromTheFirstAnswer) {
  // A body this large can't already have arrived in full when the probe decides, so the server can
  // notice that its connection is dropped.
  const std::string far_part(8 << 20, 'p'); // far more than the client reads ahead
  struct Case {
    std::string name;
    std::string answer;
    std::optional<std::uint64_t> size;
    // Empty where the probe must not keep the answer.
    std::optional<int> open_status;
    std::string file_name;
  };
  // For partial answers the size is the total behind the slash, not Content-Length: 5000 rather
  // than 100. The part from elsewhere covers bytes 100 to 8,388,707, which is 100 + 8,388,608 - 1;
  // it still tells the total of 10,000,000 but can't start a file.
  const Case cases[] = {
      {"whole_with_length", "HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\n" + std::string(1234, 'w'), 1234,
       200, "file.iso"},
      {"whole_without_length", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       std::nullopt, 200, "file.iso"},
      {"partial_from_zero",
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-99/5000\r\nContent-Length: 100\r\n\r\n" +
           std::string(100, 'z'),
       5000, 206, "file.iso"},
      {"partial_from_elsewhere",
       fmt::format("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-{}/10000000\r\n"
                   "Content-Length: {}\r\n\r\n",
                   100 + far_part.size() - 1, far_part.size()) +
           far_part,
       10'000'000, std::nullopt, "file.iso"},
      {"named_by_the_server",
       "HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=\"report final.pdf\"\r\n"
       "Content-Length: 3\r\n\r\nabc",
       3, 200, "report final.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first path is redirected and any other gets the case's answer, so each probe should make
    // exactly two requests.
    tov::test::RecordingServer server([&](auto& exchange) {
      if (path_of(exchange.request) == "/get/file.iso")
        exchange.send("HTTP/1.1 302 Found\r\nLocation: /files/file.iso\r\nContent-Length: 0\r\n\r\n");
      else
        exchange.send(c.answer);
    });
    auto probed = run(server.base() + "/get/file.iso", settings(), {{"Range", "bytes=0-"}});
    ASSERT_TRUE(probed) << probed.error().message();
    EXPECT_EQ(probed->size, c.size);
    // Both addresses end in file.iso, so this tells a name from the address apart from one sent by
    // the server, but not which of the two addresses it came from.
    EXPECT_EQ(probed->name, c.file_name);
    EXPECT_EQ(probed->final_address, server.base() + "/files/file.iso");
    EXPECT_EQ(probed->open_status, c.open_status);
    if (probed->open_status) {
      EXPECT_EQ(probed->open_asked, server.base() + "/get/file.iso") << "the address as the job will ask it";
    }
    ASSERT_TRUE(probed->server);
    EXPECT_EQ(probed->server->ip, net::IpAddress(boost::asio::ip::make_address_v4("127.0.0.1")));
    ASSERT_EQ(server.requests().size(), 2u);
    // Checked on the second request, so the header must survive the redirect. The line breaks on
    // both sides make it match a whole header line.
    EXPECT_NE(server.requests()[1].find("\r\nRange: bytes=0-\r\n"), std::string::npos)
        << "the download's headers go along";
    if (!c.open_status) {
      EXPECT_TRUE(server.wait_for_connections_ended(1)) << "the answer that can't start the file is closed";
    }
  }
}

// A 206 whose range can't be read isn't passed off as a file of unknown size: the probe fails and
// the error quotes the header's value as it was sent.
TEST_F(ProbeTest, AnUnreadableContentRangeEndsTheProbe) {
  tov::test::RecordingServer server([](auto& exchange) {
    exchange.send(
        "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes zero-9/10\r\nContent-Length: 10\r\n\r\n"
        "0123456789");
  });
  auto probed = run(server.base() + "/odd.bin", settings());
  ASSERT_FALSE(probed);
  EXPECT_EQ(probed.error(), EngineError(EngineError::BadRange{"bytes zero-9/10"}));
}

// The chunked answer has no length and its address ends in "abc", so both 777 and "movie.mkv" can
// only come from the unlocked link; the body is in fact 5 bytes long.
TEST_F(ProbeTest, AnUnlockedLinkLendsItsSizeAndNameToAnAnswerWithout) {
  tov::test::RecordingServer server([](auto& exchange) {
    exchange.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
  });
  auto with = settings();
  with.unlocker = std::make_shared<ProbeUnlocker>(
      UnlockedLink{777, probe_url(server.base() + "/direct/abc"), "movie.mkv", std::nullopt});
  // A port picked as free, with no server started on it: the probe can succeed only through the
  // address the service gave.
  const std::string hoster = fmt::format("http://127.0.0.1:{}/file/xyz", tov::test::free_port());
  auto probed = run(hoster, with, {{"Cookie", "hoster=secret"}});
  ASSERT_TRUE(probed) << probed.error().message();
  EXPECT_EQ(probed->size, 777u);
  EXPECT_EQ(probed->name, "movie.mkv");
  EXPECT_EQ(probed->final_address, server.base() + "/direct/abc");
  EXPECT_EQ(probed->open_status, 200);
  // The kept answer is filed under the address the user gave, not under the direct one, because
  // that is what the job will be started with.
  EXPECT_EQ(probed->open_asked, hoster);
  EXPECT_TRUE(probed->open_has_link);
  ASSERT_EQ(server.requests().size(), 1u);
  // The cookie was meant for the hoster and must not be sent to the host of the unlocked link.
  EXPECT_EQ(server.requests()[0].find("hoster=secret"), std::string::npos);
}

// The stop comes only after the server has received the request, so it hits a probe that is
// waiting for an answer and not one that hasn't begun.
TEST_F(ProbeTest, AStopEndsTheProbeWithCancelled) {
  // Shared with the server's handler, so the latch lives as long as either of them needs it.
  auto released = std::make_shared<tov::test::Latch>();
  tov::test::RecordingServer server([released](auto& exchange) {
    released->wait(20s); // answers nothing until the test is over
    exchange.close();
  });
  CancelToken stop;
  auto handle = runtime->spawn(look_at(probe_url(server.base() + "/slow.bin"), {}, settings(), stop));
  server.wait_for_requests(1);
  ASSERT_EQ(server.requests().size(), 1u);
  stop.stop();
  auto done = handle.join();
  // Released before the checks: a failing ASSERT leaves the test at once, and the handler would
  // then sit out its 20 seconds.
  released->release();
  ASSERT_TRUE(done);
  ASSERT_FALSE(*done);
  EXPECT_EQ(done->error(), EngineError(EngineError::Cancelled{}));
}

// The job started from a probe's open answer reads on from it: the server
// sees the first part asked once, by the probe; the rest comes in ranges.
TEST_F(ProbeTest, AJobStartedFromTheOpenAnswerDoesNotAskTheFirstPartAgain) {
  // 4 MiB against a minimum piece of 256 KiB leaves enough to cut for all four connections.
  const std::string content = tov::test::content_text(4 << 20);
  tov::test::RecordingServer server(
      [&](auto& exchange) { tov::test::answer_range(exchange, content, "Accept-Ranges: bytes\r\n"); });
  const fs::path downloads = dir / "downloads";
  fs::create_directories(downloads);
  auto with = settings();
  with.connections = 4;
  with.min_split = 256 * 1024;
  with.save_check_interval = 50ms;
  const url::Url link = probe_url(server.base() + "/big.bin");

  // Carries everything out of the coroutine, so that the checks can run in the test's own thread
  // after the engine work is done.
  struct Ran {
    std::expected<ProbeResult, EngineError> probed;
    std::size_t requests_after_probe = 0;
    JobOutcome outcome;
    std::optional<JobSnapshot> snap;
  };
  // Captures by reference, which holds because the lambda and all it refers to stay alive until
  // block_on returns. A coroutine reads its captures through the lambda object, so it must not be
  // a temporary that ends earlier.
  auto task = [&]() -> Task<Ran> {
    HeaderMap no_headers;
    CancelToken never;
    // Called directly, since look_at would close the open answer that this test wants to pass on.
    auto probed = co_await probe_address(link, no_headers, with, never);
    Ran ran{std::move(probed), 0, {}, std::nullopt};
    // Counted before the job starts, so that its requests aren't mixed in.
    ran.requests_after_probe = server.requests().size();
    if (!ran.probed || !ran.probed->open_answer)
      co_return ran;
    std::optional<KeptAnswer> kept = std::move(ran.probed->open_answer);
    // Moving from an optional leaves it holding a moved-from value; the reset makes it truly
    // empty.
    ran.probed->open_answer.reset();
    JobRequest request{Destination::folder(downloads), {}, link};
    JobHandle job = start_job(context, std::move(request), with, std::move(kept));
    // wait_job takes the handle, so the shared state is copied first to read the log afterwards.
    auto shared = job.shared;
    ran.outcome = co_await wait_job(std::move(job));
    ran.snap = *job_snapshot(*shared);
    co_return ran;
  };
  auto ran = runtime->block_on(task());
  ASSERT_TRUE(ran);
  ASSERT_TRUE(ran->probed) << ran->probed.error().message();
  EXPECT_EQ(ran->probed->size, content.size());
  EXPECT_EQ(ran->requests_after_probe, 1u);
  ASSERT_TRUE(ran->outcome) << ran->outcome.error().message();
  EXPECT_EQ(tov::test::read_file(downloads / "big.bin"), content);
  ASSERT_TRUE(ran->snap);
  bool continued = false;
  // The log line proves that the job took over the kept answer instead of making a first request
  // of its own.
  for (const auto& entry : ran->snap->log)
    continued = continued || entry.text == k_continuing_text;
  EXPECT_TRUE(continued);

  // Counts requests without a Range header; each comparison adds 0 or 1. A job that ignored the
  // kept answer and asked for the whole file again would bring it to 2.
  std::size_t whole = 0;
  for (const auto& request : server.requests())
    whole += request.find("\r\nRange: ") == std::string::npos;
  EXPECT_EQ(whole, 1u) << "only the probe asked from byte 0 without a range";
  EXPECT_GT(server.requests().size(), 1u) << "the rest came over further connections";
}

// The service is asked during the probe, before any job exists. Its log line must travel with the
// kept answer and appear in the job's log once, ahead of the line about reading on.
TEST_F(ProbeTest, WhatTheServiceSaidWhileTheWindowAskedReachesTheJobsLog) {
  const std::string content = tov::test::content_text(64 << 10);
  tov::test::RecordingServer server(
      [&](auto& exchange) { tov::test::answer_range(exchange, content, "Accept-Ranges: bytes\r\n"); });
  const fs::path downloads = dir / "downloads";
  fs::create_directories(downloads);
  auto with = settings();
  with.unlocker = std::make_shared<ProbeUnlocker>(
      UnlockedLink{std::nullopt, probe_url(server.base() + "/direct/abc"), "movie.mkv", std::nullopt});
  // No server is started on this port, so all content must come through the unlocked address.
  const url::Url hoster = probe_url(fmt::format("http://127.0.0.1:{}/file/xyz", tov::test::free_port()));

  auto task = [&]() -> Task<std::optional<JobSnapshot>> {
    HeaderMap no_headers;
    CancelToken never;
    auto probed = co_await probe_address(hoster, no_headers, with, never);
    // An empty result stands for both a failed probe and one that kept no answer.
    if (!probed || !probed->open_answer)
      co_return std::nullopt;
    std::optional<KeptAnswer> kept = std::move(probed->open_answer);
    JobRequest request{Destination::folder(downloads), {}, hoster};
    JobHandle job = start_job(context, std::move(request), with, std::move(kept));
    auto shared = job.shared;
    (void)co_await wait_job(std::move(job));
    co_return *job_snapshot(*shared);
  };
  auto snap = runtime->block_on(task());
  ASSERT_TRUE(snap);
  ASSERT_TRUE(*snap) << "the probe kept no open answer";
  std::vector<std::string> lines;
  for (const auto& entry : (*snap)->log)
    lines.push_back(entry.text);
  const std::string all = fmt::format("{}", fmt::join(lines, "\n"));
  auto said = std::find(lines.begin(), lines.end(), "TestDebrid: checking the link");
  auto continued = std::find(lines.begin(), lines.end(), k_continuing_text);
  // Must come before the comparison below: a missing line yields end(), and every found position
  // lies before that. The other way round, if the service's line is missing, said is end() and the
  // comparison fails as it should.
  ASSERT_NE(continued, lines.end()) << all;
  EXPECT_TRUE(said < continued) << "said before the job read on\n" << all;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "TestDebrid: checking the link"), 1)
      << "said once: the job did not ask the service again\n"
      << all;
  // Saved under the name from the unlocked link, although the request gave only a folder and the
  // address ends in "xyz".
  EXPECT_EQ(tov::test::read_file(downloads / "movie.mkv"), content);
}

} // namespace
} // namespace tov::download
