#include <clocale>

#include <QApplication>
#include <QLocale>

#include "Dialogs.h"
#include "F_Form.h"
#include "LocaleSettings.h"
#include "Pictures.h"
#include "Velmora_Main.h"
#include "app/Session.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The program converts and renders its numbers itself with the separator below;
    // the C library's own conversions stay in the C locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setWindowIcon(ProgramIcon());

    velmora::Session session;
    session.DecimalSeparator = DecimalSeparatorOf(QLocale::system());

    ModalDialogs dialogs;
    TForm1 form1(session, dialogs);
    form1.show();
    TFinishForm finishForm;  // hidden until a run completes
    dialogs.attachFinishForm(finishForm);
    return QApplication::exec();
}
