#include "F_Form.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "Pictures.h"
#include "WindowLook.h"
#include "app/RunCommand.h"

namespace {

constexpr int ClientWidth = 309;
constexpr int ClientHeight = 203;

}  // namespace

TFinishForm::TFinishForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FinishForm"));
    setWindowTitle(QStringLiteral("FinishForm"));
    setWindowIcon(ProgramIcon());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(ClientWidth, ClientHeight);
    setFont(PixelFont(12));

    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::WinPanel | QFrame::Raised);
    frame->setGeometry(rect());

    auto* message = new QLabel(QString::fromUtf8(velmora::FinishText), frame);
    message->setObjectName(QStringLiteral("Panel1"));
    message->setFrameStyle(QFrame::Panel | QFrame::Raised);
    message->setAlignment(Qt::AlignCenter);
    message->setGeometry(21, 16, 269, 41);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    SetColor(*message, QPalette::WindowText, Qt::blue);

    addLabel(frame, QStringLiteral("Label3"), QStringLiteral("Version 1.2"), 70, Qt::blue);
    addLabel(frame, QStringLiteral("Label2"), QStringLiteral("Velmora drying simulator"), 94, Qt::black);
    addLabel(frame, QStringLiteral("Label1"), QStringLiteral("2008.8.8"), 118, Qt::black);

    auto* ok = new QPushButton(CheckMarkIcon(), QStringLiteral("OK"), frame);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    ok->setGeometry(104, 152, 102, 31);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    CentreOnScreen(*this);
}

void TFinishForm::addLabel(QWidget* panel, const QString& name, const QString& text, int top, const QColor& color)
{
    auto* label = new QLabel(text, panel);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(0, top, ClientWidth, 18);
    SetColor(*label, QPalette::WindowText, color);
}
