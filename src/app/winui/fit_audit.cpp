#include "app/winui/fit_audit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <fmt/format.h>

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
  std::unique_ptr<std::FILE, FileClose> file;
  FitAuditor auditor;
};

Audit* audit_state() {
  static Audit* const state = []() -> Audit* {
    const char* path = std::getenv("TOV_FIT_AUDIT");
    if (path == nullptr || *path == '\0')
      return nullptr;
    std::FILE* file = std::fopen(path, "a");
    if (file == nullptr)
      return nullptr;
    auto* audit = new Audit; // lives to the end of the process, as the texts it reports
    audit->file.reset(file);
    return audit;
  }();
  return state;
}

} // namespace

bool fit_audit_on() {
  return audit_state() != nullptr;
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
  if ((left < clip.left - 1 || right > clip.right + 1) && !reported_.contains(in.text)) {
    reported_.emplace(in.text);
    lines.push_back(fmt::format("{}\t{:.0f}..{:.0f} in {:.0f}..{:.0f}\t{}\n", in.language, left, right,
                                clip.left, clip.right, one_line(in.text)));
  }
  WindowList& list = windows_[in.window];
  if (list.pass != in.pass) {
    list.texts.clear();
    list.pass = in.pass;
  }
  const Rect visible{std::max(clip.left, left), std::max(clip.top, in.placed.top),
                     std::min(clip.right, right), std::min(clip.bottom, in.placed.bottom)};
  if (visible.right - visible.left <= 0 || visible.bottom - visible.top <= 0)
    return lines;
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

void audit_shortened(std::string_view shown, std::string_view whole) {
  Audit* audit = audit_state();
  if (audit == nullptr)
    return;
  std::lock_guard guard(audit->lock);
  audit->auditor.shortened(shown, whole, current_cut_place());
}

void audit_text(ImDrawList& painter, Rect placed, std::string_view text) {
  Audit* audit = audit_state();
  if (audit == nullptr)
    return;
  const ImVec4 clip = painter.GetClipRectMin().x <= painter.GetClipRectMax().x
                          ? ImVec4(painter.GetClipRectMin().x, painter.GetClipRectMin().y,
                                   painter.GetClipRectMax().x, painter.GetClipRectMax().y)
                          : ImVec4(0, 0, 0, 0);
  std::lock_guard guard(audit->lock);
  const AuditInput input{i18n::current_language_code(),
                         ImGui::GetCurrentContext(),
                         ImGui::GetFrameCount(),
                         &painter,
                         Rect{clip.x, clip.y, clip.z, clip.w},
                         placed,
                         text};
  for (const std::string& line : audit->auditor.note(input))
    (void)std::fwrite(line.data(), 1, line.size(), audit->file.get());
  std::fflush(audit->file.get());
}

} // namespace tov::winui
