// The list view's window tests load fontconfig's configuration, which leaks
// a few hundred bytes once per process, and Mesa's GL driver, which keeps a
// few small blocks to the end of the process (see gl_driver_kept).

#include "support/leak_check_early.hpp"

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:swrast_dri.so\nleak:libGLX_mesa.so\nleak:libLLVM\n";
}
