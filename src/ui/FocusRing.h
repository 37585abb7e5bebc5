#pragma once

#include <QPointer>
#include <QWidget>

// Draws a ring around whichever control of its window has the keyboard focus, so that
// the focus shows as plainly on a button or a list as on a text field, whatever the
// platform's style draws. It lies over the whole window and lets every click through.
class FocusRing final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusRing)

public:
    explicit FocusRing(QWidget& window);

    // The control the ring is drawn around, or null when the focus is elsewhere.
    QWidget* target() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QWidget* old, QWidget* now);

    QPointer<QWidget> target_;
};
