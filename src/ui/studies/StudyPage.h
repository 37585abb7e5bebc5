#pragma once

// What every tab of the Studies window stands on: the inputs in the main window, the
// window's decimal separator and export dialogs, the one runner that runs the studies, and
// the window's status line. A tab starts its study through begin(): the runner's progress
// and Cancel then answer for it, and the tab is told when it has ended.

#include <cstddef>
#include <functional>

#include <QSize>
#include <QString>
#include <QWidget>

#include "StudyRunner.h"

class ExportDialogs;
namespace velmora {
class InputSheet;
}

struct StudyStart
{
    StudyRunner::Work Work;
    std::function<void()> Drain;                                // on the window's thread, each tick
    std::function<QString(std::size_t, std::size_t)> Progress;  // the status line while it runs
    std::function<void(bool stopped)> Ended;                    // the work and the drains are over
    bool Cancellable = true;
    QString Running;  // the status line as it starts
};

class StudyDesk
{
public:
    virtual ~StudyDesk() = default;
    virtual velmora::InputSheet& sheet() = 0;
    virtual char separator() const = 0;
    virtual ExportDialogs& dialogs() = 0;
    virtual bool busy() const = 0;
    // Starts the study; false while another runs.
    virtual bool begin(StudyStart start) = 0;
    virtual void say(const QString& status) = 0;
    virtual qint64 elapsedMs() const = 0;
};

// A tab of the Studies window.
class StudyPage : public QWidget
{
    Q_OBJECT

public:
    explicit StudyPage(StudyDesk& desk, QWidget* parent = nullptr)
        : QWidget(parent),
          desk_(desk)
    {
    }
    // Enables or disables the tab's start button while a study runs.
    virtual void setStartable(bool startable) = 0;

protected:
    // Says why the study cannot start and gives the keyboard to the field that needs mending.
    void refuse(const QString& why, QWidget* where);

    // Asks where to put the chart, as a PNG picture or an SVG drawing (suggested: the name
    // given), and writes it there at the size given; a failure is said in the window's box.
    void exportChartAsked(QWidget& chart, const QString& title, const QString& suggested, QSize size);

    StudyDesk& desk_;
};
