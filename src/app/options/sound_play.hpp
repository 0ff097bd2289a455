#pragma once
// The Sounds page's Play: hands the file to the program's sound player.
//
// Threads: the UI thread; returns at once.

#include <string>

namespace tov::options {

void play_page_sound(const std::string& path);

} // namespace tov::options
