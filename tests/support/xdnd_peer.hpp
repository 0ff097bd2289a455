/*
 * Plays both ends of an XDND exchange with raw Xlib messages. As a source, enter() announces the
 * offers and waits for the target's status, and drop() or leave() then goes on with the target,
 * destination and outcome it stored; both waiting loops serve data requests through answer(). As a
 * target, open_target() makes a window on a second connection and gives it to a thread running
 * serve_target(), which reports through a guarded list and an atomic flag. Check ok() first, since
 * the other calls need an open display, and call enter() before drop() or leave().
 */
#pragma once
// Another program's side of drag and drop (XDND, version 5) for the window
// tests, on a display connection of its own: a source that drops offered
// texts on a window as a browser or a file manager does, and a target window
// that takes a text/uri-list dropped on it, answering from a thread of its
// own while the test moves the pointer.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tov::test {

class XdndPeer {
public:
  struct Offer {
    std::string type;  // "text/uri-list", "UTF8_STRING", "text/x-moz-url"...
    std::string bytes; // as the property holds them
  };

  // A failed connection leaves display_ null, which ok() reports. The 1x1 window is never mapped:
  // it names the source in each message, owns the selection and receives the target's answers.
  explicit XdndPeer(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    if (!display_)
      return;
    root_ = DefaultRootWindow(display_);
    window_ = XCreateSimpleWindow(display_, root_, 0, 0, 1, 1, 0, 0, 0);
  }
  // The flag has to be set before the join, or serve_target() would loop on and the join would
  // never return. That thread closes its own connection, so only display_ is closed here.
  ~XdndPeer() {
    stop_ = true;
    if (target_thread_.joinable())
      target_thread_.join();
    if (display_)
      XCloseDisplay(display_);
  }
  XdndPeer(const XdndPeer&) = delete;
  XdndPeer& operator=(const XdndPeer&) = delete;

  bool ok() const { return display_ != nullptr; }

  // What the target answered.
  struct Outcome {
    bool accepted = false;          // at XdndStatus
    bool finished = false;          // XdndFinished said the drop was taken
    std::vector<std::string> asked; // the types the target converted
  };

  // A drag with the offers enters the top-level window `target` (its
  // XdndProxy followed) and stops over it: whether the target accepts it;
  // none when it did not answer.
  std::optional<bool> enter(unsigned long target, const std::vector<Offer>& offers,
                            std::chrono::seconds limit = std::chrono::seconds(10)) {
    // Copied, because drop() still answers requests from them after the caller's vector may be
    // gone.
    offers_ = offers;
    target_ = target;
    dest_ = destination(target);
    outcome_ = Outcome{};
    // Ownership comes before XdndEnter: a target may ask for the data as soon as it hears of the
    // drag, and the server sends such requests to the selection's owner.
    XSetSelectionOwner(display_, atom("XdndSelection"), window_, CurrentTime);
    // Xlib takes format 32 property data as an array of long, even where long has 64 bits, so a
    // 32-bit element type would be misread.
    std::vector<long> types;
    for (const Offer& offer : offers)
      types.push_back(static_cast<long>(atom(offer.type.c_str())));
    XChangeProperty(display_, window_, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(types.data()), static_cast<int>(types.size()));
    // Unused type slots are 0, the atom None: two offers leave the third slot 0.
    const auto type_at = [&](std::size_t i) { return i < types.size() ? types[i] : 0L; };
    // The second word carries the version in its top byte and, in bit 0, whether the type list
    // property must be read. Two offers give 0x05000000; four give 0x05000001, as just three types
    // fit in the message.
    send(dest_, target, "XdndEnter",
         {static_cast<long>(window_), (5L << 24) | (types.size() > 3 ? 1 : 0), type_at(0), type_at(1),
          type_at(2)});
    int x = 0, y = 0;
    Window child = 0;
    // XdndPosition wants root coordinates packed into one word. For a target at (100, 50) the
    // point (10, 10) inside it becomes (110, 60), sent as (110 << 16) | 60.
    XTranslateCoordinates(display_, target, root_, 10, 10, &x, &y, &child);
    send(dest_, target, "XdndPosition",
         {static_cast<long>(window_), 0, (static_cast<long>(x) << 16) | y, CurrentTime,
          static_cast<long>(atom("XdndActionCopy"))});
    XFlush(display_);
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      XEvent event;
      if (!next_event(event))
        continue;
      if (event.type == ClientMessage && event.xclient.message_type == atom("XdndStatus")) {
        outcome_.accepted = (event.xclient.data.l[1] & 1) != 0;
        return outcome_.accepted;
      }
      // The target may read the data before it answers, as browsers let it.
      if (event.type == SelectionRequest)
        answer(event.xselectionrequest, offers_, outcome_.asked);
    }
    // No answer within the limit is kept apart from a refusal, which returns false.
    return std::nullopt;
  }

  // The entered drag leaves without a drop.
  void leave() {
    send(dest_, target_, "XdndLeave", {static_cast<long>(window_), 0, 0, 0, 0});
    XFlush(display_);
  }

  // The entered drag is dropped: none when the target never said it done.
  std::optional<Outcome> drop(std::chrono::seconds limit = std::chrono::seconds(10)) {
    send(dest_, target_, "XdndDrop", {static_cast<long>(window_), 0, CurrentTime, 0, 0});
    XFlush(display_);
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      XEvent event;
      if (!next_event(event))
        continue;
      if (event.type == ClientMessage && event.xclient.message_type == atom("XdndFinished")) {
        // Bit 0 says whether the target took the drop. The returned outcome also holds what
        // enter() recorded: the acceptance and any types converted before the drop.
        outcome_.finished = (event.xclient.data.l[1] & 1) != 0;
        return outcome_;
      }
      if (event.type == SelectionRequest)
        answer(event.xselectionrequest, offers_, outcome_.asked);
    }
    return std::nullopt;
  }

  // Enters and drops.
  std::optional<Outcome> drop_on(unsigned long target, const std::vector<Offer>& offers) {
    // Tests whether an answer came, not what it was: an optional holding false counts as true
    // here, so a refused drag is dropped as well.
    if (!enter(target, offers))
      return std::nullopt;
    return drop();
  }

  // A mapped window at (x, y) that takes text/uri-list drops; the drops it
  // took come from `dropped`.
  unsigned long open_target(int x, int y, int width, int height) {
    // Call this at most once per object: assigning a new thread over one that is still joinable
    // ends the program. The connection is separate because serve_target() reads its events on
    // another thread.
    Display* d = XOpenDisplay(DisplayString(display_));
    target_display_ = d;
    XSetWindowAttributes attributes{};
    // Keeps a window manager from moving or framing the window, so it stays at the given position.
    attributes.override_redirect = True;
    attributes.background_pixel = 0x3366aa;
    const Window w = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    const long version = 5;
    XChangeProperty(d, w, XInternAtom(d, "XdndAware", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XMapRaised(d, w);
    // Waits until the server has handled the requests, so the window and its XdndAware property
    // exist before the id is returned. After this the connection belongs to the thread.
    XSync(d, False);
    target_thread_ = std::thread([this, d, w] { serve_target(d, w); });
    return w;
  }
  std::vector<std::string> dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
  }
  // Whether a drag has entered the target so far.
  bool entered() const { return entered_; }

private:
  Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

  // Takes one event if there is one, else sleeps 5 ms and returns false. A plain XNextEvent would
  // block past the caller's time limit.
  bool next_event(XEvent& event) {
    if (XPending(display_) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return false;
    }
    XNextEvent(display_, &event);
    return true;
  }

  // Gives the window that messages must be sent to: the one named by XdndProxy, or the target
  // itself when the property is absent or does not hold exactly one window.
  Window destination(Window target) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window dest = target;
    if (XGetWindowProperty(display_, target, atom("XdndProxy"), 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        data && count == 1)
      dest = static_cast<Window>(*reinterpret_cast<const long*>(data));
    if (data)
      XFree(data);
    return dest;
  }

  // The receiver `to` and the `window` named inside the event differ when a proxy is in use: the
  // proxy gets the message but learns from it which window is meant.
  void send(Window to, Window window, const char* type, std::array<long, 5> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(type);
    event.xclient.format = 32;
    for (std::size_t i = 0; i < 5; ++i)
      event.xclient.data.l[i] = data[i];
    XSendEvent(display_, to, False, NoEventMask, &event);
  }

  // Serves one conversion request. The type is recorded in `asked` even when no offer matches; the
  // reply then keeps property None, which tells the requestor that the conversion was refused.
  void answer(const XSelectionRequestEvent& r, const std::vector<Offer>& offers,
              std::vector<std::string>& asked) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    reply.xselection.property = None;
    char* name = XGetAtomName(display_, r.target);
    asked.emplace_back(name ? name : "");
    for (const Offer& offer : offers)
      if (name && offer.type == name) {
        // The bytes must be on the requestor's window before SelectionNotify goes out, as that
        // event tells it to read them.
        XChangeProperty(display_, r.requestor, r.property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offer.bytes.data()),
                        static_cast<int>(offer.bytes.size()));
        reply.xselection.property = r.property;
      }
    if (name)
      XFree(name);
    XSendEvent(display_, r.requestor, False, NoEventMask, &reply);
    XFlush(display_);
  }

  void serve_target(Display* d, Window w) {
    const Atom uri_list = XInternAtom(d, "text/uri-list", False);
    const Atom property = XInternAtom(d, "_PEER_DROP", False);
    Window source = 0;
    // Polls rather than blocking in XNextEvent, so a set stop_ is noticed even when no more events
    // arrive.
    while (!stop_) {
      if (XPending(d) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      XEvent event;
      XNextEvent(d, &event);
      const auto reply = [&](const char* type, long l1, long l2) {
        XEvent r{};
        r.xclient.type = ClientMessage;
        r.xclient.window = source;
        r.xclient.message_type = XInternAtom(d, type, False);
        r.xclient.format = 32;
        r.xclient.data.l[0] = static_cast<long>(w);
        r.xclient.data.l[1] = l1;
        r.xclient.data.l[4] = l2;
        // XdndStatus has its action in the fifth word and XdndFinished in the third, so a finish
        // puts it in both and a status leaves the third 0.
        r.xclient.data.l[2] = std::string_view(type) == "XdndFinished" ? l2 : 0;
        XSendEvent(d, source, False, NoEventMask, &r);
        XFlush(d);
      };
      if (event.type == ClientMessage) {
        const Atom type = event.xclient.message_type;
        // Kept outside the loop because the SelectionNotify that arrives later does not name the
        // drag's source, which the finish message is sent to.
        source = static_cast<Window>(event.xclient.data.l[0]);
        if (type == XInternAtom(d, "XdndEnter", False)) {
          entered_ = true;
        } else if (type == XInternAtom(d, "XdndPosition", False)) {
          reply("XdndStatus", 1, static_cast<long>(XInternAtom(d, "XdndActionCopy", False)));
        } else if (type == XInternAtom(d, "XdndDrop", False)) {
          XConvertSelection(d, XInternAtom(d, "XdndSelection", False), uri_list, property, w,
                            static_cast<Time>(event.xclient.data.l[2]));
          XFlush(d);
        }
      } else if (event.type == SelectionNotify && event.xselection.property != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The length counts 32-bit units, so up to 4 MiB is read. True deletes the property once
        // it has been read to its end.
        if (XGetWindowProperty(d, w, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                               &after, &data) == Success &&
            data) {
          std::lock_guard lock(mutex_);
          dropped_.emplace_back(reinterpret_cast<const char*>(data), count);
        }
        if (data)
          XFree(data);
        // Sent after the text is in dropped_, so a test that waits for the source to finish
        // already finds it there.
        reply("XdndFinished", 1, static_cast<long>(XInternAtom(d, "XdndActionCopy", False)));
      }
    }
    XCloseDisplay(d);
  }

  Display* display_ = nullptr;
  Window root_ = 0;
  Window window_ = 0;
  Display* target_display_ = nullptr;
  std::vector<Offer> offers_;
  Window target_ = 0;
  Window dest_ = 0;
  Outcome outcome_;
  std::thread target_thread_;
  std::atomic<bool> stop_ = false;
  std::atomic<bool> entered_ = false;
  // Guards dropped_, which the target thread fills while the test reads it; mutable so that the
  // const dropped() can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> dropped_;
};

} // namespace tov::test
