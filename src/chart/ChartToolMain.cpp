// velmora-chart: renders a chart of one case, or of a few cases that differ in one field, or
// the charts of an uncertainty study from its summary, into a PNG or SVG file, without a
// display on the offscreen platform. `velmora chart` hands its arguments to this program, so
// that the velmora program itself needs no Qt; both read them with the same code.

#include <clocale>
#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QSize>

#include "Comparison.h"
#include "app/Case.h"
#include "app/RunCommand.h"
#include "app/Studies.h"
#include "app/Summaries.h"
#include "charts/RunCharts.h"
#include "charts/SweepCharts.h"
#include "charts/UncertaintyCharts.h"
#include "cli/ChartRequest.h"
#include "cli/CommandCase.h"
#include "cli/CommandLine.h"
#include "input/FieldTable.h"
#include "report/OutputFile.h"

namespace {

using velmora::cli::ChartRequest;

static_assert(velmora::cli::MaxChartCases == ComparisonRuns::MaxPinned, "a chart overlays what the window compares");

ChartKind KindOf(ChartRequest::Kind kind)
{
    switch (kind) {
    case ChartRequest::Kind::Curve:
        return ChartKind::Curve;
    case ChartRequest::Kind::Profiles:
        return ChartKind::Profiles;
    case ChartRequest::Kind::Map:
        return ChartKind::Map;
    case ChartRequest::Kind::Oven:
        return ChartKind::Oven;
    }
    return ChartKind::Curve;
}

// The run's messages as the velmora command shows them; the details belong to the message
// that refused or ended the run, the last.
void ShowMessages(const velmora::RunResult& run, velmora::Host& host)
{
    for (std::size_t i = 0; i < run.Messages.size(); ++i) {
        if (i + 1 == run.Messages.size() && run.Outcome != velmora::RunOutcome::Finished) {
            host.ShowDetailedMessage(run.Messages[i], run.Details);
        } else {
            host.ShowMessage(run.Messages[i]);
        }
    }
}

int Fail(const std::string& why)
{
    std::cerr << "velmora chart: " << why << '\n';
    return velmora::Failed;
}

// Draws the chart into the output at the size asked for; the exit status given, or a failure.
int Draw(QWidget& chart, const ChartRequest& request, velmora::OutputFile& out, int status)
{
    chart.setAttribute(Qt::WA_DontShowOnScreen);
    const QSize size(request.Width.value_or(ExportWidth), request.Height.value_or(ExportHeight));
    const QByteArray bytes = ChartBytes(chart, QString::fromStdString(request.Output), size);
    if (bytes.isEmpty()) {
        return Fail("cannot draw the chart");
    }
    try {
        out.Write(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())));
        out.Commit();
    } catch (const velmora::OutputFileError& error) {
        return Fail(error.what());
    }
    return status;
}

// The charts of an uncertainty study, from the summary its command wrote.
int DrawUncertainty(int argc, char* argv[], const ChartRequest& request, velmora::OutputFile& out)
{
    const std::string& path = *request.UncertaintySummary;
    QFile file(QString::fromLocal8Bit(path.c_str()));
    if (!file.open(QIODevice::ReadOnly)) {
        return Fail("cannot read \"" + path + "\": " + file.errorString().toStdString());
    }
    QString why;
    const std::optional<velmora::UncertaintySummary> summary = UncertaintySummaryFromJson(file.readAll(), why);
    if (!summary) {
        return Fail("\"" + path + "\" is " + why.toStdString());
    }
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const std::unique_ptr<QWidget> chart(UncertaintyChart(*summary));
    ChartRequest sized = request;
    const QSize size = UncertaintyChartSize(*summary);
    sized.Width = request.Width.value_or(size.width());
    sized.Height = request.Height.value_or(size.height());
    return Draw(*chart, sized, out, velmora::Finished);
}

}  // namespace

int main(int argc, char* argv[])
{
    ChartRequest request;
    if (const auto done = velmora::cli::ReadChartRequest({argv + 1, argv + argc}, request)) {
        return *done;
    }
    const char separator = request.Inputs.DecimalSeparator;

    // A file that cannot take the chart is found before the case runs.
    std::signal(SIGXFSZ, SIG_IGN);
    std::optional<velmora::OutputFile> out;
    try {
        out.emplace(request.Output);
    } catch (const velmora::OutputFileError& error) {
        return Fail(error.what());
    }

    if (request.UncertaintySummary) {
        return DrawUncertainty(argc, argv, request, *out);
    }

    velmora::cli::CommandCase loaded(request.Inputs);
    if (const auto failed = loaded.Load()) {
        return *failed;
    }
    velmora::cli::ConsoleHost& host = loaded.Console;

    // Two fields: the map of their sweep, every case's exit mean weight ratio.
    if (!request.MapAxes.empty()) {
        const std::vector<velmora::SweepRow> rows = velmora::RunSweep(loaded.Typed, request.MapAxes, {}, 0);
        // Cases a fault stopped or whose inputs were refused are drawn grey; the exit status says so.
        int status = velmora::Finished;
        for (const velmora::SweepRow& row : rows) {
            if (row.Summary.Status == velmora::SummaryStatus::Fault) {
                status = velmora::ExitStatusOf(velmora::RunOutcome::Faulted);
            } else if (row.Summary.Status == velmora::SummaryStatus::Refused && status == velmora::Finished) {
                status = velmora::Refused;
            }
        }
        QApplication app(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        const std::unique_ptr<QWidget> map(SweepChart(request.MapAxes, rows, request.TargetResidual, separator));
        return Draw(*map, request, *out, status);
    }

    // One case, or one per value of --vary. A run that faulted is drawn as far as it went
    // (its record keeps the increments it accepted); a refused run has nothing to draw.
    int status = velmora::Finished;
    std::vector<std::shared_ptr<const PinnedRun>> runs;
    const velmora::TypedCase& base = loaded.Typed;
    const std::vector<velmora::FieldValue> values =
        request.Vary ? request.Vary->Values : std::vector<velmora::FieldValue>{{}};
    for (const velmora::FieldValue& value : values) {
        velmora::FieldValues set;
        if (request.Vary) {
            set.emplace_back(request.Vary->Field, value);
            for (const int field : request.Vary->MoreFields) {
                set.emplace_back(field, value);
            }
        }
        const velmora::TypedCase inputs = velmora::CaseWith(base, set);
        velmora::Session own;
        own.DecimalSeparator = separator;
        auto pinned = std::make_shared<PinnedRun>();
        pinned->Run = velmora::RunCase(inputs, own);
        ShowMessages(pinned->Run, host);
        if (pinned->Run.Outcome == velmora::RunOutcome::Refused) {
            return velmora::Refused;
        }
        if (pinned->Run.Outcome != velmora::RunOutcome::Finished) {
            status = velmora::ExitStatusOf(pinned->Run.Outcome);
        }
        pinned->Summary = velmora::SummarizeRun(pinned->Run);
        for (int field = 1; field <= velmora::FieldCount; ++field) {
            pinned->Inputs[static_cast<std::size_t>(field)] = inputs.Text(field);
        }
        runs.push_back(std::move(pinned));
    }

    // Qt only once there is something to draw.
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const ChartOptions options{request.LogRatio, request.TargetResidual};
    const ChartKind kind = KindOf(request.Chart);
    std::unique_ptr<QWidget> chart;
    if (runs.size() == 1) {
        chart.reset(MakeChartWidget(kind, runs[0]->Run.Record, runs[0]->Summary, options));
    } else if (kind == ChartKind::Curve) {
        chart = std::make_unique<ComparisonCurveView>(runs, options);
    } else {
        // Through the web where the first case passes its critical ratio.
        auto profiles = std::make_unique<ComparisonProfilesView>(runs, options);
        const velmora::RunRecord& first = runs[0]->Run.Record;
        if (!first.Rows.empty()) {
            profiles->setDistance(first.Rows[DefaultProfileRow(first)].DistanceCm);
        }
        chart = std::move(profiles);
    }
    return Draw(*chart, request, *out, status);
}
