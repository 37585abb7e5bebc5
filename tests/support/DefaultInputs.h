#pragma once

#include <algorithm>

#include "engine/RunParameters.h"

namespace velmora::testing {

// The run parameters of the input sheet's default texts, with the values the zone-1
// read derives from them, so that the engine can be driven without the input layer.
inline TRunParameters DefaultRunParameters()
{
    TRunParameters p;
    p.CoatingThickness = 0.0143;
    p.InitialCoatingThickness = p.CoatingThickness;
    p.BaseFilmThickness = 0.01;
    p.SolventWeightRatio = 0.6;
    p.InitialSolventThickness = p.CoatingThickness * p.SolventWeightRatio;
    p.SolidThickness = (1 - p.SolventWeightRatio) * p.CoatingThickness;
    p.LineSpeed = 0.8;
    p.InitialTemperature = 20.0;
    p.ZoneLength = 180.0;
    p.OuterTemperature1 = 20.0;
    p.OuterTemperature2 = 20.0;
    p.GasSolventMolarRatio = 0.0;
    p.LayerCount = 10;
    p.NodeCount = 2 * p.LayerCount + 1;
    p.ZIncrement = 5.0;
    p.CoatingDensity = 1.0;
    p.CoatingSpecificHeat = 0.4;
    p.CoatingConductivity = 0.0005;
    p.DiffusionC1 = 0.001;
    p.DiffusionC2 = -2000.0;
    p.CriticalWeightRatio = 0.25;
    p.ExponentSlope = -0.0213;
    p.ExponentIntercept = 2.92;
    p.HOverKx = 10.0;
    p.FilmDensity = 1.37;
    p.FilmSpecificHeat = 0.3;
    p.FilmConductivity = 0.00069;
    p.HeatOfVaporization = 7600.0;
    p.SolventMolarWeight = 72.1;
    p.VaporPressureA = 4.18295;
    p.VaporPressureB = 1261.46;
    p.VaporPressureC = 221.982;
    p.HeatTransCoeff1 = 9.0;
    p.HeatTransCoeff2 = 9.0;
    p.ResultFileName = "result.txt";
    DeriveZoneValues(p);
    p.HottestSource = p.VaporPressureB / p.VaporPressureA - p.VaporPressureC;  // the solvent's boiling point
    return p;
}

// Replaces the per-zone fields as a zone read does, derived values included; the
// hottest source rises to the zone's gases.
inline void SetZone(TRunParameters& p, double length, double gas1, double gas2, double gasMolarRatio, double heatCoeff1,
                    double heatCoeff2)
{
    p.ZoneLength = length;
    p.OuterTemperature1 = gas1;
    p.OuterTemperature2 = gas2;
    p.GasSolventMolarRatio = gasMolarRatio;
    p.HeatTransCoeff1 = heatCoeff1;
    p.HeatTransCoeff2 = heatCoeff2;
    DeriveZoneValues(p);
    p.HottestSource = std::max({p.HottestSource, gas1, gas2});
}

inline void SetLayers(TRunParameters& p, int layers)
{
    p.LayerCount = layers;
    p.NodeCount = 2 * layers + 1;
}

}  // namespace velmora::testing
