#pragma once
// What a window's host is given besides its window and the dialogs' states:
// the application to read, never to change, and the file pickers, whose
// answers it takes. What the user chose goes into the states' answers
// (states.hpp), which the frame applies once every window has drawn.
//
// Threads: the UI thread.

#include "app/core/app/app.hpp"

namespace tov::dialogs {

struct HostView {
  // Made from the application object the frame holds, where the frame
  // calls a host.
  HostView(app::App& owner) : app(owner), pickers(owner.pickers) {}

  const app::App& app;
  app::Pickers& pickers;
};

} // namespace tov::dialogs
