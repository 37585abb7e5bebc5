// The one loader of a case: what every front end refuses in the same words, which text wins,
// and where the details say a field's text came from.

#include "app/Case.h"

#include <gtest/gtest.h>

#include "datafile/DataFile.h"
#include "input/FieldTable.h"
#include "support/TempDir.h"

namespace velmora {
namespace {

using testing::TempDir;

struct BadInput
{
    const char* keyValue;
    CaseError::Kind kind;
    const char* says;
};

TEST(Case, RefusesWhatNoFieldTakesInOneWording)
{
    const BadInput cases[] = {
        {"sped=1", CaseError::Kind::UnknownField,
         "unknown field 'sped'; did you mean 'speed'? (velmora fields lists them)"},
        {"zone2_gas_temprature1=40", CaseError::Kind::UnknownField, "did you mean 'zone2_gas_temperature1'?"},
        {"zone2_heat_coef=40", CaseError::Kind::UnknownField, "did you mean 'zone2_heat_coeff'?"},  // a group key
        // Nothing near enough to offer.
        {"wibble_wobble=1", CaseError::Kind::UnknownField, "unknown field 'wibble_wobble' (velmora fields lists them)"},
        {"Edit115=1", CaseError::Kind::UnknownField, "unknown field 'Edit115'"},
        {"speed", CaseError::Kind::Malformed, "expected KEY=VALUE, not 'speed'"},
        {"solvent=tolune", CaseError::Kind::UnknownMaterial, "tolune"},
    };
    for (const BadInput& c : cases) {
        Case inputs;
        try {
            inputs.Set(c.keyValue, "--set ");
            ADD_FAILURE() << c.keyValue << " was taken";
        } catch (const CaseError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.keyValue;
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
        EXPECT_TRUE(inputs.Overrides.empty()) << c.keyValue;
    }
    Case twice;
    twice.SetDataFile("a.dat");
    EXPECT_THROW(twice.SetDataFile("b.dat"), CaseError);
}

TEST(Case, OverridesWinOverTheDataFileAndTheDetailsSayWhereATextCameFrom)
{
    TempDir dir;
    MemorySheet written;
    written.setText(SpeedField, "0.5");
    const std::string path = dir.file("case.dat");
    ASSERT_EQ(SaveDataFile(path, written).Status, DataFileSave::Saved);

    Case inputs;
    inputs.DecimalSeparator = ',';
    inputs.SetDataFile(path);
    inputs.Set("zone2_gas_temperature=55", "--set ");  // a group key: both faces
    inputs.Set("layers=12", "--set ");
    inputs.Set("Edit36=14", "--set ");  // the same field again: the last one counts
    MemorySheet sheet(',');
    Session session;
    ASSERT_EQ(inputs.Load(sheet, session).Status, DataFileLoad::Loaded);
    EXPECT_EQ(session.DecimalSeparator, ',');
    EXPECT_EQ(sheet.text(SpeedField), "0.5");  // from the file, as it is written there
    const std::vector<int> faces = FieldsByKey("zone2_gas_temperature");
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(sheet.text(faces[0]), "55");
    EXPECT_EQ(sheet.text(faces[1]), "55");
    EXPECT_EQ(sheet.text(LayerCountField), "14");

    const auto origin = [&](const Case& c, int field) {
        MessageDetails details;
        details.Field = field;
        return c.DetailLines(details, "")[1];
    };
    EXPECT_EQ(origin(inputs, LayerCountField), "given by --set Edit36=14");
    EXPECT_EQ(origin(inputs, faces[1]), "given by --set zone2_gas_temperature=55");
    EXPECT_EQ(origin(inputs, SpeedField).rfind("data file \"" + path + "\", line ", 0), 0u)
        << origin(inputs, SpeedField);
    EXPECT_EQ(origin(Case{}, SpeedField), "the default value");
}

TEST(Case, AFileThatDoesNotLoadGivesItsExitStatusAndTouchesNoOverride)
{
    TempDir dir;
    Case missing;
    missing.SetDataFile(dir.file("missing.dat"));
    missing.Set("speed=3", "--set ");
    MemorySheet sheet;
    Session session;
    const DataFileResult loaded = missing.Load(sheet, session);
    EXPECT_EQ(loaded.Status, DataFileLoad::NotOpened);
    EXPECT_EQ(ExitStatusOf(loaded.Status), Failed);
    EXPECT_EQ(sheet.text(SpeedField), DefaultText(Field(SpeedField), '.'));

    Case refused;
    refused.SetDataFile(dir.Write("bad.dat", "not a data file\r\n"));
    EXPECT_EQ(ExitStatusOf(refused.Load(sheet, session).Status), Refused);
}

}  // namespace
}  // namespace velmora
