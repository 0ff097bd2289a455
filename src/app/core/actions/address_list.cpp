/*
 * Turns the download list into text and text back into entries, and runs the pickers and worker
 * reads around that. Export goes from a picker's answer through address_list_text to an atomic
 * save. Import goes from a picker's answer to a worker running the reader; its result waits in
 * app.list_reads until take_list_reads hands the entries to the link grabber or sets a notice.
 * find_addresses decides the format from the content alone: EF2 blocks if one is usable, else a
 * scan for "://". take_list_answers has to be called again and again, as each call applies only
 * what has arrived by then.
 */
#include "app/core/actions/address_list.hpp"

#include "app/core/actions/address_file.hpp"

#include <algorithm>
#include <cerrno>
#include <expected>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "app/core/actions/pickers.hpp"
#include "app/core/app/app.hpp"
#include "base/ascii.hpp"
#include "base/errno_text.hpp"
#include "base/text_case.hpp"
#include "base/url.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "engine/download/job.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "i18n/save.hpp"
#include "platform/unique_fd.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

// Each id is given to start_picker and later to take_picked_path, so both sides must use the same
// one. Export needs two because the id is what remembers the chosen format; import needs one,
// since the content tells the format.
constexpr std::string_view k_export_ef2 = "app-export-ef2";
constexpr std::string_view k_export_txt = "app-export-txt";
constexpr std::string_view k_import = "app-import";

bool accepted(std::string_view address) {
  auto parsed = url::Url::parse(address);
  return parsed && download::scheme_supported(*parsed);
}

// The views point into `text`, which must outlive them. Both LF and CR LF end a line: "a\r\nb"
// gives "a" and "b". The rest after the last line end is a line too, so a text ending in "\n"
// yields an empty last one.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (true) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    lines.push_back(text::trim(line));
    if (end == std::string_view::npos)
      return lines;
    text.remove_prefix(end + 1);
  }
}

// The EF2 blocks with an accepted address. A "<" inside an open block drops
// that block and opens a new one; a block never closed is dropped.
std::vector<ListEntry> read_blocks(std::string_view text) {
  std::vector<ListEntry> entries;
  std::optional<ListEntry> open;
  for (std::string_view line : lines_of(text)) {
    if (line == "<") {
      open.emplace();
    } else if (line == ">") {
      // A ">" without an open block does nothing, and a block whose address is not accepted is
      // dropped with its headers. The reset makes lines between blocks fall to the `!open` case,
      // which skips them.
      if (open && accepted(open->address))
        entries.push_back(std::move(*open));
      open.reset();
    } else if (!open) {
      continue;
    } else if (open->address.empty()) {
      // The first line that is not blank is the address. A blank line stores an empty string, so
      // the next line is tried again.
      open->address = line;
    } else {
      // Only the first colon splits the line, so a referer keeps the colons of its own address.
      // Unknown names are passed over, and a repeated name replaces the earlier value.
      auto colon = line.find(':');
      if (colon == std::string_view::npos)
        continue;
      auto name = text::trim(line.substr(0, colon));
      std::string value(text::trim(line.substr(colon + 1)));
      if (text::ascii_iequals(name, "referer"))
        open->referer = std::move(value);
      else if (text::ascii_iequals(name, "cookie"))
        open->cookie = std::move(value);
      else if (text::ascii_iequals(name, "user-agent"))
        open->user_agent = std::move(value);
    }
  }
  return entries;
}

bool ends_candidate(char32_t c) {
  return text::is_white_space(c) || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`';
}

// Looks for each "://", walks back over the letters before it to find the scheme, and forward to a
// white space, quote, angle bracket or backtick. `seen` holds views into `text`, which stays
// unchanged during the scan; the entries hold copies.
std::vector<ListEntry> scan_addresses(std::string_view text) {
  std::vector<ListEntry> entries;
  std::unordered_set<std::string_view> seen;
  std::size_t pos = 0;
  while (true) {
    auto mark = text.find("://", pos);
    if (mark == std::string_view::npos)
      return entries;
    std::size_t start = mark;
    while (start > 0 && ascii::is_alpha(text[start - 1]))
      --start;
    // Measured from the scheme to the end character, so a second "://" inside a query stays part
    // of the same candidate. Whole code points are stepped over, because white space may be longer
    // than one byte.
    std::size_t end = start;
    while (end < text.size()) {
      auto decoded = utf8::decode(text, end);
      if (ends_candidate(decoded.code_point))
        break;
      end += decoded.length;
    }
    std::size_t kept = end;
    // Punctuation of the sentence around an address is not part of it: a candidate ending in
    // "x.zip)." loses the dot, then the bracket, and ends in "x.zip". The same characters further
    // inside are kept.
    while (kept > start && std::string_view(".,;)]}").find(text[kept - 1]) != std::string_view::npos)
      --kept;
    std::string_view candidate = text.substr(start, kept - start);
    if (accepted(candidate) && seen.insert(candidate).second)
      entries.push_back({std::string(candidate), {}, {}, {}});
    // Goes on from the untrimmed end, so no stretch is scanned forward twice, and at least past
    // this mark, so the loop always advances.
    pos = std::max(end, mark + 3);
  }
}

void set_notice(App& app, std::string_view title, std::string message) {
  show_notice(app, Notice{std::string(i18n::tr(title)), std::move(message)});
}

// The bytes of the file, at most `limit` of them (and whether there were
// more), or the reason it could not be read.
std::expected<std::pair<std::string, bool>, std::string> read_bounded(const fs::path& path,
                                                                      std::uint64_t limit) {
  // Not blocking at the open: a FIFO without a writer is refused below.
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd)
    return std::unexpected(errno_text(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0)
    return std::unexpected(errno_text(errno));
  if (S_ISDIR(info.st_mode))
    return std::unexpected(errno_text(EISDIR));
  if (!S_ISREG(info.st_mode))
    return std::unexpected(std::string(i18n::tr("it is not a regular file")));
  std::string bytes;
  // One byte more than the file's size lets the read that meets the end of the file happen without
  // growing the buffer. One byte more than the limit is how a longer file shows: with a limit of
  // 10 the buffer has at most 11 bytes, and an eleventh byte read means there is more.
  bytes.resize(std::size_t(std::min<std::uint64_t>(limit + 1, std::uint64_t(info.st_size) + 1)));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return std::unexpected(errno_text(errno));
    if (n == 0)
      break;
    got += std::size_t(n);
    // A full buffer within the limit means the file holds more than fstat told, for instance
    // because it is still being written. The buffer doubles, but never beyond limit + 1, where the
    // loop ends.
    if (got == bytes.size() && got <= limit)
      bytes.resize(std::min<std::size_t>(bytes.size() * 2, std::size_t(limit) + 1));
  }
  bytes.resize(got);
  const bool cut = got > limit;
  if (cut) {
    bytes.resize(std::size_t(limit));
    // A line cut in two would give half an address: only whole lines stay.
    const std::size_t end = bytes.rfind('\n');
    // With a limit of 5, "ab\ncdef" is first cut to "ab\ncd" and then to "ab\n". If no line end
    // lies within the limit, nothing is kept.
    bytes.resize(end == std::string::npos ? 0 : end + 1);
  }
  return std::pair{std::move(bytes), cut};
}

} // namespace

std::vector<ListEntry> find_addresses(std::string_view text) {
  std::string decoded = utf8::sanitized(text);
  std::string_view view = decoded;
  // A byte order mark would otherwise stand in front of the first "<" and could hide that block.
  if (view.starts_with("\xEF\xBB\xBF"))
    view.remove_prefix(3);
  auto blocks = read_blocks(view);
  if (!blocks.empty())
    return blocks;
  return scan_addresses(view);
}

// In plain text the same address twice counts once, because the scan drops repeats. EF2 blocks are
// not compared, so two blocks with one address count as two.
bool holds_several_addresses(std::string_view text) {
  return find_addresses(text).size() >= 2;
}

std::string address_list_text(const App& app, bool ef2) {
  std::string text;
  for (const auto& item : app.items) {
    if (!ef2) {
      text += item.url + "\r\n";
      continue;
    }
    text += "<\r\n" + item.url + "\r\n";
    // A download without a request gets a block with its address alone. The header names are ones
    // read_blocks knows, which compares them without regard to case, so an exported list can be
    // read back.
    if (const auto* request = item.runtime.request.get()) {
      auto header = [&](std::string_view name, const std::optional<std::string>& value) {
        if (value && !value->empty())
          text += std::string(name) + *value + "\r\n";
      };
      header("referer: ", request->referer);
      header("cookie: ", request->cookies);
      header("User-Agent: ", request->user_agent);
    }
    text += ">\r\n";
  }
  return text;
}

void write_address_list(App& app, const fs::path& path, bool ef2) {
  // Replaced whole: a failure half-way never leaves a cut list behind.
  if (auto saved = i18n::save_atomic(path, address_list_text(app, ef2)); !saved)
    set_notice(app, "Export",
               i18n::format_named(i18n::tr("The list could not be saved: {error}"),
                                  {{"error", saved.error().message()}}));
}

ListRead read_list_file(const fs::path& path, std::uint64_t limit) {
  auto bytes = read_bounded(path, limit);
  if (!bytes)
    return {.entries = {}, .error = std::move(bytes.error()), .cut = false};
  return {.entries = find_addresses(bytes->first), .error = std::nullopt, .cut = bytes->second};
}

// The figure comes from k_list_file_limit: 16 * 1024 * 1024 bytes are shown as "16 MiB".
std::string list_cut_text(const std::string& file) {
  return i18n::format_named(
      i18n::tr("{file} is larger than {limit}: only the addresses in its first {limit} were read."),
      {{"file", i18n::isolate_bidi(i18n::first_strong_isolate, file)},
       {"limit", fmt::format("{} MiB", k_list_file_limit / (1024 * 1024))}});
}

namespace {

// What was read reaches the grabber, or the user learns why not.
void apply_list_read(App& app, const std::string& display, ListRead read) {
  if (read.error) {
    set_notice(app, "Import",
               i18n::format_named(i18n::tr("The file could not be read: {error}"), {{"error", *read.error}}));
    return;
  }
  // No return here: the lines before the cut are still good and go on to the grabber.
  if (read.cut)
    set_notice(app, "Import", list_cut_text(display));
  if (read.entries.empty()) {
    set_notice(app, "Import",
               i18n::format_named(i18n::tr("No web addresses were found in {file}."), {{"file", display}}));
    return;
  }
  open_link_grabber(app, std::move(read.entries), display);
}

} // namespace

void import_address_list(App& app, const fs::path& path) {
  import_address_list(app, path, [](const fs::path& file) { return read_list_file(file); });
}

void import_address_list(App& app, const fs::path& path, ListReader reader) {
  std::string display = utf8::sanitized(path.filename().string());
  ResultSlot<ListRead> read;
  // The worker gets copies of all it uses and no reference to `app`. Its copy of `read` and the
  // one kept in app.list_reads share the answer. The store comes before the wake, so that the pass
  // it causes finds the answer.
  auto started = app.workers.start([read, path, reader = std::move(reader), wake = app.wake] {
    read.store(reader(path));
    if (wake)
      wake();
  });
  // Without a thread the failure is told at once, in the same way as a read error, and nothing is
  // added to app.list_reads.
  if (!started) {
    apply_list_read(app, display, {.entries = {}, .error = started.error().message(), .cut = false});
    return;
  }
  app.list_reads.push_back({std::move(display), std::move(read)});
}

void take_list_reads(App& app) {
  // In the order they were asked for: a later file that was quicker waits.
  // Each is taken off the list before it is applied: the grabber's hook may
  // start another import.
  while (!app.list_reads.empty()) {
    // An empty answer means the worker has not stored one yet. The loop stops there instead of
    // looking at later reads, which keeps the order.
    auto read = app.list_reads.front().read.take();
    if (!read)
      break;
    const std::string display = std::move(app.list_reads.front().display);
    app.list_reads.pop_front();
    apply_list_read(app, display, std::move(*read));
  }
}

std::size_t list_reads_pending(const App& app) {
  return app.list_reads.size();
}

void open_link_grabber(App& app, std::vector<ListEntry> entries, std::string source) {
  (void)app.window_requests.push(LinkGrabberWindow{std::move(entries), std::move(source)});
}

void start_export_picker(App& app, bool ef2) {
  std::string extension = ef2 ? "ef2" : "txt";
  std::string filter = ef2 ? "EF2" : "TXT";
  start_picker(app, std::string(ef2 ? k_export_ef2 : k_export_txt),
               {.kind = platform::DialogKind::save_file,
                .title = std::string(i18n::tr("Export")),
                .filters = {{filter, {extension}}},
                .start_folder = std::nullopt,
                .file_name = "downloads." + extension});
}

// The filters only help the user to choose. The extension is not looked at when the file is read,
// so an EF2 list picked through the other filter is still read as one.
void start_import_picker(App& app, bool ef2) {
  std::vector<platform::DialogFilter> filters;
  if (ef2)
    filters.push_back({"EF2", {"ef2"}});
  else
    filters.push_back({std::string(i18n::tr("Lists of addresses")), {"txt", "htm", "html", "csv"}});
  filters.push_back({std::string(i18n::tr("All files")), {"*"}});
  start_picker(app, std::string(k_import),
               {.kind = platform::DialogKind::open_file,
                .title = std::string(i18n::tr("Import")),
                .filters = filters,
                .start_folder = std::nullopt,
                .file_name = std::nullopt});
}

// Reads are applied last, so one started just above can be applied in the same call if it has
// already finished, and otherwise waits for a later call.
void take_list_answers(App& app) {
  if (auto path = take_picked_path(app, k_export_ef2))
    write_address_list(app, *path, true);
  if (auto path = take_picked_path(app, k_export_txt))
    write_address_list(app, *path, false);
  if (auto path = take_picked_path(app, k_import))
    import_address_list(app, *path);
  take_list_reads(app);
}

} // namespace tov::app
