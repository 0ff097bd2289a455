#pragma once
// What every stand-in D-Bus service of the tests does the same way: its own
// thread with its own main loop, a connection to the private bus the test
// started, its objects registered there and its well-known name asked for,
// all before the constructor returns; the end quits the loop, closes the
// connection and joins the thread.
//
// The owner keeps this as its last member: the method tables' callbacks get
// the owner, so the thread must end before the rest of the owner does.
//
// Needs GIO (the test programs that use it link gio-unix-2.0 directly).

#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>

#include "support/latch.hpp"

namespace tov::test {

class StandInBus {
public:
  // One interface at one path: `xml` is a node with that one interface.
  struct Object {
    std::string path;
    const char* xml;
    const GDBusInterfaceVTable* table;
  };

  StandInBus(const std::string& address, std::string name, std::vector<Object> objects, void* owner)
      : name_(std::move(name)), objects_(std::move(objects)), owner_(owner) {
    thread_ = std::thread([this, address] { run(address); });
    ready_.wait();
  }
  ~StandInBus() { stop(); }
  StandInBus(const StandInBus&) = delete;
  StandInBus& operator=(const StandInBus&) = delete;

  // Whether the service is the name's primary owner.
  bool owned() const { return owned_; }
  // Ends the service now, for an owner that must let go of what the
  // callbacks fill only once none can run.
  void stop() {
    if (!thread_.joinable())
      return;
    g_main_loop_quit(loop_);
    thread_.join();
  }

private:
  void run(const std::string& address) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    std::vector<GDBusNodeInfo*> nodes;
    for (const Object& object : objects_)
      nodes.push_back(g_dbus_node_info_new_for_xml(object.xml, nullptr));
    if (bus) {
      for (std::size_t i = 0; i < objects_.size(); ++i)
        g_dbus_connection_register_object(bus, objects_[i].path.c_str(), nodes[i]->interfaces[0],
                                          objects_[i].table, owner_, nullptr, nullptr);
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", name_.c_str(), 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
          nullptr, nullptr);
      if (reply) {
        guint32 outcome = 0;
        g_variant_get(reply, "(u)", &outcome);
        owned_ = outcome == 1; // primary owner
        g_variant_unref(reply);
      }
    }
    loop_ = g_main_loop_new(context, FALSE);
    ready_.release();
    g_main_loop_run(loop_);
    g_main_loop_unref(loop_);
    for (GDBusNodeInfo* node : nodes)
      g_dbus_node_info_unref(node);
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  const std::string name_;
  const std::vector<Object> objects_;
  void* const owner_;
  std::thread thread_;
  Latch ready_;
  GMainLoop* loop_ = nullptr;
  bool owned_ = false;
};

} // namespace tov::test
