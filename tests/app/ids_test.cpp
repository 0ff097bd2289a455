// Download ids are given once: the counter stays above every id in the list,
// a repeated id is given a new one at load, and at the counter's top an add
// is refused rather than an id given again.
#include <set>

#include <gtest/gtest.h>

#include "app/core/actions/add.hpp"
#include "app/model/ids.hpp"
#include "app/store/load.hpp"
#include "app_support.hpp"
#include "ipc/envelope.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

// Tests the giving of download ids at three levels: the plain counter functions, loading a list
// file, and adding through a running app. The value named here marks that no id is left, so the
// highest id that can be given is one below it. Each level has to raise a counter that lags behind
// the list, or a new download would share an id with an old one.
constexpr std::uint64_t k_top = model::k_no_id_left;

std::vector<model::Item> items_with(std::initializer_list<std::uint64_t> ids) {
  std::vector<model::Item> items;
  for (std::uint64_t id : ids)
    items.push_back(test::plain_item(id));
  return items;
}

TEST(Ids, TheCounterStaysAboveEveryIdAndNeverWraps) {
  struct Case {
    std::initializer_list<std::uint64_t> ids;
    std::uint64_t next_id;
    std::uint64_t above;
  };
  // The counter ends above the highest id but is never lowered: ids up to 3 turn 2 into 4 and
  // leave 10 alone. An empty list with counter 0 starts at 1, and at the top the counter stays
  // put.
  const Case cases[] = {
      {{1, 2, 3}, 2, 4},       {{1, 2, 3}, 10, 10}, {{}, 0, 1},          {{7}, 0, 8},
      {{k_top - 1}, 1, k_top}, {{k_top}, 5, k_top}, {{1}, k_top, k_top},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "next_id " << c.next_id);
    EXPECT_EQ(model::next_id_above(items_with(c.ids), c.next_id), c.above);
  }
  // One id is left. The first call hands it out and moves the counter to the top; the second gives
  // nothing and leaves the counter there.
  std::uint64_t counter = k_top - 1;
  EXPECT_EQ(model::take_id(counter), k_top - 1);
  EXPECT_EQ(model::take_id(counter), std::nullopt) << "the top is never given";
  EXPECT_EQ(counter, k_top);
}

class IdsInTheList : public test::AppTest {
protected:
  // Every add sends the same URL, so two adds in one test differ only in the id they are given.
  std::expected<answers::AddAnswer, ipc::ErrorAnswer> add(App& app) {
    ipc::Envelope request;
    request.url = "http://127.0.0.1/new.bin";
    request.later = true;
    return add_download(app, std::move(request), AddSource::command_line);
  }
};

TEST_F(IdsInTheList, LoadingRaisesTheCounterAndRenumbersARepeatedId) {
  fs::create_directories(list_path().parent_path());
  std::string items;
  // The second 2 is the repeated id, and next_id in the file is too low as well. The first holder
  // keeps 2, the later item becomes 4, and the next add therefore gets 5.
  for (std::uint64_t id : {1, 2, 3, 2})
    items += (items.empty() ? "" : ",") +
             store::test::item_json(id, "https://example.com/f", dir_ / ("f" + std::to_string(id)), "Queued");
  store::test::write_text(list_path(),
                          fmt::format(R"({{"version": 2, "next_id": 2, "items": [{}]}})", items));
  store::DownloadList list = store::load_list_file(list_path(), 0);
  std::vector<std::uint64_t> ids;
  for (const auto& item : list.items)
    ids.push_back(item.id);
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 2, 3, 4}));
  auto app = make(std::move(list));
  auto added = add(*app);
  ASSERT_TRUE(added) << added.error().error;
  EXPECT_EQ(added->id, 5u);
}

TEST_F(IdsInTheList, AnAddIsGivenAnIdAboveEveryIdOfTheList) {
  store::DownloadList list;
  list.items = items_with({1, 2, 3});
  // This list never passes through a file, so the low counter must also be raised when the app is
  // made from it.
  list.next_id = 2;
  auto app = make(std::move(list));
  auto added = add(*app);
  ASSERT_TRUE(added) << added.error().error;
  EXPECT_EQ(added->id, 4u);
}

TEST_F(IdsInTheList, AtTheTopAnAddIsRefusedAndNothingIsAdded) {
  store::DownloadList list;
  list.items = items_with({1});
  list.next_id = k_top - 1;
  auto app = make(std::move(list));
  auto first = add(*app);
  ASSERT_TRUE(first) << first.error().error;
  EXPECT_EQ(first->id, k_top - 1);
  // A second attempt shows that a refusal leaves the counter at the top, so the next add is
  // refused too.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto refused = add(*app);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "no-id-left");
    EXPECT_EQ(refused.error().error, std::string(k_no_id_left_text));
  }
  EXPECT_EQ(app->items.size(), 2u);
  std::set<std::uint64_t> ids;
  for (const auto& item : app->items)
    ids.insert(item.id);
  // A set drops duplicates, so equal sizes mean that all ids differ.
  EXPECT_EQ(ids.size(), app->items.size()) << "no id given twice";
}

} // namespace
} // namespace tov::app
