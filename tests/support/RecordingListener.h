#pragma once

#include <vector>

#include "engine/MarchListener.h"

namespace velmora::testing {

// A march listener that records what the march told it; it cancels once
// cancelAfterRows rows have been recorded (never when negative).
class RecordingListener final : public MarchListener
{
public:
    void ZoneStarted(int zone) override { zoneStarts.push_back(zone); }
    void NonConvergence(int zone, double z) override { nonConvergences.push_back({zone, z}); }
    bool RowRecorded(int zone, int row, double z) override
    {
        rows.push_back({zone, row, z});
        return cancelAfterRows < 0 || static_cast<int>(rows.size()) < cancelAfterRows;
    }

    struct Notice
    {
        int zone;
        double z;
    };
    struct Row
    {
        int zone;
        int row;
        double z;
    };
    std::vector<int> zoneStarts;
    std::vector<Notice> nonConvergences;
    std::vector<Row> rows;
    int cancelAfterRows = -1;
};

}  // namespace velmora::testing
