// The texts of refusals, as the user reads them behind "Failed: ".

#include <string>

#include <gtest/gtest.h>

#include "engine/engine_error.hpp"
#include "engine/refusal.hpp"

namespace tov::download {
namespace {

// Holds the wording of refusals fixed: one table pairs a refusal of each listed kind with its full
// sentence, and a parameterized test compares that sentence with refusal_text and with error_text
// of the same refusal wrapped in EngineError::Refused, so both ways to the text must agree. A
// separate test covers equality, which depends on the kind and on the message carried.
struct RefusalCase {
  const char* name;
  Refusal refusal;
  std::string text;
};

class RefusalText : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalText, IsTheRefusedErrorsText) {
  EXPECT_EQ(refusal_text(GetParam().refusal), GetParam().text);
  EXPECT_EQ(error_text(EngineError(EngineError::Refused{GetParam().refusal})), GetParam().text);
}

// The lambda turns each case's name into the test's name, so names must be unique and hold
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusalText,
    testing::Values(
        RefusalCase{"drive", Refusal::Drive{"Quota exceeded"},
                    "Google Drive won't give this file now: Quota exceeded"},
        RefusalCase{"sign_in", Refusal::SignIn{},
                    "this Google Drive file needs you to sign in: sign in to Google in your browser, then "
                    "download it from there"},
        RefusalCase{"no_access", Refusal::NoAccess{},
                    "your Google account has no access to this file, or its owner turned off downloading"},
        RefusalCase{"folder", Refusal::Folder{}, "this is a Google Drive folder, not a file"}),
    [](const auto& info) { return info.param.name; });

TEST(Refusal, ComparesByKindAndMessage) {
  EXPECT_EQ(Refusal(Refusal::Drive{"a"}), Refusal(Refusal::Drive{"a"}));
  EXPECT_NE(Refusal(Refusal::Drive{"a"}), Refusal(Refusal::Drive{"b"}));
  EXPECT_NE(Refusal(Refusal::SignIn{}), Refusal(Refusal::NoAccess{}));
}

} // namespace
} // namespace tov::download
