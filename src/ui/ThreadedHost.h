#pragma once

// The window's host for a command that runs on a worker thread: every call reaches the
// window's host on the window's thread, and the worker waits for it, so the messages, the
// hourglass and the finish dialog are the same as for a command run on the window's thread.

#include <functional>

#include "app/Host.h"

class QObject;

class ThreadedHost final : public velmora::Host
{
public:
    // `window` lives on the thread the calls go to; `stop` is asked by Progress.
    ThreadedHost(velmora::Host& inner, QObject& window, std::function<bool()> stop);

    void ShowMessage(const std::string& text) override;
    void ShowDetailedMessage(const std::string& text, const velmora::MessageDetails& details) override;
    void ShowWarning(const std::string& text) override;
    void SetBusyCursor(bool busy) override;
    void ShowFinishDialog() override;
    void RefreshFileList() override;
    std::optional<std::string> ChooseDataFile(const std::string& initialDirectory) override;
    std::optional<std::string> ChooseSaveFile(const std::string& initialPath) override;
    // Asked for every row: answered here, without a trip to the window, false once a stop is asked.
    bool Progress(int zone, double zCm) override;

private:
    void onWindow(const std::function<void()>& call);

    velmora::Host& inner_;
    QObject& window_;
    std::function<bool()> stop_;
};
