// The real `tolvane` on a private X server, with the new-download window
// turned off, taking adds over the automation channel as the browser host
// and the assistant send them: with "only add to the queue" a new address
// goes into the first queue without starting, and an address already in the
// list brings "Duplicate download link" up, a question the channel can list
// and answer as the window can. The window is pictured and kept.
#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ipc/client.hpp"
#include "ipc/envelope.hpp"
#include "mainwin/main_window_program.hpp"
#include "support/latch.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view k_intake_duplicate_title = "Duplicate download link";

class ChannelIntakeProgram : public tov::test::MainWindowProgram {
protected:
  // The only download: a stopped one of `k_listed`.
  void write_settings() const {
    tov::store::ListFile list = fixture_list(tov::test::Look{"classic_light", "classic", false, false});
    tov::model::Item listed =
        tov::test::fixture_item(1, "report.pdf", tov::model::DownloadStatus::stopped, std::nullopt, 0);
    listed.url = k_listed;
    listed.dest = dir_.path() / "downloads" / "report.pdf";
    list.items = {listed};
    list.next_id = 2;
    list.settings.show_start_dialog = false;
    list.settings.only_add_to_queue = true;
    list.settings.duplicate_action = 0;
    list.settings.automation_api = true;
    write_list(list);
  }
  std::string send(tov::ipc::Envelope request) const {
    auto answer = tov::ipc::send_request(data() / "ipc.json", request);
    EXPECT_TRUE(answer) << answer.error().message();
    return answer.value_or("");
  }
  std::string add(std::string url) const {
    tov::ipc::Envelope request;
    request.url = std::move(url);
    return send(std::move(request));
  }
  std::string asks() const {
    tov::ipc::Envelope request;
    request.query = "asks";
    return send(std::move(request));
  }

  // Port 9 (discard): nothing is fetched, whatever the program tries.
  const std::string k_listed = "http://127.0.0.1:9/files/report.pdf";
};

TEST_F(ChannelIntakeProgram, OnlyAddToQueueAndTheDuplicateQuestionWithoutTheNewDownloadWindow) {
  write_settings();
  fs::create_directories(dir_.path() / "downloads");
  auto program = start({{"XDG_DOWNLOAD_DIR", (dir_.path() / "downloads").string()}});
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();

  // A new address: listed, in the first queue, not started.
  EXPECT_EQ(add("http://127.0.0.1:9/files/other.zip"), "ok\n");
  // The listed one: the question, in its window and in the asks.
  EXPECT_EQ(add(k_listed), "pending\n");
  auto question = wait_window(k_intake_duplicate_title);
  ASSERT_TRUE(question) << log();
  keep(settled(*question), "channel_duplicate_question");
  const std::string listed = asks();
  EXPECT_NE(
      listed.find(
          R"("kind":"duplicate","text":"This address is already in the list of downloads:\nreport.pdf")"),
      std::string::npos)
      << listed;
  // The channel answers it: the second copy is added and the window goes.
  tov::ipc::Envelope yes;
  yes.action = "yes";
  yes.ids = {1};
  EXPECT_EQ(send(yes), "{\"done\":[1],\"skipped\":[]}\n");
  EXPECT_TRUE(gone(k_intake_duplicate_title)) << log();

  auto saved = close(program, *main);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->items.size(), 3u);
  EXPECT_EQ(saved->items[1].url, "http://127.0.0.1:9/files/other.zip");
  EXPECT_EQ(saved->items[2].url, k_listed);
  // Neither was started: both wait in the first queue.
  for (std::size_t at : {1, 2}) {
    EXPECT_FALSE(saved->items[at].last_try) << at;
    for (const tov::model::LogEntry& line : saved->items[at].log)
      EXPECT_NE(line.text, "Started") << at;
  }
  ASSERT_FALSE(saved->queues.empty());
  EXPECT_EQ(saved->queues[0].items, (std::vector<std::uint64_t>{saved->items[1].id, saved->items[2].id}));
}

} // namespace
