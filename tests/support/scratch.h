// A test's own directory, and waiting with a deadline for what a test
// cannot be told about (a window shown, a file written, a screen drawn), or
// watching that it stays so.
#pragma once
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

namespace testing_support {

// A new empty directory under the system's temporary directory, removed
// with everything in it when the object goes, whichever way the test ends.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::string &path() const { return path_; }
    operator const std::string &() const { return path_; }
    friend std::string operator+(const ScratchDir &d, std::string_view s) { return d.path_ + std::string(s); }
    friend std::string operator+(std::string_view s, const ScratchDir &d) { return std::string(s) + d.path_; }

private:
    std::string path_;
};

// What a check's result says: true, or an empty string (nothing wrong).
inline bool passed(bool ok) { return ok; }
inline bool passed(const std::string &fault) { return fault.empty(); }

// Calls check until its result passes (or, with until false, fails) or
// duration has gone by, pausing every between calls; its last result.
template <class Check>
auto poll(Check check, std::chrono::milliseconds duration, std::chrono::milliseconds every, bool until)
    -> decltype(check())
{
    auto end = std::chrono::steady_clock::now() + duration;
    for (;;) {
        auto result = check();
        if (passed(result) == until || std::chrono::steady_clock::now() >= end)
            return result;
        std::this_thread::sleep_for(every);
    }
}

// Calls check until it passes or timeout has gone by, and returns its last
// result: a bool, or a string saying what is still wrong ("" once nothing is).
template <class Check>
auto eventually(Check check, std::chrono::milliseconds timeout,
                std::chrono::milliseconds every = std::chrono::milliseconds(20)) -> decltype(check())
{
    return poll(check, timeout, every, true);
}

// Calls check for the whole of duration and returns the first result that
// does not pass, else the last one.
template <class Check>
auto holds(Check check, std::chrono::milliseconds duration,
           std::chrono::milliseconds every = std::chrono::milliseconds(20)) -> decltype(check())
{
    return poll(check, duration, every, false);
}

} // namespace testing_support
