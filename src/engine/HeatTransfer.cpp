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

    // Every row reaches at most two nodes either side of its own.
    ClearSystemBand(a, m);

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
        a[i][i - 1] = -r1 / 2;
        a[i][i] = 1 + r1;
        a[i][i + 1] = -r1 / 2;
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
        a[i][i - 1] = -r2 / 2;
        a[i][i] = 1 + r2;
        a[i][i + 1] = -r2 / 2;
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
