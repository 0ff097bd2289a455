/*
 * Serves one constant theme and an atomic dark-mode flag. The flag is read anew on each
 * palette_in_effect call, so a switch shows at the next read, with no notice to anyone.
 */
#include "app/ui/theme.hpp"

#include <atomic>

namespace tov::theme {
namespace {

constexpr Theme k_classic{
    .id = "classic",
    .name = "Classic",
    .light = {.dark = false, .panel = {0xF0, 0xF0, 0xF0, 0xFF}},
    .dark = {.dark = true, .panel = {0x2B, 0x2B, 0x2B, 0xFF}},
};

std::atomic<bool> g_dark_mode{false};

} // namespace

const Theme& current() {
  return k_classic;
}

bool dark_mode() {
  return g_dark_mode.load();
}

void set_dark_mode(bool on) {
  g_dark_mode.store(on);
}

const Palette& palette_in_effect() {
  const Theme& theme = current();
  return dark_mode() ? theme.dark : theme.light;
}

} // namespace tov::theme
