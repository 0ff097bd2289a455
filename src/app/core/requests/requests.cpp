#include "app/core/requests/requests.hpp"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "app/core/actions/add.hpp"
#include "app/core/actions/duplicate_rule.hpp"
#include "app/core/actions/queue_ops.hpp"
#include "app/core/actions/remove.hpp"
#include "app/core/actions/start.hpp"
#include "app/core/app/commands.hpp"
#include "app/core/app/engine_settings.hpp"
#include "app/core/app/window_choices.hpp"
#include "app/core/desktop/show_main.hpp"
#include "app/core/health/free_space.hpp"
#include "app/core/requests/ask_answers.hpp"
#include "app/core/requests/browser_lists.hpp"
#include "app/core/requests/pair_answer.hpp"
#include "app/core/requests/show_window.hpp"
#include "app/core/torrents/torrent_fetch.hpp"
#include "app/core/torrents/torrent_requests.hpp"
#include "app/core/video/video_windows.hpp"
#include "app/model/answers.hpp"
#include "app/model/category_lookup.hpp"
#include "app/model/list_answer.hpp"
#include "app/model/task.hpp"
#include "base/log.hpp"
#include "base/text_case.hpp"
#include "base/white_space.hpp"
#include "engine/download/drive_link.hpp"
#include "engine/download/job.hpp"
#include "engine/download/naming.hpp"
#include "engine/download/state.hpp"
#include "i18n/i18n.hpp"
#include "ipc/answer_address.hpp"
#include "ipc/answer_words.hpp"
#include "ipc/error_answer.hpp"
#include "torrent/magnet.hpp"
#include "torrent/metainfo.hpp"
#include "torrent/names.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

std::string status_word(model::DownloadStatus status) {
  for (auto [value, name] : json::EnumNames<model::DownloadStatus>::names)
    if (value == status)
      return name;
  return "Queued";
}

std::string list_answer(App& app, bool from_device) {
  answers::ListAnswer answer;
  double total = -0.0;
  for (const auto& item : app.items)
    if (item.runtime.task != nullptr)
      total += item.runtime.speed;
  answer.speed = answers::saturated_speed(total);
  for (std::size_t index = 0; index < app.queues.size(); ++index)
    answer.queues.push_back({app.queues[index].name, app.queue_running(index), app.queues[index].items});
  for (const auto& category : model::all_categories())
    answer.categories.push_back({model::category_key(category), model::category_name(category)});
  answer.free = cached_free_space(app);
  // One record, filled anew for each download in turn.
  answers::DownloadInfo info;
  return answers::list_answer_text(answer, [&](const auto& write) {
    for (const auto& item : app.items) {
      bool running = item.runtime.task != nullptr;
      info.id = item.id;
      info.file = item.file_name;
      info.url = ipc::address_for_answer(item.url);
      if (from_device)
        info.path.clear();
      else
        info.path = item.dest.native();
      info.status = status_word(item.status);
      info.size = item.size;
      info.downloaded = item.downloaded;
      info.speed = running ? answers::saturated_speed(item.runtime.speed) : 0;
      info.added = item.added;
      info.category = model::category_key(item.category);
      info.error = item.status == model::DownloadStatus::error ? item.error : std::nullopt;
      write(info);
    }
  });
}

// The answer, and the ids whose tasks were asked to stop: a pause is told
// done once they have ended, so that a remove right after it finds each
// download stopped.
std::pair<std::string, std::vector<std::uint64_t>> id_action(App& app, std::string_view action,
                                                             const std::vector<std::uint64_t>& ids) {
  answers::IdActionAnswer answer;
  std::vector<std::uint64_t> stopping;
  auto skip = [&](std::uint64_t id, std::string_view why) {
    answer.skipped.push_back({id, std::string(why)});
  };
  for (auto id : ids) {
    model::Item* item = app.find(id);
    if (!item) {
      skip(id, answers::k_no_such_download);
      continue;
    }
    if (item->runtime.task) {
      if (action == "pause") {
        model::task_stop(*item->runtime.task);
        if (std::ranges::find(app.user_paused, id) == app.user_paused.end())
          app.user_paused.push_back(id);
        answer.done.push_back(id);
        stopping.push_back(id);
      } else {
        skip(id, action == "start" ? answers::k_already_running : answers::k_pause_first);
      }
      continue;
    }
    if (action == "pause") {
      skip(id, answers::k_not_running);
    } else if (action == "start") {
      if (item->status == model::DownloadStatus::downloading ||
          (item->status == model::DownloadStatus::complete && !item->gallery)) {
        skip(id, answers::k_complete);
        continue;
      }
      start_download(app, id);
      answer.done.push_back(id);
    } else {
      // The list's own removal: a torrent leaves the session too, and only
      // the download's own files are deleted.
      remove_download(app, id, action == "delete" ? DeleteFiles::yes : DeleteFiles::no);
      answer.done.push_back(id);
    }
  }
  return {answers::id_action_answer_text(answer), std::move(stopping)};
}

std::string queue_action(App& app, std::string_view action, const std::optional<std::string>& name) {
  auto found = name ? std::ranges::find(app.queues, *name, &model::Queue::name) : app.queues.end();
  if (found == app.queues.end())
    return error_answer("unknown-queue", "no such queue");
  auto index = static_cast<std::size_t>(found - app.queues.begin());
  if (action == "start_queue")
    start_queue(app, index);
  else
    stop_queue(app, index);
  app.list_dirty = true;
  return answers::id_action_answer_text({});
}

bool drive_folder(std::string_view text) {
  auto address = url::Url::parse(text::trim(text));
  return address && download::is_drive_folder_link(*address);
}

// A host under one of Google's site domains (its own, its API's, its video
// delivery's and its user content's).
bool under_google(const url::Url& address) {
  const auto named = address.host_str();
  if (!named)
    return false;
  const std::string host = text::ascii_lower(*named);
  for (std::string_view domain :
       {".google.com", ".googleapis.com", ".googlevideo.com", ".googleusercontent.com"})
    if (host.ends_with(domain))
      return true;
  return false;
}

// The video page rule: a Drive folder, or a video Google serves for a Drive
// folder page, downloads as an address (the request's `url` becomes it);
// any other page stays a video page. True when the video window opens.
bool keep_video_page(ipc::Envelope& request) {
  const std::string page(text::trim(*request.video_page));
  if (drive_folder(page)) {
    request.url = page;
    request.video_page.reset();
    return false;
  }
  auto address = url::Url::parse(page);
  if (address && under_google(*address) && request.referer && drive_folder(*request.referer)) {
    request.url = std::string(text::trim(*request.referer));
    request.video_page.reset();
    return false;
  }
  request.video_page = page;
  return true;
}

std::string optional_text(const std::optional<std::string>& text) {
  return text ? fmt::format("Some(\"{}\")", *text) : "None";
}

} // namespace

bool needs_automation_api(const ipc::Envelope& request) {
  // Pairing, the switch itself and the paired phones (the remote control has
  // its own switch) pass, and so does what the user hands over (a second
  // start's `/s` starts the queue as the toolbar's button does); every
  // question or action, and whatever an automation client sends (its queue
  // start too), needs the switch on.
  if (request.from_device || request.api || request.pair)
    return false;
  return ipc::needs_answer(request) || request.automation;
}

namespace {

struct Answer {
  std::string text;
  std::vector<std::uint64_t> after_stop; // sent once these tasks have ended
};

Answer answer_question(App& app, const ipc::Envelope& request) {
  if (request.pair && !request.from_device)
    return {pair_answer(app.remote.get(), public_remote_url()), {}};
  if (request.from_device) {
    if (!app.settings.remote_on)
      return {error_answer("remote-off", "the remote control is off"), {}};
    if (request.url || request.torrent_data)
      return {add_remote_download(app, request, AddSource::paired_device), {}};
  } else if (request.api) {
    app.settings.automation_api = *request.api;
    app.list_dirty = true;
    return {fmt::format("{{\"api\":{}}}", *request.api), {}};
  }
  if (request.action) {
    const std::string& action = *request.action;
    if (action == "pause" || action == "start" || action == "remove" || action == "delete") {
      auto [text, stopping] = id_action(app, action, request.ids);
      return {std::move(text), std::move(stopping)};
    }
    if (action == "start_queue" || action == "stop_queue")
      return {queue_action(app, action, request.queue), {}};
    if ((action == "yes" || action == "no") && !request.from_device)
      return {answer_asks(app, action, request.ids), {}};
    return {ipc::error_answer_json({fmt::format("unknown action {}", action), std::nullopt}), {}};
  }
  if (request.query == "list")
    return {list_answer(app, request.from_device), {}};
  if (request.query == "asks" && !request.from_device)
    return {asks_answer(app), {}};
  return {
      ipc::error_answer_json({fmt::format("unknown query {}", optional_text(request.query)), std::nullopt}),
      {}};
}

Answer answer_of(App& app, ipc::Envelope request) {
  if (needs_automation_api(request) && !app.settings.automation_api)
    return {error_answer("api-off", "the automation API is off (tolvane-cli api on)"), {}};
  if (ipc::needs_answer(request) || request.from_device)
    return answer_question(app, request);
  return {handle_envelope(app, std::move(request)), {}};
}

// Within the channel's 2 s wait for the answer.
constexpr auto k_hold_limit = std::chrono::milliseconds(1800);

} // namespace

std::string answer_request(App& app, const ipc::Envelope& request) {
  return answer_of(app, request).text;
}

std::size_t send_held_answers(App& app) {
  auto now = std::chrono::steady_clock::now();
  auto stopped = [&](std::uint64_t id) {
    const model::Item* item = app.find(id);
    return !item || !item->runtime.task;
  };
  // NOTE: a task that has not ended by the limit is still told done: its stop
  // was asked for and it ends soon; the requester must hear in time.
  std::erase_if(app.held_answers, [&](HeldAnswer& held) {
    if (now < held.until && !std::ranges::all_of(held.after_stop, stopped))
      return false;
    (void)std::move(held.reply).send(std::move(held.text));
    return true;
  });
  return app.held_answers.size();
}

namespace {

// The fetch of the request's address as a .torrent file, when the address
// (or the browser's final one) names one by its path, its name or its type;
// never for a silent request.
// The text for the torrent window when `url` is a magnet link or names an
// existing .torrent file (double quotes round it taken off); none otherwise.
std::optional<std::string> local_torrent_text(std::string_view url) {
  const std::string trimmed(text::trim(url));
  if (torrent::as_magnet(trimmed))
    return trimmed;
  std::string_view path = trimmed;
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
    path = path.substr(1, path.size() - 2);
  if (path.size() < 8 || !text::ascii_iequals(path.substr(path.size() - 8), ".torrent"))
    return std::nullopt;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec))
    return std::nullopt;
  return std::string(path);
}

std::optional<torrents::TorrentSource> torrent_link_source(const App& app, const ipc::Envelope& request) {
  if (request.silent || !request.url || !app.engine)
    return std::nullopt;
  auto address = url::Url::parse(text::trim(*request.url));
  if (!address || !download::scheme_supported(*address))
    return std::nullopt;
  std::optional<url::Url> final_address;
  if (request.final_url)
    if (auto parsed = url::Url::parse(text::trim(*request.final_url)))
      final_address = std::move(*parsed);
  const std::optional<std::string_view> name =
      request.name ? std::optional<std::string_view>(*request.name) : std::nullopt;
  const std::optional<std::string_view> mime =
      request.mime ? std::optional<std::string_view>(*request.mime) : std::nullopt;
  if (!torrents::is_torrent_link(*address, name, mime) &&
      !(final_address && torrents::is_torrent_link(*final_address, name, mime)))
    return std::nullopt;
  auto [settings, headers] = engine_settings_for_address(app, *address, std::nullopt, &request, false);
  return torrents::TorrentSource{std::move(*address), std::move(settings), std::move(headers)};
}

// Without a window a .torrent file of this machine named by the request's
// address is added as its contents, as the channel adds one; refused when it
// cannot be read.
std::expected<void, ipc::ErrorAnswer> take_local_torrent_file(ipc::Envelope& request) {
  if (request.torrent_data || !request.url)
    return {};
  auto local = local_torrent_text(*request.url);
  if (!local || is_magnet(*local))
    return {};
  auto bytes = torrent::read_torrent_file(*local);
  if (!bytes)
    return std::unexpected(ipc::ErrorAnswer{bytes.error().message(), "unreadable-torrent"});
  request.torrent_data = std::vector<std::uint8_t>(bytes->begin(), bytes->end());
  return {};
}

} // namespace

std::string handle_envelope(App& app, ipc::Envelope request) {
  return handle_envelope(app, std::move(request), DuplicateRule::apply);
}

std::string handle_envelope(App& app, ipc::Envelope request, DuplicateRule rule) {
  const std::string ok(ipc::answer::ok);
  const std::string pending(ipc::answer::pending);
  if (request.exit) {
    run_command(app, command::Exit{});
    return ok;
  }
  if (app.headless && request.url) {
    if (request.start_queue)
      start_queue(app, 0);
    if (auto taken = take_local_torrent_file(request); !taken)
      return ipc::error_answer_json(taken.error());
    AddSource source = channel_source(request);
    auto added = add_download(app, std::move(request), source);
    std::string answer = added ? answers::add_answer_text(*added) : ipc::error_answer_json(added.error());
    log::logger("tolvane::app")->info("headless: added: {}", answer);
    if (!added)
      return answer;
    return added->pending ? pending : ok;
  }
  // A start with the session while the program runs changes nothing.
  if (request.startup && !app.headless)
    return ok;
  if (request.show) {
    // It opens the window; an address beside it is not added.
    show_main_window(app);
    if (!show_by_name(app, *request.show))
      return error_answer("unknown-window", app.window_requests.window()
                                                ? "no window or command has this name"
                                                : "no command has this name, and this program runs "
                                                  "without a window to open one");
    return ok;
  }
  // A browser's video page opens the video window before any address rule
  // sees the request: such a request carries the page, not a file address.
  if (request.video_page && !text::trim(*request.video_page).empty() && keep_video_page(request)) {
    if (app.headless)
      return error_answer("unsupported-request",
                          "a video page needs the window, and this program runs without one");
    show_main_window_from_outside(app);
    // The window layer takes it over at its next frame, replacing an open one.
    (void)app.window_requests.push(VideoPageWindow{first_video_window(app, &request)});
    return ok;
  }
  if (request.panel_hide_site) {
    if (add_site(app.settings.video_panel_sites, *request.panel_hide_site))
      app.list_dirty = true;
    return ok;
  }
  if (!request.links.empty()) {
    // NOTE: the grabber is a window; saying so lets the browser host tell
    // the extension instead of claiming done.
    if (!app.window_requests.window())
      return error_answer("unsupported-request", "links need the window, and this program runs without one");
    show_main_window(app);
    open_link_grabber(app, browser_links(request), std::string(i18n::tr("Links from the browser")));
    return ok;
  }
  if (request.exclude_site) {
    if (add_site(app.settings.excluded_sites, *request.exclude_site))
      app.list_dirty = true;
    return ok;
  }
  if (request.start_queue)
    start_queue(app, 0);
  // Nothing to add (a second start without an address, one the program does
  // not download): the window comes forward, unless a queue was started.
  auto nothing_to_add = [&] {
    if (!request.start_queue)
      show_main_window(app);
    return ok;
  };
  if (!request.url)
    return nothing_to_add();
  // Headless, a Drive folder's video page became an address just now.
  if (app.headless)
    return handle_envelope(app, std::move(request), rule);
  auto refused = [](const ipc::ErrorAnswer& error) {
    log::logger("tolvane::app")->warn("an add request was refused: {}", error.error);
    return ipc::error_answer_json(error);
  };
  // Every add passes one check of its folder, name and caller, whatever it
  // adds: an address, a magnet link or a torrent file.
  AddSource source = channel_source(request);
  forget_unknown_names(app, request);
  if (auto checked = check_add_request(app, request, source); !checked)
    return refused(checked.error());
  // A magnet link, or a .torrent file of this machine (a second start, the
  // desktop opening either with the program), opens the torrent window; what
  // the user does there decides, so the answer is "pending".
  if (auto local = local_torrent_text(*request.url)) {
    if (is_magnet(*local) && !torrent::magnet_names_valid_hashes(*local))
      return refused({std::string(k_bad_magnet_text), std::string(k_bad_magnet_code)});
    add_handed_over_torrent(app, std::move(*local));
    return pending;
  }
  // A link to a .torrent file opens the torrent window, which fetches it
  // with the browser's context; it is never downloaded as a plain file.
  if (auto source = torrent_link_source(app, request)) {
    std::string text = source->address.serialize();
    add_handed_over_torrent(app, std::move(text), std::move(*source));
    return pending;
  }
  auto address = url::Url::parse(text::trim(*request.url));
  if (!address || !download::scheme_supported(*address)) {
    (void)nothing_to_add();
    return refused({"not an address TOV downloads", "unsupported"});
  }
  // With the window, an address the user is to see first opens the
  // new-download window (or waits behind the open one), which runs the
  // duplicate rule itself.
  if (!request.later && !request.silent && shows_start_dialog(app) && app.window_requests.window()) {
    // Its own window comes forward; the main window stays where it is.
    (void)app.window_requests.push(
        AddressWindow{std::move(*address), std::make_shared<const ipc::Envelope>(std::move(request))});
    return ok;
  }
  // Added without that window: the duplicate rule first, then the add,
  // started unless the request or "only add to the queue" says otherwise.
  if (rule == DuplicateRule::apply) {
    switch (check_duplicate_request(app, address->without_password().serialize(), request)) {
    case DuplicateOutcome::go_on:
      break;
    case DuplicateOutcome::shown:
      return ok;
    case DuplicateOutcome::asked:
      return pending;
    }
  }
  const AddOptions options{
      .duplicates_checked = true,
      .queue_only = !shows_start_dialog(app) && app.settings.only_add_to_queue,
  };
  if (auto added = add_download(app, std::move(request), source, options); !added)
    return refused(added.error());
  return ok;
}

std::size_t take_requests(App& app, ipc::QueueReceiver& receiver) {
  std::size_t taken = 0;
  while (auto request = ipc::queue_try_recv(receiver)) {
    ++taken;
    if (!request->reply) {
      (void)handle_envelope(app, std::move(request->envelope));
      continue;
    }
    // Answered in this pass: the channel then waits for an answer as long as
    // a long list takes to write.
    request->reply->taken();
    Answer answer = answer_of(app, std::move(request->envelope));
    if (answer.after_stop.empty())
      (void)std::move(*request->reply).send(std::move(answer.text));
    else
      app.held_answers.push_back(HeldAnswer{std::move(*request->reply), std::move(answer.text),
                                            std::move(answer.after_stop),
                                            std::chrono::steady_clock::now() + k_hold_limit});
  }
  send_held_answers(app);
  return taken;
}

} // namespace tov::app
