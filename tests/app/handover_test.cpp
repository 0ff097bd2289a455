// A window-mode start's request from its switches, and what the start does
// with it: hand it over, take the lock, or wait as a second instance.
#include <gtest/gtest.h>

#include "app/shell/handover.hpp"
#include "platform/folders.hpp"

namespace tov::handover {
namespace {

using namespace std::chrono_literals;

TEST(StartRequest, SwitchesInAnyFormMakeTheRequest) {
  struct Case {
    std::vector<std::string> args;
    std::optional<ipc::Envelope> want;
  };
  auto with = [](auto set) {
    ipc::Envelope e;
    set(e);
    return std::optional(e);
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{"unknown", "C:/file.zip"}, std::nullopt},
      {{"-d", "http://A/x"}, with([](auto& e) { e.url = "http://A/x"; })},
      {{"/d", "http://A/x"}, with([](auto& e) { e.url = "http://A/x"; })},
      {{"d", "http://A/x"}, with([](auto& e) { e.url = "http://A/x"; })},
      {{"--D", "http://A/x"}, with([](auto& e) { e.url = "http://A/x"; })},
      // Last with nothing after it: no address, but a request all the same.
      {{"/d"}, with([](auto&) {})},
      {{"/show", "OpTions:Logins"}, with([](auto& e) { e.show = "options:logins"; })},
      {{"/show"}, with([](auto&) {})},
      {{"/down/FILE.TORRENT"}, with([](auto& e) { e.url = "/down/FILE.TORRENT"; })},
      // The running program takes full paths: a .torrent named here, or
      // handed over as a file address by the desktop, arrives as one.
      {{"down/a.torrent"}, with([](auto& e) { e.url = platform::absolute_path("down/a.torrent").string(); })},
      {{"file:///tmp/a%20b.torrent"}, with([](auto& e) { e.url = "/tmp/a b.torrent"; })},
      {{"FILE://localhost/tmp/c.torrent"}, with([](auto& e) { e.url = "/tmp/c.torrent"; })},
      {{"http://A/x.torrent"}, with([](auto& e) { e.url = "http://A/x.torrent"; })},
      {{"MAGNET:?xt=1"}, with([](auto& e) { e.url = "MAGNET:?xt=1"; })},
      {{"-magnet:?xt=1"}, std::nullopt},
      // A consumed value is never read as a switch; later ones overwrite.
      {{"/f", "/s", "/d", "a", "/d", "b"}, with([](auto& e) {
         e.name = "/s";
         e.url = "b";
       })},
      {{"/exit", "/startup", "/a", "/n", "/s", "/h", "/q", "/p", "D"}, with([](auto& e) {
         e.exit = e.startup = e.later = e.silent = e.start_queue = true;
         // A folder typed on the command line is taken from where it was typed.
         e.dir = platform::absolute_path("D").string();
       })},
      {{"/p", "/srv/d"}, with([](auto& e) { e.dir = "/srv/d"; })},
  };
  for (const auto& c : cases)
    EXPECT_EQ(start_request(c.args), c.want) << testing::PrintToString(c.args);
}

TEST(StartRequest, UpdaterStartOnlyWithTheSlash) {
  EXPECT_TRUE(is_updater_start(std::vector<std::string>{"x", "/UPDATED"}));
  EXPECT_FALSE(is_updater_start(std::vector<std::string>{"-updated"}));
  EXPECT_FALSE(is_updater_start(std::vector<std::string>{"updated"}));
}

// A clock that moves only when the start sleeps.
struct FakeWorld {
  int deliver_on = -1; // the hand-over that is taken (1-based); -1 never
  int lock_on = -1;    // the lock try that succeeds (1-based); -1 never
  // From this hand-over on (1-based; -1 never), the program answers with
  // this kind of error.
  int answer_on = -1;
  ipc::ChannelErrorKind answer = ipc::ChannelErrorKind::refused;
  int handovers = 0;
  int lock_tries = 0;
  std::chrono::steady_clock::time_point now{};
  std::optional<ipc::Envelope> last_offered{};

  Hooks hooks() {
    return Hooks{
        .hand_over = [this](const ipc::Envelope& e) -> std::expected<void, ipc::ChannelError> {
          last_offered = e;
          ++handovers;
          if (handovers == deliver_on)
            return {};
          if (answer_on != -1 && handovers >= answer_on)
            return std::unexpected(ipc::ChannelError(answer, "no window or command has this name"));
          return std::unexpected(ipc::ChannelError(ipc::ChannelErrorKind::not_running, "no endpoint"));
        },
        .take_lock = [this]() -> std::optional<platform::UniqueFd> {
          if (++lock_tries != lock_on)
            return std::nullopt;
          return platform::UniqueFd(::dup(0));
        },
        .unusable = {},
        .sleep = [this](std::chrono::milliseconds d) { now += d; },
        .now = [this] { return now; },
    };
  }
};

TEST(HandOver, EachRoadOfTheStart) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int deliver_on;
    int lock_on;
    bool runs;
    int handovers;
    int lock_tries;
    std::chrono::milliseconds waited;
  };
  const Case cases[] = {
      {"delivered at once", {}, 1, 1, false, 1, 0, 0ms},
      {"exit with nothing running", {"/exit"}, -1, 1, false, 1, 0, 0ms},
      {"takes the lock", {"/d", "x"}, -1, 1, true, 1, 1, 0ms},
      {"second instance gives up after 10 s", {}, -1, -1, false, 102, 1, 10000ms},
      {"second instance delivered later", {}, 5, -1, false, 5, 1, 300ms},
      {"updater waits for the lock", {"/updated"}, 1, 4, true, 0, 4, 600ms},
      // 20 s exactly still tries; then it waits as a second instance.
      {"updater gives up", {"/updated"}, 3, -1, false, 3, 102, 20400ms},
  };
  for (const auto& c : cases) {
    FakeWorld world{.deliver_on = c.deliver_on, .lock_on = c.lock_on};
    auto outcome = decide(c.args, world.hooks());
    EXPECT_EQ(std::holds_alternative<Running>(outcome), c.runs) << c.name;
    EXPECT_EQ(world.handovers, c.handovers) << c.name;
    EXPECT_EQ(world.lock_tries, c.lock_tries) << c.name;
    EXPECT_EQ(world.now - std::chrono::steady_clock::time_point{}, c.waited) << c.name;
  }
}

// A running program that answers, but does not take the request, ends the
// start at once with its reason; so does a wait in which nothing answered.
TEST(HandOver, ARequestNotTakenEndsTheStartWithTheReason) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int answer_on;
    ipc::ChannelErrorKind answer;
    int handovers;
    std::chrono::milliseconds waited;
    std::string reason;
  };
  const std::string refused =
      "the running program did not take the request: no window or command has this name";
  const Case cases[] = {
      {"refused at once", {"--show", "no-such"}, 1, ipc::ChannelErrorKind::refused, 1, 0ms, refused},
      {"busy at once", {"--show", "about"}, 1, ipc::ChannelErrorKind::busy, 1, 0ms, refused},
      {"refused once it is up", {"--show", "no-such"}, 4, ipc::ChannelErrorKind::refused, 4, 200ms, refused},
      {"nothing answers",
       {"/d", "http://h/f"},
       -1,
       ipc::ChannelErrorKind::refused,
       102,
       10000ms,
       "another start holds the data folder, and its program did not answer within 10 s"},
  };
  for (const auto& c : cases) {
    FakeWorld world{.answer_on = c.answer_on, .answer = c.answer};
    auto outcome = decide(c.args, world.hooks());
    ASSERT_TRUE(std::holds_alternative<NotTaken>(outcome)) << c.name;
    EXPECT_EQ(std::get<NotTaken>(outcome).reason, c.reason) << c.name;
    EXPECT_EQ(world.handovers, c.handovers) << c.name;
    EXPECT_EQ(world.now - std::chrono::steady_clock::time_point{}, c.waited) << c.name;
  }
}

TEST(HandOver, TheRunningStartKeepsItsRequestAndAnEmptyOneIsOffered) {
  FakeWorld world{.lock_on = 1};
  auto outcome = decide(std::vector<std::string>{"/d", "http://h/f"}, world.hooks());
  ASSERT_TRUE(std::holds_alternative<Running>(outcome));
  EXPECT_EQ(std::get<Running>(outcome).request->url, "http://h/f");

  FakeWorld bare{.deliver_on = 1};
  EXPECT_TRUE(std::holds_alternative<EndStart>(decide(std::vector<std::string>{"nothing"}, bare.hooks())));
  EXPECT_EQ(bare.last_offered, ipc::Envelope{});
}

} // namespace
} // namespace tov::handover
