#pragma once
// The toolkit keeps an editor's text as 16-bit characters: a character past
// U+FFFF would come back from an edit as U+FFFD. While an editor runs, each
// such character of its text is held by a stand-in from the Private Use
// Area (U+E000..U+F8FF) that is no character really in the text, and the
// text the editor hands back has every stand-in turned into its original
// again. The stand-ins of an editor stay the same for the editor's life, so
// its undo history keeps fitting; the table goes with the editor.
//
// While an editor's scope is open the toolkit's clipboard glue goes through
// its table: a copy carries the originals, a paste brings them in as
// stand-ins. The editor font draws a stand-in with its original's glyph.
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <map>
#include <set>
#include <string>
#include <string_view>

#include <imgui.h>

namespace tov::winui {

// One editor's stand-ins.
class StandIns {
public:
  // The true text as the editor holds it; new stand-ins are picked as
  // characters past U+FFFF first appear. A private-use character really in
  // the text that an earlier stand-in already took gets a stand-in too.
  std::string to_editor(std::string_view text);
  // The editor's text as it truly is.
  std::string to_true(std::string_view text);
  // A character pasted into the editor, as the editor takes it. (The
  // toolkit itself drops the area's characters typed from the keyboard.)
  char32_t pasted(char32_t c);
  // What a character of the editor's text stands for (itself if nothing).
  char32_t original(char32_t c) const;
  bool empty() const { return original_.empty(); }

private:
  // 0 when the area has no free character left.
  char32_t stand_in_for(char32_t original);
  void saw(char32_t c);

  std::map<char32_t, char32_t> original_; // stand-in -> original
  std::map<char32_t, char32_t> stand_in_; // original -> stand-in
  std::set<char32_t> seen_;               // private-use characters really in the text
};

// For its scope `text`, the caller's string of the editor `editor` of the
// current context, is in the editor's form, and the editor's table is the
// one the clipboard glue and the editor font consult; `restore` (or the
// end of the scope) puts the true text back into `text`. A text with
// nothing past U+FFFF and no private-use character costs one scan.
class [[nodiscard]] WideCharsScope {
public:
  WideCharsScope(ImGuiID editor, std::string& text);
  ~WideCharsScope();
  WideCharsScope(const WideCharsScope&) = delete;
  WideCharsScope& operator=(const WideCharsScope&) = delete;
  void restore();

  // The editor's table, made on first need.
  StandIns& table();
  // The editor's table if it has one.
  const StandIns* existing() const { return table_; }

private:
  ImGuiID editor_ = 0;
  std::string* text_ = nullptr;
  StandIns* table_ = nullptr;
  WideCharsScope* outer_ = nullptr;
  bool done_ = false;
};

// Text pasted into the running editor, as the editor takes it; unchanged
// outside an editor's scope.
std::string clipboard_into_editor(std::string_view text);
// Text copied from the running editor, as it truly is.
std::string clipboard_from_editor(std::string_view text);
// The character the running editor's font should draw for `c`.
char32_t drawn_char(char32_t c);

} // namespace tov::winui
