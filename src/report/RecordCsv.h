#pragma once

// The run record as CSV: every row and every node, nothing lost.

#include <string>

#include "engine/RunRecord.h"

namespace velmora {

// The record as CSV (RFC 4180: comma-separated, CR LF line ends, a header line): one line
// per result-file row block in the same order, with the columns
// zone, z_cm, distance_cm, time_s, thickness_cm, mean_temperature_c, mean_weight_ratio,
// T0 ... T2N (every node, 0 = coating surface, N = coating/film interface, 2N = film back)
// and W0 ... WN (every coating node). Numbers use "." and the shortest text that reads
// back to the same double, so nothing of the record is lost.
std::string RecordCsv(const RunRecord& record);

}  // namespace velmora
