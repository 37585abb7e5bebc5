#pragma once

// The widget of a window that a test drives, found by its object name; the test ends at once,
// naming it, when the window has none.

#include <QObject>
#include <QString>
#include <QtGlobal>

template <class Widget>
Widget* ChildNamed(const QObject& window, const char* name)
{
    Widget* found = window.findChild<Widget*>(QString::fromLatin1(name));
    if (!found) {
        qFatal("no %s", name);
    }
    return found;
}
