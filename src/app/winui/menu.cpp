/*
 * Keeps what a menu must remember between frames and handles its labels and keys. MenuSlots
 * derives ids from the menu's id source and stores plain ints, floats and flags under them in the
 * caller's window memory, so the same window and id source must be used in each frame. Forwarded
 * keys and access-key visibility live in per-thread tables instead. A second mechanism works per
 * toolkit context: note_menu_shown marks the frame, a hook at the start of the next frame pulls
 * the menu's keys out of the input, and take_menu_keys hands them over in that same frame.
 */
#include "app/winui/menu.hpp"

#include <cmath>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <imgui_internal.h>

#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"

namespace tov::chrome {
namespace {

// Key numbers of the windowing layer's modifier keys: pressed alone they
// are nothing a menu acts on.
constexpr int k_first_modifier_key = 340;
constexpr int k_last_modifier_key = 348;

// Slot values are ints and floats of the toolkit's memory; an absent
// optional index is stored as -1.
constexpr int k_none = -1;

// Capping at INT32_MAX keeps the value non-negative, so it can't be mistaken for k_none. It also
// lets k_first_entry, which is exactly INT32_MAX, survive storing and loading unchanged.
int store_index(std::optional<std::size_t> index) {
  return index ? static_cast<int>(std::min<std::size_t>(*index, INT32_MAX)) : k_none;
}
std::optional<std::size_t> load_index(int value) {
  return value < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(value));
}

// Keys the menus' windows forwarded, per memory and menu id; the driver
// takes them in its next frame.
using KeyLists = std::unordered_map<ImGuiStorage*, std::unordered_map<ImGuiID, std::vector<int>>>;
KeyLists& key_lists() {
  thread_local KeyLists lists;
  return lists;
}

std::unordered_set<const ImGuiContext*>& access_key_contexts() {
  thread_local std::unordered_set<const ImGuiContext*> contexts;
  return contexts;
}

} // namespace

// Disabled entries count as selectable here; only separators are skipped. A list of nothing but
// separators gives none, and when one entry alone qualifies the search comes back round to it.
std::optional<std::size_t> next_selectable(std::span<const MenuEntry> entries,
                                           std::optional<std::size_t> current, int step) {
  const auto n = static_cast<long>(entries.size());
  if (n == 0)
    return std::nullopt;
  // With no current entry, or one beyond a list that has shrunk, the search starts just outside
  // the list: at -1 going down, at n going up. The first step then lands on entry 0 or n - 1.
  long at = current && static_cast<long>(*current) < n ? static_cast<long>(*current) : (step > 0 ? -1 : n);
  for (long i = 0; i < n; ++i) {
    // The remainder of a negative number is negative in C++, hence the second addition: with n =
    // 4, stepping -1 from 0 gives -1, then 3.
    at = ((at + step) % n + n) % n;
    if (entries[static_cast<std::size_t>(at)].kind != MenuEntry::Kind::separator)
      return static_cast<std::size_t>(at);
  }
  return std::nullopt;
}

MenuSlots MenuSlots::of(ImGuiStorage& memory, std::string_view id_source) {
  // The resulting id is itself the slot of the open submenu. The other values sit under ids hashed
  // from it by child, so two menus in one window stay apart when their id sources differ.
  const ImGuiID base = ImHashStr("popup-sub");
  return {&memory, ImHashStr(id_source.data(), id_source.size(), base)};
}

ImGuiID MenuSlots::child(std::string_view name) const {
  return ImHashStr(name.data(), name.size(), id);
}

std::optional<std::size_t> MenuSlots::open_submenu() const {
  return load_index(memory->GetInt(id, k_none));
}
void MenuSlots::set_open_submenu(std::optional<std::size_t> index) const {
  memory->SetInt(id, store_index(index));
}

std::optional<KeyboardState> MenuSlots::keyboard() const {
  // A separate flag tells "no keyboard state" from a state whose two indexes are both empty, since
  // each index alone would read as -1 in either case.
  if (!memory->GetBool(child("kb"), false))
    return std::nullopt;
  return KeyboardState{load_index(memory->GetInt(child("kb-top"), k_none)),
                       load_index(memory->GetInt(child("kb-sub"), k_none))};
}
void MenuSlots::set_keyboard(std::optional<KeyboardState> kb) const {
  memory->SetBool(child("kb"), kb.has_value());
  memory->SetInt(child("kb-top"), kb ? store_index(kb->top) : k_none);
  memory->SetInt(child("kb-sub"), kb ? store_index(kb->sub) : k_none);
}

std::optional<ShownRecord> MenuSlots::shown() const {
  if (!memory->GetBool(child("shown"), false))
    return std::nullopt;
  ShownRecord r;
  r.first_frame = static_cast<std::uint64_t>(memory->GetInt(child("shown-first"), 0));
  r.last_frame = static_cast<std::uint64_t>(memory->GetInt(child("shown-last"), 0));
  // A negative time means the menu was not unfocused; set_shown writes -1 for that.
  const float since = memory->GetFloat(child("shown-unfocused"), -1);
  if (since >= 0)
    r.unfocused_since = since;
  r.armed = memory->GetBool(child("shown-armed"), false);
  return r;
}
void MenuSlots::set_shown(const ShownRecord& r) const {
  memory->SetBool(child("shown"), true);
  memory->SetInt(child("shown-first"), static_cast<int>(r.first_frame));
  memory->SetInt(child("shown-last"), static_cast<int>(r.last_frame));
  memory->SetFloat(child("shown-unfocused"),
                   r.unfocused_since ? static_cast<float>(*r.unfocused_since) : -1.0F);
  memory->SetBool(child("shown-armed"), r.armed);
}

std::optional<ImGuiID> MenuSlots::opener() const {
  // The flag decides whether there is an opener, not the id's value. The id goes through a signed
  // int and comes back with the same bits.
  if (!memory->GetBool(child("opener-set"), false))
    return std::nullopt;
  return static_cast<ImGuiID>(memory->GetInt(child("opener"), 0));
}
void MenuSlots::set_opener(std::optional<ImGuiID> opener) const {
  memory->SetBool(child("opener-set"), opener.has_value());
  memory->SetInt(child("opener"), opener ? static_cast<int>(*opener) : 0);
}

bool MenuSlots::window_focus() const {
  return memory->GetBool(child("window-focus"), false);
}
void MenuSlots::set_window_focus(bool focused) const {
  memory->SetBool(child("window-focus"), focused);
}

void MenuSlots::append_window_keys(std::span<const int> keys) const {
  auto& list = key_lists()[memory][id];
  list.insert(list.end(), keys.begin(), keys.end());
}
// Taking empties the list, so a second call gets nothing until more keys are appended. The outer
// entry goes as well once its last menu is gone, so the table keeps no key for a memory that has
// nothing waiting.
std::vector<int> MenuSlots::take_window_keys() const {
  auto& lists = key_lists();
  auto per_memory = lists.find(memory);
  if (per_memory == lists.end())
    return {};
  auto it = per_memory->second.find(id);
  if (it == per_memory->second.end())
    return {};
  std::vector<int> keys = std::move(it->second);
  per_memory->second.erase(it);
  if (per_memory->second.empty())
    lists.erase(per_memory);
  return keys;
}

std::optional<double> MenuSlots::leave_since(std::size_t row) const {
  // The row number is hashed with the slot name as seed, which gives each row its own timer slot
  // without a list of rows.
  const ImGuiID slot = ImHashData(&row, sizeof row, child("leave-since"));
  const float t = memory->GetFloat(slot, -1);
  return t < 0 ? std::nullopt : std::optional<double>(t);
}
void MenuSlots::set_leave_since(std::size_t row, std::optional<double> time) const {
  const ImGuiID slot = ImHashData(&row, sizeof row, child("leave-since"));
  memory->SetFloat(slot, time ? static_cast<float>(*time) : -1.0F);
}

namespace {
ImGuiID dismissal_id(ImGuiID viewport) {
  return ImHashData(&viewport, sizeof viewport, ImHashStr("popup-dismissed-at"));
}
} // namespace

void set_dismissal_point(ImGuiStorage& memory, ImGuiID viewport, ImVec2 point) {
  // The flag sits at the hashed id and the two coordinates at the next two ids. Clearing resets
  // the flag alone; the old coordinates stay but dismissal_point no longer returns them.
  const ImGuiID id = dismissal_id(viewport);
  memory.SetBool(id, true);
  memory.SetFloat(id + 1, point.x);
  memory.SetFloat(id + 2, point.y);
}

void clear_dismissal_point(ImGuiStorage& memory, ImGuiID viewport) {
  memory.SetBool(dismissal_id(viewport), false);
}

std::optional<ImVec2> dismissal_point(ImGuiStorage& memory, ImGuiID viewport) {
  const ImGuiID id = dismissal_id(viewport);
  if (!memory.GetBool(id, false))
    return std::nullopt;
  return ImVec2(memory.GetFloat(id + 1), memory.GetFloat(id + 2));
}

// Positions count characters of the output text, not bytes of the label. "Save && e&xit" becomes
// "Save & exit" with key_index 8: the doubled mark adds one character and the single mark adds
// none. A lone "&" at the very end has nothing to mark and is kept as text.
AccessLabel parse_access_key(std::string_view label) {
  AccessLabel out;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < label.size();) {
    if (label[i] == '&' && i + 1 < label.size()) {
      if (label[i + 1] == '&') {
        out.text += '&';
        ++chars;
        i += 2;
        continue;
      }
      out.key_index = chars;
      ++i;
      continue;
    }
    // One whole UTF-8 character: its lead byte and continuation bytes.
    std::size_t len = 1;
    // Continuation bytes have the form 10xxxxxx, so the loop stops at the next lead byte or the
    // end of the label.
    while (i + len < label.size() && (static_cast<unsigned char>(label[i + len]) & 0xC0) == 0x80)
      ++len;
    out.text.append(label.substr(i, len));
    ++chars;
    i += len;
  }
  return out;
}

// Trailing white space is trimmed in every case, even when no hint is found. The result is a view
// into the caller's text and lives only as long as that text.
std::string_view strip_key_hint(std::string_view label) {
  std::string_view s = label;
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  const std::size_t open = s.rfind(" (");
  if (open == std::string_view::npos || !s.ends_with(')'))
    return s;
  // The 3 stands for the space and the two brackets. "Open (Ctrl+O)" has 13 bytes and open is 4,
  // so the hint is the 6 bytes from offset 6.
  const std::string_view hint = s.substr(open + 2, s.size() - open - 3);
  // To pass as a key hint the bracketed part must be 1 to 12 bytes without a space, and either
  // contain "-" or "+" or begin with "F", as F5 does. Ordinary remarks such as "(all files)"
  // therefore stay in the label.
  if (hint.empty() || hint.size() >= 13 || hint.find(' ') != std::string_view::npos)
    return s;
  if (hint.find_first_of("-+") != std::string_view::npos || hint.front() == 'F')
    return s.substr(0, open);
  return s;
}

std::string key_label(std::string_view hint) {
  return std::string(i18n::tr_in("key", hint));
}

void show_access_keys(ImGuiContext& context) {
  // Only the first call for a context gets past this test, so the shutdown hook is added once.
  if (!access_key_contexts().insert(&context).second)
    return;
  // Forgotten with the context, so that a later one made at the same
  // address starts without underlines.
  ImGuiContextHook hook;
  hook.Type = ImGuiContextHookType_Shutdown;
  hook.Callback = [](ImGuiContext* ctx, ImGuiContextHook*) { access_key_contexts().erase(ctx); };
  ImGui::AddContextHook(&context, &hook);
}

bool access_keys_visible(ImGuiContext& context) {
  return winui::theme_palette().access_keys_always || access_key_contexts().contains(&context);
}

namespace {

struct MenuKeys {
  // The start value -10 lies far below any frame count, so a fresh entry never looks like a menu
  // shown in the last frame.
  int shown_frame = -10; // the context's frame of the last showing
  int kept_frame = -10;
  std::vector<int> kept;
};

std::unordered_map<ImGuiContext*, MenuKeys>& menu_keys() {
  static std::unordered_map<ImGuiContext*, MenuKeys> keys;
  return keys;
}

// As a frame of the context begins (its frame count already the new one).
void keep_keys_for_menu(ImGuiContext* context, ImGuiContextHook*) {
  auto found = menu_keys().find(context);
  if (found == menu_keys().end())
    return;
  MenuKeys& m = found->second;
  // Keys nobody took in the previous frame are dropped here, so they can't act late.
  m.kept.clear();
  // Only a menu shown in the frame just ended gets the keys. If it was last shown in frame 41,
  // frame 42 takes them; when nothing shows in 42, frame 43 leaves them to the window.
  if (m.shown_frame != context->FrameCount - 1)
    return;
  ImGuiIO& io = context->IO;
  // Shortcuts with Ctrl or the command key stay the window's.
  if (io.KeyCtrl || io.KeySuper)
    return;
  for (ImGuiKey_ name : {ImGuiKey_Enter, ImGuiKey_KeyPadEnter, ImGuiKey_Space, ImGuiKey_Escape,
                         ImGuiKey_UpArrow, ImGuiKey_DownArrow, ImGuiKey_Home, ImGuiKey_End}) {
    const int key = io.KeyMap[name];
    if (key < 0 || key >= IM_ARRAYSIZE(io.KeysDown) || !ImGui::IsKeyPressed(key, true))
      continue;
    m.kept.push_back(key);
    // As a control's taking of a press does: gone for every later question.
    io.KeysDownDuration[key] = -1.0F;
    io.KeysDown[key] = false;
  }
  m.kept_frame = context->FrameCount;
}

} // namespace

void note_menu_shown() {
  ImGuiContext* context = ImGui::GetCurrentContext();
  // The hooks belong to the first showing in a context. Adding them again on later showings would
  // run keep_keys_for_menu several times a frame, and the second run would clear what the first
  // had kept.
  auto [at, added] = menu_keys().try_emplace(context);
  at->second.shown_frame = context->FrameCount;
  if (!added)
    return;
  ImGuiContextHook keep;
  keep.Type = ImGuiContextHookType_NewFramePost;
  keep.Callback = keep_keys_for_menu;
  ImGui::AddContextHook(context, &keep);
  // Forgotten with the context, so that a later one made at the same
  // address starts with no menu.
  ImGuiContextHook forget;
  forget.Type = ImGuiContextHookType_Shutdown;
  forget.Callback = [](ImGuiContext* ctx, ImGuiContextHook*) { menu_keys().erase(ctx); };
  ImGui::AddContextHook(context, &forget);
}

void note_menu_closed() {
  auto found = menu_keys().find(ImGui::GetCurrentContext());
  // The entry is reset, not erased: its hooks stay registered, and a missing entry would make the
  // next showing add them again.
  if (found != menu_keys().end())
    found->second.shown_frame = -10;
}

bool menu_showing() {
  const ImGuiContext* context = ImGui::GetCurrentContext();
  const auto found = menu_keys().find(const_cast<ImGuiContext*>(context));
  // The last frame counts too, because code that runs before the menu in this frame can't yet see
  // this frame's showing.
  return found != menu_keys().end() && found->second.shown_frame >= context->FrameCount - 1;
}

std::vector<int> take_menu_keys() {
  ImGuiContext* context = ImGui::GetCurrentContext();
  auto found = menu_keys().find(context);
  // Keys count only in the frame that kept them. The exchange below empties the list, so the first
  // caller in a frame gets them and a later one gets none.
  if (found == menu_keys().end() || found->second.kept_frame != context->FrameCount)
    return {};
  return std::exchange(found->second.kept, {});
}

std::vector<int> pressed_keys() {
  const ImGuiIO& io = ImGui::GetIO();
  std::vector<int> keys;
  if (io.KeyCtrl || io.KeySuper)
    return keys;
  for (int key = 0; key < IM_ARRAYSIZE(io.KeysDown); ++key) {
    // Modifiers are skipped so that pressing Shift or Alt alone is not reported as a key.
    if (key >= k_first_modifier_key && key <= k_last_modifier_key)
      continue;
    if (ImGui::IsKeyPressed(key, true))
      keys.push_back(key);
  }
  return keys;
}

std::string count_in_parens(std::uint64_t count) {
  std::string text = "(";
  text += i18n::format_count(count);
  text += ')';
  return text;
}

std::string_view intern_error_text(InternError error) {
  switch (error) {
  case InternError::too_long:
    return "The text is too long to keep.";
  case InternError::full:
    return "No more texts can be kept.";
  }
  // Reached only by a value outside the enumerators, which an enum with a fixed underlying type
  // can hold.
  return "The text cannot be kept.";
}

std::expected<std::string_view, InternError> intern_str(std::string_view text) {
  // The length test comes before the lock and before any copy, so an overlong text costs neither.
  if (text.size() > k_intern_longest)
    return std::unexpected(InternError::too_long);
  // Never destroyed: the texts it hands out are used until the process ends.
  static auto* const store = new std::unordered_set<std::string>();
  static std::mutex lock;
  std::lock_guard guard(lock);
  // The lookup comes before the size limit: a text already kept is still returned when the store
  // is full. Equal texts share one stored copy.
  if (auto it = store->find(std::string(text)); it != store->end())
    return std::string_view(*it);
  if (store->size() >= k_intern_most)
    return std::unexpected(InternError::full);
  // Elements of a node-based set keep their address through rehashing.
  return std::string_view(*store->emplace(text).first);
}

float menu_label_width(std::string_view text) {
  // NOTE: the label is measured in the font the menus paint it in; there is
  // no second, system font to agree with here.
  return std::ceil(winui::layout_text({"tahoma", winui::size(theme::Size::font_ui)}, text));
}

} // namespace tov::chrome
