#include "report/ResultTables.h"

#include <string>

#include "app/Faults.h"
#include "report/Format.h"
#include "report/ResultFile.h"

namespace velmora {

namespace {

constexpr int ColumnCount = 11;

// Fields of a temperature line: Z, 11 temperatures and their mean, each after the
// first preceded by one blank. The widest normal line is 79 characters.
constexpr std::size_t RowLineCapacity = 128;

// The march never records outside the history; a range beyond it would read
// memory that is not there, so it ends the command instead.
void CheckRows(std::int32_t firstRow, std::int32_t lastRow, int layerCount)
{
    if (lastRow < firstRow) {
        return;
    }
    if (firstRow < 0 || lastRow >= HistoryRows) {
        throw RunFault("Result rows " + std::to_string(firstRow) + " ... " + std::to_string(lastRow) +
                                " lie outside the recorded history of " + std::to_string(HistoryRows) + " rows");
    }
    if (layerCount < 0 || 2 * layerCount >= MaxNodes) {
        throw RunFault("Layer count " + std::to_string(layerCount) +
                                " has more nodes than the recorded profiles hold");
    }
}

}  // namespace

std::array<int, 11> TemperatureColumnNodes(int layerCount)
{
    // Eleven columns spread evenly over nodes 0 ... 2N, in whole nodes.
    std::array<int, ColumnCount> nodes{};
    for (int j = 1; j <= ColumnCount; ++j) {
        nodes[j - 1] = (j - 1) * 2 * layerCount / 10;
    }
    return nodes;
}

std::array<int, 11> WeightRatioColumnNodes(int layerCount)
{
    // Eleven columns over the coating nodes 0 ... N only: the film holds no solvent.
    std::array<int, ColumnCount> nodes{};
    for (int j = 1; j <= ColumnCount; ++j) {
        nodes[j - 1] = (j - 1) * layerCount / 10;
    }
    return nodes;
}

void WriteResultsHead(Session& session, Host& host)
{
    ResultFile file;
    if (!file.Open(session.RunParameters.ResultFileName, ResultFile::Mode::Append)) {
        host.ShowMessage("File can not open!");
        return;
    }
    file.WriteLine("[SIMULATION RESULTS]");
    file.WriteLine(" Z(cm)   T1    T2    T3    T4    T5    T6    T7    T8    T9   T10   T11    TAV");
    file.WriteLine("Hm(cm)   W1    W2    W3    W4    W5    W6    W7    W8    W9   W10   W11    WAV");
    file.WriteLine("");
    file.Close();
    session.State->ZPosition = 0;
}

void WriteResultRows(const Session& session, std::int32_t firstRow, std::int32_t lastRow, Host& host)
{
    const int layerCount = session.RunParameters.LayerCount;
    CheckRows(firstRow, lastRow, layerCount);
    const std::array<int, 11> temperatureNodes = TemperatureColumnNodes(layerCount);
    const std::array<int, 11> weightRatioNodes = WeightRatioColumnNodes(layerCount);

    ResultFile file;
    if (!file.Open(session.RunParameters.ResultFileName, ResultFile::Mode::Append)) {
        host.ShowMessage("Can not write result to file");
        return;
    }

    const TSimulationState& state = *session.State;
    const char separator = session.DecimalSeparator;
    // One buffer per line kind, reused for every row: a heavy run writes thousands.
    std::string line;
    line.reserve(RowLineCapacity);
    for (std::int32_t r = firstRow; r <= lastRow; ++r) {
        line.assign("[ ");
        AppendFormatGeneral(line, state.TimeHistory[r], 15, 0, separator);
        line.append(" sec]");
        file.WriteLine(line);

        const NodeVector& temperatures = state.TemperatureHistory[r];
        line.clear();
        AppendFormatFixedField(line, state.ZHistory[r], 7, 2, separator);
        for (const int node : temperatureNodes) {
            line += ' ';
            AppendFormatFixedField(line, temperatures[node], 5, 1, separator);
        }
        line += ' ';
        AppendFormatFixedField(line, state.MeanTemperatureHistory[r], 5, 1, separator);
        file.WriteLine(line);

        const NodeVector& weightRatios = state.WeightRatioHistory[r];
        line.clear();
        AppendFormatFixedField(line, state.ThicknessHistory[r], 7, 4, separator);
        for (const int node : weightRatioNodes) {
            line += ' ';
            AppendFormatFixedField(line, weightRatios[node], 5, 3, separator);
        }
        line += ' ';
        AppendFormatFixedField(line, state.MeanWeightRatioHistory[r], 5, 3, separator);
        file.WriteLine(line);

        file.WriteLine("");
    }
    if (state.RunHalted) {
        line.assign("* Calclation halted as the solvent content becomes lower than ");
        AppendFormatGeneral(line, HaltWeightRatio, 15, 0, separator);  // same rendering as the times
        line += '.';
        file.WriteLine(line);
    }
    file.WriteLine("");
    file.Close();
}

}  // namespace velmora
