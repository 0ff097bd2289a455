/*
 * Keeps typed characters in order when some lie past U+FFFF. Ordinary ones go straight to the
 * toolkit until a wide one arrives; from then on all of them queue behind it. Each frame start
 * releases the ordinary run at the head or offers a wide run for that frame, and a run nobody
 * takes is dropped at the next start. Characters typed with Alt go by a separate path. All state
 * is per thread and per current context, so that context must be current in every call.
 */
#include "app/host/typed_chars.hpp"

#include <map>
#include <utility>

#include <imgui.h>

namespace tov::winui {
namespace {

struct Queue {
  std::u32string pending;
  bool handed = false; // the toolkit has had characters of this frame
  bool waited = false; // the run past U+FFFF at the head has had a frame
};

bool wide(char32_t c) {
  return c > 0xFFFF;
}

std::map<ImGuiContext*, Queue>& queues() {
  thread_local std::map<ImGuiContext*, Queue> t_queues;
  return t_queues;
}

Queue* current() {
  auto it = queues().find(ImGui::GetCurrentContext());
  return it == queues().end() ? nullptr : &it->second;
}

// The erase destroys q itself, so callers must not touch it afterwards.
void forget_if_empty(Queue& q) {
  if (q.pending.empty())
    queues().erase(ImGui::GetCurrentContext());
}

// The run of ordinary characters at the head goes to the toolkit.
void hand_ordinary(Queue& q) {
  ImGuiIO& io = ImGui::GetIO();
  std::size_t n = 0;
  while (n < q.pending.size() && !wide(q.pending[n]))
    io.AddInputCharacter(unsigned(q.pending[n++]));
  q.pending.erase(0, n);
  q.handed = true;
}

std::size_t wide_run(const Queue& q) {
  std::size_t n = 0;
  while (n < q.pending.size() && wide(q.pending[n]))
    ++n;
  return n;
}

// Typed with Alt: what came since the last frame, and what this frame reads.
struct AltTyped {
  std::u32string pending;
  std::u32string frame;
};

std::map<ImGuiContext*, AltTyped>& alt_typed() {
  thread_local std::map<ImGuiContext*, AltTyped> t_typed;
  return t_typed;
}

void start_alt_frame() {
  auto it = alt_typed().find(ImGui::GetCurrentContext());
  if (it == alt_typed().end())
    return;
  // Replaces the last frame's characters, so each is readable for one frame only.
  it->second.frame = std::exchange(it->second.pending, {});
  if (it->second.frame.empty())
    alt_typed().erase(it);
}

} // namespace

void type_modified_char(char32_t c, bool alt, bool ctrl) {
  if (alt && !ctrl)
    alt_typed()[ImGui::GetCurrentContext()].pending.push_back(c);
}

std::u32string alt_typed_this_frame() {
  auto it = alt_typed().find(ImGui::GetCurrentContext());
  return it == alt_typed().end() ? std::u32string() : it->second.frame;
}

void type_char(char32_t c) {
  ImGuiIO& io = ImGui::GetIO();
  Queue* q = current();
  if (!wide(c) && (!q || q->pending.empty())) {
    io.AddInputCharacter(unsigned(c));
    return;
  }
  if (!q) {
    q = &queues()[ImGui::GetCurrentContext()];
    // What the toolkit queued before comes first.
    for (const ImWchar earlier : io.InputQueueCharacters)
      q->pending.push_back(earlier);
    // They were copied into the queue; left here too, they would be typed twice.
    io.InputQueueCharacters.resize(0);
  }
  q->pending.push_back(c);
}

void start_typed_frame() {
  start_alt_frame();
  Queue* q = current();
  if (!q)
    return;
  q->handed = false;
  if (!q->pending.empty() && wide(q->pending.front())) {
    if (!q->waited) {
      q->waited = true;
      return;
    }
    q->pending.erase(0, wide_run(*q));
    q->waited = false;
  }
  hand_ordinary(*q);
  forget_if_empty(*q);
}

std::u32string take_typed_wide() {
  Queue* q = current();
  // Once ordinary characters were handed over in this frame, a wide run behind them waits for the
  // next one. With "a", a wide character and "b" queued, frame one hands over "a" and this returns
  // nothing; in frame two it returns the wide character and hands over "b".
  if (!q || q->handed || q->pending.empty() || !wide(q->pending.front()))
    return {};
  std::u32string run = q->pending.substr(0, wide_run(*q));
  q->pending.erase(0, run.size());
  q->waited = false;
  hand_ordinary(*q);
  forget_if_empty(*q);
  return run;
}

bool typed_waiting() {
  const Queue* q = current();
  return q && !q->pending.empty();
}

} // namespace tov::winui
