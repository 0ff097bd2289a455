// A browser's request while the window runs: an address the user is to see
// first opens the new-download window with what the browser knew (its
// referrer, cookies, name, folder), further requests wait their turn behind
// it, nothing is lost when the program ends with the window open, and a
// request that may not be carried out is refused before any window opens.
#include <gtest/gtest.h>

#include "action_support.hpp"
#include "app/core/requests/requests.hpp"
#include "app/dialogs/duplicate/duplicate.hpp"
#include "app/dialogs/file_info/file_info.hpp"
#include "app/dialogs/file_info/intake.hpp"
#include "app/dialogs/progress/progress.hpp"
#include "app/dialogs/routine/show/open_dialogs.hpp"
#include "app/model/category_lookup.hpp"
#include "app_support.hpp"
#include "ipc/envelope.hpp"

namespace {

using namespace tov;

class BrowserAddWindow : public app::test::AppTest {
protected:
  std::unique_ptr<app::App> app_ = make();
  dialogs::DialogStates states_;

  void SetUp() override { app_->window_requests.set_window(true); }
  // The dialogs' states once the windows asked for are open, as the window
  // layer opens them at its next frame.
  dialogs::DialogStates& states() {
    dialogs::Openers openers{states_, {}};
    EXPECT_TRUE(dialogs::open_requested(*app_, openers, {}).empty());
    return states_;
  }

  static ipc::Envelope from_browser(std::string address, std::optional<std::string> name = std::nullopt) {
    ipc::Envelope request;
    request.url = std::move(address);
    request.referer = "http://127.0.0.1:9/page.html";
    request.cookies = "session=abc";
    request.name = std::move(name);
    return request;
  }

  dialogs::FileInfoState* window() {
    return states().find<dialogs::FileInfoState>(dialogs::k_file_info_name);
  }
};

TEST_F(BrowserAddWindow, OpensTheNewDownloadWindowWithWhatTheBrowserKnew) {
  ipc::Envelope request = from_browser("http://127.0.0.1:9/get?id=7", "report.pdf");
  request.size = 1234;
  EXPECT_EQ(app::handle_envelope(*app_, std::move(request)), "ok");
  EXPECT_TRUE(app_->items.empty()) << "nothing is added before the user chose";
  dialogs::FileInfoState* open = window();
  ASSERT_NE(open, nullptr);
  ASSERT_NE(open->request, nullptr);
  EXPECT_EQ(open->request->referer, "http://127.0.0.1:9/page.html");
  EXPECT_EQ(open->facts.tag, dialogs::ProbeFacts::Tag::sized)
      << "a given name needs no question to the server";
  EXPECT_EQ(open->facts.size, 1234u);
  EXPECT_TRUE(open->save_as.ends_with("report.pdf")) << open->save_as;
  EXPECT_EQ(open->category, model::category_for_file("report.pdf"));
}

TEST_F(BrowserAddWindow, LaterRequestsWaitAndNothingIsLostAtExit) {
  EXPECT_EQ(app::handle_envelope(*app_, from_browser("http://127.0.0.1:9/one.zip")), "ok");
  EXPECT_EQ(app::handle_envelope(*app_, from_browser("http://127.0.0.1:9/two.zip", "second.zip")), "ok");
  // One handed over without the browser's context waits with them.
  ipc::Envelope plain;
  plain.url = "http://127.0.0.1:9/three.zip";
  EXPECT_EQ(app::handle_envelope(*app_, std::move(plain)), "ok");
  ASSERT_NE(window(), nullptr);
  EXPECT_EQ(window()->address_text, "http://127.0.0.1:9/one.zip");
  ASSERT_EQ(window()->waiting.size(), 2u);
  EXPECT_TRUE(app_->items.empty());

  dialogs::keep_unanswered_adds(*app_, states());
  EXPECT_EQ(window(), nullptr);
  ASSERT_EQ(app_->items.size(), 3u);
  std::vector<std::string> names;
  std::vector<std::uint64_t> ids;
  for (const model::Item& item : app_->items) {
    names.push_back(item.file_name);
    ids.push_back(item.id);
    EXPECT_EQ(item.runtime.task, nullptr) << "kept, not started";
    ASSERT_NE(item.runtime.request, nullptr);
    ASSERT_FALSE(item.log.empty());
    EXPECT_EQ(item.log.front().text, "Added from the browser") << item.file_name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"one.zip", "second.zip", "three.zip"}));
  EXPECT_EQ(app_->items[0].runtime.request->cookies, "session=abc")
      << "the browser's context stays with the download";
  // They wait in the main queue, which starts them as it runs.
  EXPECT_EQ(app_->queues.at(0).items, ids);
  EXPECT_TRUE(app_->list_dirty);
}

TEST_F(BrowserAddWindow, WhatTheWindowDoesNotShowIsAddedDirectly) {
  struct Case {
    const char* name;
    bool later, silent, show_start_dialog;
  } cases[] = {
      {"later", true, false, true},
      {"silent", false, true, true},
      {"the window is switched off", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app_->items.clear();
    app_->settings.show_start_dialog = c.show_start_dialog;
    ipc::Envelope request = from_browser(std::string("http://127.0.0.1:9/") + c.name + ".bin");
    request.later = c.later;
    request.silent = c.silent;
    (void)app::handle_envelope(*app_, std::move(request));
    EXPECT_EQ(window(), nullptr);
    EXPECT_EQ(app_->items.size(), 1u);
  }
}

TEST_F(BrowserAddWindow, ARefusedRequestOpensNothing) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  ipc::Envelope autostart = from_browser("http://127.0.0.1:9/x.desktop");
  autostart.dir =
      config ? std::string(config) + "/autostart" : std::string(home ? home : "/root") + "/.config/autostart";
  const std::string answer = app::handle_envelope(*app_, autostart);
  EXPECT_NE(answer, "ok");
  EXPECT_NE(answer.find("\"error\""), std::string::npos) << answer;
  EXPECT_EQ(window(), nullptr);
  EXPECT_TRUE(app_->items.empty());
}

// The window's road takes a category or queue it does not know as none: the
// category by the file's type, the main queue.
TEST_F(BrowserAddWindow, AnUnknownCategoryOrQueueFallsBack) {
  ipc::Envelope shown = from_browser("http://127.0.0.1:9/y.zip");
  shown.category = "no-such-category";
  shown.queue = "no-such-queue";
  EXPECT_EQ(app::handle_envelope(*app_, shown), "ok");
  ASSERT_NE(window(), nullptr);
  EXPECT_EQ(window()->category, model::category_for_file("y.zip"));
  ipc::Envelope later = shown;
  later.url = "http://127.0.0.1:9/z.mp3";
  later.category = "video"; // keys are exact: "Video" is the category
  later.later = true;
  EXPECT_EQ(app::handle_envelope(*app_, later), "ok");
  ASSERT_EQ(app_->items.size(), 1u);
  EXPECT_EQ(app_->items[0].category, model::category_for_file("z.mp3"));
  EXPECT_EQ(app_->queues.at(0).items, (std::vector<std::uint64_t>{app_->items[0].id}));
}

TEST_F(BrowserAddWindow, AnAddressInTheListAsksWithTheRequestKept) {
  app_->settings.duplicate_action = 0;
  model::Item existing = app::test::plain_item(1);
  existing.url = "http://127.0.0.1:9/same.zip";
  existing.file_name = "same.zip";
  existing.dest = app_->downloads_dir / "same.zip";
  app_->items.push_back(existing);
  EXPECT_EQ(app::handle_envelope(*app_, from_browser("http://127.0.0.1:9/same.zip")), "ok");
  auto* question = states().find<dialogs::DuplicateState>(dialogs::k_duplicate_name);
  ASSERT_NE(question, nullptr);
  ASSERT_NE(question->question.add.request, nullptr);
  EXPECT_EQ(question->question.add.request->referer, "http://127.0.0.1:9/page.html");
  EXPECT_EQ(window(), nullptr);
}

// With "show the existing download", one that is running is watched in
// its progress window rather than added again.
TEST_F(BrowserAddWindow, ARunningDuplicateOpensItsProgressWindow) {
  app_->settings.duplicate_action = 3;
  model::Item existing = app::test::plain_item(1);
  existing.url = "http://127.0.0.1:9/same.zip";
  app_->items.push_back(existing);
  auto task = app::test::run_fake(app_->items.back());
  EXPECT_EQ(app::handle_envelope(*app_, from_browser("http://127.0.0.1:9/same.zip")), "ok");
  EXPECT_EQ(app_->items.size(), 1u);
  EXPECT_EQ(window(), nullptr);
  // The duplicate rule ran as the request's window opened; its progress
  // window opens at the next frame.
  EXPECT_TRUE(states().find<dialogs::progress::ProgressState>(dialogs::progress::window_name(1)));
  app_->items.back().runtime.task.reset();
}

} // namespace
