#include "app/host/wide_chars.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

#include <imgui_internal.h>
#include <unicode/utf8.h>

#include "app/host/typed_chars.hpp"

namespace tov::winui {
namespace {

constexpr char32_t k_area_first = 0xE000;
constexpr char32_t k_area_last = 0xF8FF;

bool private_use(char32_t c) {
  return c >= k_area_first && c <= k_area_last;
}

// Whether the text may hold a character past U+FFFF or one of the area:
// their UTF-8 starts with a byte from 0xEE on.
bool may_need(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0xEE)
      return true;
  return false;
}

void append(std::string& out, char32_t c) {
  char bytes[4];
  std::int32_t length = 0;
  UBool error = false;
  U8_APPEND(bytes, length, 4, UChar32(c), error);
  if (!error)
    out.append(bytes, std::size_t(length));
}

// Each character of `text` replaced by `map(c)`; bytes that are no
// character stay as they are.
template <typename Map> std::string mapped(std::string_view text, Map&& map) {
  std::string out;
  out.reserve(text.size());
  const auto length = std::int32_t(std::min<std::size_t>(text.size(), INT32_MAX));
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(text.data(), i, length, c);
    const char32_t to = c < 0 ? 0 : map(char32_t(c));
    if (c < 0 || to == char32_t(c))
      out.append(text.data() + start, std::size_t(i - start));
    else
      append(out, to);
  }
  return out;
}

struct Kept {
  StandIns table;
  int frame = 0;
};
// Every editor's table, by its context and id.
using Key = std::pair<ImGuiContext*, ImGuiID>;
std::map<Key, Kept>& kept() {
  thread_local std::map<Key, Kept> t_kept;
  return t_kept;
}

thread_local WideCharsScope* t_active = nullptr;

// Tables of editors gone from the context: not drawn in the last frame and
// not the one whose state (and undo history) the toolkit keeps.
void drop_gone(ImGuiContext& g) {
  auto& all = kept();
  for (auto it = all.begin(); it != all.end();)
    if (it->first.first == &g && it->first.second != g.InputTextState.ID && it->second.frame < g.FrameCount - 1)
      it = all.erase(it);
    else
      ++it;
}

} // namespace

void StandIns::saw(char32_t c) {
  if (private_use(c) && !original_.contains(c))
    seen_.insert(c);
}

char32_t StandIns::stand_in_for(char32_t c) {
  if (auto it = stand_in_.find(c); it != stand_in_.end())
    return it->second;
  for (char32_t s = k_area_first; s <= k_area_last; ++s)
    if (!original_.contains(s) && !seen_.contains(s)) {
      original_.emplace(s, c);
      stand_in_.emplace(c, s);
      return s;
    }
  return 0;
}

char32_t StandIns::pasted(char32_t c) {
  if (c > 0xFFFF || original_.contains(c)) {
    const char32_t s = stand_in_for(c);
    return s != 0 ? s : c;
  }
  saw(c);
  return c;
}

std::string StandIns::to_editor(std::string_view text) {
  // The area's characters really in the text are never picked.
  (void)mapped(text, [this](char32_t c) {
    saw(c);
    return c;
  });
  return mapped(text, [this](char32_t c) { return pasted(c); });
}

std::string StandIns::to_true(std::string_view text) {
  return mapped(text, [this](char32_t c) {
    const char32_t o = original(c);
    if (o == c)
      saw(c);
    return o;
  });
}

char32_t StandIns::original(char32_t c) const {
  auto it = original_.find(c);
  return it == original_.end() ? c : it->second;
}

WideCharsScope::WideCharsScope(ImGuiID editor, std::string& text) : editor_(editor), text_(&text) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  drop_gone(g);
  auto it = kept().find({&g, editor});
  if (it != kept().end())
    table_ = &it->second.table;
  if (table_ || may_need(text))
    text = table().to_editor(text);
  outer_ = std::exchange(t_active, this);
  // Characters past U+FFFF typed into the focused editor: the toolkit's
  // queue cannot carry them, so they go in here as stand-ins, through the
  // editor's own key handling (its selection is replaced, its undo history
  // records them).
  if (g.ActiveId == editor)
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(editor))
      for (const char32_t c : take_typed_wide())
        if (const char32_t s = table().pasted(c); s <= 0xFFFF)
          state->OnKeyPressed(int(s));
}

WideCharsScope::~WideCharsScope() {
  restore();
}

void WideCharsScope::restore() {
  if (std::exchange(done_, true))
    return;
  t_active = outer_;
  if (table_)
    *text_ = table_->to_true(*text_);
}

StandIns& WideCharsScope::table() {
  Kept& entry = kept()[{ImGui::GetCurrentContext(), editor_}];
  entry.frame = ImGui::GetFrameCount();
  table_ = &entry.table;
  return *table_;
}

std::string clipboard_into_editor(std::string_view text) {
  if (!t_active || !may_need(text))
    return std::string(text);
  StandIns& table = t_active->table();
  return mapped(text, [&](char32_t c) { return table.pasted(c); });
}

std::string clipboard_from_editor(std::string_view text) {
  if (!t_active || !t_active->existing())
    return std::string(text);
  return t_active->table().to_true(text);
}

char32_t drawn_char(char32_t c) {
  if (!t_active || !t_active->existing())
    return c;
  return t_active->existing()->original(c);
}

} // namespace tov::winui
