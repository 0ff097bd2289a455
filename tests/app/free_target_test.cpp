// The name a new download is offered, and what taking such a download out
// again deletes: a name that a download of the list, a file of the disk (its
// part file or resume state too) holds is passed over for "stem (n).ext",
// the new-download window offers only such a name, and a download given up
// whose target another download holds leaves the other's files alone.
#include <fstream>

#include <gtest/gtest.h>

#include "action_support.hpp"
#include "app/core/actions/free_target.hpp"
#include "app/core/actions/leaving.hpp"
#include "app/dialogs/file_info/file_info.hpp"
#include "app/model/category_folder.hpp"
#include "app/model/category_lookup.hpp"
#include "app/model/profile_folder.hpp"
#include "app_support.hpp"
#include "engine/download/naming.hpp"
#include "ipc/envelope.hpp"

namespace {

using namespace tov;
namespace fs = std::filesystem;

class FreeTarget : public app::test::AppTest {
protected:
  std::unique_ptr<app::App> app_ = make();

  fs::path folder() const { return app_->downloads_dir; }
  void SetUp() override { fs::create_directories(folder()); }

  void list(std::uint64_t id, const fs::path& dest) {
    model::Item item = app::test::plain_item(id);
    item.dest = dest;
    item.file_name = dest.filename().string();
    app_->items.push_back(std::move(item));
  }
  static void write(const fs::path& path, std::string_view bytes = "bytes") {
    std::ofstream(path, std::ios::binary) << bytes;
  }
};

TEST_F(FreeTarget, ANameSomethingHoldsIsPassedOver) {
  struct Case {
    const char* what;
    std::vector<std::string> listed;  // targets of downloads of the list
    std::vector<std::string> on_disk; // files in the folder
    const char* offered;
  } cases[] = {
      {"nothing holds it", {}, {}, "report.pdf"},
      {"a download of the list", {"report.pdf"}, {}, "report (1).pdf"},
      {"a download of the list, letter case aside", {"REPORT.pdf"}, {}, "report (1).pdf"},
      {"a file", {}, {"report.pdf"}, "report (1).pdf"},
      {"a part file", {}, {"report.pdf.tov.part"}, "report (1).pdf"},
      {"a resume state", {}, {"report.pdf.tov.json"}, "report (1).pdf"},
      {"the list and the disk, one name each", {"report.pdf"}, {"report (1).pdf"}, "report (2).pdf"},
      {"another folder's download", {"../elsewhere/report.pdf"}, {}, "report.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app_->items.clear();
    fs::remove_all(folder());
    fs::create_directories(folder());
    std::uint64_t id = 1;
    for (const std::string& name : c.listed)
      list(id++, (folder() / name).lexically_normal());
    for (const std::string& name : c.on_disk)
      write(folder() / name);
    EXPECT_EQ(app::free_target(*app_, folder(), "report.pdf"), folder() / c.offered);
    EXPECT_TRUE(app::target_is_free(*app_, folder() / c.offered));
  }
}

TEST_F(FreeTarget, TheAskersOwnDownloadKeepsItsName) {
  const fs::path own = folder() / "report.pdf";
  list(1, own);
  write(naming::part_path(own));
  EXPECT_EQ(app::free_target(*app_, folder(), "report.pdf", own), own);
  EXPECT_EQ(app::free_target(*app_, folder(), "report.pdf"), folder() / "report (1).pdf");
}

// What a browser's request names, and what the address suggests: the window
// offers the free name beside the download that has it.
TEST_F(FreeTarget, TheNewDownloadWindowOffersAFreeName) {
  auto request = std::make_shared<ipc::Envelope>();
  request->name = "report.pdf";
  request->size = 10;
  const fs::path category_folder =
      model::category_folder(model::category_for_file("report.pdf"), app_->downloads_dir, {});
  list(1, category_folder / "report.pdf");
  const dialogs::FileInfoState named =
      dialogs::file_info_state(*app_, {url::Url::parse("http://127.0.0.1:9/get?id=1").value(), request});
  EXPECT_EQ(model::resolve_against_profile(named.save_as), category_folder / "report (1).pdf")
      << named.save_as;

  fs::create_directories(category_folder);
  write(category_folder / "report (1).pdf");
  const dialogs::FileInfoState suggested =
      dialogs::file_info_state(*app_, {url::Url::parse("http://127.0.0.1:9/files/report.pdf").value()});
  EXPECT_EQ(model::resolve_against_profile(suggested.save_as), category_folder / "report (2).pdf")
      << suggested.save_as;
}

// A download the window started and gave up leaves with its own files, and
// with none of another download's.
TEST_F(FreeTarget, AGivenUpDownloadDeletesOnlyItsOwnFiles) {
  const fs::path shared = folder() / "movie.mkv";
  const fs::path alone = folder() / "other.mkv";
  list(1, shared); // the download that runs and owns the part file
  list(2, shared); // the window's, which could not take that name
  list(3, alone);  // the window's, with a part file of its own
  write(naming::part_path(shared));
  write(naming::part_path(alone));
  app::Leaving leaving;
  app::leave_with_files(*app_, leaving, 2);
  app::leave_with_files(*app_, leaving, 3);
  EXPECT_TRUE(leaving.empty());
  EXPECT_EQ(app_->find(2), nullptr);
  EXPECT_EQ(app_->find(3), nullptr);
  ASSERT_NE(app_->find(1), nullptr);
  EXPECT_TRUE(fs::exists(naming::part_path(shared))) << "the other download's part file was deleted";
  EXPECT_FALSE(fs::exists(naming::part_path(alone)));
}

} // namespace
