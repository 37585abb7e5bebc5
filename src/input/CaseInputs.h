#pragma once

// The inputs of one case as numbers with units: what the user gives a run, before the zone
// reads derive the engine's values from them. The field table (FieldTable.h) says which
// input field, key and label each member belongs to.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

inline constexpr int ZoneInputCount = 14;

// The conditions of one zone of the oven. Side 1 is the coating side, side 2 the film side.
struct ZoneInputs
{
    double LengthCm = 0;         // cm; 0 after zone 2 ends the oven
    double GasTemperature1 = 0;  // degC, the gas on the coating side
    double GasTemperature2 = 0;  // degC, the gas on the film side
    double GasMolarRatio = 0;    // -, mole fraction of solvent in the gas
    double HeatCoeff1 = 0;       // kcal/(m2.h.degC), gas to coating surface
    double HeatCoeff2 = 0;       // kcal/(m2.h.degC), gas to film surface
};

struct CaseInputs
{
    // The web as it enters the oven.
    double CoatingThickness = 0;    // cm, wet coating as applied
    double BaseFilmThickness = 0;   // cm
    double SolventWeightRatio = 0;  // -, weight fraction of solvent in the wet coating
    double LineSpeed = 0;           // m/min
    double InitialTemperature = 0;  // degC

    // The coating mixture and the base film.
    double CoatingDensity = 0;       // g/cm3
    double CoatingSpecificHeat = 0;  // cal/(g.degC)
    double CoatingConductivity = 0;  // cal/(cm.s.degC)
    double HOverKx = 0;              // -, ratio of the heat- to the mass-transfer coefficient
    double FilmDensity = 0;          // g/cm3
    double FilmSpecificHeat = 0;     // cal/(g.degC)
    double FilmConductivity = 0;     // cal/(cm.s.degC)

    // The material: the solvent and the constants of the diffusion model it dries by.
    std::string Solvent;             // "builtin", "custom" or a key of the solvent library
    double DiffusionC1 = 0;          // cm2/s: Dpsc = C1 * exp(C2 / (T + 273))
    double DiffusionC2 = 0;          // K
    double CriticalWeightRatio = 0;  // -, below it the coating dries by diffusion
    double ExponentSlope = 0;        // 1/degC: n = slope * T + intercept
    double ExponentIntercept = 0;    // -
    double HeatOfVaporization = 0;   // cal/mol
    double SolventMolarWeight = 0;   // g/mol
    double VaporPressureA = 0;       // -: log10(Ps/atm) = A - B / (T/degC + C)
    double VaporPressureB = 0;       // degC
    double VaporPressureC = 0;       // degC

    // The dryer design.
    std::optional<double> SolventLowerFlammableLimit;  // vol %; none for a solvent that does not burn
    double LflFraction = 0;                            // %, share of that limit the oven atmosphere may reach
    double WebWidth = 0;                               // m
    std::optional<double> TargetResidual;              // -, the most solvent the product may keep; none: no target

    // The calculation's accuracy and where the results go.
    std::int32_t LayerCount = 0;  // layers of the coating, and of the film
    double ZIncrement = 0;        // cm, the march's step along the line
    std::string ResultFile;

    std::array<ZoneInputs, ZoneInputCount> Zones{};  // zone k at Zones[k - 1]
};

}  // namespace velmora
