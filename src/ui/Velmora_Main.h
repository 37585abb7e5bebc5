#pragma once

#include <memory>
#include <span>
#include <string_view>

#include <QWidget>

#include "LineEditSheet.h"
#include "ResultsWindow.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

class Dialogs;
class DirectoryList;
class FileList;
class WindowHost;

namespace velmora {
struct FieldInfo;
struct Session;
}  // namespace velmora

// The main window: the four-page input sheet, the run, close and data-file buttons,
// the drive, directory and file lists, and the picture of the oven.
class TForm1 final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm1)

public:
    TForm1(velmora::Session& session, Dialogs& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    // The results window of the last completed run, or null before the first.
    ResultsWindow* resultsWindow() const { return results_.get(); }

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

    // A group box at place in parent holding the rows of the fields of that group;
    // an invalid captionColor keeps the default.
    QGroupBox* addFieldGroup(QWidget& parent, std::string_view caption, const QRect& place, const QColor& captionColor,
                             RowWidth rowWidth = RowWidth::Full);
    QWidget* addLabelPanel(const velmora::FieldInfo& field, QWidget& parent);
    QWidget* addFormulaLine(std::span<const velmora::FieldInfo* const> pieces, QWidget& parent);
    QLineEdit* addField(const velmora::FieldInfo& field, QWidget& parent);

    void BitBtn1Click();
    void InputDataClick();
    void ResultsClick();
    // Replaces the results window with one of the run just completed, and shows it.
    void showResults(velmora::RunResult run);
    void DriveComboBox1Change(int index);
    void DirectoryListBox1Change(const QString& path);

    velmora::Session& session_;
    LineEditSheet sheet_;
    std::unique_ptr<WindowHost> host_;
    FileExportDialogs exportDialogs_;
    std::unique_ptr<ResultsWindow> results_;  // of the last completed run

    QTabWidget* TabbedNotebook1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* InputData = nullptr;
    QPushButton* ResultsButton = nullptr;
    QComboBox* DriveComboBox1 = nullptr;
    DirectoryList* DirectoryListBox1 = nullptr;
    FileList* FileListBox1 = nullptr;
};
