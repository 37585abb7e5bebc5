// The files of an uncertainty study besides its summary: the samples table, a run a line,
// which its shards' merge reads back, and the fit report whose constants it draws together.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "app/Ranges.h"
#include "app/Uncertainty.h"
#include "report/Csv.h"
#include "report/Numbers.h"
#include "report/Summary.h"

namespace velmora {
namespace {

// The lower triangular L with L L^T = covariance; nothing when the matrix is not positive
// definite (a correlation of 1, a standard error of 0).
std::optional<std::vector<std::vector<double>>> Cholesky(const std::vector<std::vector<double>>& covariance)
{
    const std::size_t k = covariance.size();
    std::vector<std::vector<double>> factor(k, std::vector<double>(k, 0.0));
    // Row by row, left to right: entry (j, i) needs row i up to its diagonal, finished when j was
    // i, and the entries of row j to its left. Only the lower triangle of the covariance is read.
    // Example: {{4, 2}, {2, 5}} gives 2, then 2 / 2 = 1, then sqrt(5 - 1) = 2.
    for (std::size_t j = 0; j < k; ++j) {
        for (std::size_t i = 0; i <= j; ++i) {
            double sum = covariance[j][i];
            for (std::size_t m = 0; m < i; ++m) {
                sum -= factor[j][m] * factor[i][m];
            }
            if (i == j) {
                // What is left of the variance after the earlier columns, compared relative to
                // that variance, so the units of a constant don't matter. A remainder that is only
                // rounding noise counts as zero, and the negated test also turns away NaN, before
                // the root and the divisions by this diagonal.
                if (!(sum > 1e-14 * covariance[j][j])) {
                    return std::nullopt;
                }
                factor[j][j] = std::sqrt(sum);
            } else {
                factor[j][i] = sum / factor[i][i];
            }
        }
    }
    return factor;
}

// The number a JSON value holds, or NaN.
double Number(const nlohmann::json& value)
{
    return value.is_number() ? value.get<double>() : std::numeric_limits<double>::quiet_NaN();
}

// A missing member and one that is not a number both come back as NaN, so callers need only one
// finite test. The contains() check has to come first: operator[] on a const json has no defined
// result for an absent key.
double Member(const nlohmann::json& object, const char* key)
{
    return object.contains(key) ? Number(object[key]) : std::numeric_limits<double>::quiet_NaN();
}

// One record of a CSV text (RFC 4180: a quoted field may hold commas, quotes and line breaks).
struct CsvRecord
{
    std::size_t Line = 0;  // where it starts, from 1
    // Never empty: a blank line is one record with one empty field. The enclosing quotes are
    // already removed.
    std::vector<std::string> Fields;
};

// Scans character by character with one state, inside or outside quotes. LF, CR LF and a lone CR
// end a record outside quotes; a line break at the very end of the text adds no empty record. The
// name serves only the error message.
std::vector<CsvRecord> CsvRecords(const std::string& text, const std::string& name)
{
    std::vector<CsvRecord> records;
    std::size_t line = 1;
    std::size_t i = 0;
    while (i < text.size()) {
        // The first field exists before any character is read, so back() is valid at once; each
        // comma then opens the next, and "a," yields two fields, the second empty.
        CsvRecord record{line, {std::string()}};
        bool quoted = false;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (quoted) {
                // A doubled quote inside quotes stands for one quote character; the extra step of
                // i skips its partner, which would otherwise close the field.
                if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                    record.Fields.back() += '"';
                    ++i;
                } else if (c == '"') {
                    quoted = false;
                } else {
                    // Line breaks inside a quoted field don't end the record but still count, so
                    // that the line numbers of later records match what an editor shows.
                    line += c == '\n' ? 1 : 0;
                    record.Fields.back() += c;
                }
            } else if (c == '"') {
                quoted = true;
            } else if (c == ',') {
                record.Fields.emplace_back();
            } else if (c == '\n' || c == '\r') {
                // CR LF is consumed as one break. Taken as two, it would produce an empty record
                // after each line and count lines double. The break leaves the for loop without
                // its ++i, hence the step here.
                i += c == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
                ++line;
                break;
            } else {
                record.Fields.back() += c;
            }
        }
        // Still quoted here means the text ran out inside a field. The line reported is where the
        // record starts, as the quote may have swallowed many lines.
        if (quoted) {
            throw UncertaintyFileError(name + ", line " + std::to_string(record.Line) + ": a quote is left open");
        }
        records.push_back(std::move(record));
    }
    return records;
}

// An empty cell is nullopt and leaves bad alone; text that is not a number from its first to its
// last character sets bad. The flag is only ever raised, never cleared, so a caller may share one
// across cells but must look at it before using the value.
std::optional<double> ParseCell(const std::string& text, bool* bad)
{
    if (text.empty()) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    *bad = *bad || error != std::errc() || end != text.data() + text.size();
    return value;
}

// Inverts StatusName by comparing with each status's own name, so the reading follows the spelling
// that UncertaintyCsvRow writes. The match is exact, case included.
std::optional<SummaryStatus> StatusNamed(const std::string& name)
{
    for (const SummaryStatus status :
         {SummaryStatus::Finished, SummaryStatus::Halted, SummaryStatus::Refused, SummaryStatus::Fault}) {
        if (name == StatusName(status)) {
            return status;
        }
    }
    return std::nullopt;
}

std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ",") + name;
    }
    return text;
}

// Fixes the column order for both directions: UncertaintyCsvRow has to push its fields in this
// order, and MergeUncertainty computes its cell offsets from it and demands an identical header.
std::vector<std::string> HeaderFields(const UncertaintySettings& settings)
{
    std::vector<std::string> header = {"sample"};
    if (settings.Sensitivity) {
        header.emplace_back("matrix");
    }
    for (const std::string& column : UncertaintyInputColumns(settings)) {
        header.push_back(column);
    }
    header.emplace_back("status");
    header.emplace_back("message");
    for (const std::string& output : UncertaintyOutputNames()) {
        header.push_back(output);
    }
    return header;
}

}  // namespace

namespace {

// Keys, Fields, Values and the rows of Factor share one index, the order of the report's
// parameters. JSON exceptions from members of an unexpected type pass through to ReadFitDraw,
// which rewords them.
FitDraw DrawOf(const nlohmann::json& report, const std::string& source)
{
    // Builds the exception without throwing it; each caller writes the throw.
    const auto refuse = [&](const std::string& why) { return UncertaintyFileError(source + ": " + why); };
    if (!report.is_object() || !report.contains("parameters") || !report.at("parameters").is_array()
        || report.at("parameters").empty()) {
        throw refuse("no fitted parameters: expected the report of velmora fit --report");
    }
    if (report.value("interrupted", false)) {
        throw refuse("the fit was interrupted: its estimates are not final");
    }
    FitDraw draw;
    draw.Source = source;
    std::vector<double> errors;
    std::vector<std::string> unknown;
    for (const nlohmann::json& p : report.at("parameters")) {
        if (!p.is_object() || !p.contains("key") || !p["key"].is_string()) {
            throw refuse("a parameter without a key");
        }
        const std::string key = p["key"].get<std::string>();
        const double value = Member(p, "value");
        const double error = Member(p, "standard_error");
        if (!std::isfinite(value)) {
            throw refuse(key + " has no value");
        }
        // Collected rather than refused at once, so that one message names all such constants. An
        // absent "identifiable" counts as true; the standard error must still be finite and above
        // zero. The NaN or zero pushed into errors below is never used, as the refusal comes
        // before the covariance.
        if (!p.value("identifiable", true) || !std::isfinite(error) || !(error > 0)) {
            unknown.push_back(key);
        }
        // A key that can't be resolved to input fields is reported as a fault of the report, with
        // its source in front, instead of as a range error.
        try {
            draw.Fields.push_back(VariedFields(key, Study::Optimize));
        } catch (const RangeError& problem) {
            throw refuse(problem.what());
        }
        draw.Keys.push_back(key);
        draw.Values.push_back(value);
        errors.push_back(error);
    }
    if (!unknown.empty()) {
        std::string keys;
        for (const std::string& key : unknown) {
            keys += (keys.empty() ? "" : ", ") + key;
        }
        throw refuse("the fit could not identify " + keys
                     + ": without a standard error there is no spread to draw; fit again holding "
                     + (unknown.size() == 1 ? "it" : "them") + " with --set");
    }
    const std::size_t k = draw.Keys.size();
    const nlohmann::json& correlation = report.value("correlation", nlohmann::json::array());
    if (!correlation.is_array() || correlation.size() != k) {
        throw refuse("expected a correlation of " + std::to_string(k) + " rows, one per parameter");
    }
    std::vector<std::vector<double>> covariance(k, std::vector<double>(k));
    for (std::size_t i = 0; i < k; ++i) {
        if (!correlation[i].is_array() || correlation[i].size() != k) {
            throw refuse("row " + std::to_string(i + 1) + " of the correlation: expected " + std::to_string(k)
                         + " numbers");
        }
        for (std::size_t j = 0; j < k; ++j) {
            const double r = Number(correlation[i][j]);
            // Written as a negation so that NaN, which Number gives for a non-numeric entry, is
            // refused too. The small margin admits a coefficient that rounding pushed just past 1.
            if (!(std::abs(r) <= 1 + 1e-12)) {
                throw refuse("row " + std::to_string(i + 1) + " of the correlation: expected numbers from -1 to 1");
            }
            // Covariance is correlation times both standard errors: r = 0.5 with errors 0.2 and
            // 0.4 gives 0.04. The diagonal takes exactly 1 whatever the report has there, so each
            // variance is the square of its standard error.
            covariance[i][j] = (i == j ? 1.0 : r) * errors[i] * errors[j];
        }
    }
    auto factor = Cholesky(covariance);
    if (!factor) {
        throw refuse("the correlation is not positive definite: some constants are fully correlated");
    }
    draw.Factor = std::move(*factor);
    return draw;
}

}  // namespace

// Turns JSON failures into UncertaintyFileError. The parse_error handler must stand first, since
// it derives from the exception caught after it.
FitDraw ReadFitDraw(const std::string& jsonText, const std::string& source)
{
    try {
        return DrawOf(nlohmann::json::parse(jsonText), source);
    } catch (const nlohmann::json::parse_error& error) {
        throw UncertaintyFileError(source + ": not a JSON document (byte " + std::to_string(error.byte) + ")");
    } catch (const nlohmann::json::exception&) {
        throw UncertaintyFileError(source + ": not the report of velmora fit --report (a member of another kind)");
    }
}

// Finds the first input field claimed twice, by a spread and by a fitted constant, and returns the
// spread's name with the constant's key. Fields are compared by number, so an overlap shows even
// where the names differ. Without a fit the inner loop never runs and the result is nullopt.
std::optional<std::pair<std::string, std::string>> SpreadAndFitted(const UncertaintySettings& settings)
{
    for (const Spread& spread : settings.Spreads) {
        for (std::size_t j = 0; settings.FromFit && j < settings.FromFit->Keys.size(); ++j) {
            const std::vector<int>& fitted = settings.FromFit->Fields[j];
            for (int field : spread.Fields) {
                if (std::find(fitted.begin(), fitted.end(), field) != fitted.end()) {
                    return std::pair{spread.Name, settings.FromFit->Keys[j]};
                }
            }
        }
    }
    return std::nullopt;
}

std::string UncertaintyCsvHeader(const UncertaintySettings& settings)
{
    return CsvLine(HeaderFields(settings));
}

// Fields go in the order of HeaderFields. An input's text must parse back to the same double,
// because the merge compares with ==; a figure without a value becomes an empty cell, which the
// merge reads back as none.
std::string UncertaintyCsvRow(const UncertaintySettings& settings, const UncertaintyRun& run)
{
    std::vector<std::string> fields = {std::to_string(run.Sample)};
    if (settings.Sensitivity) {
        fields.push_back(MatrixName(run.Matrix));
    }
    for (const double value : run.Inputs) {
        fields.push_back(ShortestNumber(value));
    }
    fields.emplace_back(StatusName(run.Figures.Status));
    fields.push_back(run.Figures.Message);
    for (const std::optional<double>& value : run.Figures.Values) {
        fields.push_back(value ? ShortestNumber(*value) : std::string());
    }
    return CsvLine(fields);
}

// Recomputes the study's design from the settings and holds each row against it, then files the
// run by sample and matrix. The order of tables and rows therefore does not change the merged
// result. Any mismatch, repeat or gap throws, so no partial study is summarized.
UncertaintyOutcome MergeUncertainty(const TypedCase& base, const UncertaintySettings& settings,
                                    const std::vector<std::pair<std::string, std::string>>& tables)
{
    const UncertaintyDesign design(base, settings);
    const std::size_t perRow = design.PerRow();
    const std::vector<std::string> header = HeaderFields(settings);
    const std::vector<std::string> columns = UncertaintyInputColumns(settings);
    const std::size_t inputsAt = settings.Sensitivity ? 2 : 1;
    // The 2 skips status and message. With sensitivity and 3 input columns, inputs are cells 2 to
    // 4, status is 5, message 6 and the first figure 7.
    const std::size_t figuresAt = inputsAt + columns.size() + 2;

    struct Seen
    {
        std::size_t Table = 0;
        std::size_t Line = 0;
    };
    // One slot per run of the whole study; an empty one after reading means the run is missing.
    std::vector<std::optional<Seen>> seen(settings.Samples * perRow);
    std::vector<SampleFigures> runs(seen.size());
    std::vector<std::vector<double>> inputs(settings.Samples);
    std::vector<double> drawn;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const auto& [name, text] = tables[t];
        const std::vector<CsvRecord> records = CsvRecords(text, name);
        // Equality with the full header also catches tables written with other columns or without
        // the matrix column, so the offsets above hold for the rows that follow.
        if (records.empty() || records[0].Fields != header) {
            throw UncertaintyFileError(name + ", line 1: not a samples table of this study: expected the columns "
                                       + Joined(header));
        }
        for (std::size_t r = 1; r < records.size(); ++r) {
            const CsvRecord& record = records[r];
            const std::vector<std::string>& f = record.Fields;
            const std::string at = name + ", line " + std::to_string(record.Line) + ": ";
            if (f.size() != header.size()) {
                throw UncertaintyFileError(at + "expected " + std::to_string(header.size()) + " fields, found "
                                           + std::to_string(f.size()));
            }
            // Samples are numbered from 1 in the table. Refusing 0 here matters, since sample - 1
            // is unsigned and indexes the vectors below.
            std::size_t sample = 0;
            const auto [end, error] = std::from_chars(f[0].data(), f[0].data() + f[0].size(), sample);
            if (error != std::errc() || end != f[0].data() + f[0].size() || sample < 1 || sample > settings.Samples) {
                throw UncertaintyFileError(at + "sample '" + f[0] + "' is not one of this study's 1 ... "
                                           + std::to_string(settings.Samples));
            }
            std::size_t matrix = 0;
            // Without sensitivity the loop does not run and matrix stays 0, as cell 1 is then an
            // input and no matrix name. Reaching perRow means no name matched.
            while (settings.Sensitivity && matrix < perRow && MatrixName(matrix) != f[1]) {
                ++matrix;
            }
            if (matrix == perRow) {
                throw UncertaintyFileError(at + "matrix '" + f[1] + "' is not one of this study's A, B, AB1 ... AB"
                                           + std::to_string(perRow - 2));
            }
            const std::string run =
                "sample " + f[0] + (settings.Sensitivity ? " (" + MatrixName(matrix) + ")" : std::string());
            // Draws this run's inputs anew. Exact equality is intended: the same settings and case
            // give the same doubles, so any difference marks a row from another study.
            design.Values(sample - 1, matrix, drawn);
            bool bad = false;
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const std::optional<double> value = ParseCell(f[inputsAt + c], &bad);
                if (bad || !value || *value != drawn[c]) {
                    throw UncertaintyFileError(at + run + " has " + columns[c] + " = '" + f[inputsAt + c]
                                               + "' where this study draws " + ShortestNumber(drawn[c])
                                               + ": a table of another study (its spreads, fit, seed or case)");
                }
            }
            // With 5 runs per sample, sample 3 and matrix 1 land in slot 2 * 5 + 1 = 11; the
            // message about missing runs reverses this, 11 / 5 + 1 = 3 and 11 % 5 = 1.
            const std::size_t slot = (sample - 1) * perRow + matrix;
            // A repeated run is refused even when both rows agree, within one table or across two;
            // the stored table and line let the message point at the first.
            if (seen[slot]) {
                throw UncertaintyFileError(at + run + " is also on line " + std::to_string(seen[slot]->Line) + " of "
                                           + tables[seen[slot]->Table].first);
            }
            seen[slot] = Seen{t, record.Line};
            SampleFigures& figures = runs[slot];
            const std::optional<SummaryStatus> status = StatusNamed(f[inputsAt + columns.size()]);
            if (!status) {
                throw UncertaintyFileError(at + "status '" + f[inputsAt + columns.size()]
                                           + "': expected finished, halted, refused or fault");
            }
            figures.Status = *status;
            figures.Message = f[inputsAt + columns.size() + 1];
            for (std::size_t k = 0; k < figures.Values.size(); ++k) {
                figures.Values[k] = ParseCell(f[figuresAt + k], &bad);
                if (bad) {
                    throw UncertaintyFileError(at + UncertaintyOutputNames()[k] + " '" + f[figuresAt + k]
                                               + "' is not a number");
                }
            }
            // The summary gets one row of inputs per sample, taken from its run of matrix 0; the
            // other matrices' inputs are checked above but not kept.
            if (matrix == 0) {
                inputs[sample - 1] = drawn;
            }
        }
    }
    // Names the first gap in slot order and counts the rest, which tells a forgotten shard from a
    // single lost line.
    const auto missing = std::find(seen.begin(), seen.end(), std::nullopt);
    if (missing != seen.end()) {
        const auto slot = static_cast<std::size_t>(missing - seen.begin());
        const auto absent = static_cast<std::size_t>(std::count(seen.begin(), seen.end(), std::nullopt));
        throw UncertaintyFileError("sample " + std::to_string(slot / perRow + 1)
                                   + (settings.Sensitivity ? " (" + MatrixName(slot % perRow) + ")" : std::string())
                                   + " is in none of the tables: " + std::to_string(absent) + " of the study's "
                                   + std::to_string(seen.size()) + " runs are missing");
    }
    // No slot is empty at this point, so each sample's matrix 0 run has been read and its row of
    // inputs filled.
    return SummarizeUncertainty(settings, runs, settings.Samples, std::move(inputs));
}

}  // namespace velmora
