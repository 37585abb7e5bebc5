#pragma once

// What the commands need from whoever hosts them (the window, the command line, a test):
// messages, dialogs, cursors and progress.

#include <optional>
#include <string>

#include "input/MessageDetails.h"

namespace velmora {

// What the run command and the data-file command need from whoever hosts them:
// the window (message boxes, cursors, dialogs), the command line (stderr/stdout),
// or a test (a recording). The core never talks to a user interface any other way.
class Host
{
public:
    virtual ~Host() = default;

    // Shows one message and returns when the user has dismissed it (modal).
    virtual void ShowMessage(const std::string& text) = 0;
    // Shows a message with what says where and why beneath it: the field concerned and the
    // detail lines. Hosts without a place for them show the message alone.
    virtual void ShowDetailedMessage(const std::string& text, const MessageDetails& /*details*/) { ShowMessage(text); }
    // Something the user should know that stops nothing (a data file's solvent this
    // machine's library does not hold); shown as a message unless the host has a better place.
    virtual void ShowWarning(const std::string& text) { ShowMessage(text); }
    // Hourglass over the main window and the run button while busy, normal otherwise.
    virtual void SetBusyCursor(bool busy) = 0;
    // The modal "Calculation is successfully finished !" dialog of a completed run.
    virtual void ShowFinishDialog() = 0;
    // Makes the file list re-read its directory (a new result file appears in it).
    virtual void RefreshFileList() = 0;
    // Asks for one data file, starting in initialDirectory. Returns the file's full
    // path, or nothing when the user did not choose exactly one file.
    virtual std::optional<std::string> ChooseDataFile(const std::string& initialDirectory) = 0;
    // Asks where to save a data file, starting at initialPath (a directory, or a file whose
    // name is suggested). Returns the chosen path, or nothing when the user cancelled.
    // Hosts that never save keep the default.
    virtual std::optional<std::string> ChooseSaveFile(const std::string& /*initialPath*/) { return std::nullopt; }
    // Told when a zone's march starts (z = 0) and of every row it records (zone, z in the
    // zone); false cancels the run. Hosts without a progress display keep the default.
    virtual bool Progress(int /*zone*/, double /*zCm*/) { return true; }
};

// A host for runs nobody watches: shows nothing and chooses no file (the run's result
// keeps the messages).
class SilentHost final : public Host
{
public:
    void ShowMessage(const std::string&) override {}
    void SetBusyCursor(bool) override {}
    void ShowFinishDialog() override {}
    void RefreshFileList() override {}
    std::optional<std::string> ChooseDataFile(const std::string&) override { return std::nullopt; }
};

}  // namespace velmora
