// One address added twice while "small.txt" and "small (1).txt" are already
// in the folder: the two downloads are named "small (2).txt" and
// "small (3).txt", however their starts meet (added at once, queued and
// started together, the second while the first runs), and never carry a
// second number on a name the first search numbered ("small (2) (1).txt").
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/requests/requests.hpp"
#include "app/model/category_folder.hpp"
#include "ipc/envelope.hpp"
#include "served_app_support.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

// The helpers are public, and step_until is made so, because the lambdas in the test's table are
// not members and reach them through a reference to the fixture.
class SameAddressNames : public test::ServedAppTest {
public:
  using test::ServedAppTest::step_until;
  // Takes the last item in the list as the one just added. An empty list gives 0, which the test
  // rejects as an identifier.
  std::uint64_t add(App& app, bool later) {
    ipc::Envelope e;
    e.url = url("/small.txt");
    e.later = later;
    const std::string answer = answer_request(app, e);
    EXPECT_EQ(answer.find("\"error\""), std::string::npos) << answer;
    return app.items.empty() ? 0 : app.items.back().id;
  }
  // Both identifiers travel in one request, so the two starts are handled together.
  void start(App& app, std::vector<std::uint64_t> ids) {
    ipc::Envelope e;
    e.action = "start";
    e.ids = std::move(ids);
    const std::string answer = answer_request(app, e);
    EXPECT_EQ(answer.find("\"error\""), std::string::npos) << answer;
  }
  // Sorted, because which download gets which number is left open; what matters is the pair of
  // names. Both identifiers must be in the list, as the results of find are dereferenced.
  std::vector<std::string> names(const App& app, std::uint64_t a, std::uint64_t b) {
    std::vector<std::string> seen{app.find(a)->file_name, app.find(b)->file_name};
    std::ranges::sort(seen);
    return seen;
  }
};

// With "small.txt" and "small (1).txt" on disk the first free number is 2. The second download
// then has to count "small (2).txt" as taken and move on to 3, whether that name belongs to a
// running download or to a finished one.
TEST_F(SameAddressNames, TheSecondTakesTheNextNumber) {
  struct Meeting {
    const char* name;
    std::function<std::pair<std::uint64_t, std::uint64_t>(SameAddressNames&, App&)> add_both;
  };
  const Meeting meetings[] = {
      {"added at once",
       [](SameAddressNames& t, App& app) {
         const std::uint64_t a = t.add(app, false);
         return std::pair{a, t.add(app, false)};
       }},
      {"queued, then started together",
       [](SameAddressNames& t, App& app) {
         const std::uint64_t a = t.add(app, true);
         const std::uint64_t b = t.add(app, true);
         t.start(app, {a, b});
         return std::pair{a, b};
       }},
      {"the second once the first is done",
       [](SameAddressNames& t, App& app) {
         const std::uint64_t a = t.add(app, false);
         // Waits until the first run has ended, so the second search meets its finished file and
         // not a download in progress.
         EXPECT_TRUE(t.step_until(app, [&] { return app.find(a)->runtime.task == nullptr; }));
         return std::pair{a, t.add(app, false)};
       }},
  };
  // The served text differs from the "older" written into the folder below, so the content shows
  // which files were really downloaded.
  serve("small.txt", "small\n");
  for (const Meeting& meeting : meetings) {
    SCOPED_TRACE(meeting.name);
    auto app = make_running();
    app->settings.automation_api = true;
    app->settings.show_start_dialog = false;
    app->settings.duplicate_action = 1; // add the duplicate under a numbered name
    const fs::path folder = model::category_folder(model::Category{model::CategoryKind::general},
                                                   app->downloads_dir, app->settings.category_dirs);
    // Files left by the previous meeting would shift the numbers: with (2) and (3) still there,
    // the next pair would become (4) and (5).
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The unnamed stream closes at the end of its statement, so the file is complete before any
    // download looks for a free name.
    std::ofstream(folder / "small.txt") << "older";
    std::ofstream(folder / "small (1).txt") << "older";

    const auto [a, b] = meeting.add_both(*this, *app);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    const std::vector<std::string> wanted{"small (2).txt", "small (3).txt"};
    // Checked before waiting for both to finish, as the names have to be settled at the start and
    // must still be the same at the end.
    EXPECT_EQ(names(*app, a, b), wanted) << "as the list shows them while they start";
    ASSERT_TRUE(step_until(*app, [&] { return !app->find(a)->runtime.task && !app->find(b)->runtime.task; }));
    EXPECT_EQ(names(*app, a, b), wanted) << "once done";
    for (const std::string& name : wanted) {
      std::ifstream file(folder / name);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "small\n") << name;
    }
    EXPECT_FALSE(fs::exists(folder / "small (2) (1).txt"));
    app_teardown(std::move(app));
  }
}

} // namespace
} // namespace tov::app
