#include "app/winui/fit_audit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "i18n/i18n.hpp"

namespace tov::winui {
namespace {

std::string one_line(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n')
      out += " / ";
    else
      out += c;
  }
  return out;
}

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

struct Audit {
  std::mutex lock;
  std::unique_ptr<std::FILE, FileClose> file; // none: the lines are collected
  std::vector<std::string> collected;
  FitAuditor auditor;
  void write(const std::string& line) {
    if (file) {
      (void)std::fwrite(line.data(), 1, line.size(), file.get());
      std::fflush(file.get());
    } else {
      collected.push_back(line);
    }
  }
};

Audit* audit_from_environment() {
  const char* path = std::getenv("TOV_FIT_AUDIT");
  if (path == nullptr || *path == '\0')
    return nullptr;
  std::FILE* file = std::fopen(path, "a");
  if (file == nullptr)
    return nullptr;
  auto* audit = new Audit; // lives to the end of the process, as the texts it reports
  audit->file.reset(file);
  return audit;
}

// The UI thread's; a test's collected audit replaces it while it lives.
Audit*& audit_slot() {
  static Audit* state = audit_from_environment();
  return state;
}

Audit* audit_state() {
  return audit_slot();
}

thread_local bool t_scrolls_sideways = false;

// Whether a text lies across a box's edge: more than two points of it
// inside the box across and more than `slack` down, and as much outside.
// A line's rectangle holds its leading above and below the letters: a
// caption just above a field reaches into it by that much without touching
// it, and a field's own text reaches out of it as far.
bool across_edge(const Rect& text, const Rect& box, float slack) {
  const float in_across = std::min(text.right, box.right) - std::max(text.left, box.left);
  const float in_down = std::min(text.bottom, box.bottom) - std::max(text.top, box.top);
  if (in_across <= 2 || in_down <= slack)
    return false;
  return text.width() - in_across > 2 || text.height() - in_down > slack;
}

// Whether a text's line lies below a separator and begins within its span
// (at its left end, or its right in a right-to-left window).
bool under_separator(const Rect& text, const Rect& line, bool right_to_left) {
  const float start = right_to_left ? text.right : text.left;
  return (text.top + text.bottom) / 2 > line.bottom && start >= line.left - 1 && start <= line.right + 1;
}

bool holds(const Rect& box, const Rect& r) {
  const float x = (r.left + r.right) / 2;
  const float y = (r.top + r.bottom) / 2;
  return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

} // namespace

ScrollsSideways::ScrollsSideways() : previous_(t_scrolls_sideways) {
  t_scrolls_sideways = true;
}

ScrollsSideways::~ScrollsSideways() {
  t_scrolls_sideways = previous_;
}

bool fit_audit_on() {
  return audit_state() != nullptr;
}

CollectedAudit::CollectedAudit() : previous_(audit_slot()), own_(new Audit) {
  audit_slot() = static_cast<Audit*>(own_);
}

CollectedAudit::~CollectedAudit() {
  audit_slot() = static_cast<Audit*>(previous_);
  delete static_cast<Audit*>(own_);
}

std::vector<std::string> CollectedAudit::take() {
  Audit& audit = *static_cast<Audit*>(own_);
  std::lock_guard guard(audit.lock);
  return std::exchange(audit.collected, {});
}

void FitAuditor::shortened(std::string_view shown, std::string_view whole, CutPlace place) {
  if (shown == whole)
    return;
  if (auto at = shortened_.find(shown); at != shortened_.end())
    at->second = Cut{std::string(whole), place};
  else
    shortened_.emplace(std::string(shown), Cut{std::string(whole), place});
}

std::vector<std::string> FitAuditor::note(const AuditInput& in) {
  std::vector<std::string> lines;
  if (auto cut = shortened_.find(in.text); cut != shortened_.end()) {
    std::string line = fmt::format("{}\tshortened\t{}", in.language, one_line(cut->second.whole));
    if (!reported_.contains(line)) {
      reported_.emplace(line);
      std::optional<std::string_view> reason = place_reason(cut->second.place);
      if (!reason)
        reason = allowed_cut(cut->second.whole);
      if (reason)
        line += fmt::format("\tallowed: {}", *reason);
      lines.push_back(std::move(line) + "\n");
    }
  }
  const Rect& clip = in.clip;
  const float left = in.placed.left;
  const float right = in.placed.right;
  // Scrolled sideways, a text no wider than its area shows whole.
  const bool scrolls_whole = in.scrolls_sideways && in.placed.width() <= clip.width() + 1;
  if ((left < clip.left - 1 || right > clip.right + 1) && !scrolls_whole && !reported_.contains(in.text)) {
    reported_.emplace(in.text);
    lines.push_back(fmt::format("{}\t{:.0f}..{:.0f} in {:.0f}..{:.0f}\t{}\n", in.language, left, right,
                                clip.left, clip.right, one_line(in.text)));
  }
  WindowList& list = window_list(in);
  const Rect visible{std::max(clip.left, left), std::max(clip.top, in.placed.top),
                     std::min(clip.right, right), std::min(clip.bottom, in.placed.bottom)};
  if (visible.right - visible.left <= 0 || visible.bottom - visible.top <= 0)
    return lines;
  // A text taller than its area by more than half a line can never show
  // whole, however the area scrolls; a line cut at a scrolled area's edge
  // is whole once scrolled.
  const auto rows = static_cast<float>(std::ranges::count(in.text, '\n') + 1);
  if (in.placed.height() - clip.height() > in.placed.height() / rows / 2) {
    std::string line = fmt::format("{}\ty {:.0f}..{:.0f} in {:.0f}..{:.0f}\t{}", in.language, in.placed.top,
                                   in.placed.bottom, clip.top, clip.bottom, one_line(in.text));
    if (!reported_.contains(line)) {
      reported_.emplace(line);
      lines.push_back(std::move(line) + "\n");
    }
  }
  for (const Box& box : list.boxes)
    if (box.layer == in.layer)
      across(lines, in.language, visible, in.text, box.rect);
  past_separator(lines, in.language, list, in.layer, visible, in.text);
  for (const Audited& earlier : list.texts) {
    if (earlier.layer != in.layer)
      continue;
    const float across =
        std::min(earlier.visible.right, visible.right) - std::max(earlier.visible.left, visible.left);
    if (across <= 2 || earlier.text == in.text)
      continue;
    const float down =
        std::min(earlier.visible.bottom, visible.bottom) - std::max(earlier.visible.top, visible.top);
    // Against the texts' whole heights: the last line of a scrolled area,
    // cut to a sliver by the area's edge, lies in the leading of the line
    // above it, as every line does in the one above.
    if (down > std::min(earlier.height, in.placed.height()) / 2) {
      std::string line =
          fmt::format("{}\toverlap\t{} | {}", in.language, one_line(earlier.text), one_line(in.text));
      if (!reported_.contains(line)) {
        reported_.emplace(line);
        lines.push_back(std::move(line) + "\n");
      }
    }
  }
  list.texts.push_back({in.layer, visible, in.placed.height(), std::string(in.text)});
  return lines;
}

FitAuditor::WindowList& FitAuditor::window_list(const AuditInput& in) {
  WindowList& list = windows_[in.window];
  if (list.pass != in.pass) {
    list.texts.clear();
    list.boxes.clear();
    list.separators.clear();
    list.pass = in.pass;
  }
  return list;
}

void FitAuditor::across(std::vector<std::string>& lines, std::string_view language, const Rect& text_rect,
                        std::string_view text, const Rect& box) {
  const auto rows = static_cast<float>(std::ranges::count(text, '\n') + 1);
  if (!across_edge(text_rect, box, std::max(text_rect.height() / rows / 3, 2.0F)))
    return;
  std::string line = fmt::format("{}\tacross a box's edge at {:.0f},{:.0f}..{:.0f},{:.0f}\t{}", language,
                                 box.left, box.top, box.right, box.bottom, one_line(text));
  if (!reported_.contains(line)) {
    reported_.emplace(line);
    lines.push_back(std::move(line) + "\n");
  }
}

void FitAuditor::report(std::vector<std::string>& lines, std::string line) {
  if (!reported_.contains(line)) {
    reported_.emplace(line);
    lines.push_back(std::move(line) + "\n");
  }
}

// A separator heads the lines of its own band: those below it that begin
// within its span, down to the next separator, and inside the same boxes
// as the line. A text in a box the line is not in (a field's own text, the
// window's button bar under a page) or outside a box the line is in (the
// buttons under a page's frame) belongs to another band.
bool FitAuditor::heads(const WindowList& list, const void* layer, const Box& line, const Rect& text) {
  if (line.layer != layer || !under_separator(text, line.rect, line.right_to_left))
    return false;
  return std::ranges::all_of(list.boxes, [&](const Box& box) {
    return box.layer != layer || holds(box.rect, line.rect) == holds(box.rect, text);
  });
}

// A line that begins within its separator's span and runs past an end
// reaches into the next column's or the window's margin.
void FitAuditor::past_separator(std::vector<std::string>& lines, std::string_view language,
                                const WindowList& list, const void* layer, const Rect& text_rect,
                                std::string_view text) {
  const Box* nearest = nullptr;
  for (const Box& line : list.separators)
    if (heads(list, layer, line, text_rect) && (nearest == nullptr || line.rect.top > nearest->rect.top))
      nearest = &line;
  if (nearest == nullptr)
    return;
  const Rect& line = nearest->rect;
  if (nearest->right_to_left ? text_rect.left >= line.left - 1 : text_rect.right <= line.right + 1)
    return;
  report(lines, fmt::format("{}\tpast a separator's end at {:.0f},{:.0f}..{:.0f},{:.0f}\t{}", language,
                            line.left, line.top, line.right, line.bottom, one_line(text)));
}

std::vector<std::string> FitAuditor::separator(const AuditInput& in) {
  std::vector<std::string> lines;
  WindowList& list = window_list(in);
  const Box added{in.layer, in.placed, in.right_to_left};
  list.separators.push_back(added);
  // The texts painted before it that it heads now.
  for (const Audited& text : list.texts) {
    if (text.layer != in.layer || !heads(list, in.layer, added, text.visible))
      continue;
    bool nearer = false;
    for (const Box& other : list.separators)
      nearer = nearer || (other.rect.top > in.placed.top && heads(list, in.layer, other, text.visible));
    if (!nearer)
      past_separator(lines, in.language, list, in.layer, text.visible, text.text);
  }
  return lines;
}

std::vector<std::string> FitAuditor::chip(const AuditInput& in, Rect cell) {
  std::vector<std::string> lines;
  const Rect& chip = in.placed;
  if (chip.left >= cell.left - 0.5F && chip.right <= cell.right + 0.5F && chip.top >= cell.top - 0.5F &&
      chip.bottom <= cell.bottom + 0.5F)
    return lines;
  report(lines, fmt::format(
                    "{}\tchip {:.0f},{:.0f}..{:.0f},{:.0f} outside its cell {:.0f},{:.0f}..{:.0f},{:.0f}\t{}",
                    in.language, chip.left, chip.top, chip.right, chip.bottom, cell.left, cell.top,
                    cell.right, cell.bottom, one_line(in.text)));
  return lines;
}

std::vector<std::string> FitAuditor::box(const AuditInput& in) {
  std::vector<std::string> lines;
  WindowList& list = window_list(in);
  const Rect& clip = in.clip;
  const Rect shown{std::max(clip.left, in.placed.left), std::max(clip.top, in.placed.top),
                   std::min(clip.right, in.placed.right), std::min(clip.bottom, in.placed.bottom)};
  if (shown.right - shown.left <= 0 || shown.bottom - shown.top <= 0)
    return lines;
  for (const Audited& text : list.texts)
    if (text.layer == in.layer)
      across(lines, in.language, text.visible, text.text, shown);
  list.boxes.push_back({in.layer, shown});
  return lines;
}

void audit_shortened(std::string_view shown, std::string_view whole) {
  Audit* audit = audit_state();
  if (audit == nullptr)
    return;
  std::lock_guard guard(audit->lock);
  audit->auditor.shortened(shown, whole, current_cut_place());
}

namespace {

Rect clip_of(ImDrawList& painter) {
  if (painter.GetClipRectMin().x > painter.GetClipRectMax().x)
    return {};
  return {painter.GetClipRectMin().x, painter.GetClipRectMin().y, painter.GetClipRectMax().x,
          painter.GetClipRectMax().y};
}

// A window that measures itself before it shows (a hover text, a popup
// the first time) lays out its texts in a room not yet its own: nothing of
// that pass reaches the screen.
bool window_hidden() {
  const ImGuiContext* context = ImGui::GetCurrentContext();
  const ImGuiWindow* window = context != nullptr ? context->CurrentWindow : nullptr;
  return window != nullptr && window->Hidden;
}

// What a painted text, box, separator or chip hands the auditor: the rule
// `check` reads the input this paint makes, and its lines go to the file.
template <typename Check>
void feed(ImDrawList& painter, Rect placed, std::string_view text, bool right_to_left, bool scrolls_sideways,
          Check check) {
  Audit* audit = audit_state();
  if (audit == nullptr || window_hidden())
    return;
  std::lock_guard guard(audit->lock);
  const AuditInput input{i18n::current_language_code(),
                         ImGui::GetCurrentContext(),
                         ImGui::GetFrameCount(),
                         &painter,
                         clip_of(painter),
                         placed,
                         text,
                         right_to_left,
                         scrolls_sideways};
  for (const std::string& line : check(audit->auditor, input))
    audit->write(line);
}

} // namespace

void audit_text(ImDrawList& painter, Rect placed, std::string_view text) {
  feed(painter, placed, text, false, t_scrolls_sideways,
       [](FitAuditor& auditor, const AuditInput& input) { return auditor.note(input); });
}

void audit_box(ImDrawList& painter, Rect rect) {
  feed(painter, rect, {}, false, false,
       [](FitAuditor& auditor, const AuditInput& input) { return auditor.box(input); });
}

void audit_separator(ImDrawList& painter, Rect rect) {
  feed(painter, rect, {}, mirror_axis().has_value(), false,
       [](FitAuditor& auditor, const AuditInput& input) { return auditor.separator(input); });
}

void audit_chip(ImDrawList& painter, Rect chip, Rect cell, std::string_view text) {
  feed(painter, chip, text, false, false,
       [cell](FitAuditor& auditor, const AuditInput& input) { return auditor.chip(input, cell); });
}

} // namespace tov::winui
