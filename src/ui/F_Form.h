#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The dialog that closes every completed run.
class TFinishForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFinishForm)

public:
    explicit TFinishForm(QWidget* parent = nullptr);

private:
    void addLabel(QWidget* panel, const QString& name, const QString& text, int top, const QColor& color);
};
