#pragma once
// Shared libraries loaded on their first call instead of at start-up.
//
// Every library a program links is mapped, relocated and initialised before
// main, whether or not the run ever calls it. The keyring's and the desktop
// portals' GLib stack and libarchive cost a downloading process several MiB
// that way, for code most runs never reach. A file that calls such a library
// includes its redirect header (platform/lazy_glib.hpp,
// platform/lazy_archive.hpp) after the library's own headers: each call is
// then made through a pointer looked up in the library, which is opened on
// the first call. The library's headers still declare every function, so a
// call keeps its checked signature.

#include <string>
#include <string_view>

namespace tov::platform {

class LazyLibrary {
public:
  // `soname`: the file name the dynamic linker finds (libfoo.so.N).
  explicit constexpr LazyLibrary(const char* soname) : soname_(soname) {}
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  // Opens the library once (thread-safe); false when it cannot be loaded.
  bool available() const;
  // The named function; a library or symbol that cannot be found ends the
  // process with a message naming it (like the dynamic linker would have
  // at start-up): callers check available() where a missing library has a
  // better answer.
  void* symbol(const char* name) const;
  std::string_view soname() const { return soname_; }
  // "libfoo.so.N cannot be loaded", for errors of callers that checked.
  std::string unavailable_text() const;

private:
  void* handle() const;
  const char* soname_;
};

// The libraries that are loaded this way.
const LazyLibrary& gio_library();     // GIO, GObject and GLib
const LazyLibrary& secret_library();  // libsecret (with GIO)
const LazyLibrary& archive_library(); // libarchive
const LazyLibrary& canberra_library(); // libcanberra (sounds)

} // namespace tov::platform

// The function `name` of `library`, looked up once per call site.
#define TOV_LAZY_CALL(library, name)                                                              \
  ([]() -> decltype(&::name) {                                                                    \
    static const auto fn = reinterpret_cast<decltype(&::name)>((library).symbol(#name));          \
    return fn;                                                                                    \
  }())
