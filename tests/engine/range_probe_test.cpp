// The range probe against nginx (a mirror behind a redirect, a file of
// another size, ranges ignored) and a scripted server (what the unlocker
// changes in the request).

#include <atomic>

#include <gtest/gtest.h>

#include "engine/download/range_probe.hpp"
#include "site_fixture.hpp"
#include "support/nginx.hpp"
#include "support/temp_dir.hpp"

namespace tov::download::test {
namespace {

using tov::test::RecordingServer;

// The size of the files nginx serves, and also the total written out in the scripted server's
// Content-Range. The two must stay equal, or the probes expected to succeed would find another
// total.
constexpr std::uint64_t k_size = 10'000;

// Gives a fixed answer and counts the calls.
class FixedUnlocker final : public AccountUnlocker {
public:
  explicit FixedUnlocker(UnlockResult result) : result_(std::move(result)) {}
  std::string service_name() const override { return "Test"; }
  // Ignores the address and the token. The result is copied out of the member, so the same object
  // can answer again.
  Task<UnlockResult> unlock(url::Url, UnlockLog log, CancelToken) override {
    ++calls;
    log("texts of the unlocker go nowhere");
    co_return result_;
  }
  std::atomic<int> calls{0};

private:
  UnlockResult result_;
};

class RangeProbeTest : public SiteFixture {
protected:
  // Probes `address` for a file of `size`; the result as (address, headers).
  std::optional<RangeProbeResult> probe(const std::string& address, std::uint64_t size,
                                        http::HeaderMap headers = {},
                                        std::shared_ptr<AccountUnlocker> unlocker = nullptr,
                                        std::optional<std::string> body = std::nullopt,
                                        CancelToken cancel = {}) {
    // The values are matched to the request's members by position, so their order here must follow
    // its declaration. Having a body also decides which kind of client is made.
    ProbeRequest request{"tolvane-test",
                         body,
                         size,
                         std::move(unlocker),
                         job_client(body.has_value()),
                         http::test::address(address),
                         std::move(headers),
                         std::move(cancel)};
    return run(range_probe(std::move(request)));
  }
};

// One nginx server answers for every host name used here, since its block names none. /old
// redirects to another name on the same port, and max_ranges 0 makes /plain/ answer a range
// request with 200 and the whole file.
class NginxProbeTest : public RangeProbeTest {
protected:
  // The files are in place before the server starts, and at() needs the server's port, so
  // addresses are built only inside the tests.
  void SetUp() override {
    RangeProbeTest::SetUp();
    nginx = std::make_unique<tov::test::Nginx>(folder.path(), R"(
      server {
        listen 127.0.0.1:{port};
        root {root};
        location = /old { return 302 http://mirror.test:{port}/file.bin; }
        location /plain/ { max_ranges 0; }
      })");
    std::filesystem::create_directories(nginx->root() / "plain");
    tov::test::write_file(nginx->root() / "file.bin", std::string(k_size, 'f'));
    tov::test::write_file(nginx->root() / "plain/file.bin", std::string(k_size, 'f'));
    ASSERT_TRUE(nginx->start()) << nginx->error_log();
  }
  // nginx stays up until the base fixture has been torn down.
  void TearDown() override {
    RangeProbeTest::TearDown();
    nginx.reset();
  }
  std::string at(std::string_view host, std::string_view path) const {
    return fmt::format("http://{}:{}{}", host, nginx->port(), path);
  }

  // Declared before nginx, so that the directory outlives the server that works in it.
  tov::test::TempDir folder;
  std::unique_ptr<tov::test::Nginx> nginx;
};

// The probe starts at files.test/old and follows the 302. The result carries the address it ended
// on, and of the two headers given only X-Token comes back: the caller's own Range is dropped.
TEST_F(NginxProbeTest, MovedAddressGivesTheMirrorAndItsHeadersWithoutRange) {
  auto found = probe(at("files.test", "/old"), k_size, {{"X-Token", "t"}, {"Range", "bytes=5-"}});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->address.serialize(), at("mirror.test", "/file.bin"));
  EXPECT_EQ(found->headers, (http::HeaderMap{{"X-Token", "t"}}));
}

// The file has 10,000 bytes, so asking for 10,001 and for 9,999 shows that the total must match
// exactly, not merely be large enough. The last probe is the control: the same server gives a
// result when nothing is wrong.
TEST_F(NginxProbeTest, AnythingButAPartialAnswerForThatSizeGivesNone) {
  EXPECT_FALSE(probe(at("files.test", "/old"), k_size + 1)) << "another total";
  EXPECT_FALSE(probe(at("files.test", "/old"), k_size - 1)) << "another total";
  EXPECT_FALSE(probe(at("files.test", "/plain/file.bin"), k_size)) << "a 200 answer";
  EXPECT_FALSE(probe(at("files.test", "/missing.bin"), k_size)) << "an error status";
  EXPECT_FALSE(probe(fmt::format("http://127.0.0.1:{}/", tov::test::free_port()), k_size)) << "no server";
  // Stopped before the probe begins, so it gives nothing although the address and the size are
  // right.
  CancelToken stopped;
  stopped.stop();
  EXPECT_FALSE(probe(at("files.test", "/file.bin"), k_size, {}, nullptr, std::nullopt, stopped)) << "a stop";
  EXPECT_TRUE(probe(at("files.test", "/file.bin"), k_size));
}

// ---- the unlocker -------------------------------------------------------

class UnlockProbeTest : public RangeProbeTest {
protected:
  // Every path gets the same 206 answer with one byte and a total of 10,000, so the tests tell
  // addresses apart by what the server recorded, not by the reply.
  void SetUp() override {
    RangeProbeTest::SetUp();
    server = std::make_unique<RecordingServer>(
        [](RecordingServer::Exchange& x) { x.send(reply(206, {"Content-Range: bytes 0-0/10000"}, "f")); });
  }
  std::string at(std::string_view path) const {
    return fmt::format("http://files.test:{}{}", server->port(), path);
  }
  // Fills in only the address of the unlocked link and leaves its other members empty.
  std::shared_ptr<FixedUnlocker> unlocker_giving(std::string_view path) const {
    return std::make_shared<FixedUnlocker>(
        UnlockResult(UnlockedLink{std::nullopt, http::test::address(at(path)), std::nullopt, std::nullopt}));
  }

  std::unique_ptr<RecordingServer> server;
};

// The single recorded request shows that the own address is not asked at all. X-Own is missing
// both from that request and from the result, and bytes=0-0 asks for just the first byte.
TEST_F(UnlockProbeTest, UnlockedAddressIsAskedWithoutTheOwnHeaders) {
  auto unlocker = unlocker_giving("/unlocked");
  auto found = probe(at("/own"), k_size, {{"X-Own", "1"}}, unlocker);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->address.serialize(), at("/unlocked"));
  EXPECT_TRUE(found->headers.empty());
  ASSERT_EQ(server->requests().size(), 1u);
  Asked asked(server->requests()[0]);
  EXPECT_EQ(asked.target, "/unlocked");
  EXPECT_EQ(asked.field("X-Own"), std::nullopt);
  EXPECT_EQ(asked.field("Range"), "bytes=0-0");
  EXPECT_EQ(unlocker->calls.load(), 1);
}

TEST_F(UnlockProbeTest, FailingOrSilentUnlockerLeavesTheOwnAddress) {
  // Two ways of getting no link: an error from the service, and a success that holds nothing. Both
  // must fall back to the own address with its headers kept.
  for (auto result : {UnlockResult(std::unexpected(ServiceFault{ServiceFault::Kind::host_down, {}, {}})),
                      UnlockResult(std::nullopt)}) {
    auto unlocker = std::make_shared<FixedUnlocker>(result);
    auto found = probe(at("/own"), k_size, {{"X-Own", "1"}}, unlocker);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->address.serialize(), at("/own"));
    EXPECT_EQ(found->headers, (http::HeaderMap{{"X-Own", "1"}}));
    EXPECT_EQ(unlocker->calls.load(), 1);
  }
  // The server gathers requests over both rounds, so the last one belongs to the unlocker that
  // returned nothing.
  EXPECT_EQ(Asked(server->requests().back()).field("X-Own"), "1");
}

// A body turns the probe into a POST. The unlocker is passed in all the same, and its count of 0
// shows that it was left out, while the one-byte Range is still sent.
TEST_F(UnlockProbeTest, PostedDownloadIsNotUnlocked) {
  auto unlocker = unlocker_giving("/unlocked");
  auto found = probe(at("/own"), k_size, {}, unlocker, std::string("q=1"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->address.serialize(), at("/own"));
  EXPECT_EQ(unlocker->calls.load(), 0);
  Asked asked(server->requests().at(0));
  EXPECT_EQ(asked.method, "POST");
  EXPECT_EQ(asked.field("Range"), "bytes=0-0");
}

} // namespace
} // namespace tov::download::test
