#pragma once
// The application's side of the remote control: the server made with the
// application object (window and headless mode alike) when there is a data
// folder, its configuration built from the settings and applied again
// whenever they change, the pairing answer over it, the headless banner,
// and its stop at the end.
//
// Threads: the application object's owner, except remote_config (any).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/requests/pair_answer.hpp"
#include "app/settings/settings.hpp"
#include "base/once.hpp"
#include "ipc/queue.hpp"
#include "remote/service.hpp"

namespace tov::app {

struct App;

// Headless mode's --hosts, which TOV_REMOTE_HOSTS gives way to.
inline SetOnce<std::string> remote_hosts_override;

// The configuration the settings ask for: listen, port and on from the
// settings; the further host names from the override, else
// TOV_REMOTE_HOSTS, split at commas, trimmed, lower-cased, empty ones
// dropped.
remote::RemoteConfig remote_config(const settings::Settings& settings);

// The application's hold on the server (its `remote`): the pairing answer's
// view of it, the configuration applied last, and the receiving end of the
// queue through which the server's routes hand requests to the logic step.
class RemoteControl final : public PairingRemote {
public:
  RemoteControl(std::shared_ptr<remote::Remote> server, ipc::QueueReceiver requests)
      : server_(std::move(server)), requests_(std::move(requests)) {}
  std::vector<std::string> urls() const override { return server_->urls(); }
  std::string new_pairing_code() override { return server_->new_pairing_code(); }
  std::optional<ipc::BurntCode> burnt_code() const override { return server_->pairing_progress().burnt; }

  remote::Remote& server() const { return *server_; }
  // Applies `config` unless it equals the one applied last. Compared here
  // first: the server's lock may be held by a restart of the address watch,
  // and this runs every pass.
  void apply(remote::RemoteConfig config);
  // While the options window pairs a device, the configuration it edits
  // runs instead of the settings' (none: the settings' again), until the
  // window is confirmed or cancelled.
  void hold(std::optional<remote::RemoteConfig> config) { held_ = std::move(config); }
  const std::optional<remote::RemoteConfig>& held() const { return held_; }
  ipc::QueueReceiver& requests() { return requests_; }

private:
  std::shared_ptr<remote::Remote> server_;
  std::optional<remote::RemoteConfig> applied_;
  std::optional<remote::RemoteConfig> held_;
  // Dropped with the object: requests still waiting see their answer
  // channel close.
  ipc::QueueReceiver requests_;
};

// The application's server; nullptr without one.
RemoteControl* remote_control(App& app);

// Makes the server over `folder` ("remote" in the data folder) and applies
// the settings' configuration at once (which starts it when it is on).
void start_remote(App& app, const std::filesystem::path& folder);

// The logic step's part: answers the requests of paired devices and applies
// the configuration again when the settings changed it since it was last
// applied. The number of requests taken.
std::size_t remote_step(App& app);

// Stops the server: its listeners close and the requests of connections
// still open are refused. The object stays for the tasks that hold it.
void stop_remote(App& app);

// What headless mode prints once after its first pass: where the server
// listens (or why it does not), its certificate's fingerprint and, while
// no device is paired, a new pairing code with its QR code.
std::string remote_banner(App& app);

} // namespace tov::app
