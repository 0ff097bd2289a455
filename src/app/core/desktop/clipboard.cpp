#include "app/core/desktop/clipboard.hpp"

#include <chrono>

#include <GLFW/glfw3.h>

#include "app/core/app/shared_ops.hpp"
#include "platform/x_clipboard.hpp"

namespace tov::app {
namespace {

// How long a read waits for the program that holds the clipboard.
constexpr std::chrono::milliseconds k_owner_answer{500};

// The window through which GLFW holds what this program copied last.
std::optional<std::uint64_t> t_own_owner;

// Another program's clipboard is read on a connection of its own, within a
// bound: GLFW's read waits on the windows' connection until the owner
// answers, and an owner that never does (a program that hangs) held the
// window thread for good. What this program copied itself GLFW gives from
// its own copy, without asking anyone (it needs no window since 3.3).
std::optional<std::string> desktop_read() {
  if (t_own_owner && platform::clipboard_owner() == t_own_owner) {
    const char* text = glfwGetClipboardString(nullptr);
    if (!text)
      return std::nullopt;
    return std::string(text);
  }
  return platform::read_clipboard_text(k_owner_answer);
}

// GLFW reports a selection it could not take (another program holds the
// clipboard busy) as an error of the call.
bool desktop_write(const std::string& text) {
  (void)glfwGetError(nullptr); // an earlier call's error is not this one's
  glfwSetClipboardString(nullptr, text.c_str());
  const bool taken = glfwGetError(nullptr) == GLFW_NO_ERROR;
  // GLFW has asked the server who owns it now: that answer stands.
  t_own_owner = taken ? platform::clipboard_owner() : std::nullopt;
  return taken;
}

ClipboardHooks t_hooks{desktop_read, desktop_write};
std::uint64_t t_generation = 0;

} // namespace

std::optional<std::string> clipboard_text() {
  if (app::offscreen_on() || !t_hooks.read)
    return std::nullopt;
  auto text = t_hooks.read();
  if (!text || text->empty())
    return std::nullopt;
  return text;
}

bool copy_text(std::string_view text) {
  ++t_generation;
  auto kept = app::offscreen_clipboard_guard(std::string(text), app::offscreen_on());
  if (!kept)
    return true;
  return t_hooks.write && t_hooks.write(*kept);
}

std::uint64_t clipboard_generation() {
  return t_generation;
}

ClipboardHooks set_clipboard_hooks(ClipboardHooks hooks) {
  ClipboardHooks before = t_hooks;
  t_hooks = hooks;
  ++t_generation;
  return before;
}

} // namespace tov::app
