// fontconfig leaks a few hundred bytes while it parses its configuration
// files, once per process; the text tests load that configuration.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
