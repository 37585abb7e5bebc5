#include "report/RecordCsv.h"

#include "report/Numbers.h"

namespace velmora {

std::string RecordCsv(const RunRecord& record)
{
    std::string csv = "zone,z_cm,distance_cm,time_s,thickness_cm,mean_temperature_c,mean_weight_ratio";
    for (int i = 0; i < record.NodeCount(); ++i) {
        csv += ",T" + std::to_string(i);
    }
    for (int i = 0; i < record.CoatingNodeCount(); ++i) {
        csv += ",W" + std::to_string(i);
    }
    csv += "\r\n";

    for (std::size_t r = 0; r < record.Rows.size(); ++r) {
        const RecordRow& row = record.Rows[r];
        csv += std::to_string(row.Zone);
        for (const double value :
             {row.ZCm, row.DistanceCm, row.TimeS, row.ThicknessCm, row.MeanTemperatureC, row.MeanWeightRatio}) {
            csv += ',';
            csv += ShortestNumber(value);
        }
        for (const double t : record.TemperaturesAt(r)) {
            csv += ',';
            csv += ShortestNumber(t);
        }
        for (const double w : record.WeightRatiosAt(r)) {
            csv += ',';
            csv += ShortestNumber(w);
        }
        csv += "\r\n";
    }
    return csv;
}

}  // namespace velmora
