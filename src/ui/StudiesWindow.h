#pragma once

#include <memory>
#include <vector>

#include <QWidget>

#include "app/Studies.h"
#include "input/InputSheet.h"
#include "studies/StudyPage.h"

class ExportDialogs;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class SweepTab;

// Studies of the inputs now in the sheet, without the command line, a tab each: a sweep of
// one or two fields (table, chart, exports), the fastest speed that meets a drying target,
// and the best settings of a few inputs within their ranges (the optimiser of `velmora
// optimize`). Every study runs through the window's one runner, off the window's thread,
// with a progress bar, the time left and Cancel; a cancelled study keeps what it finished.
class StudiesWindow final : public QWidget, private StudyDesk
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StudiesWindow)

public:
    StudiesWindow(velmora::InputSheet& sheet, char decimalSeparator, ExportDialogs& dialogs, QWidget* parent = nullptr);
    ~StudiesWindow() override;

    // The sweep's axes and the rows finished so far, in case order.
    const std::vector<velmora::SweepAxis>& sweepAxes() const;
    const std::vector<velmora::SweepRow>& sweepRows() const;
    bool busy() const override;

signals:
    // A study has ended (finished or cancelled) and the window shows all it gave.
    void studyEnded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    velmora::InputSheet& sheet() override { return sheet_; }
    char separator() const override { return separator_; }
    ExportDialogs& dialogs() override { return dialogs_; }
    bool begin(StudyStart start) override;
    void say(const QString& status) override;
    qint64 elapsedMs() const override;
    void ended(bool stopped);

    velmora::InputSheet& sheet_;
    char separator_;
    ExportDialogs& dialogs_;
    StudyRunner* runner_ = nullptr;
    StudyStart running_;

    QTabWidget* pages_ = nullptr;
    SweepTab* sweep_ = nullptr;
    std::vector<StudyPage*> tabs_;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
