// The monitor's handler: the context kept from the application's messages,
// the kind each dump is named with, and the dump files themselves.

#include <gtest/gtest.h>

#include <cctype>
#include <vector>

#include "crash/monitor.hpp"
#include "support/temp_dir.hpp"

namespace tov::crash {
namespace {

constexpr std::uint32_t k_session = 1, k_panic = 2, k_freeze = 3, k_recovered = 4, k_closing = 5,
                        k_app_state = 6;

constexpr const char* session_payload =
    R"({"version":"0.5.2","commit":"unknown","install":"Built from source","os":"Linux","os_version":"x",)"
    R"("arch":"x86_64","language":"en","dark":false,"pid":7,"exe":"","started":0,"extra":1})";
constexpr const char* freeze_payload = R"({"ui_thread":5,"seconds":9})";
constexpr const char* panic_payload =
    R"({"message":"m","location":"a.cpp:1:2","thread":"main","backtrace":""})";

struct Fixture {
  test::TempDir data;
  std::vector<MonitorEvent> events;
  Handler handler{data.path(), [this](MonitorEvent e) { events.push_back(std::move(e)); }};

  // A dump request as the server makes it: the file, then its end.
  std::filesystem::path dump() {
    auto file = handler.create_minidump_file();
    EXPECT_TRUE(file);
    handler.on_minidump_created(file->path);
    return file->path;
  }
};

std::string kind_of(const std::filesystem::path& dump) {
  auto stem = dump.stem().string();
  // A later dump of the same second has a counter after the kind.
  if (auto dash = stem.rfind('-'); std::isdigit(static_cast<unsigned char>(stem[dash + 1])))
    stem.erase(dash);
  return stem.substr(stem.rfind('-') + 1);
}

TEST(MonitorHandler, DumpsAreNamedByWhatTheApplicationLastSaid) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::string>> messages;
    std::vector<std::string> kinds; // of two dumps in a row
  };
  const Case cases[] = {
      {"nothing said", {}, {"crash", "crash"}},
      {"freeze then recovered", {{k_freeze, freeze_payload}, {k_recovered, ""}}, {"freeze", "crash"}},
      {"freeze never recovered", {{k_freeze, freeze_payload}}, {"freeze", "freeze"}},
      {"unreadable freeze still pends", {{k_freeze, "{"}, {k_recovered, ""}}, {"freeze", "crash"}},
      {"panic once", {{k_panic, panic_payload}}, {"panic", "crash"}},
      {"panic after a freeze", {{k_freeze, freeze_payload}, {k_panic, panic_payload}}, {"panic", "freeze"}},
      {"unknown kinds change nothing", {{0, ""}, {7, "{}"}, {99, ""}}, {"crash", "crash"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    for (const auto& [kind, payload] : c.messages)
      f.handler.on_message(kind, payload);
    EXPECT_EQ(kind_of(f.dump()), c.kinds[0]);
    EXPECT_EQ(kind_of(f.dump()), c.kinds[1]);
  }
}

TEST(MonitorHandler, RecordsAreCheckedAndAnUnreadableOneEmptiesItsSlot) {
  Fixture f;
  f.handler.on_message(k_session, session_payload);
  auto context = f.handler.context_snapshot();
  ASSERT_TRUE(context.session);
  EXPECT_EQ((*context.session)["renderer"], ""); // absent: empty
  EXPECT_FALSE(context.session->contains("extra"));

  const char* unreadable[] = {
      R"({"version":"0.5.2"})",                     // required keys missing
      R"({"ui_thread":1,"seconds":2,"seconds":3})", // a key twice
      R"({"ui_thread":"1","seconds":2})",           // a wrong type
      R"({"ui_thread":1,"seconds":2} x)",           // something after the object
  };
  for (const char* payload : unreadable) {
    f.handler.on_message(k_freeze, freeze_payload);
    ASSERT_TRUE(f.handler.context_snapshot().freeze);
    f.handler.on_message(k_freeze, payload);
    EXPECT_FALSE(f.handler.context_snapshot().freeze) << payload;
  }
  f.handler.on_message(k_freeze, R"([5,true,9,{"wall_ms":1000,"cpu_ms":10}])"); // the array form
  ASSERT_TRUE(f.handler.context_snapshot().freeze);
  EXPECT_EQ((*f.handler.context_snapshot().freeze)["busy"]["cpu_ms"], 10);
  f.handler.on_message(k_app_state,
                       R"({"downloads":1,"running":0,"queues":1,"windows":["main"],"scale":1.5})");
  EXPECT_TRUE(f.handler.context_snapshot().app_state);
}

TEST(MonitorHandler, EventsCarryTheContextAndTheEndSaysWhetherItWasClosing) {
  for (bool closing : {false, true}) {
    Fixture f;
    f.handler.on_message(k_panic, panic_payload);
    auto path = f.dump();
    ASSERT_EQ(f.events.size(), 1u);
    const auto* written = std::get_if<DumpWritten>(&f.events[0]);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->kind, CrashKind::panic);
    EXPECT_EQ(written->path, path);
    EXPECT_TRUE(written->context.panic); // the copy from before the panic was cleared
    EXPECT_FALSE(f.handler.context_snapshot().panic);

    f.handler.on_message(k_recovered, "");
    EXPECT_TRUE(std::holds_alternative<RecoveredEvent>(f.events.back()));
    if (closing)
      f.handler.on_message(k_closing, "");
    EXPECT_TRUE(f.handler.on_client_gone(1));
    EXPECT_FALSE(f.handler.on_client_gone(0));
    const auto* gone = std::get_if<ClientGone>(&f.events.back());
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->closing, closing);
  }
}

TEST(DumpFiles, TwoDumpsOfTheSameSecondKeepBothFiles) {
  test::TempDir data;
  auto folder = data / "crashes";
  auto first = create_dump_file(folder, "2026-01-31_08-05-09-crash");
  auto second = create_dump_file(folder, "2026-01-31_08-05-09-crash");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->path.filename(), "2026-01-31_08-05-09-crash.dmp");
  EXPECT_EQ(second->path.filename(), "2026-01-31_08-05-09-crash-2.dmp");
  EXPECT_EQ(test::mode_of(first->path), 0600u);
  EXPECT_EQ(test::mode_of(folder), 0700u);
}

TEST(DumpFiles, TheStemIsTheLocalTimeAndTheKind) {
  std::tm local{};
  local.tm_year = 2025 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 7;
  local.tm_hour = 14;
  local.tm_min = 5;
  local.tm_sec = 9;
  local.tm_isdst = -1;
  auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));
  EXPECT_EQ(dump_file_stem(CrashKind::freeze, when), "2025-03-07_14-05-09-freeze");
}

} // namespace
} // namespace tov::crash
