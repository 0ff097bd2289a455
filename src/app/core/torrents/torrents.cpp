/*
 * Keeps one BitTorrent session in a slot that copies of a TorrentContext share, and starts, limits
 * and removes torrents in it. A start waits its turn for its key, gets the session from
 * start_session, resumes or adds the torrent, and then publishes a view through its TaskState.
 * Opening the session, removing torrents and closing all take a permit from the slot's starts
 * semaphore, which keeps them in order. The other shared records have small mutexes of their own,
 * and none of these is held across a co_await.
 */
#include "app/core/torrents/torrents.hpp"

#include "app/core/app/errors.hpp"
#include "app/core/torrents/torrent_bind.hpp"
#include "app/settings/net_config.hpp"
#include "base/log.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "i18n/save.hpp"
#include "torrent/lab.hpp"
#include "torrent/metainfo.hpp"

namespace tov::torrents {
namespace {

namespace fs = std::filesystem;

// The caller holds the record's mutex. An empty result means no limit, while a record that is on
// with 0 gives a limit of 0.
std::optional<std::uint64_t> rate_of(const RateRecord& record) {
  return record.on ? std::optional<std::uint64_t>(record.bytes_per_second) : std::nullopt;
}

// Copies both rates under their own locks and calls the session after the locks are released.
void apply_limits(const TorrentContext& context, torrent::TorrentSession& session) {
  std::optional<std::uint64_t> download;
  std::optional<std::uint64_t> upload;
  {
    std::lock_guard lock(context.download_limit->mutex);
    download = rate_of(*context.download_limit);
  }
  {
    std::lock_guard lock(context.upload_limit->mutex);
    upload = rate_of(*context.upload_limit);
  }
  session.set_download_limit(download);
  session.set_upload_limit(upload);
}

// A start's place among the starts of its key, from its arrival to its end.
class StartTurn {
public:
  // Counts the start on arrival, before it has the semaphore, so the map entry lasts while
  // somebody waits. With A running and B waiting the count is 2; A's end makes it 1 and B goes on
  // with the same semaphore; B's end makes it 0 and the entry goes. Erasing at A's end would let a
  // third start make a fresh semaphore and run beside B.
  StartTurn(std::shared_ptr<StartTurns> turns, std::string key)
      : turns_(std::move(turns)), key_(std::move(key)) {
    std::lock_guard lock(turns_->mutex);
    StartTurns::Turn& turn = turns_->keys[key_];
    ++turn.starts;
    semaphore_ = turn.semaphore;
  }
  // A copy would lower the count a second time for a single arrival.
  StartTurn(const StartTurn&) = delete;
  StartTurn& operator=(const StartTurn&) = delete;
  ~StartTurn() {
    std::lock_guard lock(turns_->mutex);
    if (auto it = turns_->keys.find(key_); it != turns_->keys.end() && --it->second.starts == 0)
      turns_->keys.erase(it);
  }

  AsyncSemaphore* semaphore() const { return semaphore_.get(); }

private:
  std::shared_ptr<StartTurns> turns_;
  std::string key_;
  // A share of its own, so the semaphore does not depend on the map entry.
  std::shared_ptr<AsyncSemaphore> semaphore_;
};

// The model's view of one session.
class SessionView final : public model::TorrentSession {
public:
  explicit SessionView(std::shared_ptr<torrent::TorrentSession> session) : session_(std::move(session)) {}

  std::optional<torrent::TorrentState> torrent_state(std::string_view key) override {
    auto state = session_->torrent_state(key);
    return state ? std::optional<torrent::TorrentState>(std::move(*state)) : std::nullopt;
  }
  void set_torrent_limits(std::string_view key, model::SpeedLimit download,
                          model::SpeedLimit upload) override {
    (void)session_->set_torrent_limits(key, download, upload);
  }
  tov::Task<void> pause_torrent(std::string key) override {
    // The handle is copied into the coroutine's frame, so the session lives through the wait even
    // if this view goes away meanwhile.
    auto session = session_;
    (void)co_await session->pause_torrent(std::move(key));
  }
  tov::Task<void> remove_torrent(std::string key) override {
    auto session = session_;
    (void)co_await session->remove_torrent(std::move(key), false);
  }

private:
  std::shared_ptr<torrent::TorrentSession> session_;
};

// The files of a torrent the session no longer holds, and the folders they
// leave empty up to its content folder (which goes too when empty).
void delete_files_of(const std::string& bytes, const fs::path& folder) {
  // Metainfo that does not parse gives no file list, and then nothing is deleted.
  auto files = torrent::torrent_file_list(bytes);
  if (!files)
    return;
  // Errors are dropped, so a file that is missing or in use does not keep the others from being
  // deleted.
  std::error_code ignored;
  for (const torrent::TorrentFileEntry& file : *files) {
    if (file.padding)
      continue;
    fs::path path = folder / fs::path(file.path);
    fs::remove(path, ignored);
    // Climbs from the file's folder towards the content folder; fs::remove takes a directory only
    // when it is empty, so the first one still in use ends the climb. For folder /d/T and file
    // a/b/x.bin it tries /d/T/a/b, then /d/T/a, and stops at /d/T, whose path is no longer than
    // the folder's.
    for (path = path.parent_path(); path.string().size() > folder.string().size(); path = path.parent_path())
      if (!fs::remove(path, ignored))
        break;
  }
  // With a single entry the folder is left alone, even if it is now empty.
  if (files->size() > 1)
    fs::remove(folder, ignored); // only when empty
}

// Parameters by value: the coroutine owns them while it waits to run.
Task<void> remove_when_free(TorrentContext context, std::string key, bool delete_files,
                            std::optional<DeletedFiles> files) {
  // A start under way ends first; its own check of the forgotten keys sees
  // this one too.
  auto permit = co_await context.slot->starts.acquire(CancelToken());
  // Only the handle is copied under the mutex; the removal below waits and must not hold it.
  std::shared_ptr<torrent::TorrentSession> session;
  {
    std::lock_guard lock(context.slot->mutex);
    session = context.slot->session;
  }
  bool removed = false;
  if (session && session->has_torrent(key)) {
    auto outcome = co_await session->remove_torrent(key, delete_files);
    removed = outcome.has_value();
  }
  // Not in the session (or taken out by another removal, which kept the
  // files): the files go here.
  if (!removed && delete_files && files) {
    // The job owns the metainfo and the folder, and the disk work goes through run_blocking so
    // that it does not hold up the coroutine's thread.
    auto job = [files = std::move(*files)] { delete_files_of(files.metainfo, files.folder); };
    co_await run_blocking(std::move(job));
  }
}

// False when the record already holds these values.
bool store_rate(RateRecord& record, bool on, std::uint64_t bytes_per_second) {
  // Comparing and writing under one lock makes the answer exact; the callers leave the session
  // alone when nothing changed.
  std::lock_guard lock(record.mutex);
  if (record.on == on && record.bytes_per_second == bytes_per_second)
    return false;
  record.on = on;
  record.bytes_per_second = bytes_per_second;
  return true;
}

// Takes the handle by value: the callers have already moved it out of the slot, so this frame
// keeps the session alive until the stop has ended.
Task<void> stop_detached(std::shared_ptr<torrent::TorrentSession> session) {
  co_await session->stop();
}

} // namespace

// The records are created once here and held by shared pointers, so a copied context works on the
// same state. That is why coroutines can take the context by value and outlive the caller's copy.
TorrentContext::TorrentContext()
    : slot(std::make_shared<SessionSlot>()), wanted(std::make_shared<ConfigRecord>()),
      applied(std::make_shared<ConfigRecord>()), download_limit(std::make_shared<RateRecord>()),
      upload_limit(std::make_shared<RateRecord>()), forgotten(std::make_shared<ForgottenKeys>()),
      running(std::make_shared<RunningSet>()), results(std::make_shared<ResultsQueue>()),
      start_turns(std::make_shared<StartTurns>()) {}

// The runtime is kept as a plain pointer, so it must outlive the context and its copies.
TorrentContext make_context(Runtime& runtime, const fs::path& data_folder) {
  TorrentContext context;
  context.runtime = &runtime;
  context.folder = data_folder / "torrents";
  context.loopback = torrent::offscreen();
  context.lab_peers = torrent::lab_peers();
  return context;
}

fs::path kept_torrent_file(const TorrentContext& context, std::string_view key) {
  return context.folder / "files" / (std::string(key) + ".torrent");
}

// The parent folder may not exist before the first save; create_directories sets no error when it
// is already there.
std::expected<void, std::string> save_kept_torrent(const TorrentContext& context, std::string_view key,
                                                   std::string_view bytes) {
  const fs::path path = kept_torrent_file(context, key);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec)
    return std::unexpected(ec.message());
  if (auto saved = i18n::save_atomic(path, bytes); !saved)
    return std::unexpected(saved.error().message());
  return {};
}

// Empty when the settings ask for the proxy but give no SOCKS address. start_session then refuses
// to start instead of connecting without the proxy.
std::optional<torrent::SessionConfig> wanted_config(const TorrentContext& context,
                                                    const settings::Settings& settings) {
  torrent::SessionConfig config;
  config.folder = context.folder;
  if (settings.torrent_proxy) {
    config.socks_proxy = settings::socks_proxy_url(settings);
    if (!config.socks_proxy)
      return std::nullopt;
  }
  if (!text::trim(settings.torrent_blocklist).empty())
    config.blocklist = context.folder / "blocklist.p2p";
  // Port 0 leaves the port as SessionConfig sets it by default.
  if (settings.torrent_port != 0)
    config.port = settings.torrent_port;
  // An adapter that cannot be bound counts as none here; the start says why.
  if (auto bound = bind_address(settings::current_adapter_binding()); bound && *bound)
    config.bind = torrent::BindAddress{**bound};
  config.incoming = settings.torrent_incoming;
  config.upnp = settings.torrent_upnp;
  config.dht = settings.torrent_dht;
  config.lsd = settings.torrent_lsd;
  // Comes after the user's choices because it overrides them: a loopback session runs without DHT,
  // local discovery and UPnP whatever the settings say.
  if (context.loopback) {
    config.loopback = true;
    config.dht = config.lsd = config.upnp = false;
  }
  return config;
}

// Gives back the open session or opens one. The permit comes before the look into the slot, so of
// two callers that arrive together the second waits and then finds the first one's session. In
// that case its keep set is not used.
Task<std::expected<std::shared_ptr<torrent::TorrentSession>, std::string>>
start_session(TorrentContext context, std::set<std::string> keep) {
  auto permit = co_await context.slot->starts.acquire(CancelToken());
  {
    std::lock_guard lock(context.slot->mutex);
    if (context.slot->session)
      co_return context.slot->session;
    // From here live_handle answers null and drop_session refuses, until Done clears the flag.
    context.slot->starting = true;
  }
  // Clears the flag on the failing ways out as well. It is declared after the permit and so
  // destroyed before it, which means the next start never finds the flag still set by this one.
  struct Done {
    SessionSlot& slot;
    ~Done() {
      std::lock_guard lock(slot.mutex);
      slot.starting = false;
    }
  } done{*context.slot};

  // The adapter is looked up afresh, and here a failed binding ends the start with its reason. The
  // result replaces the address in the wanted configuration, which may be older.
  auto bound = bind_address(settings::current_adapter_binding());
  if (!bound)
    co_return std::unexpected(std::move(bound.error()));
  std::optional<torrent::SessionConfig> config;
  {
    std::lock_guard lock(context.wanted->mutex);
    config = context.wanted->config;
  }
  if (!config)
    co_return std::unexpected(std::string(
        i18n::tr("Torrent settings say to use the proxy, but Proxy / Socks has no SOCKS5 proxy")));
  config->bind = *bound ? torrent::SessionBind(torrent::BindAddress{**bound}) : torrent::BindAny{};
  auto opened = co_await torrent::TorrentSession::open(*config);
  if (!opened)
    co_return std::unexpected(i18n::format_named(i18n::tr("torrents could not start: {error}"),
                                                 {{"error", errors::torrent_message(opened.error())}}));
  std::shared_ptr<torrent::TorrentSession> session = std::move(*opened);
  // What the engine restored: torrents the list still holds wait paused for
  // their downloads to start them; the others leave (their files stay).
  for (const std::string& key : session->torrent_keys()) {
    if (keep.contains(key))
      (void)co_await session->pause_torrent(key);
    else
      (void)co_await session->remove_torrent(key, false);
  }
  // The limits are in place before the slot offers the session to others.
  apply_limits(context, *session);
  {
    std::lock_guard lock(context.slot->mutex);
    context.slot->session = session;
  }
  {
    // Records the configuration really used, with the address bound above.
    std::lock_guard lock(context.applied->mutex);
    context.applied->config = *config;
  }
  log::logger("tolvane::torrents")->info("the BitTorrent session listens on port {}", session->listen_port());
  co_return session;
}

// Null also while a start is under way, even when the slot already holds the new session.
std::shared_ptr<torrent::TorrentSession> live_handle(const TorrentContext& context) {
  std::lock_guard lock(context.slot->mutex);
  return context.slot->starting ? nullptr : context.slot->session;
}

// The record is written first. With no session open the rate waits there, and apply_limits reads
// it when one opens.
void set_download_limit(const TorrentContext& context, bool on, std::uint64_t bytes_per_second) {
  if (!store_rate(*context.download_limit, on, bytes_per_second))
    return;
  if (auto session = live_handle(context))
    session->set_download_limit(on ? std::optional<std::uint64_t>(bytes_per_second) : std::nullopt);
}

void set_upload_limit(const TorrentContext& context, bool on, std::uint64_t bytes_per_second) {
  if (!store_rate(*context.upload_limit, on, bytes_per_second))
    return;
  if (auto session = live_handle(context))
    session->set_upload_limit(on ? std::optional<std::uint64_t>(bytes_per_second) : std::nullopt);
}

// Due when the list came from another source, when either file cannot be read, or when the list is
// seven days old: at 6 days 23 hours it is still good, at exactly 7 days it is not. The source is
// compared as given with the trimmed kept text, so pass it trimmed.
bool blocklist_due(const TorrentContext& context, std::string_view source) {
  auto kept = torrent::read_torrent_file(context.folder / "blocklist.source");
  if (!kept || text::trim(*kept) != source)
    return true;
  std::error_code ec;
  const auto modified = fs::last_write_time(context.folder / "blocklist.p2p", ec);
  if (ec)
    return true;
  const auto now = fs::file_time_type::clock::now();
  // A time in the future counts as due; its age would be negative and the list would look fresh
  // until the clock caught up.
  return modified > now || now - modified >= std::chrono::hours(24 * 7);
}

// The key is marked before the removal is detached, so a start already running finds the mark at
// its end and takes the torrent out itself. Forgetting the same key again replaces the choice
// about its files.
void forget_torrent(const TorrentContext& context, std::string key, bool delete_files,
                    std::optional<DeletedFiles> files) {
  {
    std::lock_guard lock(context.forgotten->mutex);
    context.forgotten->keys[key] = delete_files;
  }
  context.runtime->detach(remove_when_free(context, std::move(key), delete_files, std::move(files)));
}

// Takes the mark back. A key added again needs this, since start_kept_torrent would otherwise
// remove the torrent right after starting it.
void remember_torrent(const TorrentContext& context, std::string_view key) {
  std::lock_guard lock(context.forgotten->mutex);
  if (auto it = context.forgotten->keys.find(key); it != context.forgotten->keys.end())
    context.forgotten->keys.erase(it);
}

// Three answers: empty for a key not forgotten, false for one whose files stay, true for one whose
// files are deleted too.
std::optional<bool> forgotten(const TorrentContext& context, std::string_view key) {
  std::lock_guard lock(context.forgotten->mutex);
  auto it = context.forgotten->keys.find(key);
  return it == context.forgotten->keys.end() ? std::nullopt : std::optional<bool>(it->second);
}

// False means a start is under way and nothing was changed, so the caller has to ask again later.
// True also covers the case of no session. The stop itself runs detached and is not waited for.
bool drop_session(const TorrentContext& context) {
  std::shared_ptr<torrent::TorrentSession> session;
  {
    std::lock_guard lock(context.slot->mutex);
    if (context.slot->starting)
      return false;
    session = std::move(context.slot->session);
  }
  {
    std::lock_guard lock(context.applied->mutex);
    // With no applied configuration left, a later comparison cannot take the old session's
    // settings for current ones.
    context.applied->config.reset();
  }
  if (session)
    context.runtime->detach(stop_detached(std::move(session)));
  return true;
}

// Blocks the calling thread until the session has stopped, unlike drop_session.
void close_session(const TorrentContext& context) {
  // A start under way finishes first, so that its session is stopped too.
  auto taken =
      context.runtime->block_on([](TorrentContext context) -> Task<std::shared_ptr<torrent::TorrentSession>> {
        // The context is a parameter and not a capture: parameters are kept in the coroutine's
        // frame, while captures would live in the temporary lambda.
        auto permit = co_await context.slot->starts.acquire(CancelToken());
        std::lock_guard lock(context.slot->mutex);
        co_return std::move(context.slot->session);
      }(context));
  if (taken && *taken)
    (void)context.runtime->block_on(stop_detached(std::move(*taken)));
}

// Answers from the shared set of running keys and does not ask the session.
bool session_has(const TorrentContext& context, std::string_view key) {
  std::lock_guard lock(context.running->mutex);
  return context.running->keys.contains(key);
}

std::shared_ptr<model::TorrentSession> TaskState::session() const {
  std::lock_guard lock(mutex_);
  return view_;
}

std::optional<std::string> TaskState::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

// The view is built before the lock, which then covers only the pointer swap that session() may be
// reading.
void TaskState::set_running(std::shared_ptr<torrent::TorrentSession> session) {
  auto view = std::make_shared<SessionView>(std::move(session));
  std::lock_guard lock(mutex_);
  view_ = std::move(view);
}

void TaskState::set_failed(std::string text) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(text);
}

// Ends by publishing a running view, by storing a failure text, or with neither when the torrent
// was forgotten meanwhile.
Task<void> start_kept_torrent(TorrentContext context, std::set<std::string> keep, KeptStart start,
                              std::shared_ptr<TaskState> state, std::shared_ptr<model::TorrentLimits> limits,
                              std::shared_ptr<model::TorrentFlags> flags) {
  // Declared before the permit: the turn is given up after the permit.
  StartTurn turn(context.start_turns, start.key);
  CancelToken never;
  auto permit = co_await turn.semaphore()->acquire(never);
  if (!permit)
    co_return; // never: the token does not stop
  auto started = co_await start_session(context, std::move(keep));
  if (!started) {
    state->set_failed(std::move(started.error()));
    co_return;
  }
  std::shared_ptr<torrent::TorrentSession> session = std::move(*started);
  // The session may hold the torrent already, for instance one it restored and start_session left
  // paused; that one is resumed. Otherwise it is added from its kept .torrent file.
  if (session->has_torrent(start.key)) {
    if (auto resumed = co_await session->resume_torrent(start.key); !resumed) {
      state->set_failed(errors::torrent_message(resumed.error()));
      co_return;
    }
    (void)session->connect_peers(start.key, context.lab_peers);
  } else {
    auto bytes = torrent::read_torrent_file(kept_torrent_file(context, start.key));
    if (!bytes) {
      state->set_failed(std::string(i18n::tr("the .torrent file kept for it is gone")));
      co_return;
    }
    std::vector<std::string> peers = std::move(start.peers);
    peers.insert(peers.end(), context.lab_peers.begin(), context.lab_peers.end());
    auto added =
        co_await session->add_torrent(std::move(*bytes), start.folder, start.files, std::move(peers), false);
    if (!added) {
      state->set_failed(errors::torrent_message(added.error()));
      co_return;
    }
  }
  // Forgotten or stopped while it started: it does not go on transferring.
  if (auto delete_files = forgotten(context, start.key)) {
    (void)co_await session->remove_torrent(start.key, *delete_files);
    // No view is published, as the torrent has just left the session.
    co_return;
  }
  // The flag is copied out first, because the pause below waits and the mutex must not be held
  // over that.
  bool stop = false;
  {
    std::lock_guard lock(flags->mutex);
    stop = flags->stop;
  }
  if (stop)
    (void)co_await session->pause_torrent(start.key);
  // The download's piece order as it is now: one changed while the start
  // ran (when no session could take it) is applied too.
  const auto order_now = [&flags] {
    std::lock_guard lock(flags->mutex);
    return flags->piece_order;
  };
  // Repeats until the order read after setting equals the one set. If 0 is applied and the option
  // becomes 1 meanwhile, the second read gives 1, the loop applies 1, reads 1 again and ends.
  for (std::uint8_t order = order_now();;) {
    (void)co_await session->set_piece_order(start.key, order);
    const std::uint8_t changed = order_now();
    if (changed == order)
      break;
    order = changed;
  }
  {
    // Publishing the view and applying the limits share one lock. A change made under this lock
    // therefore comes either before, and is read here, or after, when the view is there to take
    // it.
    std::lock_guard lock(limits->mutex);
    state->set_running(session);
    (void)session->set_torrent_limits(start.key, limits->download, limits->upload);
  }
}

} // namespace tov::torrents
