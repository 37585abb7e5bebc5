#pragma once

#include <array>
#include <memory>
#include <span>
#include <string_view>

#include <QString>

#include <QWidget>

#include "Comparison.h"
#include "LineEditSheet.h"
#include "ResultsWindow.h"
#include "StudiesWindow.h"
#include "StudyRunner.h"

class QComboBox;
class QFileSystemWatcher;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

class Dialogs;
class DirectoryList;
class FileList;
class FocusRing;
class WindowHost;

namespace velmora {
struct FieldInfo;
struct Session;
}  // namespace velmora

// The main window: the four-page input sheet, the run, close and data-file buttons,
// the drive, directory and file lists, and the picture of the oven. Its title names the
// data file last loaded or saved, marked with "*" once a field differs from that file.
class TForm1 final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm1)

public:
    TForm1(velmora::Session& session, Dialogs& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    // The results window of the last completed run, or null before the first.
    ResultsWindow* resultsWindow() const { return results_.get(); }
    // The studies window, once "Studies…" has opened it.
    StudiesWindow* studiesWindow() const { return studies_.get(); }

protected:
    // The file list is read again whenever the window becomes active: files may have
    // come and gone while the user was in another program.
    void changeEvent(QEvent* event) override;

private:
    enum class RowWidth {
        Full,
        Short
    };

    void setupWindow();
    void setupNotebook();
    void setupZone1Page(QWidget& page);
    void setupZonePage(QWidget& page, int firstZone);
    void setupGeneralPage(QWidget& page);
    void setupButtons(QWidget& page);
    void setupFileBrowser(QWidget& page);
    void setupPicture(QWidget& page);
    void connectEnterToRun();
    void setupTabOrder();
    void watchFields();
    // The material combo box above the solvent constants, over the hidden field of the solvent.
    QWidget* addMaterialChoice(const velmora::FieldInfo& field, QWidget& parent);
    void MaterialComboActivated(int index);
    // The solvent field changed (chosen, loaded, reset): the combo box follows and the constants open or close.
    void materialChanged();
    // A constant typed over a library solvent's numbers makes the material custom.
    void constantEdited();

    // A group box at place in parent holding the rows of the fields of that group;
    // an invalid captionColor keeps the default.
    QGroupBox* addFieldGroup(QWidget& parent, std::string_view caption, const QRect& place, const QColor& captionColor,
                             RowWidth rowWidth = RowWidth::Full);
    QWidget* addLabelPanel(const velmora::FieldInfo& field, QWidget& parent);
    QWidget* addFormulaLine(std::span<const velmora::FieldInfo* const> pieces, QWidget& parent);
    QLineEdit* addField(const velmora::FieldInfo& field, QWidget& parent);

    void BitBtn1Click();
    void InputDataClick();
    void SaveDataClick();
    void ResetDefaultsClick();
    void fieldEdited();
    // The sheet now holds what fileName holds (empty: no file); the title says so.
    void markInStep(const QString& fileName);
    void updateTitle();
    void watchDirectory(const QString& path);
    void ResultsClick();
    void StudiesClick();
    // Replaces the results window with one of the run just completed, and shows it.
    void showResults(velmora::RunResult run);
    // Keeps a refused or failed run for "Results" without opening it (its message has been shown).
    void keepResults(velmora::RunResult run);
    void DriveComboBox1Change(int index);
    void DirectoryListBox1Change(const QString& path);

    velmora::Session& session_;
    LineEditSheet sheet_;
    std::unique_ptr<WindowHost> host_;
    // Runs the engine off the window's thread, so that the window keeps drawing while it marches.
    StudyRunner* runner_ = nullptr;
    FileExportDialogs exportDialogs_;
    ComparisonRuns comparison_;               // the runs kept for comparison, before the windows that show them
    std::unique_ptr<ResultsWindow> results_;  // of the last run
    std::unique_ptr<StudiesWindow> studies_;  // opened by "Studies…", kept while the window lives

    QTabWidget* TabbedNotebook1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* InputData = nullptr;
    QPushButton* SaveData = nullptr;
    QPushButton* ResetDefaults = nullptr;
    QPushButton* ResultsButton = nullptr;
    QPushButton* StudiesButton = nullptr;
    QComboBox* DriveComboBox1 = nullptr;
    QComboBox* SolventComboBox = nullptr;
    DirectoryList* DirectoryListBox1 = nullptr;
    FileList* FileListBox1 = nullptr;
    FocusRing* focusRing_ = nullptr;
    QFileSystemWatcher* directoryWatcher_ = nullptr;

    QString dataFileName_;                                    // full path; empty before any load or save
    std::array<QString, velmora::FieldCount + 1> fileTexts_;  // the texts when last loaded, saved or reset
    bool changedSinceFile_ = false;
};
