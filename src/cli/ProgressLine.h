#pragma once

// The one progress line of the long commands (sweep, optimize): a line of stderr rewritten in
// place while the work goes on, drawn only when stderr is a terminal, never into a log.

#include <chrono>
#include <functional>
#include <string>

namespace velmora::cli {

class ProgressLine
{
public:
    // Shown when stderr is a terminal; the clock starts now.
    ProgressLine();

    bool Shown() const { return shown_; }

    // Redraws the line with text(seconds since the start), at most every 200 ms unless
    // forced (the last state of the work, which must not be skipped).
    void Update(const std::function<std::string(double seconds)>& text, bool force = false);

    // Ends the line, once it has been drawn, so that what follows starts below it.
    void Finish();

private:
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace velmora::cli
