/*
 * Runs the remote-control server and the state behind it: listeners, certificate, paired devices,
 * pairing code and the link to the application. A new config or a change of the computer's
 * addresses leads to restart(), which closes the old sockets, raises the generation and lets
 * start() bind afresh. Route handlers call in from the other side: pair() trades the code for a
 * token, require_device() checks that token, and ask_app() queues an envelope and waits for the
 * reply. restart_mutex_ is held across a whole restart, while state_mutex_, devices_mutex_ and
 * pairing_mutex_ are held briefly, no two of these three at once.
 */
#include "remote/service.hpp"

#include <algorithm>

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "base/ascii.hpp"
#include "base/log.hpp"
#include "base/white_space.hpp"
#include "platform/adapter_announcements.hpp"
#include "remote/certificate.hpp"
#include "remote/hosts.hpp"
#include "remote/listen.hpp"
#include "remote/listener.hpp"
#include "remote/tokens.hpp"
#include "torrent/metainfo.hpp"

namespace tov::remote {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

constexpr std::size_t k_token_max = 128;

std::string endpoint_text(const tcp::endpoint& endpoint) {
  auto address = endpoint.address();
  return address.is_v6() ? fmt::format("[{}]:{}", address.to_string(), endpoint.port())
                         : fmt::format("{}:{}", address.to_string(), endpoint.port());
}

} // namespace

// start() uses shared_from_this(), which throws unless a shared_ptr owns the object, so it is made
// here in one.
std::shared_ptr<Remote> Remote::make(RemoteParts parts) {
  return std::shared_ptr<Remote>(new Remote(std::move(parts)));
}

Remote::Remote(RemoteParts parts) : parts_(std::move(parts)) {
  devices_ = DeviceStore::load(parts_.folder / "devices.json");
}

Remote::~Remote() {
  std::lock_guard lock(restart_mutex_);
  stop_tasks();
}

// The caller holds restart_mutex_. The returned futures become ready as the sockets close; start()
// waits for them before it binds again.
std::vector<std::future<void>> Remote::stop_tasks() {
  std::vector<std::future<void>> closing;
  for (auto& listener : listeners_)
    closing.push_back(listener->stop());
  listeners_.clear();
  if (watch_)
    watch_->stop();
  watch_.reset();
  addresses_.clear();
  return closing;
}

// An equal config leaves the running sockets and sessions alone. Otherwise the call lasts as long
// as the restart, including the wait for old sockets to close.
void Remote::apply_config(RemoteConfig config) {
  std::lock_guard lock(restart_mutex_);
  if (config_ && *config_ == config)
    return;
  config_ = std::move(config);
  restart();
}

std::vector<asio::ip::address> Remote::private_addresses() const {
  auto rows = parts_.interfaces ? parts_.interfaces() : platform::interface_addresses();
  return listen_addresses("", rows);
}

bool Remote::follow_addresses(std::vector<asio::ip::address> current, const AddressWatch::State& from) {
  std::lock_guard lock(restart_mutex_);
  // The caller may have waited for the lock while another restart replaced its watch; `from` shows
  // that, and true tells it that it is no longer the current one.
  if (!watch_ || !watch_->runs(from))
    return true;
  // False leaves the watch in place. The comparison counts order too, so the same addresses in
  // another order also restart the server.
  if (!config_ || !config_->on || !text::trim(config_->listen).empty() || current == addresses_)
    return false;
  log::logger("tov_remote")->info("remote control: the computer's addresses changed");
  // The restart starts this watch's successor; this one ends without being
  // stopped.
  watch_.reset();
  restart();
  return true;
}

// The caller holds restart_mutex_ and has set config_. start() runs without state_mutex_, so
// status() and generation() answer meanwhile, with the old status and the new generation.
void Remote::restart() {
  auto closing = stop_tasks();
  std::uint64_t generation = 0;
  {
    // Published at once: the sessions of the last run are refused from now.
    std::lock_guard lock(state_mutex_);
    generation = ++generation_;
  }
  if (parts_.restarting)
    parts_.restarting();
  auto started = start(*config_, std::move(closing), generation);
  std::lock_guard lock(state_mutex_);
  status_ = std::move(started.status);
  if (started.fingerprint)
    fingerprint_ = std::move(started.fingerprint);
}

Remote::Started Remote::start(const RemoteConfig& config, std::vector<std::future<void>> closing,
                              std::uint64_t generation) {
  if (!config.on)
    return {};
  // Every private address: follow them, also while there is none yet. The
  // kernel's announcements are heard from before the addresses are read, so
  // one that comes while the server starts is not missed.
  const bool follow = text::trim(config.listen).empty();
  auto announcements = follow ? platform::open_adapter_announcements() : platform::UniqueFd{};
  auto rows = parts_.interfaces ? parts_.interfaces() : platform::interface_addresses();
  auto addresses = listen_addresses(config.listen, rows);
  if (follow)
    watch_ =
        AddressWatch::start(*parts_.runtime, weak_from_this(), parts_.watch_period, std::move(announcements));
  // addresses_ is still empty from stop_tasks(), so while a watch runs, the first private address
  // it reports differs from that and starts the server. The same holds after a failed certificate
  // below: the next report tries again.
  if (addresses.empty())
    return {RemoteStatus::of(RemoteStatus::Kind::no_address), std::nullopt};
  std::vector<std::string> names{"localhost"};
  if (auto computer = computer_name())
    names.push_back(*computer);
  for (const auto& address : addresses)
    names.push_back(address.to_string());
  auto log = log::logger("tov_remote");
  auto certificate = load_or_make_certificate(parts_.folder, names);
  if (!certificate) {
    log->warn("remote control: no certificate: {}", certificate.error().message());
    Started failed{RemoteStatus::of(RemoteStatus::Kind::failed), std::nullopt};
    failed.status.error = certificate.error().message();
    return failed;
  }
  // What to report if no address can be used. A port in use replaces another failure, and among
  // other failures the first is kept: a refused bind on one address and a busy port on the next
  // give port_in_use, in either order.
  std::optional<RemoteStatus> candidate;
  std::vector<tcp::endpoint> running;
  auto self = shared_from_this();
  // The last run's sockets close on their own strands, and an address that
  // stays binds again only once its old socket is gone: wait for them, a
  // moment at most (the work is queued already).
  const auto closed_by = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // One deadline for all of them: three slow sockets still cost two seconds in total, not six. A
  // socket still open then may show up as a bind error below.
  for (auto& close : closing)
    close.wait_until(closed_by);
  for (const auto& address : addresses) {
    tcp::acceptor acceptor(asio::make_strand(parts_.runtime->io_context()));
    boost::system::error_code ec;
    tcp::endpoint endpoint(address, config.port);
    acceptor.open(endpoint.protocol(), ec);
    // Each step runs only if the ones before it succeeded, so `ec` keeps the first error. The
    // options must be set before bind to affect it.
    if (!ec)
      acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    // Without this an IPv6 wildcard socket may also claim the IPv4 port, and a listener on the
    // IPv4 wildcard would then fail to bind.
    if (!ec && address.is_v6())
      acceptor.set_option(asio::ip::v6_only(true), ec);
    if (!ec)
      acceptor.bind(endpoint, ec);
    if (!ec)
      acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec == asio::error::address_in_use) {
      candidate = RemoteStatus::of(RemoteStatus::Kind::port_in_use);
      candidate->port = config.port;
      continue;
    }
    if (ec) {
      if (!candidate) {
        candidate = RemoteStatus::of(RemoteStatus::Kind::failed);
        candidate->error = ec.message();
      }
      continue;
    }
    // Asked of the socket because a configured port of 0 makes the system pick one.
    auto local = acceptor.local_endpoint(ec);
    if (ec)
      continue;
    GuardState guard{config.hosts, generation};
    listeners_.push_back(Listener::start(parts_.runtime->io_context(), std::move(acceptor), certificate->tls,
                                         std::move(guard), self));
    running.push_back(local);
  }
  std::vector<std::string> texts;
  for (const auto& endpoint : running)
    texts.push_back(endpoint_text(endpoint));
  log->info("remote control: listening on [{}]", fmt::join(texts, ", "));
  // Holds the wanted addresses, including ones that failed to bind, so the watch does not retry
  // those until the list changes.
  addresses_ = std::move(addresses);
  Started started{candidate.value_or(RemoteStatus::of(RemoteStatus::Kind::no_address)),
                  certificate->fingerprint};
  // One working listener is enough to report listening; a failure on another address is then left
  // out of the status.
  if (!running.empty()) {
    started.status = RemoteStatus::of(RemoteStatus::Kind::listening);
    started.status.addresses = std::move(running);
  }
  return started;
}

RemoteStatus Remote::status() const {
  std::lock_guard lock(state_mutex_);
  return status_;
}

std::vector<std::string> Remote::urls() const {
  auto current = status();
  auto endpoints = current.addresses;
  std::stable_sort(endpoints.begin(), endpoints.end(), [](const tcp::endpoint& a, const tcp::endpoint& b) {
    return address_rank(a.address()) < address_rank(b.address());
  });
  std::vector<std::string> out;
  for (const auto& endpoint : endpoints)
    out.push_back(fmt::format("https://{}/", endpoint_text(endpoint)));
  return out;
}

std::optional<std::string> Remote::fingerprint() const {
  std::lock_guard lock(state_mutex_);
  return fingerprint_;
}

std::uint64_t Remote::generation() const {
  std::lock_guard lock(state_mutex_);
  return generation_;
}

std::vector<Device> Remote::devices() const {
  std::lock_guard lock(devices_mutex_);
  return devices_.devices();
}

void Remote::forget(std::string_view id) {
  std::lock_guard lock(devices_mutex_);
  devices_.forget(id);
}

std::string Remote::new_pairing_code() {
  auto bytes = random_bytes(8);
  std::uint64_t number = 0;
  // The first byte is the lowest: bytes 1, 2 and six zeros make 1 + 2 * 256 = 513, which becomes
  // the code 00000513.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    number |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  std::lock_guard lock(pairing_mutex_);
  return pairing_.new_code(number, std::chrono::steady_clock::now());
}

void Remote::cancel_pairing() {
  std::lock_guard lock(pairing_mutex_);
  pairing_.cancel();
}

PairingProgress Remote::pairing_progress() const {
  std::lock_guard lock(pairing_mutex_);
  PairingProgress out;
  auto now = std::chrono::steady_clock::now();
  // An expired code is left out here but stays stored until a judged attempt, a cancel or a new
  // code removes it. `left` is cut to whole seconds: 59.9 shows as 59.
  if (pairing_.current && pairing_.current->expires > now) {
    out.code = pairing_.current->code;
    out.left = std::chrono::duration_cast<std::chrono::seconds>(pairing_.current->expires - now);
  }
  out.paired_name = pairing_.paired_name;
  out.burnt = pairing_.burnt;
  return out;
}

Response Remote::pair(const ClientAddress& from, const PairBody& body) {
  auto log = log::logger("tov_remote::http");
  PairAttempt attempt;
  {
    // The right code is used up under this lock, so two devices sending it at once cannot both
    // pair.
    std::lock_guard lock(pairing_mutex_);
    attempt = pairing_.attempt(from, body.code, std::chrono::steady_clock::now());
  }
  switch (attempt.outcome) {
  case PairOutcome::too_soon:
    return json_error(http::status::too_many_requests, "too-soon");
  case PairOutcome::no_code:
    return json_error(http::status::gone, "no-code");
  case PairOutcome::wrong:
    log->info("remote control: a wrong pairing code ({})", from.to_string());
    if (attempt.burnt_now) {
      log->warn("remote control: wrong guesses used the pairing code up; pairing needs a new code");
      if (parts_.wake)
        parts_.wake(); // the pairing window shows it
    }
    return json_answer(
        http::status::forbidden,
        fmt::format(R"({{"code":"wrong-code","error":"wrong code","left":{}}})", attempt.left));
  case PairOutcome::right:
    break;
  }
  // 32 random bytes make 64 hex digits. The device record gets just the hash, so this answer is
  // the one time the token is handed out.
  auto token = ascii::encode_hex(random_bytes(32));
  Device device;
  {
    std::lock_guard lock(devices_mutex_);
    auto now = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    device = {devices_.new_id(), clean_device_name(body.name), now, now, token_hash(token)};
    devices_.add(device);
  }
  {
    std::lock_guard lock(pairing_mutex_);
    pairing_.paired_name = device.name;
  }
  log->info("remote control: {} paired ({})", device.name, from.to_string());
  if (parts_.wake)
    parts_.wake();
  nlohmann::ordered_json answer{{"id", device.id}, {"name", device.name}, {"token", token}};
  return json_answer(http::status::ok, answer.dump());
}

// Every refusal is the same 401, whether the header is missing, malformed or holds an unknown
// token. The token is what follows the 7 characters of "Bearer ", matched in exactly this case.
std::expected<std::string, Response> Remote::require_device(const http::request_header<>& request) {
  auto refused = [] { return std::unexpected(json_error(http::status::unauthorized, "not-paired")); };
  auto it = request.find(http::field::authorization);
  if (it == request.end())
    return refused();
  std::string_view value(it->value().data(), it->value().size());
  if (!ascii::is_visible_or_tab(value) || !value.starts_with("Bearer "))
    return refused();
  auto token = text::trim(value.substr(7));
  if (token.empty() || token.size() > k_token_max)
    return refused();
  std::optional<std::string> id;
  {
    std::lock_guard lock(devices_mutex_);
    id = devices_.find_token(token);
  }
  if (!id)
    return refused();
  return *id;
}

// The device is the one its own token names, so a phone can remove itself but no other.
Response Remote::forget_device(const http::request_header<>& request) {
  auto id = require_device(request);
  if (!id)
    return std::move(id.error());
  {
    std::lock_guard lock(devices_mutex_);
    devices_.forget(*id);
  }
  if (parts_.wake)
    parts_.wake();
  return empty_answer(http::status::no_content);
}

Task<Response> Remote::ask_app(ipc::Envelope envelope) {
  envelope.from_device = true;
  auto [reply, answer] = ipc::reply_channel();
  if (!ipc::queue_send(parts_.queue, {std::move(envelope), std::move(reply)}))
    co_return json_error(http::status::service_unavailable, "no-answer");
  if (parts_.wake)
    parts_.wake();
  struct Outcome {
    std::optional<std::string> text;
    bool timed_out = false;
  };
  auto wait = parts_.answer_wait;
  auto waiting = std::make_shared<ipc::ReplyReceiver>(std::move(answer));
  // The wait blocks a thread of the pool, never one that serves connections.
  auto handle = parts_.runtime->spawn_blocking([waiting, wait] {
    // An empty text has two meanings, told apart by the time spent: with a 10 s wait, nothing
    // after 2 s means the reply will not come (503), nothing after 10 s means it is late (202).
    auto start = std::chrono::steady_clock::now();
    auto text = waiting->wait_for(wait);
    return Outcome{std::move(text), !text && std::chrono::steady_clock::now() - start >= wait};
  });
  auto outcome = co_await handle.wait();
  if (outcome && outcome->text)
    co_return json_answer(http::status::ok, std::move(*outcome->text));
  if (!outcome || !outcome->timed_out)
    co_return json_error(http::status::service_unavailable, "no-answer");
  // NOTE: the request is still queued and the application will carry it
  // out when it gets to it, so this must not read as a failure.
  co_return json_answer(http::status::accepted, R"({"pending":true,"code":"no-answer-yet"})");
}

// The lambda's copy of the pointer keeps the bytes alive while a pool thread parses them, and the
// connection threads stay free.
Task<std::optional<torrent::TorrentError>> Remote::torrent_fault(std::shared_ptr<const std::string> bytes,
                                                                 ClientAddress from) {
  auto handle = parts_.runtime->spawn_blocking([bytes] {
    auto read = torrent::read_metainfo(*bytes);
    return read ? std::optional<torrent::TorrentError>() : std::optional<torrent::TorrentError>(read.error());
  });
  auto outcome = co_await handle.wait();
  // An empty outcome means the work gave no result; it counts as a fault, so an unread torrent is
  // not passed on.
  std::optional<torrent::TorrentError> fault =
      outcome ? std::move(*outcome)
              : std::optional<torrent::TorrentError>(torrent::TorrentError::text("stopped"));
  if (fault)
    log::logger("tov_remote::http")
        ->warn("remote control: a .torrent from {} was refused: {}", from.to_string(), fault->message());
  co_return fault;
}

i18n::PhoneTexts Remote::page_texts(std::string_view languages) const {
  return parts_.texts ? parts_.texts(languages) : i18n::phone_page_texts(languages);
}

} // namespace tov::remote
