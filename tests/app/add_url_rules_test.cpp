// The rules of a typed address without a window: what the add-address
// window accepts, where an address goes, what the history keeps of it, what
// an address already in the list leads to, and where a login typed with it
// is kept (the sign-in store, never the list file in the clear).
#include <gtest/gtest.h>

#include "app/dialogs/add_url/model.hpp"
#include "app/dialogs/file_info/file_info.hpp"
#include "app/dialogs/file_info/intake.hpp"
#include "app/store/list_file.hpp"
#include "app_support.hpp"

namespace {

using namespace tov;
using dialogs::addurl::DuplicateStep;
using dialogs::addurl::Route;

TEST(AddUrlRules, AcceptsAddressesTheProgramDownloadsAndMagnetLinks) {
  struct Case {
    std::string_view typed;
    std::optional<std::string_view> taken; // none: "Invalid address"
  };
  const Case cases[] = {
      {"http://example.com/a.zip", "http://example.com/a.zip"},
      {"  https://example.com/a.zip \t", "https://example.com/a.zip"},
      {"example.com/file.zip", "https://example.com/file.zip"},
      {"ftp://files.example.com/pub/a.iso", "ftp://files.example.com/pub/a.iso"},
      {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567",
       "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"},
      {"mailto:someone@example.com", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"plain words here", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto taken = dialogs::addurl::accepted_address(c.typed);
    ASSERT_EQ(taken.has_value(), c.taken.has_value());
    if (taken) {
      EXPECT_EQ(taken->serialize(), *c.taken);
    }
  }
}

TEST(AddUrlRules, MagnetLinksAndTorrentAddressesGoToTheTorrentIntake) {
  struct Case {
    std::string_view address;
    Route route;
  };
  const Case cases[] = {
      {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", Route::torrent},
      {"http://example.com/linux.torrent", Route::torrent},
      {"https://example.com/LINUX.TORRENT", Route::torrent},
      {"http://example.com/linux.torrent.zip", Route::file_info},
      {"http://example.com/a.zip", Route::file_info},
      {"ftp://example.com/a.torrent", Route::file_info},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(dialogs::addurl::route_of(url::Url::parse(c.address).value()), c.route);
  }
}

TEST(AddUrlRules, TheHistoryNeverKeepsAPassword) {
  struct Case {
    std::string_view address;
    std::string_view kept;
  };
  const Case cases[] = {
      {"http://bob:pa55@example.com/a.zip", "http://bob@example.com/a.zip"},
      {"ftp://anna:s%40cret@example.com:2121/a", "ftp://anna@example.com:2121/a"},
      {"https://example.com/a?q=1", "https://example.com/a?q=1"},
      {"http://bob@example.com/a", "http://bob@example.com/a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(dialogs::addurl::history_entry(url::Url::parse(c.address).value()), c.kept);
  }
}

TEST(AddUrlRules, AnAddressInTheListFollowsTheDuplicateSetting) {
  using dialogs::addurl::Existing;
  const Existing finished{.complete = true, .running = false, .file_exists = true, .folder_exists = true};
  const Existing file_gone{.complete = true, .running = false, .file_exists = false, .folder_exists = true};
  const Existing folder_gone{
      .complete = true, .running = false, .file_exists = false, .folder_exists = false};
  const Existing running{.complete = false, .running = true, .file_exists = false, .folder_exists = true};
  const Existing stopped{.complete = false, .running = false, .file_exists = false, .folder_exists = true};
  struct Case {
    std::uint8_t action;
    Existing existing;
    DuplicateStep step;
  };
  const Case cases[] = {
      {0, finished, DuplicateStep::ask},
      {1, finished, DuplicateStep::pass},
      {2, finished, DuplicateStep::replace_then_pass},
      {3, finished, DuplicateStep::show_existing},
      {2, running, DuplicateStep::pass},
      {2, stopped, DuplicateStep::replace_then_pass},
      {3, running, DuplicateStep::show_existing},
      // A finished file deleted from its folder gives way without a question.
      {0, file_gone, DuplicateStep::remove_then_pass},
      {3, file_gone, DuplicateStep::remove_then_pass},
      // Its whole folder gone (a drive not there now): the rule decides.
      {0, folder_gone, DuplicateStep::ask},
      {9, finished, DuplicateStep::ask},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.action) << " " << c.existing.complete << c.existing.running
                                    << c.existing.file_exists << c.existing.folder_exists);
    EXPECT_EQ(dialogs::addurl::duplicate_step(c.action, c.existing), c.step);
  }
}

class TypedLogin : public app::test::AppTest {};

// A login typed with the address, or carried in it, is kept in the sign-in
// store as the download's own, for the address's server and user; the
// download's address names the user, the list file never holds the password
// in the clear.
TEST_F(TypedLogin, GoesToTheSignInStoreAndNeverIntoTheListInTheClear) {
  struct Case {
    std::string_view address;
    std::optional<app::Login> typed;
    settings::SiteLogin kept;
    std::string_view shown; // the new-download window's address
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/a.zip",
       app::Login{"ann", "typed-s3cret"},
       {"http://ann@127.0.0.1:8080", "ann", "typed-s3cret"},
       "http://ann@127.0.0.1:8080/a.zip"},
      {"https://bob:in-address-pa55@127.0.0.1/b.zip",
       std::nullopt,
       {"https://bob@127.0.0.1:443", "bob", "in-address-pa55"},
       "https://bob:in-address-pa55@127.0.0.1/b.zip"},
      {"ftp://cy@127.0.0.1/c.zip",
       app::Login{"d@n", "typed:pw"},
       {"ftp://d%40n@127.0.0.1:21", "d@n", "typed:pw"},
       "ftp://d%40n@127.0.0.1/c.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    auto app = make();
    dialogs::DialogStates states;
    dialogs::take_typed_address(*app, states, url::Url::parse(c.address).value(), c.typed);
    ASSERT_EQ(app->settings.site_logins.size(), 1u);
    EXPECT_EQ(app->settings.site_logins.front(), c.kept);
    EXPECT_TRUE(app->list_dirty);
    // The new-download window is open for the address.
    const auto* info = states.find<dialogs::FileInfoState>(dialogs::k_file_info_name);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->address.serialize(), c.shown);
    const std::vector<model::Item> items;
    const std::optional<model::Layout> none;
    auto bytes =
        store::serialize_list(list_path(), {app->next_id, items, none, none, app->settings, app->queues});
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->find(c.kept.password), std::string::npos) << *bytes;
  }
}

} // namespace
