// A download's properties, without a window: what OK accepts and hands
// over, and what the change set does to the download, its resume state
// beside the file, its log, the sign-in store and its file's folder.
#include "app/dialogs/properties/model.hpp"

#include <gtest/gtest.h>

#include "app/core/app/logic_step.hpp"
#include "app/store/list_file.hpp"
#include "app_support.hpp"
#include "engine/download/state.hpp"
#include "ipc/envelope.hpp"
#include "worker_support.hpp"

namespace tov::dialogs::properties {
namespace {

namespace fs = std::filesystem;
using app::test::write_file;

constexpr std::string_view k_refused = "The address must be an http(s) or ftp(s) address";

// The fixture holds an app with one stopped download. Each test takes a PropertiesState from
// state(), changes fields as the user would in the window, and passes it to confirm(), which
// answers with a change set or an error text. Tests of the effects hand that change set to
// apply_edit() and then look at the download, the settings or the disk.
class PropertiesRules : public app::test::AppTest {
protected:
  void SetUp() override {
    app_ = make();
    model::Item item = app::test::plain_item(1);
    // The "in" folder is only named here, not made. A test that saves a resume state beside the
    // file has to create it first.
    item.dest = dir_ / "in" / "f1.iso";
    item.file_name = "f1.iso";
    item.status = model::DownloadStatus::stopped;
    app_->items.push_back(item);
  }
  // Reads the list again on each call, so checks after apply_edit() see the download as it now
  // stands and not a copy.
  model::Item& item() { return app_->items.front(); }
  // A snapshot: calling it again after apply_edit() shows what a newly opened window would be
  // filled with.
  PropertiesState state() { return first_state(*app_, item()); }
  // Runs passes until the workers' answers are in the list.
  void settle() {
    // Joining comes before the pass because a pass can only take in answers that are already
    // there. The second round covers work that the first pass may itself start.
    app_->workers.join_all();
    app::app_logic_step(*app_);
    app_->workers.join_all();
    app::app_logic_step(*app_);
  }
  std::unique_ptr<app::App> app_;
};

TEST_F(PropertiesRules, OkTakesOnlyHttpAndFtpAddressesOfADownloadThatMayChange) {
  struct Case {
    std::string typed;
    model::DownloadStatus status;
    std::optional<std::string> address; // the change set's new address
    // Kept apart from address because an empty address has two meanings: the same magnet link is
    // refused for a stopped download, but accepted without any change for a complete one.
    bool refused;
  } cases[] = {
      {"  http://127.0.0.1/new.iso \t", model::DownloadStatus::stopped, "http://127.0.0.1/new.iso", false},
      {"ftps://127.0.0.1/new.iso", model::DownloadStatus::error, "ftps://127.0.0.1/new.iso", false},
      {"HTTPS://127.0.0.1:8443/a b", model::DownloadStatus::queued, "https://127.0.0.1:8443/a%20b", false},
      {"http://127.0.0.1/f1", model::DownloadStatus::stopped, std::nullopt, false}, // unchanged
      {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", model::DownloadStatus::stopped,
       std::nullopt, true},
      {"file:///etc/passwd", model::DownloadStatus::stopped, std::nullopt, true},
      {"ws://127.0.0.1/x", model::DownloadStatus::stopped, std::nullopt, true},
      {"not an address", model::DownloadStatus::stopped, std::nullopt, true},
      {"", model::DownloadStatus::stopped, std::nullopt, true},
      // A finished download's address is shown, never changed: no check.
      {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", model::DownloadStatus::complete,
       std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The status must be set before state() is called, since the state is built from the download.
    // All cases share that one download, so each sets its own status.
    item().status = c.status;
    PropertiesState s = state();
    s.address = c.typed;
    auto edit = confirm(s, item());
    if (c.refused) {
      ASSERT_FALSE(edit);
      EXPECT_EQ(edit.error(), k_refused);
      continue;
    }
    ASSERT_TRUE(edit) << edit.error();
    EXPECT_EQ(edit->address ? std::optional(edit->address->serialize()) : std::nullopt, c.address);
  }
}

TEST_F(PropertiesRules, TheChangeSetTakesTheTextsAsTheUserMeantThem) {
  struct Case {
    std::string referer, user, password;
    bool direct;
    // An empty referer or login in the change set means that the download shall have none, and
    // applying it removes the old one. An empty direct means that the choice was not switched.
    std::optional<std::string> want_referer;
    std::optional<std::pair<std::string, std::string>> want_login;
    std::optional<bool> want_direct;
  } cases[] = {
      {"  http://127.0.0.1/page ", "ann", " secret ", false, "http://127.0.0.1/page",
       std::pair{"ann", " secret "}, std::nullopt},
      {"   ", "", "still typed", true, std::nullopt, std::nullopt, true}, // no user: no sign-in
      {"", "bob", "", false, std::nullopt, std::pair{"bob", ""}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user + "/" + c.referer);
    PropertiesState s = state();
    s.referer = c.referer;
    s.user = c.user;
    s.password = c.password;
    s.direct = c.direct;
    s.description = " kept as typed ";
    auto edit = confirm(s, item());
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->referer, c.want_referer);
    // The user alone decides whether there is a sign-in: "bob" with an empty password is one,
    // while a password without a user is dropped. Blanks around a password are part of it and
    // stay, unlike those around a referer.
    EXPECT_EQ(edit->login, c.want_login);
    EXPECT_EQ(edit->direct, c.want_direct);
    EXPECT_EQ(edit->description, " kept as typed ");
  }
}

// A new address reaches the resume state beside the file too, so that the
// next resume asks the new address and not the old one.
TEST_F(PropertiesRules, ANewAddressRewritesTheResumeStateAndIsLogged) {
  item().status = model::DownloadStatus::error;
  item().error = "HTTP 404";
  fs::create_directories(item().dest.parent_path());
  // The final address differs from the first one, so the check after the edit can tell whether
  // both were replaced. The size is there to show that other fields survive the rewrite.
  state::ResumeState resume{.url = *url::Url::parse(item().url),
                            .final_url = *url::Url::parse("http://127.0.0.1/redirected/f1"),
                            .dest = item().dest,
                            .size = 10,
                            .segments = {}};
  ASSERT_TRUE(state::save_resume_state(resume, state::state_path(item().dest)));

  PropertiesState s = state();
  s.address = " http://127.0.0.2:8080/mirror/f1.iso ";
  auto edit = confirm(s, item());
  ASSERT_TRUE(edit && edit->address);
  // The state file is read back without a settle() in between, so apply_edit() must have written
  // it by the time it returns.
  apply_edit(*app_, *edit);

  auto back = state::read_resume_state(state::state_path(item().dest));
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->url.serialize(), "http://127.0.0.2:8080/mirror/f1.iso");
  // The old redirect target belonged to the old address. If it stayed, the state would still point
  // to the old server.
  EXPECT_EQ(back->final_url.serialize(), "http://127.0.0.2:8080/mirror/f1.iso");
  EXPECT_EQ(back->size, 10u) << "the rest of the state stays";
  EXPECT_EQ(item().url, "http://127.0.0.2:8080/mirror/f1.iso");
  ASSERT_FALSE(item().log.empty());
  // The log names the host only, without the port 8080 or the path.
  EXPECT_EQ(item().log.back().text, "Address changed to 127.0.0.2");
  // A new address also ends the failed state: error becomes stopped and "HTTP 404" is cleared.
  EXPECT_EQ(item().status, model::DownloadStatus::stopped);
  EXPECT_EQ(item().error, std::nullopt);
}

TEST_F(PropertiesRules, WithoutAResumeStateTheDownloadStillTakesTheAddress) {
  PropertiesState s = state();
  s.address = "ftp://127.0.0.1/f1.iso";
  apply_edit(*app_, *confirm(s, item()));
  EXPECT_EQ(item().url, "ftp://127.0.0.1/f1.iso");
  EXPECT_FALSE(fs::exists(state::state_path(item().dest))) << "no state file is made up";
}

TEST_F(PropertiesRules, SwitchingDirectResetsTheResolvedAddressAndLogsIt) {
  fs::create_directories(item().dest.parent_path());
  state::ResumeState resume{.url = *url::Url::parse(item().url),
                            .final_url = *url::Url::parse("https://127.0.0.1/unlocked/abc"),
                            .dest = item().dest,
                            .segments = {}};
  ASSERT_TRUE(state::save_resume_state(resume, state::state_path(item().dest)));
  const std::size_t logged = item().log.size();

  // A state passed on untouched must give a change set that does nothing, although it still goes
  // through confirm() and apply_edit().
  PropertiesState unchanged = state();
  apply_edit(*app_, *confirm(unchanged, item()));
  EXPECT_EQ(item().log.size(), logged) << "nothing changed, nothing logged";

  PropertiesState s = state();
  s.direct = true;
  apply_edit(*app_, *confirm(s, item()));
  EXPECT_TRUE(item().direct);
  EXPECT_EQ(item().log.back().text, "Set to download directly, not through the debrid account");
  auto back = state::read_resume_state(state::state_path(item().dest));
  ASSERT_TRUE(back);
  // The two addresses were saved different, so they can only be equal now if the resolved one was
  // reset.
  EXPECT_EQ(back->final_url, back->url);
}

// The sign-in typed in the window is the download's own in the sign-in
// store, for its server and user: the address names the user, the next
// start of the download finds it there, the window shows it again, and the
// list file keeps it only in its stored form.
TEST_F(PropertiesRules, ASignInGoesToTheSignInStoreAndNeverIntoTheListInTheClear) {
  app_->settings.site_logins = {{"*.example.org", "wide", "wide-pw"}};
  PropertiesState s = state();
  s.user = "ann";
  s.password = "pw-typed-in-properties";
  apply_edit(*app_, *confirm(s, item()));
  ASSERT_EQ(app_->settings.site_logins.size(), 2u);
  // The download's own entry stands before the wildcard one. Its site spells out the user and port
  // 80, while the download's address leaves the default port out.
  EXPECT_EQ(app_->settings.site_logins[0],
            (settings::SiteLogin{"http://ann@127.0.0.1:80", "ann", "pw-typed-in-properties"}));
  EXPECT_EQ(item().url, "http://ann@127.0.0.1/f1");
  EXPECT_EQ(app_->settings.site_logins[1].site, "*.example.org") << "another site's sign-in stays";
  EXPECT_EQ(state().user, "ann");
  EXPECT_EQ(state().password, "pw-typed-in-properties");

  const std::optional<model::Layout> none;
  auto bytes = store::serialize_list(list_path(),
                                     {app_->next_id, app_->items, none, none, app_->settings, app_->queues});
  ASSERT_TRUE(bytes) << bytes.error().message();
  // Searches the whole serialized list, so the password would be found in the settings as well as
  // in a download's address.
  EXPECT_EQ(bytes->find("pw-typed-in-properties"), std::string::npos);

  // Another user typed replaces the download's own sign-in.
  PropertiesState other = state();
  other.user = "bo b";
  other.password = "pw-of-bob";
  apply_edit(*app_, *confirm(other, item()));
  // The site text contains the user, so adding bob's entry without taking ann's out would leave
  // three. In the site and the address the space is written as %20, while the user field keeps "bo
  // b".
  ASSERT_EQ(app_->settings.site_logins.size(), 2u);
  EXPECT_EQ(app_->settings.site_logins[0],
            (settings::SiteLogin{"http://bo%20b@127.0.0.1:80", "bo b", "pw-of-bob"}));
  EXPECT_EQ(item().url, "http://bo%20b@127.0.0.1/f1");
  EXPECT_EQ(state().user, "bo b");

  // A cleared user takes the download's own sign-in out again, and the
  // user out of its address.
  PropertiesState cleared = state();
  // The password stays as state() filled it in; the empty user is enough to remove the sign-in.
  cleared.user.clear();
  apply_edit(*app_, *confirm(cleared, item()));
  ASSERT_EQ(app_->settings.site_logins.size(), 1u);
  EXPECT_EQ(app_->settings.site_logins[0].site, "*.example.org");
  EXPECT_EQ(item().url, "http://127.0.0.1/f1");
}

TEST_F(PropertiesRules, TheRefererIsTheRequestsAndAnEmptyOneRemovesIt) {
  auto request = std::make_shared<ipc::Envelope>();
  request->referer = "http://127.0.0.1/old-page";
  request->user_agent = "kept";
  // The test keeps its own pointer to this request. The edit therefore has to put a changed copy
  // in its place, and user_agent shows that the copy carries the other fields along.
  item().runtime.request = request;
  PropertiesState s = state();
  EXPECT_EQ(s.referer, "http://127.0.0.1/old-page");
  s.referer = " http://127.0.0.1/new-page ";
  apply_edit(*app_, *confirm(s, item()));
  ASSERT_TRUE(item().runtime.request);
  EXPECT_EQ(item().runtime.request->referer, "http://127.0.0.1/new-page");
  EXPECT_EQ(item().runtime.request->user_agent, "kept");
  EXPECT_EQ(request->referer, "http://127.0.0.1/old-page") << "the shared request is not written to";
  // Blanks alone count as empty, and the result is no referer at all rather than an empty string.
  s.referer = "  ";
  apply_edit(*app_, *confirm(s, item()));
  EXPECT_EQ(item().runtime.request->referer, std::nullopt);
}

TEST_F(PropertiesRules, AFinishedFileMovesToThePickedFolderAndTheListFollows) {
  item().status = model::DownloadStatus::complete;
  // Sets both the size and the downloaded count to 9, the length of "iso bytes" written next.
  item().downloaded = item().size.emplace(9);
  write_file(item().dest, "iso bytes");
  fs::create_directories(dir_ / "out");
  // The order matters: the first case must leave the file where it is, so that the second can move
  // it away. The first folder ends in a separator, so it must be recognised as the same folder
  // despite the different spelling.
  struct Case {
    fs::path folder;
    fs::path where;
  } cases[] = {
      {dir_ / "in" / "", dir_ / "in" / "f1.iso"}, // the folder it is in: nothing moves
      {dir_ / "out", dir_ / "out" / "f1.iso"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string());
    PropertiesState s = state();
    s.folder = c.folder;
    EXPECT_EQ(shown_target(s, item()).lexically_normal(), c.where);
    apply_edit(*app_, *confirm(s, item()));
    // The move's result reaches the list only through the workers and a logic pass, so dest is
    // checked after both.
    settle();
    EXPECT_EQ(item().dest, c.where);
    EXPECT_TRUE(fs::exists(c.where));
  }
  EXPECT_FALSE(fs::exists(dir_ / "in" / "f1.iso"));
  EXPECT_TRUE(app_->moves.running.empty());
}

TEST_F(PropertiesRules, WhatMayChangeFollowsTheDownloadsState) {
  // The address and the folder follow different rules. A stopped download may move while it has 0
  // bytes, but not with 5 bytes of a partial file; a complete one may move but no longer be
  // edited.
  struct Case {
    model::DownloadStatus status;
    std::uint64_t downloaded;
    bool editable, can_move;
  } cases[] = {
      {model::DownloadStatus::stopped, 0, true, true},
      {model::DownloadStatus::stopped, 5, true, false},
      {model::DownloadStatus::error, 5, true, false},
      {model::DownloadStatus::complete, 9, false, true},
  };
  for (const Case& c : cases) {
    item().status = c.status;
    item().downloaded = c.downloaded;
    const Editable e = editable(item());
    EXPECT_EQ(e.editable, c.editable) << int(c.status);
    EXPECT_EQ(e.can_move, c.can_move) << int(c.status);
  }
  // The id is part of the name, so the windows of two downloads do not share one.
  EXPECT_EQ(window_name(7), "properties-7");
}

} // namespace
} // namespace tov::dialogs::properties
