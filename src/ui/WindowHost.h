#pragma once

#include <optional>
#include <string>

#include <QtGlobal>

#include "app/Host.h"

class QWidget;
class Dialogs;
class FileList;

// The run and data-file commands' host in the window: message boxes titled with the
// program's name, the hourglass over the window and its run button, the finish dialog,
// the file list and the open dialog.
class WindowHost final : public velmora::Host
{
public:
    WindowHost(QWidget& window, QWidget& runButton, FileList& files, Dialogs& dialogs);
    Q_DISABLE_COPY_MOVE(WindowHost)

    void ShowMessage(const std::string& text) override;
    void SetBusyCursor(bool busy) override;
    void ShowFinishDialog() override;
    void RefreshFileList() override;
    std::optional<std::string> ChooseDataFile(const std::string& initialDirectory) override;
    std::optional<std::string> ChooseSaveFile(const std::string& initialPath) override;

private:
    QWidget& window_;
    QWidget& runButton_;
    FileList& files_;
    Dialogs& dialogs_;
};
