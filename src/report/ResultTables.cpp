#include "report/ResultTables.h"

#include <string>

#include "report/Format.h"
#include "report/ResultFile.h"

namespace velmora {

namespace {

constexpr int ColumnCount = 11;

// Fields of a temperature line: Z, 11 temperatures and their mean, each after the
// first preceded by one blank. The widest normal line is 79 characters; the buffer holds
// thirteen of the longest fields.
constexpr std::size_t RowLineCapacity = (ColumnCount + 2) * (LongestFixedField + 1);

// A line of a row block: fixed fields written one after another into one buffer.
class FieldLine
{
public:
    template <int Width, int Decimals>
    FieldLine& Field(double value, char separator)
    {
        end_ = WriteFixedColumn<Width, Decimals>(end_, value, separator);
        return *this;
    }
    FieldLine& Blank()
    {
        *end_++ = ' ';
        return *this;
    }
    std::string_view Text() const { return {text_, static_cast<std::size_t>(end_ - text_)}; }

private:
    char text_[RowLineCapacity];
    char* end_ = text_;
};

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

bool WriteResultsHead(const std::string& path)
{
    ResultFile file;
    if (!file.Open(path, ResultFile::Mode::Append)) {
        return false;
    }
    file.WriteLine("[SIMULATION RESULTS]");
    file.WriteLine(" Z(cm)   T1    T2    T3    T4    T5    T6    T7    T8    T9   T10   T11    TAV");
    file.WriteLine("Hm(cm)   W1    W2    W3    W4    W5    W6    W7    W8    W9   W10   W11    WAV");
    file.WriteLine("");
    file.Close();
    return true;
}

bool WriteResultRows(const std::string& path, const RunRecord& record, std::size_t firstRow, char separator)
{
    const std::array<int, 11> temperatureNodes = TemperatureColumnNodes(record.LayerCount);
    const std::array<int, 11> weightRatioNodes = WeightRatioColumnNodes(record.LayerCount);

    ResultFile file;
    if (!file.Open(path, ResultFile::Mode::Append)) {
        return false;
    }

    // The time line's buffer is reused for every row: a heavy run writes thousands.
    std::string line;
    for (std::size_t r = firstRow; r < record.Rows.size(); ++r) {
        const RecordRow& row = record.Rows[r];
        line.assign("[ ");
        AppendFormatGeneral(line, row.TimeS, 15, 0, separator);
        line.append(" sec]");
        file.WriteLine(line);

        const auto temperatures = record.TemperaturesAt(r);
        FieldLine temperatureLine;
        temperatureLine.Field<7, 2>(row.ZCm, separator);
        for (const int node : temperatureNodes) {
            temperatureLine.Blank().Field<5, 1>(temperatures[node], separator);
        }
        temperatureLine.Blank().Field<5, 1>(row.MeanTemperatureC, separator);
        file.WriteLine(temperatureLine.Text());

        const auto weightRatios = record.WeightRatiosAt(r);
        FieldLine weightRatioLine;
        weightRatioLine.Field<7, 4>(row.ThicknessCm, separator);
        for (const int node : weightRatioNodes) {
            weightRatioLine.Blank().Field<5, 3>(weightRatios[node], separator);
        }
        weightRatioLine.Blank().Field<5, 3>(row.MeanWeightRatio, separator);
        file.WriteLine(weightRatioLine.Text());

        file.WriteLine("");
    }
    if (record.Halted) {
        line.assign("* Calclation halted as the solvent content becomes lower than ");
        AppendFormatGeneral(line, HaltWeightRatio, 15, 0, separator);  // same rendering as the times
        line += '.';
        file.WriteLine(line);
    }
    file.WriteLine("");
    file.Close();
    return true;
}

}  // namespace velmora
