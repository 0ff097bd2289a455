#pragma once
// The application's side of the remote control: the server made with the
// application object (window and headless mode alike) when there is a data
// folder, its configuration built from the settings and applied again
// whenever they change, the pairing answer over it, the headless banner,
// and its stop at the end.
//
// Threads: the application object's owner, except remote_config (any).
// The server's restarts run on a worker thread of the RemoteControl.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/core/requests/pair_answer.hpp"
#include "app/settings/settings.hpp"
#include "base/error.hpp"
#include "base/once.hpp"
#include "base/thread.hpp"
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
// view of it, the worker that applies its configuration, and the receiving
// end of the queue through which the server's routes hand requests to the
// logic step.
class RemoteControl final : public PairingRemote {
public:
  // `wake` (any thread) is called after each configuration the worker has
  // applied, so that the pages show the new status. Fails with the
  // system's reason when it refuses the worker's thread.
  static Result<std::unique_ptr<RemoteControl>> create(std::shared_ptr<remote::Remote> server,
                                                       ipc::QueueReceiver requests,
                                                       std::function<void()> wake = {});
  // Applies what is still waiting, then joins the worker.
  ~RemoteControl() override;
  RemoteControl(const RemoteControl&) = delete;
  RemoteControl& operator=(const RemoteControl&) = delete;

  std::vector<std::string> urls() const override { return server_->urls(); }
  std::string new_pairing_code() override { return server_->new_pairing_code(); }
  std::optional<ipc::BurntCode> burnt_code() const override { return server_->pairing_progress().burnt; }

  remote::Remote& server() const { return *server_; }
  // Hands `config` to the worker unless it equals the one handed over last,
  // and returns at once: a restart waits for the old sockets to close and
  // may make a certificate. The worker applies the latest configuration
  // handed over, one at a time; one replaced before it began never runs.
  void apply(remote::RemoteConfig config);
  // Waits until the worker has applied the configuration handed over last.
  void wait_applied();
  // While the options window pairs a device, the configuration it edits
  // runs instead of the settings' (none: the settings' again), until the
  // window is confirmed or cancelled.
  void hold(std::optional<remote::RemoteConfig> config) { held_ = std::move(config); }
  const std::optional<remote::RemoteConfig>& held() const { return held_; }
  ipc::QueueReceiver& requests() { return requests_; }

private:
  RemoteControl(std::shared_ptr<remote::Remote> server, ipc::QueueReceiver requests,
                std::function<void()> wake);
  void work(std::stop_token stop);

  std::shared_ptr<remote::Remote> server_;
  std::function<void()> wake_;
  std::optional<remote::RemoteConfig> handed_; // the owner's thread only
  std::optional<remote::RemoteConfig> held_;
  // Dropped with the object: requests still waiting see their answer
  // channel close.
  ipc::QueueReceiver requests_;

  std::mutex mutex_; // guards pending_ and applying_
  std::condition_variable_any changed_;
  std::optional<remote::RemoteConfig> pending_;
  bool applying_ = false;
  StoppableThread worker_; // last: it starts once the rest is made
};

// The application's server; nullptr without one.
RemoteControl* remote_control(App& app);

// Makes the server over `folder` ("remote" in the data folder) and applies
// the settings' configuration at once (which starts it when it is on).
// Fails, and leaves the application without a server (its
// `remote_failure` says why), when the system refuses the thread that
// applies its configuration.
Result<void> start_remote(App& app, const std::filesystem::path& folder);

// What became of the server: its last start's status; without a server,
// a failed start with `failure` when the settings want it `on`, else
// stopped. What the headless banner and the options page tell.
remote::RemoteStatus remote_status(RemoteControl* control, const std::optional<std::string>& failure,
                                   bool on);

// The logic step's part: answers the requests of paired devices and applies
// the configuration again when the settings changed it since it was last
// applied. The number of requests taken.
std::size_t remote_step(App& app);

// Stops the server and waits until it has stopped (the application is
// closing): its listeners close and the requests of connections still open
// are refused. The object stays for the tasks that hold it.
void stop_remote(App& app);

// What headless mode prints once after its first pass: where the server
// listens (or why it does not), its certificate's fingerprint and, while
// no device is paired, a new pairing code with its QR code. Waits for the
// configuration handed over last to be applied: this mode has no window
// that must keep drawing.
std::string remote_banner(App& app);

} // namespace tov::app
