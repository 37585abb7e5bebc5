#include "app/RunStore.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <atomic>
#include <cstddef>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/Studies.h"
#include "input/FieldTable.h"
#include "report/Summary.h"

namespace velmora {
namespace {

using Texts = FieldValues;

// Numbers as a search sets them; a text that is none ("x") as a person would give it.
Texts Case(std::vector<std::pair<const char*, const char*>> changes)
{
    Texts texts;
    for (const auto& [key, text] : changes) {
        char* end = nullptr;
        const double number = std::strtod(text, &end);
        for (const int field : FieldsByKey(key)) {
            texts.emplace_back(field, *end == '\0' ? FieldValue::Of(number) : FieldValue::Written(text));
        }
    }
    return texts;
}

// The cases of a search over the defaults: speeds that recur with zones that differ late or
// early, so that runs go on from boundaries after zone 1, 2 or 3, and the endings a boundary
// must carry over as they are: a refusal in zone 4, faults in zones 3 and 4, runs that dry
// (and halt) in zone 3, a fifth zone filled in one case only, and a case asked for twice.
std::vector<Texts> SearchCases()
{
    std::vector<Texts> cases;
    for (const char* speed : {"0.8", "1.6"}) {
        for (const char* zone2 : {"40", "85"}) {
            for (const char* zone4 : {"50", "60", "74.589"}) {
                cases.push_back(
                    Case({{"speed", speed}, {"zone2_gas_temperature", zone2}, {"zone4_gas_temperature", zone4}}));
            }
        }
    }
    cases.push_back(Case({{"speed", "0.8"}, {"zone2_gas_temperature", "40"}, {"zone4_gas_temperature", "x"}}));
    cases.push_back(Case({{"speed", "0.8"}, {"zone2_gas_temperature", "40"}, {"zone4_gas_temperature", "400"}}));
    cases.push_back(Case({{"speed", "0.8"}, {"zone2_gas_temperature", "40"}, {"zone3_gas_temperature", "130"}}));
    cases.push_back(Case({{"speed", "0.8"}, {"zone2_gas_temperature", "40"}, {"zone3_gas_temperature", "110"}}));
    cases.push_back(Case({{"speed", "0.8"},
                          {"zone2_gas_temperature", "40"},
                          {"zone3_gas_temperature", "110"},
                          {"zone4_gas_temperature", "20"}}));
    cases.push_back(Case({{"speed", "0.8"},
                          {"zone2_gas_temperature", "40"},
                          {"zone5_length", "60"},
                          {"zone5_gas_temperature", "80"},
                          {"zone5_gas_molar_ratio", "0"},
                          {"zone5_heat_coeff1", "30"},
                          {"zone5_heat_coeff2", "9"}}));
    cases.push_back(cases.front());
    return cases;
}

// Runs through one store continue from the zones other runs marched, or are answered from
// a whole run kept, whatever the store can hold and however many threads fill it: each
// summary is the fresh run's to the bit.
TEST(RunStore, ContinuedRunsAreTheirFreshRunsToTheBit)
{
    const TypedCase base;
    const std::vector<Texts> cases = SearchCases();
    std::vector<std::string> fresh;
    std::vector<TypedCase> sheets;
    std::set<SummaryStatus> endings;
    for (const Texts& texts : cases) {
        const RunSummary summary = SummarizeRun(RunCaseWith(base, texts));
        endings.insert(summary.Status);
        fresh.push_back(SummaryJson(summary));
        sheets.push_back(CaseWith(base, texts));
    }
    ASSERT_EQ(endings.size(), 4u);  // finished, halted, refused and fault

    struct Setting
    {
        const char* Name;
        RunStore::Capacity Capacity;
        int Threads;
    };
    const Setting settings[] = {
        {"one thread", {}, 1},
        {"two threads", {}, 2},
        {"room for one boundary and one run", {std::size_t{200} << 10, 1}, 2},
    };
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.Name);
        RunStore store(setting.Capacity);
        std::vector<std::string> got(cases.size());
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < setting.Threads; ++t) {
            threads.emplace_back([&] {
                for (std::size_t c = next++; c < cases.size(); c = next++) {
                    got[c] = SummaryJson(store.Summarize(sheets[c]));
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (std::size_t c = 0; c < cases.size(); ++c) {
            EXPECT_EQ(got[c], fresh[c]) << "case " << c;
        }
        const RunStore::Work work = store.Done();
        EXPECT_EQ(work.Asked, cases.size());
        EXPECT_GT(work.Continued, 0u);
        EXPECT_GT(work.ZonesReused, 0u);
        if (setting.Threads == 1) {
            EXPECT_EQ(work.Recalled, 1u);  // the case asked for twice
        }
    }
}

}  // namespace
}  // namespace velmora
