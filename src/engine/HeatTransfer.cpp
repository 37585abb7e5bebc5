#include <cstdint>

#include "engine/DryingSteps.h"
#include "engine/LinearSolver.h"

namespace velmora {

// One increment of heat conduction across coating (nodes 0 ... N, spacing dx1) and
// base film (nodes N ... 2N, spacing dx2). Interior nodes use Crank-Nicolson with
// equal weights of the old and the new profile; the two faces and the interface are
// balances that hold exactly at the end of the increment. The latent heat uses the
// evaporation flux held when the step begins.
void HeatTransferStep(const TRunParameters& params, TSimulationState& state)
{
    const int n = params.LayerCount;
    const int m = params.NodeCount;
    const double k1 = params.CoatingConductivity;
    const double k2 = params.FilmConductivity;
    const double h1 = params.SurfaceHeatCoeff1;
    const double h2 = params.SurfaceHeatCoeff2;
    const double dx1 = state.CoatingLayerThickness;
    const double dx2 = state.FilmLayerThickness;
    const double r1 = state.CoatingFourierNumber;
    const double r2 = state.FilmFourierNumber;
    const auto& t = state.TemperatureProfile;
    auto& a = state.SystemMatrix;
    auto& b = state.SystemRhs;

    // Every row reaches at most two nodes either side of its own: each row writes all of
    // that band (the interior rows +0.0 two nodes away), so the band holds this system
    // alone, as the elimination reads it.

    // Coating surface: heat conducted into the coating (second-order one-sided
    // difference) equals the heat brought by the gas less the latent heat of the
    // evaporating solvent,
    //   k1 (-3 T0 + 4 T1 - T2) / (2 dx1) = h1 (T0 - Tg1) + dHv F.
    a[0][0] = -(1.5 * k1 / dx1 + h1);
    a[0][1] = 2 * k1 / dx1;
    a[0][2] = -k1 / (2 * dx1);
    b[0] = params.HeatOfVaporization * state.EvaporationFlux - h1 * params.OuterTemperature1;

    // Coating interior.
    for (int i = 1; i <= n - 1; ++i) {
        if (i >= 2) {
            a[i][i - 2] = 0.0;
        }
        a[i][i + 2] = 0.0;
        a[i][i - 1] = -r1 / 2;
        a[i][i] = 1 + r1;
        a[i][i + 1] = -r1 / 2;
    }
    // (The right-hand sides in a loop of their own, which the compiler makes two rows at a
    // time.)
    for (int i = 1; i <= n - 1; ++i) {
        b[i] = t[i] + (r1 / 2) * (t[i - 1] - 2 * t[i] + t[i + 1]);
    }

    // Interface: the conductive flux leaving the coating enters the film, each side
    // by its own second-order one-sided difference.
    a[n][n - 2] = k1 / (2 * dx1);
    a[n][n - 1] = -2 * k1 / dx1;
    a[n][n] = 3 * k1 / (2 * dx1) + 3 * k2 / (2 * dx2);
    a[n][n + 1] = -2 * k2 / dx2;
    a[n][n + 2] = k2 / (2 * dx2);
    b[n] = 0.0;

    // Film interior.
    for (int i = n + 1; i <= 2 * n - 1; ++i) {
        a[i][i - 2] = 0.0;
        if (i + 2 < m) {
            a[i][i + 2] = 0.0;
        }
        a[i][i - 1] = -r2 / 2;
        a[i][i] = 1 + r2;
        a[i][i + 1] = -r2 / 2;
    }
    for (int i = n + 1; i <= 2 * n - 1; ++i) {
        b[i] = t[i] + (r2 / 2) * (t[i - 1] - 2 * t[i] + t[i + 1]);
    }

    // Back face of the film: heat conducted into the film equals the heat brought by
    // the film-side gas, k2 (3 T2N - 4 T2N-1 + T2N-2) / (2 dx2) = h2 (Tg2 - T2N).
    const int last = 2 * n;
    a[last][last - 2] = k2 / (2 * dx2);
    a[last][last - 1] = -2 * k2 / dx2;
    a[last][last] = 1.5 * k2 / dx2 + h2;
    b[last] = h2 * params.OuterTemperature2;

    state.SystemSize = m;
    SolveBandedSystem(state.SystemMatrix, state.SystemSolution, state.SystemRhs,
                      static_cast<std::uint8_t>(state.SystemSize), 2, 2);
}

}  // namespace velmora

namespace velmora {

// The heat step is a linear system A T' = B T + b. Weighting its rows so that every
// conduction term cancels leaves the increment's heat balance exactly as the step has it:
// the coating face's row by -dt, the interface's and the back face's by dt, each interior
// row by its layer's heat capacity, the interior node next to a face or the interface by
// one and a half layers (it carries the half-layer that the balance rows leave out). What
// remains, with c_i those weights of the interior rows,
//   dt [h1 (Tg1 - T0') + h2 (Tg2 - T2N') - dHv F]  =  sum over interior i of c_i (Ti' - Ti)
//       + dt/2 [the conduction, by the balance rows' one-sided differences, of T' - T
//               out of the two faces and the interface]:
// the heat from the gas at the new face temperatures (the face rows are implicit), less
// the latent heat of the flux the step holds, equals what the capacity terms store, the
// last part being the half of the change in conduction that the Crank-Nicolson rows
// average (their sum over the interior telescopes to the faces and the interface).
IncrementHeat IncrementHeatBalance(const TRunParameters& params, const TSimulationState& state)
{
    const int n = params.LayerCount;
    const int last = 2 * n;
    const auto& t = state.TemperatureProfile;
    const auto& tNew = state.NewTemperatureProfile;
    const double dt = params.ZIncrement / state.LineSpeedCmPerSec;
    const double g1 = params.CoatingConductivity / state.CoatingLayerThickness;
    const double g2 = params.FilmConductivity / state.FilmLayerThickness;
    // A layer's heat capacity per unit area as the interior rows have it: k dt / (dx r).
    const double coatingLayer = g1 * dt / state.CoatingFourierNumber;
    const double filmLayer = g2 * dt / state.FilmFourierNumber;
    const auto d = [&](int i) { return tNew[i] - t[i]; };

    // The interior rows of a layer in order, each weighted by its layers: one and a half
    // next to a face or the interface (both for a lone interior row), one elsewhere.
    double stored = 0.0;
    const auto storedIn = [&](double layer, int first, int lastInterior) {
        if (lastInterior < first) {
            return;
        }
        if (lastInterior == first) {
            stored = stored + layer * 2.0 * d(first);
            return;
        }
        stored = stored + layer * 1.5 * d(first);
        for (int i = first + 1; i < lastInterior; ++i) {
            stored = stored + layer * d(i);
        }
        stored = stored + layer * 1.5 * d(lastInterior);
    };
    storedIn(coatingLayer, 1, n - 1);
    storedIn(filmLayer, n + 1, last - 1);
    const double surface = g1 * (1.5 * d(0) - 2 * d(1) + 0.5 * d(2));
    const double interface =
        g1 * (0.5 * d(n - 2) - 2 * d(n - 1) + 1.5 * d(n)) + g2 * (1.5 * d(n) - 2 * d(n + 1) + 0.5 * d(n + 2));
    const double back = g2 * (0.5 * d(last - 2) - 2 * d(last - 1) + 1.5 * d(last));

    IncrementHeat heat;
    heat.HeatIn = dt
                  * (params.SurfaceHeatCoeff1 * (params.OuterTemperature1 - tNew[0])
                     + params.SurfaceHeatCoeff2 * (params.OuterTemperature2 - tNew[last]));
    heat.Latent = dt * (params.HeatOfVaporization * state.EvaporationFlux);
    heat.Sensible = stored + dt / 2 * (surface + interface + back);
    return heat;
}

void AccountIncrementHeat(const TRunParameters& params, TSimulationState& state)
{
    const IncrementHeat heat = IncrementHeatBalance(params, state);
    const int row = state.StepIndex;
    state.HeatInHistory[row] = heat.HeatIn;
    state.LatentHeatHistory[row] = heat.Latent;
    state.SensibleHeatHistory[row] = heat.Sensible;
}

// Once the coating is dry nothing is left to evaporate: the web only warms or cools, by the
// same heat step with no evaporation flux, and its solvent and thickness stay as they are.
IncrementHeat HeatOnlyIncrement(const TRunParameters& params, TSimulationState& state)
{
    state.EvaporationFlux = 0.0;
    HeatTransferStep(params, state);
    for (int i = 0; i < params.NodeCount; ++i) {
        state.NewTemperatureProfile[i] = state.SystemSolution[i];
    }
    const IncrementHeat heat = IncrementHeatBalance(params, state);
    for (int i = 0; i < params.NodeCount; ++i) {
        state.TemperatureProfile[i] = state.NewTemperatureProfile[i];
    }
    return heat;
}

}  // namespace velmora
