#include "app/RunStore.h"

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/RunCommand.h"
#include "app/Session.h"
#include "app/SharedZones.h"
#include "input/FieldTable.h"
#include "input/ZoneTable.h"

namespace velmora {

namespace {

// The fields in the order the zones first read them: zone 1's (every general input), then
// zone 2's six, then each table zone's six; End[k] is where zone k's end in that order.
struct ReadingOrder
{
    std::vector<int> Fields;
    std::array<std::size_t, LastZone + 1> End{};
};

const ReadingOrder& FieldsByReadingZone()
{
    static const ReadingOrder order = [] {
        ReadingOrder o;
        for (int zone = 1; zone <= LastZone; ++zone) {
            for (int field = 1; field <= FieldCount; ++field) {
                if (FirstReadingZone(field) == zone) {
                    o.Fields.push_back(field);
                }
            }
            o.End[zone] = o.Fields.size();
        }
        return o;
    }();
    return order;
}

// A run's inputs as one string of bytes: the separator, then every field's key (its text as
// given, or its number) in the order the zones first read them. The key of zones 1 ... k is
// the beginning of it up to End[k]: two runs whose keys of zones 1 ... k are equal march
// those zones alike.
struct RunKey
{
    std::string Text;
    std::array<std::size_t, LastZone + 1> End{};

    std::string_view Zones(int last) const { return std::string_view(Text).substr(0, End[last]); }
};

RunKey KeyOf(const TypedCase& inputs)
{
    const ReadingOrder& order = FieldsByReadingZone();
    RunKey key;
    key.Text.reserve(2048);
    key.Text += inputs.DecimalSeparator();
    std::size_t next = 0;
    for (int zone = 1; zone <= LastZone; ++zone) {
        for (; next < order.End[zone]; ++next) {
            inputs.AppendKey(order.Fields[next], key.Text);
        }
        key.End[zone] = key.Text.size();
    }
    return key;
}

using Boundary = ZoneBoundary;

std::size_t BytesOf(const Boundary& b)
{
    const RunRecord& r = b.Result.Record;
    std::size_t bytes = sizeof(Boundary) + r.Zones.size() * sizeof(ZoneConditions) + r.Rows.size() * sizeof(RecordRow)
                        + (r.Temperatures.size() + r.WeightRatios.size()) * sizeof(double)
                        + (r.NonConvergences.size() + r.PassLimitStops.size()) * sizeof(NonConvergenceNotice)
                        + b.Scanned.Zones.size() * sizeof(RowScan::ZoneRows);
    for (const std::string& message : b.Result.Messages) {
        bytes += sizeof(std::string) + message.size();
    }
    return bytes;
}

// A map of keys to values that keeps the most recently used ones, within a budget of bytes
// or entries, with the least recently used going first.
template <class Value>
class RecentlyUsed
{
public:
    explicit RecentlyUsed(std::size_t budget)
        : budget_(budget)
    {
    }

    // The value kept under the key, now the most recently used; null when none is.
    const Value* Find(std::string_view key)
    {
        const auto found = index_.find(key);
        if (found == index_.end()) {
            return nullptr;
        }
        entries_.splice(entries_.begin(), entries_, found->second);
        return &found->second->Kept;
    }

    // Keeps the value under the key (unless one is kept there: another thread ran the same
    // case meanwhile), dropping the least recently used entries beyond the budget.
    void Keep(std::string key, Value value, std::size_t cost)
    {
        if (cost > budget_ || index_.contains(key)) {
            return;
        }
        entries_.push_front({std::move(key), std::move(value), cost});
        index_.emplace(entries_.front().Key, entries_.begin());
        used_ += cost;
        while (used_ > budget_) {
            const Entry& oldest = entries_.back();
            used_ -= oldest.Cost;
            index_.erase(oldest.Key);
            entries_.pop_back();
        }
    }

private:
    struct Entry
    {
        std::string Key;
        Value Kept;
        std::size_t Cost = 0;
    };

    std::size_t budget_;
    std::size_t used_ = 0;
    std::list<Entry> entries_;  // most recently used first; its nodes never move in memory
    std::unordered_map<std::string_view, typename std::list<Entry>::iterator> index_;  // keys of entries_
};

// Boundaries seen but not kept are remembered by a hash of their key, up to this many: a
// boundary is kept once a second run has marched to it, so that the boundaries of speeds
// and settings that never recur cost no copy.
constexpr std::size_t SeenLimit = std::size_t{1} << 16;

}  // namespace

struct RunStore::Kept
{
    explicit Kept(Capacity capacity)
        : Boundaries(capacity.BoundaryBytes),
          Summaries(capacity.Summaries)
    {
    }

    mutable std::mutex Lock;
    RecentlyUsed<std::shared_ptr<const Boundary>> Boundaries;
    RecentlyUsed<RunSummary> Summaries;
    std::unordered_set<std::size_t> Seen;
    // Sessions of runs that have ended, for the next runs: each holds an engine state of
    // 3.3 MB that a run overwrites as it goes.
    std::vector<std::unique_ptr<Session>> Idle;
    Work Done;
};

RunStore::RunStore()
    : RunStore(Capacity{})
{
}

RunStore::RunStore(Capacity capacity)
    : kept_(std::make_unique<Kept>(capacity))
{
}

RunStore::~RunStore() = default;

RunStore::Work RunStore::Done() const
{
    const std::lock_guard<std::mutex> lock(kept_->Lock);
    return kept_->Done;
}

RunSummary RunStore::Summarize(const TypedCase& inputs)
{
    Kept& kept = *kept_;
    const RunKey key = KeyOf(inputs);
    std::shared_ptr<const Boundary> from;
    std::unique_ptr<Session> session;
    {
        const std::lock_guard<std::mutex> lock(kept.Lock);
        ++kept.Done.Asked;
        if (const RunSummary* whole = kept.Summaries.Find(key.Text)) {
            ++kept.Done.Recalled;
            return *whole;
        }
        // The deepest boundary this run shares with one kept (none after the last zone: a
        // run that ends there has nothing left to march).
        for (int zone = LastZone - 1; zone >= 1 && !from; --zone) {
            if (const auto* boundary = kept.Boundaries.Find(key.Zones(zone))) {
                from = *boundary;
            }
        }
        if (!kept.Idle.empty()) {
            session = std::move(kept.Idle.back());
            kept.Idle.pop_back();
        }
    }
    if (!session) {
        session = std::make_unique<Session>();
    }
    session->DecimalSeparator = inputs.DecimalSeparator();
    RunResult result;
    // The scan of the result's rows for the summary, so far: rows a kept boundary holds are
    // scanned once for every run that goes on from it.
    RowScan scanned;
    int done = 0;
    if (from) {
        scanned = from->Scanned;
        session->RunParameters = from->Parameters;
        session->Control = from->Control;
        static_cast<TMarchState&>(*session->State) = from->March;
        result = from->Result;
        done = from->Zone;
    } else {
        session->RunParameters = TRunParameters{};
        session->Control = TRunControl{};
        ResetMarchState(*session->State);
    }

    // Zone by zone, so that a boundary a second run has reached can be kept. (From zone 3 on,
    // the run knows its last filled zone: the boundary after it would serve only runs with
    // more zones.)
    const std::size_t zonesBefore = result.Record.Zones.size();
    for (int zone = done + 1; !RunCaseZones(inputs, *session, result, zone, zone); ++zone) {
        if (zone >= FirstTableZone && zone == session->Control.ZoneCount) {
            continue;
        }
        const std::size_t seen = std::hash<std::string_view>{}(key.Zones(zone));
        bool keep = false;
        {
            const std::lock_guard<std::mutex> lock(kept.Lock);
            if (kept.Seen.size() >= SeenLimit) {
                kept.Seen.clear();
            }
            keep = !kept.Seen.insert(seen).second && kept.Boundaries.Find(key.Zones(zone)) == nullptr;
        }
        if (keep) {
            auto boundary = std::make_shared<Boundary>();
            boundary->Zone = zone;
            boundary->Parameters = session->RunParameters;
            boundary->Control = session->Control;
            boundary->March = *session->State;
            boundary->Result = result;
            ScanRows(scanned, result.Record);
            boundary->Scanned = scanned;
            const std::size_t bytes = BytesOf(*boundary);
            const std::lock_guard<std::mutex> lock(kept.Lock);
            kept.Boundaries.Keep(std::string(key.Zones(zone)), std::move(boundary), bytes);
        }
    }

    RunSummary summary = SummarizeRun(result, &scanned);
    const std::lock_guard<std::mutex> lock(kept.Lock);
    kept.Done.Continued += from ? 1 : 0;
    kept.Done.ZonesReused += static_cast<std::size_t>(done);
    kept.Done.ZonesMarched += result.Record.Zones.size() - zonesBefore;
    kept.Summaries.Keep(key.Text, summary, 1);
    kept.Idle.push_back(std::move(session));
    return summary;
}

}  // namespace velmora
