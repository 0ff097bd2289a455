/*
 * Carries articles from feeds into the download list, in the owner's logic step. rss_step takes
 * what the background tasks posted, starts a fetch for each due feed and then lets the saver
 * write. A fetched feed yields articles a rule takes, each resolved by its own task; a resolved
 * one goes to the debrid service, or to a task that learns its files or saves its .torrent, whose
 * result adds the download. The fetching and saving sets bar a second task for a feed or address
 * still being worked on.
 */
#include "app/core/rss/service.hpp"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "app/core/actions/add.hpp"
#include "app/core/actions/start.hpp"
#include "app/core/app/app.hpp"
#include "app/core/debrid/debrid_transfers.hpp"
#include "app/core/rss/refresh.hpp"
#include "app/core/rss/rules.hpp"
#include "app/core/rss/torrent_learn.hpp"
#include "app/core/rss/torrent_save.hpp"
#include "app/core/torrents/torrent_items.hpp"
#include "app/model/category_folder.hpp"
#include "app/model/item_log.hpp"
#include "app/settings/net_config.hpp"
#include "base/log.hpp"
#include "base/url.hpp"
#include "base/white_space.hpp"
#include "engine/download/content_disposition.hpp"
#include "engine/download/engine_context.hpp"
#include "engine/download/naming.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "torrent/magnet.hpp"
#include "torrent/names.hpp"

namespace tov::rss {
namespace {

// Points into the store's list, not at a copy. Null is an ordinary answer: the feed may have been
// removed while its task ran.
Feed* find_feed(Store& store, std::uint64_t id) {
  auto found = std::ranges::find(store.feeds, id, &Feed::id);
  return found == store.feeds.end() ? nullptr : &*found;
}

Rule* find_rule(Store& store, std::uint64_t id) {
  auto found = std::ranges::find(store.rules, id, &Rule::id);
  return found == store.rules.end() ? nullptr : &*found;
}

download::EngineSettings own_settings(const app::App& app) {
  return download::with_context(settings::current_net_config(), app.engine);
}

void start_article(app::App& app, ArticleJob job) {
  download::EngineSettings settings = own_settings(app);
  std::shared_ptr<RssResults> results = app.rss.results;
  CancelToken token = app.rss.cancel.child();
  // Counted before the task is detached: it may post before detach returns, and wait_settled must
  // not miss it.
  results->started();
  Task<void> task = resolve_article(std::move(job), std::move(settings), std::move(results), token, app.wake);
  app.engine->runtime().detach(std::move(task));
}

// The rule that takes the article: the first enabled one covering the feed
// whose matching says yes (one that cannot be evaluated is passed over).
Rule* taking_rule(Store& store, std::uint64_t feed, const Article& article) {
  for (Rule& rule : store.rules) {
    if (!rule.enabled || !rule_covers_feed(rule.feeds, feed))
      continue;
    auto wanted = rule.matches(article.title);
    if (wanted && *wanted)
      return &rule;
  }
  return nullptr;
}

void handle_fetched(app::App& app, FeedFetched& fetched, std::int64_t now) {
  // Freed whatever the outcome, or start_feed_fetch would refuse the feed from then on.
  app.rss.fetching.erase(fetched.feed);
  if (fetched.stopped)
    return;
  Feed* feed = find_feed(app.rss.store, fetched.feed);
  if (!fetched.result) {
    log::logger("tolvane::app")->warn("rss: feed {}: {}", fetched.feed, fetched.result.error());
    if (feed) {
      // A failure counts as a fetch too, so the next try waits a whole interval instead of coming
      // at the next step.
      feed->fetched = now;
      feed->error = fetched.result.error();
    }
    return;
  }
  if (!feed)
    return;
  ParsedFeed& parsed = *fetched.result;
  bool had_fetch = feed->fetched.has_value();
  feed->fetched = now;
  feed->error.reset();
  if (std::string_view title = text::trim(parsed.title); !title.empty())
    feed->title = std::string(title);

  std::vector<Article> fresh = unseen_articles(parsed.articles, feed->seen);
  std::vector<std::string> ids;
  for (const Article& article : fresh)
    ids.push_back(article.id);
  // New ids go in front, so the cut to k_seen_limit drops the oldest entries from the back.
  ids.insert(ids.end(), feed->seen.begin(), feed->seen.end());
  ids.resize(std::min(ids.size(), k_seen_limit));
  feed->seen = std::move(ids);

  std::unordered_set<std::string_view> current;
  for (const Article& article : parsed.articles)
    current.insert(article.id);
  // A copy, because `current` holds views into the ids of parsed.articles: moving them out could
  // leave the views dangling once push_back reallocates.
  std::vector<Article> articles = parsed.articles;
  // Articles the feed no longer lists are kept behind the present ones until k_article_limit cuts
  // them off; one still listed is replaced by its newly parsed form.
  for (Article& old : feed->articles)
    if (!current.contains(old.id))
      articles.push_back(std::move(old));
  articles.resize(std::min(articles.size(), k_article_limit));
  feed->articles = std::move(articles);

  // What a feed holds when it is first read is only marked as seen.
  if (!had_fetch)
    return;
  std::vector<ArticleJob> pending;
  for (Article& article : fresh) {
    Rule* rule = taking_rule(app.rss.store, fetched.feed, article);
    if (!rule)
      continue;
    ArticleJob job{article.title, article.id,   std::move(article.torrent),
                   rule->id,      fetched.feed, std::nullopt};
    if (auto episode = episode_of(article.title)) {
      std::string key = episode_key(*episode);
      if (std::ranges::find(rule->done, key) == rule->done.end()) {
        // Marked as done at once, before the download exists: if a second release of S01E02
        // follows in the same fetch, this rule already refuses it. episode_added remembers that
        // the key came from this article, so a failure takes back its own key.
        rule->done.push_back(key);
        job.episode_added = std::move(key);
      }
    }
    pending.push_back(std::move(job));
  }
  for (ArticleJob& job : pending)
    start_article(app, std::move(job));
}

// A failed article is taken back out of the feed's seen list and its episode
// out of the rule's done list, so the next fetch of the feed tries it again;
// one that no later try can mend stays where it is.
void forget_failure(Store& store, const ArticleResolved& resolved, Rule& rule) {
  if (resolved.lasting)
    return;
  if (Feed* feed = find_feed(store, resolved.feed))
    std::erase(feed->seen, resolved.article_id);
  if (resolved.episode_added)
    std::erase(rule.done, *resolved.episode_added);
}

// Translates the text before filling the placeholders, so a translation can put them in another
// order.
std::string named(std::string_view text, std::initializer_list<i18n::NamedArg> args) {
  return i18n::format_named(i18n::tr(text), args);
}

std::filesystem::path torrents_folder(const app::App& app) {
  return model::category_folder(model::Category{model::CategoryKind::torrents}, app.downloads_dir,
                                app.settings.category_dirs);
}

std::string file_name_of(const url::Url& address) {
  return naming::safe_file_name(naming::content_disposition_name(std::nullopt, address));
}

// NOTE: until the BitTorrent session is part of the program, a torrent is
// added as the download of its .torrent file into the folder.
std::optional<std::uint64_t> add_torrent_file(app::App& app, const std::string& address,
                                              std::string_view name, const std::filesystem::path& folder) {
  // Without a free name the download's start reports it.
  std::filesystem::path dest = app::fit_free_name(app, folder, name).value_or(folder / std::string(name));
  const auto added = app::add_item(app, address, dest, model::Category{model::CategoryKind::torrents},
                                   nullptr, app::AddSource::rss_rule);
  if (!added)
    return std::nullopt;
  const std::uint64_t id = *added;
  app::start_download(app, id);
  return id;
}

bool is_magnet(std::string_view address) {
  return torrent::as_magnet(address).has_value();
}

// The magnet link a debrid account's cloud takes the article's torrent by,
// while torrents go through one: the article's own, or the .torrent's.
std::optional<url::Url> debrid_link(app::App& app, const TorrentSource& source) {
  // None makes the caller fall through to the next way of adding: debrid is not in use, or no
  // usable link came out.
  if (!app::torrents_through_debrid(app))
    return std::nullopt;
  // A magnet article carries no .torrent bytes, so its address has to be used; the other kind has
  // its link made from the bytes.
  std::optional<std::string> magnet = is_magnet(source.address)
                                          ? torrent::as_magnet(source.address)
                                          : torrent::magnet_from_torrent(source.torrent);
  if (!magnet)
    return std::nullopt;
  auto address = url::Url::parse(*magnet);
  return address ? std::optional<url::Url>(std::move(*address)) : std::nullopt;
}

void log_added(app::App& app, std::uint64_t id, const Rule& rule, const ArticleResolved& resolved) {
  // The names are isolated so that right-to-left text in one does not reorder the rest of the
  // line.
  std::string rule_name = i18n::isolate_bidi(i18n::first_strong_isolate, rule.name);
  const Feed* feed = find_feed(app.rss.store, resolved.feed);
  std::string feed_text = feed ? i18n::isolate_bidi(i18n::first_strong_isolate, feed_name(*feed)) : "";
  if (model::Item* item = app.find(id))
    model::item_log(
        *item, named("Added by the RSS rule {rule} from {feed}", {{"rule", rule_name}, {"feed", feed_text}}));
}

// The line for the activity log, or none while the .torrent is written
// (its line comes with the outcome).
std::optional<std::string> add_resolved(app::App& app, const Rule& rule, const ArticleResolved& resolved,
                                        const TorrentSource& source) {
  std::string title = i18n::isolate_bidi(i18n::first_strong_isolate, resolved.title);
  std::string rule_name = i18n::isolate_bidi(i18n::first_strong_isolate, rule.name);
  // Two places to look: app.items has what is in the list, `saving` the addresses whose task is
  // still running and which have no item yet. Without the second, two feeds giving the same
  // address in one step could add it twice.
  if (std::ranges::find(app.items, source.address, &model::Item::url) != app.items.end() ||
      app.rss.saving.contains(source.address))
    return named("{title}: already in the list", {{"title", title}});

  std::string_view own_folder = text::trim(rule.folder);
  std::filesystem::path folder =
      own_folder.empty() ? torrents_folder(app) : std::filesystem::path(own_folder);
  if (auto magnet = debrid_link(app, source)) {
    // Looked up again by the magnet link, since for a .torrent article it differs from the address
    // tested above.
    if (std::ranges::find(app.items, magnet->serialize(), &model::Item::url) != app.items.end())
      return named("{title}: already in the list", {{"title", title}});
    auto id = app::add_torrent_through_debrid(app, *magnet, folder,
                                              model::Category{model::CategoryKind::torrents}, !rule.later);
    if (id)
      log_added(app, *id, rule, resolved);
    return named("{title}: added by {rule}", {{"title", title}, {"rule", rule_name}});
  }
  // With a BitTorrent session the torrent becomes a torrent download: its
  // files are learned first.
  if (torrents::TorrentContext* context = app::torrent_context(app)) {
    // Held until handle_learned gets this task's result and erases the same address.
    app.rss.saving.insert(source.address);
    std::shared_ptr<RssResults> results = app.rss.results;
    std::set<std::string> keep = app::torrent_hashes_to_keep(app);
    CancelToken token = app.rss.cancel.child();
    results->started();
    Task<void> task = fetch_rss_torrent_task(resolved, std::move(folder), rule.later, *context,
                                             std::move(keep), std::move(results), token, app.wake);
    context->runtime->detach(std::move(task));
    return std::nullopt;
  }
  // The article task only resolves addresses that parse.
  std::string name = file_name_of(url::Url::parse(source.address).value());
  std::error_code ec;
  if (std::filesystem::exists(folder / name, ec)) {
    // Unlike not_added_line, this keeps the article seen and its episode taken, so the refusal is
    // not repeated at each refresh.
    log::logger("tolvane::app")
        ->warn("rss: rule {}: {}: its files are already in {}", rule.name, resolved.title, folder.string());
    std::string where = i18n::isolate_bidi(i18n::left_to_right_isolate, folder.string());
    return named("{title}: not added: files of its names are already in {folder}",
                 {{"title", title}, {"folder", where}});
  }

  // The checked bytes are written as they are: fetching the address again
  // would get whatever the server answers then, past the size limit.
  app.rss.saving.insert(source.address);
  std::filesystem::path dest = app::fit_free_name(app, folder, name).value_or(folder / std::string(name));
  std::shared_ptr<RssResults> results = app.rss.results;
  results->started();
  // This task gets no cancel token, so cancelling app.rss.cancel does not reach it; started()
  // counts it like the others, and wait_settled waits for its result.
  Task<void> task = save_torrent(resolved, std::move(dest), rule.later, std::move(results), app.wake);
  app.engine->runtime().detach(std::move(task));
  return std::nullopt;
}

// Writes the program log, takes the article back and returns the activity line without pushing it:
// that is left to the caller.
std::string not_added_line(Store& store, const ArticleResolved& resolved, Rule* rule,
                           const std::string& error) {
  log::logger("tolvane::app")
      ->warn("rss: rule {}: {}: {}", rule ? rule->name : std::string(), resolved.title, error);
  // With the rule gone nothing is taken back, and the article stays seen.
  if (rule)
    forget_failure(store, resolved, *rule);
  return named("{title}: not added: {error}",
               {{"title", i18n::isolate_bidi(i18n::first_strong_isolate, resolved.title)}, {"error", error}});
}

// The written .torrent becomes a finished download of the list.
void handle_saved(app::App& app, TorrentSaved& saved) {
  const ArticleResolved& resolved = saved.article;
  const std::string& address = resolved.result->address;
  app.rss.saving.erase(address);
  Rule* rule = find_rule(app.rss.store, resolved.rule);
  if (!saved.result) {
    push_log(app.rss.store, unix_now(), not_added_line(app.rss.store, resolved, rule, saved.result.error()));
    return;
  }
  std::error_code ec;
  std::uint64_t size = std::filesystem::file_size(*saved.result, ec);
  const auto added =
      app::add_item(app, address, *saved.result, model::Category{model::CategoryKind::torrents}, nullptr,
                    app::AddSource::rss_rule);
  std::string title = i18n::isolate_bidi(i18n::first_strong_isolate, resolved.title);
  if (!added) {
    push_log(app.rss.store, unix_now(),
             named("{title}: not added: {error}", {{"title", title}, {"error", added.error().error}}));
    return;
  }
  const std::uint64_t id = *added;
  // The bytes are on disk already, so the item is marked complete and start_download is not
  // called.
  if (model::Item* item = app.find(id)) {
    item->status = model::DownloadStatus::complete;
    item->size = size;
    item->downloaded = size;
  }
  // The rule was deleted while the file was written: the torrent is still added, but the line
  // cannot name a rule.
  if (!rule) {
    push_log(app.rss.store, unix_now(), named("{title}: added", {{"title", title}}));
    return;
  }
  log_added(app, id, *rule, resolved);
  std::string rule_name = i18n::isolate_bidi(i18n::first_strong_isolate, rule->name);
  push_log(app.rss.store, unix_now(),
           named("{title}: added by {rule}", {{"title", title}, {"rule", rule_name}}));
}

// The learned torrent becomes a torrent download of the list.
void handle_learned(app::App& app, TorrentLearned& learned) {
  const ArticleResolved& resolved = learned.article;
  // Erased before the outcome is looked at: left in, the address would be reported as already in
  // the list from then on.
  app.rss.saving.erase(resolved.result->address);
  Rule* rule = find_rule(app.rss.store, resolved.rule);
  // Stopped with the program, so there is no line; the article and its episode are given back for
  // the next run.
  if (resolved.stopped) {
    if (rule)
      forget_failure(app.rss.store, resolved, *rule);
    return;
  }
  if (!learned.result) {
    push_log(app.rss.store, unix_now(),
             not_added_line(app.rss.store, resolved, rule, learned.result.error()));
    return;
  }
  std::string title = i18n::isolate_bidi(i18n::first_strong_isolate, resolved.title);
  // A reference into learned.result, good only until that is moved into the request below.
  const std::string& hash = learned.result->info_hash;
  // Compared by info hash, since the same torrent can arrive under different addresses.
  if (std::ranges::any_of(
          app.items, [&](const model::Item& item) { return item.torrent && item.torrent->hash == hash; })) {
    push_log(app.rss.store, unix_now(), named("{title}: already in the list", {{"title", title}}));
    return;
  }
  // A torrent whose files are already in the folder would take them over:
  // nobody is there to be asked, so it is not added.
  if (!torrent::existing_files(*learned.result, learned.folder).empty()) {
    log::logger("tolvane::app")
        ->warn("rss: rule {}: {}: its files are already in {}", rule ? rule->name : std::string(),
               resolved.title, learned.folder.string());
    std::string where = i18n::isolate_bidi(i18n::left_to_right_isolate, learned.folder.string());
    push_log(app.rss.store, unix_now(),
             named("{title}: not added: files of its names are already in {folder}",
                   {{"title", title}, {"folder", where}}));
    return;
  }
  app::TorrentAddRequest request;
  // From here learned.result and learned.folder are moved from and must not be read; the log lines
  // that name the folder come before.
  request.torrent = std::move(*learned.result);
  request.folder = std::move(learned.folder);
  request.start = !learned.later;
  // A rule's torrent starts as one the user added: its progress window opens.
  request.quiet = false;
  const auto added = app::add_torrent_from_source(app, std::move(request));
  if (!added) {
    // The notice says why.
    push_log(app.rss.store, unix_now(),
             named("{title}: not added: {error}",
                   {{"title", title}, {"error", i18n::tr("the torrent could not be kept")}}));
    return;
  }
  if (!rule) {
    push_log(app.rss.store, unix_now(), named("{title}: added", {{"title", title}}));
    return;
  }
  log_added(app, *added, *rule, resolved);
  std::string rule_name = i18n::isolate_bidi(i18n::first_strong_isolate, rule->name);
  push_log(app.rss.store, unix_now(),
           named("{title}: added by {rule}", {{"title", title}, {"rule", rule_name}}));
}

void handle_resolved(app::App& app, const ArticleResolved& resolved) {
  Rule* found = find_rule(app.rss.store, resolved.rule);
  // Nothing is added for a rule deleted while its article was being resolved, and no line is
  // written.
  if (!found)
    return;
  if (resolved.stopped) {
    forget_failure(app.rss.store, resolved, *found);
    return;
  }
  // Three outcomes: a failure, a magnet link that nothing here can take, or an article to add. The
  // middle one has to be caught before add_resolved, whose last way writes .torrent bytes, and a
  // magnet link has none.
  std::optional<std::string> line;
  if (!resolved.result) {
    line = not_added_line(app.rss.store, resolved, found, resolved.result.error());
  } else if (is_magnet(resolved.result->address) && !app::torrents_through_debrid(app) &&
             !app::torrent_context(app)) {
    // NOTE: without a debrid service a magnet link needs the BitTorrent
    // session to learn its files; without one (no data folder), such an
    // article is tried again at the next refresh.
    line = not_added_line(app.rss.store, resolved, found,
                          std::string(i18n::tr("a magnet link needs the BitTorrent session")));
  } else {
    // A copy: adding may not touch the store, but the rule's present state
    // is what counts, read once.
    Rule rule = *found;
    line = add_resolved(app, rule, resolved, *resolved.result);
  }
  if (line)
    push_log(app.rss.store, unix_now(), std::move(*line));
}

} // namespace

void add_torrent_address(app::App& app, const std::string& address) {
  // A magnet link goes to the user's debrid service when torrents go there.
  if (app::magnet_through_debrid(app, address))
    return;
  // When debrid has not taken it, an http or https address is fetched into the torrents folder;
  // others, magnet links among them, are only logged.
  auto parsed = url::Url::parse(address);
  if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) {
    log::logger("tolvane::app")->warn("rss: {}: a magnet link needs the BitTorrent session", address);
    return;
  }
  (void)add_torrent_file(app, address, file_name_of(*parsed), torrents_folder(app));
}

std::int64_t refresh_interval(const Store& store) {
  // In seconds, with minutes below k_min_minutes raised to it. Widened to 64 bits before
  // multiplying, so a large setting does not overflow.
  return 60 * static_cast<std::int64_t>(std::max(store.minutes, k_min_minutes));
}

bool feed_due(const Feed& feed, std::int64_t now, std::int64_t interval) {
  // With an interval of 1800 a feed fetched at 1000 is due at 2800. A time in the future, left
  // when the clock is set back, counts as due; otherwise the feed would wait until the clock
  // caught up.
  return !feed.fetched || *feed.fetched > now || now - *feed.fetched >= interval;
}

void start_feed_fetch(app::App& app, std::uint64_t id) {
  const Feed* feed = find_feed(app.rss.store, id);
  // Checked before the id enters `fetching`: an id with no task behind it would block the feed.
  if (!feed || !app.engine)
    return;
  // A due feed stays due until its result is handled, so without this test each step in between
  // would start another fetch.
  if (!app.rss.fetching.insert(id).second)
    return;
  std::string address = feed->url;
  download::EngineSettings settings = own_settings(app);
  std::shared_ptr<RssResults> results = app.rss.results;
  CancelToken token = app.rss.cancel.child();
  results->started();
  Task<void> task =
      fetch_feed(std::move(address), id, std::move(settings), std::move(results), token, app.wake);
  app.engine->runtime().detach(std::move(task));
}

void handle_rss_results(app::App& app, std::int64_t now) {
  for (RssResult& result : app.rss.results->take()) {
    if (auto* fetched = std::get_if<FeedFetched>(&result))
      handle_fetched(app, *fetched, now);
    else if (auto* saved = std::get_if<TorrentSaved>(&result))
      handle_saved(app, *saved);
    else if (auto* learned = std::get_if<TorrentLearned>(&result))
      handle_learned(app, *learned);
    else
      handle_resolved(app, std::get<ArticleResolved>(result));
    // Marked for each result, even one that changed nothing; the saver joins the marks into one
    // write.
    app.rss.saver->changed();
  }
}

void apply_rss_rules(app::App& app) {
  std::int64_t now = unix_now();
  // Results first: they set the fetch times that feed_due reads and free the ids in `fetching`.
  handle_rss_results(app, now);
  std::int64_t interval = refresh_interval(app.rss.store);
  std::vector<std::uint64_t> due;
  for (const Feed& feed : app.rss.store.feeds)
    if (feed_due(feed, now, interval))
      due.push_back(feed.id);
  for (std::uint64_t id : due)
    start_feed_fetch(app, id);
}

std::optional<std::chrono::milliseconds> rss_step(app::App& app) {
  // Before the saver, so what this step changed can go out in the same hand-off. The return value
  // is the saver's wait only and says nothing of when a feed falls due.
  apply_rss_rules(app);
  return app.rss.saver->step(app.rss.store, std::chrono::steady_clock::now());
}

} // namespace tov::rss
