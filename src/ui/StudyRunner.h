#pragma once

// The one way the window runs a study or a run: the work goes to a thread of its own, owned
// here, so that the window stays responsive; progress reaches the window a few times a
// second however fast the work reports it, and Cancel asks the work to stop at its next
// check. Rows and results are handed back through a drain the window's thread calls on
// each tick and once more at the end, so a fast study never floods the event queue.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QObject>
#include <QString>

class QThread;
class QTimer;

// What the work sees of the runner: whether it is asked to stop, a place to say how far it
// is, and a way to have something done on the window's thread.
class StudyControl
{
public:
    bool StopRequested() const { return stop_.load(); }
    // How far the work is; read by the window on its next tick (the latest count wins).
    void Progress(std::size_t done, std::size_t total);
    // Has `onWindow` run on the window's thread, in order, before the runner says it ended.
    void Post(std::function<void()> onWindow);

private:
    friend class StudyRunner;
    std::atomic<bool> stop_ = false;
    std::atomic<std::size_t> done_ = 0;
    std::atomic<std::size_t> total_ = 0;
    std::mutex posted_;
    std::vector<std::function<void()>> calls_;
};

class StudyRunner final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StudyRunner)

public:
    using Work = std::function<void(StudyControl&)>;

    explicit StudyRunner(QObject* parent = nullptr);
    // Asks the work to stop and waits for it.
    ~StudyRunner() override;

    // Starts the work on the runner's thread; false (and nothing starts) while busy. `drain`
    // runs on the window's thread at every tick and once after the work has ended.
    bool start(Work work, std::function<void()> drain = {});
    // Asks the work to stop at its next check; the runner ends as usual, `stopped` set.
    void cancel();
    bool busy() const { return thread_ != nullptr; }
    bool cancelRequested() const { return control_ && control_->StopRequested(); }
    // Milliseconds since the work started.
    qint64 elapsed() const;
    // When the last work ended, on the monotonic clock of QElapsedTimer::msecsSinceReference():
    // how soon after it the window showed everything is what a user waits for.
    qint64 workEndedAtMs() const { return workEndedAt_; }
    // Waits, the window's events going on, until the work has ended.
    void waitForEnd();

signals:
    // The work's progress, a few times a second and once at the end.
    void progressed(std::size_t done, std::size_t total);
    // The work has ended and everything it posted has been handled; `stopped` when Cancel
    // was asked for.
    void ended(bool stopped);

private:
    void tick();
    void finish();

    std::unique_ptr<QThread> thread_;
    std::shared_ptr<StudyControl> control_;
    std::function<void()> drain_;
    QTimer* timer_ = nullptr;
    qint64 started_ = 0;
    std::atomic<qint64> workEndedAt_ = 0;
};
