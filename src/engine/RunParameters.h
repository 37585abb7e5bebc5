#pragma once

// The engine's inputs for a run and for the zone being marched, in engine units.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// Everything a run needs from the user, with the values derived when they are read.
// "Run" fields are set by the zone-1 read and hold for the whole run; "zone" fields
// are overwritten by every zone's read and hold while that zone is marched.
struct TRunParameters
{
    double CoatingThickness = 0;         // cm, run: wet coating as applied
    double BaseFilmThickness = 0;        // cm, run
    double SolventWeightRatio = 0;       // -, run: weight fraction of solvent in the mixture
    double LineSpeed = 0;                // m/min, run
    double InitialTemperature = 0;       // degC, run
    double ZoneLength = 0;               // cm, zone
    double OuterTemperature1 = 0;        // degC, zone: gas on the coating side
    double OuterTemperature2 = 0;        // degC, zone: gas on the film side
    double GasSolventMolarRatio = 0;     // -, zone: mole fraction of solvent in the gas
    double CoatingDensity = 0;           // g/cm3, run
    double CoatingSpecificHeat = 0;      // cal/(g.degC), run
    double CoatingConductivity = 0;      // cal/(cm.s.degC), run
    double FilmDensity = 0;              // g/cm3, run
    double FilmSpecificHeat = 0;         // cal/(g.degC), run
    double FilmConductivity = 0;         // cal/(cm.s.degC), run
    double HeatOfVaporization = 0;       // cal/mol, run
    double SolventMolarWeight = 0;       // g/mol, run
    double HeatTransCoeff1 = 0;          // kcal/(m2.h.degC), zone: coating side
    double HeatTransCoeff2 = 0;          // kcal/(m2.h.degC), zone: film side
    double DiffusionC1 = 0;              // cm2/s, run: Dpsc = C1 * exp(C2 / (T + 273))
    double DiffusionC2 = 0;              // K, run
    double CriticalWeightRatio = 0;      // -, run: omega_g
    double ExponentSlope = 0;            // 1/degC, run: n = slope * T + intercept
    double ExponentIntercept = 0;        // -, run
    double VaporPressureA = 0;           // -, run: log10 Ps = A - B / (T + C), Ps in atm
    double VaporPressureB = 0;           // degC, run
    double VaporPressureC = 0;           // degC, run
    double HOverKx = 0;                  // -, run: h / kx
    double InitialCoatingThickness = 0;  // cm, run, derived: CoatingThickness as read
    double InitialSolventThickness = 0;  // cm, run, derived: CoatingThickness * SolventWeightRatio
    double SolidThickness = 0;           // cm, run, derived: (1 - SolventWeightRatio) * CoatingThickness
    double ZIncrement = 0;               // cm, run: march step along the line
    double SurfaceHeatCoeff1 = 0;        // cal/(cm2.s.degC), zone, derived: HeatTransCoeff1 / 36000
    double SurfaceHeatCoeff2 = 0;        // cal/(cm2.s.degC), zone, derived: HeatTransCoeff2 / 36000
    double MassTransferCoeff = 0;        // mol/(cm2.s), zone, derived: SurfaceHeatCoeff1 / HOverKx
    double ZoneEnd = 0;                  // cm, zone, derived: ZoneLength + 0.0001
    std::int32_t LayerCount = 0;         // N layers in the coating and in the film, run
    std::int32_t NodeCount = 0;          // 2N + 1, run, derived
    std::string ResultFileName;          // run: as typed in the result file field
    double HottestSource = 0;            // degC, run, derived: the hottest of the initial temperature, the
                                         // solvent's boiling point and the gas temperatures of the zones read
    std::string SolventKey = "builtin";  // run: the material, "builtin", a key of the solvent library or "custom"
    std::string SolventName;             // run: the material's name for people
    std::optional<double> SolventLowerFlammableLimit;  // vol %, run: none for a solvent that does not burn
    bool SolventNonFlammableInLibrary = false;         // run: the library's solvent has no flammable limit
    // degC, run: the temperatures the library's vapour-pressure constants hold over; none for
    // a custom material, which the library does not describe
    std::optional<double> VaporPressureValidFromC;
    std::optional<double> VaporPressureValidToC;
    // run: the material is not the built-in one while the constants of the coating's diffusion
    // model are still the built-in coating's (a library solvent keeps them)
    bool DiffusionConstantsOfBuiltinCoating = false;
    // -, run: the product's target, the most solvent (mean weight ratio) it may keep at the exit; none: not given
    std::optional<double> TargetResidual;
    double WebWidth = 1.0;                             // m, run: width of the coated web
    double LflFraction = 25.0;  // %, run: share of the lower flammable limit the oven atmosphere may reach
};

// Engine units of the zone's conditions, computed as soon as the six zone fields are
// stored: the surface heat-transfer coefficients in cal/(cm2.s.degC), the mass-transfer
// coefficient and the zone end. False when one of them divides by zero or is not finite.
bool DeriveZoneValues(TRunParameters& p);

}  // namespace velmora
