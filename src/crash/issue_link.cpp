/*
 * Builds the prefilled issue addresses and the sentences a start shows about an earlier crash.
 * crash_issue_address joins the title, session facts and report text into one encoded query and
 * shortens the text when the address grows too long. On a later start take_untold_report picks a
 * report file, recording its pick on disk, and report_notice words it; last_run_notice covers a
 * crash that left only a note.
 */
#include "crash/issue_link.hpp"

#include <fstream>

#include "base/form_urlencoded.hpp"
#include "base/version.hpp"

namespace tov::crash {
namespace {

// An absent session, an absent key and a value that is not a text all give an empty string, so the
// form gets an empty field rather than an error.
std::string session_text(const Report& report, const char* key) {
  if (!report.context.session)
    return {};
  auto found = report.context.session->find(key);
  return found != report.context.session->end() && found->is_string() ? found->get<std::string>()
                                                                      : std::string();
}

} // namespace

std::string problem_report_address(std::string_view repository_web, std::string_view os_version,
                                   std::string_view language, std::string_view install) {
  url::form_urlencoded::Pairs fields = {
      {"os", "Linux"},
      {"os-version", std::string(os_version)},
      {"version", fmt::format("{} ({})", version::k_number, version::k_commit)},
      {"language", std::string(language)},
      {"install", std::string(install)},
  };
  return fmt::format("{}/issues/new?template=bug.yml&{}", repository_web,
                     url::form_urlencoded::serialize(fields));
}

std::string issue_title(const Report& report) {
  std::string_view kind = "TOV crashed";
  switch (report.kind) {
  case CrashKind::panic:
    kind = "TOV hit an internal error and closed";
    break;
  case CrashKind::freeze:
    kind = report.context.recovered ? "The window stopped responding (it recovered)"
                                    : "The window stopped responding";
    break;
  case CrashKind::exit:
    kind = "TOV closed unexpectedly";
    break;
  case CrashKind::crash:
    break;
  }
  return fmt::format("{}: {}", kind, report.signature);
}

std::string crash_issue_address(std::string_view repository_web, const Report& report,
                                std::string_view what) {
  std::string version = session_text(report, "version");
  if (auto commit = session_text(report, "commit"); !commit.empty())
    version += fmt::format(" ({})", commit);
  url::form_urlencoded::Pairs fields = {
      {"title", issue_title(report)},
      {"version", version},
      {"os", session_text(report, "os")},
      {"os-version", session_text(report, "os_version")},
      {"install", session_text(report, "install")},
      {"kind", std::string(kind_name(report.kind))},
      {"signature", report.signature},
      {"what", std::string(what)},
  };
  std::string address = fmt::format("{}/issues/new?template=crash.yml&{}", repository_web,
                                    url::form_urlencoded::serialize(fields));
  // Lengths are measured on the encoded address, because encoding makes text longer: a line break,
  // one byte in the report, takes three as %0A.
  auto with_report = [&](const std::string& text) {
    return address + "&" + url::form_urlencoded::serialize({{"report", text}});
  };
  std::string whole = with_report(report.text);
  if (whole.size() <= issue_address_limit)
    return whole;
  const std::string note = "\n\n(The report was cut to fit here. The whole of it is in the .txt file in the "
                           "folder that just opened: please drag it into this box.)\n";
  std::string kept;
  std::size_t at = 0;
  // Lines are added as long as the kept text and the note fit together, so the note needs no
  // further cut afterwards. When even the first line is too long, kept stays empty and the note
  // goes alone.
  while (at < report.text.size()) {
    std::size_t end = report.text.find('\n', at);
    end = end == std::string::npos ? report.text.size() : end + 1;
    std::string longer = kept + report.text.substr(at, end - at);
    if (with_report(longer + note).size() > issue_address_limit)
      break;
    kept = std::move(longer);
    at = end;
  }
  return with_report(kept + note);
}

std::optional<std::string> last_run_notice(const std::optional<std::string>& note) {
  if (!note)
    return std::nullopt;
  return std::string("Tolvane closed because of an error last time, and no crash report could be written "
                     "(its crash monitor did not answer).");
}

std::optional<std::filesystem::path> take_untold_report(const std::filesystem::path& folder) {
  std::error_code ec;
  std::optional<std::filesystem::path> newest;
  std::filesystem::file_time_type newest_time{};
  // With ec given, a folder that cannot be opened makes the loop empty, and the result none,
  // instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() != ".txt" || !entry.is_regular_file(ec))
      continue;
    auto time = entry.last_write_time(ec);
    // A file whose time cannot be read is passed over; of two equal times the one met first stays.
    if (!ec && (!newest || time > newest_time)) {
      newest = entry.path();
      newest_time = time;
    }
  }
  if (!newest)
    return std::nullopt;
  auto told_file = folder / "told";
  std::string told;
  // If the file does not exist yet, told stays empty and matches no report's name. It has no .txt
  // extension, so the loop above does not take it for a report.
  std::getline(std::ifstream(told_file), told);
  if (told == newest->filename().string())
    return std::nullopt;
  std::ofstream(told_file, std::ios::trunc) << newest->filename().string() << "\n";
  return newest;
}

std::string report_notice(const std::filesystem::path& report) {
  // The name is "{date}_{time}-{kind}" with "-N" after a second report of
  // the same second.
  std::string stem = report.stem().string();
  // The first 20 characters are the date, the time and their separators. If "freeze-2" follows
  // them, the next line keeps "freeze"; a shorter name gives an empty kind and so the general
  // wording.
  std::string_view kind = stem.size() > 20 ? std::string_view(stem).substr(20) : std::string_view{};
  kind = kind.substr(0, kind.find('-'));
  std::string_view what = kind == "exit"     ? "ended unexpectedly"
                          : kind == "freeze" ? "stopped responding"
                                             : "closed because of an error";
  std::string signature;
  std::ifstream in(report);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("Signature: ")) {
      signature = line.substr(11);
      break;
    }
  // An unreadable report, or one without a signature line, leaves signature empty, and the
  // brackets go with it.
  return fmt::format("Last time Tolvane {}{}. Nothing has been sent; the report is {}", what,
                     signature.empty() ? "" : fmt::format(" ({})", signature), report.string());
}

std::string first_start_language(const std::vector<std::string>& preferred) {
  for (const auto& entry : preferred) {
    // "C.UTF-8" is cut to "C" and skipped like an empty entry, while "sr@latin" gives "sr".
    std::string code = entry.substr(0, entry.find_first_of("_.@"));
    if (code.empty() || code == "C" || code == "POSIX")
      continue;
    return code;
  }
  return "en";
}

} // namespace tov::crash
