#pragma once
// What the new-download window ("Download File Info") hands back. Its
// fields as the user left them, and what the user chose: Start Download,
// Download Later or Cancel; with `start_immediately` also the automatic
// start once the server answered, and the giving up of a download started
// that way for an address or a way (direct or not) the user has since
// changed.
//
// Threads: any (plain data).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/model/category.hpp"
#include "base/url.hpp"

namespace tov::ipc {
struct Envelope;
}
namespace tov::download {
struct KeptAnswer;
}

namespace tov::app {

struct NewDownloadChoice {
  url::Url address;
  std::shared_ptr<const ipc::Envelope> request{};
  std::filesystem::path dest{}; // Save As, resolved
  model::Category category{};
  std::string description{};
  bool direct = true;                  // the window's way: not through the debrid service
  bool service_offered = false;        // a debrid service would unlock the address
  bool name_from_address = false;      // the name follows the address, not the server or the user
  std::optional<std::uint64_t> size{}; // the server's size, when it gave one
  bool remember_folder = true;
  // The server's answer the window's look at the file received, which the
  // download reads on from when it starts; none once used or without one.
  std::shared_ptr<download::KeptAnswer> open_answer{};
};

struct NewDownloadAnswer {
  enum class Kind : std::uint8_t { start_at_once, give_up_started, start, later, cancel };
  Kind kind = Kind::cancel;
  NewDownloadChoice choice;
  // The download the window started itself, as the window saw it last.
  std::optional<std::uint64_t> started{};
  // The way (direct or not) it was started with, and whether Save As has
  // changed since.
  bool started_direct = true;
  bool save_as_changed = false;
};

} // namespace tov::app
