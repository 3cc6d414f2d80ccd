// Waiting for what another process or thread brings about.
#pragma once

#include <chrono>
#include <functional>

namespace support {

// Upper bound for anything a test waits for; never reached when all is
// well, so a fault fails the test instead of hanging it.
constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(20);

// Polls `done` every millisecond until it holds (true) or `patience` has
// passed (false).
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience = kPatience);

}  // namespace support
