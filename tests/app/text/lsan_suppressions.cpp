// fontconfig leaks a few hundred bytes while it parses its configuration
// files, once per process; the text tests load that configuration. Mesa's
// GL driver keeps a few small blocks to the end of the process; the window
// tests keep its libraries loaded (see gl_driver_kept) so they can be named.

#include "support/leak_check_early.hpp"

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:swrast_dri.so\nleak:libGLX_mesa.so\nleak:libLLVM\n";
}
