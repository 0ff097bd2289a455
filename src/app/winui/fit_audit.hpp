#pragma once
// The text-fit audit, a test aid: with TOV_FIT_AUDIT naming a file, every
// painted text that runs out of its clip area (sideways, or taller than
// the area by half a line), every two texts of one window layer that
// overlap, every text that lies across the edge of a box (a field's frame, a
// window's button bar), every text that runs past the end of the separator
// line above it, every chip (a filled pill) outside its cell and every text
// painted shortened (with the whole text) are written to that file once per run, each line starting with the
// language code. A shortened text that the table of allowed cuts
// (fit_allowed.hpp) lets be cut, by what it is or by the place it was cut
// at, ends its line with "allowed" and the reason.
// Off (and costing one check) otherwise.
//
// Threads: the UI thread; the audit's state is guarded anyway.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/winui/fit_allowed.hpp"
#include "app/winui/paint.hpp"

namespace tov::winui {

// Records a text `place_text` paints at `placed` with `painter`.
void audit_text(ImDrawList& painter, Rect placed, std::string_view text);

// Records that `shown` is `whole` cut to its room at the place this thread's
// `CutsAt` names: when `shown` is painted, the audit reports the whole text.
void audit_shortened(std::string_view shown, std::string_view whole);

// Records a box `painter` paints at `rect` (a field's frame, a window's
// button bar): a text of the same layer lies wholly inside it or outside.
void audit_box(ImDrawList& painter, Rect rect);

// Records a separator line `painter` paints at `rect`: a text of the same
// layer below it that begins within its span ends within it too, down to
// the next separator and within the same boxes as the line.
void audit_separator(ImDrawList& painter, Rect rect);

// Records a chip (a filled pill) painted at `chip` for the cell `cell`,
// holding `text`: it lies inside the cell.
void audit_chip(ImDrawList& painter, Rect chip, Rect cell, std::string_view text);

// The texts painted on this thread while it lives lie in an area that
// scrolls sideways (the download list, its header): a text cut at the
// area's left or right edge shows whole once scrolled, unless it is wider
// than the area.
class ScrollsSideways {
public:
  ScrollsSideways();
  ~ScrollsSideways();
  ScrollsSideways(const ScrollsSideways&) = delete;
  ScrollsSideways& operator=(const ScrollsSideways&) = delete;

private:
  bool previous_;
};

// Whether the audit is on; decided once per process, at the first call
// (or by a `CollectedAudit` while one lives).
bool fit_audit_on();

// A test aid: while it lives the audit is on in this process, its lines
// kept here instead of the file.
class CollectedAudit {
public:
  CollectedAudit();
  ~CollectedAudit();
  CollectedAudit(const CollectedAudit&) = delete;
  CollectedAudit& operator=(const CollectedAudit&) = delete;
  // The lines written since the last call.
  std::vector<std::string> take();

private:
  void* previous_;
  void* own_;
};

// The audit's rules on their own, for tests: one painted text of a window pass.
struct AuditInput {
  std::string_view language;
  const void* window = nullptr; // texts of different windows are never compared
  int pass = 0;
  const void* layer = nullptr; // nor texts of different layers
  Rect clip;
  Rect placed;
  std::string_view text;
  bool right_to_left = false;    // a separator's: its lines begin at its right end
  bool scrolls_sideways = false; // the clip is an area that scrolls sideways
};

class FitAuditor {
public:
  // The lines to append for this text (none, one, or several).
  std::vector<std::string> note(const AuditInput& input);
  // A box of `input`'s window and layer at `input.placed` (its text unused).
  std::vector<std::string> box(const AuditInput& input);
  // A separator line of `input`'s window and layer at `input.placed`.
  std::vector<std::string> separator(const AuditInput& input);
  // A chip at `input.placed` for the cell `cell`; `input.text` names it.
  std::vector<std::string> chip(const AuditInput& input, Rect cell);
  // `shown` is `whole` shortened at `place`; a later note of `shown`
  // reports it.
  void shortened(std::string_view shown, std::string_view whole, CutPlace place = CutPlace::anywhere);

private:
  struct Audited {
    const void* layer;
    Rect visible;
    float height = 0; // placed, before the clip
    std::string text;
  };
  struct Box {
    const void* layer;
    Rect rect;
    bool right_to_left = false;
  };
  struct WindowList {
    int pass = -1;
    std::vector<Audited> texts;
    std::vector<Box> boxes;
    std::vector<Box> separators;
  };
  WindowList& window_list(const AuditInput& input);
  void across(std::vector<std::string>& lines, std::string_view language, const Rect& text_rect,
              std::string_view text, const Rect& box);
  static bool heads(const WindowList& list, const void* layer, const Box& line, const Rect& text);
  void past_separator(std::vector<std::string>& lines, std::string_view language, const WindowList& list,
                      const void* layer, const Rect& text_rect, std::string_view text);
  void report(std::vector<std::string>& lines, std::string line);
  std::set<std::string, std::less<>> reported_;
  struct Cut {
    std::string whole;
    CutPlace place;
  };
  std::map<std::string, Cut, std::less<>> shortened_; // by the shown text
  std::map<const void*, WindowList> windows_;
};

} // namespace tov::winui
