#include "app/SharedZones.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "input/FieldTable.h"
#include "input/SolventLibrary.h"
#include "input/ZoneTable.h"

namespace velmora {

namespace {

// A boundary as the sweep keeps it: with its result once more, without the record's rows, for
// the worker whose record already begins with those rows.
struct Boundary : ZoneBoundary
{
    RunResult Head;
};

using BoundaryRef = std::shared_ptr<const Boundary>;

// What a SharedZoneMemory keeps: the boundaries of the latest shared zones, each under the
// key of the values of its zones (Ended: the run ended within them, its result final).
struct KeptBoundary
{
    std::string Key;
    bool Ended = false;
    BoundaryRef At;
};

// What one worker thread keeps from case to case: an engine state (3.3 MB of history, so
// allocated once per thread), the case and a result whose record keeps its storage.
struct Worker
{
    explicit Worker(const TypedCase& base)
        : Inputs(base)
    {
        Run.DecimalSeparator = base.DecimalSeparator();
    }

    Session Run;
    TypedCase Inputs;
    RunResult Result;
    // The boundary whose record rows Result's record begins with (held, so that no other
    // boundary takes its place in memory), or none.
    BoundaryRef RowsOf;
};

// Empties a result as a new one is, keeping the storage of its record.
void Clear(RunResult& result)
{
    RunRecord& record = result.Record;
    std::vector<RecordRow> rows = std::move(record.Rows);
    std::vector<double> temperatures = std::move(record.Temperatures);
    std::vector<double> ratios = std::move(record.WeightRatios);
    rows.clear();
    temperatures.clear();
    ratios.clear();
    record = RunRecord{};
    record.Rows = std::move(rows);
    record.Temperatures = std::move(temperatures);
    record.WeightRatios = std::move(ratios);
    result.Messages.clear();
    result.Outcome = RunOutcome::Finished;
}

// Sets a result to the boundary's, where the result's record already begins with the
// boundary's rows: those stay where they are (a copy of them all would be a case's largest
// work after its own zones), the rows after them are cut off and the rest is copied.
void GoOnFrom(RunResult& result, const Boundary& from)
{
    RunRecord& record = result.Record;
    std::vector<RecordRow> rows = std::move(record.Rows);
    std::vector<double> temperatures = std::move(record.Temperatures);
    std::vector<double> ratios = std::move(record.WeightRatios);
    const RunRecord& shared = from.Result.Record;
    rows.resize(shared.Rows.size());
    temperatures.resize(shared.Temperatures.size());
    ratios.resize(shared.WeightRatios.size());
    result = from.Head;
    record.Rows = std::move(rows);
    record.Temperatures = std::move(temperatures);
    record.WeightRatios = std::move(ratios);
}

}  // namespace

struct SharedZoneMemory::Entries
{
    static constexpr std::size_t Limit = 8;
    std::mutex Lock;
    std::vector<KeptBoundary> Latest;  // oldest first
};

SharedZoneMemory::SharedZoneMemory()
    : entries_(std::make_unique<Entries>())
{
}

SharedZoneMemory::~SharedZoneMemory() = default;

namespace {

class CaseTree
{
public:
    CaseTree(const TypedCase& base, const std::vector<FieldValues>& cases, const CaseFinished& finished,
             SharedZoneMemory* memory)
        : base_(base),
          cases_(cases),
          finished_(finished),
          memory_(memory),
          workers_([&base] { return Worker(base); })
    {
        // Each case's key for zone k: the values it runs with, of every field that some case
        // sets and zone k's read takes first (the base's where the case sets none).
        std::array<std::vector<int>, LastZone + 1> fieldsOfZone;
        std::array<bool, FieldCount + 1> seen{};
        for (const FieldValues& values : cases) {
            for (const auto& [field, value] : values) {
                if (field >= 1 && field <= FieldCount && !seen[field]) {
                    seen[field] = true;
                    fieldsOfZone[FirstReadingZone(field)].push_back(field);
                }
            }
        }
        keys_.resize(cases.size());
        std::array<const FieldValue*, FieldCount + 1> value{};
        for (std::size_t c = 0; c < cases.size(); ++c) {
            value.fill(nullptr);
            for (const auto& [field, v] : cases[c]) {
                if (field >= 1 && field <= FieldCount) {
                    value[field] = &v;
                }
            }
            for (int zone = 1; zone <= LastZone; ++zone) {
                std::string& key = keys_[c][zone];
                for (const int field : fieldsOfZone[zone]) {
                    key += std::to_string(field);
                    key += '=';
                    if (value[field] != nullptr) {
                        value[field]->AppendKey(key);
                    } else {
                        base.AppendKey(field, key);
                    }
                }
            }
        }
    }

    // Runs the members, which agree on the texts of zones 1 ... from->Zone (all zones of
    // the run before the first when from is null), going on from `from`.
    void Run(const std::vector<std::size_t>& members, BoundaryRef from)
    {
        const int done = from ? from->Zone : 0;
        const std::size_t first = members.front();
        int split = LastZone + 1;  // the first zone whose inputs differ between members
        for (int zone = done + 1; zone <= LastZone && split > LastZone; ++zone) {
            for (const std::size_t m : members) {
                if (keys_[m][zone] != keys_[first][zone]) {
                    split = zone;
                    break;
                }
            }
        }

        // The zones all members share are marched once, by the first of them (or were,
        // by an earlier call with the same memory). A lone case's zones are its own: they
        // are neither looked for nor kept.
        BoundaryRef shared;
        if (split - 1 > done) {
            SharedZoneMemory* const memory = members.size() > 1 ? memory_ : nullptr;
            const std::string key = memory != nullptr ? KeyOfZones(first, split - 1) : std::string();
            bool ended = false;
            shared = Recall(memory, key, ended);
            if (shared && ended) {
                Ended(members, from, shared->Result, &shared->Scanned, std::nullopt);
                return;
            }
            if (!shared) {
                Worker& worker = Prepare(first, from);
                ended = RunCaseZones(worker.Inputs, worker.Run, worker.Result, done + 1, split - 1);
                if (ended) {
                    Ended(members, from, worker.Result, from ? &from->Scanned : nullptr, first);
                }
                if (ended && memory == nullptr) {
                    return;
                }
                auto boundary = std::make_shared<Boundary>();
                boundary->Zone = split - 1;
                boundary->Result = worker.Result;
                boundary->Head = worker.Result;
                boundary->Head.Record.Rows = {};
                boundary->Head.Record.Temperatures = {};
                boundary->Head.Record.WeightRatios = {};
                if (!ended) {
                    boundary->Parameters = worker.Run.RunParameters;
                    boundary->Control = worker.Run.Control;
                    boundary->March = *worker.Run.State;
                }
                // The rows of the shared zones are scanned for the summaries once, here.
                if (from) {
                    boundary->Scanned = from->Scanned;
                }
                ScanRows(boundary->Scanned, boundary->Result.Record);
                Remember(memory, key, ended, boundary);
                if (ended) {
                    return;
                }
                shared = std::move(boundary);
            }
            from = std::move(shared);
        }

        // Then the members go their ways in groups that agree on the zone that splits them.
        std::vector<std::vector<std::size_t>> groups;
        std::unordered_map<std::string_view, std::size_t> groupOfKey;
        for (const std::size_t m : members) {
            const auto [place, added] = groupOfKey.try_emplace(keys_[m][split], groups.size());
            if (added) {
                groups.emplace_back();
            }
            groups[place->second].push_back(m);
        }
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, groups.size(), 1), [&](const auto& range) {
            for (std::size_t g = range.begin(); g != range.end(); ++g) {
                Run(groups[g], from);
            }
        });
    }

private:
    // A run that ended in the zones the members share ended alike for all of them, unless the
    // coating dried and the run halted: the rest of the oven, marched for heat alone for the
    // design figures, follows each member's own later zones. Then each member but the one
    // whose inputs the run read (`runner`) runs on its own from `from`.
    void Ended(const std::vector<std::size_t>& members, const BoundaryRef& from, const RunResult& result,
               const RowScan* scanned, std::optional<std::size_t> runner)
    {
        for (const std::size_t m : members) {
            if (!result.Record.Halted || members.size() == 1 || runner == m) {
                finished_(m, result, scanned);
            } else {
                Run({m}, from);
            }
        }
    }

    // The values of zones 1 ... last of case `index`: equal keys march those zones alike.
    std::string KeyOfZones(std::size_t index, int last) const
    {
        std::string key;
        for (int zone = 1; zone <= last; ++zone) {
            key += keys_[index][zone];
            key += '\x01';
        }
        return key;
    }

    static BoundaryRef Recall(SharedZoneMemory* memory, const std::string& key, bool& ended)
    {
        if (memory == nullptr) {
            return nullptr;
        }
        SharedZoneMemory::Entries& kept = memory->Kept();
        const std::lock_guard<std::mutex> lock(kept.Lock);
        for (const KeptBoundary& entry : kept.Latest) {
            if (entry.Key == key) {
                ended = entry.Ended;
                return entry.At;
            }
        }
        return nullptr;
    }

    static void Remember(SharedZoneMemory* memory, const std::string& key, bool ended,
                         BoundaryRef boundary)
    {
        if (memory == nullptr) {
            return;
        }
        SharedZoneMemory::Entries& kept = memory->Kept();
        const std::lock_guard<std::mutex> lock(kept.Lock);
        for (const KeptBoundary& entry : kept.Latest) {
            if (entry.Key == key) {
                return;  // another thread marched the same zones meanwhile
            }
        }
        if (kept.Latest.size() == SharedZoneMemory::Entries::Limit) {
            kept.Latest.erase(kept.Latest.begin());
        }
        kept.Latest.push_back({key, ended, std::move(boundary)});
    }

    // This thread's worker, set up to run case `index` from `from` (from the start when null).
    Worker& Prepare(std::size_t index, const BoundaryRef& from)
    {
        Worker& worker = workers_.local();
        // As a user setting the fields would: a solvent key fills the material's constants,
        // a constant of its own makes the material custom.
        worker.Inputs = CaseWith(base_, cases_[index]);
        Session& session = worker.Run;
        if (from) {
            session.RunParameters = from->Parameters;
            session.Control = from->Control;
            static_cast<TMarchState&>(*session.State) = from->March;
            if (worker.RowsOf == from) {
                GoOnFrom(worker.Result, *from);
            } else {
                worker.Result = from->Result;
                worker.RowsOf = from;
            }
        } else {
            session.RunParameters = TRunParameters{};
            session.Control = TRunControl{};
            ResetMarchState(*session.State);
            Clear(worker.Result);
            worker.RowsOf = nullptr;
        }
        return worker;
    }

    const TypedCase& base_;
    const std::vector<FieldValues>& cases_;
    const CaseFinished& finished_;
    SharedZoneMemory* memory_;
    std::vector<std::array<std::string, LastZone + 2>> keys_;  // [case][zone], zone 15 empty
    tbb::enumerable_thread_specific<Worker> workers_;
};

}  // namespace

int FirstReadingZone(int field)
{
    const FieldSlot& slot = Field(field).Slot;
    return slot.Holds == FieldSlot::Kind::ZoneNumber ? slot.Zone : 1;
}

void RunCasesSharingZones(const TypedCase& base, const std::vector<FieldValues>& cases, int jobs,
                          const CaseFinished& finished, SharedZoneMemory* memory)
{
    if (cases.empty()) {
        return;
    }
    CaseTree tree(base, cases, finished, memory);
    std::vector<std::size_t> all(cases.size());
    for (std::size_t c = 0; c < all.size(); ++c) {
        all[c] = c;
    }
    tbb::task_arena arena(StudyThreads(jobs));
    arena.execute([&] { tree.Run(all, nullptr); });
}

void RunSweepRows(const TypedCase& base, const std::vector<SweepAxis>& axes, std::vector<SweepRow>& rows, int jobs,
                  const SweepProgress& progress, SharedZoneMemory* memory)
{
    std::vector<FieldValues> cases(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::vector<FieldValue> values = SweepCaseValues(axes, rows[i].Case);
        for (std::size_t a = 0; a < axes.size(); ++a) {
            cases[i].emplace_back(axes[a].Field, values[a]);
            for (const int more : axes[a].MoreFields) {
                cases[i].emplace_back(more, values[a]);
            }
        }
    }
    std::mutex progressLock;
    std::size_t done = 0;
    RunCasesSharingZones(
        base, cases, jobs,
        [&](std::size_t i, const RunResult& result, const RowScan* scanned) {
            rows[i].Summary = SummarizeRun(result, scanned);
            if (progress) {
                const std::lock_guard<std::mutex> lock(progressLock);
                progress(++done, rows.size());
            }
        },
        memory);
}

}  // namespace velmora
