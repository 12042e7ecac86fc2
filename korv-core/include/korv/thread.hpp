#pragma once
// Named threads. The full name is kept thread-locally for log lines and crash reports; the
// kernel gets its first 15 bytes.
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace korv {

// Starts a thread named `name` running `body`; an error when the thread cannot be started.
std::expected<std::thread, std::error_code> spawn_thread(std::string name, std::function<void()> body);

// The calling thread's name: "main" for the GUI thread once it is named, "(unnamed)" for a
// thread nobody named.
std::string_view current_thread_name();
// Names the calling thread. With `kernel` false only the thread-local name is set (the GUI
// thread keeps the program's name in the kernel).
void set_current_thread_name(std::string_view name, bool kernel = true);

}  // namespace korv
