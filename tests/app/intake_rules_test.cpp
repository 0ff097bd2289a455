// Requests that skip the new-download window (the start dialog off, `later`,
// `silent`) as the window's program carries them out: the duplicate rule
// with its question in the asks, "only add to the queue", and the answers
// the channel gets.
#include <filesystem>

#include <gtest/gtest.h>

#include "app/core/actions/duplicate_rule.hpp"
#include "app/core/app/asks.hpp"
#include "app/core/requests/ask_answers.hpp"
#include "app/core/requests/requests.hpp"
#include "app_support.hpp"
#include "ipc/envelope.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view k_address = "http://127.0.0.1:9/files/report.pdf";

class IntakeRules : public test::AppTest {
protected:
  void SetUp() override {
    app_ = make();
    app_->settings.show_start_dialog = false;
    fs::create_directories(dir_ / "downloads");
    model::Item item = test::plain_item(1);
    item.url = std::string(k_address);
    item.file_name = "report.pdf";
    item.dest = dir_ / "downloads" / "report.pdf";
    item.status = model::DownloadStatus::stopped;
    app_->items.push_back(item);
    app_->next_id = 2;
  }
  std::string add(std::string_view address, bool silent = false) {
    ipc::Envelope request;
    request.url = std::string(address);
    request.silent = silent;
    return handle_envelope(*app_, request);
  }
  model::Item& existing() { return *app_->find(1); }
  bool queued(std::uint64_t id, std::size_t queue = 0) const {
    const auto& ids = app_->queues.at(queue).items;
    return std::ranges::find(ids, id) != ids.end();
  }
  std::unique_ptr<App> app_;
};

// Each setting of the rule, on the road without the new-download window.
TEST_F(IntakeRules, AnAddressAlreadyListedFollowsTheDuplicateSetting) {
  struct Case {
    std::uint8_t action;
    const char* answer;
    std::size_t items; // after the add
    bool asked;
  };
  const Case cases[] = {
      {0, "pending", 1, true}, // asked; nothing added yet
      {1, "ok", 2, false},     // a second download
      {2, "ok", 1, false},     // the old one gives way to the new one
      {3, "ok", 1, false},     // the old one is shown; nothing added
  };
  for (const Case& c : cases) {
    SetUp();
    app_->settings.duplicate_action = c.action;
    SCOPED_TRACE(int(c.action));
    EXPECT_EQ(add(k_address), c.answer);
    EXPECT_EQ(app_->items.size(), c.items);
    EXPECT_EQ(has_ask(*app_, AskKind::duplicate), c.asked);
    if (c.action == 2) {
      EXPECT_NE(app_->items.front().id, 1u);
    }
    if (c.action == 3) {
      EXPECT_EQ(app_->selection.ids, (std::vector<std::uint64_t>{1}));
    }
  }
}

// The question waits in the asks (the channel lists it, in arrival order),
// and its answers carry the held request out: Yes adds it with a numbered
// name, No drops it; a silent request meets the rule too.
TEST_F(IntakeRules, TheDuplicateQuestionIsAnAskTheChannelAnswers) {
  app_->settings.duplicate_action = 0;
  EXPECT_EQ(add(k_address), "pending");
  EXPECT_EQ(add(k_address, true), "pending");
  const std::string listed = asks_answer(*app_);
  EXPECT_EQ(listed,
            R"({"asks":[{"id":1,"kind":"duplicate","text":"This address is already in the list of )"
            R"(downloads:\nreport.pdf"},{"id":2,"kind":"duplicate","text":"This address is already in )"
            R"(the list of downloads:\nreport.pdf"}]})");
  EXPECT_EQ(answer_asks(*app_, "yes", {1}), R"({"done":[1],"skipped":[]})");
  ASSERT_EQ(app_->items.size(), 2u);
  EXPECT_EQ(app_->items[1].url, k_address);
  EXPECT_EQ(answer_asks(*app_, "no", {2}), R"({"done":[2],"skipped":[]})");
  EXPECT_EQ(app_->items.size(), 2u);
  EXPECT_FALSE(has_ask(*app_, AskKind::duplicate));
  // A later request for the address meets the rule again.
  EXPECT_EQ(add(k_address), "pending");
}

// The window's answers: the overwrite removes the old download first (a
// running one stays), the resume-or-show way adds nothing.
TEST_F(IntakeRules, TheWindowsChoiceDecidesWhatBecomesOfTheHeldRequest) {
  for (std::uint8_t choice : {0, 1, 2, 3}) {
    SetUp();
    SCOPED_TRACE(int(choice));
    app_->settings.duplicate_action = 0;
    ASSERT_EQ(add(k_address), "pending");
    const AskId id = first_ask(*app_, AskKind::duplicate)->id;
    EXPECT_EQ(answer_ask(*app_, id, {.reply = Reply::yes, .duplicate_choice = choice}), AskOutcome::done);
    EXPECT_EQ(app_->find(1) != nullptr, choice != 2);
    EXPECT_EQ(app_->items.size(), choice == 3 ? 1u : 2u - (choice == 2));
  }
}

// With the start dialog off and "only add to the queue" on, a new address is
// added to the first queue without starting; with it off, it is not queued.
TEST_F(IntakeRules, OnlyAddToQueueAddsWithoutStarting) {
  for (bool only : {true, false}) {
    SetUp();
    SCOPED_TRACE(only);
    app_->settings.only_add_to_queue = only;
    EXPECT_EQ(add("http://127.0.0.1:9/other.zip"), "ok");
    ASSERT_EQ(app_->items.size(), 2u);
    EXPECT_EQ(queued(app_->items[1].id), only);
  }
  // A silent request with the start dialog on is queued only with `later`.
  SetUp();
  app_->settings.show_start_dialog = true;
  app_->settings.only_add_to_queue = true;
  EXPECT_EQ(add("http://127.0.0.1:9/other.zip", true), "ok");
  ASSERT_EQ(app_->items.size(), 2u);
  EXPECT_FALSE(queued(app_->items[1].id));
}

// A magnet link whose info-hash the torrent layer cannot read is refused in
// the answer, before any window opens for it.
TEST_F(IntakeRules, AMagnetWithABadHashIsRefusedInTheAnswer) {
  app_->window_requests.set_window(true);
  for (const char* bad : {"magnet:?xt=urn:btih:zzzz", "magnet:?dn=x", " MAGNET:?xt=urn:btih:12345 "}) {
    const std::string answer = add(bad);
    EXPECT_NE(answer.find(R"("code":"bad-magnet")"), std::string::npos) << bad << " " << answer;
  }
  EXPECT_TRUE(test::waiting<TorrentWindow>(*app_).empty());
}

// A name no window or command has is answered as such; known ones are ok.
TEST_F(IntakeRules, ShowAnswersThatANameIsUnknown) {
  for (std::string name : {std::string("../../etc/passwd"), std::string(100'000, 'x'), std::string("")}) {
    ipc::Envelope request;
    request.show = name;
    EXPECT_NE(handle_envelope(*app_, request).find(R"("code":"unknown-window")"), std::string::npos)
        << name.substr(0, 20);
  }
  ipc::Envelope known;
  known.show = "find";
  EXPECT_EQ(handle_envelope(*app_, known), "ok");
}

} // namespace
} // namespace tov::app
