#pragma once
// Asking the server about a new download's address before it enters the
// list: its size, its file name and where the server stands. The question
// runs on the engine's runtime and answers through a result slot, so the
// new-download window never waits for it.
//
// Threads: `start_probe` on the application object's owner; the question on
// the engine's runtime.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/core/app/result_slot.hpp"
#include "app/model/seen.hpp"
#include "base/url.hpp"

namespace tov::ipc {
struct Envelope;
}

namespace tov::download {
struct KeptAnswer; // the engine's; its owner is the probe (core/actions/probe.cpp)
}

namespace tov::app {

struct App;

// What is known of the file.
struct ProbeFacts {
  enum class Tag : std::uint8_t { known = 0, sized = 1, failed = 2, asking = 3 };
  Tag tag = Tag::asking;
  std::uint64_t size = 0;
  std::string name;                  // the server's file name; empty when none
  std::string error;                 // with failed: the sentence
  std::optional<model::Seen> server; // where the server that answered stands
  // The server's answer, its body unread, that the download started for
  // this address reads on from instead of asking again; none when the
  // answer cannot start it (FTP, a redirect's end that is no file...).
  std::shared_ptr<download::KeptAnswer> open_answer;
  bool known() const { return tag == Tag::known || tag == Tag::sized; }
};

struct Probe {
  ProbeFacts facts;                           // asking, or failed at once
  std::optional<ResultSlot<ProbeFacts>> slot; // where the answer comes, while asking
};

// Asks about `address` with the request that brought it (its referrer and
// cookies) and the address's settings, through the debrid service unless
// `direct`. Without an engine the answer is a failure at once.
Probe start_probe(const App& app, const url::Url& address, const ipc::Envelope* request, bool direct);

} // namespace tov::app
