#include "engine/pac/pac_store.hpp"

#include <gtest/gtest.h>

namespace tov::pac {
namespace {

TEST(ScriptStore, KeepsTheLastScriptPerTrimmedAddress) {
  ScriptStore store;
  EXPECT_EQ(store.find("http://wpad.example/proxy.pac"), nullptr);

  store.put("  http://wpad.example/proxy.pac\n", "first");
  auto first = store.find("http://wpad.example/proxy.pac");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(*first, "first");
  EXPECT_EQ(store.find(" http://wpad.example/proxy.pac "), first);
  // Addresses are compared as written: no other normalisation.
  EXPECT_EQ(store.find("http://WPAD.example/proxy.pac"), nullptr);

  store.put("http://wpad.example/proxy.pac", "second");
  EXPECT_EQ(*store.find("http://wpad.example/proxy.pac"), "second");
  // A choice made from the first text keeps it.
  EXPECT_EQ(*first, "first");
}

} // namespace
} // namespace tov::pac
