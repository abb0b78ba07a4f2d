#include "cards/lineobserver.h"

#include <algorithm>

namespace dio {

void LineObservers::add(LineObserver *observer)
{
    m_observers.push_back(observer);
}

void LineObservers::remove(LineObserver *observer)
{
    std::erase(m_observers, observer);
}

} // namespace dio
