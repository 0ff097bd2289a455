// The transfer rate every door shows while a download runs: the channel's
// list, the paired phone's list, the assistant's list_downloads and the
// progress window's "Transfer rate" and "Time left". Each start (a new
// download, a resume with most of the file on disk, a redownload, an FTP
// resume, a pause at once) runs against a real server held to a known rate,
// and no door may show more than that rate allows: the bytes on disk are
// never speed.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/actions/confirm.hpp"
#include "app/core/app/commands.hpp"
#include "app/core/requests/requests.hpp"
#include "app/dialogs/progress/model.hpp"
#include "app/model/status_text.hpp"
#include "ipc/envelope.hpp"
#include "mcp/list_tool.hpp"
#include "served_app_support.hpp"
#include "support/ftp_servers.hpp"

namespace tov::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::uint64_t k_size = 48 * 1024 * 1024;
// What each connection may carry: fast enough to put most of the file on
// disk in a few seconds, slow enough that the rest takes far longer.
constexpr std::uint64_t k_fast = 2 * 1024 * 1024, k_slow = 24 * 1024;
// At the slow rate every connection of a download (8 by default) together
// carry under 200 KB/s; a door that counted the bytes on disk as received
// in one half-second interval would show tens of MB/s.
constexpr double k_most = 2.0 * 1024 * 1024;
constexpr std::uint64_t k_on_disk = 12 * 1024 * 1024;

// "1,234.500 KB/sec" as bytes per second.
double speed_of_text(std::string text) {
  std::erase(text, ',');
  const double value = std::stod(text);
  return text.find("MB/sec") != std::string::npos ? value * 1024 * 1024 : value * 1024;
}

// "12 sec", "3 min 4 sec", "1 hour(s) 2 min" as seconds.
double seconds_of_text(const std::string& text) {
  unsigned a = 0, b = 0;
  if (std::sscanf(text.c_str(), "%u hour(s) %u min", &a, &b) == 2)
    return a * 3600.0 + b * 60.0;
  if (std::sscanf(text.c_str(), "%u min %u sec", &a, &b) == 2)
    return a * 60.0 + b;
  if (std::sscanf(text.c_str(), "%u sec", &a) == 1)
    return a;
  return -1;
}

class SpeedDoors : public test::ServedAppTest {
protected:
  SpeedDoors()
      : test::ServedAppTest(fmt::format(R"(
    server {{
      listen 127.0.0.1:{{port}};
      root {{root}};
      location /paced/ {{
        alias {{root}}/;
        set $limit_rate {fast};
        if (-f {{root}}/../slow) {{ set $limit_rate {slow}; }}
      }}
    }})",
                                        fmt::arg("fast", k_fast), fmt::arg("slow", k_slow))) {}

  void SetUp() override {
    test::ServedAppTest::SetUp();
    std::string content(k_size, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
      content[i] = static_cast<char>((i * 2654435761U) >> 13);
    std::ofstream(nginx_.root() / "big.bin", std::ios::binary) << content;
    std::ofstream(rate_file()) << k_fast;
    ftp_ =
        std::make_unique<tov::test::PyFtpd>(dir_ / "ftp", tov::test::PyFtpdOptions{.rate_file = rate_file()});
    fs::create_hard_link(nginx_.root() / "big.bin", ftp_->root() / "big.bin");
    ASSERT_TRUE(ftp_->start()) << ftp_->output();
  }

  fs::path rate_file() const { return dir_ / "ftp-rate"; }
  // Both servers slow down from now on, for the connections they open next.
  void slow_down() {
    std::ofstream(nginx_.root() / ".." / "slow") << "";
    std::ofstream(rate_file()) << k_slow;
  }
  std::string ftp_url() const { return fmt::format("ftp://127.0.0.1:{}/big.bin", ftp_->port()); }

  ipc::Envelope request(std::string_view action, std::uint64_t id) {
    ipc::Envelope e;
    e.action = std::string(action);
    e.ids = {id};
    return e;
  }
  std::uint64_t add(App& app, const std::string& address) {
    ipc::Envelope e;
    e.url = address;
    const std::string answer = answer_request(app, e);
    EXPECT_EQ(answer.find("\"error\""), std::string::npos) << answer;
    return app.items.empty() ? 0 : app.items.back().id;
  }
  void pause(App& app, std::uint64_t id) {
    (void)answer_request(app, request("pause", id));
    ASSERT_TRUE(step_until(app, [&] { return app.find(id)->runtime.task == nullptr; }));
  }

  // The speed of download `id` as each door shows it now; none where the
  // door shows no figure.
  struct Seen {
    std::string door;
    double speed;
  };
  // The lists as the channel, the paired phone and the assistant answer them.
  std::vector<std::pair<std::string, nlohmann::json>> lists(App& app) {
    std::vector<std::pair<std::string, nlohmann::json>> answers;
    const auto parsed = [&](const std::string& door, const std::string& text) {
      auto answer = nlohmann::json::parse(text, nullptr, false);
      EXPECT_FALSE(answer.is_discarded()) << door << ": " << text;
      if (!answer.is_discarded())
        answers.emplace_back(door, std::move(answer));
    };
    ipc::Envelope list;
    list.query = "list";
    parsed("channel", answer_request(app, list));
    list.from_device = true;
    parsed("remote", answer_request(app, list));
    auto call = std::make_shared<const mcp::ChannelCall>(
        [&](const ipc::Envelope& e) -> std::expected<std::string, ipc::ChannelError> {
          ipc::Envelope asked = e;
          return answer_request(app, asked);
        });
    auto listed = mcp::list_downloads(call, {});
    EXPECT_TRUE(listed) << (listed ? "" : listed.error());
    if (listed)
      parsed("assistant", *listed);
    return answers;
  }

  std::vector<Seen> doors(App& app, std::uint64_t id) {
    std::vector<Seen> seen;
    for (const auto& [door, answer] : lists(app)) {
      for (const auto& d : answer["downloads"])
        if (d["id"] == id)
          seen.push_back({door, d["speed"].get<double>()});
      seen.push_back({door + " total", answer["speed"].get<double>()});
    }
    const model::Item& item = *app.find(id);
    if (std::string rate = dialogs::progress::speed_text(item); !rate.empty())
      seen.push_back({"progress window", speed_of_text(rate)});
    if (std::string left = model::time_left(item); !left.empty() && item.size) {
      // The speed the time left was reckoned at (the text drops the
      // fraction of a second).
      const double remaining = static_cast<double>(*item.size - std::min(*item.size, item.downloaded));
      seen.push_back({"progress window time left", remaining / (seconds_of_text(left) + 1)});
    }
    return seen;
  }

  // The bytes done of download `id` as each door shows them (the window's
  // list and progress window read the record itself).
  std::vector<std::pair<std::string, std::uint64_t>> bytes_shown(App& app, std::uint64_t id) {
    std::vector<std::pair<std::string, std::uint64_t>> shown;
    for (const auto& [door, answer] : lists(app))
      for (const auto& d : answer["downloads"])
        if (d["id"] == id)
          shown.emplace_back(door, d["downloaded"].get<std::uint64_t>());
    shown.emplace_back("window", app.find(id)->downloaded);
    return shown;
  }

  // Steps the download for `span`, every door looked at in every step: none
  // may show more speed than the servers allow, nor fewer bytes done than
  // `on_disk`.
  void watch(App& app, std::uint64_t id, std::chrono::milliseconds span, const std::string& start,
             std::uint64_t on_disk = 0) {
    const auto until = std::chrono::steady_clock::now() + span;
    bool figures = false;
    while (std::chrono::steady_clock::now() < until) {
      app_logic_step(app);
      for (const Seen& seen : doors(app, id)) {
        EXPECT_LE(seen.speed, k_most) << start << ": " << seen.door;
        figures = figures || seen.speed > 0;
      }
      for (const auto& [door, bytes] : bytes_shown(app, id))
        EXPECT_GE(bytes, on_disk) << start << ": " << door << " lost the bytes on disk";
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(figures || span < 1s) << start << ": no door showed a speed";
  }

  std::unique_ptr<App> running_app() {
    auto app = make_running();
    app->settings.automation_api = true;
    app->settings.remote_on = true;
    app->settings.show_start_dialog = false;
    return app;
  }

  std::unique_ptr<tov::test::PyFtpd> ftp_;
};

TEST_F(SpeedDoors, NoDoorCountsTheBytesOnDiskAsSpeed) {
  struct Start {
    const char* name;
    bool ftp;
    // What happens to the download, already holding k_on_disk bytes and
    // stopped, before the slow run is watched.
    std::function<void(App&, std::uint64_t)> restart;
    bool resumes; // goes on from the bytes on disk
  };
  const Start starts[] = {
      {"resume", false, [&](App& app, std::uint64_t id) { (void)answer_request(app, request("start", id)); },
       true},
      {"FTP resume", true,
       [&](App& app, std::uint64_t id) { (void)answer_request(app, request("start", id)); }, true},
      {"redownload", false,
       [&](App& app, std::uint64_t id) {
         EXPECT_EQ(carry_out_redownload(app, RedownloadAsk{id, ""}), AskOutcome::done);
       },
       false},
  };
  for (const Start& start : starts) {
    SCOPED_TRACE(start.name);
    fs::remove(nginx_.root() / ".." / "slow");
    std::ofstream(rate_file()) << k_fast;
    auto app = running_app();
    const std::uint64_t id = add(*app, start.ftp ? ftp_url() : url("/paced/big.bin"));
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(step_until(*app, [&] { return app->find(id)->downloaded >= k_on_disk; }));
    pause(*app, id);
    ASSERT_GE(app->find(id)->downloaded, k_on_disk);
    ASSERT_LT(app->find(id)->downloaded, k_size) << "the download ended before it was paused";
    const std::uint64_t on_disk = app->find(id)->downloaded;
    // A download limit of half as much again as the first run fetched:
    // only counting the bytes on disk a second time would reach it.
    app->settings.limits_on = true;
    app->settings.limits_mb = static_cast<std::uint32_t>(on_disk * 3 / 2 / (1024 * 1024));
    slow_down();
    start.restart(*app, id);
    watch(*app, id, 2500ms, start.name, start.resumes ? on_disk : 0);
    EXPECT_FALSE(app->download_limit.reached) << start.name << ": the bytes on disk counted as fetched";
    if (start.resumes)
      EXPECT_GE(app->find(id)->downloaded, k_on_disk) << "it went on from what was on disk";
    else
      EXPECT_LT(app->find(id)->downloaded, k_on_disk) << "it started over";
    pause(*app, id);
  }
}

TEST_F(SpeedDoors, ANewDownloadAndAPauseAtOnceShowOnlyWhatCame) {
  slow_down();
  auto app = running_app();
  const std::uint64_t fresh = add(*app, url("/paced/big.bin"));
  watch(*app, fresh, 2500ms, "new");
  pause(*app, fresh);

  const std::uint64_t paused = add(*app, url("/paced/big.bin"));
  (void)answer_request(*app, request("pause", paused));
  watch(*app, paused, 300ms, "a pause at once");
  ASSERT_TRUE(step_until(*app, [&] { return app->find(paused)->runtime.task == nullptr; }));
  for (const Seen& seen : doors(*app, paused))
    EXPECT_EQ(seen.speed, 0.0) << seen.door;
}

// A limited download receives in small steps, and every door follows them:
// no door shows far more or far less than the bytes done moved over the
// last few seconds, nor much more than the limit.
TEST_F(SpeedDoors, UnderALimitEveryDoorShowsWhatMoves) {
  constexpr std::uint64_t k_limit = 16 * 1024;
  struct Limit {
    const char* name;
    bool ftp;
    std::function<void(App&)> turn_on;
  };
  const Limit limits[] = {
      {"the limiter", false,
       [](App& app) {
         app.settings.speed_limit_kb = k_limit / 1024;
         run_command(app, command::LimiterOn{});
       }},
      {"the limiter, FTP", true,
       [](App& app) {
         app.settings.speed_limit_kb = k_limit / 1024;
         run_command(app, command::LimiterOn{});
       }},
      // The engine's half of the whole program's limit, the other half
      // being free for torrents that take none.
      {"the program's limit", false,
       [](App& app) {
         app.settings.global_limit_kb = k_limit / 1024;
         app.settings.global_limit_on = true;
       }},
  };
  constexpr auto k_span = 3s; // "what moved": the bytes done over this long
  for (const Limit& limit : limits) {
    SCOPED_TRACE(limit.name);
    auto app = running_app();
    const std::uint64_t id = add(*app, limit.ftp ? ftp_url() : url("/paced/big.bin"));
    ASSERT_NE(id, 0u);
    limit.turn_on(*app);
    struct Done {
      std::chrono::steady_clock::time_point at;
      std::uint64_t bytes;
    };
    std::vector<Done> done;
    const auto started = std::chrono::steady_clock::now();
    std::size_t looked = 0;
    while (std::chrono::steady_clock::now() < started + 10s) {
      app_logic_step(*app);
      const auto now = std::chrono::steady_clock::now();
      done.push_back({now, app->find(id)->downloaded});
      std::this_thread::sleep_for(20ms);
      if (now < started + 4s)
        continue;
      const auto from =
          std::find_if(done.begin(), done.end(), [&](const Done& d) { return d.at >= now - k_span; });
      const double moved = static_cast<double>(done.back().bytes - from->bytes) /
                           std::chrono::duration<double>(now - from->at).count();
      for (const Seen& seen : doors(*app, id)) {
        if (seen.door.starts_with("progress window time left"))
          continue; // reckoned from the same figure, in whole seconds
        ++looked;
        EXPECT_LE(seen.speed, 2.0 * k_limit) << seen.door << " at " << (now - started) / 1ms << " ms";
        EXPECT_LE(seen.speed, 2.5 * moved + 1024) << seen.door << " at " << (now - started) / 1ms << " ms";
        EXPECT_GE(seen.speed, moved / 2.5 - 1024) << seen.door << " at " << (now - started) / 1ms << " ms";
      }
    }
    EXPECT_GT(looked, 0u);
    const double seconds = std::chrono::duration<double>(done.back().at - done.front().at).count();
    const double rate = static_cast<double>(done.back().bytes) / seconds;
    EXPECT_LE(rate, 1.5 * k_limit) << "the limit held";
    EXPECT_GE(rate, 0.5 * k_limit) << "the download went on";
    pause(*app, id);
  }
}

} // namespace
} // namespace tov::app
