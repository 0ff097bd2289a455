#include "crash/issue_link.hpp"

#include "base/form_urlencoded.hpp"

namespace tov::crash {
namespace {

std::string session_text(const Report& report, const char* key) {
  if (!report.context.session)
    return {};
  auto found = report.context.session->find(key);
  return found != report.context.session->end() && found->is_string() ? found->get<std::string>()
                                                                      : std::string();
}

} // namespace

std::string crash_issue_address(std::string_view repository_web, const Report& report,
                                std::string_view what) {
  std::string version = session_text(report, "version");
  if (auto commit = session_text(report, "commit"); !commit.empty())
    version += fmt::format(" ({})", commit);
  url::form_urlencoded::Pairs fields = {
      {"title", fmt::format("{}: {}", kind_name(report.kind), report.signature)},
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

std::string first_start_language(const std::vector<std::string>& preferred) {
  for (const auto& entry : preferred) {
    std::string code = entry.substr(0, entry.find_first_of("_.@"));
    if (code.empty() || code == "C" || code == "POSIX")
      continue;
    return code;
  }
  return "en";
}

} // namespace tov::crash
