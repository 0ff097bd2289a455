// The items read from runs of elements on several threads: in file order,
// the damaged ones named by their place in the whole array, and a failure
// on any thread ending the reading on the calling one.
#include "app/store/run_reader.hpp"

#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "store_support.hpp"

namespace tov::store::test {
namespace {

class RunReading : public StoreTest {
protected:
  std::string item(std::uint64_t id) const {
    return item_json(id, "https://example.com/f" + std::to_string(id), dir_ / ("f" + std::to_string(id)),
                     id % 3 == 0 ? "Complete" : "Queued");
  }
  // `runs` runs of `per_run` items, the item of the ids in `bad` damaged.
  std::vector<std::string> runs(std::size_t runs, std::size_t per_run,
                                const std::set<std::uint64_t>& bad) const {
    std::vector<std::string> out;
    std::uint64_t id = 1;
    for (std::size_t r = 0; r < runs; ++r) {
      std::string text;
      for (std::size_t i = 0; i < per_run; ++i, ++id) {
        std::string one = item(id);
        if (bad.contains(id))
          one.replace(one.find("\"size\": 5000"), 12, "\"size\": \"big\"");
        text += (i == 0 ? "" : ",\n") + one;
      }
      out.push_back(std::move(text));
    }
    return out;
  }
};

TEST_F(RunReading, ItemsComeInFileOrderWithTheDamagedNamedByTheirPlaceInTheArray) {
  struct Case {
    const char* what;
    std::size_t runs;
    std::size_t per_run;
    std::set<std::uint64_t> bad;
    Keep keep;
  };
  const Case cases[] = {
      {"more runs than are held between the threads", 80, 7, {}, Keep::items},
      {"damaged items in early and late runs", 40, 5, {3, 102, 200}, Keep::items},
      {"checked only", 40, 5, {102}, Keep::none},
      {"one run", 1, 3, {}, Keep::items},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto texts = runs(c.runs, c.per_run, c.bad);
    RunReader reader(c.keep, 16);
    ASSERT_TRUE(reader.run([&](const json::detail::RunSink& sink) {
      for (const auto& text : texts)
        if (!sink(text, {}))
          return false;
      return true;
    }));
    const std::size_t total = c.runs * c.per_run;
    EXPECT_EQ(reader.count(), total);
    std::vector<std::uint64_t> ids;
    for (const auto& read : reader.items().items)
      ids.push_back(read.id);
    std::vector<std::uint64_t> expected;
    for (std::uint64_t id = 1; id <= total && c.keep == Keep::items; ++id)
      if (!c.bad.contains(id))
        expected.push_back(id);
    EXPECT_EQ(ids, expected);
    std::vector<std::size_t> skipped;
    for (const auto& s : reader.items().skipped) {
      skipped.push_back(s.index);
      EXPECT_NE(s.reason.find("line"), std::string::npos) << s.reason;
    }
    std::vector<std::size_t> expected_skipped;
    for (std::uint64_t id : c.bad)
      expected_skipped.push_back(id - 1);
    EXPECT_EQ(skipped, expected_skipped);
  }
}

// A run that does not scan, or a cut that does not, gives false: the text is
// then read the one way. Something the cut throws comes out of run() once
// every thread has stopped, whatever the readers were doing.
TEST_F(RunReading, AFailureOnAnyThreadEndsTheReading) {
  const auto texts = runs(60, 4, {});
  for (std::size_t broken_at : {std::size_t{0}, std::size_t{30}, std::size_t{59}}) {
    RunReader reader(Keep::items, 0);
    EXPECT_FALSE(reader.run([&](const json::detail::RunSink& sink) {
      for (std::size_t i = 0; i < texts.size(); ++i)
        if (!sink(i == broken_at ? texts[i] + "," : texts[i], {}))
          return false;
      return true;
    })) << broken_at;
  }
  {
    RunReader reader(Keep::items, 0);
    EXPECT_FALSE(reader.run([&](const json::detail::RunSink& sink) {
      for (const auto& text : texts)
        sink(text, {});
      return false;
    }));
  }
  for (std::size_t throw_at : {std::size_t{0}, std::size_t{45}}) {
    RunReader reader(Keep::items, 0);
    EXPECT_THROW(reader.run([&](const json::detail::RunSink& sink) -> bool {
      for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i == throw_at)
          throw std::runtime_error("no room");
        sink(texts[i], {});
      }
      return true;
    }),
                 std::runtime_error);
  }
}

} // namespace
} // namespace tov::store::test
