// The main window's downloads list with 10,000 downloads, 100 of them
// running: the per-frame cost of the rows in view (nothing changed, and the
// running downloads moving), scrolling the whole list, sorting by each column
// and filtering by text, each in milliseconds of CPU; and, for comparison,
// what recomputing every row from scratch costs per frame; then, on a
// private X server with Mesa's software renderer, the CPU time of drawing the
// list (header, rows, scroll bars, input) in a native window's frame, and of
// the whole frame with its rendering.
//
// bench_list_view [downloads] [running]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/app.hpp"
#include "app/mainwin/list_view.hpp"
#include "app/mainwin/row_model.hpp"
#include "app/model/task.hpp"
#include "app/ui/theme.hpp"
#include "app/ui/viewport.hpp"
#include "support/xvfb.hpp"

namespace {

using namespace tov;

double cpu_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A task that only says it runs.
class RunningTask final : public model::Task {
public:
  RunningTask() : Task(model::TaskKind::engine_job) {}
  void stop() override {}
  void set_limit(model::SpeedLimit) override {}
  std::shared_ptr<const download::JobSnapshot> poll() override { return nullptr; }
};

std::vector<model::Item> make_items(std::size_t count, std::size_t running) {
  static const char* const k_names[] = {
      "ubuntu-24.04-desktop-amd64.iso",
      "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd.zip",
      "\u0645\u0644\u0641 \u0643\u0628\u064a\u0631 \u062c\u062f\u0627.mkv",
      "Report FINAL (3).pdf",
      "holiday photos 2025 - a rather long name that goes on and on and on.tar.gz",
      "song.mp3"};
  std::vector<model::Item> items(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto& item = items[i];
    item.id = i + 1;
    item.url = "https://downloads.example.com/files/" + std::to_string(i);
    item.file_name = std::string(k_names[i % 6]) + " " + std::to_string(i * 7919 % count);
    item.dest = "/home/user/Downloads/" + item.file_name;
    item.size =
        i % 11 == 0 ? std::optional<std::uint64_t>() : std::uint64_t{1000} * (i * 31 % 5000) << (i % 4 * 10);
    if (i % 97 == 0)
      item.size = std::uint64_t{1} << 62;
    item.status = static_cast<model::DownloadStatus>(i % 5 == 1 ? 2 : i % 5);
    item.downloaded = item.size ? *item.size / (1 + i % 4) : i;
    item.description = i % 2 ? "from the nightly build" : "";
    item.added = "Mar 05 14:03:09 2026";
    if (i % 3 == 0)
      item.last_try = "Apr 1" + std::to_string(i % 10) + " 09:00:00 2026";
    if (i % 50 == 0)
      item.torrent.emplace();
  }
  for (std::size_t i = 0; i < running && i < count; ++i) {
    auto& item = items[i * (count / std::max<std::size_t>(running, 1))];
    item.status = model::DownloadStatus::downloading;
    item.runtime.task = std::make_shared<RunningTask>();
    item.runtime.speed = 1000.0 * static_cast<double>(i + 1);
  }
  return items;
}

list::ViewQuery visible_query() {
  list::ViewQuery query;
  query.visible.fill(true);
  return query;
}

// One frame of the list: the model brought up to date, the visible page composed.
void frame(list::RowModel& model, const list::ListSource& source, const list::ViewQuery& query,
           std::size_t first, std::size_t page) {
  model.refresh(source, query);
  model.prepare(first, page);
}

// The running downloads move on, as a progress poll makes them.
void progress(std::vector<model::Item>& items, int step) {
  for (auto& item : items)
    if (item.runtime.task) {
      item.downloaded += 4096;
      item.runtime.speed = 1000.0 + static_cast<double>((item.id * 13 + step * 7) % 5000);
    }
}

// The list drawn in a native window as the main window draws it: the CPU time
// of the list's own call, and of the whole frame (toolkit and rendering).
void drawn_frames(std::vector<model::Item> items, std::vector<model::Queue> queues) {
  tov::test::Xvfb xvfb;
  if (!xvfb.display()) {
    std::printf("drawn list: Xvfb did not start\n");
    return;
  }
  ::setenv("DISPLAY", xvfb.display()->c_str(), 1);
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  auto viewport = viewport::Viewport::create();
  if (!viewport) {
    std::printf("drawn list: no display\n");
    return;
  }
  viewport::WindowSpec spec;
  spec.title = "bench list";
  spec.width = 930;
  spec.height = 600;
  auto window = (*viewport)->open(std::move(spec));
  if (!window)
    return;
  theme::setup_context(*(*window)->context());
  auto app = app::app_new(app::AppStart{});
  app->items = std::move(items);
  app->queues = std::move(queues);
  main_window::ListViewState state;
  double list_cpu = 0;
  const winui::Rect area{0, 0, 930, 600};
  auto draw = [&](viewport::NativeWindow&) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    const double at = cpu_ms();
    (void)main_window::draw_list_view(*app, state, area);
    list_cpu += cpu_ms() - at;
    ImGui::End();
  };
  auto run = [&](int frames, const std::function<void(int)>& between) {
    list_cpu = 0;
    const double start = cpu_ms();
    for (int i = 0; i < frames; ++i) {
      between(i);
      (*viewport)->poll();
      (*viewport)->frame(**window, draw);
      (*viewport)->present(**window);
    }
    return std::pair{list_cpu / frames, (cpu_ms() - start) / frames};
  };
  (void)run(20, [](int) {}); // the first frames build the model and warm the caches
  constexpr int k_frames = 200;
  auto [list_ms, frame_ms] = run(k_frames, [](int) {});
  std::printf("drawn list frame, nothing changed: %.3f ms CPU in the list, %.3f ms the whole frame\n",
              list_ms, frame_ms);
  std::tie(list_ms, frame_ms) = run(k_frames, [&](int i) { progress(app->items, i); });
  std::printf("drawn list frame, running downloads move: %.3f ms CPU in the list, %.3f ms the whole frame\n",
              list_ms, frame_ms);
  std::tie(list_ms, frame_ms) =
      run(k_frames, [&](int) { state.current().columns.vertical_offset += 3 * 20; });
  std::printf(
      "drawn list frame, scrolling 3 rows a frame: %.3f ms CPU in the list, %.3f ms the whole frame\n",
      list_ms, frame_ms);
  app::app_teardown(std::move(app), std::chrono::milliseconds(100));
}

} // namespace

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10'000;
  const std::size_t running = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100;
  constexpr std::size_t k_page = 32; // rows on screen
  auto items = make_items(count, running);
  std::vector<model::Queue> queues{model::queue_new("Main download queue", false),
                                   model::queue_new("Synchronization queue", true)};
  for (std::size_t i = 0; i < count; i += 3)
    queues[0].items.push_back(i + 1);
  list::ListSource source{items, queues};
  std::printf("downloads: %zu, running: %zu, rows on screen: %zu (targets: frame < 2 ms, others < 16 ms)\n",
              count, running, k_page);

  list::RowModel model;
  auto query = visible_query();
  double start = cpu_ms();
  frame(model, source, query, 0, k_page);
  std::printf("first frame (build): %.2f ms\n", cpu_ms() - start);

  constexpr int k_frames = 200;
  start = cpu_ms();
  for (int i = 0; i < k_frames; ++i)
    frame(model, source, query, 0, k_page);
  std::printf("frame, nothing changed: %.3f ms\n", (cpu_ms() - start) / k_frames);

  for (auto column : {std::uint64_t{0}, std::uint64_t{5}}) {
    query.sort_column = column;
    query.direction = list::SortDirection::descending;
    frame(model, source, query, 0, k_page);
    double worst = 0;
    start = cpu_ms();
    for (int i = 0; i < k_frames; ++i) {
      progress(items, i);
      double at = cpu_ms();
      frame(model, source, query, 0, k_page);
      worst = std::max(worst, cpu_ms() - at);
    }
    std::printf("frame, %zu running move, sorted by %s: %.3f ms (worst %.3f ms)\n", running,
                std::string(list::k_columns[column].title).c_str(), (cpu_ms() - start) / k_frames, worst);
  }

  query = visible_query();
  frame(model, source, query, 0, k_page);
  start = cpu_ms();
  double worst = 0;
  for (std::size_t first = 0; first < model.size(); first += 3) { // three rows a wheel step
    double at = cpu_ms();
    frame(model, source, query, first, k_page);
    worst = std::max(worst, cpu_ms() - at);
  }
  std::printf("scroll the whole list (3 rows a frame): %.2f ms in all, worst frame %.3f ms\n",
              cpu_ms() - start, worst);

  for (std::uint64_t column = 0; column < list::k_column_count; ++column)
    for (auto direction : {list::SortDirection::ascending, list::SortDirection::descending}) {
      query.sort_column = column;
      query.direction = direction;
      start = cpu_ms();
      frame(model, source, query, 0, k_page);
      std::printf("sort by %-14s %s: %.2f ms\n", std::string(list::k_columns[column].title).c_str(),
                  direction == list::SortDirection::ascending ? "up  " : "down", cpu_ms() - start);
    }

  query = visible_query();
  query.workspace = true;
  for (const char* text : {"r", "report", "\u05e9\u05dc\u05d5\u05dd", "no such name"}) {
    query.search = text;
    start = cpu_ms();
    frame(model, source, query, 0, k_page);
    std::printf("search \"%s\": %.2f ms, %zu rows\n", text, cpu_ms() - start, model.size());
  }
  query = visible_query();
  for (const char* text : {"iso", "Report", "9"}) {
    query.filters[0] = list::TextFilter{text};
    start = cpu_ms();
    frame(model, source, query, 0, k_page);
    std::printf("File Name filter \"%s\": %.2f ms, %zu rows\n", text, cpu_ms() - start, model.size());
  }
  query.filters = list::no_filters();
  query.filters[3] = list::ChoicesFilter{{"Downloading", "Error"}};
  start = cpu_ms();
  frame(model, source, query, 0, k_page);
  std::printf("Status filter (two values): %.2f ms, %zu rows\n", cpu_ms() - start, model.size());

  // A download added (as from the console) while the list is sorted.
  query = visible_query();
  query.sort_column = 0;
  query.direction = list::SortDirection::ascending;
  frame(model, source, query, 0, k_page);
  items.reserve(items.size() + 1);
  auto added = items.back();
  added.id = count + 1;
  added.file_name = "added from the console.zip";
  added.runtime = {};
  items.push_back(std::move(added));
  source = {items, queues};
  start = cpu_ms();
  frame(model, source, query, 0, k_page);
  std::printf("frame after one add, sorted by File Name: %.3f ms\n", cpu_ms() - start);
  items.pop_back();
  source = {items, queues};

  // What every frame would cost if the rows were made from scratch.
  query = visible_query();
  query.sort_column = 5;
  query.direction = list::SortDirection::descending;
  auto language = model::UiLanguage::current();
  constexpr int k_full = 5;
  start = cpu_ms();
  for (int i = 0; i < k_full; ++i) {
    auto rows = list::view_rows(source, query, &language);
    if (rows.ids.size() != count)
      std::printf("unexpected row count %zu\n", rows.ids.size());
  }
  std::printf("for comparison, every row from scratch: %.2f ms a frame\n", (cpu_ms() - start) / k_full);
  const auto& counters = model.counters();
  std::printf("model: %llu rebuilds, %llu reorders, %llu downloads re-evaluated, %llu rows composed\n",
              static_cast<unsigned long long>(counters.rebuilds),
              static_cast<unsigned long long>(counters.reorders),
              static_cast<unsigned long long>(counters.changed),
              static_cast<unsigned long long>(counters.rows_composed));
  drawn_frames(std::move(items), std::move(queues));
  return 0;
}
