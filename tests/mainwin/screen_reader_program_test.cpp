// The real program's downloads list as a screen reader reads it: `tolvane`
// on a private X server and a private session bus whose accessibility bus
// (a stand-in for the desktop's launcher) is that bus itself. With a
// thousand downloads the list shows a screen reader 300 consecutive rows
// around the rows on screen, not only the drawn ones, and the window
// follows the page when the keyboard takes the list to its end.
#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mainwin/main_window_program.hpp"
#include "support/command_output.hpp"
#include "support/private_bus.hpp"
#include "support/stand_in_a11y_bus.hpp"

namespace {

using namespace std::chrono_literals;

std::vector<std::string> paths_in(const std::string& reply) {
  std::vector<std::string> out;
  const std::regex path(R"('(/org/a11y/atspi/accessible/[^']+)')");
  for (auto it = std::sregex_iterator(reply.begin(), reply.end(), path); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1].str());
  return out;
}

class ScreenReaderProgram : public tov::test::MainWindowProgram {
protected:
  void SetUp() override {
    MainWindowProgram::SetUp();
    if (IsSkipped())
      return;
    ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start (scripts/setup installs dbus)";
    a11y_.emplace(bus_.address());
    ASSERT_TRUE(a11y_->owned());
  }

  // What the program answers on the bus, as gdbus prints it.
  std::string call(const std::string& path, const std::string& method, const std::string& args = "") const {
    return tov::test::output_of(
        fmt::format("gdbus call --address '{}' --dest {} --object-path {} --method {} {} 2>&1",
                    bus_.address(), name_, path, method, args));
  }
  std::string property(const std::string& path, const std::string& name) const {
    return call(path, "org.freedesktop.DBus.Properties.Get", "org.a11y.atspi.Accessible " + name);
  }
  // The main window's node named "Downloads" (the list), or empty.
  std::string downloads_list() const {
    for (const std::string& window :
         paths_in(call("/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible.GetChildren")))
      for (const std::string& node : paths_in(call(window, "org.a11y.atspi.Accessible.GetChildren")))
        if (property(node, "Name").find("'Downloads'") != std::string::npos)
          return node;
    return {};
  }
  // The names of the list's rows that have nodes, in order.
  std::vector<std::string> row_names(const std::string& list) const {
    std::vector<std::string> names;
    for (const std::string& row : paths_in(call(list, "org.a11y.atspi.Accessible.GetChildren")))
      names.push_back(property(row, "Name"));
    return names;
  }

  tov::test::PrivateBus bus_{std::string(TOV_TEST_FIXTURES) + "/access/session-bus.conf"};
  std::optional<tov::test::StandInA11yBus> a11y_;
  std::string name_; // the program's name on the bus
};

TEST_F(ScreenReaderProgram, AThousandDownloadsShowThreeHundredRowsAroundThePage) {
  tov::store::ListFile list = fixture_list({"", "classic", false, false});
  list.items.clear();
  for (std::uint64_t id = 1; id <= 1000; ++id)
    list.items.push_back(tov::test::fixture_item(id, fmt::format("file-{:04}.bin", id),
                                                 tov::model::DownloadStatus::complete, 2000, 2000));
  list.next_id = 1001;
  // With a session bus the close button would keep the program running.
  list.settings.close_to_tray = false;
  write_list(list);
  auto program = start({{"DBUS_SESSION_BUS_ADDRESS", bus_.address()}});
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  const std::string said = "the windows are shown to screen readers as ";
  ASSERT_TRUE(tov::test::wait_until([&] { return log().find(said) != std::string::npos; }, 30s)) << log();
  {
    const std::string text = log();
    const std::size_t at = text.find(said) + said.size();
    name_ = text.substr(at, text.find('\n', at) - at);
  }

  std::string downloads;
  ASSERT_TRUE(tov::test::wait_until([&] { return !(downloads = downloads_list()).empty(); }, 30s))
      << call("/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible.GetChildren");
  // The list counts all its rows; 300 of them, from the first, have nodes.
  std::vector<std::string> rows;
  EXPECT_TRUE(tov::test::wait_until([&] { return (rows = row_names(downloads)).size() == 300; }, 30s))
      << rows.size() << " rows with nodes";
  ASSERT_FALSE(rows.empty());
  EXPECT_NE(rows.front().find("file-0001.bin"), std::string::npos) << rows.front();
  EXPECT_NE(rows.back().find("file-0300.bin"), std::string::npos) << rows.back();
  keep(settled(*id), "screen_reader_list_top");

  // The keyboard takes the list to its last row: the window moves with the
  // page, ending at the last row.
  click(*id, 500, 320);
  keys(*id, "End");
  EXPECT_TRUE(tov::test::wait_until(
      [&] {
        rows = row_names(downloads);
        return rows.size() == 300 && rows.back().find("file-1000.bin") != std::string::npos;
      },
      30s))
      << rows.size() << " rows; the last " << (rows.empty() ? "" : rows.back());
  ASSERT_FALSE(rows.empty());
  EXPECT_NE(rows.front().find("file-0701.bin"), std::string::npos) << rows.front();
  keep(settled(*id), "screen_reader_list_end");
  close(program, *id);
}

} // namespace
