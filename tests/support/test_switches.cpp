// Linked into every test program, so that a test behaves the same under
// ctest and run alone, and the programs a test starts inherit the same:
// - the program's own offers (the browser extension window, the helper
//   programs banner) stay closed, so that a test meets only the windows it
//   opens; a test of an offer removes the switch;
// - sounds are recorded into a file, never played on the machine's speakers;
// - the program's release feed is a closed port on this machine, so that no
//   program a test starts asks the real one for a newer release (a test of
//   the update check names a feed of its own).
#include <cstdlib>
#include <string>

namespace {

const bool k_switches_set = [] {
  ::setenv("TOV_TEST_NO_OFFERS", "1", 0);
  ::setenv("TOV_TEST_SOUNDS", (std::string(TOV_BUILD_DIR) + "/sounds-played").c_str(), 0);
  ::setenv("TOV_UPDATE_FEED", "http://127.0.0.1:9/", 0);
  return true;
}();

} // namespace
