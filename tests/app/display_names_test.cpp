// The fixed text forms of kinds that several parts of the program print.

#include <string>

#include <gtest/gtest.h>

#include "app/core/health/renderer_failure.hpp"
#include "app/model/category_text.hpp"
#include "app/model/status_form.hpp"
#include "app/secrets/keychain_text.hpp"
#include "app/settings/downloads_view.hpp"
#include "app/settings/renderer_kind.hpp"

namespace tov {
namespace {

// The states are reached by number, so reordering the enumeration without the names fails here. A
// number past the last state, 5, gives the empty text.
TEST(DisplayNames, DownloadStatesReadAsTheListFileNamesThem) {
  // The download record declares the states in this order.
  const char* names[] = {"Queued", "Downloading", "Stopped", "Complete", "Error"};
  for (std::uint8_t i = 0; i < 5; ++i)
    EXPECT_EQ(model::text_form(static_cast<model::DownloadStatus>(i)), names[i]);
  EXPECT_EQ(model::text_form(static_cast<model::DownloadStatus>(5)), "");
}

TEST(DisplayNames, RendererKindsInValueOrder) {
  using settings::RendererKind;
  // The four texts are checked by enumerator; the last check also pins metal to 3, so a kind
  // inserted before it would be noticed.
  EXPECT_EQ(settings::text_form(RendererKind::opengl), "OpenGl");
  EXPECT_EQ(settings::text_form(RendererKind::direct3d), "Direct3D");
  EXPECT_EQ(settings::text_form(RendererKind::vulkan), "Vulkan");
  EXPECT_EQ(settings::text_form(RendererKind::metal), "Metal");
  EXPECT_EQ(static_cast<int>(RendererKind::metal), 3);
}

TEST(DisplayNames, RendererFailuresInValueOrder) {
  using renderer::RendererFailure;
  const char* names[] = {"NoAdapter", "NoFirstFrame", "EndedEarly", "LostTwice", "Other"};
  for (std::uint8_t i = 0; i < 5; ++i)
    EXPECT_EQ(renderer::text_form(static_cast<RendererFailure>(i)), names[i]);
  // The loop above knows the kinds only by number. This line ties one enumerator to its text, and
  // so to its place in the order.
  EXPECT_EQ(renderer::text_form(RendererFailure::lost_twice), "LostTwice");
}

// The keychain declares its kinds as: no keychain, locked, other.
const auto k_no_keychain = static_cast<secrets::KeychainErrorKind>(0);
// These constants are cast from numbers, so a change in the order of the kinds changes what the
// cases below exercise.
const auto k_locked = static_cast<secrets::KeychainErrorKind>(1);
const auto k_other = static_cast<secrets::KeychainErrorKind>(2);

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores, or googletest rejects the suite.
struct KeychainCase {
  const char* name;
  secrets::KeychainErrorKind kind;
  std::string message;
  std::string text;
};

class KeychainText : public testing::TestWithParam<KeychainCase> {};

// The message counts only for the kind "other", where it is returned untouched, even when empty.
// For the other two kinds the text is fixed: a missing keychain reads "no keychain" although "no
// session bus" was passed along. Since an "other" message may read "no keychain" as well, the text
// alone does not tell the kind.
TEST_P(KeychainText, IsFixedOrTheStoresOwnMessage) {
  EXPECT_EQ(secrets::keychain_error_fmt(GetParam().kind, GetParam().message), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeychainText,
    testing::Values(KeychainCase{"no_keychain", k_no_keychain, "", "no keychain"},
                    KeychainCase{"no_keychain_ignores_its_detail", k_no_keychain, "no session bus",
                                 "no keychain"},
                    KeychainCase{"locked", k_locked, "", "the keychain is locked"},
                    KeychainCase{"other_own_message", k_other, "CredWriteW: Windows error 5",
                                 "CredWriteW: Windows error 5"},
                    KeychainCase{"other_empty_stays_empty", k_other, "", ""},
                    KeychainCase{"other_that_looks_fixed", k_other, "no keychain", "no keychain"}),
    [](const auto& info) { return info.param.name; });

// A category is a kind plus a number, and the number is printed only for custom ones: the 9 given
// to each built-in kind must not show up.
TEST(DisplayNames, CategoriesInLogLines) {
  using model::Category;
  using model::CategoryKind;
  const char* names[] = {"General", "Compressed", "Documents", "Music", "Programs", "Video", "Torrents"};
  for (std::uint32_t i = 0; i < 7; ++i)
    EXPECT_EQ(model::text_form(Category{static_cast<CategoryKind>(i), 9}), names[i]);
  EXPECT_EQ(model::text_form(Category::custom(0)), "Custom(0)");
  // The largest 32-bit number must print as unsigned, not as -1.
  EXPECT_EQ(model::text_form(Category::custom(4294967295u)), "Custom(4294967295)");
}

// The forms nest: a view of a category wraps that category's own text, giving "Cat(Custom(2))".
// The finished and unfinished views hold an optional category, printed as "None" or as "Some(...)"
// around its text, while the view of all downloads has no brackets.
TEST(DisplayNames, DownloadsViews) {
  using settings::DownloadsView;
  using model::Category;
  EXPECT_EQ(settings::text_form(DownloadsView::all()), "All");
  EXPECT_EQ(settings::text_form(DownloadsView::cat(Category::custom(2))), "Cat(Custom(2))");
  EXPECT_EQ(settings::text_form(DownloadsView::unfinished()), "Unfinished(None)");
  EXPECT_EQ(settings::text_form(DownloadsView::finished()), "Finished(None)");
  EXPECT_EQ(settings::text_form(DownloadsView::finished(Category{model::CategoryKind::documents})),
            "Finished(Some(Documents))");
  EXPECT_EQ(settings::text_form(DownloadsView::queue_at(0)), "Queue(0)");
}

} // namespace
} // namespace tov
