#include "app/winui/keys.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "app/host/frame_request.hpp"
#include "app/winui/button.hpp"
#include "app/winui/edit_menu.hpp"
#include "app/winui/paint.hpp"

namespace tov::winui {

bool take_key_press(int key) {
  ImGuiIO& io = ImGui::GetIO();
  if (key < 0 || key >= IM_ARRAYSIZE(io.KeysDown) || !ImGui::IsKeyPressed(key, true))
    return false;
  // A negative duration reads as "not down" for every later question.
  io.KeysDownDuration[key] = -1.0F;
  io.KeysDown[key] = false;
  return true;
}

bool key_pressed(int key) {
  const ImGuiIO& io = ImGui::GetIO();
  if (io.KeyCtrl || io.KeySuper)
    return false;
  return take_key_press(key);
}

bool enter_pressed() {
  const ImGuiIO& io = ImGui::GetIO();
  if (io.KeyAlt || io.KeyCtrl || io.KeyShift || io.KeySuper)
    return false;
  return ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Enter], true);
}

bool escape_pressed() {
  return ImGui::IsKeyPressed(ImGui::GetIO().KeyMap[ImGuiKey_Escape], true);
}

namespace {

thread_local KeyClaims* t_claims = nullptr;

struct DefaultPress {
  ImGuiContext* context = nullptr;
  ImGuiID id = 0;
  int frame = 0;
};
thread_local std::optional<DefaultPress> t_default_press;

} // namespace

KeyClaims::KeyClaims() : outer_(std::exchange(t_claims, this)) {}

KeyClaims::~KeyClaims() {
  t_claims = outer_;
}

bool KeyClaims::claimed(int key) const {
  return std::ranges::find(keys_, key) != keys_.end();
}

void claim_key(int key) {
  if (t_claims && !t_claims->claimed(key))
    t_claims->keys_.push_back(key);
}

bool key_claimed(int key) {
  return t_claims && t_claims->claimed(key);
}

void note_default_button(ImGuiID id, bool enabled) {
  if (t_claims && !t_claims->default_)
    t_claims->default_ = DefaultButton{id, enabled};
}

void press_default_button_next(ImGuiID id) {
  t_default_press = DefaultPress{ImGui::GetCurrentContext(), id, ImGui::GetFrameCount()};
  request_frame_within(std::chrono::milliseconds(0));
}

bool take_default_press(ImGuiID id) {
  if (!t_default_press || t_default_press->context != ImGui::GetCurrentContext())
    return false;
  // A press the button did not take in the next frame is forgotten.
  if (ImGui::GetFrameCount() > t_default_press->frame + 1) {
    t_default_press.reset();
    return false;
  }
  if (t_default_press->id != id || ImGui::GetFrameCount() != t_default_press->frame + 1)
    return false;
  t_default_press.reset();
  return true;
}

std::optional<std::size_t> tab_switch_keys(std::size_t count, std::size_t current) {
  const ImGuiIO& io = ImGui::GetIO();
  if (count == 0 || !io.KeyCtrl)
    return std::nullopt;
  const int tab = io.KeyMap[ImGuiKey_Tab];
  if ((!io.KeyShift && take_key_press(tab)) || take_key_press(io.KeyMap[ImGuiKey_PageDown]))
    return (current + 1) % count;
  if ((io.KeyShift && take_key_press(tab)) || take_key_press(io.KeyMap[ImGuiKey_PageUp]))
    return (current % count + count - 1) % count;
  return std::nullopt;
}

namespace {

struct TabOrder {
  ImGuiID init_pending = 0; // the first control a new window is about to give the focus record
  ImGuiID init_chosen = 0;  // the control holding it since, until a Tab
};

// Keyed by context; the entry goes with its context.
thread_local std::unordered_map<ImGuiContext*, TabOrder*> t_tab_order;

} // namespace

void keep_tab_order(ImGuiContext& context) {
  auto* order = new TabOrder;
  t_tab_order[&context] = order;
  ImGuiContextHook before;
  before.Type = ImGuiContextHookType_NewFramePre;
  before.UserData = order;
  before.Callback = [](ImGuiContext* ctx, ImGuiContextHook* hook) {
    static_cast<TabOrder*>(hook->UserData)->init_pending = ctx->NavInitResultId;
  };
  ImGuiContextHook after;
  after.Type = ImGuiContextHookType_NewFramePost;
  after.UserData = order;
  after.Callback = [](ImGuiContext* ctx, ImGuiContextHook* hook) {
    ImGuiContext& g = *ctx;
    TabOrder& t = *static_cast<TabOrder*>(hook->UserData);
    if (t.init_pending != 0 && g.NavId == t.init_pending)
      t.init_chosen = g.NavId;
    // A click gives the focus the user means, also to the control that
    // holds the new window's record: Tab goes on from there.
    for (int button = 0; button < 3; ++button)
      if (g.IO.MouseClicked[button])
        t.init_chosen = 0;
    // The frame's Tab request is made and no control has been seen yet.
    // Going on from the focused control is what the toolkit does only for
    // one being edited. The record a new window gives its first control is
    // no focus the user gave: the first Tab starts from the first control.
    if ((g.NavMoveFlags & ImGuiNavMoveFlags_Tabbing) && g.NavMoveScoringItems && g.NavTabbingDir == 0 &&
        g.NavId != 0) {
      if (g.NavId == t.init_chosen)
        t.init_chosen = 0;
      else
        g.NavTabbingDir = +1;
    }
  };
  ImGuiContextHook end;
  end.Type = ImGuiContextHookType_Shutdown;
  end.UserData = order;
  end.Callback = [](ImGuiContext* ctx, ImGuiContextHook* hook) {
    t_tab_order.erase(ctx);
    delete static_cast<TabOrder*>(hook->UserData);
  };
  for (const ImGuiContextHook* hook : {&before, &after, &end})
    ImGui::AddContextHook(&context, hook);
}

namespace {

struct ArrowTarget {
  ImGuiID id = 0;
  Rect rect;
  ImGuiWindow* window = nullptr;
  ImGuiStorage* editor_memory = nullptr; // set for an editor
  ImGuiID editor_slot = 0;
};

struct Filter {
  ImGuiID id = 0;
  int frame = -1;
  KeptKeys keys;
};

// A focused control that became disabled: the focus goes to the first
// target offered after `after` in its window.
struct Passing {
  ImGuiWindow* window = nullptr;
  std::size_t after = 0;
  bool seen = false; // the keyboard was in use: the user saw the focus go on
};

struct ArrowFocus {
  std::vector<ArrowTarget> targets; // in drawing order, which is the Tab order
  std::vector<ImGuiID> last_frame;  // the targets' ids of the frame before
  Filter filter;
  std::optional<Passing> passing;
};

// Keyed by context; the entry goes with its context.
thread_local std::unordered_map<ImGuiContext*, std::unique_ptr<ArrowFocus>> t_arrow_focus;

ArrowFocus* arrow_focus_of(ImGuiContext* ctx) {
  const auto it = t_arrow_focus.find(ctx);
  return it == t_arrow_focus.end() ? nullptr : it->second.get();
}

enum class Towards : std::uint8_t { left, right, up, down };

// The nearest target whose centre lies in the direction, within 45 degrees
// of it or level with the focused control; distance across counts double.
const ArrowTarget* nearest(const std::vector<ArrowTarget>& targets, const ArrowTarget& from,
                           Towards towards) {
  const float fx = (from.rect.left + from.rect.right) / 2, fy = (from.rect.top + from.rect.bottom) / 2;
  const bool across_x = towards == Towards::up || towards == Towards::down;
  const ArrowTarget* best = nullptr;
  float best_score = 0;
  for (const ArrowTarget& t : targets) {
    if (t.id == from.id || t.window != from.window)
      continue;
    const float dx = (t.rect.left + t.rect.right) / 2 - fx, dy = (t.rect.top + t.rect.bottom) / 2 - fy;
    float along = 0, across = 0;
    bool level = false;
    switch (towards) {
    case Towards::left:
      along = -dx;
      break;
    case Towards::right:
      along = dx;
      break;
    case Towards::up:
      along = -dy;
      break;
    case Towards::down:
      along = dy;
      break;
    }
    if (across_x) {
      across = std::abs(dx);
      level = t.rect.left < from.rect.right && from.rect.left < t.rect.right;
    } else {
      across = std::abs(dy);
      level = t.rect.top < from.rect.bottom && from.rect.top < t.rect.bottom;
    }
    if (along <= 0.5F || (!level && across > along))
      continue;
    const float score = along + 2 * (level ? 0 : across);
    if (!best || score < best_score) {
      best = &t;
      best_score = score;
    }
  }
  return best;
}

void give_focus(ImGuiContext& g, const ArrowTarget& to) {
  if (to.editor_memory) {
    to.editor_memory->SetBool(to.editor_slot, true);
  } else {
    ImGui::SetFocusID(to.id, to.window);
    g.NavDisableHighlight = false;
  }
}

// The focus of a control that became disabled goes on in Tab order, round
// to the window's first control; a window with no other leaves it unset.
void pass_focus(ImGuiContext& g, ArrowFocus& state) {
  const Passing passing = *std::exchange(state.passing, std::nullopt);
  const ArrowTarget* to = nullptr;
  for (std::size_t i = 0; i < state.targets.size() && !to; ++i) {
    const ArrowTarget& t = state.targets[(passing.after + i) % state.targets.size()];
    if (t.window == passing.window)
      to = &t;
  }
  if (!to || g.NavId != 0 || g.ActiveId != 0)
    return;
  give_focus(g, *to);
  // A focus the user did not see (a click left it) and the program moved on
  // is no focus the user gave: Enter there is still the default button's.
  if (!passing.seen && !to->editor_memory)
    if (auto order = t_tab_order.find(&g); order != t_tab_order.end())
      order->second->init_chosen = to->id;
}

void move_by_arrows(ImGuiContext* ctx, ImGuiContextHook*) {
  ArrowFocus* state = arrow_focus_of(ctx);
  if (!state)
    return;
  ImGuiContext& g = *ctx;
  if (state->passing) {
    pass_focus(g, *state);
    return;
  }
  const ImGuiIO& io = g.IO;
  if (io.KeyCtrl || io.KeyAlt || io.KeySuper)
    return;
  const ArrowTarget* from = nullptr;
  for (const ArrowTarget& t : state->targets)
    if ((t.editor_memory ? g.ActiveId : g.NavId) == t.id && t.window == g.NavWindow)
      from = &t;
  if (!from)
    return;
  const KeptKeys kept =
      state->filter.id == from->id && state->filter.frame == g.FrameCount ? state->filter.keys : KeptKeys{};
  const std::pair<ImGuiKey, Towards> arrows[] = {{ImGuiKey_LeftArrow, Towards::left},
                                                 {ImGuiKey_RightArrow, Towards::right},
                                                 {ImGuiKey_UpArrow, Towards::up},
                                                 {ImGuiKey_DownArrow, Towards::down}};
  for (auto [key, towards] : arrows) {
    const bool horizontal = towards == Towards::left || towards == Towards::right;
    if ((horizontal && kept.horizontal) || (!horizontal && kept.vertical))
      continue;
    if (!ImGui::IsKeyPressed(io.KeyMap[key], true))
      continue;
    const ArrowTarget* to = nearest(state->targets, *from, towards);
    if (!to)
      continue;
    (void)take_key_press(io.KeyMap[key]);
    if (from->editor_memory && g.ActiveId == from->id)
      ImGui::ClearActiveID();
    give_focus(g, *to);
    return;
  }
}

} // namespace

void move_focus_by_arrows(ImGuiContext& context) {
  auto& slot = t_arrow_focus[&context];
  if (slot)
    return;
  slot = std::make_unique<ArrowFocus>();
  ImGuiContextHook fresh;
  fresh.Type = ImGuiContextHookType_NewFramePre;
  fresh.Callback = [](ImGuiContext* ctx, ImGuiContextHook*) {
    if (ArrowFocus* state = arrow_focus_of(ctx)) {
      state->last_frame.clear();
      for (const ArrowTarget& t : state->targets)
        state->last_frame.push_back(t.id);
      state->targets.clear();
    }
  };
  ImGuiContextHook move;
  move.Type = ImGuiContextHookType_EndFramePre;
  move.Callback = move_by_arrows;
  ImGuiContextHook end;
  end.Type = ImGuiContextHookType_Shutdown;
  end.Callback = [](ImGuiContext* ctx, ImGuiContextHook*) { t_arrow_focus.erase(ctx); };
  for (const ImGuiContextHook* hook : {&fresh, &move, &end})
    ImGui::AddContextHook(&context, hook);
}

void setup_new_context(ImGuiContext& context) {
  keep_tab_order(context);
  track_keyboard_use(context);
  move_focus_by_arrows(context);
}

void pass_focus_on(ImGuiID id) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (id == 0 || (g.NavId != id && g.ActiveId != id))
    return;
  g.NavId = 0;
  if (ArrowFocus* state = arrow_focus_of(&g))
    state->passing = Passing{ImGui::GetCurrentWindow(), state->targets.size(), keyboard_in_use()};
}

bool holds_opening_focus(ImGuiID id) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const auto order = t_tab_order.find(ImGui::GetCurrentContext());
  return id != 0 && g.NavId == id && order != t_tab_order.end() && order->second->init_chosen == id;
}

bool control_holds_keys() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.NavId == 0)
    return false;
  if (auto order = t_tab_order.find(&g); order != t_tab_order.end() && order->second->init_chosen == g.NavId)
    return false;
  const ArrowFocus* state = arrow_focus_of(&g);
  if (!state)
    return false;
  return std::ranges::any_of(state->targets, [&](const ArrowTarget& t) { return t.id == g.NavId; }) ||
         std::ranges::find(state->last_frame, g.NavId) != state->last_frame.end();
}

void offer_arrow_focus(ImGuiID id, Rect rect) {
  if (ArrowFocus* state = arrow_focus_of(ImGui::GetCurrentContext()))
    state->targets.push_back({id, rect, ImGui::GetCurrentWindow()});
}

void offer_arrow_focus_editor(ImGuiID editor, Rect rect, ImGuiID focus_slot) {
  if (ArrowFocus* state = arrow_focus_of(ImGui::GetCurrentContext()))
    state->targets.push_back({editor, rect, ImGui::GetCurrentWindow(), ImGui::GetStateStorage(), focus_slot});
}

bool focus_request_stands(ImGuiStorage& memory, ImGuiID focus_slot, ImGuiID editor, bool enabled) {
  if (!memory.GetBool(focus_slot, false))
    return false;
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiWindow* window = g.CurrentWindow;
  // A press on the window's empty ground makes its move handle active: that
  // takes nothing from a control.
  const bool ground = window && (g.ActiveId == window->MoveId || g.ActiveId == window->RootWindow->MoveId);
  const bool other = g.ActiveId != 0 && g.ActiveId != editor && !ground;
  if (!enabled || g.ActiveId == editor || other) {
    memory.SetBool(focus_slot, false);
    return false;
  }
  return true;
}

namespace {
void keep_for(ImGuiContext& context, ImGuiID id, bool focused, KeptKeys keys) {
  if (!focused || id == 0)
    return;
  // A context without arrow movement has nothing to keep keys from.
  if (ArrowFocus* state = arrow_focus_of(&context))
    state->filter = {id, context.FrameCount, keys};
}
} // namespace

void keep_keys(ImGuiContext& context, const Response& response, bool horizontal, bool vertical, bool escape) {
  keep_for(context, response.id, response.focused, {horizontal, vertical, escape});
}

void keep_keys(ImGuiContext& context, const EditResponse& response, bool horizontal, bool vertical,
               bool escape) {
  keep_for(context, response.id, response.has_focus, {horizontal, vertical, escape});
}

KeptKeys kept_keys(ImGuiContext& context, ImGuiID id) {
  const ArrowFocus* state = arrow_focus_of(&context);
  if (!state || state->filter.id != id || state->filter.frame + 1 < context.FrameCount)
    return {};
  return state->filter.keys;
}

ImGuiID child_id(std::string_view kind, std::string_view key) {
  const ImGuiID seed = ImHashStr(kind.data(), kind.size(), ImGui::GetCurrentWindow()->ID);
  return ImHashStr(key.data(), key.size(), seed);
}

bool access_key_pressed(std::string_view character) {
  ImGuiIO& io = ImGui::GetIO();
  if (!io.KeyAlt || character.empty())
    return false;
  UChar32 c = 0;
  std::int32_t at = 0;
  U8_NEXT(character.data(), at, std::int32_t(character.size()), c);
  if (c < 0)
    return false;
  // The windowing layer numbers letter and digit keys by their upper-case
  // ASCII code.
  const UChar32 upper = u_toupper(c);
  if (((upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9')) && take_key_press(int(upper)))
    return true;
  // A character that names no key of ours (a letter of another script) is
  // matched in this frame's typed text, upper-case as Alt with it types.
  ImVector<ImWchar>& typed = io.InputQueueCharacters;
  for (int i = 0; i < typed.Size; ++i) {
    if (UChar32(typed[i]) == upper) {
      typed.erase(typed.Data + i);
      return true;
    }
  }
  return false;
}

KeyView::~KeyView() {
  ImGuiIO& io = ImGui::GetIO();
  for (auto it = keys_.rbegin(); it != keys_.rend(); ++it) {
    io.KeysDown[it->key] = it->down;
    io.KeysDownDuration[it->key] = it->duration;
  }
  if (mods_saved_) {
    io.KeyCtrl = ctrl_;
    io.KeyShift = shift_;
    io.KeyAlt = alt_;
    io.KeySuper = super_;
    io.KeyMods = mods_;
  }
}

void KeyView::save(int key) {
  ImGuiIO& io = ImGui::GetIO();
  keys_.push_back({key, io.KeysDown[key], io.KeysDownDuration[key]});
}

void KeyView::press(int key) {
  ImGuiIO& io = ImGui::GetIO();
  if (key < 0 || key >= IM_ARRAYSIZE(io.KeysDown))
    return;
  save(key);
  io.KeysDown[key] = true;
  io.KeysDownDuration[key] = 0.0F;
}

void KeyView::hide(int key) {
  ImGuiIO& io = ImGui::GetIO();
  if (key < 0 || key >= IM_ARRAYSIZE(io.KeysDown))
    return;
  save(key);
  io.KeysDown[key] = false;
  io.KeysDownDuration[key] = -1.0F;
}

void KeyView::modifiers(bool ctrl, bool shift) {
  ImGuiIO& io = ImGui::GetIO();
  if (!mods_saved_) {
    mods_saved_ = true;
    ctrl_ = io.KeyCtrl;
    shift_ = io.KeyShift;
    alt_ = io.KeyAlt;
    super_ = io.KeySuper;
    mods_ = io.KeyMods;
  }
  io.KeyCtrl = ctrl;
  io.KeyShift = shift;
  io.KeyAlt = false;
  io.KeySuper = false;
  io.KeyMods = (ctrl ? ImGuiKeyModFlags_Ctrl : 0) | (shift ? ImGuiKeyModFlags_Shift : 0);
}

} // namespace tov::winui
