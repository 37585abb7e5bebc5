#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Host.h"

namespace velmora::testing {

// A host that records what the core asked it to show, in order.
class RecordingHost final : public Host
{
public:
    void ShowMessage(const std::string& text) override
    {
        messages.push_back(text);
        events.push_back("message: " + text);
    }
    void SetBusyCursor(bool busy) override { events.push_back(busy ? "busy" : "normal"); }
    void ShowFinishDialog() override
    {
        ++finishDialogs;
        events.push_back("finish");
    }
    void RefreshFileList() override { events.push_back("refresh"); }
    std::optional<std::string> ChooseDataFile(const std::string& initialDirectory) override
    {
        events.push_back("choose: " + initialDirectory);
        return chosenFile;
    }
    std::optional<std::string> ChooseSaveFile(const std::string& initialDirectory) override
    {
        events.push_back("choose save: " + initialDirectory);
        return chosenSaveFile;
    }
    bool Progress(int zone, double zCm) override
    {
        ++progressCalls;
        return onProgress ? onProgress(zone, zCm) : true;
    }

    std::vector<std::string> messages;
    std::vector<std::string> events;
    int finishDialogs = 0;
    std::optional<std::string> chosenFile;      // what the open dialog answers
    std::optional<std::string> chosenSaveFile;  // what the save dialog answers
    int progressCalls = 0;
    std::function<bool(int zone, double zCm)> onProgress;  // what a progress display does
};

}  // namespace velmora::testing
