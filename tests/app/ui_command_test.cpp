// The command values of menus, toolbar, shortcuts and tray: their fixed
// numbers and their exact texts in log lines.

#include "app/core/app/ui_command.hpp"

#include <set>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/host/tray_item.hpp"

namespace tov::app {
namespace {

using model::Category;
using model::CategoryKind;
using settings::DownloadsView;

// One expected row of the table. The number is spelled out and not taken from the row's position,
// so swapping two rows changes nothing, while a command that gets another number fails its own
// row.
struct Logged {
  std::size_t number;
  // Built from the command struct in the row by implicit conversion, so a struct that UiCommand
  // cannot be made from would not compile here.
  UiCommand command;
  // The whole text with its fields. The part before the first "(" or space is the command's name,
  // which the test below cuts out.
  std::string text;
};

// Every value once, in number order, with its log text.
const Logged k_commands[] = {
    {0, command::AddUrl{}, "AddUrl"},
    {1, command::HelpPage{"video.md"}, "HelpPage(\"video.md\")"},
    {2, command::Shortcuts{}, "Shortcuts"},
    {3, command::ReportProblem{}, "ReportProblem"},
    {4, command::CheckUpdates{}, "CheckUpdates"},
    {5, command::About{}, "About"},
    {6, command::TellFriend{}, "TellFriend"},
    {7, command::Support{}, "Support"},
    {8, command::Exit{}, "Exit"},
    {9, command::Stop{}, "Stop"},
    {10, command::Remove{}, "Remove"},
    {11, command::RemoveWithFiles{}, "RemoveWithFiles"},
    {12, command::Resume{}, "Resume"},
    {13, command::StopAll{}, "StopAll"},
    {14, command::DeleteCompleted{}, "DeleteCompleted"},
    {15, command::StartQueue{0}, "StartQueue(0)"},
    {16, command::StopQueue{3}, "StopQueue(3)"},
    {17, command::ToggleDropTarget{}, "ToggleDropTarget"},
    {18, command::ShowMain{}, "ShowMain"},
    {19, command::Export{true}, "Export { ef2: true }"},
    {20, command::Import{false}, "Import { ef2: false }"},
    {21, command::Redownload{}, "Redownload"},
    {22, command::MoveRename{}, "MoveRename"},
    {23, command::AddCategory{}, "AddCategory"},
    {24, command::CategoryProps{Category{CategoryKind::music}}, "CategoryProps(Music)"},
    {25, command::DeleteCategory{Category::custom(12)}, "DeleteCategory(Custom(12))"},
    {26, command::EditQueue{2}, "EditQueue(2)"},
    {27, command::ScheduleQueue{1}, "ScheduleQueue(1)"},
    {28, command::DeleteQueue{4}, "DeleteQueue(4)"},
    {29, command::NewQueue{}, "NewQueue"},
    {30, command::Browse{Category{CategoryKind::general}}, "Browse(General)"},
    {31, command::DoubleClickOpen{true}, "DoubleClickOpen(true)"},
    {32, command::AddToQueue{18446744073709551615u}, "AddToQueue(18446744073709551615)"},
    {33, command::RemoveFromQueue{}, "RemoveFromQueue"},
    {34, command::ToggleCategories{}, "ToggleCategories"},
    {35, command::ToggleDownloadsWorkspace{}, "ToggleDownloadsWorkspace"},
    {36, command::ShowView{DownloadsView::cat(Category{CategoryKind::video})}, "ShowView(Cat(Video))"},
    {37, command::ToggleDarkMode{}, "ToggleDarkMode"},
    {38, command::ToggleAlwaysDark{}, "ToggleAlwaysDark"},
    {39, command::Theme{"oressa"}, "Theme(\"oressa\")"},
    {40, command::OpenThemesFolder{}, "OpenThemesFolder"},
    {41, command::AddThemeFile{}, "AddThemeFile"},
    {42, command::DrawWith{settings::RendererKind::opengl}, "DrawWith(OpenGl)"},
    {43, command::InterfaceSize{125}, "InterfaceSize(125)"},
    {44, command::Language{"de"}, "Language(Some(\"de\"))"},
    {45, command::ChooseLanguage{}, "ChooseLanguage"},
    {46, command::Open{}, "Open"},
    {47, command::OpenWith{}, "OpenWith"},
    {48, command::OpenFolder{}, "OpenFolder"},
    {49, command::Properties{}, "Properties"},
    {50, command::ToggleColumn{7}, "ToggleColumn(7)"},
    {51, command::LimiterOn{}, "LimiterOn"},
    {52, command::LimiterOff{}, "LimiterOff"},
    {53, command::LimiterSettings{}, "LimiterSettings"},
    {54, command::Scheduler{}, "Scheduler"},
    {55, command::Options{}, "Options"},
    {56, command::Batch{true}, "Batch(true)"},
    {57, command::VideoPage{}, "VideoPage"},
    {58, command::AddMagnet{}, "AddMagnet"},
    {59, command::OpenTorrentFile{}, "OpenTorrentFile"},
    {60, command::TorrentSettings{}, "TorrentSettings"},
    {61, command::TorrentRecheck{}, "TorrentRecheck"},
    {62, command::TorrentReannounce{}, "TorrentReannounce"},
    {63, command::TorrentInOrder{}, "TorrentInOrder"},
    {64, command::TorrentEndsFirst{}, "TorrentEndsFirst"},
    {65, command::TorrentAddTrackers{}, "TorrentAddTrackers"},
    {66, command::TorrentFiles{}, "TorrentFiles"},
    {67, command::TorrentCopyMagnet{}, "TorrentCopyMagnet"},
    {68, command::RssFeeds{false}, "RssFeeds(false)"},
    {69, command::RefreshAddress{}, "RefreshAddress"},
    {70, command::VerifyChecksum{}, "VerifyChecksum"},
    {71, command::Extract{}, "Extract"},
    {72, command::LinkGrabber{}, "LinkGrabber"},
    {73, command::Find{}, "Find"},
    {74, command::FindNext{}, "FindNext"},
    {75, command::Arrange{std::nullopt}, "Arrange(None)"},
    {76, command::ClearFilters{}, "ClearFilters"},
    {77, command::SelectAll{}, "SelectAll"},
    {78, command::ShowAll{}, "ShowAll"},
    {79, command::ResetColumns{}, "ResetColumns"},
    {80, command::Nothing{}, "None"},
};

// Walks the table once, checks each row in three ways and then checks that no two rows share a
// name. A new command needs a row above and the 81 raised in all three count checks.
TEST(UiCommand, EveryValueHasItsNumberAndLogText) {
  // A wrong row count stops the test here, before the loop could pass on a table that lacks a row.
  ASSERT_EQ(std::size(k_commands), 81u);
  ASSERT_EQ(k_ui_command_count, 81u);
  std::set<std::string> names;
  for (const Logged& c : k_commands) {
    // The text goes into the message because a failed number alone would not tell which row it
    // came from.
    EXPECT_EQ(c.command.number(), c.number) << c.text;
    EXPECT_EQ(text_form(c.command), c.text);
    // The fmt formatter has to agree with text_form. The word "command" comes from the format
    // string and is no part of the value's own text.
    EXPECT_EQ(fmt::format("command {}", c.command), "command " + c.text);
    // Cuts the name off its fields: "StartQueue(0)" is cut at index 10 to "StartQueue" and "Export
    // { ef2: true }" at index 6 to "Export". "AddUrl" has neither character, so find_first_of
    // returns npos and substr keeps it whole.
    names.insert(c.text.substr(0, c.text.find_first_of("( ")));
  }
  // The set drops duplicates, so two rows with one name would leave 80 here, even where their
  // fields make the full texts differ.
  EXPECT_EQ(names.size(), 81u) << "a name is used twice";
}

// A case for one more spelling of a command's fields. The table above has a single row per
// command, so other values of a field, such as an absent option, are covered by these.
struct FieldCase {
  // Becomes the last part of the test's name, so it has to be unique in the suite and made of
  // letters, digits and underscores, or googletest rejects it.
  const char* name;
  UiCommand command;
  std::string text;
};

class FieldText : public testing::TestWithParam<FieldCase> {};

// Compares the entire text, so the Export and Import cases check their brace form here too.
TEST_P(FieldText, IsWrittenInParentheses) {
  EXPECT_EQ(text_form(GetParam().command), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FieldText,
    testing::Values(
        FieldCase{"home_page", command::HelpPage{""}, "HelpPage(\"\")"},
        FieldCase{"page_with_anchor", command::HelpPage{"README.md#tutorials"},
                  "HelpPage(\"README.md#tutorials\")"},
        FieldCase{"quote_and_backslash", command::Theme{"a\"b\\c"}, "Theme(\"a\\\"b\\\\c\")"},
        FieldCase{"control_characters", command::Theme{"a\nb\x01"}, "Theme(\"a\\nb\\u{1}\")"},
        FieldCase{"detected_language", command::Language{std::nullopt}, "Language(None)"},
        FieldCase{"arranged_by_column", command::Arrange{2}, "Arrange(Some(2))"},
        FieldCase{"every_view", command::ShowView{DownloadsView::all()}, "ShowView(All)"},
        FieldCase{"unfinished_any", command::ShowView{DownloadsView::unfinished()}, "ShowView(Unfinished(None))"},
        FieldCase{"finished_custom", command::ShowView{DownloadsView::finished(Category::custom(3))},
                  "ShowView(Finished(Some(Custom(3))))"},
        FieldCase{"unfinished_torrents",
                  command::ShowView{DownloadsView::unfinished(Category{CategoryKind::torrents})},
                  "ShowView(Unfinished(Some(Torrents)))"},
        FieldCase{"queue_view", command::ShowView{DownloadsView::queue_at(1)}, "ShowView(Queue(1))"},
        FieldCase{"direct3d", command::DrawWith{settings::RendererKind::direct3d}, "DrawWith(Direct3D)"},
        FieldCase{"vulkan", command::DrawWith{settings::RendererKind::vulkan}, "DrawWith(Vulkan)"},
        FieldCase{"metal", command::DrawWith{settings::RendererKind::metal}, "DrawWith(Metal)"},
        FieldCase{"export_text", command::Export{false}, "Export { ef2: false }"},
        FieldCase{"import_ef2", command::Import{true}, "Import { ef2: true }"},
        FieldCase{"batch_plain", command::Batch{false}, "Batch(false)"}),
    [](const auto& info) { return info.param.name; });

TEST(UiCommand, DefaultsToTheCommandThatDoesNothing) {
  // Nothing is number 80 while number 0 is AddUrl, so a default that fell on the first number
  // would be a command that acts.
  UiCommand command;
  EXPECT_TRUE(command.is<command::Nothing>());
  EXPECT_EQ(command, UiCommand(command::Nothing{}));
  // This is the one command whose log text is not the name of its type.
  EXPECT_EQ(text_form(command), "None");
}

// Two commands are equal when they are of the same kind and their fields are equal. Each unequal
// pair below differs in just one of the two.
TEST(UiCommand, ComparesByValue) {
  EXPECT_EQ(UiCommand(command::StartQueue{1}), UiCommand(command::StartQueue{1}));
  EXPECT_NE(UiCommand(command::StartQueue{1}), UiCommand(command::StartQueue{2}));
  // Both sides carry 1 here, and both carry true in the next line, so only the kind of command can
  // tell them apart.
  EXPECT_NE(UiCommand(command::StartQueue{1}), UiCommand(command::StopQueue{1}));
  EXPECT_NE(UiCommand(command::Export{true}), UiCommand(command::Import{true}));
  // Texts compare by content, not by where they are kept.
  std::string page = "video.md";
  EXPECT_EQ(UiCommand(command::HelpPage{page}), UiCommand(command::HelpPage{"video.md"}));
  // A custom category's id counts; a built-in kind's does not.
  EXPECT_NE(UiCommand(command::Browse{Category::custom(1)}), UiCommand(command::Browse{Category::custom(2)}));
  EXPECT_EQ(UiCommand(command::Browse{Category{CategoryKind::music, 5}}),
            UiCommand(command::Browse{Category{CategoryKind::music}}));
  // Leaving the language out and passing nullopt give the same command, the one that logs as
  // Language(None).
  EXPECT_EQ(UiCommand(command::Language{std::nullopt}), UiCommand(command::Language{}));
  EXPECT_NE(UiCommand(command::Language{"fa"}), UiCommand(command::Language{}));
}

// ---- tray items -------------------------------------------------------------

struct TrayCase {
  std::size_t number;
  TrayItem item;
  std::string text;                 // in "tray: {}"
  // Empty for an item without a menu entry, which in the table is ShowDownload alone. Show has an
  // entry but no command, so the two optionals are independent.
  std::optional<std::string> menu;  // the entry's English text
  std::optional<UiCommand> command; // none: carried out by the tray itself
};

// Rows that give only a kind leave the item's id at its default. The main queue of the menu texts
// is queue 0 in the commands, and the batch entry carries false.
const TrayCase k_tray[] = {
    {0, {TrayItemKind::show}, "Show", "Open Kestrun Download Manager", std::nullopt},
    {1, {TrayItemKind::add_url}, "AddUrl", "Add new download", command::AddUrl{}},
    {2, {TrayItemKind::batch}, "Batch", "Add batch download", command::Batch{false}},
    {3, {TrayItemKind::limiter_on}, "LimiterOn", "Turn on", command::LimiterOn{}},
    {4, {TrayItemKind::limiter_off}, "LimiterOff", "Turn off", command::LimiterOff{}},
    {5, {TrayItemKind::scheduler}, "Scheduler", "Scheduler", command::Scheduler{}},
    {6, {TrayItemKind::start_queue}, "StartQueue", "Start main download queue", command::StartQueue{0}},
    {7, {TrayItemKind::stop_queue}, "StopQueue", "Stop main download queue", command::StopQueue{0}},
    {8, {TrayItemKind::options}, "Options", "Options", command::Options{}},
    {9, {TrayItemKind::exit}, "Exit", "Exit", command::Exit{}},
    {10, TrayItem::show_download(42), "ShowDownload(42)", std::nullopt, std::nullopt},
};

// Ties the four views of an item together: the enum's value, the log text, the menu entry and the
// command. A new kind needs a row and both counts raised.
TEST(TrayItem, EveryItemHasItsNumberTextMenuEntryAndCommand) {
  ASSERT_EQ(std::size(k_tray), 11u);
  ASSERT_EQ(k_tray_item_count, 11u);
  for (const TrayCase& c : k_tray) {
    // Several checks follow for each row, so the trace adds the item's text to whichever of them
    // fails.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(static_cast<std::size_t>(c.item.kind), c.number);
    EXPECT_EQ(text_form(c.item), c.text);
    EXPECT_EQ(fmt::format("tray: {}", c.item), "tray: " + c.text);
    EXPECT_EQ(menu_text(c.item), c.menu);
    // Compares the command with its fields, so a batch entry that carried true or a start entry
    // for queue 1 would fail. An empty result matches only an empty expectation.
    EXPECT_EQ(tray_command(c.item), c.command);
  }
}

TEST(TrayItem, TheTraysExitLogsLikeTheMenusExitUnderItsOwnPrefix) {
  auto command = tray_command({TrayItemKind::exit});
  // The optional is dereferenced below, so an empty one has to end the test here.
  ASSERT_TRUE(command);
  EXPECT_EQ(fmt::format("tray: {}", TrayItem{TrayItemKind::exit}), "tray: Exit");
  EXPECT_EQ(fmt::format("command {}", *command), "command Exit");
}

// An id of 0 is written like any other, and the largest 64-bit value appears in full, which a
// signed conversion would turn into -1.
TEST(TrayItem, ShowDownloadCarriesAnyId) {
  EXPECT_EQ(text_form(TrayItem::show_download(0)), "ShowDownload(0)");
  EXPECT_EQ(text_form(TrayItem::show_download(18446744073709551615u)), "ShowDownload(18446744073709551615)");
  EXPECT_NE(TrayItem::show_download(1), TrayItem::show_download(2));
  EXPECT_EQ(tray_command(TrayItem::show_download(7)), std::nullopt);
  // The id belongs to ShowDownload alone: it never tells other items apart.
  EXPECT_EQ((TrayItem{TrayItemKind::exit, 5}), (TrayItem{TrayItemKind::exit, 0}));
}

} // namespace
} // namespace tov::app
