// The Session record the crash monitor keeps: a window start sends it again
// once its renderer draws, so that a report says what drew the window.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/health/crash_link.hpp"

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

} // namespace
} // namespace tov::app::crash_link
