// What the dialogs share: sizes as they show them, paths under the home
// folder shown short and typed paths read back, what showing a file in its
// folder does, and the first states
// of the new-address and speed-limiter windows.

#include <fstream>

#include <gtest/gtest.h>

#include "app/dialogs/routine/util/first_states.hpp"
#include "app/dialogs/routine/util/utilities.hpp"
#include "app/language_support.hpp"
#include "app/model/profile_folder.hpp"
#include "support/temp_dir.hpp"

namespace tov::dialogs {
namespace {

namespace fs = std::filesystem;

// The dialogs part a number from its unit by two spaces. Only the first space found is doubled,
// wherever it stands: "1 2 3" becomes "1  2 3", and a leading space counts too, so " x" becomes "
// x". Text without a space, the empty text included, comes back unchanged.
TEST(DialogSizeText, OnlyTheFirstSpaceIsDoubled) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {{"1.50 KB", "1.50  KB"}, {"512", "512"}, {"1 2 3", "1  2 3"}, {"", ""}, {" x", "  x"}};
  for (const Case& c : cases)
    EXPECT_EQ(first_space_doubled(c.text), c.shown) << c.text;
  const model::UiLanguage english = model::test::english();
  // Units step by 1024: 1536 / 1024 is 1.50, and 3 shifted by 30 bits is exactly 3 * 1024^3. The
  // ULL suffix is needed because that value does not fit a 32-bit int.
  EXPECT_EQ(size_text(1536, english), "1.50  KB");
  EXPECT_EQ(size_text(3ULL << 30, english), "3.00  GB");
  // Unlike the list, the dialogs part number and unit by two in every language.
  EXPECT_NE(size_text(1536, model::test::german()).find("  "), std::string::npos)
      << size_text(1536, model::test::german());
}

// The home folder is taken off as whole path components, not as a text prefix, which is why
// "/home/anna/x" stays whole. The home folder itself becomes the empty text, with or without a
// trailing slash, and with no home folder known the path is shown in full.
TEST(DialogPaths, UnderTheHomeFolderTheyShowShort) {
  const std::optional<fs::path> home = fs::path("/home/ann");
  struct Case {
    const char* path;
    std::optional<fs::path> home;
    std::string shown;
  } cases[] = {
      {"/home/ann/Downloads", home, "Downloads"},
      {"/home/ann/Downloads/Films/a.mkv", home, "Downloads/Films/a.mkv"},
      {"/home/ann", home, ""},
      {"/home/ann/", home, ""},
      {"/home/ann/x", fs::path("/home/ann/"), "x"},
      {"/home/anna/x", home, "/home/anna/x"}, // a name that only starts alike
      {"/home/Ann/x", home, "/home/Ann/x"},   // names compare exactly
      {"/srv/files/x", home, "/srv/files/x"},
      {"/home/ann/x", std::nullopt, "/home/ann/x"},
      {"relative/x", home, "relative/x"},
      {"/home/ann/caf\xE9", home, "caf\xEF\xBF\xBD"}, // not UTF-8: shown replaced
  };
  for (const Case& c : cases)
    EXPECT_EQ(model::path_for_display_under(c.path, c.home), c.shown) << c.path;
}

// Blanks around the typed text are dropped first, then a relative path is joined to the home
// folder, while an absolute one is kept. Without a home folder the relative path stays relative.
// The literal with Unicode spaces is split in two because D is a hex digit and would otherwise be
// read as part of the \x83 escape.
TEST(DialogPaths, TypedFoldersAreReadAgainstTheHomeFolder) {
  const std::optional<fs::path> home = fs::path("/home/ann");
  struct Case {
    const char* typed;
    std::optional<fs::path> home;
    fs::path path;
  } cases[] = {
      {"  Downloads \t", home, "/home/ann/Downloads"},
      {"\xE2\x80\x83"
       "Downloads\xC2\xA0",
       home, "/home/ann/Downloads"}, // Unicode spaces
      {" /srv/files ", home, "/srv/files"},
      {"Downloads", std::nullopt, "Downloads"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(model::resolve_against(c.typed, c.home), c.path) << c.typed;
  // What a dialog shows of a folder under the home folder reads back as it.
  EXPECT_EQ(model::resolve_against(model::path_for_display_under("/home/ann/Downloads", home), home),
            "/home/ann/Downloads");
}

// Whatever exists is selected, file or folder alike. For a missing path only the direct parent is
// tried, and it must be a folder: "gone/gone.txt" has no parent to open, and the parent of
// "a.txt/under-a-file" is a file, so both give nothing.
TEST(DialogReveal, AFileThatIsGoneOpensItsFolderWhileThatIsThere) {
  test::TempDir dir;
  const fs::path file = dir.path() / "a.txt";
  // The unnamed stream closes at the end of this statement, so the file is on disk before the
  // cases look for it.
  std::ofstream(file) << "x";
  struct Case {
    fs::path path;
    RevealStep step;
  } cases[] = {
      {file, RevealStep::select},
      {dir.path(), RevealStep::select},
      {dir.path() / "gone.txt", RevealStep::open_parent},
      {dir.path() / "gone" / "gone.txt", RevealStep::nothing},
      {file / "under-a-file", RevealStep::nothing},
      {"", RevealStep::nothing},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reveal_step(c.path), c.step) << c.path;
}

// Blanks around the text are trimmed, but what remains is kept as copied. A space inside does not
// by itself refuse the text: "a file.zip" passes, while a second address after a space or a line
// break leaves the field empty.
TEST(DialogFirstStates, TheClipboardGivesAnAddressOnlyWhenOneIsDownloadable) {
  const std::vector<std::string> history{"https://a.test/1", "ftp://b.test/2"};
  struct Case {
    std::optional<std::string_view> clipboard;
    std::string address;
  } cases[] = {
      {"  magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567 \n",
       "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"},
      {" https://example.test/a file.zip ", "https://example.test/a file.zip"}, // as copied, not normalised
      {"HTTP://Example.test/x", "HTTP://Example.test/x"},
      {"ftpes://example.test/x", "ftpes://example.test/x"},
      {"mailto:ann@example.test", ""},
      {"sftp://example.test/x", ""},
      {"plain words", ""},
      {"https://example.test/a.zip https://example.test/b.zip", ""}, // two addresses copied together
      {"https://example.test/a.zip\nftp://example.test/b.zip", ""},
      {"", ""},
      {std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const AddUrlState state = address_from_text(c.clipboard, history);
    EXPECT_EQ(state.address, c.address) << c.clipboard.value_or("(none)");
    // The history is handed through whether or not the clipboard gave an address, and the
    // remaining fields start empty or off.
    EXPECT_EQ(state.history, history);
    EXPECT_TRUE(state.login.empty() && state.password.empty());
    EXPECT_FALSE(state.error || state.use_authorization || state.history_open);
  }
}

// The limits become text for the edit fields. The two limiter switches get opposite values, so
// copying one into the other's place would fail here.
TEST(DialogFirstStates, SpeedSettingsCopyTheSettings) {
  settings::Settings s;
  s.speed_limit_kb = 0;
  // The largest 64-bit value must keep all 20 digits, which a detour through a signed or
  // floating-point number would lose.
  s.global_limit_kb = 18446744073709551615ULL;
  s.limiter_on_startup = true;
  s.global_limit_on = false;
  s.global_only_active = true;
  const SpeedSettingsState state = speed_settings_state(s);
  EXPECT_EQ(state.speed_limit_kb, "0");
  EXPECT_EQ(state.global_limit_kb, "18446744073709551615");
  EXPECT_EQ(state.extra_height, 0.0F);
  EXPECT_TRUE(state.limiter_on_startup);
  EXPECT_FALSE(state.global_limit_on);
  EXPECT_TRUE(state.global_only_active);
}

} // namespace
} // namespace tov::dialogs
