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

#include "app/core/app/app.hpp"
#include "app/host/viewport.hpp"
#include "app/host/window_theme.hpp"
#include "app/mainwin/list_view.hpp"
#include "app/mainwin/row_model.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/keys.hpp"
#include "list_items.hpp"
#include "support/xvfb.hpp"

namespace {

using namespace tov;

double clock_ms(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}
double cpu_ms() {
  return clock_ms(CLOCK_PROCESS_CPUTIME_ID);
}
double thread_ms() {
  return clock_ms(CLOCK_THREAD_CPUTIME_ID);
}

using bench::make_items;
using bench::progress;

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
  auto viewport = viewport::Viewport::create(winui::setup_new_context);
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
  auto app = app::app_new(app::AppStart{}).value();
  app->items = std::move(items);
  app->queues = std::move(queues);
  main_window::ListViewState state;
  double list_cpu = 0;
  const winui::Rect area{0, 0, 930, 600};
  auto draw = [&](viewport::NativeWindow&) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    const double at = thread_ms();
    (void)main_window::draw_list_view(*app, state, area);
    list_cpu += thread_ms() - at;
    ImGui::End();
  };
  // Per frame: the list's own call, the UI step (the toolkit's frame with
  // the list in it), the hand-over to OpenGL, the swap, all on this thread;
  // and the process's CPU, which holds Mesa's rasterising threads too.
  struct Figures {
    double list = 0, ui = 0, render = 0, present = 0, thread = 0, process = 0;
  };
  auto run = [&](int frames, const std::function<void(int)>& between) {
    Figures sum;
    list_cpu = 0;
    const double start = cpu_ms();
    const double thread_start = thread_ms();
    for (int i = 0; i < frames; ++i) {
      between(i);
      (*viewport)->poll();
      (*viewport)->frame(**window, draw);
      sum.ui += (*window)->last_cpu.ui_ms;
      sum.render += (*window)->last_cpu.render_ms;
      const double at = thread_ms();
      (*viewport)->present(**window);
      sum.present += thread_ms() - at;
    }
    sum.thread = thread_ms() - thread_start;
    sum.process = cpu_ms() - start;
    sum.list = list_cpu;
    for (double* figure : {&sum.list, &sum.ui, &sum.render, &sum.present, &sum.thread, &sum.process})
      *figure /= frames;
    return sum;
  };
  const auto print = [](const char* what, const Figures& f) {
    std::printf("drawn list frame, %s: %.3f ms CPU in the list, %.3f ms the UI step, %.3f ms handing "
                "it to OpenGL, %.3f ms the swap; %.3f ms the main thread, %.3f ms the process "
                "(llvmpipe)\n",
                what, f.list, f.ui, f.render, f.present, f.thread, f.process);
  };
  (void)run(20, [](int) {}); // the first frames build the model and warm the caches
  constexpr int k_frames = 200;
  print("nothing changed", run(k_frames, [](int) {}));
  print("running downloads move", run(k_frames, [&](int i) { progress(app->items, i); }));
  print("scrolling 3 rows a frame",
        run(k_frames, [&](int) { state.current().columns.vertical_offset += 3 * 20; }));
  app::app_teardown(std::move(app), std::chrono::milliseconds(100));
}

} // namespace

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10'000;
  const std::size_t running = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100;
  constexpr std::size_t k_page = 32; // rows on screen
  auto items = make_items(count, running);
  auto queues = bench::make_queues(count);
  // With the list's change count, as the App hands it: the runs below move
  // only running downloads, which the count leaves out.
  std::uint64_t changes = 0;
  list::ListSource source{items, queues, changes};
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
  source = {items, queues, ++changes};
  start = cpu_ms();
  frame(model, source, query, 0, k_page);
  std::printf("frame after one add, sorted by File Name: %.3f ms\n", cpu_ms() - start);
  items.pop_back();
  source = {items, queues, ++changes};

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
