// The issue form a user may choose to send a crash report with, and what a
// start says after a crash that left no report.

#include <gtest/gtest.h>

#include "base/form_urlencoded.hpp"
#include "base/version.hpp"
#include "crash/issue_link.hpp"
#include "support/temp_dir.hpp"

namespace tov::crash {
namespace {

Report report_with_text(std::string text) {
  Report report;
  report.kind = CrashKind::crash;
  report.signature = "crash in tov::engine";
  report.context.session = nlohmann::json{{"version", "0.5.2"},
                                          {"commit", "unknown"},
                                          {"os", "Linux"},
                                          {"os_version", "Debian 12"},
                                          {"install", "The .deb"}};
  report.text = std::move(text);
  return report;
}

std::string field(const std::string& address, const std::string& name) {
  for (const auto& [key, value] : url::form_urlencoded::parse(address.substr(address.find('?') + 1)))
    if (key == name)
      return value;
  return "(absent)";
}

TEST(IssueForm, CarriesTheFieldsAndTheWholeReportWhenItFits) {
  auto address =
      crash_issue_address("https://example.org/t/t", report_with_text("line one\nline two\n"), "saving");
  EXPECT_TRUE(address.starts_with(
      "https://example.org/t/t/issues/new?template=crash.yml&title=TOV+crashed%3A+crash+in"))
      << address;
  EXPECT_EQ(field(address, "version"), "0.5.2 (unknown)");
  EXPECT_EQ(field(address, "os-version"), "Debian 12");
  EXPECT_EQ(field(address, "install"), "The .deb");
  EXPECT_EQ(field(address, "kind"), "crash");
  EXPECT_EQ(field(address, "what"), "saving");
  EXPECT_EQ(field(address, "report"), "line one\nline two\n");
}

TEST(IssueForm, ALongReportIsCutByWholeLinesWithANote) {
  std::string text;
  for (int i = 0; i < 400; ++i)
    text += fmt::format("frame {:03} of a long stack\n", i);
  auto address = crash_issue_address("https://example.org/t/t", report_with_text(text), "");
  EXPECT_LE(address.size(), issue_address_limit);
  auto sent = field(address, "report");
  auto note = sent.find("\n\n(The report was cut to fit here.");
  ASSERT_NE(note, std::string::npos);
  EXPECT_TRUE(text.starts_with(sent.substr(0, note)));
  EXPECT_TRUE(sent.substr(0, note).ends_with(" stack\n"));
  EXPECT_GT(note, 1000u);
}

TEST(ProblemReport, TheBugFormCarriesTheFactsOfThisCopyFormEncoded) {
  auto address = problem_report_address(
      "https://example.org/t/t", "Debian GNU/Linux 12 (bookworm), kernel 6.1", "de", "Built from source");
  EXPECT_EQ(address,
            "https://example.org/t/t/issues/new?template=bug.yml&os=Linux&os-version=Debian+GNU%2FLinux+12+"
            "%28bookworm%29%2C+kernel+6.1&version=" +
                std::string(version::k_number) + "+%28" + std::string(version::k_commit) +
                "%29&language=de&install=Built+"
                "from+source");
}

TEST(NextStart, SaysWhatHappenedOnlyAfterAnUnreportedCrash) {
  EXPECT_FALSE(last_run_notice(std::nullopt));
  auto notice = last_run_notice("signal 11");
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->find("no crash report could be written"), std::string::npos);
}

TEST(NextStart, TellsOfTheNewestReportOnceAndOfANewerOneAgain) {
  test::TempDir folder;
  EXPECT_FALSE(take_untold_report(folder / "missing"));
  auto write_report = [&](const std::string& name, std::chrono::seconds age) {
    test::write_file(folder / name, "---- Tolvane crash report ----\nSignature: crash in tov::x\n");
    std::filesystem::last_write_time(folder / name, std::filesystem::file_time_type::clock::now() - age);
  };
  write_report("2026-01-01_10-00-00-crash.txt", std::chrono::seconds(60));
  write_report("2026-01-01_10-00-00-crash-2.txt", std::chrono::seconds(30)); // newer, sorts first
  test::write_file(folder / "2026-01-01_10-00-00-crash-2.dmp", "not a report");
  EXPECT_EQ(take_untold_report(folder.path()), folder / "2026-01-01_10-00-00-crash-2.txt");
  EXPECT_FALSE(take_untold_report(folder.path()));
  write_report("2026-01-01_10-05-00-exit.txt", std::chrono::seconds(0));
  EXPECT_EQ(take_untold_report(folder.path()), folder / "2026-01-01_10-05-00-exit.txt");
  EXPECT_FALSE(take_untold_report(folder.path()));
}

TEST(NextStart, TheNoticeSaysHowTheRunEndedWithTheSignatureAndWhereTheReportIs) {
  test::TempDir folder;
  const std::pair<const char*, const char*> cases[] = {
      {"2026-01-01_10-00-00-crash.txt", "Last time Tolvane closed because of an error (crash in tov::x)."},
      {"2026-01-01_10-00-00-panic-3.txt", "Last time Tolvane closed because of an error (crash in tov::x)."},
      {"2026-01-01_10-00-00-freeze.txt", "Last time Tolvane stopped responding (crash in tov::x)."},
      {"2026-01-01_10-00-00-exit.txt", "Last time Tolvane ended unexpectedly (crash in tov::x)."},
  };
  for (const auto& [name, start] : cases) {
    test::write_file(folder / name, "---- Tolvane crash report ----\nSignature: crash in tov::x\n");
    auto notice = report_notice(folder / name);
    EXPECT_TRUE(notice.starts_with(start)) << notice;
    EXPECT_TRUE(notice.ends_with((folder / name).string())) << notice;
  }
  // A report that cannot be read still names itself.
  EXPECT_EQ(report_notice(folder / "2026-01-01_10-00-00-exit-2.txt"),
            "Last time Tolvane ended unexpectedly. Nothing has been sent; the report is " +
                (folder / "2026-01-01_10-00-00-exit-2.txt").string());
}

TEST(NextStart, TheFirstStartTakesTheLanguageOfTheEnvironmentElseEnglish) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"de_DE.UTF-8"}, "de"}, {{"pt_BR", "en"}, "pt"}, {{"C", "fr"}, "fr"}, {{}, "en"}, {{"C.UTF-8"}, "en"}};
  for (const auto& [preferred, language] : cases)
    EXPECT_EQ(first_start_language(preferred), language);
}

} // namespace
} // namespace tov::crash
