// `get` through a signed-in debrid account, as a user runs it: the real
// program against the fake services (which it may only reach in a build made
// with TOV_DEBRID_FAKES) and nginx for the unlocked file, both on 127.0.0.1.

#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>

#include "console.hpp"
#include "debrid/fake_service.hpp"
#include "support/nginx.hpp"
#include "support/temp_dir.hpp"

namespace tov::cli {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Gives each test its own nginx with the stored file, a data folder with one account and a fake
// service. The service's unlock answer points at nginx, so a file fetched through the account and
// one fetched directly have the same bytes; the tests tell the two ways apart by messages, file
// names and the requests the fake noted.
class DebridGet : public ::testing::Test {
protected:
  void SetUp() override {
#ifndef TOV_DEBRID_FAKES
    // The skip returns from SetUp at once, and the test body is not run, so nothing below may be
    // counted on in such a build.
    GTEST_SKIP() << "built without TOV_DEBRID_FAKES: the program cannot be pointed at the fake services";
#endif
    fs::create_directories(nginx_.root());
    // The unnamed stream closes at the end of the statement, so the file is complete before nginx
    // is asked for it.
    std::ofstream(nginx_.root() / "stored.bin", std::ios::binary) << content_;
    ASSERT_TRUE(nginx_.start()) << nginx_.error_log();
    fs::create_directories(data());
    fs::create_directories(downloads());
    // A list file whose settings hold one AllDebrid account.
    std::ofstream(data() / "downloads.json") << R"({"version": 2, "next_id": 1, "items": [], "columns": null,
      "settings": {"debrid_on": true, "debrid_accounts": [{"id": 3, "service": "AllDebrid", "enabled": true,
      "user": "adfan", "secret": "{\"kind\":\"token\",\"token\":\"ad-key\"}"}]}, "queues": []})";
    fake_ = std::make_unique<debrid::test::FakeService>(json{
        {"/alldebrid/v4/hosts/domains",
         {{{"json", {{"status", "success"}, {"data", {{"hosts", {"hoster.example", "127.0.0.1"}}}}}}}}},
        {"/alldebrid/v4/link/unlock",
         {{{"json",
            {{"status", "success"},
             {"data", {{"link", stored()}, {"filename", "movie.bin"}, {"filesize", content_.size()}}}}}}}},
    });
    ASSERT_TRUE(fake_->started());
  }

  std::string stored() const {
    return fmt::format("http://127.0.0.1:{}/stored.bin", nginx_.port());
  }
  fs::path data() const {
    return dir_.path() / "data";
  }
  fs::path downloads() const {
    return dir_.path() / "downloads";
  }
  // Reads the fake's address at the time of the call: a test that replaces `fake_` must do so
  // before it calls this.
  test::ProgramOptions options() const {
    return test::with_env({{"TOV_DATA_DIR", data().string()},
                           {"TOV_DEBRID_FAKE_BASE", fake_->base()},
                           {"TOV_DEBRID_FAKE_ROOT", fake_->ca_der_file().string()}});
  }

  // Declared before `nginx_`, whose folder lies inside it: members are built in this order and
  // destroyed in reverse, so nginx goes before its folder does.
  test::TempDir dir_;
  test::Nginx nginx_{dir_.path() / "nginx", "server { listen 127.0.0.1:{port}; root {root}; }"};
  std::string content_ = std::string(200'000, 'q');
  std::unique_ptr<debrid::test::FakeService> fake_;
};

// Both output forms run against the same folder and the same fake, so the second run meets the
// first one's file.
TEST_F(DebridGet, HosterLinkGoesThroughTheAccountAndSaysSo) {
  for (bool json_output : {false, true}) {
    std::vector<std::string> args{"get", "https://dl.hoster.example/f/1", "-o", downloads().string()};
    if (json_output)
      args.insert(args.begin(), "--json");
    Console get(args, options());
    ASSERT_EQ(get.wait(), 0) << get.out() << get.err();
    if (json_output)
      EXPECT_NE(get.out().find(R"({"event":"through","service":"AllDebrid"})"), std::string::npos)
          << get.out();
    else
      EXPECT_TRUE(get.out().starts_with("through AllDebrid\n")) << get.out();
    // The name comes from the unlock answer, not from the link's "/f/1". The second run finds
    // movie.bin taken and saves as "movie (1).bin".
    EXPECT_EQ(test::read_file(downloads() / (json_output ? "movie (1).bin" : "movie.bin")), content_);
  }
  auto unlocks = fake_->requests_to("/alldebrid/v4/link/unlock");
  ASSERT_EQ(unlocks.size(), 2u);
  // The link travels as a form field, so its ':' and '/' arrive as %3A and %2F.
  EXPECT_EQ(unlocks[0]["body"], "link=https%3A%2F%2Fdl.hoster.example%2Ff%2F1");
  // The token is the one inside the account's "secret", which is itself JSON text within the
  // settings.
  EXPECT_EQ(unlocks[0]["headers"]["authorization"], "Bearer ad-key");
}

TEST_F(DebridGet, DirectSendsNothingToTheService) {
  // The account takes 127.0.0.1 too: only --direct keeps the address its own.
  Console get({"get", "--direct", stored(), "-o", downloads().string()}, options());
  ASSERT_EQ(get.wait(), 0) << get.out() << get.err();
  EXPECT_EQ(get.out().find("through"), std::string::npos) << get.out();
  EXPECT_EQ(test::read_file(downloads() / "stored.bin"), content_);
  // Not even the host list may be asked for.
  EXPECT_TRUE(fake_->requests().empty());
}

TEST_F(DebridGet, ServiceWithoutAHostListIsAWarningAndTheAddressIsFetchedItself) {
  // Takes the place of the fixture's fake, with no unlock answer at all: the download has to
  // succeed without one.
  fake_ = std::make_unique<debrid::test::FakeService>(
      json{{"/alldebrid/v4/hosts/domains", {{{"status", 503}, {"body", ""}}}}});
  ASSERT_TRUE(fake_->started());
  Console get({"get", stored(), "-o", downloads().string()}, options());
  ASSERT_EQ(get.wait(), 0) << get.out() << get.err();
  // A 503 to the host list is worded as the service slowing down, and the exit code is still 0.
  EXPECT_NE(get.err().find("warning: AllDebrid didn't say which file hosts it takes (too many requests; "
                           "slowing down); downloading the address itself"),
            std::string::npos)
      << get.err();
  EXPECT_EQ(test::read_file(downloads() / "stored.bin"), content_);
}

// A host the account's list names but the service then refuses: the file is
// fetched from its own address, and the console says so after its "through"
// line, which no longer holds.
TEST_F(DebridGet, AHostTheServiceThenRefusesIsSaidAndTheAddressIsFetchedItself) {
  // The two answers disagree on purpose: the list makes the console try the account, and the
  // unlock then fails with the error code for an unsupported host.
  fake_ = std::make_unique<debrid::test::FakeService>(json{
      {"/alldebrid/v4/hosts/domains",
       {{{"json", {{"status", "success"}, {"data", {{"hosts", {"127.0.0.1"}}}}}}}}},
      {"/alldebrid/v4/link/unlock",
       {{{"status", 400},
         {"json",
          {{"status", "error"},
           {"error", {{"code", "LINK_HOST_NOT_SUPPORTED"}, {"message", "This host is not supported"}}}}}}}},
  });
  ASSERT_TRUE(fake_->started());
  for (bool json_output : {false, true}) {
    std::vector<std::string> args{"get", stored(), "-o", downloads().string()};
    if (json_output)
      args.insert(args.begin(), "--json");
    Console get(args, options());
    ASSERT_EQ(get.wait(), 0) << get.out() << get.err();
    // The warning goes to the error output in both forms, with --json too.
    EXPECT_NE(
        get.err().find("warning: AllDebrid doesn't take this file host; downloading the address itself\n"),
        std::string::npos)
        << get.err();
  }
  EXPECT_EQ(test::read_file(downloads() / "stored.bin"), content_);
  // One unlock for each run shows that the service was really asked before the console fell back.
  EXPECT_EQ(fake_->requests_to("/alldebrid/v4/link/unlock").size(), 2u);
}

} // namespace
} // namespace tov::cli
