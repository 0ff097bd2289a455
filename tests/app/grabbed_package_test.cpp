// A package the link grabber hands over with an archive password: the
// password stays with its downloads in memory (the list file never holds
// it) and is tried first when the finished archive is extracted.
#include <fstream>

#include <gtest/gtest.h>

#include "app/core/extract/extract_queue.hpp"
#include "app/dialogs/grabber/grabber.hpp"
#include "app/store/list_file.hpp"
#include "app_support.hpp"

namespace {

using namespace tov;

class GrabbedPackage : public app::test::AppTest {};

TEST_F(GrabbedPackage, ItsPasswordGoesToTheExtractionAndNeverIntoTheList) {
  auto app = make();
  const std::filesystem::path folder = dir_.path() / "pkg";
  std::filesystem::create_directories(folder);
  dialogs::grabber::GrabberPackageJob job{
      .name = "holiday",
      .files =
          {{.link = {.url = "http://127.0.0.1:9/holiday.zip", .referer = {}, .cookies = {}, .user_agent = {}},
            .file_name = "holiday.zip",
            .size = 3}},
      .folder = folder.string(),
      .password = "pa55-w0rd",
      .extract = true,
      .delete_after = false};
  const std::vector<std::uint64_t> ids = dialogs::add_grabbed(*app, {job}, false);
  ASSERT_EQ(ids.size(), 1u);
  model::Item& item = *app->find(ids.front());
  ASSERT_TRUE(item.package);
  EXPECT_EQ(item.package->password, "pa55-w0rd");

  item.status = model::DownloadStatus::complete;
  std::ofstream(item.dest) << "zip";
  extractq::queue_finished_archive(*app, item.id, false);
  ASSERT_EQ(app->extraction_queue.waiting.size(), 1u);
  EXPECT_EQ(app->extraction_queue.waiting.front().password, "pa55-w0rd");

  const std::optional<model::Layout> none;
  auto text =
      store::serialize_list(list_path(), {app->next_id, app->items, none, none, app->settings, app->queues});
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("holiday.zip"), std::string::npos);
  EXPECT_EQ(text->find("pa55-w0rd"), std::string::npos);
}

} // namespace
