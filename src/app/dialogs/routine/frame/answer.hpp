#pragma once
// What a dialog's body answers each frame. Every answer type has a case for
// "no answer yet" (the window stays for another frame), a closed case (the
// window's close box, the title bar's Close, Alt+F4) and the dialog's own
// results. The frame only asks whether an answer is the first case, and
// puts the closed case in place of the body's answer when the window was
// asked to close (also by Escape or Enter, where the window's spec says
// they close it).
//
// An answer type of its own declares `bool is_none() const` and
// `static T closed(const T& body_answer)` (the body's answer of the frame is
// given, since some closed answers keep a byte the body chose); a window
// that can hide to the notification area may declare
// `static T hidden(const T& body_answer)` too. A type whose answers may also
// ask for something while the window stays open (a page to open) declares
// `bool closes() const`: the window's opening ends only with those.

#include <concepts>
#include <cstdint>

namespace tov::dialogs {

// The answer of most dialogs.
enum class DialogAnswer : std::uint8_t { none = 0, done = 1, dismissed = 2 };

template <class A> struct AnswerCases {
  static bool is_none(const A& answer) { return answer.is_none(); }
  static A closed(const A& body_answer) { return A::closed(body_answer); }
};

template <> struct AnswerCases<DialogAnswer> {
  static bool is_none(DialogAnswer answer) { return answer == DialogAnswer::none; }
  static DialogAnswer closed(DialogAnswer) { return DialogAnswer::dismissed; }
};

template <class A> bool no_answer_yet(const A& answer) {
  return AnswerCases<A>::is_none(answer);
}
// Whether the answer ends the window's opening (its place, its focus and its
// keys are then forgotten for the next one).
template <class A> bool answer_closes(const A& answer) {
  if constexpr (requires { answer.closes(); })
    return answer.closes();
  else
    return !no_answer_yet(answer);
}
template <class A> A closed_answer(const A& body_answer) {
  return AnswerCases<A>::closed(body_answer);
}
// The title bar's "Hide to the notification area": the type's
// `static T hidden(const T& body_answer)` when it has one, else closed.
template <class A> A hidden_answer(const A& body_answer) {
  if constexpr (requires { A::hidden(body_answer); })
    return A::hidden(body_answer);
  else
    return closed_answer(body_answer);
}

} // namespace tov::dialogs
