// Whole FTP jobs through ftp_download against real servers on 127.0.0.1,
// the resume's check of a stored FTP download's server, a server that goes
// away mid-way, and a file the server replaces between sessions.

#include <utility>

#include <chrono>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/runtime.hpp"
#include "context_support.hpp"
#include "engine/core/hosts.hpp"
#include "engine/core/verify.hpp"
#include "engine/download/download.hpp"
#include "engine/download/ftp_download.hpp"
#include "engine/download/job.hpp"
#include "engine/download/probe.hpp"
#include "engine/download/resume.hpp"
#include "engine/download/state.hpp"
#include "engine/ftp/ftp_target.hpp"
#include "engine/transfer_support.hpp"
#include "support/ftp_servers.hpp"
#include "support/latch.hpp"
#include "support/loopback_server.hpp"
#include "support/scripted_ftp_server.hpp"
#include "support/temp_dir.hpp"

namespace tov::download {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t k_size = 1'500'000;

class FtpDownloadTest : public testing::Test, protected tov::test::EngineRig {
protected:
  void SetUp() override {
    start_engine();
    std::filesystem::create_directories(dir / "out");
  }
  void TearDown() override { stop_engine(); }

  static void put(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  EngineSettings settings() {
    auto s = default_settings();
    s.connect_timeout = 10s;
    s.read_timeout = 10s;
    s.retries = 1;
    return with_context(std::move(s), context);
  }

  JobHandle start(const std::string& url, EngineSettings s) {
    JobRequest request{Destination::folder(dir / "out"), {}, *url::Url::parse(url)};
    // The program's own road: the same as an http download's.
    return start_job(*runtime, std::move(request), std::move(s), download_path(std::nullopt));
  }

  JobOutcome wait(JobHandle handle) {
    auto waited = runtime->block_on(wait_job(std::move(handle)));
    EXPECT_TRUE(waited);
    return std::move(*waited);
  }

  static std::string log_of(JobShared& shared) { return tov::test::log_of(*job_snapshot(shared)); }

  // Downloads data.bin over four sessions: the file is whole, no state file
  // is left, and the job ends with `resumable`.
  void expect_whole_file(std::uint16_t port, EngineSettings s, const std::vector<std::uint8_t>& bytes,
                         std::uint8_t resumable) {
    s.connections = 4;
    s.min_split = 65'536;
    auto handle = start(fmt::format("ftp://127.0.0.1:{}/data.bin", port), s);
    auto shared = handle.shared;
    auto outcome = wait(std::move(handle));
    ASSERT_TRUE(outcome) << outcome.error().message() << "\n" << log_of(*shared);
    EXPECT_EQ(tov::test::sha256_of(tov::test::read_all(outcome->path)), tov::test::sha256_of(bytes));
    EXPECT_FALSE(std::filesystem::exists(state::state_path(outcome->path)));
    EXPECT_EQ(job_snapshot(*shared)->resumable, resumable);
  }

  tov::test::TempDir dir;
};

TEST_F(FtpDownloadTest, ASizeUnknownFileIsOneStreamWithoutStateFile) {
  tov::test::PyFtpd server(dir / "server", {.size = false});
  const auto bytes = tov::test::content(0, k_size);
  put(server.root() / "data.bin", bytes);
  ASSERT_TRUE(server.start()) << server.output();
  auto handle = start(fmt::format("ftp://127.0.0.1:{}/data.bin", server.port()), settings());
  auto shared = handle.shared;
  auto outcome = wait(std::move(handle));
  ASSERT_TRUE(outcome) << outcome.error().message() << "\n" << log_of(*shared);
  EXPECT_EQ(outcome->path, dir / "out" / "data.bin");
  EXPECT_EQ(tov::test::sha256_of(tov::test::read_all(outcome->path)), tov::test::sha256_of(bytes));
  EXPECT_NE(log_of(*shared).find("Connected to 127.0.0.1 (FTP), size unknown"), std::string::npos)
      << log_of(*shared);
  EXPECT_FALSE(std::filesystem::exists(state::state_path(outcome->path)));
  EXPECT_EQ(job_snapshot(*shared)->resumable, k_not_resumable);
}

TEST_F(FtpDownloadTest, AMissingFileEndsAtOnceWithoutRetry) {
  tov::test::Vsftpd server(dir / "server");
  ASSERT_TRUE(server.start()) << server.output();
  auto s = settings();
  s.retries = 5;
  auto handle = start(fmt::format("ftp://127.0.0.1:{}/missing.bin", server.port()), s);
  auto shared = handle.shared;
  auto outcome = wait(std::move(handle));
  ASSERT_FALSE(outcome);
  const auto* reply = outcome.error().get_if<EngineError::FtpReply>();
  ASSERT_TRUE(reply) << outcome.error().message();
  EXPECT_EQ(reply->code, 550u);
  EXPECT_EQ(log_of(*shared).find("retrying"), std::string::npos) << log_of(*shared);
  // Its one connection shows the refusal, not a connection still on its way.
  const auto connections = job_snapshot(*shared)->connections;
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_EQ(connections[0].state.kind, ConnectionState::Kind::error);
  EXPECT_EQ(connections[0].state.error, outcome.error());
  EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
}

TEST_F(FtpDownloadTest, TransientFailuresAreRetriedWithALogLine) {
  // Nobody listens on the port: each attempt fails to connect.
  const auto port = tov::test::free_port();
  auto s = settings();
  s.retries = 2;
  s.retry_base = 10ms;
  auto handle = start(fmt::format("ftp://127.0.0.1:{}/x.bin", port), s);
  auto shared = handle.shared;
  auto outcome = wait(std::move(handle));
  ASSERT_FALSE(outcome);
  const auto* net = outcome.error().get_if<EngineError::Net>();
  ASSERT_TRUE(net) << outcome.error().message();
  EXPECT_EQ(net->kind, NetKind::connect);
  auto log = log_of(*shared);
  std::size_t lines = 0;
  for (auto at = log.find("Connection 1: "); at != std::string::npos; at = log.find("Connection 1: ", at + 1))
    ++lines;
  EXPECT_EQ(lines, 2u) << log;
}

// Passes the connections it takes on 127.0.0.2 to a server on 127.0.0.1,
// bytes unchanged: an FTP server behind it names data ports that the client,
// which goes to the control connection's own address, finds closed there.
class OtherLoopbackRelay {
public:
  explicit OtherLoopbackRelay(std::uint16_t upstream) : upstream_(upstream) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0x7F000002);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0)
      return;
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    accepting_ = std::thread([this] { accept_all(); });
  }
  ~OtherLoopbackRelay() {
    ::shutdown(listener_, SHUT_RDWR);
    if (accepting_.joinable())
      accepting_.join();
    ::close(listener_);
    for (std::thread& pump : pumps_)
      pump.join();
  }
  std::uint16_t port() const { return port_; }

private:
  void accept_all() {
    while (true) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0)
        return;
      const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(upstream_);
      if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(server);
        ::close(client);
        continue;
      }
      pumps_.emplace_back([client, server] {
        char buffer[16384];
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        for (bool open = true; open && ::poll(fds, 2, 10'000) > 0;)
          for (int i = 0; i < 2 && open; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
              continue;
            const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            open = n > 0 && tov::test::send_all(fds[1 - i].fd, std::string_view(buffer, std::size_t(n)));
          }
        ::close(client);
        ::close(server);
      });
    }
  }

  std::uint16_t upstream_;
  std::uint16_t port_ = 0;
  int listener_ = -1;
  std::thread accepting_;
  std::vector<std::thread> pumps_;
};

TEST_F(FtpDownloadTest, ADataConnectionThatCannotBeOpenedIsToldAsSuch) {
  tov::test::Vsftpd server(dir / "server");
  put(server.root() / "data.bin", tov::test::content(0, 100'000));
  ASSERT_TRUE(server.start()) << server.output();
  OtherLoopbackRelay relay(server.port());
  ASSERT_NE(relay.port(), 0) << "127.0.0.2 cannot be listened on";
  auto s = settings();
  s.retries = 0;
  auto handle = start(fmt::format("ftp://127.0.0.2:{}/data.bin", relay.port()), s);
  auto shared = handle.shared;
  auto outcome = wait(std::move(handle));
  ASSERT_FALSE(outcome);
  const auto* net = outcome.error().get_if<EngineError::Net>();
  ASSERT_TRUE(net) << outcome.error().message();
  EXPECT_EQ(net->kind, NetKind::data_connect);
  EXPECT_EQ(outcome.error().message(), "the data connection could not be opened (Connection refused)")
      << log_of(*shared);
  EXPECT_TRUE(is_transient(outcome.error())) << "another try may find the port open";
}

TEST_F(FtpDownloadTest, TheResumeCheckSeesAChangedFile) {
  tov::test::PyFtpd server(dir / "server", {.user = "ann", .password = "pw"});
  put(server.root() / "data.bin", tov::test::content(0, 1000));
  std::filesystem::last_write_time(server.root() / "data.bin",
                                   std::chrono::file_clock::from_sys(std::chrono::sys_seconds(
                                       std::chrono::sys_days(std::chrono::year(2020) / 1 / 2))));
  ASSERT_TRUE(server.start()) << server.output();
  const auto address = *url::Url::parse(fmt::format("ftp://ann:pw@127.0.0.1:{}/data.bin", server.port()));
  auto check = [&] { return runtime->block_on(check_ftp_server(address, {}, settings(), CancelToken())); };

  auto before = check();
  ASSERT_TRUE(before && *before) << (*before).error().message();
  EXPECT_EQ((*before)->size, 1000u);
  EXPECT_EQ((*before)->last_modified, "Thu, 02 Jan 2020 00:00:00 GMT");
  EXPECT_EQ((*before)->params->pool.size(), 1u) << "the session waits in the pool for the transfer";

  put(server.root() / "data.bin", tov::test::content(0, 2000));
  auto after = check();
  ASSERT_TRUE(after && *after);
  EXPECT_EQ((*after)->size, 2000u);
  EXPECT_NE((*after)->last_modified, (*before)->last_modified);
}

TEST_F(FtpDownloadTest, SeveralSessionsFetchTheFileWithItsChecksum) {
  tov::test::Vsftpd server(dir / "server");
  const auto bytes = tov::test::content(0, k_size);
  put(server.root() / "data.bin", bytes);
  ASSERT_TRUE(server.start()) << server.output();
  auto s = settings();
  s.checksum = verify::Hash{verify::HashAlgo::sha256, tov::test::sha256_of(bytes)};
  expect_whole_file(server.port(), s, bytes, k_resumable);
}

TEST_F(FtpDownloadTest, AServerWithoutRestEndsOnOneStreamWithoutState) {
  tov::test::PyFtpd server(dir / "server", {.rest = false});
  const auto bytes = tov::test::content(0, k_size);
  put(server.root() / "data.bin", bytes);
  ASSERT_TRUE(server.start()) << server.output();
  expect_whole_file(server.port(), settings(), bytes, k_not_resumable);
}

TEST_F(FtpDownloadTest, AStoppedDownloadKeepsItsStateWithoutThePassword) {
  tov::test::PyFtpd server(dir / "server", {.user = "ann", .password = "s3cr3t"});
  put(server.root() / "data.bin", tov::test::content(0, k_size));
  ASSERT_TRUE(server.start()) << server.output();
  auto s = settings();
  s.connections = 2;
  s.speed_limit = 200'000;
  s.save_check_interval = 50ms;
  auto handle = start(fmt::format("ftp://ann:s3cr3t@127.0.0.1:{}/data.bin", server.port()), s);
  const auto state_file = state::state_path(dir / "out" / "data.bin");
  // Saved and under way: the stop comes mid-transfer.
  EXPECT_TRUE(tov::test::wait_until(
      [&] { return std::filesystem::exists(state_file) && job_snapshot(*handle.shared)->downloaded > 0; }));
  handle.cancel.stop();
  auto outcome = wait(std::move(handle));
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().is<EngineError::Cancelled>()) << outcome.error().message();
  ASSERT_TRUE(std::filesystem::exists(state_file));
  auto stored = state::read_resume_state(state_file);
  ASSERT_TRUE(stored) << stored.error().message();
  EXPECT_EQ(stored->url.serialize(), fmt::format("ftp://ann@127.0.0.1:{}/data.bin", server.port()));
  EXPECT_EQ(tov::test::read_text(state_file).find("s3cr3t"), std::string::npos);
}

TEST_F(FtpDownloadTest, AResumeWhoseServerIsDownForNowWaitsForItAndFinishes) {
  tov::test::PyFtpd server(dir / "server", {.user = "ann", .password = "s3cr3t"});
  const auto bytes = tov::test::content(0, k_size);
  put(server.root() / "data.bin", bytes);
  ASSERT_TRUE(server.start()) << server.output();
  auto s = settings();
  s.connections = 2;
  s.speed_limit = 300'000;
  s.save_check_interval = 50ms;
  const std::string address = fmt::format("ftp://ann:s3cr3t@127.0.0.1:{}/data.bin", server.port());
  auto first = start(address, s);
  const auto state_file = state::state_path(dir / "out" / "data.bin");
  EXPECT_TRUE(tov::test::wait_until(
      [&] { return std::filesystem::exists(state_file) && job_snapshot(*first.shared)->downloaded > 0; }));
  first.cancel.stop();
  ASSERT_FALSE(wait(std::move(first)));
  ASSERT_TRUE(std::filesystem::exists(state_file));

  // The server is gone when the resume asks whether the file is the same,
  // and back before the transfer's retries run out.
  server.stop();
  s.speed_limit.reset();
  s.retries = 20;
  s.retry_base = 100ms;
  auto resumed = resume_job(context, state_file, {}, s, *url::Url::parse(address));
  ASSERT_TRUE(resumed) << resumed.error().message();
  auto shared = resumed->shared;
  EXPECT_TRUE(tov::test::wait_until([&] { return log_of(*shared).find("; retrying") != std::string::npos; }))
      << log_of(*shared);
  ASSERT_TRUE(server.start()) << server.output();
  auto outcome = wait(std::move(*resumed));
  ASSERT_TRUE(outcome) << outcome.error().message() << "\n" << log_of(*shared);
  EXPECT_EQ(tov::test::sha256_of(tov::test::read_all(outcome->path)), tov::test::sha256_of(bytes));
  EXPECT_FALSE(std::filesystem::exists(state_file));
}

// ---- how a transfer ends ------------------------------------------------------

// Small enough to keep each case quick.
constexpr std::uint64_t k_ending_size = 300'000;

std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

struct Ending {
  const char* name;
  tov::test::FtpScript script;              // the file is the test's
  std::optional<std::uint32_t> failed_with; // the reply that ends the job; none: saved
};

class FtpEndings : public FtpDownloadTest, public testing::WithParamInterface<Ending> {};

// A file whose size the server does not tell is read as one stream to its
// end: only the closing reply tells a whole file from one broken off, and a
// broken-off stream leaves nothing behind.
TEST_P(FtpEndings, TheClosingReplyDecidesAStreamOfUnknownSize) {
  const auto bytes = tov::test::content(0, k_ending_size);
  auto script = GetParam().script;
  script.file = text_of(bytes);
  script.size = false;
  tov::test::ScriptedFtpServer server(script);
  auto handle = start(server.url("data.bin"), settings());
  auto shared = handle.shared;
  auto outcome = wait(std::move(handle));
  const auto target = dir / "out" / "data.bin";
  if (!GetParam().failed_with) {
    ASSERT_TRUE(outcome) << outcome.error().message() << "\n" << log_of(*shared);
    EXPECT_EQ(tov::test::sha256_of(tov::test::read_all(target)), tov::test::sha256_of(bytes));
    return;
  }
  ASSERT_FALSE(outcome) << "saved " << std::filesystem::file_size(target) << " bytes";
  const auto* reply = outcome.error().get_if<EngineError::FtpReply>();
  ASSERT_TRUE(reply) << outcome.error().message();
  EXPECT_EQ(reply->code, *GetParam().failed_with);
  EXPECT_FALSE(std::filesystem::exists(target));
  // A stream of unknown size has no state to resume from: a resumable pair
  // or nothing, so its part file goes too.
  EXPECT_FALSE(std::filesystem::exists(part_path(target)));
  EXPECT_FALSE(std::filesystem::exists(state::state_path(target)));
  EXPECT_EQ(job_snapshot(*shared)->failure, outcome.error().message());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, FtpEndings,
    testing::Values(
        Ending{"complete_226", {}, std::nullopt},
        Ending{"complete_250", {.closing = "250 Requested file action okay, completed."}, std::nullopt},
        Ending{"226_before_the_data", {.closing_first = true}, std::nullopt},
        Ending{"426_after_half",
               {.cut_at = k_ending_size / 2, .closing = "426 Connection closed; transfer aborted."},
               426},
        Ending{"426_before_half_the_data",
               {.cut_at = k_ending_size / 2,
                .closing = "426 Connection closed; transfer aborted.",
                .closing_first = true},
               426},
        Ending{"451_after_the_whole_file", {.closing = "451 Local error in processing."}, 451},
        Ending{"550_after_half", {.cut_at = k_ending_size / 2, .closing = "550 File unavailable."}, 550}),
    [](const auto& info) { return info.param.name; });

struct KnownSizeEnding {
  const char* name;
  std::string closing;
  bool closing_first;
  std::optional<EngineError> failure; // none: saved at once
};

class FtpKnownSizeEndings : public FtpDownloadTest, public testing::WithParamInterface<KnownSizeEnding> {};

// With the size known the transfer is cut into segments over two sessions; a
// data connection the server closes a third of the way through fails with
// its closing reply (a short one when that reply is 226), the state is kept,
// and the same server, whole again, finishes the download on a resume.
TEST_P(FtpKnownSizeEndings, ABrokenOffTransferFailsWithItsReplyAndResumes) {
  const auto& c = GetParam();
  const auto bytes = tov::test::content(0, k_ending_size);
  tov::test::FtpScript script{.file = text_of(bytes), .closing = c.closing, .closing_first = c.closing_first};
  if (c.failure)
    script.cut_at = k_ending_size / 3;
  tov::test::ScriptedFtpServer server(script);
  auto s = settings();
  s.connections = 2;
  s.retry_base = 10ms;
  s.save_check_interval = 20ms;
  auto handle = start(server.url("data.bin"), s);
  auto shared = handle.shared;
  auto outcome = wait(std::move(handle));
  const auto target = dir / "out" / "data.bin";
  if (!c.failure) {
    ASSERT_TRUE(outcome) << outcome.error().message() << "\n" << log_of(*shared);
    EXPECT_EQ(tov::test::sha256_of(tov::test::read_all(target)), tov::test::sha256_of(bytes));
    return;
  }
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), *c.failure) << outcome.error().message() << "\n" << log_of(*shared);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(std::filesystem::exists(part_path(target)));
  const auto state_file = state::state_path(target);
  ASSERT_TRUE(std::filesystem::exists(state_file));

  server.set_script({.file = script.file});
  const auto restarts_before = server.count("REST");
  auto resumed = resume_job(context, state_file, {}, settings(), std::nullopt);
  ASSERT_TRUE(resumed) << resumed.error().message();
  auto resumed_shared = resumed->shared;
  auto finished = wait(std::move(*resumed));
  ASSERT_TRUE(finished) << finished.error().message() << "\n" << log_of(*resumed_shared);
  EXPECT_EQ(tov::test::sha256_of(tov::test::read_all(target)), tov::test::sha256_of(bytes));
  EXPECT_FALSE(std::filesystem::exists(state_file));
  EXPECT_GT(server.count("REST"), restarts_before) << "the resume starts where the data ended";
}

INSTANTIATE_TEST_SUITE_P(
    Replies, FtpKnownSizeEndings,
    testing::Values(
        KnownSizeEnding{"426_a_third_of_the_way", "426 Connection closed; transfer aborted.", false,
                        EngineError::FtpReply{426, "Connection closed; transfer aborted."}},
        KnownSizeEnding{"226_a_third_of_the_way", "226 Transfer complete.", false, EngineError::ShortBody{}},
        KnownSizeEnding{"226_before_the_whole_file", "226 Transfer complete.", true, std::nullopt}),
    [](const auto& info) { return info.param.name; });

// ---- a server that goes away ---------------------------------------------------

// The server goes away while every session receives, and comes back:
// sessions that could not be made while none received say nothing about how
// many the host allows, so nothing is learned and the next download from
// that host is given all its sessions.
TEST_F(FtpDownloadTest, AServerThatWentAwayTeachesNoConnectionLimit) {
  // The server paces each data connection, so little of the file is on its
  // way when it goes; its stop resets every connection.
  const auto rate = dir / "rate";
  std::ofstream(rate) << 200'000;
  tov::test::PyFtpd server(dir / "server", {.rate_file = rate});
  const auto bytes = tov::test::content(0, k_size);
  // Long enough at 200 KB/s a session that the server goes well before its end.
  put(server.root() / "data.bin", tov::test::content(0, 8 * k_size));
  put(server.root() / "again.bin", bytes);
  ASSERT_TRUE(server.start()) << server.output();
  auto s = settings();
  s.connections = 4;
  s.min_split = 65'536;
  s.retry_base = 1ms;
  s.host_limits = std::make_shared<hosts::HostLimitTable>();
  auto handle = start(fmt::format("ftp://127.0.0.1:{}/data.bin", server.port()), s);
  auto cut = handle.shared;
  ASSERT_TRUE(tov::test::wait_until([&] {
    const auto snap = job_snapshot(*cut);
    return std::ranges::count_if(snap->connections, [](const ConnectionEntry& entry) {
             return entry.state.kind == ConnectionState::Kind::receiving && entry.downloaded > 0;
           }) == 4;
  })) << log_of(*cut);
  server.stop();
  EXPECT_FALSE(wait(std::move(handle))) << "the download ended whole while its server was gone";
  EXPECT_EQ(log_of(*cut).find("(learned)"), std::string::npos) << log_of(*cut);
  EXPECT_EQ(hosts::known_limit(*s.host_limits, "127.0.0.1"), std::nullopt);

  std::ofstream(rate) << 0;
  ASSERT_TRUE(server.start()) << server.output();
  auto again = start(fmt::format("ftp://127.0.0.1:{}/again.bin", server.port()), s);
  auto shared = again.shared;
  auto outcome = wait(std::move(again));
  ASSERT_TRUE(outcome) << outcome.error().message() << "\n" << log_of(*shared);
  EXPECT_EQ(tov::test::sha256_of(tov::test::read_all(outcome->path)), tov::test::sha256_of(bytes));
  EXPECT_EQ(log_of(*shared).find("(learned)"), std::string::npos) << log_of(*shared);
  EXPECT_EQ(job_snapshot(*shared)->connections.size(), 4u) << log_of(*shared);
}

// ---- a file replaced between sessions -------------------------------------------

// The server replaces the file after the job's first session: each later
// session finds another size or another time. The job ends with the file
// changed, and no byte of the other version is on disk.
TEST_F(FtpDownloadTest, AFileReplacedBetweenSessionsIsNeverSavedAsAMix) {
  const auto first = tov::test::content(0, k_size);
  std::vector<std::uint8_t> other(first);
  for (auto& byte : other)
    byte = static_cast<std::uint8_t>(~byte);
  std::vector<std::uint8_t> longer(other);
  longer.resize(k_size + 1000, 1);
  struct Case {
    const char* name;
    tov::test::FtpScript later;
  };
  const Case cases[] = {
      {"another size", {.file = text_of(longer), .mdtm = "20200102000000"}},
      {"another time", {.file = text_of(other), .mdtm = "20210102000000"}},
  };
  const auto target = dir / "out" / "data.bin";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tov::test::ScriptedFtpServer server({.file = text_of(first), .mdtm = "20200102000000"});
    server.change_after(1, c.later);
    auto s = settings();
    s.connections = 4;
    s.min_split = 65'536;
    auto handle = start(server.url("data.bin"), s);
    auto shared = handle.shared;
    auto outcome = wait(std::move(handle));
    ASSERT_FALSE(outcome) << log_of(*shared);
    EXPECT_TRUE(outcome.error().is<EngineError::FileChanged>()) << outcome.error().message() << "\n"
                                                                << log_of(*shared);
    EXPECT_FALSE(std::filesystem::exists(target));
    if (std::filesystem::exists(part_path(target))) {
      const auto kept = tov::test::read_all(part_path(target));
      ASSERT_EQ(kept.size(), k_size);
      std::size_t foreign = 0;
      for (std::size_t i = 0; i < k_size; ++i)
        foreign += kept[i] != first[i] && kept[i] != 0;
      EXPECT_EQ(foreign, 0u) << "bytes of the other version were written";
    }
    std::filesystem::remove(part_path(target));
    std::filesystem::remove(state::state_path(target));
  }
}

// ---- addresses that cannot be sent ---------------------------------------------

TEST_F(FtpDownloadTest, AnAddressWithControlCharactersIsRefusedBeforeAnythingIsSent) {
  tov::test::ScriptedFtpServer server({.file = "the file"});
  auto s = settings();
  s.retries = 5;
  for (const char* path : {"a%00b.bin", "a%0D%0ADELE%20b.bin", "a%0Ab.bin", "a%09b.bin", "a%1Bb.bin"}) {
    SCOPED_TRACE(path);
    auto handle = start(server.url(path), s);
    auto shared = handle.shared;
    auto outcome = wait(std::move(handle));
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().is<EngineError::BadAddress>()) << outcome.error().message();
    EXPECT_EQ(log_of(*shared).find("retrying"), std::string::npos) << log_of(*shared);
    auto probed = runtime->block_on(probe_address(*url::Url::parse(server.url(path)), {}, s, CancelToken()));
    ASSERT_TRUE(probed);
    ASSERT_FALSE(*probed);
    EXPECT_TRUE(probed->error().is<EngineError::BadAddress>()) << probed->error().message();
  }
  auto with_user = start(fmt::format("ftp://a%0Ab:pw@127.0.0.1:{}/file.bin", server.port()), s);
  auto outcome = wait(std::move(with_user));
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().is<EngineError::BadAddress>()) << outcome.error().message();
  EXPECT_EQ(server.connections(), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
}

} // namespace
} // namespace tov::download
