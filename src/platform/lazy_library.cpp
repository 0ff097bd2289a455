#include "platform/lazy_library.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace tov::platform {
namespace {

struct Opened {
  std::mutex mutex;
  std::map<std::string, void*, std::less<>> handles; // null: could not be opened
};

// Never destroyed: threads still at work while the process exits (a
// keyring call on a worker) look libraries up after static destruction.
Opened& opened() {
  static Opened& value = *new Opened;
  return value;
}

[[noreturn]] void missing(std::string_view what, std::string_view soname) {
  std::fprintf(stderr, "tolvane: %.*s (%.*s)\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(soname.size()), soname.data());
  std::abort();
}

} // namespace

void* LazyLibrary::handle() const {
  Opened& all = opened();
  std::lock_guard lock(all.mutex);
  if (auto it = all.handles.find(soname_); it != all.handles.end())
    return it->second;
  // Its own names stay its own: nothing loaded later binds to them by
  // accident, and the libraries it needs come with it.
  void* handle = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
  all.handles.emplace(soname_, handle);
  return handle;
}

bool LazyLibrary::available() const { return handle() != nullptr; }

std::string LazyLibrary::unavailable_text() const { return std::string(soname_) + " cannot be loaded"; }

void* LazyLibrary::symbol(const char* name) const {
  void* library = handle();
  if (!library)
    missing("cannot load a library it needs", soname_);
  void* fn = dlsym(library, name);
  if (!fn)
    missing(std::string("the library lacks ") + name, soname_);
  return fn;
}

const LazyLibrary& gio_library() {
  static const LazyLibrary value("libgio-2.0.so.0");
  return value;
}

const LazyLibrary& secret_library() {
  static const LazyLibrary value("libsecret-1.so.0");
  return value;
}

const LazyLibrary& archive_library() {
  static const LazyLibrary value("libarchive.so.13");
  return value;
}

const LazyLibrary& canberra_library() {
  static const LazyLibrary value("libcanberra.so.0");
  return value;
}

} // namespace tov::platform
