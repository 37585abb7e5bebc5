#include <cmath>

#include "engine/Correlations.h"
#include "engine/DryingSteps.h"

namespace velmora {

namespace {

constexpr double CmPerMetre = 100;
constexpr double SecondsPerMinute = 60;

}  // namespace

void InitialiseProfiles(const TRunParameters& params, TSimulationState& state)
{
    const double t0 = params.InitialTemperature;
    for (int i = 0; i < params.NodeCount; ++i) {
        state.TemperatureProfile[i] = t0;
    }
    state.CoatingMeanTemperature = t0;
    state.FilmMeanTemperature = t0;
    state.MeanTemperature = t0;
    state.ElapsedTime = 0.0;
}

// The march runs in distance z = v t along the line, so the heat equation
// dT/dt = alpha d2T/dx2 becomes dT/dz = (alpha / v) d2T/dx2: the thermal
// diffusivities are divided by the line speed and the Fourier numbers take the
// increment of z in place of a time step.
void InitialiseCoefficients(const TRunParameters& params, TSimulationState& state)
{
    const int n = params.LayerCount;
    const double w0 = params.SolventWeightRatio;
    const double dz = params.ZIncrement;

    state.CurrentCoatingThickness = params.CoatingThickness;
    state.LineSpeedCmPerSec = params.LineSpeed * CmPerMetre / SecondsPerMinute;
    state.CoatingLayerThickness = state.CurrentCoatingThickness / n;
    state.FilmLayerThickness = params.BaseFilmThickness / n;
    state.CoatingDiffusivityOverSpeed =
        params.CoatingConductivity / (params.CoatingDensity * params.CoatingSpecificHeat * state.LineSpeedCmPerSec);
    state.FilmDiffusivityOverSpeed =
        params.FilmConductivity / (params.FilmDensity * params.FilmSpecificHeat * state.LineSpeedCmPerSec);
    state.CoatingFourierNumber =
        state.CoatingDiffusivityOverSpeed * dz / (state.CoatingLayerThickness * state.CoatingLayerThickness);
    state.FilmFourierNumber =
        state.FilmDiffusivityOverSpeed * dz / (state.FilmLayerThickness * state.FilmLayerThickness);

    // The surface starts in equilibrium with the gas at the initial temperature and
    // ratio, y = Ps w exp(1 - w), so that the first heat step has a latent-heat flux.
    state.NewWeightRatioProfile[0] = w0;
    state.SurfaceWeightRatio = w0;
    state.SurfaceVaporPressure = VaporPressure(params, params.InitialTemperature);
    state.SurfaceGasMolarRatio = std::exp(1 - w0) * (state.SurfaceVaporPressure * w0);
    for (int i = 0; i <= n; ++i) {
        state.WeightRatioProfile[i] = w0;
    }
    state.MeanWeightRatio = w0;
    // Gas-side mass transfer through a film, with the factor 1 / (1 - y) at the surface.
    state.EvaporationFlux = (state.SurfaceGasMolarRatio - params.GasSolventMolarRatio) * params.MassTransferCoeff
                            / (1 - state.SurfaceGasMolarRatio);
}

}  // namespace velmora
