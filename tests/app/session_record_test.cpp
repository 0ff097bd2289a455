// The Session record the crash monitor keeps: a window start sends it again
// once its renderer draws, so that a report says what drew the window.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include "app/core/health/crash_link.hpp"
#include "app/settings/settings.hpp"
#include "ipc/datadir.hpp"
#include "platform/folders.hpp"
#include "support/latch.hpp"
#include "tools/install_kind.hpp"

namespace tov::app::crash_link {
namespace {

TEST(SessionRecord, SaysWhatDrawsOnceItIsKnown) {
  SessionFacts facts;
  facts.install = "Built from source";
  facts.language = "en";
  const auto before = nlohmann::ordered_json::parse(session_record(facts, 7, "/opt/tolvane/tolvane", 100));
  EXPECT_EQ(before["renderer"], "");
  const auto after = nlohmann::ordered_json::parse(
      session_record(facts, 7, "/opt/tolvane/tolvane", 100, "OpenGL \u2014 the default here"));
  EXPECT_EQ(after["renderer"], "OpenGL \u2014 the default here");
  // The same record otherwise, keys in their order.
  auto same = after;
  same["renderer"] = "";
  EXPECT_EQ(same, before);
  std::vector<std::string> keys;
  for (const auto& [key, value] : after.items())
    keys.push_back(key);
  EXPECT_EQ(keys.back(), "renderer");
  EXPECT_EQ(keys.size(), 12u);
}

// The session and the problem report name how this copy was installed, by
// the rule over where it lies: the test program in its build folder counts
// as the plain zip, never as built from source.
TEST(SessionRecord, NamesHowThisCopyWasInstalled) {
  const std::string expected(tools::install_kind_text(
      tools::install_kind_for(ipc::portable_data_dir().has_value(), platform::executable_path(),
                              tools::appimage_file().has_value())));
  ASSERT_NE(expected, "Built from source");
  EXPECT_EQ(session_facts(settings::Settings{}).install, expected);

  auto opened = std::make_shared<test::Latch>();
  auto address = std::make_shared<std::string>();
  auto mutex = std::make_shared<std::mutex>();
  ASSERT_TRUE(report_problem_now([=](std::string_view text) {
    {
      std::lock_guard hold(*mutex);
      *address = std::string(text);
    }
    opened->release();
  }));
  ASSERT_TRUE(opened->wait());
  std::lock_guard hold(*mutex);
  std::string encoded = expected;
  std::ranges::replace(encoded, ' ', '+');
  EXPECT_NE(address->find("&install=" + encoded), std::string::npos) << *address;
}

} // namespace
} // namespace tov::app::crash_link
