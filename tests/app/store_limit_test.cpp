// The one size limit of the list file: the writer writes no list the reader
// would refuse, and an add that would make the list larger is refused at the
// door that asked for it, so that a grown list always comes back whole.
#include <gtest/gtest.h>

#include "app/core/actions/add.hpp"
#include "app/core/app/asks.hpp"
#include "app/core/app/teardown.hpp"
#include "app/store/file_bytes.hpp"
#include "app/store/list_room.hpp"
#include "app/store/load_note.hpp"
#include "app/store/write.hpp"
#include "app_support.hpp"
#include "ipc/envelope.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;
using store::detail::ListSizeLimitForTests;

std::vector<model::Item> some_items(std::size_t count) {
  std::vector<model::Item> items;
  for (std::size_t i = 1; i <= count; ++i)
    items.push_back(test::plain_item(i));
  return items;
}

std::expected<std::string, i18n::IoError> bytes_of(const fs::path& list_path,
                                                   const std::vector<model::Item>& items) {
  const std::optional<model::Layout> none;
  const std::vector<model::Queue> queues;
  const settings::Settings settings = settings::defaults();
  return store::serialize_list(list_path, {items.size() + 1, items, none, none, settings, queues});
}

class ListLimit : public test::AppTest {
protected:
  void SetUp() override { fs::create_directories(list_path().parent_path()); }
};

TEST_F(ListLimit, TheWriterWritesWhatTheReaderReadsAndNoMore) {
  const std::vector<model::Item> first = some_items(10);
  const std::vector<model::Item> grown = some_items(50);
  const std::size_t size = bytes_of(list_path(), grown)->size();
  for (const std::size_t limit : {size - 1, size, size + 1}) {
    SCOPED_TRACE(limit);
    ListSizeLimitForTests bound(limit);
    ASSERT_TRUE(store::write_list_file(list_path(), *bytes_of(list_path(), first)));

    auto bytes = bytes_of(list_path(), grown);
    if (limit < size) {
      ASSERT_FALSE(bytes);
      EXPECT_EQ(
          bytes.error().message(),
          fmt::format("the download list would be larger than {} bytes, the most the program reads back; "
                      "remove downloads from the list",
                      limit));
    } else {
      ASSERT_TRUE(bytes);
      ASSERT_TRUE(store::write_list_file(list_path(), *bytes));
    }
    auto [list, notes] = store::load_list_noting(list_path(), 0);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(list.items.size(), limit < size ? first.size() : grown.size()) << "the file read back whole";
  }
}

TEST_F(ListLimit, AnItemTakesNoLessRoomThanItAddsToTheFile) {
  std::vector<model::Item> items = some_items(3);
  model::Item odd = test::plain_item(4);
  odd.url = "https://example.com/" + std::string(5000, 'a') + "?q=\"x\"\\\x01";
  odd.file_name = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \"quoted\".zip";
  odd.description = std::string(700, '\n');
  model::Item torrent = test::plain_item(5);
  torrent.torrent.emplace();
  for (const model::Item& item : {test::plain_item(4), odd, torrent}) {
    SCOPED_TRACE(item.url.substr(0, 40));
    const std::size_t before = bytes_of(list_path(), items)->size();
    std::vector<model::Item> more = items;
    more.push_back(item);
    const std::size_t after = bytes_of(list_path(), more)->size();
    EXPECT_GE(store::saved_item_size(item), after - before);
    EXPECT_LE(store::saved_item_size(item), after - before + 16) << "close, not a guess";
  }
}

// The limit as it is, without a file of its size.
TEST_F(ListLimit, TheRealLimitRefusesTheAddThatWouldPassIt) {
  ASSERT_EQ(store::list_size_limit(), store::k_list_size_limit);
  store::note_list_size(list_path(), store::k_list_size_limit - 1000);
  EXPECT_TRUE(store::take_list_room(list_path(), 999));
  auto refused = store::take_list_room(list_path(), 2);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "the download list is full: saved, it would be larger than 256 MiB, the most the "
            "program reads back; remove downloads from the list to add more");
  EXPECT_TRUE(store::take_list_room(list_path(), 1)) << "to the byte";
  EXPECT_FALSE(store::take_list_room(list_path(), 1));
}

// Adds through the channel until the list is full: the one that would pass
// the limit is refused with its reason, the window shows it, every add
// before it is saved, and the next start reads them all.
TEST_F(ListLimit, AnAddThatWouldPassTheLimitIsRefusedAtTheDoorAndTheListComesBackWhole) {
  ASSERT_TRUE(store::write_list_file(list_path(), *bytes_of(list_path(), some_items(20))));
  const std::size_t start = fs::file_size(list_path());
  ListSizeLimitForTests bound(start + 20000);
  auto app = make(store::load_list_file(list_path(), 0));
  ASSERT_EQ(app->items.size(), 20u);

  std::size_t added = 0;
  std::expected<answers::AddAnswer, ipc::ErrorAnswer> answer;
  for (int i = 0; i < 100; ++i) {
    ipc::Envelope request;
    request.url = "http://127.0.0.1/" + std::string(200, 'x') + std::to_string(i) + ".bin";
    request.later = true;
    answer = add_download(*app, std::move(request), AddSource::command_line);
    if (!answer)
      break;
    ++added;
  }
  ASSERT_FALSE(answer) << "the list fills up";
  EXPECT_GT(added, 2u);
  EXPECT_EQ(answer.error().code, std::string(store::k_list_full_code));
  EXPECT_EQ(answer.error().error, store::list_full_text());
  auto notice = newest_notice(*app);
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->message.find(store::list_full_text()), std::string::npos) << notice->message;
  EXPECT_EQ(app->items.size(), 20 + added) << "nothing of the refused add is kept";

  auto saved = app_teardown_saving(std::move(app), std::chrono::seconds(5));
  ASSERT_TRUE(saved) << saved.error();
  auto [list, notes] = store::load_list_noting(list_path(), 0);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(list.items.size(), 20 + added);
}

// A list another program wrote (shorter than this writer writes it: keys
// left out, no indentation) just under the limit: the room is counted from
// what the writer will write, so the adds are refused at the door and the
// user is told at once that the list cannot be saved; nothing accepted is
// ever lost.
TEST_F(ListLimit, TheRoomIsCountedFromWhatTheWriterWritesNotFromTheFileAsFound) {
  std::string items;
  for (int i = 1; i <= 20; ++i)
    items += fmt::format(
        R"({}{{"id":{},"url":"http://127.0.0.1/f{}.bin","file_name":"f{}.bin","dest":"/d/f{}.bin",)"
        R"("size":1,"downloaded":0,"status":"Stopped","category":"General","description":"",)"
        R"("last_try":null,"error":null,"resumable":true}})",
        i == 1 ? "" : ",", i, i, i, i);
  const std::string compact = R"({"version":2,"next_id":21,"items":[)" + items + "]}";
  store::test::write_text(list_path(), compact);
  for (const std::size_t headroom : {std::size_t{4000}, std::size_t{400000}}) {
    SCOPED_TRACE(headroom);
    store::test::write_text(list_path(), compact);
    ListSizeLimitForTests bound(compact.size() + headroom);
    auto app = make(store::load_list_file(list_path(), 0));
    ASSERT_EQ(app->items.size(), 20u);
    const bool fits = headroom > 100000;
    if (!fits) {
      auto notice = newest_notice(*app);
      ASSERT_TRUE(notice) << "told at once";
      EXPECT_NE(notice->message.find("The download list could not be saved"), std::string::npos)
          << notice->message;
    }
    std::size_t accepted = 0;
    for (int i = 0; i < 40; ++i) {
      ipc::Envelope request;
      request.url = "http://127.0.0.1/" + std::string(1500, 'l') + std::to_string(i) + ".bin";
      request.later = true;
      auto answer = add_download(*app, std::move(request), AddSource::command_line);
      if (!answer) {
        EXPECT_EQ(answer.error().code, std::string(store::k_list_full_code));
        break;
      }
      ++accepted;
    }
    if (!fits) {
      EXPECT_EQ(accepted, 0u) << "a list that cannot be saved takes no more";
      EXPECT_FALSE(app_teardown_saving(std::move(app), std::chrono::seconds(5)));
      EXPECT_EQ(store::test::read_text(list_path()), compact) << "the file as it was";
      continue;
    }
    EXPECT_GT(accepted, 0u);
    auto saved = app_teardown_saving(std::move(app), std::chrono::seconds(5));
    ASSERT_TRUE(saved) << saved.error();
    auto [list, notes] = store::load_list_noting(list_path(), 0);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(list.items.size(), 20 + accepted) << "every add answered ok is there";
  }
}

// A list that grows past the limit otherwise (its items' texts) is not
// saved: the file keeps the list as last saved, and it reads.
TEST_F(ListLimit, ASaveThatWouldPassTheLimitLeavesTheGoodFile) {
  ASSERT_TRUE(store::write_list_file(list_path(), *bytes_of(list_path(), some_items(20))));
  const std::string good = store::test::read_text(list_path());
  ListSizeLimitForTests bound(good.size() + 1000);
  auto app = make(store::load_list_file(list_path(), 0));
  app->items.front().description = std::string(2000, 'd');
  auto bytes = list_bytes(*app);
  ASSERT_FALSE(bytes);
  EXPECT_NE(bytes.error().find("the download list would be larger than"), std::string::npos) << bytes.error();
  EXPECT_FALSE(app_teardown_saving(std::move(app), std::chrono::seconds(5)));
  EXPECT_EQ(store::test::read_text(list_path()), good);
  EXPECT_EQ(store::load_list_file(list_path(), 0).items.size(), 20u);
}

} // namespace
} // namespace tov::app
