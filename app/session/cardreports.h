#pragma once

// CardReports: where a real card's reports go. Each line goes to standard error, and to the
// Lines window once it listens.

#include "base/message.h"

#include <QString>

#include <functional>
#include <string>

struct CardReports {
    std::function<void(const QString &line)> listener;

    void operator()(const std::string &line) const
    {
        dio::printError(line);
        if (listener)
            listener(QString::fromStdString(line));
    }
};

// What start-up knows of the card that the windows cannot: whether it is real, and its reports.
struct CardFacts {
    QString realDevice; // empty for the simulated card
    CardReports *reports = nullptr;
};
