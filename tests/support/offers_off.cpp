// Linked into every test program: the program's own offers (the browser
// extension window, the helper programs banner) stay closed, so that a test
// meets only the windows it opens, whether it runs under ctest or alone. The
// programs a test starts inherit the switch; a test of an offer removes it.
#include <cstdlib>

namespace {

const bool k_offers_off = [] {
  ::setenv("TOV_TEST_NO_OFFERS", "1", 0);
  return true;
}();

} // namespace
