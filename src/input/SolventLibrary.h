#pragma once

// The solvent library (materials/solvents.csv) and choosing a material for a case.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/InputSheet.h"
#include "input/TypedCase.h"

namespace velmora {

// One solvent of the library: the constants of the material model it brings (the diffusion
// constants belong to the coating, not the solvent, and are not part of it) and where
// they come from. Vapour pressure in this program's form: log10(P/atm) = A - B/(T/degC + C).
struct SolventEntry
{
    std::string Key;                            // lower case, digits and "_": what the field `solvent` holds
    std::string Name;                           // for people
    double MolarWeight = 0;                     // g/mol
    double HeatOfVaporization = 0;              // cal/mol
    double VaporPressureA = 0;                  // -
    double VaporPressureB = 0;                  // degC
    double VaporPressureC = 0;                  // degC
    double ValidFromC = 0;                      // degC: the range the vapour-pressure constants were fitted over
    double ValidToC = 0;                        // degC
    std::optional<double> LowerFlammableLimit;  // vol %; none for a solvent that does not burn
    std::string Source;
    // The numbers as the library writes them ("." decimals), for the fields.
    std::string MolarWeightText, HeatOfVaporizationText, VaporPressureAText, VaporPressureBText, VaporPressureCText,
        LowerFlammableLimitText;

    // Where the vapour pressure reaches 1 atm: B/A - C.
    double BoilingPointC() const { return VaporPressureB / VaporPressureA - VaporPressureC; }
};

struct SolventLibrary
{
    std::string Path;  // the file it was read from
    std::vector<SolventEntry> Entries;

    const SolventEntry* Find(std::string_view key) const;
};

// A library, or why the text is not one (naming the line).
struct SolventLibraryRead
{
    std::optional<SolventLibrary> Library;
    std::string Error;
};

// Reads a library from CSV text (RFC 4180, a header row naming the columns key, name,
// molar_weight_g_per_mol, heat_of_vaporization_cal_per_mol, vapor_pressure_a,
// vapor_pressure_b_degc, vapor_pressure_c_degc, valid_from_degc, valid_to_degc,
// lower_flammable_limit_vol_percent, source; one solvent a row).
SolventLibraryRead ParseSolventLibrary(std::string_view text, const std::string& path);

// Reads the library file at path.
SolventLibraryRead ReadSolventLibrary(const std::string& path);

// Where the library is looked for, first match wins: $VELMORA_MATERIALS/solvents.csv when that
// variable is set (and then nowhere else); otherwise beside the installed program
// (../share/velmora/materials and materials next to the executable) and in the source tree.
std::vector<std::string> SolventLibraryCandidates();

// The library of this machine, read once on first use from the first candidate that exists.
// Without one, the library is empty (and Error says where it was looked for): the built-in
// material and custom constants still work.
const SolventLibraryRead& InstalledSolventLibrary();

// The installed library, or null when none was found.
const SolventLibrary* InstalledLibrary();

// The library's name for a material key: a solvent's name, or what "builtin" and "custom" are.
std::string MaterialName(std::string_view key, const SolventLibrary* library);

// Why key is no material this program can choose (the message names the key and where the
// keys are listed); nothing for "builtin", "custom" and every key of the library.
std::optional<std::string> UnknownMaterial(std::string_view key, const SolventLibrary* library);

// Makes key the sheet's material, as choosing it in the window does: "builtin" puts the
// sheet's own constants back (and the built-in flammable limit); a key of the library fills
// heat of vaporization, molar weight, A, B, C and the flammable limit from the library and
// leaves the diffusion constants as they are; "custom" keeps every number. Numbers are
// written with the sheet's decimal separator.
void ChooseMaterial(InputSheet& sheet, std::string_view key, const SolventLibrary* library);
void ChooseMaterial(TypedCase& inputs, std::string_view key, const SolventLibrary* library);

// Sets one field as a user typing it would: the field `solvent` chooses that material, a
// constant of the material model makes the material custom first, anything else is set as is.
void SetSheetField(InputSheet& sheet, int field, const std::string& text, const SolventLibrary* library);
void SetCaseField(TypedCase& inputs, int field, std::string text, const SolventLibrary* library);

// Sets a number as a study does, by the same rule: a constant of the material model makes
// the material custom first.
void SetCaseNumber(TypedCase& inputs, int field, double value);

// A study's value: a number by SetCaseNumber, a text by SetCaseField.
void SetCaseValue(TypedCase& inputs, int field, const FieldValue& value, const SolventLibrary* library);

// The sheet's material: the key of the library whose numbers the five solvent constants hold
// unchanged, "custom" when one differs from the library's or the key is not in it.
std::string MaterialOfConstants(const InputSheet& sheet, std::string_view key, const SolventLibrary* library);

}  // namespace velmora
