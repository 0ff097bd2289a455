// "Download File Info" on a private X server: the line under "Remember this
// path for ... category" shows the category's own folder whatever folder
// Save As names, and Start Download with the box ticked makes the Save As
// folder the category's. The window is driven with the keyboard and the
// mouse through XTEST; its pictures are kept as test output.
#include "mainwin/dialog_driver.hpp"

#include "app/core/requests/requests.hpp"
#include "app/dialogs/file_info/file_info.hpp"
#include "app/model/category_folder.hpp"
#include "app/model/category_lookup.hpp"
#include "app/model/profile_folder.hpp"
#include "ipc/envelope.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

class FileInfoRemember : public tov::test::DialogDriver {
protected:
  void SetUp() override {
    tov::test::DialogDriver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    start({dialogs::k_file_info_name});
    app_->settings.change_folder_on_last = true;
    app_->settings.show_start_dialog = true;
  }
  dialogs::FileInfoState* state() {
    return windows_->dialog_states.find<dialogs::FileInfoState>(dialogs::k_file_info_name);
  }
  // What the read-only line under the box says (its text is its name).
  std::optional<std::string> remembered() {
    std::optional<std::string> line;
    for (const winui::AccessNode& node : access_nodes(dialogs::k_file_info_name, winui::AccessRole::textbox))
      if (node.label.ends_with('/') && !node.label.ends_with(".pdf"))
        line = node.label;
    return line;
  }
};

TEST_F(FileInfoRemember, TheLineShowsTheCategorysFolderAndStartStoresTheChosenOne) {
  ipc::Envelope request;
  request.url = "http://127.0.0.1:9/get?id=7";
  request.name = "report.pdf";
  ASSERT_EQ(handle_envelope(*app_, std::move(request)), "ok");
  shown(dialogs::k_file_info_name);
  ASSERT_NE(state(), nullptr);
  const model::Category category = model::category_for_file("report.pdf");
  const std::string category_line =
      model::path_for_display(model::category_folder(category, app_->downloads_dir, {})) + "/";
  EXPECT_EQ(remembered(), category_line);
  keep(dialogs::k_file_info_name, "file_info_remember_at_opening");

  // A new folder typed into Save As, which has the keyboard focus: the line
  // still names the category's folder, which Start would replace.
  const fs::path chosen = dir_.path() / "chosen";
  fs::create_directories(chosen);
  keys("ctrl+a");
  type((chosen / "report.pdf").string());
  ASSERT_TRUE(steps_until([&] { return state()->save_as.ends_with("chosen/report.pdf"); }))
      << state()->save_as;
  ASSERT_TRUE(state()->remember_folder);
  for (int i = 0; i < 3; ++i)
    step();
  EXPECT_EQ(remembered(), category_line);
  keep(dialogs::k_file_info_name, "file_info_remember_chosen_folder");

  keys("Return"); // Start Download
  ASSERT_TRUE(state_closed(dialogs::k_file_info_name));
  EXPECT_EQ(model::category_folder(category, app_->downloads_dir, app_->settings.category_dirs), chosen);
}

} // namespace
} // namespace tov::app
