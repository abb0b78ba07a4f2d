#include "programicon.h"

QIcon programIcon()
{
    QIcon icon;
    for (const int size : {48, 128, 256})
        icon.addFile(QStringLiteral(":/icon/%1x%1/zoblet-dio.png").arg(size));
    return icon;
}
