#include "cli/ProgressLine.h"

#include <unistd.h>

#include <cstdio>

namespace velmora::cli {

ProgressLine::ProgressLine()
    : shown_(::isatty(STDERR_FILENO) != 0)
{
}

void ProgressLine::Update(const std::function<std::string(double seconds)>& text, bool force)
{
    if (!shown_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - last_ < std::chrono::milliseconds(200)) {
        return;
    }
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // The blanks wipe what a longer line before it left.
    std::fprintf(stderr, "\r%s   ", text(seconds).c_str());
    drawn_ = true;
}

void ProgressLine::Finish()
{
    if (drawn_) {
        std::fputc('\n', stderr);
        drawn_ = false;
    }
}

}  // namespace velmora::cli
