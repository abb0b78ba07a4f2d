#pragma once

#include <QList>

// The numbers from `first` to `last`, both included: a run of lamps, toggles or channels.
inline QList<int> range(int first, int last)
{
    QList<int> numbers;
    for (int n = first; n <= last; ++n)
        numbers << n;
    return numbers;
}
