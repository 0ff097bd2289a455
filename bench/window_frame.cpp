// Figures of the native windows, on a private X server with Mesa's software
// renderer: the CPU time of one frame with three windows open (the main
// window showing the downloads list, and two dialogs, each window with its
// own context), and how often the idle program's UI thread wakes.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <time.h>

#include <fmt/format.h>

#include "app/core/app/app.hpp"
#include "app/core/app/asks.hpp"
#include "app/core/app/commands.hpp"
#include "app/host/viewport.hpp"
#include "app/host/window_theme.hpp"
#include "app/mainwin/list_view.hpp"
#include "app/shell/frame_step.hpp"
#include "app/store/list_file.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/meter.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "list_items.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb.hpp"

namespace {

using namespace std::chrono_literals;

double clock_ms(clockid_t clock) {
  timespec t{};
  ::clock_gettime(clock, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
double process_ms() {
  return clock_ms(CLOCK_PROCESS_CPUTIME_ID);
}
double thread_ms() {
  return clock_ms(CLOCK_THREAD_CPUTIME_ID);
}

// Voluntary context switches of a process's main thread: each is one wait
// that ended, so their rate is the idle program's wake rate.
long wakes_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("voluntary_ctxt_switches:"))
      return std::stol(line.substr(line.find(':') + 1));
  return -1;
}

// What a dialog draws: captions, text boxes, check boxes, a progress meter
// and a row of buttons, in the dialog font.
void dialog_body(int which, std::string& address, std::string& folder, bool& start_now, bool& remember) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin("dialog", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto text = tov::winui::colour(tov::theme::Role::text);
  if (which == 0) {
    tov::winui::caption(painter, 12, 16, "&Address:", text);
    tov::winui::text_field({80, 10, 400, 31}, address, true, false);
    tov::winui::caption(painter, 12, 46, "Save &to:", text);
    tov::winui::text_field({80, 40, 400, 61}, folder, true, false);
    tov::winui::check_box(12, 74, start_now, "&Start downloading at once", true);
    tov::winui::check_box(12, 96, remember, "&Remember this folder for the category", true);
  } else {
    static const char* const k_lines[] = {"File name:",     "ubuntu-24.04-desktop-amd64.iso",
                                          "Status:",        "Downloading",
                                          "Size:",          "5.7 GB",
                                          "Downloaded:",    "2.1 GB (36.8 %)",
                                          "Transfer rate:", "4.2 MB/s",
                                          "Time left:",     "14 min 32 s"};
    for (int i = 0; i < 12; i += 2) {
      const float y = 14 + float(i / 2) * 18;
      tov::winui::caption(painter, 12, y, k_lines[i], text);
      tov::winui::paint_text(painter, tov::winui::dialog_font(), 110, y, k_lines[i + 1], text);
    }
    tov::winui::meter(painter, {12, 124, 400, 140}, 0.368F);
  }
  tov::winui::push_button({240, 150, 315, 173}, "OK", tov::winui::ButtonKind::default_, true);
  tov::winui::push_button({325, 150, 400, 173}, "Cancel", tov::winui::ButtonKind::normal, false);
  ImGui::End();
}

// One frame of the program's three windows: the main window with the
// downloads list (10,000 downloads, 100 running, only the rows in view laid
// out) and two dialogs. Printed per frame: the UI step (the toolkit's frames
// with our drawing, up to the draw lists), the hand-over to OpenGL and the
// swaps, each as CPU of this (the UI) thread, and the process's CPU, which
// holds Mesa's llvmpipe threads rasterising what a GPU would.
void frame_cost() {
  auto viewport = tov::viewport::Viewport::create(tov::winui::setup_new_context);
  if (!viewport) {
    std::printf("no display: %s\n", std::string(tov::viewport::error_text(viewport.error())).c_str());
    return;
  }
  tov::viewport::WindowSpec main_spec;
  main_spec.title = "bench main";
  main_spec.width = 930;
  main_spec.height = 600;
  auto main = (*viewport)->open(std::move(main_spec));
  std::array<tov::viewport::NativeWindow*, 2> dialogs{};
  for (auto*& dialog : dialogs) {
    tov::viewport::WindowSpec spec;
    spec.title = "bench dialog";
    spec.width = 420;
    spec.height = 185;
    spec.role = tov::viewport::WindowRole::dialog;
    spec.owner = main ? *main : nullptr;
    auto made = (*viewport)->open(std::move(spec));
    if (!made)
      return;
    dialog = *made;
  }
  if (!main)
    return;
  for (auto* window : {*main, dialogs[0], dialogs[1]})
    tov::theme::setup_context(*window->context());

  constexpr std::size_t k_downloads = 10'000;
  auto app = tov::app::app_new(tov::app::AppStart{}).value();
  app->items = tov::bench::make_items(k_downloads, 100);
  app->queues = tov::bench::make_queues(k_downloads);
  tov::main_window::ListViewState list;
  double list_ms = 0;
  auto draw_main = [&](tov::viewport::NativeWindow&) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    const double at = thread_ms();
    (void)tov::main_window::draw_list_view(*app, list, {0, 0, 930, 600});
    list_ms += thread_ms() - at;
    ImGui::End();
  };
  std::string address = "https://downloads.example.com/files/ubuntu-24.04-desktop-amd64.iso";
  std::string folder = "/home/user/Downloads";
  bool start_now = true, remember = false;
  auto draw_dialog = [&](int which) {
    return [&, which](tov::viewport::NativeWindow&) {
      dialog_body(which, address, folder, start_now, remember);
    };
  };
  const std::function<void(tov::viewport::NativeWindow&)> draws[] = {draw_main, draw_dialog(0),
                                                                     draw_dialog(1)};
  const std::array<tov::viewport::NativeWindow*, 3> windows{*main, dialogs[0], dialogs[1]};

  struct Figures {
    double list = 0, ui = 0, render = 0, present = 0, thread = 0, process = 0, wall = 0;
    double main_ui = 0, main_render = 0; // the main window's share
  };
  auto run = [&](int frames, const std::function<void(int)>& between) {
    Figures sum;
    list_ms = 0;
    const double process_start = process_ms();
    const double thread_start = thread_ms();
    const auto wall_start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
      between(i);
      (*viewport)->poll();
      for (std::size_t w = 0; w < windows.size(); ++w) {
        (*viewport)->frame(*windows[w], draws[w]);
        sum.ui += windows[w]->last_cpu.ui_ms;
        sum.render += windows[w]->last_cpu.render_ms;
        if (w == 0) {
          sum.main_ui += windows[w]->last_cpu.ui_ms;
          sum.main_render += windows[w]->last_cpu.render_ms;
        }
        const double at = thread_ms();
        (*viewport)->present(*windows[w]);
        sum.present += thread_ms() - at;
      }
    }
    sum.thread = thread_ms() - thread_start;
    sum.process = process_ms() - process_start;
    sum.wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_start).count();
    sum.list = list_ms;
    for (double* figure : {&sum.list, &sum.ui, &sum.render, &sum.present, &sum.thread, &sum.process,
                           &sum.wall, &sum.main_ui, &sum.main_render})
      *figure /= frames;
    return sum;
  };
  const auto print = [](const char* what, const Figures& f) {
    std::printf(
        "three-window frame (list + two dialogs), %s:\n"
        "  UI step %.3f ms CPU (of it the list %.3f ms), handing it to OpenGL %.3f ms, swaps %.3f ms\n"
        "  UI thread %.3f ms CPU, process %.3f ms CPU (with llvmpipe's threads), %.3f ms wall\n",
        what, f.ui, f.list, f.render, f.present, f.thread, f.process, f.wall);
  };
  (void)run(20, [](int) {}); // the first frames build the rows and warm the caches
  for (std::size_t w = 0; w < windows.size(); ++w) {
    (*viewport)->frame(*windows[w], draws[w]);
    const ImDrawData& data = *ImGui::GetDrawData();
    int commands = 0;
    for (int n = 0; n < data.CmdListsCount; ++n)
      commands += data.CmdLists[n]->CmdBuffer.Size;
    std::printf("%s: %d vertices, %d indices, %d draw commands; UI step %.3f ms, hand-over %.3f ms\n",
                w == 0 ? "main window" : "dialog", data.TotalVtxCount, data.TotalIdxCount, commands,
                windows[w]->last_cpu.ui_ms, windows[w]->last_cpu.render_ms);
    (*viewport)->present(*windows[w]);
  }
  constexpr int k_frames = 200;
  const Figures still = run(k_frames, [](int) {});
  print("nothing changed", still);
  const Figures moving = run(k_frames, [&](int i) { tov::bench::progress(app->items, i); });
  print("100 running downloads move", moving);
  print("scrolling 3 rows a frame",
        run(k_frames, [&](int) { list.current().columns.vertical_offset += 3 * 20; }));
  // As the program runs: a window whose frame paints what it shows already
  // is not rendered or swapped (the dialogs here), after hashing its lists.
  (*viewport)->skip_unchanged_frames(true);
  print("100 running downloads move, unchanged windows not sent",
        run(k_frames, [&](int i) { tov::bench::progress(app->items, i); }));
  (*viewport)->skip_unchanged_frames(false);

  // The targets, on the worse of the two runs above: the CPU of building
  // the frames (the UI step); the hand-over to OpenGL is Mesa's software
  // rasteriser taking a GPU's part, printed beside it.
  const auto verdict = [](double ms) { return ms < 2.0 ? "PASS" : "over"; };
  const double frame_ms = std::max(still.ui, moving.ui);
  const double main_ms = std::max(still.main_ui, moving.main_ui);
  std::printf("frame with 10,000 list rows and two dialogs open: %.3f ms of CPU (target under 2 ms: %s); "
              "handing it to OpenGL %.3f ms more\n",
              frame_ms, verdict(frame_ms), std::max(still.render, moving.render));
  std::printf("main window's frame, 10,000 downloads (100 running): %.3f ms of CPU (target under 2 ms: %s); "
              "handing it to OpenGL %.3f ms more\n",
              main_ms, verdict(main_ms), std::max(still.main_render, moving.main_render));
  tov::app::app_teardown(std::move(app), std::chrono::milliseconds(100));
}

// The program's own frame step with the main window (10,000 downloads, 100
// running) and three dialogs open through the dialog routine: About, Find
// and a notice. The dialogs' frames run nested in the main window's, so the
// UI step of the whole frame is the main window's, less the dialogs'
// hand-over to OpenGL.
void dialogs_frame_cost() {
  auto viewport = tov::viewport::Viewport::create(tov::winui::setup_new_context);
  if (!viewport)
    return;
  tov::viewport::WindowSpec main_spec;
  main_spec.title = "bench main";
  main_spec.width = 930;
  main_spec.height = 600;
  auto main = (*viewport)->open(std::move(main_spec));
  if (!main)
    return;
  tov::theme::setup_context(*(*main)->context());
  constexpr std::size_t k_downloads = 10'000;
  auto app = tov::app::app_new(tov::app::AppStart{}).value();
  app->items = tov::bench::make_items(k_downloads, 100);
  app->queues = tov::bench::make_queues(k_downloads);
  // The language was chosen before: its first-start window stays closed;
  // and so does the browser extension's offer, made once a run.
  app->settings.language_asked = true;
  app->extension_offered = true;
  // As the program runs: a window whose frame paints what it shows already
  // is not rendered or swapped.
  (*viewport)->skip_unchanged_frames(true);
  {
    tov::frame_step::Windows windows(**viewport, **main);
    tov::frame_step::connect_windows(*app, windows);
    tov::app::run_command(*app, tov::app::command::About{});
    tov::app::run_command(*app, tov::app::command::Find{});
    tov::app::show_notice(*app, {"Verify checksum", "The checksums match."});
    constexpr const char* k_dialogs[] = {"about", "find", "notice"};
    struct Figures {
      double ui = 0, render = 0;
    };
    auto run = [&](int frames, const std::function<void(int)>& between) {
      Figures sum;
      for (int i = 0; i < frames; ++i) {
        between(i);
        (*viewport)->poll();
        // The whole step on the UI thread, less what each window hands to
        // OpenGL (drawing its lists and the swap).
        const double started = thread_ms();
        tov::frame_step::app_ui_step(*app, windows);
        const double step = thread_ms() - started;
        double render = (*main)->last_cpu.render_ms;
        for (const char* name : k_dialogs)
          if (auto* dialog = windows.dialog_windows.window(name))
            render += dialog->last_cpu.render_ms;
        sum.ui += step - render;
        sum.render += render;
      }
      sum.ui /= frames;
      sum.render /= frames;
      return sum;
    };
    (void)run(30, [](int) {}); // the windows open, are shown and warm their caches
    int open = 0;
    for (const char* name : k_dialogs)
      open += windows.dialog_windows.window(name) != nullptr;
    constexpr int k_frames = 200;
    const Figures still = run(k_frames, [](int) {});
    const Figures moving = run(k_frames, [&](int i) { tov::bench::progress(app->items, i); });
    const double frame_ms = std::max(still.ui, moving.ui);
    std::printf(
        "frame step with the main window and %d dialogs open (About, Find, a notice): %.3f ms of CPU "
        "(still %.3f, downloads moving %.3f; target under 2 ms: %s); handing it to OpenGL %.3f ms more\n",
        open, frame_ms, still.ui, moving.ui, frame_ms < 2.0 ? "PASS" : "over",
        std::max(still.render, moving.render));
    tov::frame_step::disconnect_windows(*app);
    windows.dialog_windows.close_all();
  }
  tov::app::app_teardown(std::move(app), std::chrono::milliseconds(100));
}

// The wakes of an idle program started on `data`, after its start-up.
std::optional<double> idle_wake_rate(const std::string& display, const std::filesystem::path& data) {
  const auto program = std::filesystem::path(TOV_BIN_DIR) / "tolvane";
  auto running =
      tov::test::start_program({program.string()}, tov::test::with_env({{"DISPLAY", display},
                                                                        {"TOV_DATA_DIR", data.string()},
                                                                        {"LIBGL_ALWAYS_SOFTWARE", "1"}}));
  // Start-up and the first frames are not idle.
  std::this_thread::sleep_for(3s);
  const long before = wakes_of(running.pid());
  constexpr auto k_window = 10s;
  std::this_thread::sleep_for(k_window);
  const long after = wakes_of(running.pid());
  if (before < 0 || after < 0)
    return std::nullopt;
  return double(after - before) / double(std::chrono::duration<double>(k_window).count());
}

// Idle twice: a fresh start, which opens the first-start window (the
// language question, whose search box has the keyboard and its caret), and
// a start on a list that was set up before, with the main window alone,
// where no caret blinks: that one is held to at most 2 wakes a second.
void idle_wakes(const std::string& display) {
  tov::test::TempDir dir;
  const auto fresh = idle_wake_rate(display, dir.path() / "fresh");
  const std::filesystem::path known = dir.path() / "known";
  std::filesystem::create_directories(known);
  tov::store::ListFile list;
  list.settings.language_asked = true;
  list.settings.language = "en";
  list.settings.extension_never_ask = true;
  const tov::store::ListView view{list.next_id,           list.items,    list.columns,
                                  list.workspace_columns, list.settings, list.queues};
  if (auto bytes = tov::store::serialize_list(known / "downloads.json", view))
    std::ofstream(known / "downloads.json") << *bytes;
  const auto set_up = idle_wake_rate(display, known);
  const auto figure = [](std::optional<double> rate) {
    return rate ? fmt::format("{:.1f}", *rate) : std::string("not read");
  };
  const bool pass = set_up && *set_up <= 2.0;
  std::printf("idle program: wakes per second of its UI thread: %s with the first-start window, %s with the "
              "main window alone (target at most 2 with no caret blinking: %s)\n",
              figure(fresh).c_str(), figure(set_up).c_str(), pass ? "PASS" : "over");
}

} // namespace

// With an argument ("list", "dialogs" or "idle"), only that figure.
int main(int argc, char** argv) {
  const std::string_view only = argc > 1 ? argv[1] : "";
  tov::test::Xvfb xvfb;
  if (!xvfb.display()) {
    std::printf("Xvfb did not start\n");
    return 1;
  }
  ::setenv("DISPLAY", xvfb.display()->c_str(), 1);
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  if (only.empty() || only == "list")
    frame_cost();
  if (only.empty() || only == "dialogs")
    dialogs_frame_cost();
  if (only.empty() || only == "idle")
    idle_wakes(*xvfb.display());
  return 0;
}
