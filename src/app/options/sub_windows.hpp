#pragma once
// The host of the sub-window open over the options window: each frame it
// takes the window out of the slot, shows it as its own native window, and
// puts it back only while the window stays open; an answer merges the
// window's result into the working copy of the settings, or drops it.
// One function per kind of window.
//
// Threads: the UI thread, after the options window's frame.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs/routine/frame/window.hpp"
#include "app/options/pages.hpp"
#include "app/options/state.hpp"

namespace tov::options {

// A sub-window's answer for a frame: 0 nothing, 1 OK, 2 Cancel.
enum class SubAnswer : std::uint8_t { none = 0, ok = 1, cancel = 2 };

// Whether the window stays open after this frame.
enum class Stays : std::uint8_t { no, yes };

// Shows whatever the slot holds.
void options_host(OptionsState& state, const PageContext& context, dialogs::DialogWindows& windows);

Stays show_login_window(OptionsState& state, LoginWindow& window, const PageContext& context,
                        dialogs::DialogWindows& windows);
Stays show_exception_window(OptionsState& state, ExceptionWindow& window, const PageContext& context,
                            dialogs::DialogWindows& windows);
Stays show_panels_window(OptionsState& state, PanelsWindow& window, const PageContext& context,
                         dialogs::DialogWindows& windows);
Stays show_keys_window(OptionsState& state, KeysWindow& window, const PageContext& context,
                       dialogs::DialogWindows& windows);
// The integration check's window, its lines read for the working settings.
TestWindow test_window(const settings::Settings& working);
Stays show_test_window(OptionsState& state, TestWindow& window, const PageContext& context,
                       dialogs::DialogWindows& windows);
Stays show_addresses_window(OptionsState& state, AddressesWindow& window, const PageContext& context,
                            dialogs::DialogWindows& windows);
Stays show_dns_window(OptionsState& state, DnsWindow& window, const PageContext& context,
                      dialogs::DialogWindows& windows);
Stays show_account_window(OptionsState& state, AccountWindow& window, const PageContext& context,
                          dialogs::DialogWindows& windows);
Stays show_pair_window(OptionsState& state, PairWindow& window, const PageContext& context,
                       dialogs::DialogWindows& windows);

} // namespace tov::options
