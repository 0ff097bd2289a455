// Texts whole and where they belong, in windows driven as a user drives
// them on a private X server (XTEST keys and pointer), with the text-fit
// audit on for the window under test: the options pages' rows above the
// button bar and inside the page, the address list's paragraph above its
// box, the multi-line box following its caret sideways, the server line's
// hover text in a window of its own size, and the new-download window's
// server line and category. Every picture is kept as test output.
#include <algorithm>
#include <cmath>
#include <map>

#include <imgui_internal.h>

#include "mainwin/dialog_driver.hpp"

#include "app/app_support.hpp"
#include "app/chrome/title_bar.hpp"
#include "app/core/app/commands.hpp"
#include "app/core/requests/requests.hpp"
#include "app/core/whereis/geo_db.hpp"
#include "app/dialogs/file_info/file_info.hpp"
#include "app/dialogs/properties/properties.hpp"
#include "app/dialogs/torrent_settings/torrent_settings.hpp"
#include "app/host/fonts.hpp"
#include "app/options/window.hpp"
#include "app/winui/fit_audit.hpp"
#include "app/winui/text.hpp"
#include "ipc/browsers.hpp"
#include "ipc/envelope.hpp"

namespace tov::app {
namespace {

using options::k_options_name;
using options::OptionsState;
using options::PageId;

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines)
    out += line;
  return out;
}

class WindowTexts : public tov::test::DialogDriver {
protected:
  void SetUp() override {
    tov::test::DialogDriver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    start({k_options_name, "opt-addresses", "properties-1", dialogs::k_file_info_name,
           dialogs::k_torrent_settings_name});
    model::Item item = test::plain_item(1);
    item.dest = dir_.path() / "in" / "f1.iso";
    item.file_name = "f1.iso";
    item.url = "http://127.0.0.1:8080/f1.iso";
    item.status = model::DownloadStatus::complete;
    item.downloaded = item.size.emplace(1234);
    item.server = model::Seen{model::IpAddress::parse("127.0.0.1"), 3u, false, std::nullopt};
    app_->items.push_back(item);
    ASSERT_NE(whereis::db(), nullptr);
  }
  OptionsState* state() { return windows_->dialog_states.find<OptionsState>(k_options_name); }
  // The pointer to the body's point (x, y) of the window, no click.
  void point(std::string_view name, float x, float y) {
    int left = 0, top = 0;
    glfwGetWindowPos(window(name)->glfw(), &left, &top);
    const float bar = chrome::own_title_bar() ? 32.0F : 0.0F;
    xvfb_.xdotool(fmt::format("mousemove {} {}", left + int(x), top + int(y + bar)));
    for (int i = 0; i < 3; ++i)
      step();
  }
  // Ctrl+Tab until the options window shows `page`.
  void to_page(PageId page) {
    for (int i = 0; i < 16 && state()->page != page; ++i)
      keys("ctrl+Tab");
    ASSERT_EQ(state()->page, page);
  }
  // The audit's lines of what was drawn since the last call.
  std::string audited() { return joined(audit_.take()); }
  // "Edit list ..." on the File types page, clicked: the address list opens.
  void open_address_list() {
    to_page(PageId::file_types);
    std::optional<winui::AccessNode> edit;
    for (const winui::AccessNode& node : access_nodes(k_options_name, winui::AccessRole::button))
      if (node.label == "Edit list ...")
        edit = node;
    ASSERT_TRUE(edit);
    int left = 0, top = 0;
    glfwGetWindowPos(window(k_options_name)->glfw(), &left, &top);
    xvfb_.xdotool(fmt::format("mousemove {} {} click 1", left + int((edit->rect.left + edit->rect.right) / 2),
                              top + int((edit->rect.top + edit->rect.bottom) / 2)));
    shown("opt-addresses");
  }
  // The caret of the editor that has the focus in window `name`; -1 when none has.
  int caret(std::string_view name) { return selection(name).second; }
  // Its selection, from its anchor to the caret.
  std::pair<int, int> selection(std::string_view name) {
    ImGuiContext* was = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(window(name)->context());
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiInputTextState* edited = g.ActiveId != 0 ? ImGui::GetInputTextState(g.ActiveId) : nullptr;
    std::pair<int, int> at{-1, -1};
    if (edited != nullptr)
      at = {edited->Stb.select_start, edited->Stb.cursor};
    ImGui::SetCurrentContext(was);
    return at;
  }

  winui::CollectedAudit audit_;
};

class WindowTextsInLook : public WindowTexts,
                          public testing::WithParamInterface<tov::test::DialogDriver::Look> {};

INSTANTIATE_TEST_SUITE_P(Looks, WindowTextsInLook, testing::ValuesIn(tov::test::DialogDriver::k_looks),
                         tov::test::DialogDriver::look_case_name);

// The Downloads page's lowest row stands above the button bar and inside
// the page's frame, and its two-line labels end where the page's
// separators end.
TEST_P(WindowTextsInLook, TheDownloadsPageFitsAboveItsButtons) {
  const Look& look = GetParam();
  install(look);
  (void)audited();
  open(command::Options{}, k_options_name);
  to_page(PageId::downloads);
  point(k_options_name, 5, 5);
  keep(k_options_name, fmt::format("texts_options_downloads_{}", look.name));
  EXPECT_EQ(audited(), "");
  keys("Escape");
  EXPECT_TRUE(closed(k_options_name));
}

// A drop-down list whose caption stands before it on its row begins clear of
// the caption in every look: the few points left of the list hold no ink.
// The design look's font is wider than the classic one, so a list placed
// for the classic caption's width met the caption's colon.
TEST_P(WindowTextsInLook, AListBesideItsCaptionBeginsClearOfIt) {
  const Look& look = GetParam();
  install(look);
  struct Case {
    PageId page;
    std::string_view list; // the list's name, its caption without ":"
  } cases[] = {
      {PageId::proxy, "Network adapter"},
      {PageId::connection, "DNS"},
      {PageId::regional, "Date order"},
      {PageId::regional, "Clock"},
      {PageId::regional, "First day of the week"},
      {PageId::remote, "Listen on"},
  };
  (void)audited();
  open(command::Options{}, k_options_name);
  for (const Case& c : cases) {
    to_page(c.page);
    point(k_options_name, 5, 5);
    const text::RgbaImage image =
        keep(k_options_name, fmt::format("texts_options_{}_{}", static_cast<int>(c.page), look.name));
    const std::optional<winui::AccessNode> list =
        access_node(k_options_name, winui::AccessRole::combobox, c.list);
    ASSERT_TRUE(list) << c.list;
    ASSERT_GT(image.width, 0);
    // The columns 2 to 5 points left of the list, down its inner height
    // (its frame's own shading lies in the nearest column).
    const int left = int(std::floor(list->rect.left));
    const theme::Color ground = image.at(left - 5, int(list->rect.top) + 3);
    int inked = 0;
    for (int y = int(list->rect.top) + 3; y < int(list->rect.bottom) - 3; ++y)
      for (int x = left - 5; x <= left - 2; ++x)
        inked += image.at(x, y) == ground ? 0 : 1;
    EXPECT_EQ(inked, 0) << c.list << ": the caption reaches the list at x " << left;
  }
  EXPECT_EQ(audited(), "");
  keys("Escape");
  EXPECT_TRUE(closed(k_options_name));
}

// "Edit list ..." on the File types page opens the address list: the
// paragraph above its box ends before the box begins.
TEST_P(WindowTextsInLook, TheAddressListsParagraphStandsAboveItsBox) {
  const Look& look = GetParam();
  install(look);
  dialogs::reset_window_state("opt-addresses");
  (void)audited();
  open(command::Options{}, k_options_name);
  open_address_list();
  point("opt-addresses", 5, 5);
  keep("opt-addresses", fmt::format("texts_address_list_{}", look.name));
  EXPECT_EQ(audited(), "");
  keys("Escape");
  ASSERT_TRUE(closed("opt-addresses"));
  glfwFocusWindow(window(k_options_name)->glfw());
  ASSERT_TRUE(steps_until(
      [&] { return glfwGetWindowAttrib(window(k_options_name)->glfw(), GLFW_FOCUSED) == GLFW_TRUE; }));
  keys("Escape");
  EXPECT_TRUE(closed(k_options_name));
}

// The address list keeps one address a line: text typed at the end of a
// long one shows, the box following the caret sideways, and back to the
// line's start with Home, in every look.
TEST_P(WindowTextsInLook, TheMultiLineBoxFollowsTheCaretSideways) {
  const Look& look = GetParam();
  install(look);
  dialogs::reset_window_state("opt-addresses");
  (void)audited();
  app_->settings.excluded_addresses = {std::string(40, 'a') + " " + std::string(400, 'b')};
  open(command::Options{}, k_options_name);
  open_address_list();
  const auto list = [&]() -> const std::string& {
    return std::get<options::AddressesWindow>(state()->sub_window).text;
  };
  // The box of the list (x 14 to 406, from y 58 down to y 174).
  click("opt-addresses", 200, 120);
  keys("ctrl+End");
  type("zzz");
  ASSERT_TRUE(list().ends_with("zzz"));
  const auto caret_in_view = [&](const char* when) {
    ImGuiContext* was = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(window("opt-addresses")->context());
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiInputTextState* edited = ImGui::GetInputTextState(g.ActiveId);
    ASSERT_NE(edited, nullptr) << when << ": the box has no focus";
    const int cursor = edited->Stb.cursor;
    const float before = winui::layout_text(winui::dialog_font(), list().substr(0, std::size_t(cursor)));
    const float scrolled = edited->ScrollX;
    ImGui::SetCurrentContext(was);
    // The box's text room: 392 wide, less the bar and the margins.
    EXPECT_GE(before - scrolled, -1) << when;
    EXPECT_LE(before - scrolled, 392 - 24) << when << ": the caret is out of view";
  };
  caret_in_view("after typing at the end");
  keep("opt-addresses", fmt::format("texts_multiline_typed_at_end_{}", look.name));
  keys("Home");
  caret_in_view("after Home");
  EXPECT_EQ(caret("opt-addresses"), 0);
  keep("opt-addresses", fmt::format("texts_multiline_home_{}", look.name));
  EXPECT_EQ(audited(), "");
  // The first Escape leaves the box, keeping what was typed.
  keys("Escape");
  keys("Escape");
  ASSERT_TRUE(closed("opt-addresses"));
  if (window(k_options_name) != nullptr) {
    glfwFocusWindow(window(k_options_name)->glfw());
    ASSERT_TRUE(steps_until(
        [&] { return glfwGetWindowAttrib(window(k_options_name)->glfw(), GLFW_FOCUSED) == GLFW_TRUE; }));
    keys("Escape");
  }
  EXPECT_TRUE(closed(k_options_name));
}

// The line height of the face that draws the dialog font's letters, in
// points: what a multi-line box's lines step by in every look.
float letters_line_height() {
  const winui::Font font = winui::dialog_font();
  const float size = std::max(1.0F, std::round(font.size));
  auto line = winui::fonts().layout(font.family, size, text::Direction::ltr, "x");
  if (!line || (*line)->glyphs.empty())
    return 0;
  const text::LineMetrics m = (*line)->faces[(*line)->glyphs.front().face]->metrics(size);
  return std::max(std::ceil(m.line_height), std::ceil(m.ascent) + std::ceil(m.descent));
}

// The bands of rows of `rect` (whole inside it) that hold ink: pixels far
// from the colour most of the rect has.
int ink_bands(const text::RgbaImage& image, winui::Rect rect) {
  const auto far = [](theme::Color a, theme::Color b) {
    return std::abs(int(a.r) - int(b.r)) + std::abs(int(a.g) - int(b.g)) + std::abs(int(a.b) - int(b.b)) >
           150;
  };
  const int left = int(rect.left), right = int(rect.right), top = int(rect.top), bottom = int(rect.bottom);
  std::map<std::uint32_t, int> seen;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const theme::Color c = image.pixels[std::size_t(y) * std::size_t(image.width) + std::size_t(x)];
      ++seen[(std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b];
    }
  const auto most = std::ranges::max_element(seen, {}, [](const auto& kv) { return kv.second; })->first;
  const theme::Color ground{std::uint8_t(most >> 16), std::uint8_t(most >> 8), std::uint8_t(most), 255};
  int bands = 0;
  bool in_band = false;
  for (int y = top; y < bottom; ++y) {
    bool ink = false;
    for (int x = left; x < right && !ink; ++x)
      ink = far(image.pixels[std::size_t(y) * std::size_t(image.width) + std::size_t(x)], ground);
    if (ink && !in_band)
      ++bands;
    in_band = ink;
  }
  // A band cut by the foot is not a line shown whole.
  return in_band ? bands - 1 : bands;
}

// The File types page's type list, 1,323 characters, wraps at its box's
// width and shows whole over as many lines as the box holds at its
// letters' line height, in every look: a click on a shown line puts the
// caret where clicked, Down and Up move by a shown line, End and Home go
// to its ends, Shift+Down selects it, and text typed at the end is in
// view, the box scrolled down to it.
TEST_P(WindowTextsInLook, TheMultiLineBoxWrapsItsLines) {
  const Look& look = GetParam();
  install(look);
  (void)audited();
  app_->settings.auto_types = std::string(browsers::DEFAULT_TYPES);
  ASSERT_EQ(app_->settings.auto_types.size(), 1323U);
  open(command::Options{}, k_options_name);
  to_page(PageId::file_types);
  const std::string& text = state()->working.auto_types;
  const auto find_box = [&] {
    std::optional<winui::AccessNode> box;
    for (const winui::AccessNode& node : access_nodes(k_options_name, winui::AccessRole::textbox))
      if (node.text && node.text->text == text)
        box = node;
    return box;
  };
  const float line = letters_line_height();
  ASSERT_GT(line, 0);
  // At each zoom the box shows as many whole lines as it holds at the
  // letters' line height: its text begins 6 points in from its left edge
  // and 4 down from its top, and is clipped 5 points above its foot.
  struct Zoom {
    const char* keys;
    float zoom;
  };
  for (const Zoom& z : {Zoom{"ctrl+equal", 1.25F}, Zoom{"ctrl+plus", 1.5F}, Zoom{"ctrl+0", 1.0F}}) {
    SCOPED_TRACE(z.zoom);
    keys(z.keys);
    ASSERT_TRUE(steps_until([&] { return app_->interface_zoom == z.zoom; })) << app_->interface_zoom;
    point(k_options_name, 2, 2);
    const text::RgbaImage picture =
        keep(k_options_name, fmt::format("texts_multiline_wrapped_{}_{}", look.name, int(z.zoom * 100)));
    const std::optional<winui::AccessNode> box = find_box();
    ASSERT_TRUE(box);
    const float top = box->rect.top + 4, foot = box->rect.bottom - 5;
    const int holds = int(std::floor((foot - top) / line));
    ASSERT_GE(holds, 2) << "the box is too low for the test";
    ImGuiContext* was = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(window(k_options_name)->context());
    const float px = ImGui::GetIO().DisplayFramebufferScale.x;
    ImGui::SetCurrentContext(was);
    EXPECT_FLOAT_EQ(px, z.zoom);
    EXPECT_GE(
        ink_bands(picture, {(box->rect.left + 6) * px, top * px, (box->rect.right - 22) * px, foot * px}),
        holds)
        << "lines shown whole in a box " << foot - top << " points high, a line " << line << " points";
  }
  // The zoom also drew the main window behind at those sizes, which is not
  // what this test looks at: the audit starts again at 100 %.
  (void)audited();
  const std::optional<winui::AccessNode> box = find_box();
  ASSERT_TRUE(box);
  const float left = box->rect.left + 6, top = box->rect.top + 4, foot = box->rect.bottom - 5;
  // Clicks go to the window's points, the caption included.
  const auto click_at = [&](float x, float y) {
    int wx = 0, wy = 0;
    glfwGetWindowPos(window(k_options_name)->glfw(), &wx, &wy);
    xvfb_.xdotool(fmt::format("mousemove {} {} click 1", wx + int(x), wy + int(y)));
    for (int i = 0; i < 3; ++i)
      step();
  };
  const auto starts_a_word = [&](int at) { return at > 0 && text[std::size_t(at) - 1] == ' '; };
  click_at(left + 1, top + line * 1.5F);
  const int second = caret(k_options_name);
  EXPECT_TRUE(second > 30 && second < 80) << "on the second shown line: " << second;
  EXPECT_TRUE(starts_a_word(second)) << "a shown line begins after a space: " << second;
  keys("Down");
  const int third = caret(k_options_name);
  EXPECT_TRUE(third - second > 30 && third - second < 80) << "a shown line down: " << second << " " << third;
  EXPECT_TRUE(starts_a_word(third)) << third;
  keys("Up");
  EXPECT_EQ(caret(k_options_name), second) << "a shown line up";
  keys("End");
  EXPECT_EQ(caret(k_options_name), third) << "the end of the second shown line";
  keys("Home");
  EXPECT_EQ(caret(k_options_name), second) << "its start, from its end";
  keep(k_options_name, fmt::format("texts_multiline_wrapped_second_line_{}", look.name));
  keys("shift+Down");
  EXPECT_EQ(selection(k_options_name), std::make_pair(second, third)) << "the second shown line selected";
  keep(k_options_name, fmt::format("texts_multiline_wrapped_line_selected_{}", look.name));
  keys("ctrl+End");
  type("zzz");
  ASSERT_TRUE(text.ends_with("zzz"));
  keep(k_options_name, fmt::format("texts_multiline_wrapped_typed_at_end_{}", look.name));
  // The box scrolled down to the caret: its line is the last whole one
  // above the clip's foot, the text's last.
  click_at(left + 1, foot - line / 2);
  EXPECT_GT(caret(k_options_name), int(text.size()) - 80) << "the last line shows: " << caret(k_options_name);
  EXPECT_EQ(audited(), "");
  keys("Escape");
  keys("Escape");
  EXPECT_TRUE(closed(k_options_name));
}

// The torrent settings' number fields and their units ("minutes",
// "KBytes/sec") end where the separator above them ends, in every look: the
// design look's "KBytes/sec" ran to the window's edge. The user turns the
// upload limit on, so that its unit shows in the text's colour.
TEST_P(WindowTextsInLook, TheTorrentSettingsUnitsEndWhereTheirSeparatorEnds) {
  const Look& look = GetParam();
  install(look);
  (void)audited();
  open(command::TorrentSettings{}, dialogs::k_torrent_settings_name);
  const auto* form =
      windows_->dialog_states.find<torrentdlg::TorrentSettingsForm>(dialogs::k_torrent_settings_name);
  ASSERT_TRUE(form);
  const bool upload_on = form->upload_on;
  // "Limit uploading for all torrents to", its box at x 14, y 340.
  click(dialogs::k_torrent_settings_name, 20, 346);
  EXPECT_NE(form->upload_on, upload_on);
  point(dialogs::k_torrent_settings_name, 5, 5);
  keep(dialogs::k_torrent_settings_name, fmt::format("texts_torrent_settings_{}", look.name));
  EXPECT_EQ(audited(), "");
  keys("Escape");
  EXPECT_TRUE(closed(dialogs::k_torrent_settings_name));
}

// The server line's hover text (the address, how the time is measured, the
// place table's credit) lies in its own window, every line whole.
TEST_P(WindowTextsInLook, TheServerLinesHoverTextLiesInItsWindow) {
  const Look& look = GetParam();
  install(look);
  dialogs::reset_window_state("properties-1");
  (void)audited();
  open_on(command::Properties{}, 1, "properties-1");
  // Over the place's text after its icon, on the Server row.
  const bool design = theme::is_oressa();
  const float row_y = design ? 142 : 128;
  const float label = winui::text_width("Server:", 0);
  const float x = design ? 50 + std::max(winui::text_width("Size:", 0), label) - 16 + 30
                         : std::max(87.0F, winui::text_width("Description:", 0) + 1) + 30;
  point("properties-1", x, row_y - 5);
  ASSERT_TRUE(steps_until([&] { return tooltip_shown("properties-1"); })) << "no hover text";
  for (int i = 0; i < 4; ++i)
    step();
  keep("properties-1", fmt::format("texts_server_hover_{}", look.name));
  EXPECT_EQ(audited(), "");
  keys("Escape");
  EXPECT_TRUE(closed("properties-1"));
}

// Ink of `image` in the columns [left, right) of rows [top, bottom): the
// first and last ink row, and the columns that have ink, against the
// colour at (ground_x, ground_y).
struct Ink {
  int top = -1, bottom = -1;
  std::vector<bool> columns;
  int pixels = 0;
};
Ink ink_of(const text::RgbaImage& image, int left, int top, int right, int bottom, int ground_x,
           int ground_y) {
  const auto at = [&](int x, int y) {
    return image.pixels[std::size_t(y) * std::size_t(image.width) + std::size_t(x)];
  };
  const theme::Color ground = at(ground_x, ground_y);
  Ink ink;
  ink.columns.assign(std::size_t(std::max(right - left, 0)), false);
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const theme::Color c = at(x, y);
      if (std::abs(c.r - ground.r) + std::abs(c.g - ground.g) + std::abs(c.b - ground.b) > 60) {
        if (ink.top < 0)
          ink.top = y;
        ink.bottom = y;
        ink.columns[std::size_t(x - left)] = true;
        ++ink.pixels;
      }
    }
  return ink;
}

// A browser's request opens "Download File Info"; the server answers from
// this computer. The "Server" label keeps a gap from the computer's icon,
// the icon stands out from a dark ground, and the category's name sits in
// the middle of its box.
TEST_P(WindowTextsInLook, TheNewDownloadsServerLineAndCategorySitInTheirPlaces) {
  const Look& look = GetParam();
  install(look);
  (void)audited();
  app_->settings.show_start_dialog = true;
  app_->settings.start_immediately = false;
  ipc::Envelope request;
  request.url = "http://127.0.0.1:9/get?id=7";
  request.name = "report.pdf";
  request.size = 123456;
  request.mime = "application/pdf";
  ASSERT_EQ(handle_envelope(*app_, std::move(request)), "ok");
  shown(dialogs::k_file_info_name);
  auto* info = windows_->dialog_states.find<dialogs::FileInfoState>(dialogs::k_file_info_name);
  ASSERT_NE(info, nullptr);
  // The answer the probe would bring from a server on this computer.
  info->facts.tag = app::ProbeFacts::Tag::sized;
  info->facts.size = 123456;
  info->facts.server = model::Seen{model::IpAddress::parse("127.0.0.1"), 2u, false, std::nullopt};
  info->probe.reset();
  point(dialogs::k_file_info_name, 2, 2);
  const text::RgbaImage picture =
      keep(dialogs::k_file_info_name, fmt::format("texts_file_info_{}", look.name));
  ASSERT_FALSE(picture.pixels.empty());
  EXPECT_EQ(audited(), "");
  const bool design = theme::is_oressa();
  // The picture holds the title bar when the look draws its own.
  const int bar =
      picture.height - int(design ? dialogs::k_file_info_design_size.y : dialogs::k_file_info_size.y);
  // The Server row: four clear columns after the label's end, then the
  // place's icon, standing out from the ground in most of its 16 columns.
  const int row = (design ? 354 : 193) + bar;
  const float label_right = design ? 22 + winui::layout_text({"tahoma-bold", 12}, "Server") : 88.0F;
  const int gap_from = int(std::ceil(label_right)) + 1;
  const Ink gap = ink_of(picture, gap_from, row - 12, gap_from + 4, row + 5, 4, row + 12);
  EXPECT_LT(gap.top, 0) << "the label touches its icon";
  const Ink icon = ink_of(picture, gap_from + 5, row - 11, gap_from + 21, row + 5, 4, row + 12);
  EXPECT_GE(std::ranges::count(icon.columns, true), 10) << "no icon after the label";
  // On a dark ground the icon's own dark outline is lost: it stands on a
  // plate of its own.
  if (look.dark) {
    EXPECT_GE(icon.pixels, 200) << "the icon does not stand out from the dark ground";
  }
  // The category's box and the ink of its name.
  const int box_left = design ? 20 : 96, box_top = (design ? 98 : 36) + bar, box_h = design ? 34 : 21;
  const Ink name = ink_of(picture, box_left + 10, box_top + 3, box_left + 120, box_top + box_h - 3,
                          box_left + 150, box_top + box_h / 2);
  ASSERT_GE(name.top, 0) << "no category name in its box";
  const float middle = float(name.top + name.bottom) / 2, box_middle = float(box_top) + float(box_h) / 2;
  EXPECT_NEAR(middle, box_middle, 3) << "the category's name is not in the middle of its box";
  keys("Escape");
  EXPECT_TRUE(state_closed(dialogs::k_file_info_name));
}

} // namespace
} // namespace tov::app
