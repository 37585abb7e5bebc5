#include "Velmora_Main.h"

#include <exception>
#include <utility>
#include <vector>

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "Dialogs.h"
#include "FileBrowser.h"
#include "FocusRing.h"
#include "Pictures.h"
#include "ThreadedHost.h"
#include "WindowHost.h"
#include "WindowLook.h"
#include "app/RunCommand.h"
#include "app/Session.h"
#include "input/FieldTable.h"
#include "input/SolventLibrary.h"

using velmora::CaseInputs;
using velmora::Field;
using velmora::FieldInfo;
using velmora::FieldOf;
using velmora::SheetPage;

namespace {

constexpr int ClientWidth = 710;
constexpr int ClientHeight = 529;

const QString ProgramTitle = QStringLiteral("Velmora");

}  // namespace

TForm1::TForm1(velmora::Session& session, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent),
      session_(session)
{
    sheet_.setDecimalSeparator(session_.DecimalSeparator);
    setupWindow();
    setupNotebook();
    connectEnterToRun();
    host_ = std::make_unique<WindowHost>(*this, *BitBtn1, *FileListBox1, dialogs);
    host_->readSeparatorFrom(session_.DecimalSeparator);
    // A refused value is shown where it is: its page comes up and the field takes the focus.
    host_->setFieldFocus([this](int field) {
        auto* edit = findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(field));
        if (edit == nullptr) {
            return;
        }
        for (int i = 0; i < TabbedNotebook1->count(); ++i) {
            if (TabbedNotebook1->widget(i)->isAncestorOf(edit)) {
                TabbedNotebook1->setCurrentIndex(i);
            }
        }
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
    });
    directoryWatcher_ = new QFileSystemWatcher(this);
    // While a run is under way the window keeps its events going: the result file it writes
    // joins the list when the run command says so (after the finish dialog), not before.
    connect(directoryWatcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (!runner_ || !runner_->busy()) {
            FileListBox1->refresh();
        }
    });
    DirectoryListBox1->setDirectory(QDir::currentPath());
    setupTabOrder();
    focusRing_ = new FocusRing(*this);
    watchFields();
    materialChanged();
    markInStep(QString());
}

TForm1::~TForm1() = default;

void TForm1::setupWindow()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Velmora"));
    setWindowIcon(ProgramIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(ClientWidth, ClientHeight);
    setFont(PixelFont(12));
    CentreOnScreen(*this);
}

void TForm1::StudiesClick()
{
    if (!studies_) {
        studies_ = std::make_unique<StudiesWindow>(sheet_, session_.DecimalSeparator, exportDialogs_);
    }
    studies_->show();
    studies_->raise();
    studies_->activateWindow();
}

void TForm1::BitBtn1Click()
{
    if (!runner_) {
        runner_ = new StudyRunner(this);
    }
    if (runner_->busy()) {
        return;
    }
    // The run goes to the runner's thread with its own copy of the inputs; its messages and
    // dialogs come back to this thread, where the window's host shows them as before, and
    // the window keeps drawing meanwhile. The click returns once the run has ended.
    auto inputs = std::make_shared<const velmora::TypedCase>(velmora::ConvertSheet(sheet_));
    std::optional<velmora::RunResult> run;
    std::optional<std::string> fault;
    ThreadedHost host(*host_, *this, [this] { return runner_->cancelRequested(); });
    runner_->start([&](StudyControl&) {
        try {
            run = velmora::RunCommand(*inputs, session_, host);
        } catch (const std::exception& error) {
            fault = error.what();
        }
    });
    runner_->waitForEnd();
    if (fault || !run) {
        // Whatever the run command did not report itself must not escape into the event loop.
        host_->ShowMessage(fault ? *fault : std::string("The run ended without a result."));
        host_->SetBusyCursor(false);
        return;
    }
    // The finish dialog has been closed: the results of a completed run follow it.
    if (run->Outcome == velmora::RunOutcome::Finished) {
        showResults(std::move(*run));
    } else {
        keepResults(std::move(*run));
    }
}

void TForm1::showResults(velmora::RunResult run)
{
    const QString resultFile = QString::fromStdString(session_.RunParameters.ResultFileName);
    // A window of its own, closed with the main window.
    results_ = std::make_unique<ResultsWindow>(std::move(run), resultFile, exportDialogs_, this);
    // The inputs the run was made with name it when it is compared with others.
    std::array<std::string, velmora::FieldCount + 1> inputs;
    for (int field = 1; field <= velmora::FieldCount; ++field) {
        inputs[static_cast<std::size_t>(field)] = sheet_.text(field);
    }
    results_->setComparison(comparison_, inputs);
    ResultsButton->setEnabled(true);
    ResultsClick();
}

void TForm1::keepResults(velmora::RunResult run)
{
    // "Results" now answers for this run, never for an older one: its status and message,
    // and what it reached. The result file is named only when this run wrote rows to it.
    const bool wroteRows = !run.Record.Rows.empty() && run.Outcome != velmora::RunOutcome::FileNotOpened;
    const QString resultFile =
        wroteRows ? QString::fromStdString(session_.RunParameters.ResultFileName) : QString();
    results_ = std::make_unique<ResultsWindow>(std::move(run), resultFile, exportDialogs_, this);
    const QString status = QString::fromLatin1(velmora::StatusName(results_->summary().Status));
    results_->setWindowTitle(wroteRows ? results_->windowTitle() + QStringLiteral(" (") + status + QLatin1Char(')')
                                       : QStringLiteral("Velmora — Results: ") + status + QStringLiteral(" run"));
    ResultsButton->setEnabled(true);
}

void TForm1::ResultsClick()
{
    if (!results_) {
        return;
    }
    results_->show();
    results_->raise();
    results_->activateWindow();
}

void TForm1::InputDataClick()
{
    const auto loaded =
        velmora::InputDataCommand(sheet_, session_, *host_, DirectoryListBox1->directory().toStdString());
    if (loaded) {
        markInStep(QString::fromStdString(*loaded));
    }
}

// The dialog suggests the data file last loaded or saved, else opens in the chosen directory.
void TForm1::SaveDataClick()
{
    const QString start = dataFileName_.isEmpty() ? DirectoryListBox1->directory() : dataFileName_;
    const auto saved = velmora::SaveDataFileCommand(sheet_, *host_, start.toStdString());
    if (saved) {
        markInStep(QString::fromStdString(*saved));
        FileListBox1->refresh();
    }
}

// Every field of every page gets its default text back; the title names no file.
void TForm1::ResetDefaultsClick()
{
    for (const FieldInfo& field : velmora::SheetFields()) {
        sheet_.setText(field.Number, velmora::DefaultText(field, session_.DecimalSeparator));
    }
    markInStep(QString());
}

// The save file name has no line in a data file, so it is not compared.
void TForm1::fieldEdited()
{
    bool changed = false;
    for (int field = 1; field <= velmora::FieldCount && !changed; ++field) {
        changed =
            field != velmora::SaveFileNameField && QString::fromStdString(sheet_.text(field)) != fileTexts_[field];
    }
    if (changed != changedSinceFile_) {
        changedSinceFile_ = changed;
        updateTitle();
    }
}

void TForm1::markInStep(const QString& fileName)
{
    dataFileName_ = fileName;
    for (int field = 1; field <= velmora::FieldCount; ++field) {
        fileTexts_[field] = QString::fromStdString(sheet_.text(field));
    }
    changedSinceFile_ = false;
    updateTitle();
}

// "Velmora", or "Velmora - hot-oven.txt", with " *" once a field differs from the file.
void TForm1::updateTitle()
{
    if (dataFileName_.isEmpty()) {
        setWindowTitle(ProgramTitle);
        return;
    }
    setWindowTitle(ProgramTitle + QStringLiteral(" - ") + QFileInfo(dataFileName_).fileName()
                   + (changedSinceFile_ ? QStringLiteral(" *") : QString()));
}

void TForm1::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        FileListBox1->refresh();
    }
    QWidget::changeEvent(event);
}

void TForm1::watchDirectory(const QString& path)
{
    if (!directoryWatcher_->directories().isEmpty()) {
        directoryWatcher_->removePaths(directoryWatcher_->directories());
    }
    directoryWatcher_->addPath(path);
}

void TForm1::DriveComboBox1Change(int index)
{
    DirectoryListBox1->setDirectory(DriveComboBox1->itemText(index));
}

// The chosen directory becomes the working directory, against which the result file name resolves.
void TForm1::DirectoryListBox1Change(const QString& path)
{
    if (!QDir::setCurrent(path)) {
        host_->ShowMessage(
            QStringLiteral("Can not change to the directory %1").arg(QDir::toNativeSeparators(path)).toStdString());
        DirectoryListBox1->setDirectory(QDir::currentPath());
        return;
    }
    FileListBox1->setDirectory(path);
    watchDirectory(path);
    DriveComboBox1->setCurrentIndex(DriveComboBox1->findText(QStorageInfo(path).rootPath()));
}
