// The program's own offer of the browser extension: considered once a run,
// after the language and helper programs questions, and opened only where
// it could help.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/dialogs/extension/extension.hpp"
#include "app/dialogs/helpers/offer.hpp"
#include "app/dialogs/language/language_window.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app_support.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;
using tov::test::EnvGuard;

// Gives the offer a data folder of the test's own and lifts the variable that would hold offers
// back.
class ExtensionOffer : public test::AppTest {
protected:
  // The base goes first, because the data folder's path is built from its dir_.
  void SetUp() override {
    test::AppTest::SetUp();
    data_.emplace("TOV_DATA_DIR", (dir_ / "data").string());
    offers_.emplace("TOV_TEST_NO_OFFERS", std::nullopt);
  }
  // The guards go in the reverse order of SetUp and before the base's own teardown. They are
  // optionals so that they can end here and not with the object.
  void TearDown() override {
    offers_.reset();
    data_.reset();
    test::AppTest::TearDown();
  }
  std::optional<EnvGuard> data_, offers_;
};

TEST_F(ExtensionOffer, OpensOnceARunWhereNoExtensionHasReportedIn) {
  // The defaults describe a program for which the offer could open, and the rows change one
  // condition at a time. There are two ways of not opening: while a question is still pending,
  // considered stays false and a later frame may try again; with a settled reason, such as "don't
  // ask again", it turns true and the run is done with it.
  struct Case {
    const char* name;
    bool language_asked = true;
    bool language_window_open = false;
    bool helpers_banner_open = false;
    bool never_ask = false;
    bool integration = true;
    bool extension_seen = false;
    bool opened = false;
    bool considered = false; // not considered again this run
  } cases[] = {
      {.name = "a first run after the language question", .opened = true, .considered = true},
      {.name = "the language not asked yet", .language_asked = false},
      {.name = "the language window still open", .language_window_open = true},
      {.name = "the helper programs banner still open", .helpers_banner_open = true},
      {.name = "don't ask again", .never_ask = true, .considered = true},
      {.name = "the browser integration off", .integration = false, .considered = true},
      {.name = "an extension reported in before", .extension_seen = true, .considered = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder, so it is emptied first; otherwise an extension-seen file would
    // count for the cases after it.
    fs::remove_all(dir_ / "data");
    fs::create_directories(dir_ / "data");
    // Written before the application is made, so that it is there whenever the program reads it.
    if (c.extension_seen)
      std::ofstream(dir_ / "data" / "extension-seen") << "Chromium\tconnected\n";
    auto app = make();
    app->settings.language_asked = c.language_asked;
    dialogs::DialogStates states;
    // A real window is opened in the same states the offer is given, since that is where it can
    // see that a question is still on screen.
    if (c.language_window_open)
      states.open(langpick::k_language_name, langpick::open_from_menu(std::string_view("en")));
    if (c.helpers_banner_open)
      dialogs::open_helpers_offer(states, dir_ / "data" / "tools");
    app->settings.extension_never_ask = c.never_ask;
    app->settings.advanced_integration = c.integration;
    dialogs::offer_extension_once(*app, states);
    EXPECT_EQ(states.is_open(dialogs::k_extension_name), c.opened);
    EXPECT_EQ(app->extension_offered, c.considered);
    // Closed, it does not come back in the same run.
    states.close(dialogs::k_extension_name);
    // This second call stands for a later frame. It is checked only for the considered rows,
    // because in the others the offer is still pending.
    dialogs::offer_extension_once(*app, states);
    if (c.considered) {
      EXPECT_FALSE(states.is_open(dialogs::k_extension_name));
    }
    // The application ends inside the loop, before the next case removes the folder it works in.
    app_teardown(std::move(app));
  }
}

} // namespace
} // namespace tov::app
