#include "app/core/desktop/clipboard.hpp"

#include <GLFW/glfw3.h>

#include "app/core/app/shared_ops.hpp"

namespace tov::app {
namespace {

// GLFW's clipboard needs no window since 3.3.
std::optional<std::string> desktop_read() {
  const char* text = glfwGetClipboardString(nullptr);
  if (!text)
    return std::nullopt;
  return std::string(text);
}

// GLFW reports a selection it could not take (another program holds the
// clipboard busy) as an error of the call.
bool desktop_write(const std::string& text) {
  (void)glfwGetError(nullptr); // an earlier call's error is not this one's
  glfwSetClipboardString(nullptr, text.c_str());
  return glfwGetError(nullptr) == GLFW_NO_ERROR;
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
