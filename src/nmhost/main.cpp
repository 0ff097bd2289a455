// tolvane-nmhost: the browser extension's native-messaging host, and its
// registration with the browsers.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>

#include "ipc/datadir.hpp"
#include "nmhost/caller.hpp"
#include "nmhost/handover.hpp"
#include "nmhost/host_loop.hpp"
#include "nmhost/registration.hpp"

namespace {

using namespace tov::nmhost;

int fail(std::string_view text) {
  std::fputs(fmt::format("tolvane-nmhost: {}\n", text).c_str(), stderr);
  return 1;
}

int print(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  return 0;
}

int run(const std::vector<std::string>& args) {
  Scope scope = std::ranges::find(args, "--all-users") != args.end() ? Scope::all_users : Scope::user;
  std::string_view mode = args.empty() ? std::string_view() : std::string_view(args[0]);
  if (mode == "--register") {
    ExtensionIds added;
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] != "--extension-id")
        continue;
      if (i + 1 == args.size())
        return fail("--extension-id needs an extension id after it");
      if (auto id = add_extension_id(added, args[++i]); !id)
        return fail(id.error());
    }
    auto done = register_hosts(scope, HostRoots::from_env(), added);
    return done ? print(*done) : fail(done.error());
  }
  if (mode == "--unregister")
    return print(unregister_hosts(scope, HostRoots::from_env()));
  if (mode == "--package-manifests")
    return fail("--package-manifests: the .deb and .rpm are Linux's");
  // Safari starts its host without naming the caller; the caller check
  // below also lets in the further extensions --register was told to allow.
  if (mode == "--safari")
    set_safari_mode();
  else if (!caller_allowed(args, read_extension_ids(tov::ipc::data_dir())))
    return fail(fmt::format("refusing caller {}: not the Tolvane extension", debug_list(args)));
  // A browser that goes away must not kill the host in the middle of a reply:
  // the write fails instead and the loop ends.
  std::signal(SIGPIPE, SIG_IGN);
  auto ended = host_loop(STDIN_FILENO, STDOUT_FILENO, StartWaits::from_env());
  return ended ? 0 : fail(ended.error().message());
}

} // namespace

int main(int argc, char** argv) {
  return run(std::vector<std::string>(argv + 1, argv + argc));
}
