// The gallery window's logic: when the address is asked about, the real
// gallery-dl's answer for a page on 127.0.0.1, a failed check that is not
// run again until the address changes, and the download a finished window
// adds.

#include <gtest/gtest.h>

#include <future>

#include "app/core/video/gallerydlg.hpp"
#include "app/dialogs/gallery/model.hpp"
#include "support/media_site.hpp"
#include "tools/gallery.hpp"
#include "tools/helper_path.hpp"

namespace tov::gallerydlg {
namespace {

using namespace std::chrono_literals;
using dialogs::gallery::check_due;
using dialogs::gallery::keep_digits;
using dialogs::gallery::ready;
using dialogs::gallery::start_check;
using dialogs::gallery::status;
using dialogs::gallery::Status;
using dialogs::gallery::take_answers;

GalleryDialog with_program(std::string address, std::filesystem::path exe) {
  GalleryDialog dialog = new_gallery_dialog(address, "/downloads");
  dialog.looked_up = true;
  dialog.installed = tools::Installed{"1.26.9", std::move(exe)};
  return dialog;
}

// Runs the check to its answer.
void check(GalleryDialog& dialog) {
  std::promise<void> woken;
  ASSERT_TRUE(start_check(dialog, [&] { woken.set_value(); }));
  EXPECT_EQ(status(dialog), Status::checking);
  EXPECT_FALSE(ready(dialog));
  ASSERT_EQ(woken.get_future().wait_for(60s), std::future_status::ready);
  take_answers(dialog);
  EXPECT_FALSE(dialog.probe_slot);
}

TEST(GalleryWindow, WhenTheAddressIsAskedAbout) {
  struct Case {
    const char* name;
    std::string address;
    bool installed;
    bool due;
  };
  const Case cases[] = {
      {"an https page", " https://gallery.example/album/1 ", true, true},
      {"ftp", "ftp://gallery.example/album", true, false},
      {"no address", "pictures of cats", true, false},
      {"no gallery-dl", "https://gallery.example/album/1", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GalleryDialog dialog = new_gallery_dialog(c.address, "/downloads");
    dialog.looked_up = true;
    if (c.installed)
      dialog.installed = tools::Installed{"1.26.9", "/usr/bin/gallery-dl"};
    EXPECT_EQ(check_due(dialog), c.due);
    EXPECT_EQ(status(dialog), c.installed ? Status::nothing : Status::offer);
  }
}

TEST(GalleryWindow, TheRealGalleryDlAnswersOnceForAnAddress) {
  auto site = test::MediaSite::start();
  auto gallery_dl = tools::find_helper(tools::Helper::gallery_dl);
  if (!site || !gallery_dl)
    GTEST_SKIP() << "needs nginx and gallery-dl (scripts/setup)";
  GalleryDialog dialog = with_program(site->url("/pic.png"), gallery_dl->exe);
  check(dialog);
  EXPECT_EQ(status(dialog), Status::can_read);
  EXPECT_TRUE(ready(dialog));
  EXPECT_FALSE(check_due(dialog)) << "the same address is not asked again";
  dialog.address += " ";
  EXPECT_FALSE(check_due(dialog)) << "nor with spaces around it";
  dialog.address = site->url("/pic.png?2");
  EXPECT_TRUE(check_due(dialog));
  EXPECT_FALSE(ready(dialog)) << "a changed address must be checked first";
}

TEST(GalleryWindow, AFailedCheckIsNotRunAgainUntilTheAddressChanges) {
  GalleryDialog dialog = with_program("https://gallery.example/album/1", "/bin/false");
  check(dialog);
  ASSERT_TRUE(dialog.error);
  EXPECT_NE(dialog.error->find("gallery-dl failed"), std::string::npos) << *dialog.error;
  EXPECT_FALSE(check_due(dialog)) << "the error stays instead of a new run every frame";
  EXPECT_FALSE(ready(dialog));
  dialog.address = "https://gallery.example/album/2";
  EXPECT_TRUE(check_due(dialog));
}

TEST(GalleryWindow, TheFinishedWindowsDownload) {
  EXPECT_EQ(file_limit(""), std::nullopt);
  EXPECT_EQ(file_limit("0"), std::nullopt);
  EXPECT_EQ(file_limit("123"), 123u);
  EXPECT_EQ(file_limit("99999999999999999999999"), std::nullopt);
  std::string typed = "12a3";
  keep_digits(typed);
  EXPECT_EQ(typed, "123");

  GalleryDialog dialog = new_gallery_dialog("  https://www.gallery.example/albums/summer_trip  ", "/d");
  dialog.limit_text = "5";
  dialog.start_now = false;
  auto download = finished_gallery(dialog, "/downloads");
  ASSERT_TRUE(download);
  EXPECT_EQ(download->folder,
            std::filesystem::path("/downloads") /
                tools::gallery::default_folder_name("https://www.gallery.example/albums/summer_trip"));
  EXPECT_EQ(download->limit, 5u);
  EXPECT_FALSE(download->start_now);
  dialog.address = "ftp://gallery.example/x";
  EXPECT_FALSE(finished_gallery(dialog, "/downloads"));
}

TEST(GalleryWindow, AFailedInstallIsTold) {
  GalleryDialog dialog = with_program("https://gallery.example/a", "/usr/bin/gallery-dl");
  dialog.install_slot = std::make_shared<tools::InstallSlot>();
  EXPECT_EQ(status(dialog), Status::installing);
  dialog.install_slot->answer = std::unexpected(tools::InstallError::bad_signature());
  take_answers(dialog);
  EXPECT_FALSE(dialog.install_slot);
  EXPECT_FALSE(dialog.looked_up) << "gallery-dl is looked for again";
  EXPECT_EQ(
      dialog.error,
      "gallery-dl could not be installed: the release's checksum list is not signed by its publisher's key");

  // Both answers in one frame: the installation is taken first, so the page
  // check's failure is what the window shows.
  dialog.install_slot = std::make_shared<tools::InstallSlot>();
  dialog.install_slot->answer = std::unexpected(tools::InstallError::bad_signature());
  const app::ResultSlot<CheckOutcome> check;
  check.store(std::string("gallery-dl cannot read this page"));
  dialog.probe_slot = check;
  take_answers(dialog);
  EXPECT_FALSE(dialog.install_slot);
  EXPECT_FALSE(dialog.probe_slot);
  EXPECT_EQ(dialog.error, "gallery-dl cannot read this page");
}

} // namespace
} // namespace tov::gallerydlg
