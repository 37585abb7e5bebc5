#include <cfenv>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/ArithmeticChecks.h"
#include "engine/Correlations.h"
#include "engine/DoublePair.h"
#include "engine/DryingSteps.h"
#include "engine/LinearSolver.h"

namespace velmora {

namespace {

// The fault of a pass or of the set-up, told in physical terms. Called only once a
// flag is up; looks for the first quantity that explains it.
[[noreturn]] void ThrowPreparationFault(const TRunParameters& params, const TSimulationState& state, int flags)
{
    const int n = params.LayerCount;
    for (int k = 1; k <= n; ++k) {
        const double w = state.WeightRatioProfile[k];
        if (w < params.CriticalWeightRatio && !(w > 0.0)) {
            throw StepFault("the solvent weight ratio of the coating there has fallen to " + MessageNumber(w)
                                + " (zero or below), and the diffusion coefficient below the "
                                + "critical weight ratio takes the logarithm of that ratio ("
                                + DescribeArithmeticFlags(flags) + ").",
                            SmallerIncrementAdvice(params.ZIncrement), k);
        }
    }
    for (int k = 1; k <= n; ++k) {
        if (!std::isfinite(state.DiffusionCoefficients[k])) {
            throw StepFault("the diffusion coefficient of the solvent there could not be computed at "
                                + MessageNumber(state.NewTemperatureProfile[k]) + " degC ("
                                + DescribeArithmeticFlags(flags) + ").",
                            "Check the temperatures of this zone and the increment of z.", k);
        }
    }
    throw StepFault("the diffusion coefficients of the solvent could not be computed (" + DescribeArithmeticFlags(flags)
                        + ").",
                    SmallerIncrementAdvice(params.ZIncrement));
}

[[noreturn]] void ThrowPassFault(const TRunParameters& params, const TSimulationState& state, int flags)
{
    const int n = params.LayerCount;
    for (int k = 1; k <= n; ++k) {
        if (!std::isfinite(state.NewWeightRatioProfile[k])) {
            throw StepFault("the solvent diffusion through the coating gave no finite weight ratio there ("
                                + DescribeArithmeticFlags(flags) + ").",
                            SmallerIncrementAdvice(params.ZIncrement), k);
        }
    }
    if (state.SurfaceGasMolarRatio == 1.0) {
        throw StepFault("the molar ratio of solvent in the gas at the coating surface reached 1 (the surface is at the "
                        "boiling point of the solvent), so the evaporation flux divides by zero.",
                        "Check the gas temperatures and heat-transfer coefficients of this zone.", 0);
    }
    if (!std::isfinite(state.SurfaceVaporPressure)) {
        throw StepFault("the vapour pressure of the solvent at the surface temperature of "
                            + MessageNumber(state.NewTemperatureProfile[0]) + " degC could not be computed ("
                            + DescribeArithmeticFlags(flags) + ").",
                        "Check the gas temperatures and heat-transfer coefficients of this zone.", 0);
    }
    if (!std::isfinite(state.NewCoatingThickness)) {
        throw StepFault("the coating thickness from the balance of the solid could not be computed (the coating "
                        "holds no solid) ("
                            + DescribeArithmeticFlags(flags) + ").",
                        SmallerIncrementAdvice(params.ZIncrement));
    }
    throw StepFault("the surface evaporation iteration failed (" + DescribeArithmeticFlags(flags)
                        + ") at a trial surface weight ratio of " + MessageNumber(state.SurfaceWeightRatio) + ".",
                    SmallerIncrementAdvice(params.ZIncrement), 0);
}

}  // namespace

void PrepareSolventIteration(const TRunParameters& params, TSimulationState& state)
{
    const int n = params.LayerCount;
    // Old weight ratio, new temperature; fixed for all passes of the increment.
    for (int k = 1; k <= n; ++k) {
        const double w = state.WeightRatioProfile[k];
        const double t = state.NewTemperatureProfile[k];
        if (w >= params.CriticalWeightRatio) {
            state.DiffusionCoefficients[k] = DiffusivityAboveCritical(params, t);
        } else {
            state.DiffusionCoefficients[k] = DiffusivityBelowCritical(params, t, w);
        }
    }
    state.LastPositiveResidual = -1.0;
    state.LastNegativeResidual = 1.0;
    state.SecantStepCount = 0;
    state.FluxResidual = state.EvaporationFlux;
    state.SolventElimination.Size = 0;
}

namespace {

// The bodies of SolventTransferPass and RecordTrialAndChooseNext, made in the loops of the
// surface iterations themselves: a pass is short next to the set-up of a call.

// Solvent diffusion through the coating with the surface ratio held at the trial
// value ws; unknown j is node j + 1. Crank-Nicolson in every row, each row taking
// the diffusion coefficient of its own node as the factor of its second difference.
[[gnu::always_inline]] inline void MakeSolventPass(const TRunParameters& params, TSimulationState& state)
{
    const int n = params.LayerCount;
    const double ws = state.SurfaceWeightRatio;
    const double v = state.LineSpeedCmPerSec;

    // The system is the same in every pass of an increment, since the old profile and
    // the diffusion coefficients stay fixed: only the surface row's right-hand side
    // takes the trial value. The first pass builds the rest, and what the passes share
    // besides (the vapour pressure over the surface, which the new temperature fixes,
    // and the constants of the balance), and solves it.
    const bool firstPass = state.SolventElimination.Size == 0;
    if (firstPass) {
        const double dz = params.ZIncrement;
        const double dx1 = state.CoatingLayerThickness;
        const auto& w = state.WeightRatioProfile;
        const auto& d = state.DiffusionCoefficients;
        auto& a = state.SystemMatrix;
        auto& b = state.SystemRhs;

        // q_k = D_k dt / dx1^2 with dt = dz / v.
        const auto q = [&](int k) { return d[k] * dz / (dx1 * dx1 * v); };
        const double q1 = q(1);

        // The rows are tridiagonal and write every entry of the band's three middle
        // diagonals; the temperature system shares the matrix and reaches two nodes
        // either side, so the two outer diagonals are cleared.
        for (int j = 0; j + 2 < n; ++j) {
            a[j][j + 2] = 0.0;
            a[j + 2][j] = 0.0;
        }

        // Node 1: the new surface value is known and moves to the right-hand side.
        a[0][0] = 1 + q1;
        a[0][1] = -q1 / 2;
        state.SurfaceRowHalfFourier = q1 / 2;
        state.SurfaceRowOldTerms = w[1] + (q1 / 2) * (w[0] - 2 * w[1] + w[2]);

        for (int j = 1; j <= n - 2; ++j) {
            const int k = j + 1;
            const double qk = q(k);
            a[j][j - 1] = -qk / 2;
            a[j][j] = 1 + qk;
            a[j][j + 1] = -qk / 2;
            b[j] = w[k] + (qk / 2) * (w[k - 1] - 2 * w[k] + w[k + 1]);
        }

        // Node N: no solvent crosses into the base film. A mirror node with the value
        // of node N-1 closes the second difference, so the off-diagonal entry is the
        // full q_N.
        const double qn = q(n);
        a[n - 1][n - 2] = -qn;
        a[n - 1][n - 1] = 1 + qn;
        b[n - 1] = w[n] + qn * (w[n - 1] - w[n]);

        state.SurfaceVaporPressure = VaporPressure(params, state.NewTemperatureProfile[0]);
        state.SolidAsApplied = (1 - params.SolventWeightRatio) * params.InitialCoatingThickness;
        state.SolventHeldBefore = params.InitialSolventThickness - state.EvaporatedThickness;
        state.BalanceFluxDenominator = dz * params.SolventMolarWeight;
    }
    state.SystemRhs[0] = state.SurfaceRowOldTerms + state.SurfaceRowHalfFourier * ws;

    // The first pass keeps what the elimination does with the matrix; the later ones
    // make only the right-hand side's part of it, with the same bits.
    state.SystemSize = n;
    if (firstPass) {
        SolveBandedSystem(state.SystemMatrix, state.SystemSolution, state.SystemRhs,
                          static_cast<std::uint8_t>(state.SystemSize), 1, 1, &state.SolventElimination);
    } else {
        SolveRecordedSystem(state.SolventElimination, state.SystemSolution, state.SystemRhs);
    }

    // The new profile, and its trapezoid means over the N equal intervals of the coating:
    // the solid fraction 1 - w in the first lane, the weight ratio w in the second, each
    // lane making the operations of its own mean in their order.
    const auto& solution = state.SystemSolution;
    auto& wNew = state.NewWeightRatioProfile;
    wNew[0] = ws;
    const double intervals = 2 * n;
    const DoublePair perInterval = {intervals, intervals};
    DoublePair means = {0.0, 0.0};
    DoublePair before = {1 - ws, ws};
#pragma GCC unroll 2
    for (int k = 1; k <= n; ++k) {
        const double wk = solution[k - 1];
        wNew[k] = wk;
        const DoublePair node = {1 - wk, wk};
        means = means + (before + node) / perInterval;
        before = node;
    }
    const double meanSolid = means[0];
    const double meanRatio = means[1];

    // The solid of the coating as applied is conserved, so the thickness follows from
    // the mean solid fraction; the solvent lost is what the new profile no longer holds.
    state.NewCoatingThickness = state.SolidAsApplied / meanSolid;
    state.NewSolventThickness = state.NewCoatingThickness * meanRatio;
    state.StepEvaporatedThickness = state.SolventHeldBefore - state.NewSolventThickness;
    state.BalanceFlux = state.StepEvaporatedThickness * v * params.CoatingDensity / state.BalanceFluxDenominator;

    // Gas side: equilibrium over the surface, y = Ps w exp(1 - w), and transfer
    // through the gas film with the factor 1 / (1 - y) at the surface.
    // Near the root, successive trial values often differ by less than 1 - w can show and
    // take the same exponential: the last one computed is kept (only a finite one, whose
    // computation raised no flag that counts).
    const double exponent = 1 - ws;
    if (!(exponent == state.SurfaceExponent)) {
        const double value = std::exp(exponent);
        if (std::isfinite(value)) {
            state.SurfaceExponent = exponent;
            state.SurfaceExponential = value;
        }
        state.SurfaceGasMolarRatio = value * state.SurfaceVaporPressure * ws;
    } else {
        state.SurfaceGasMolarRatio = state.SurfaceExponential * state.SurfaceVaporPressure * ws;
    }
    state.EvaporationFlux = (state.SurfaceGasMolarRatio - params.GasSolventMolarRatio) * params.MassTransferCoeff
                            / (1 - state.SurfaceGasMolarRatio);
    state.FluxResidual = state.EvaporationFlux - state.BalanceFlux;
}

[[gnu::always_inline]] inline TrialUpdate ChooseNextTrial(TSimulationState& state)
{
    const double residual = state.FluxResidual;
    double ws = state.SurfaceWeightRatio;

    if (residual > 0.0) {
        state.LastPositiveResidual = residual;
        state.PositiveBracketResidual = residual;
        state.PositiveBracketWeightRatio = ws;
    } else {
        state.LastNegativeResidual = residual;
        state.NegativeBracketResidual = residual;
        state.NegativeBracketWeightRatio = ws;
    }

    // A residual of exactly zero has found the surface value; stepping on, or a
    // false-position step through a bracket point of an earlier increment, would
    // only move away from it.
    if (residual == 0.0) {
        return TrialUpdate::Kept;
    }

    if (state.LastPositiveResidual * state.LastNegativeResidual > 0) {
        // Only one sign seen in this increment: walk towards the root in fixed steps.
        if (residual > 0.0) {
            ws = ws - 0.001;
            if (!(ws > 0.0)) {
                ws = 1e-10;
            }
        } else {
            ws = ws + 0.001;
        }
        state.SurfaceWeightRatio = ws;
        return TrialUpdate::Stepped;
    }

    const double slope = (state.PositiveBracketResidual - state.NegativeBracketResidual)
                         / (state.PositiveBracketWeightRatio - state.NegativeBracketWeightRatio);
    const double intercept = state.PositiveBracketResidual - slope * state.PositiveBracketWeightRatio;
    state.SurfaceWeightRatio = -intercept / slope;
    state.SecantStepCount += 1;
    return TrialUpdate::FalsePosition;
}

}  // namespace

void SolventTransferPass(const TRunParameters& params, TSimulationState& state)
{
    MakeSolventPass(params, state);
}

TrialUpdate RecordTrialAndChooseNext(TSimulationState& state)
{
    return ChooseNextTrial(state);
}

bool FluxResidualWithinTolerance(double fluxResidual, double evaporationFlux)
{
    if (evaporationFlux == 0.0) {
        return fluxResidual == 0.0;
    }
    return std::fabs(fluxResidual / evaporationFlux) < FluxTolerance;
}

int SurfaceEvaporationIteration(const TRunParameters& params, TSimulationState& state, int zone,
                                MarchListener& listener)
{
    ClearRaisedArithmeticFlags();
    PrepareSolventIteration(params, state);
    if (const int flags = RaisedArithmeticFlags()) {
        ThrowPreparationFault(params, state, flags);
    }

    int pass = 1;
    for (;;) {
        if (pass > MinimumPasses) {
            if (FluxResidualWithinTolerance(state.FluxResidual, state.EvaporationFlux)) {
                return pass - 1;
            }
            // The convergence test may overflow harmlessly (an infinite ratio is simply
            // not converged); only the pass itself and its update count. Before it the
            // flags are clear: the set-up or the last pass was tested.
            ClearRaisedArithmeticFlags();
        }
        try {
            MakeSolventPass(params, state);
        } catch (const ZeroPivotFault& fault) {
            throw StepFault("the solvent system of the coating is singular (zero pivot there).",
                            SmallerIncrementAdvice(params.ZIncrement), fault.Column() + 1);
        }
        const TrialUpdate update = ChooseNextTrial(state);
        if (const int flags = RaisedArithmeticFlags()) {
            ThrowPassFault(params, state, flags);
        }

        if (update == TrialUpdate::FalsePosition && state.SecantStepCount > SecantStepLimit) {
            const PreservedArithmeticFlags keep;
            listener.NonConvergence(zone, state.ZPosition);
            return pass;
        }

        pass = pass + 1;
        if (pass > MaximumPasses) {
            // The last pass is not tested by the loop; a residual still outside the
            // tolerance is a silent stop the listener may count. The test may overflow
            // harmlessly, as above, so the flags are kept as the pass left them.
            const PreservedArithmeticFlags keep;
            if (!FluxResidualWithinTolerance(state.FluxResidual, state.EvaporationFlux)) {
                listener.PassLimitReached(zone, state.ZPosition);
            }
            return MaximumPasses;
        }
    }
}

int SurfaceEvaporationIterationUntested(const TRunParameters& params, TSimulationState& state, int zone,
                                        MarchListener& listener)
{
    PrepareSolventIteration(params, state);
    int pass = 1;
    for (;;) {
        // A flag the convergence test raises (an overflowing ratio) is harmless, but it
        // sends the increment through the tested iteration all the same: rare, and that
        // iteration knows which flags count.
        if (pass > MinimumPasses && FluxResidualWithinTolerance(state.FluxResidual, state.EvaporationFlux)) {
            return pass - 1;
        }
        try {
            MakeSolventPass(params, state);
        } catch (const ZeroPivotFault&) {
            return -1;
        }
        const TrialUpdate update = ChooseNextTrial(state);
        if (std::isnan(state.FluxResidual)) {
            return -1;  // a fault for sure: no need to go on to the pass limit
        }

        if (update == TrialUpdate::FalsePosition && state.SecantStepCount > SecantStepLimit) {
            if (RaisedArithmeticFlags() != 0) {
                return -1;
            }
            const PreservedArithmeticFlags keep;
            listener.NonConvergence(zone, state.ZPosition);
            return pass;
        }

        pass = pass + 1;
        if (pass > MaximumPasses) {
            if (RaisedArithmeticFlags() != 0) {
                return -1;
            }
            // The passes were sound; the convergence test may overflow harmlessly and
            // its flag is dropped, as the tested iteration drops it before the increment
            // is accepted.
            const bool converged = FluxResidualWithinTolerance(state.FluxResidual, state.EvaporationFlux);
            ClearRaisedArithmeticFlags();
            if (!converged) {
                const PreservedArithmeticFlags keep;
                listener.PassLimitReached(zone, state.ZPosition);
            }
            return MaximumPasses;
        }
    }
}

}  // namespace velmora
