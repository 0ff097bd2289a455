// The category editor, the category deletion question and the speed
// limiter's settings on a private X server, each opened by its command and
// driven with the keyboard and the mouse as a user drives them, their
// answers seen in the settings, the category tables and the list; every
// window is pictured in the classic and the design-system looks, light and
// dark, and right to left, the pictures kept as test output.
#include "mainwin/dialog_driver.hpp"

#include "app/action_support.hpp"
#include "app/app_support.hpp"
#include "app/core/app/asks.hpp"
#include "app/core/requests/show_window.hpp"
#include "app/dialogs/category/category_editor.hpp"
#include "app/dialogs/category/delete_category.hpp"
#include "app/dialogs/routine/frame/memory.hpp"
#include "app/dialogs/speed_settings/speed_settings.hpp"
#include "app/model/category_folder.hpp"
#include "app/model/category_lookup.hpp"
#include "app/model/category_table.hpp"
#include "app/settings/net_config.hpp"
#include "app/winui/paint.hpp"
#include "app/worker_support.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using model::Category;
using model::CategoryKind;

class CategoryWindows : public tov::test::DialogDriver {
protected:
  void SetUp() override {
    tov::test::DialogDriver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    model::set_custom_categories({});
    model::set_builtin_edits({});
    start({dialogs::k_category_edit_name, dialogs::k_delete_category_name, dialogs::k_speed_settings_name});
    app_->settings.custom_categories = {{2, "Ebooks", "EPUB MOBI", std::nullopt}};
    settings::publish_category_tables(app_->settings);
    for (std::uint64_t id = 1; id <= 4; ++id)
      app_->items.push_back(
          test::plain_item(id, id <= 2 ? Category{CategoryKind::video} : Category::custom(2)));
  }
  void TearDown() override {
    tov::test::DialogDriver::TearDown();
    model::set_custom_categories({});
    model::set_builtin_edits({});
  }
  bool is_open(std::string_view name) {
    if (name == dialogs::k_delete_category_name)
      return has_ask(*app_, AskKind::delete_category);
    return windows_->dialog_states.is_open(name);
  }
  dialogs::CategoryEditorState* editor() {
    return windows_->dialog_states.find<dialogs::CategoryEditorState>(dialogs::k_category_edit_name);
  }
  std::vector<Category> categories_of_items() const {
    std::vector<Category> out;
    for (const auto& item : app_->items)
      out.push_back(item.category);
    return out;
  }
};

// First: a dialog's per-name memory outlives a test's main window.
// One look a case.
class CategoryWindowsInLook : public CategoryWindows,
                              public testing::WithParamInterface<tov::test::DialogDriver::Look> {};

INSTANTIATE_TEST_SUITE_P(Looks, CategoryWindowsInLook, testing::ValuesIn(tov::test::DialogDriver::k_looks),
                         tov::test::DialogDriver::look_case_name);

TEST_P(CategoryWindowsInLook, EachWindow) {
  const Look& look = GetParam();
  install(look);
  open(command::AddCategory{}, dialogs::k_category_edit_name);
  keep(dialogs::k_category_edit_name, fmt::format("category_new_{}", look.name));
  keys("Escape");
  EXPECT_TRUE(steps_until([&] { return !is_open(dialogs::k_category_edit_name); }));
  open(command::CategoryProps{Category{CategoryKind::general}}, dialogs::k_category_edit_name);
  keep(dialogs::k_category_edit_name, fmt::format("category_general_{}", look.name));
  keys("Escape");
  EXPECT_TRUE(steps_until([&] { return !is_open(dialogs::k_category_edit_name); }));
  open(command::DeleteCategory{Category::custom(2)}, dialogs::k_delete_category_name);
  keep(dialogs::k_delete_category_name, fmt::format("category_delete_{}", look.name));
  keys("Escape");
  EXPECT_TRUE(steps_until([&] { return !is_open(dialogs::k_delete_category_name); }));
  open(command::LimiterSettings{}, dialogs::k_speed_settings_name);
  keep(dialogs::k_speed_settings_name, fmt::format("speed_settings_{}", look.name));
  keys("Escape");
  EXPECT_TRUE(steps_until([&] { return !is_open(dialogs::k_speed_settings_name); }));
  EXPECT_EQ(app_->settings.custom_categories.size(), 1u) << "Escape changes nothing";
  EXPECT_EQ(app_->settings.speed_limit_kb, 10u);
}

TEST_F(CategoryWindows, ANewCategoryIsTypedInAndTheListFollowsSaved) {
  open(command::AddCategory{}, dialogs::k_category_edit_name);
  keys("Return"); // an empty name: OK does nothing
  ASSERT_TRUE(editor()) << "an empty name keeps the window";
  type("ebooks");
  keys("Return");
  ASSERT_TRUE(editor()) << "a name another category has keeps the window";
  keep(dialogs::k_category_edit_name, "category_name_taken");
  keys("ctrl+a");
  type("Maps");
  keys("Tab");
  type("  gpx   kml ");
  keys("Return");
  EXPECT_TRUE(steps_until([&] { return !editor(); }));
  ASSERT_EQ(app_->settings.custom_categories.size(), 2u);
  EXPECT_EQ(app_->settings.custom_categories[1], (model::CustomCategory{3, "Maps", "gpx kml", std::nullopt}));
  EXPECT_EQ(model::category_for_file("trip.kml"), Category::custom(3));
  const auto shown = model::all_categories();
  EXPECT_NE(std::ranges::find(shown, Category::custom(3)), shown.end()) << "the side panel lists it";
  EXPECT_TRUE(saved([](const store::ListFile& list) { return list.settings.custom_categories.size() == 2; }))
      << "saved with the settings";
}

// A folder keeps any bytes in its name: OK in the category editor, its
// folder box clicked but left as it was, keeps a category's folder that is
// not UTF-8 as it is, where it stored the box's U+FFFD form cut short, and
// the category's downloads went to another folder.
TEST_F(CategoryWindows, OkKeepsAFolderThatIsNotUtf8AsItWas) {
  const Category music{CategoryKind::music};
  const std::string odd = (dir_.path() / "music\xff\xfe").string();
  fs::create_directories(odd);
  settings::set_category_folder(app_->settings, music, odd);
  const auto folder = [&] {
    return model::category_folder(music, app_->downloads_dir, app_->settings.category_dirs);
  };
  ASSERT_EQ(folder(), fs::path(odd));
  open(command::CategoryProps{music}, dialogs::k_category_edit_name);
  ASSERT_TRUE(editor());
  click(dialogs::k_category_edit_name, 200, 110); // the folder box
  keep(dialogs::k_category_edit_name, "category_folder_not_utf8");
  keys("Return");
  EXPECT_TRUE(steps_until([&] { return !editor(); }));
  EXPECT_EQ(folder(), fs::path(odd));
}

TEST_F(CategoryWindows, ABuiltInKindIsRenamedWithTheMouseAndGeneralKeepsItsName) {
  open(command::CategoryProps{Category{CategoryKind::music}}, dialogs::k_category_edit_name);
  ASSERT_TRUE(editor());
  EXPECT_EQ(editor()->edit.name, "Music");
  keys("ctrl+a");
  type("songs");
  click(dialogs::k_category_edit_name, 290, 174); // OK
  EXPECT_TRUE(steps_until([&] { return !editor(); }));
  EXPECT_EQ(model::category_label(Category{CategoryKind::music}), "songs");

  // Its own name in another case is no clash.
  open(command::CategoryProps{Category{CategoryKind::music}}, dialogs::k_category_edit_name);
  keys("ctrl+a");
  type("SONGS");
  keys("Return");
  EXPECT_TRUE(steps_until([&] { return !editor(); }));
  EXPECT_EQ(model::category_label(Category{CategoryKind::music}), "SONGS");

  // General: the name and types cannot change; typing goes nowhere, OK keeps them.
  open(command::CategoryProps{Category{CategoryKind::general}}, dialogs::k_category_edit_name);
  ASSERT_TRUE(editor());
  EXPECT_EQ(editor()->edit.types, model::category_description(Category{CategoryKind::general}));
  // "Browse..." asks for a folder, starting where the field points when that
  // folder is there.
  fs::create_directories(app_->downloads_dir);
  const fs::path picked = dir_.path() / "all";
  auto pickers = std::make_shared<test::FakeDialogs>(picked);
  app_->file_dialogs = pickers;
  click(dialogs::k_category_edit_name, 370, 110); // Browse...
  ASSERT_TRUE(steps_until([&] { return editor()->edit.folder == picked.string(); })) << editor()->edit.folder;
  ASSERT_EQ(pickers->shown().size(), 1u);
  EXPECT_EQ(pickers->shown()[0].title, "Category folder");
  EXPECT_EQ(pickers->shown()[0].start_folder, app_->downloads_dir);
  ASSERT_TRUE(steps_until([&] { return !app_->pickers.holds(dialogs::k_category_folder_picker); }));
  // The folder just picked is not made yet: the next dialog starts where the
  // desktop chooses.
  click(dialogs::k_category_edit_name, 370, 110); // Browse...
  ASSERT_TRUE(steps_until([&] {
    return pickers->shown().size() == 2 && !app_->pickers.holds(dialogs::k_category_folder_picker);
  }));
  EXPECT_EQ(pickers->shown()[1].start_folder, std::nullopt);
  click(dialogs::k_category_edit_name, 200, 110); // the folder field
  keys("ctrl+a");
  type("/srv/all");
  keys("Return");
  EXPECT_TRUE(steps_until([&] { return !editor(); }));
  EXPECT_EQ(model::category_label(Category{CategoryKind::general}), "General");
  EXPECT_EQ(app_->settings.category_dirs, (std::vector<model::CategoryDir>{{"General", "/srv/all"}}));
}

TEST_F(CategoryWindows, DeletingACategoryMovesOrRemovesItsDownloads) {
  // The default choice moves the downloads to General.
  open(command::DeleteCategory{Category::custom(2)}, dialogs::k_delete_category_name);
  keys("Return");
  EXPECT_TRUE(steps_until([&] { return !has_ask(*app_, AskKind::delete_category); }));
  EXPECT_TRUE(app_->settings.custom_categories.empty());
  EXPECT_EQ(categories_of_items(),
            (std::vector<Category>{Category{CategoryKind::video}, Category{CategoryKind::video}, Category{},
                                   Category{}}));

  // The second choice, picked with the mouse, removes them (a running one moves).
  auto running = test::run_fake(app_->items[1]);
  open(command::DeleteCategory{Category{CategoryKind::video}}, dialogs::k_delete_category_name);
  click(dialogs::k_delete_category_name, 20, 81);
  keep(dialogs::k_delete_category_name, "category_delete_remove_chosen");
  click(dialogs::k_delete_category_name, 370, 128); // Delete
  EXPECT_TRUE(steps_until([&] { return !has_ask(*app_, AskKind::delete_category); }));
  EXPECT_TRUE(model::is_category_hidden(Category{CategoryKind::video}));
  std::vector<std::uint64_t> ids;
  for (const auto& item : app_->items)
    ids.push_back(item.id);
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{2, 3, 4}));
  EXPECT_EQ(app_->find(2)->category, Category{});
  app_->items[0].runtime.task.reset();
}

TEST_F(CategoryWindows, TheShowNamesOpenTheCategoryWindows) {
  show_by_name(*app_, "category:video");
  shown(dialogs::k_category_edit_name);
  ASSERT_TRUE(editor());
  EXPECT_EQ(editor()->edit.category, Category{CategoryKind::video});
  keys("Escape");
  EXPECT_TRUE(steps_until([&] { return !editor(); }));

  show_by_name(*app_, "category-remove:EBOOKS");
  shown(dialogs::k_delete_category_name);
  const auto* asked = pending<DeleteCategoryRequest>(app_->asks);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->category, Category::custom(2));
  EXPECT_TRUE(asked->remove_downloads);
  keys("Escape");
  EXPECT_TRUE(steps_until([&] { return !has_ask(*app_, AskKind::delete_category); }));
  EXPECT_EQ(app_->settings.custom_categories.size(), 1u) << "Escape deletes nothing";
  EXPECT_EQ(app_->items.size(), 4u);

  show_by_name(*app_, "category-delete:general"); // General cannot be deleted
  for (int i = 0; i < 5; ++i)
    step();
  EXPECT_FALSE(has_ask(*app_, AskKind::delete_category));
}

TEST_F(CategoryWindows, TheSpeedSettingsReachTheRunningDownloads) {
  app_->settings.speed_limit_on = true;
  auto running = test::run_fake(app_->items[0]);
  open(command::LimiterSettings{}, dialogs::k_speed_settings_name);
  click(dialogs::k_speed_settings_name, 300, 18); // the per-file field
  keys("ctrl+a");
  type("64");
  // A paragraph wrapped to more lines moves the rows below it down.
  const float e = dialogs::extra_height(dialogs::k_speed_settings_name);
  click(dialogs::k_speed_settings_name, 17, 127 + e);  // "Limit all downloads together to"
  click(dialogs::k_speed_settings_name, 220, 127 + e); // the total field, enabled now
  keys("ctrl+a");
  type("3000");
  keep(dialogs::k_speed_settings_name, "speed_settings_edited");
  click(dialogs::k_speed_settings_name, 320, 174 + e); // OK
  EXPECT_TRUE(steps_until([&] { return !is_open(dialogs::k_speed_settings_name); }));
  EXPECT_EQ(app_->settings.speed_limit_kb, 64u);
  EXPECT_EQ(app_->settings.global_limit_kb, 3000u);
  EXPECT_TRUE(app_->settings.global_limit_on);
  ASSERT_FALSE(running->limits.empty());
  EXPECT_EQ(running->limits.back(), 64u * 1024);
  EXPECT_TRUE(saved([](const store::ListFile& list) {
    return list.settings.speed_limit_kb == 64 && list.settings.global_limit_kb == 3000;
  })) << "saved with the settings";
  app_->items[0].runtime.task.reset();
}

// Both speed boxes show the largest speed they take (9,999,999 KB/s) whole
// while it is typed, in the classic and the design-system looks, and OK
// applies it.
TEST_F(CategoryWindows, TheSpeedBoxesShowTheirLargestValuesWhole) {
  const auto speed_boxes = [&] {
    std::vector<winui::AccessNode> boxes;
    for (const winui::AccessNode& n :
         access_nodes(dialogs::k_speed_settings_name, winui::AccessRole::textbox))
      if (n.range && n.range->maximum == double(dialogs::k_most_limit_kb))
        boxes.push_back(n);
    std::ranges::sort(boxes, {}, [](const winui::AccessNode& n) { return n.rect.top; });
    return boxes;
  };
  const std::string most = std::to_string(dialogs::k_most_limit_kb);
  for (const Look& look : {k_looks[0], k_looks[2]}) {
    SCOPED_TRACE(look.name);
    install(look);
    app_->settings.global_limit_on = false;
    open(command::LimiterSettings{}, dialogs::k_speed_settings_name);
    const float e = dialogs::extra_height(dialogs::k_speed_settings_name);
    click(dialogs::k_speed_settings_name, 17, 127 + e); // "Limit all downloads together to"
    for (std::size_t which = 0; which < 2; ++which) {
      SCOPED_TRACE(which == 0 ? "one file" : "all together");
      const auto boxes = speed_boxes();
      ASSERT_EQ(boxes.size(), 2u);
      click_node(dialogs::k_speed_settings_name, boxes[which]);
      keys("ctrl+a");
      type(most);
      expect_shown_whole(dialogs::k_speed_settings_name, most);
    }
    keep(dialogs::k_speed_settings_name, fmt::format("speed_settings_largest_{}", look.name));
    click(dialogs::k_speed_settings_name, 320, 174 + e); // OK
    EXPECT_TRUE(steps_until([&] { return !is_open(dialogs::k_speed_settings_name); }));
    EXPECT_EQ(app_->settings.speed_limit_kb, dialogs::k_most_limit_kb);
    EXPECT_EQ(app_->settings.global_limit_kb, dialogs::k_most_limit_kb);
  }
}

TEST_F(CategoryWindows, TheBodiesRightToLeft) {
  theme::install_theme(*theme::builtin_theme("oressa"));
  theme::set_dark_mode(false);
  theme::apply_to_toolkit(*window_->context());
  dialogs::CategoryEditorState edit = dialogs::category_editor_state(*app_, Category{CategoryKind::music});
  keep_mirrored(
      420,
      [&] {
        (void)dialogs::category_editor_ui(edit, {.own_label = "Music", .labels = {"General", "Music"}}, 420,
                                          0, 0);
      },
      "category_rtl_design_light");
  bool remove = true;
  keep_mirrored(
      500,
      [&] {
        (void)dialogs::delete_category_ui(
            500, "Delete the category \"Music\"? Its files stay where they are.", remove, 0, 0);
      },
      "category_delete_rtl_design_light");
  dialogs::SpeedSettingsState speed = dialogs::speed_settings_state(app_->settings);
  keep_mirrored(
      453, [&] { (void)dialogs::file_speed_limit_ui(speed, 453, 0, 0); }, "speed_settings_rtl_design_light");
}

} // namespace
} // namespace tov::app
