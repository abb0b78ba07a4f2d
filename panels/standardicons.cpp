/*
 * Answers from a cache filled on demand; a miss asks the application's style, so QApplication must
 * exist first.
 */
#include "panels/standardicons.h"

#include <QApplication>
#include <QHash>

const QIcon &standardIcon(QStyle::StandardPixmap which)
{
    static QHash<QStyle::StandardPixmap, QIcon> icons;
    auto found = icons.find(which);
    if (found == icons.end())
        found = icons.insert(which, QApplication::style()->standardIcon(which));
    return *found;
}
