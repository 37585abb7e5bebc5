#include "Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

#include "F_Form.h"

void ModalDialogs::attachFinishForm(TFinishForm& form)
{
    finishForm_ = &form;
}

void ModalDialogs::showMessage(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

void ModalDialogs::showFinish()
{
    Q_ASSERT(finishForm_ != nullptr);
    finishForm_->exec();
}

std::optional<QString> ModalDialogs::chooseDataFile(QWidget* parent, const QString& initialDirectory)
{
    const QString path = QFileDialog::getOpenFileName(parent, QString(), initialDirectory,
                                                      QStringLiteral("Text Files (*.txt);;All Files (*)"));
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}
