#include "ThreadedHost.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

ThreadedHost::ThreadedHost(velmora::Host& inner, QObject& window, std::function<bool()> stop)
    : inner_(inner),
      window_(window),
      stop_(std::move(stop))
{
}

void ThreadedHost::onWindow(const std::function<void()>& call)
{
    if (QThread::currentThread() == window_.thread()) {
        call();
    } else {
        QMetaObject::invokeMethod(&window_, call, Qt::BlockingQueuedConnection);
    }
}

void ThreadedHost::ShowMessage(const std::string& text)
{
    onWindow([&] { inner_.ShowMessage(text); });
}

void ThreadedHost::ShowDetailedMessage(const std::string& text, const velmora::MessageDetails& details)
{
    onWindow([&] { inner_.ShowDetailedMessage(text, details); });
}

void ThreadedHost::ShowWarning(const std::string& text)
{
    onWindow([&] { inner_.ShowWarning(text); });
}

void ThreadedHost::SetBusyCursor(bool busy)
{
    onWindow([&] { inner_.SetBusyCursor(busy); });
}

void ThreadedHost::ShowFinishDialog()
{
    onWindow([&] { inner_.ShowFinishDialog(); });
}

void ThreadedHost::RefreshFileList()
{
    onWindow([&] { inner_.RefreshFileList(); });
}

std::optional<std::string> ThreadedHost::ChooseDataFile(const std::string& initialDirectory)
{
    std::optional<std::string> chosen;
    onWindow([&] { chosen = inner_.ChooseDataFile(initialDirectory); });
    return chosen;
}

std::optional<std::string> ThreadedHost::ChooseSaveFile(const std::string& initialPath)
{
    std::optional<std::string> chosen;
    onWindow([&] { chosen = inner_.ChooseSaveFile(initialPath); });
    return chosen;
}

bool ThreadedHost::Progress(int, double)
{
    return !(stop_ && stop_());
}
