#pragma once
// What the application last told its crash monitor about itself: the context
// records sent as compact JSON objects (Session, Panic, Freeze, AppState) and
// the flags set by the payload-less messages.
//
// A record is kept as its JSON object once it has been checked: every
// required key present with the right type, no key twice, nothing after the
// object. Unknown keys are ignored; the array form (values in key order) is
// accepted too.
//
// Threads: plain values.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "crash/transport.hpp"

namespace tov::crash {

// The record of `kind` read from `payload`, with its keys named; none when it
// cannot be read.
std::optional<nlohmann::json> read_record(MessageKind kind, std::string_view payload);

struct CrashContext {
  std::optional<nlohmann::json> freeze;
  std::optional<nlohmann::json> session;
  std::optional<nlohmann::json> panic;
  std::optional<nlohmann::json> app_state;
  bool recovered = false;
  bool closing = false;
  bool freeze_pending = false;
};

enum class CrashKind : std::uint8_t { crash = 0, panic = 1, freeze = 2, exit = 3 };
std::string_view kind_name(CrashKind kind);

// The kind of a dump written now: a panic, then a pending or unrecovered
// freeze, else a crash.
CrashKind dump_kind(const CrashContext& context);

} // namespace tov::crash
