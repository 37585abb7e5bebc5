#include "engine/RunRecord.h"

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
    // Room for this zone, and as much again, in one step: growing by exactly one zone each
    // time would copy the whole record at every zone.
    const auto makeRoom = [](auto& storage, std::size_t more) {
        if (storage.capacity() - storage.size() < more) {
            storage.reserve(2 * (storage.size() + more));
        }
    };
    makeRoom(record.Rows, count);
    makeRoom(record.Temperatures, count * record.NodeCount());
    makeRoom(record.WeightRatios, count * record.CoatingNodeCount());
    for (int r = firstRow; r <= lastRow; ++r) {
        record.Rows.push_back({zone, state.ZHistory[r], entryDistance + state.ZHistory[r], state.TimeHistory[r],
                               state.ThicknessHistory[r], state.MeanTemperatureHistory[r],
                               state.MeanWeightRatioHistory[r], state.HeatInHistory[r], state.LatentHeatHistory[r],
                               state.SensibleHeatHistory[r]});
        const NodeVector& t = state.TemperatureHistory[r];
        record.Temperatures.insert(record.Temperatures.end(), t.begin(), t.begin() + record.NodeCount());
        const NodeVector& w = state.WeightRatioHistory[r];
        record.WeightRatios.insert(record.WeightRatios.end(), w.begin(), w.begin() + record.CoatingNodeCount());
    }
}

}  // namespace velmora
