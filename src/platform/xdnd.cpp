/*
 * Speaks the XDND drag-and-drop protocol on an X connection of its own, both as target and as
 * source. One hidden window stands in for the program: taken windows name it as their proxy, so a
 * source's messages arrive here, and it also requests and owns the drag's selection. A watcher
 * thread polls the socket and calls the wake callback; step() then reads the events on its
 * caller's thread, passes them to the handlers and returns the finished drops. An incoming drag
 * goes from enter through a data fetch to a verdict and a drop; an outgoing one from motion
 * through status to drop and finished.
 */
#include "platform/xdnd.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "base/log.hpp"
#include "base/thread.hpp"
#include "platform/x_error_guard.hpp"

namespace tov::platform {
namespace {

using Clock = std::chrono::steady_clock;
// The highest protocol version spoken, announced on the proxy and on taken windows; toward a
// target it is lowered to the target's own.
constexpr long k_version = 5;
// A source that stops answering does not hold a drop (or a drag) for ever.
constexpr auto k_answer_limit = std::chrono::seconds(5);
// Dropped texts are small; more than this is refused.
constexpr long k_max_longs = 4L * 1024 * 1024;

struct Atoms {
  Atom aware, proxy, enter, position, status, leave, drop, finished, selection, type_list, action_copy,
      uri_list, moz_url, utf8, text_utf8, text_plain, targets, incr, property;
};

// The names, the results and the members of Atoms are matched by position alone. An atom added in
// the middle of one list must go to the same place in the others, or those after it get the wrong
// meaning.
Atoms intern(Display* display) {
  std::array<const char*, 19> names{
      "XdndAware",      "XdndProxy",     "XdndEnter",      "XdndPosition",  "XdndStatus",
      "XdndLeave",      "XdndDrop",      "XdndFinished",   "XdndSelection", "XdndTypeList",
      "XdndActionCopy", "text/uri-list", "text/x-moz-url", "UTF8_STRING",   "text/plain;charset=utf-8",
      "text/plain",     "TARGETS",       "INCR",           "_TOV_DROP"};
  std::array<Atom, 19> a{};
  XInternAtoms(display, const_cast<char**>(names.data()), static_cast<int>(names.size()), False, a.data());
  return {a[0],  a[1],  a[2],  a[3],  a[4],  a[5],  a[6],  a[7],  a[8], a[9],
          a[10], a[11], a[12], a[13], a[14], a[15], a[16], a[17], a[18]};
}

} // namespace

// The drag state, incoming and outgoing, has no lock and belongs to the thread that calls step().
// The watcher shares drained and stopping under the mutex, and reads display, stop_fd and wake,
// which are set before it starts.
struct Xdnd::Impl {
  Display* display = nullptr;
  Window root = 0;
  Window proxy = 0;
  Atoms atom{};
  std::function<void()> wake;
  std::function<bool(const DropData&)> usable;

  // The watcher thread that wakes the UI loop when the connection has data.
  Thread watcher;
  // Becomes readable to end the watcher's poll; -1 until open() has made it, which tells the
  // destructor that there is no watcher to stop.
  int stop_fd = -1;
  std::mutex mutex;
  std::condition_variable drained_cv;
  // Counts the calls of step(). A count, unlike a flag, needs no reset: the watcher waits until it
  // differs from the value it saw before waking the loop.
  std::uint64_t drained = 0;
  bool stopping = false;

  // ---- target ----
  std::set<Window> taken;
  // One drag over a taken window. It is judged once, when its data has come; until then accepted
  // is false and says nothing yet.
  struct Incoming {
    Window source = 0;
    Window target = 0;
    bool offered = false;  // it offers a form we read
    bool accepted = false; // its data, read during the drag, holds something to take
    bool judged = false;   // that data has all come (or stopped coming)
    bool fetching = false;
    bool status_owed = false; // a position waits for the answer the data gives
    std::vector<Atom> types;
    bool dropping = false;
    // The timestamp its conversions are made with; on_selection uses it to tell this drag's
    // answers from an earlier one's.
    Time time = CurrentTime;
    // Forms still to read; the front one is the request now under way.
    std::vector<Atom> to_fetch;
    DropData data;
    Clock::time_point since;
  };
  // One drag at a time: a new enter replaces what is here. end_drop and finish_drop empty it, so
  // nothing may use it after calling them.
  std::optional<Incoming> incoming;
  std::vector<XdndDrop> done;

  // ---- source ----
  struct Outgoing {
    // Kept until the target reports that it has finished, because it may ask for the data after
    // the drop.
    std::string uri_list;
    Window target = 0; // the window under the pointer that takes drops
    Window dest = 0;   // where its messages go (its proxy, or itself)
    long version = k_version;
    // A position was sent and not yet answered. No second one goes out to that target meanwhile,
    // so a slow target is not flooded.
    bool status_pending = false;
    bool accepted = false;
    bool moved = false; // moved while the status was pending
    bool drop_on_status = false;
    // The pointer in root coordinates, as last seen; a position put off while a status is pending
    // is sent with these.
    int x = 0, y = 0;
    DragState state = DragState::idle;
    Clock::time_point since;
  };
  Outgoing out;
  // The picture that follows the pointer during a drag out, while shown.
  Window image_window = 0;
  static constexpr int k_image_offset = 12;

  // Also runs on an Impl that open() gave up half way, so each step checks that its part exists.
  // The watcher polls both the descriptor and the display's socket and must be joined before
  // either is closed.
  ~Impl() {
    if (stop_fd >= 0) {
      {
        std::lock_guard lock(mutex);
        stopping = true;
      }
      // The watcher may be blocked in the condition variable or in poll, so both are woken: this
      // serves the first, the write to stop_fd the second.
      drained_cv.notify_all();
      const std::uint64_t one = 1;
      (void)::write(stop_fd, &one, sizeof one);
    }
    if (watcher.joinable())
      watcher.join();
    if (stop_fd >= 0)
      ::close(stop_fd);
    if (display) {
      {
        // A taken window may be gone by now, and its error must not end the process. The guard has
        // a scope of its own because its destructor still syncs on the display, which must then be
        // open.
        XErrorGuard guard(display);
        for (Window w : taken)
          XDeleteProperty(display, w, atom.proxy);
      }
      XCloseDisplay(display);
    }
  }

  void watch() {
    std::array<pollfd, 2> fds{pollfd{ConnectionNumber(display), POLLIN, 0}, pollfd{stop_fd, POLLIN, 0}};
    for (;;) {
      fds[0].revents = fds[1].revents = 0;
      const int n = ::poll(fds.data(), fds.size(), -1);
      if (n < 0 && errno == EINTR)
        continue;
      // A stop request, a failed poll or a lost connection ends the thread; the loop gets no more
      // wakes from it.
      if (n < 0 || fds[1].revents != 0 || (fds[0].revents & (POLLHUP | POLLERR)) != 0)
        return;
      // Held while wake() runs, so wake() must not call step() itself: step() takes the same
      // mutex. Holding it from reading the count to the wait means that no step() is missed in
      // between.
      std::unique_lock lock(mutex);
      if (stopping)
        return;
      // The wait below ends after 200 ms even without a step(); if data is still unread, poll
      // returns at once and the loop is woken again.
      const std::uint64_t seen = drained;
      if (wake)
        wake();
      // Until the UI thread has read what woke us (else poll answers again at once).
      drained_cv.wait_for(lock, std::chrono::milliseconds(200), [&] { return drained != seen || stopping; });
      if (stopping)
        return;
    }
  }

  // Events that a round trip (XSync, a property read) took off the socket
  // wait in the connection's queue, where the watcher, which looks only at
  // the socket, never sees them: the loop is woken for them here.
  void wake_if_queued() {
    // XQLength looks at the queue alone, where XPending could also flush and read the socket.
    if (wake && XQLength(display) > 0)
      wake();
  }

  // `to` receives the event and `window` is the one it speaks of; they differ when a target has a
  // proxy. With no event mask the server delivers it to the client that created `to`. A vanished
  // receiver shows up as an X error later, so callers run under a guard.
  void send(Window to, Window window, Atom type, std::array<long, 5> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    for (std::size_t i = 0; i < data.size(); ++i)
      event.xclient.data.l[i] = data[i];
    XSendEvent(display, to, False, NoEventMask, &event);
  }

  // The property's bytes (format 8 or 16); none when missing, of another
  // format, too long, or an INCR transfer.
  std::optional<std::string> read_property(Window window, Atom property, Atom wanted_type, bool remove) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units, so the limit is 4 * 1024 * 1024 * 4 bytes, 16 MiB. If more
    // remains, `after` is not 0 and the property is refused; the server then leaves it in place
    // even when removal was asked for.
    if (XGetWindowProperty(display, window, property, 0, k_max_longs, remove ? True : False, wanted_type,
                           &type, &format, &count, &after, &data) != Success)
      return std::nullopt;
    std::optional<std::string> bytes;
    // `count` is in items of the format's size: 10 items of format 16 are 10 * (16 / 8) = 20
    // bytes.
    if (data && type != None && type != atom.incr && after == 0 && (format == 8 || format == 16))
      bytes.emplace(reinterpret_cast<const char*>(data), count * static_cast<unsigned long>(format / 8));
    if (data)
      XFree(data);
    return bytes;
  }

  // Up to 1024 values of a format 32 property. A missing property, another type or a vanished
  // window gives an empty list, which callers take as "not set".
  std::vector<long> read_longs(Window window, Atom property, Atom wanted_type) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, wanted_type, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32) {
      // Xlib hands out format 32 items as C longs, even where a long has 64 bits, so reading them
      // as 32-bit integers would split the values.
      const long* longs = reinterpret_cast<const long*>(data);
      values.assign(longs, longs + count);
    }
    if (data)
      XFree(data);
    return values;
  }

  // ---- target ----

  bool takes(Atom type) const {
    return type == atom.moz_url || type == atom.uri_list || type == atom.utf8 || type == atom.text_utf8 ||
           type == atom.text_plain;
  }

  void on_enter(const XClientMessageEvent& m) {
    // The message comes to the proxy but names the window under the pointer, which is the one that
    // has to be taken.
    if (!taken.contains(m.window))
      return;
    Incoming in;
    in.source = static_cast<Window>(m.data.l[0]);
    in.target = m.window;
    // Bit 0 says that the source has more than three types and lists them in a property on its
    // window; otherwise up to three stand in the message itself, with None in unused places.
    if ((m.data.l[1] & 1) != 0) {
      for (long type : read_longs(in.source, atom.type_list, XA_ATOM))
        in.types.push_back(static_cast<Atom>(type));
    } else {
      for (int i = 2; i < 5; ++i)
        if (m.data.l[i] != None)
          in.types.push_back(static_cast<Atom>(m.data.l[i]));
    }
    in.offered = std::ranges::any_of(in.types, [&](Atom t) { return takes(t); });
    // With no form to read there is nothing to fetch: the drag counts as judged and refused, and
    // positions are answered at once.
    in.judged = !in.offered;
    incoming = std::move(in);
  }

  void send_status() {
    // A yes is 3, bit 0 for "will take it" plus bit 1; a no is 0 and names no action. The first
    // value is the target window, by which the source matches the answer to its request.
    const bool yes = incoming->accepted;
    // Bit 1: send positions everywhere in the window (no rectangle to skip).
    send(incoming->source, incoming->source, atom.status,
         {static_cast<long>(incoming->target), yes ? 3L : 0L, 0, 0,
          yes ? static_cast<long>(atom.action_copy) : 0L});
  }

  // The data is read while the drag goes on: whether it holds anything to
  // take decides the answer (a text without a link is refused then, not
  // after the drop).
  void start_fetch(Time time) {
    incoming->fetching = true;
    incoming->time = time;
    incoming->since = Clock::now();
    const auto offered = [&](Atom t) {
      return std::ranges::find(incoming->types, t) != incoming->types.end();
    };
    // The order is the order of asking. A source offering a URI list, UTF8_STRING and text/plain
    // is asked for the first two; text/plain is asked for only if UTF8_STRING gives nothing. At
    // least one form is found here, since a drag that offers none is already judged.
    for (Atom t : {atom.moz_url, atom.uri_list, atom.utf8, atom.text_utf8, atom.text_plain})
      if (offered(t))
        incoming->to_fetch.push_back(t);
    fetch_next();
  }

  void on_position(const XClientMessageEvent& m) {
    const auto source = static_cast<Window>(m.data.l[0]);
    // Positions from another source, or after the drop, have no drag to answer for.
    if (!incoming || incoming->source != source || incoming->dropping)
      return;
    if (incoming->judged) {
      send_status();
      return;
    }
    // The answer waits for the data: end_fetch sends it. The first position starts the fetch
    // because the enter message has no timestamp to ask with.
    incoming->status_owed = true;
    if (!incoming->fetching)
      start_fetch(static_cast<Time>(m.data.l[3]));
  }

  void on_drop(const XClientMessageEvent& m) {
    const auto source = static_cast<Window>(m.data.l[0]);
    if (!incoming || incoming->source != source) {
      // A drop that belongs to no known drag is still answered, as refused, so that its source
      // does not wait for an end that never comes.
      send(source, source, atom.finished, {static_cast<long>(m.window), 0, 0, 0, 0});
      return;
    }
    incoming->dropping = true;
    // The finished message will be the answer now, so a status still owed is dropped.
    incoming->status_owed = false;
    if (incoming->judged) {
      end_drop();
      return;
    }
    // Dropped before any position asked for the data: it is read now.
    if (!incoming->fetching)
      start_fetch(static_cast<Time>(m.data.l[2]));
  }

  // The drop is taken when its data holds something, else refused.
  void end_drop() {
    if (incoming->accepted) {
      finish_drop();
      return;
    }
    // The 0 after the window means not taken, and no action is named.
    send(incoming->source, incoming->source, atom.finished,
         {static_cast<long>(incoming->target), 0, 0, 0, 0});
    incoming.reset();
  }

  // Every form asked for has come (or stopped coming): the answer.
  void end_fetch() {
    incoming->fetching = false;
    incoming->judged = true;
    const DropData& data = incoming->data;
    const bool any = data.moz_url || data.uri_list || data.text;
    // Without a `usable` check from the caller of open(), whatever data came is enough.
    incoming->accepted = any && (!usable || usable(data));
    if (std::exchange(incoming->status_owed, false))
      send_status();
    // Must come last: it empties `incoming`.
    if (incoming->dropping)
      end_drop();
  }

  void fetch_next() {
    if (incoming->to_fetch.empty()) {
      end_fetch();
      return;
    }
    // One request at a time, because all answers go into the same property of the proxy. The form
    // stays at the front of the list until on_selection sees its answer.
    XConvertSelection(display, atom.selection, incoming->to_fetch.front(), atom.property, proxy,
                      incoming->time);
  }

  void finish_drop() {
    // The data has been read in full before this point, so the source may let go of it as soon as
    // this message arrives.
    send(incoming->source, incoming->source, atom.finished,
         {static_cast<long>(incoming->target), 1, static_cast<long>(atom.action_copy), 0, 0});
    done.push_back({incoming->target, std::move(incoming->data)});
    incoming.reset();
  }

  void on_selection(const XSelectionEvent& s) {
    if (!incoming || !incoming->fetching || s.selection != atom.selection || s.requestor != proxy ||
        incoming->to_fetch.empty())
      return;
    // An answer to a request of an earlier drag (it left before it came).
    if (incoming->time != CurrentTime && s.time != incoming->time)
      return;
    // With one request under way, an answer belongs to the form at the front. Taking it off first
    // lets fetch_next go on even when the form was refused.
    const Atom asked = incoming->to_fetch.front();
    incoming->to_fetch.erase(incoming->to_fetch.begin());
    std::optional<std::string> bytes;
    // None as the property means that the owner cannot give this form; an unreadable one is
    // treated alike, and the next form is tried.
    if (s.property != None)
      bytes = read_property(proxy, s.property, AnyPropertyType, true);
    if (bytes) {
      DropData& data = incoming->data;
      if (asked == atom.moz_url)
        data.moz_url = std::move(*bytes);
      else if (asked == atom.uri_list)
        data.uri_list = std::move(*bytes);
      else {
        data.text = std::move(*bytes);
        // One text form is enough.
        std::erase_if(incoming->to_fetch, [&](Atom t) { return t != atom.moz_url && t != atom.uri_list; });
      }
    }
    fetch_next();
  }

  // ---- source ----

  std::optional<long> aware_version(Window w) {
    const std::vector<long> v = read_longs(w, atom.aware, XA_ATOM);
    // Targets older than version 3 are passed over as if they took no drops. With 5 as our own, a
    // target announcing 4 is spoken to in 4, and one announcing 6 in 5.
    if (v.empty() || v.front() < 3)
      return std::nullopt;
    return std::min(v.front(), k_version);
  }

  // The window's proxy when it names one that names itself.
  Window destination(Window w) {
    const std::vector<long> p = read_longs(w, atom.proxy, XA_WINDOW);
    if (p.empty())
      return w;
    const auto proxy_window = static_cast<Window>(p.front());
    // A proxy property can outlive the window it names, and that id may be gone or belong to
    // something else. Only a window that names itself as proxy is believed; otherwise messages go
    // to the window itself.
    const std::vector<long> self = read_longs(proxy_window, atom.proxy, XA_WINDOW);
    return !self.empty() && static_cast<Window>(self.front()) == proxy_window ? proxy_window : w;
  }

  // The deepest window under the point that takes drops, top-level first.
  Window target_at(int x, int y, Window& dest, long& version) {
    Window w = root;
    // Each level takes at least one round trip to the server; the bound keeps a very deep tree
    // from holding up the drag.
    for (int depth = 0; depth < 32; ++depth) {
      Window child = None;
      int wx = 0, wy = 0;
      // No child under the point means that the walk reached the bottom without finding a window
      // that takes drops.
      if (!XTranslateCoordinates(display, root, w, x, y, &wx, &wy, &child) || child == None)
        return None;
      w = child;
      if (w == image_window)
        return None;
      // The walk ends at the first window on the way down that announces drops; its children are
      // not looked at. `dest` and `version` count only when a window is returned.
      if (auto v = aware_version(w)) {
        dest = destination(w);
        version = *v;
        // Our own windows take no drag of our own.
        return dest == proxy ? None : w;
      }
    }
    return None;
  }

  void send_position() {
    // The place is packed as x in the high half and y in the low 16 bits: 300,200 becomes
    // 0x012C00C8. The mask keeps a negative y from overwriting x.
    send(out.dest, out.target, atom.position,
         {static_cast<long>(proxy), 0, (static_cast<long>(out.x) << 16) | (out.y & 0xFFFF), CurrentTime,
          static_cast<long>(atom.action_copy)});
    out.status_pending = true;
    out.moved = false;
  }

  void leave_target() {
    // Without a target no message is sent and the fields are merely cleared, so callers need not
    // check first.
    if (out.target)
      send(out.dest, out.target, atom.leave, {static_cast<long>(proxy), 0, 0, 0, 0});
    out.target = out.dest = 0;
    out.accepted = out.status_pending = out.moved = false;
  }

  // The image over a light ground (the default visual has no alpha), its
  // top-left corner beside the pointer so that it is never under it.
  void show_image(const Xdnd::DragImage& image, int x, int y) {
    const auto side = static_cast<int>(image.side);
    // Too few bytes for the side, or a screen depth under 24, means no picture; the drag goes on
    // without one. The packing below needs eight bits for each colour.
    if (side <= 0 || image.rgba.size() < image.side * image.side * 4 ||
        DefaultDepth(display, DefaultScreen(display)) < 24)
      return;
    Visual* visual = DefaultVisual(display, DefaultScreen(display));
    // Made without data first, so that Xlib works out bytes_per_line, padding included, and the
    // buffer can be sized from it.
    XImage* pixels =
        XCreateImage(display, visual, static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display))),
                     ZPixmap, 0, nullptr, image.side, image.side, 32, 0);
    if (!pixels)
      return;
    // From malloc because XDestroyImage releases the pixels with free, together with the image.
    pixels->data =
        static_cast<char*>(std::malloc(static_cast<std::size_t>(pixels->bytes_per_line) * image.side));
    if (!pixels->data) {
      XDestroyImage(pixels);
      return;
    }
    for (int row = 0; row < side; ++row)
      for (int col = 0; col < side; ++col) {
        const std::size_t at =
            (static_cast<std::size_t>(row) * image.side + static_cast<std::size_t>(col)) * 4;
        const unsigned a = image.rgba[at + 3];
        // Mixes a colour with the ground 0xF0 by its alpha; the 127 rounds to nearest. Black at
        // alpha 128 gives (0 + 240 * 127 + 127) / 255 = 120, alpha 255 keeps the colour and alpha
        // 0 gives 240.
        const auto blend = [&](unsigned c) { return (c * a + 0xF0 * (255 - a) + 127) / 255; };
        const unsigned long value =
            (blend(image.rgba[at]) << 16) | (blend(image.rgba[at + 1]) << 8) | blend(image.rgba[at + 2]);
        XPutPixel(pixels, col, row, value);
      }
    Pixmap pixmap = XCreatePixmap(display, root, image.side, image.side,
                                  static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display))));
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, pixels, 0, 0, 0, 0, image.side, image.side);
    XFreeGC(display, gc);
    XDestroyImage(pixels);
    XSetWindowAttributes attributes{};
    // Keeps the window manager from framing, placing or focusing the picture. As the window's
    // background it is painted by the server, so no expose events need handling.
    attributes.override_redirect = True;
    attributes.background_pixmap = pixmap;
    image_window = XCreateWindow(display, root, x + k_image_offset, y + k_image_offset, image.side,
                                 image.side, 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixmap, &attributes);
    // The window keeps the server's copy alive; only our name for the pixmap goes.
    XFreePixmap(display, pixmap);
    XMapRaised(display, image_window);
  }

  std::expected<void, std::string> start_drag(std::string uri_list, std::optional<Xdnd::DragImage> image);

  void hide_image() {
    if (image_window)
      XDestroyWindow(display, image_window);
    image_window = 0;
  }

  void motion(int x, int y) {
    out.x = x;
    out.y = y;
    if (image_window)
      XMoveWindow(display, image_window, x + k_image_offset, y + k_image_offset);
    Window dest = 0;
    long version = k_version;
    const Window target = target_at(x, y, dest, version);
    // The old target hears a leave before the new one hears an enter, and a position follows at
    // once so that the new one can answer without waiting for another move.
    if (target != out.target) {
      leave_target();
      if (target) {
        out.target = target;
        out.dest = dest;
        out.version = version;
        // The version sits in the top byte, 5 << 24 being 0x05000000. Bit 0 stays clear because
        // the single type offered fits in the message.
        send(dest, target, atom.enter,
             {static_cast<long>(proxy), version << 24, static_cast<long>(atom.uri_list), 0, 0});
        send_position();
      }
    } else if (out.target) {
      // Just noted while an answer is due; on_status then sends one position with the latest
      // place, however many moves came between.
      if (out.status_pending)
        out.moved = true;
      else
        send_position();
    }
  }

  void end_grab() {
    hide_image();
    XUngrabPointer(display, CurrentTime);
    XUngrabKeyboard(display, CurrentTime);
  }

  void release() {
    // First of all, so that the user has pointer and keyboard back even if the target is slow to
    // answer.
    end_grab();
    // Whether the target accepts is not settled while a status is due, so the decision is left to
    // on_status. The state already counts as dropped, which puts the wait under the answer limit
    // in step().
    if (out.target && out.status_pending) {
      out.drop_on_status = true;
      out.state = DragState::dropped;
      out.since = Clock::now();
      return;
    }
    drop_or_leave();
  }

  void drop_or_leave() {
    if (out.target && out.accepted) {
      send(out.dest, out.target, atom.drop, {static_cast<long>(proxy), 0, CurrentTime, 0, 0});
      out.state = DragState::dropped;
      // The limit starts anew here: the wait for a late status does not shorten the target's time
      // to fetch the data.
      out.since = Clock::now();
      log::logger("tolvane::platform::xdnd")->info("drag out: dropped on window {:#x}", out.target);
      return;
    }
    leave_target();
    out.state = DragState::idle;
    log::logger("tolvane::platform::xdnd")->info("drag out: ended without a drop");
  }

  void on_status(const XClientMessageEvent& m) {
    // A status from a window the pointer has since left must not count for the present target.
    if (out.state == DragState::idle || static_cast<Window>(m.data.l[0]) != out.target)
      return;
    out.status_pending = false;
    out.accepted = (m.data.l[1] & 1) != 0;
    if (out.drop_on_status) {
      out.drop_on_status = false;
      drop_or_leave();
    } else if (out.moved && out.state == DragState::dragging) {
      send_position();
    }
  }

  void on_finished(const XClientMessageEvent& m) {
    if (out.state != DragState::dropped || static_cast<Window>(m.data.l[0]) != out.target)
      return;
    // The target is done with the data, so the URI list goes too, and a new drag may begin.
    out = Outgoing{};
  }

  void on_selection_request(const XSelectionRequestEvent& r) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    // None stands for a refusal. The reply is sent in either case, since the requestor waits for
    // one.
    reply.xselection.property = None;
    // Older clients may name no property; by convention the target's name then serves as one.
    const Atom property = r.property != None ? r.property : r.target;
    if (r.selection == atom.selection && out.state != DragState::idle) {
      if (r.target == atom.uri_list) {
        XChangeProperty(display, r.requestor, property, atom.uri_list, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(out.uri_list.data()),
                        static_cast<int>(out.uri_list.size()));
        reply.xselection.property = property;
      } else if (r.target == atom.targets) {
        const std::array<long, 2> list{static_cast<long>(atom.targets), static_cast<long>(atom.uri_list)};
        XChangeProperty(display, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
        reply.xselection.property = property;
      }
    }
    // Sent after the property is written, because the requestor reads it as soon as this arrives.
    XSendEvent(display, r.requestor, False, NoEventMask, &reply);
  }

  void handle(XEvent& event) {
    switch (event.type) {
    case ClientMessage: {
      const XClientMessageEvent& m = event.xclient;
      if (m.message_type == atom.enter)
        on_enter(m);
      else if (m.message_type == atom.position)
        on_position(m);
      else if (m.message_type == atom.leave) {
        // A leave after the drop is ignored: the data may still be on its way, and the drop is
        // ended by its own answer.
        if (incoming && !incoming->dropping && incoming->source == static_cast<Window>(m.data.l[0]))
          incoming.reset();
      } else if (m.message_type == atom.drop)
        on_drop(m);
      else if (m.message_type == atom.status)
        on_status(m);
      else if (m.message_type == atom.finished)
        on_finished(m);
      break;
    }
    case SelectionNotify:
      on_selection(event.xselection);
      break;
    case SelectionRequest:
      on_selection_request(event.xselectionrequest);
      break;
    case MotionNotify:
      if (out.state == DragState::dragging) {
        // Only the latest place counts.
        while (XCheckTypedEvent(display, MotionNotify, &event)) {
        }
        motion(event.xmotion.x_root, event.xmotion.y_root);
      }
      break;
    case ButtonRelease:
      if (out.state == DragState::dragging) {
        // The button may go up at a place no motion event told of, so the target is brought up to
        // date before the release is judged.
        motion(event.xbutton.x_root, event.xbutton.y_root);
        release();
      }
      break;
    case KeyPress:
      if (out.state == DragState::dragging && XLookupKeysym(&event.xkey, 0) == XK_Escape) {
        end_grab();
        leave_target();
        out = Outgoing{};
        log::logger("tolvane::platform::xdnd")->info("drag out: cancelled");
      }
      break;
    default:
      break;
    }
  }
};

Xdnd::Xdnd(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here because deleting the Impl needs its complete type.
Xdnd::~Xdnd() = default;

std::expected<std::unique_ptr<Xdnd>, std::string> Xdnd::open(std::function<void()> wake,
                                                             std::function<bool(const DropData&)> usable) {
  auto impl = std::make_unique<Impl>();
  impl->display = XOpenDisplay(nullptr);
  if (!impl->display)
    return std::unexpected(std::string("no X display"));
  Display* d = impl->display;
  impl->root = DefaultRootWindow(d);
  impl->atom = intern(d);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  // Never mapped: it serves as an address for messages, as owner and requestor of the selection,
  // and to carry properties.
  impl->proxy = XCreateWindow(d, impl->root, -100, -100, 1, 1, 0, 0, InputOnly, CopyFromParent,
                              CWOverrideRedirect, &attributes);
  const long version = k_version;
  const long self = static_cast<long>(impl->proxy);
  XChangeProperty(d, impl->proxy, impl->atom.aware, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&version), 1);
  // The proxy names itself, which sources check before they trust the proxy property of a taken
  // window, as destination() does.
  XChangeProperty(d, impl->proxy, impl->atom.proxy, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&self), 1);
  XFlush(d);
  // Set before the thread starts, since the watcher reads it.
  impl->wake = std::move(wake);
  impl->usable = std::move(usable);
  impl->stop_fd = ::eventfd(0, EFD_CLOEXEC);
  if (impl->stop_fd < 0)
    return std::unexpected(std::string("no event descriptor for the drop watcher"));
  // The Impl stays at this address when its unique_ptr is moved, and its destructor joins the
  // thread, so the pointer holds for the thread's whole life.
  Impl* raw = impl.get();
  auto watcher = start_thread({.name = {}, .stack_bytes = k_default_stack}, [raw] { raw->watch(); });
  if (!watcher)
    return std::unexpected("the drop watcher could not start: " + watcher.error().message());
  impl->watcher = std::move(*watcher);
  return std::unique_ptr<Xdnd>(new Xdnd(std::move(impl)));
}

bool Xdnd::take_drops(std::uint64_t window) {
  Impl& i = *impl_;
  const auto w = static_cast<Window>(window);
  XErrorGuard guard(i.display);
  const long version = k_version;
  const long proxy = static_cast<long>(i.proxy);
  XChangeProperty(i.display, w, i.atom.aware, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&version), 1);
  XChangeProperty(i.display, w, i.atom.proxy, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&proxy), 1);
  // Waits for the server, so a window is listed as taken only if both properties were set on it.
  const bool failed = guard.failed();
  i.wake_if_queued();
  if (failed)
    return false;
  i.taken.insert(w);
  return true;
}

void Xdnd::stop_taking(std::uint64_t window) {
  Impl& i = *impl_;
  const auto w = static_cast<Window>(window);
  if (!i.taken.erase(w))
    return;
  {
    // The guard ends with this block: its sync may queue events, which wake_if_queued must see
    // afterwards.
    XErrorGuard guard(i.display);
    XDeleteProperty(i.display, w, i.atom.proxy);
    if (i.incoming && i.incoming->target == w)
      i.incoming.reset();
  }
  i.wake_if_queued();
}

bool Xdnd::hovering(std::uint64_t window) const {
  const Impl& i = *impl_;
  return i.incoming && !i.incoming->dropping && i.incoming->accepted &&
         i.incoming->target == static_cast<Window>(window);
}

std::vector<XdndDrop> Xdnd::step() {
  Impl& i = *impl_;
  // A guard costs a round trip when it ends, so an idle step without events does without it.
  // During a drag the block runs even without events, for the time limits.
  if (XPending(i.display) > 0 || i.incoming || i.out.state != DragState::idle) {
    XErrorGuard guard(i.display);
    while (XPending(i.display) > 0) {
      XEvent event;
      XNextEvent(i.display, &event);
      i.handle(event);
    }
    const auto now = Clock::now();
    // Time limits are looked at only here, so they take effect at the first step() after they have
    // passed; the watcher wakes the loop for data, not for time.
    if (i.incoming && i.incoming->fetching && now - i.incoming->since > k_answer_limit) {
      log::logger("tolvane::platform::xdnd")->warn("drop: the source stopped answering; judged by what came");
      // Forms not yet read are given up. A late answer is then ignored, because nothing is being
      // fetched any more.
      i.incoming->to_fetch.clear();
      i.end_fetch();
    }
    if (i.out.state == DragState::dropped && now - i.out.since > k_answer_limit)
      i.out = Impl::Outgoing{};
    XFlush(i.display);
  }
  i.wake_if_queued();
  {
    std::lock_guard lock(i.mutex);
    // Counted after the events were read, and also when there were none, so that the watcher goes
    // back to poll without being woken by the same data.
    ++i.drained;
  }
  i.drained_cv.notify_all();
  return std::exchange(i.done, {});
}

std::expected<void, std::string> Xdnd::drag_out(std::string uri_list, std::optional<DragImage> image) {
  Impl& i = *impl_;
  if (i.out.state != DragState::idle)
    return std::unexpected(std::string("a drag runs already"));
  auto started = i.start_drag(std::move(uri_list), std::move(image));
  // The pointer's place was asked for: what came meanwhile waits in the queue.
  i.wake_if_queued();
  return started;
}

std::expected<void, std::string> Xdnd::Impl::start_drag(std::string uri_list,
                                                        std::optional<DragImage> image) {
  Impl& i = *this;
  XErrorGuard guard(i.display);
  const unsigned mask = PointerMotionMask | ButtonReleaseMask;
  // The grab is made on the root window, so motion and release come here in root coordinates
  // wherever the pointer is. It fails while another client holds the pointer, and that includes
  // the windowing library's connection with a button held down.
  if (XGrabPointer(i.display, i.root, False, mask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) !=
      GrabSuccess)
    return std::unexpected(std::string("the pointer is held by another window"));
  (void)XGrabKeyboard(i.display, i.root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  // Owned before a target hears of the drag, since it may ask for the data from the enter message
  // on. The keyboard grab above may fail: it serves only Escape.
  XSetSelectionOwner(i.display, i.atom.selection, i.proxy, CurrentTime);
  i.out = Impl::Outgoing{};
  i.out.uri_list = std::move(uri_list);
  i.out.state = DragState::dragging;
  Window root_back = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned buttons = 0;
  // Gives the place to start from without waiting for a move, and the buttons: if none of the
  // three is down, the release has already happened and would never be reported here.
  XQueryPointer(i.display, i.root, &root_back, &child, &rx, &ry, &wx, &wy, &buttons);
  if (image)
    i.show_image(*image, rx, ry);
  i.motion(rx, ry);
  log::logger("tolvane::platform::xdnd")->info("drag out: started at {},{}", rx, ry);
  // The button went up before the drag could begin: it ends where it is.
  if ((buttons & (Button1Mask | Button2Mask | Button3Mask)) == 0)
    i.release();
  XFlush(i.display);
  return {};
}

DragState Xdnd::drag_state() const {
  return impl_->out.state;
}

std::uint64_t Xdnd::proxy_window() const {
  return impl_->proxy;
}

} // namespace tov::platform
