#pragma once

// The style's standard icons, each looked up once for the whole program: a lookup goes
// through the icon theme's folders, and every panel's buttons want the same few icons.

#include <QIcon>
#include <QStyle>

const QIcon &standardIcon(QStyle::StandardPixmap which);
