#include "report/TempFiles.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string_view>
#include <system_error>

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view Marker = ".velmora-tmp-";

// The registry a signal handler reads: fixed slots of fixed size, no allocation, so that
// the handler touches nothing a half-finished update of the main program could leave
// inconsistent. A slot is Free, being Filled by its owner, or Ready to be removed.
enum SlotState : int {
    Free,
    Filling,
    Ready
};

struct Slot
{
    std::atomic<int> State{Free};
    char Path[4096] = {};
};

// Process-wide by nature: a signal reaches the process, not one output.
std::array<Slot, 64> registry;

}  // namespace

std::string TemporaryNameBeside(const std::string& target)
{
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, "%ld-%08x", static_cast<long>(::getpid()),
                  static_cast<unsigned>(random()) ^ counter.fetch_add(1));
    const fs::path path(target);
    return (path.parent_path() / (path.filename().string() + std::string(Marker) + suffix)).string();
}

void RemoveStaleTemporaries(const std::string& target)
{
    const fs::path path(target);
    const std::string prefix = path.filename().string() + std::string(Marker);
    std::error_code error;
    const fs::path directory = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix)) {
            continue;
        }
        // The writer's process id comes first; a name without one is no file of ours.
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        long pid = 0;
        const auto [after, problem] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
        if (problem != std::errc() || after == rest.data() || after == rest.data() + rest.size() || *after != '-'
            || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) {
            continue;
        }
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

TemporaryRegistration::TemporaryRegistration(const std::string& path)
{
    if (path.size() >= sizeof(Slot::Path)) {
        return;  // longer than any path the system takes: nothing will be created under it
    }
    for (std::size_t i = 0; i < registry.size(); ++i) {
        int expected = Free;
        if (registry[i].State.compare_exchange_strong(expected, Filling)) {
            std::memcpy(registry[i].Path, path.c_str(), path.size() + 1);
            registry[i].State.store(Ready, std::memory_order_release);
            slot_ = static_cast<int>(i);
            return;
        }
    }
    // Every slot taken (more outputs at once than any command writes): the file is still
    // removed on every path but a signal.
}

void TemporaryRegistration::Forget()
{
    if (slot_ >= 0) {
        registry[static_cast<std::size_t>(slot_)].State.store(Free, std::memory_order_release);
        slot_ = -1;
    }
}

void RemoveTemporariesNow() noexcept
{
    for (Slot& slot : registry) {
        if (slot.State.load(std::memory_order_acquire) == Ready) {
            ::unlink(slot.Path);
        }
    }
}

}  // namespace velmora
