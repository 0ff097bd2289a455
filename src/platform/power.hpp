#pragma once
// Turning the computer off, putting it to sleep or hibernating it through
// logind (org.freedesktop.login1.Manager PowerOffWithFlags, SuspendWithFlags,
// HibernateWithFlags; the plain methods where logind has no flags) on the
// system bus, asked first whether it may (CanPowerOff, CanSuspend,
// CanHibernate), so that a refusal is told rather than left unanswered.
//
// Threads: any; each call blocks on D-Bus (at most the calls' time-outs), so
// it belongs on a thread of its own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tov::platform {

enum class PowerKind : std::uint8_t { power_off, suspend, hibernate };

// logind's method for the kind: "PowerOff", "Suspend", "Hibernate".
std::string_view power_method(PowerKind kind);

// Why logind would not do it, from its Can* answer; none for "yes" and
// "challenge" (asked for a password, which logind itself asks).
std::optional<std::string> power_refusal(std::string_view can_answer);

// Carries the action out; gives why it was not done, or none when logind
// took it. Unforced, a program holding a block lock on it stops it, for
// root too; forced, logind lets a user with the right go past such locks.
// `bus_address` picks another bus than the system one (tests).
std::optional<std::string> logind_power(PowerKind kind, bool force,
                                        const std::optional<std::string>& bus_address);

} // namespace tov::platform
