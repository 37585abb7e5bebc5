#include "StudyRunner.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace {

// Ten ticks a second: the table and progress look live, and each tick's work (a block of
// rows into the model) stays small next to what the worker computes meanwhile.
constexpr int TickMs = 100;

}  // namespace

void StudyControl::Progress(std::size_t done, std::size_t total)
{
    total_ = total;
    done_ = done;
}

void StudyControl::Post(std::function<void()> onWindow)
{
    const std::lock_guard lock(posted_);
    calls_.push_back(std::move(onWindow));
}

StudyRunner::StudyRunner(QObject* parent)
    : QObject(parent),
      timer_(new QTimer(this))
{
    timer_->setInterval(TickMs);
    connect(timer_, &QTimer::timeout, this, &StudyRunner::tick);
}

StudyRunner::~StudyRunner()
{
    if (thread_) {
        control_->stop_ = true;
        thread_->wait();
    }
}

bool StudyRunner::start(Work work, std::function<void()> drain)
{
    if (busy()) {
        return false;
    }
    control_ = std::make_shared<StudyControl>();
    drain_ = std::move(drain);
    started_ = QDateTime::currentMSecsSinceEpoch();
    thread_.reset(QThread::create([this, control = control_, work = std::move(work)] {
        work(*control);
        QElapsedTimer clock;
        clock.start();
        workEndedAt_ = clock.msecsSinceReference();
    }));
    connect(thread_.get(), &QThread::finished, this, &StudyRunner::finish, Qt::QueuedConnection);
    thread_->start();
    timer_->start();
    return true;
}

void StudyRunner::cancel()
{
    if (control_) {
        control_->stop_ = true;
    }
}

qint64 StudyRunner::elapsed() const
{
    return QDateTime::currentMSecsSinceEpoch() - started_;
}

void StudyRunner::waitForEnd()
{
    if (!busy()) {
        return;
    }
    QEventLoop loop;
    connect(this, &StudyRunner::ended, &loop, &QEventLoop::quit);
    loop.exec();
}

void StudyRunner::tick()
{
    if (!control_) {
        return;
    }
    std::vector<std::function<void()>> calls;
    {
        const std::lock_guard lock(control_->posted_);
        calls.swap(control_->calls_);
    }
    for (const auto& call : calls) {
        call();
    }
    if (drain_) {
        drain_();
    }
    emit progressed(control_->done_.load(), control_->total_.load());
}

void StudyRunner::finish()
{
    if (!thread_) {
        return;
    }
    thread_->wait();
    timer_->stop();
    tick();  // what the work posted and left to drain in its last moments
    thread_.reset();
    const bool stopped = control_->StopRequested();
    drain_ = nullptr;
    emit ended(stopped);
}
