#include "engine/RunRecord.h"

#include <algorithm>

#include "engine/PhysicalBounds.h"

namespace velmora {

std::span<const double> RunRecord::TemperaturesAt(std::size_t row) const
{
    const std::size_t width = static_cast<std::size_t>(NodeCount());
    return std::span<const double>(Temperatures).subspan(row * width, width);
}

std::span<const double> RunRecord::WeightRatiosAt(std::size_t row) const
{
    const std::size_t width = static_cast<std::size_t>(CoatingNodeCount());
    return std::span<const double>(WeightRatios).subspan(row * width, width);
}

ZoneConditions ConditionsOf(const TRunParameters& params, int zone)
{
    return {zone,
            params.ZoneLength,
            params.OuterTemperature1,
            params.OuterTemperature2,
            params.GasSolventMolarRatio,
            params.HeatTransCoeff1,
            params.HeatTransCoeff2};
}

void RecordZone(RunRecord& record, const TRunParameters& params, const TSimulationState& state, int zone, int firstRow,
                int lastRow)
{
    record.LayerCount = params.LayerCount;
    record.Halted = state.RunHalted;
    record.CriticalWeightRatio = params.CriticalWeightRatio;
    record.SolventBoilingPointC = SolventBoilingPoint(params);
    record.VaporPressure = VaporPressureConstants{params.VaporPressureA, params.VaporPressureB, params.VaporPressureC};
    record.AppliedSolventThicknessCm = params.InitialSolventThickness;
    record.TargetResidual = params.TargetResidual;
    record.SolidThicknessCm = params.SolidThickness;
    record.FilmThicknessCm = params.BaseFilmThickness;
    record.Material = {params.SolventKey,
                       params.SolventName,
                       params.SolventMolarWeight,
                       params.HeatOfVaporization,
                       params.SolventLowerFlammableLimit,
                       params.SolventNonFlammableInLibrary,
                       params.VaporPressureValidFromC,
                       params.VaporPressureValidToC,
                       params.DiffusionConstantsOfBuiltinCoating};
    record.Design = {params.CoatingDensity,   params.CoatingSpecificHeat, params.FilmDensity,
                     params.FilmSpecificHeat, params.LineSpeed,           params.WebWidth,
                     params.LflFraction};
    record.Zones.push_back(ConditionsOf(params, zone));

    // The zone enters where the one before left: the final distance of its last row.
    const double entryDistance = record.Rows.empty() ? 0.0 : record.Rows.back().DistanceCm;
    const std::size_t count = lastRow >= firstRow ? static_cast<std::size_t>(lastRow - firstRow + 1) : 0;
    // Room for the most rows a run records, taken once at its first zone: the storage is
    // never copied to a larger block as the run goes on (each copy would touch fresh pages),
    // and a record reused from run to run keeps it. Pages of it that no row reaches are
    // never touched.
    const auto makeRoom = [](auto& storage, std::size_t more, std::size_t width) {
        const std::size_t most = static_cast<std::size_t>(MostRecordRows) * width;
        if (storage.capacity() - storage.size() < more) {
            storage.reserve(std::max(most, storage.size() + more));
        }
    };
    makeRoom(record.Rows, count, 1);
    makeRoom(record.Temperatures, count * record.NodeCount(), record.NodeCount());
    makeRoom(record.WeightRatios, count * record.CoatingNodeCount(), record.CoatingNodeCount());
    for (int r = firstRow; r <= lastRow; ++r) {
        record.Rows.push_back({zone, state.ZHistory[r], entryDistance + state.ZHistory[r], state.TimeHistory[r],
                               state.ThicknessHistory[r], state.MeanTemperatureHistory[r],
                               state.MeanWeightRatioHistory[r], state.HeatInHistory[r], state.LatentHeatHistory[r],
                               state.SensibleHeatHistory[r]});
        const double* t = state.TemperatureHistory[r];
        record.Temperatures.insert(record.Temperatures.end(), t, t + record.NodeCount());
        const double* w = state.WeightRatioHistory[r];
        record.WeightRatios.insert(record.WeightRatios.end(), w, w + record.CoatingNodeCount());
    }
}

}  // namespace velmora
