#include <set>

#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/write_resume_data.hpp>
#include <nlohmann/json.hpp>

#include "base/log.hpp"
#include "base/text_case.hpp"
#include "i18n/save.hpp"
#include "torrent/add_request.hpp"
#include "torrent/engine_values.hpp"
#include "torrent/session_impl.hpp"

namespace tov::torrent {

std::string TorrentSession::Impl::session_file_text() const {
  nlohmann::ordered_json torrents = nlohmann::ordered_json::object();
  for (const auto& [hash, entry] : entries) {
    nlohmann::ordered_json member;
    member["info_hash"] = hash;
    member["trackers"] = entry.trackers;
    member["output_folder"] = entry.output_folder;
    member["only_files"] =
        entry.only_files ? nlohmann::ordered_json(*entry.only_files) : nlohmann::ordered_json();
    member["is_paused"] = entry.paused;
    torrents[std::to_string(entry.id)] = std::move(member);
  }
  nlohmann::ordered_json root;
  root["torrents"] = std::move(torrents);
  return root.dump();
}

void TorrentSession::Impl::write_session_file() {
  std::string text;
  {
    std::lock_guard lock(mutex);
    text = session_file_text();
  }
  std::lock_guard files(files_mutex);
  if (auto saved = i18n::save_atomic(persist / "session.json", text); !saved)
    log::logger("tolvane::torrents")
        ->warn("the session file could not be written: {}", saved.error().message());
}

void TorrentSession::Impl::write_resume(const lt::add_torrent_params& params) {
  const std::string hash = best_hash(params.info_hashes);
  const std::vector<char> buffer = lt::write_resume_data_buf(params);
  std::lock_guard files(files_mutex);
  {
    std::lock_guard lock(mutex);
    if (!entries.contains(hash))
      return; // a listing, or removed meanwhile
  }
  if (auto saved =
          i18n::save_atomic(persist / (hash + ".bitv"), std::string_view(buffer.data(), buffer.size()));
      !saved)
    log::logger("tolvane::torrents")->warn("resume data could not be written: {}", saved.error().message());
}

void TorrentSession::Impl::request_resume_saves(lt::resume_data_flags_t flags, bool count) {
  std::set<std::string> hashes;
  {
    std::lock_guard lock(mutex);
    for (const auto& [hash, entry] : entries)
      hashes.insert(hash);
  }
  for (const lt::torrent_handle& handle : session->get_torrents()) {
    try {
      if (!hashes.contains(best_hash(handle.info_hashes())))
        continue;
      if (count) {
        std::lock_guard lock(mutex);
        ++pending_saves;
      }
      handle.save_resume_data(flags);
    } catch (const std::exception&) {
    }
  }
}

void TorrentSession::Impl::restore() {
  const std::optional<std::string> text = read_file(persist / "session.json");
  if (!text)
    return;
  nlohmann::json root = nlohmann::json::parse(*text, nullptr, false);
  if (root.is_discarded() || !root.is_object() || !root.contains("torrents") || !root["torrents"].is_object())
    return;
  for (const auto& [id, member] : root["torrents"].items()) {
    if (!member.is_object() || !member.contains("info_hash") || !member["info_hash"].is_string())
      continue;
    const std::string hash = text::ascii_lower(member["info_hash"].get<std::string>());
    const std::optional<std::string> bytes = read_file(persist / (hash + ".torrent"));
    Entry entry;
    if (member.contains("output_folder") && member["output_folder"].is_string())
      entry.output_folder = member["output_folder"].get<std::string>();
    if (member.contains("only_files") && member["only_files"].is_array()) {
      entry.only_files.emplace();
      for (const auto& index : member["only_files"])
        if (index.is_number_unsigned())
          entry.only_files->push_back(index.get<std::uint64_t>());
    }
    entry.paused =
        member.contains("is_paused") && member["is_paused"].is_boolean() && member["is_paused"].get<bool>();
    auto prepared = bytes ? prepare(*bytes, entry.output_folder, entry.only_files, entry.paused, proxy())
                          : TorrentResult<Prepared>(std::unexpected(TorrentErrorKind::not_a_torrent));
    if (!prepared || prepared->hash != hash || entry.output_folder.empty()) {
      std::error_code ignored;
      std::filesystem::remove(persist / (hash + ".torrent"), ignored);
      std::filesystem::remove(persist / (hash + ".bitv"), ignored);
      continue;
    }
    lt::add_torrent_params params = std::move(prepared->params);
    if (const std::optional<std::string> resume = read_file(persist / (hash + ".bitv"))) {
      lt::error_code ec;
      lt::add_torrent_params saved =
          lt::read_resume_data({resume->data(), static_cast<long>(resume->size())}, ec);
      if (!ec && best_hash(saved.info_hashes) == hash) {
        params.have_pieces = std::move(saved.have_pieces);
        params.verified_pieces = std::move(saved.verified_pieces);
        params.unfinished_pieces = std::move(saved.unfinished_pieces);
        params.total_uploaded = saved.total_uploaded;
        for (const lt::tcp::endpoint& peer : saved.peers)
          remember(entry.peers, peer);
        params.peers = std::move(saved.peers);
        params.total_downloaded = saved.total_downloaded;
        params.file_priorities =
            saved.file_priorities.empty() ? params.file_priorities : saved.file_priorities;
      }
    }
    entry.trackers = std::move(prepared->trackers);
    entry.refused = std::move(prepared->refused);
    entry.engine_index = std::move(prepared->engine_index);
    entry.file_size = std::move(prepared->file_size);
    entry.files = std::move(prepared->files);
    {
      std::lock_guard lock(mutex);
      entry.id = next_id++;
      entries[hash] = std::move(entry);
    }
    lt::error_code ec;
    const std::vector<lt::download_priority_t> priorities = params.file_priorities;
    lt::torrent_handle handle = session->add_torrent(std::move(params), ec);
    if (!ec)
      repeat_file_choice(handle, priorities);
    std::lock_guard lock(mutex);
    if (ec)
      entries.erase(hash);
    else {
      entries[hash].handle = handle;
      entries[hash].file_done_due = true;
    }
  }
  write_session_file();
}

} // namespace tov::torrent
