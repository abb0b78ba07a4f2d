#pragma once

// The program's icon, the one installed in the hicolor theme, for its windows.

#include <QIcon>

QIcon programIcon();
