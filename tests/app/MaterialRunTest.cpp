#include <gtest/gtest.h>

#include <string>

#include "app/RunCommand.h"
#include "app/Session.h"
#include "app/Summaries.h"
#include "input/FieldTable.h"
#include "input/InputSheet.h"
#include "input/SolventLibrary.h"
#include "input/TypedCase.h"

namespace velmora {
namespace {

const SolventLibrary& Library()
{
    const SolventLibraryRead& installed = InstalledSolventLibrary();
    if (!installed.Library) {
        throw std::runtime_error(installed.Error);
    }
    return *installed.Library;
}

RunResult RunSolvent(const std::string& solvent)
{
    MemorySheet sheet;
    SetSheetField(sheet, SolventField, solvent, &Library());
    Session session;
    return RunCase(ConvertSheet(sheet), session);
}

// The defaults' oven with each solvent of the library: every run finishes, the summary's
// boiling point is the library's, and the solvent left at the exit follows volatility:
// a solvent more volatile than the built-in one (at the oven's temperatures) leaves less
// behind, a less volatile one more.
TEST(MaterialRun, ExitSolventFollowsTheSolventsVolatility)
{
    const RunSummary builtin = SummarizeRun(RunSolvent("builtin"));
    ASSERT_EQ(builtin.Status, SummaryStatus::Finished);
    ASSERT_TRUE(builtin.Solvent);
    EXPECT_EQ(builtin.Solvent->Key, "builtin");
    EXPECT_EQ(builtin.Solvent->MolarWeightGPerMol, 72.1);
    const double builtinExit = builtin.Exit->MeanWeightRatio;

    struct Case
    {
        const char* key;
        bool moreVolatile;
    };
    for (const Case& c : {Case{"acetone", true}, Case{"tetrahydrofuran", true}, Case{"toluene", false},
                          Case{"cyclohexanone", false}, Case{"water", false}}) {
        SCOPED_TRACE(c.key);
        const RunSummary s = SummarizeRun(RunSolvent(c.key));
        ASSERT_EQ(s.Status, SummaryStatus::Finished) << s.Message;
        EXPECT_EQ(*s.SolventBoilingPointC, Library().Find(c.key)->BoilingPointC());
        EXPECT_EQ(s.Solvent->Key, c.key);
        EXPECT_EQ(s.Solvent->Name, Library().Find(c.key)->Name);
        EXPECT_EQ(s.Solvent->LowerFlammableLimitVolPercent, Library().Find(c.key)->LowerFlammableLimit);
        if (c.moreVolatile) {
            EXPECT_LT(s.Exit->MeanWeightRatio, builtinExit);
        } else {
            EXPECT_GT(s.Exit->MeanWeightRatio, builtinExit);
        }
    }
    const RunSummary toluene = SummarizeRun(RunSolvent("toluene"));
    EXPECT_NEAR(*toluene.SolventBoilingPointC, 110.6, 1.0);
}

// The built-in material and choosing "builtin" from the library are one and the same run.
TEST(MaterialRun, ChoosingBuiltinChangesNothing)
{
    MemorySheet plain;
    Session first;
    const RunResult a = RunCase(ConvertSheet(plain), first);
    const RunResult b = RunSolvent("builtin");
    EXPECT_EQ(a.Record.Rows.size(), b.Record.Rows.size());
    EXPECT_EQ(a.Record.Temperatures, b.Record.Temperatures);
    EXPECT_EQ(a.Record.WeightRatios, b.Record.WeightRatios);
}

// A library solvent keeps the built-in coating's diffusion constants: its summary says so once,
// and no longer once a constant of the coating's own is given; the built-in material says nothing.
TEST(MaterialRun, SaysWhenTheDiffusionConstantsAreStillTheBuiltinCoatings)
{
    const auto notes = [](const RunResult& run) {
        int count = 0;
        for (const std::string& warning : SummarizeRun(run).Warnings) {
            count += warning.find("still the built-in coating's") != std::string::npos ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(notes(RunSolvent("builtin")), 0);
    EXPECT_EQ(notes(RunSolvent("toluene")), 1);

    MemorySheet sheet;
    SetSheetField(sheet, SolventField, "toluene", &Library());
    SetSheetField(sheet, FieldOf(&CaseInputs::DiffusionC2), "-2300", &Library());
    Session session;
    EXPECT_EQ(notes(RunCase(ConvertSheet(sheet), session)), 0);
}

}  // namespace
}  // namespace velmora
