/*
 * Asks the desktop portal over D-Bus to show its program chooser for a file, and falls back to the
 * default opener when that request fails. ask_portal connects, builds the OpenFile message, sends
 * it and waits for the reply; open_with_chooser then decides whether open_and_wait is needed. Bus
 * and message handles sit in unique_ptr types, so early returns release them. sd-bus calls report
 * failure as a negative errno, which is carried along in r until it becomes text.
 */
#include "app/core/desktop/open_with.hpp"

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include <pthread.h>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <systemd/sd-bus.h>

#include "app/core/desktop/launch.hpp"
#include "base/log.hpp"

namespace tov::launch {
namespace {

// In microseconds, the unit sd_bus_call takes: 5,000,000 is five seconds.
constexpr std::uint64_t k_bus_timeout_us = 5'000'000;

// Sends what is still queued before it closes the connection and drops the reference.
struct BusCloser {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;
struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// Takes the negative result as sd-bus returned it, so -2 is looked up as errno 2.
std::string errno_text(int negative) {
  return std::strerror(-negative);
}

std::expected<Bus, std::string> connect(const std::optional<std::string>& address) {
  sd_bus* raw = nullptr;
  int r = 0;
  if (!address) {
    r = sd_bus_open_user(&raw);
    if (r < 0)
      return std::unexpected("no session bus: " + errno_text(r));
    return Bus(raw);
  }
  r = sd_bus_new(&raw);
  if (r < 0)
    return std::unexpected("no bus: " + errno_text(r));
  // Owned from here on, so a failure in the setup below releases the half-made connection.
  Bus bus(raw);
  // The address and the bus client flag must be set before sd_bus_start. The flag makes sd-bus
  // register with the bus daemon, without which method calls could not be routed to the portal.
  // The chain stops at the first failure and leaves its code in r.
  if ((r = sd_bus_set_address(raw, address->c_str())) < 0 || (r = sd_bus_set_bus_client(raw, 1)) < 0 ||
      (r = sd_bus_start(raw)) < 0)
    return std::unexpected("no bus at " + *address + ": " + errno_text(r));
  return bus;
}

// Appends one "{sv}" entry of the options.
int add_option(sd_bus_message* m, const char* key, char type, const void* value) {
  // The variant's signature must be a terminated string, so type 'b' becomes "b".
  const char contents[2] = {type, '\0'};
  // The nesting is entry, key, variant, value, closed from the inside out. After a failure the
  // remaining steps are skipped and the first error is returned.
  int r = sd_bus_message_open_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv");
  if (r >= 0)
    r = sd_bus_message_append_basic(m, SD_BUS_TYPE_STRING, key);
  if (r >= 0)
    r = sd_bus_message_open_container(m, SD_BUS_TYPE_VARIANT, contents);
  if (r >= 0)
    r = sd_bus_message_append_basic(m, type, value);
  if (r >= 0)
    r = sd_bus_message_close_container(m);
  if (r >= 0)
    r = sd_bus_message_close_container(m);
  return r;
}

std::expected<void, std::string> ask_portal(const std::filesystem::path& file,
                                            const std::optional<std::string>& address) {
  auto bus = connect(address);
  if (!bus)
    return std::unexpected(bus.error());
  // The portal takes the file itself, not its name: it works from a
  // sandbox too, and a renamed file cannot be swapped in between.
  const int fd = ::open(file.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0)
    return std::unexpected(fmt::format("{}: {}", file.string(), std::strerror(errno)));
  sd_bus_message* raw = nullptr;
  int r = sd_bus_message_new_method_call(bus->get(), &raw, "org.freedesktop.portal.Desktop",
                                         "/org/freedesktop/portal/desktop", "org.freedesktop.portal.OpenURI",
                                         "OpenFile");
  // Takes ownership at once; if creation failed the pointer is null and the deleter is not called.
  Message call(raw);
  // An int on purpose: sd-bus reads a D-Bus boolean through an int pointer, and a C++ bool would
  // be too small for that.
  const int ask = 1;
  // Process 4242 gives "tov_open_with_4242". The portal makes the token part of an object path, so
  // it may hold only letters, digits and underscores.
  const std::string token = fmt::format("tov_open_with_{}", ::getpid());
  // OpenFile takes "sha{sv}": the parent window, the file handle and the options. The first two go
  // in here and the options array follows.
  if (r >= 0)
    r = sd_bus_message_append(raw, "sh", "", fd);
  if (r >= 0)
    r = sd_bus_message_open_container(raw, SD_BUS_TYPE_ARRAY, "{sv}");
  if (r >= 0)
    r = add_option(raw, "ask", SD_BUS_TYPE_BOOLEAN, &ask);
  if (r >= 0)
    r = add_option(raw, "handle_token", SD_BUS_TYPE_STRING, token.c_str());
  if (r >= 0)
    r = sd_bus_message_close_container(raw);
  ::close(fd); // the message holds its own copy
  // Checked after the close, so the descriptor is released whether or not the message could be
  // built.
  if (r < 0)
    return std::unexpected("the portal's request could not be built: " + errno_text(r));
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  // Success means the portal accepted the request. The reply's contents are not read, and the
  // user's choice is not waited for.
  r = sd_bus_call(bus->get(), raw, k_bus_timeout_us, &error, &reply);
  Message answer(reply);
  if (r < 0) {
    // The text is copied before sd_bus_error_free, which releases the message it comes from.
    // Without a message from the bus, the errno text is used.
    std::string text = error.message ? error.message : errno_text(r);
    sd_bus_error_free(&error);
    return std::unexpected("no portal chooser: " + text);
  }
  sd_bus_error_free(&error);
  return {};
}

} // namespace

std::expected<OpenWithRoute, std::string> open_with_chooser(const std::filesystem::path& file) {
  return open_with_chooser(file, OpenWithPeers{});
}

std::expected<OpenWithRoute, std::string> open_with_chooser(const std::filesystem::path& file,
                                                            const OpenWithPeers& peers) {
  auto portal = ask_portal(file, peers.bus_address);
  if (portal)
    return OpenWithRoute::chooser;
  // Reached on any portal failure, including a timeout. This waits for the opener to end, with no
  // time limit of its own.
  auto opened = open_and_wait(file.string(), peers.opener);
  if (opened)
    return OpenWithRoute::default_program;
  return std::unexpected(fmt::format("{}; {}", portal.error(), opened.error()));
}

void open_with_detached(std::filesystem::path file) {
  try {
    std::thread([file = std::move(file)] {
      ::pthread_setname_np(::pthread_self(), "open-with");
      // The closure owns file, so the path stays valid after open_with_detached has returned.
      const auto opened = open_with_chooser(file);
      if (!opened)
        log::logger("tolvane::launch")->warn("open with: {}: {}", file.string(), opened.error());
      else if (*opened == OpenWithRoute::default_program)
        log::logger("tolvane::launch")
            ->info("open with: no chooser; {} opened with its default program", file.string());
    }).detach();
  } catch (const std::system_error& error) {
    log::logger("tolvane::launch")->warn("open with: no thread to run it on: {}", error.what());
  }
}

} // namespace tov::launch
