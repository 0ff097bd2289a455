// The add-address window's body driven by keys as a user types: what Enter
// accepts or refuses with "Invalid address", the message going at the next
// edit, Up and Down stepping through the history, Enter left to the open
// history list, and the login handed on only with "Use authorization". The
// body is drawn through the window's content host, which gives Enter and
// Escape their meaning as the window does.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/dialogs/add_url/add_url.hpp"
#include "input_frame.hpp"
#include "window_content.hpp"

namespace tov::winui {
namespace {

using dialogs::AddUrlAnswer;

class AddUrlWindow : public InputFrame {
protected:
  AddUrlWindow() {
    ImGui::GetIO().DisplaySize = ImVec2(600, 600);
    body = [this] {
      AddUrlAnswer now = dialogs::through_window(dialogs::add_url_window(false), [this](float, float x, float y) {
        return dialogs::add_url_ui(state, x, y);
      });
      if (!now.is_none() && answer.is_none())
        answer = std::move(now);
    };
    frames(2);
    // Into the address, as a click gives it the focus.
    click(200, 21);
  }
  void alt_down() {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyAlt = true;
    press(down);
    io.KeyAlt = false;
  }

  dialogs::AddUrlState state;
  AddUrlAnswer answer;
};

struct TypedCase {
  const char* typed;
  std::optional<std::string_view> taken; // none: refused
};

// A fresh window for each case, as each opening has its own editor.
class AddUrlTyped : public AddUrlWindow, public testing::WithParamInterface<TypedCase> {};

TEST_P(AddUrlTyped, EnterTakesAnAddressOrSaysItIsInvalid) {
  const TypedCase& c = GetParam();
  type(c.typed);
  press(enter);
  if (c.taken) {
    ASSERT_EQ(answer.kind, AddUrlAnswer::Kind::ok);
    EXPECT_EQ(answer.address->serialize(), *c.taken);
    EXPECT_FALSE(state.error);
  } else {
    EXPECT_TRUE(answer.is_none());
    EXPECT_EQ(state.error, "Invalid address");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AddUrlTyped,
                         testing::Values(TypedCase{"http://127.0.0.1/a.zip", "http://127.0.0.1/a.zip"},
                                         TypedCase{"example.com/file.zip", "https://example.com/file.zip"},
                                         TypedCase{"ftp://127.0.0.1/pub/a.iso", "ftp://127.0.0.1/pub/a.iso"},
                                         TypedCase{"mailto:someone@example.com", std::nullopt},
                                         TypedCase{"just words", std::nullopt}));

TEST_F(AddUrlWindow, TheMessageGoesWithTheNextCharacterTyped) {
  press(enter);
  ASSERT_EQ(state.error, "Invalid address") << "an empty address is refused";
  type("h");
  EXPECT_FALSE(state.error);
}

TEST_F(AddUrlWindow, UpAndDownStepThroughTheHistoryFromTheAddressTyped) {
  state.history = {"http://one/", "http://two/", "http://three/", "http://four/"};
  type("http://three/");
  ASSERT_EQ(state.address, "http://three/");
  press(down);
  EXPECT_EQ(state.address, "http://four/");
  press(up);
  press(up);
  EXPECT_EQ(state.address, "http://two/");
}

TEST_F(AddUrlWindow, WithTheHistoryOpenEnterAndEscapeBelongToTheList) {
  state.history = {"http://one/"};
  type("http://127.0.0.1/a.zip");
  alt_down();
  ASSERT_TRUE(state.history_open);
  press(enter);
  EXPECT_NE(answer.kind, AddUrlAnswer::Kind::ok);
  press(escape);
  EXPECT_NE(answer.kind, AddUrlAnswer::Kind::cancel);
}

class AddUrlLogin : public AddUrlWindow, public testing::WithParamInterface<bool> {};

TEST_P(AddUrlLogin, TheLoginGoesOnlyWithUseAuthorization) {
  const bool use = GetParam();
  state.login = "ann";
  state.password = "s3cret";
  state.use_authorization = use;
  type("http://127.0.0.1/a.zip");
  press(enter);
  ASSERT_EQ(answer.kind, AddUrlAnswer::Kind::ok);
  EXPECT_EQ(answer.login.has_value(), use);
  if (answer.login) {
    EXPECT_EQ(answer.login->user, "ann");
    EXPECT_EQ(answer.login->password, "s3cret");
  }
}

INSTANTIATE_TEST_SUITE_P(OnAndOff, AddUrlLogin, testing::Bool());

TEST_F(AddUrlWindow, EscapeCancels) {
  type("http://127.0.0.1/a.zip");
  press(escape);
  EXPECT_EQ(answer.kind, AddUrlAnswer::Kind::cancel);
}

} // namespace
} // namespace tov::winui
