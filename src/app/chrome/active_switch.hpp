#pragma once
// TOV_TEST_ACTIVE: a test hook that makes every title bar draw as active.

namespace tov::chrome {

// True when TOV_TEST_ACTIVE is in the environment, whatever its value; read
// once per process.
bool test_active_switch();

} // namespace tov::chrome
