/*
 * Keeps the remote-control server in step with the settings. On each logic step remote_step
 * answers waiting requests and hands the wanted configuration to RemoteControl, whose worker
 * thread applies it, so a slow restart doesn't block the owner. The two threads meet in pending_
 * and applying_, both under the mutex; wait_applied blocks until both are clear, which stop_remote
 * and remote_banner rely on.
 */
#include "app/core/requests/remote_control.hpp"

#include <cstdlib>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/core/app/app.hpp"
#include "app/core/requests/requests.hpp"
#include "base/text_case.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "cli/answers.hpp"

namespace tov::app {

remote::RemoteConfig remote_config(const settings::Settings& settings) {
  remote::RemoteConfig config;
  config.listen = settings.remote_listen;
  config.port = settings.remote_port;
  config.on = settings.remote_on;
  std::string hosts;
  // An override that is set wins even when it is empty; the variable is then not looked at.
  if (const std::string* set = remote_hosts_override.get())
    hosts = *set;
  else if (const char* variable = std::getenv("TOV_REMOTE_HOSTS"); variable && utf8::is_valid(variable))
    hosts = variable;
  std::string_view rest = hosts;
  for (;;) {
    auto comma = rest.find(',');
    // With no comma left, substr takes the whole rest. " NAS.local, ,box" gives "nas.local" and
    // "box"; the blank piece between them is dropped.
    auto piece = text::trim(rest.substr(0, comma));
    if (!piece.empty())
      config.hosts.push_back(text::ascii_lower(piece));
    if (comma == std::string_view::npos)
      break;
    rest.remove_prefix(comma + 1);
  }
  return config;
}

RemoteControl::RemoteControl(std::shared_ptr<remote::Remote> server, ipc::QueueReceiver requests,
                             std::function<void()> wake)
    : server_(std::move(server)), wake_(std::move(wake)), requests_(std::move(requests)) {}

Result<std::unique_ptr<RemoteControl>> RemoteControl::create(std::shared_ptr<remote::Remote> server,
                                                             ipc::QueueReceiver requests,
                                                             std::function<void()> wake) {
  std::unique_ptr<RemoteControl> control(
      new RemoteControl(std::move(server), std::move(requests), std::move(wake)));
  // The thread starts after the constructor has finished, so it sees complete members. The raw
  // pointer stays good because the object is never moved and its destructor joins the worker.
  auto worker =
      start_stoppable_thread({.name = "remote control", .stack_bytes = k_default_stack},
                             [raw = control.get()](std::stop_token stop) { raw->work(std::move(stop)); });
  if (!worker)
    return std::unexpected(
        Error(fmt::format("the system refused its thread ({})", worker.error().message())));
  control->worker_ = std::move(*worker);
  return control;
}

RemoteControl::~RemoteControl() {
  // The stop request also wakes a worker sleeping in its wait. The join must end before the
  // members that work() uses are destroyed.
  worker_.request_stop();
  if (worker_.joinable())
    worker_.join();
}

void RemoteControl::apply(remote::RemoteConfig config) {
  // Compared here first: this runs every pass.
  if (handed_ == config)
    return;
  // Remembers what was handed over, not what has been applied, so an unchanged configuration isn't
  // queued again while the worker is still busy with it.
  handed_ = config;
  {
    std::lock_guard lock(mutex_);
    // Overwrites a configuration the worker hasn't taken yet: if B arrives while A waits, only B
    // runs.
    pending_ = std::move(config);
  }
  changed_.notify_all();
}

void RemoteControl::wait_applied() {
  std::unique_lock lock(mutex_);
  // An empty pending_ alone isn't enough, since the worker empties it before it begins to apply.
  changed_.wait(lock, [&] { return !pending_ && !applying_; });
}

void RemoteControl::work(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  // A stop asked for while a configuration waits still lets it run: the
  // last one handed over is the server's state at the end.
  while (changed_.wait(lock, stop, [&] { return pending_.has_value(); })) {
    remote::RemoteConfig config = std::move(*pending_);
    pending_.reset();
    // Set under the same lock that emptied pending_, so a waiter can't find both clear in between.
    applying_ = true;
    // Unlocked during the restart, so that apply() can leave a newer configuration meanwhile; the
    // loop then picks it up.
    lock.unlock();
    server_->apply_config(std::move(config));
    // applying_ is still true here, so wake_ must not call wait_applied(): it would wait for its
    // own thread.
    if (wake_)
      wake_();
    lock.lock();
    applying_ = false;
    changed_.notify_all();
  }
}

// Also nullptr when app.remote is empty, as a dynamic_cast of a null pointer gives null.
RemoteControl* remote_control(App& app) {
  // Tests may give the object a stand-in pairing side, which has no server.
  return dynamic_cast<RemoteControl*>(app.remote.get());
}

Result<void> start_remote(App& app, const std::filesystem::path& folder) {
  auto queue = ipc::make_automation_queue();
  remote::RemoteParts parts;
  parts.runtime = &app.engine->runtime();
  // The server keeps the sending end and the RemoteControl the receiving one, which remote_step
  // empties.
  parts.queue = std::move(queue.sender);
  parts.wake = app.wake;
  parts.folder = folder;
  auto control =
      RemoteControl::create(remote::Remote::make(std::move(parts)), std::move(queue.receiver), app.wake);
  if (!control) {
    // Kept for remote_status, which reports it later when the settings want the server on.
    app.remote_failure = control.error().message();
    return std::unexpected(Error(fmt::format("the remote control could not start: {}", *app.remote_failure)));
  }
  app.remote = std::move(*control);
  app.remote_failure.reset();
  // Hands the first configuration over now rather than at the next pass; it doesn't wait for the
  // server to start.
  remote_step(app);
  return {};
}

remote::RemoteStatus remote_status(RemoteControl* control, const std::optional<std::string>& failure,
                                   bool on) {
  if (control)
    return control->server().status();
  remote::RemoteStatus status;
  if (failure && on) {
    status.kind = remote::RemoteStatus::Kind::failed;
    status.error = *failure;
  }
  return status;
}

std::size_t remote_step(App& app) {
  auto* control = remote_control(app);
  if (!control)
    return 0;
  // Requests go first, so a setting changed while answering them is already in the configuration
  // built below.
  std::size_t taken = take_requests(app, control->requests());
  control->apply(control->held() ? *control->held() : remote_config(app.settings));
  return taken;
}

void stop_remote(App& app) {
  if (auto* control = remote_control(app)) {
    auto config = remote_config(app.settings);
    // Overrides both the settings and a held configuration. No remote_step() may follow while
    // either is on, as it would hand that one over and start the server again.
    config.on = false;
    control->apply(std::move(config));
    control->wait_applied();
  }
}

std::string remote_banner(App& app) {
  using Kind = remote::RemoteStatus::Kind;
  RemoteControl* control = remote_control(app);
  // Without the wait, the status could be read before the worker has finished the first start.
  if (control)
    control->wait_applied();
  const remote::RemoteStatus status = remote_status(control, app.remote_failure, app.settings.remote_on);
  switch (status.kind) {
  case Kind::stopped:
    return "The remote control is off (TOV_REMOTE=off).\n";
  case Kind::no_address:
    return "The remote control has no local network address to listen on yet; it starts when one comes "
           "(--listen chooses one).\n";
  case Kind::port_in_use:
    return fmt::format("The port {} is used by another program: choose another with --port.\n", status.port);
  case Kind::failed:
    return fmt::format("The remote control could not start: {}\n", status.error);
  case Kind::listening:
    break;
  }
  // Without a server the status is failed or stopped, both handled above, so control isn't null
  // here.
  auto urls = control->server().urls();
  if (auto public_url = public_remote_url())
    urls.insert(urls.begin(), *public_url);
  std::string banner = fmt::format("The remote control listens at: {}\n", fmt::join(urls, "  "));
  if (auto fingerprint = control->server().fingerprint())
    banner += fmt::format("Its certificate's SHA-256 fingerprint: {}\n", *fingerprint);
  // A new code is made only while no device is paired, since making one replaces the code before
  // it.
  if (!control->server().devices().empty())
    return banner;
  auto answer = cli::read_pair_answer(pair_answer(app.remote.get(), public_remote_url()));
  if (!answer)
    return banner;
  std::string_view code = answer->code;
  // Splits the code for reading: "12345678" is shown as "1234 5678". The minimum keeps substr in
  // range for a code shorter than four characters, where it would otherwise throw.
  auto head = std::min<std::size_t>(4, code.size());
  banner +=
      fmt::format("No device is paired yet. Open the address (or scan this) and enter the code {} {} (it "
                  "works for {} minutes; `tolvane-cli pair` shows a new one):\n{}\n",
                  code.substr(0, head), code.substr(head), answer->minutes, answer->qr);
  return banner;
}

} // namespace tov::app
