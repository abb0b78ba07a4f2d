#pragma once

// Typing into a panel's connector choice with real key presses, as an operator does.

#include <QComboBox>
#include <QString>
#include <QStringList>
#include <QTest>

#include <tuple>

// Texts an operator may type: each must stay exactly as typed, and only the item itself names
// a connector. One row per text for each of `windows`, tagged "<window>/<text>" when given.
inline void addTypedChoiceRows(const QStringList &windows = {QString()})
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("namesPortB");
    const QList<std::tuple<QString, QString, bool>> rows{
        {QStringLiteral("the first letter"), QStringLiteral("P"), false},
        {QStringLiteral("an item in lower case"), QStringLiteral("port b"), false},
        {QStringLiteral("one letter in the other case"), QStringLiteral("Port b"), false},
        {QStringLiteral("an item and a blank"), QStringLiteral("Port B "), false},
        {QStringLiteral("the item"), QStringLiteral("Port B"), true},
    };
    for (const QString &window : windows) {
        for (const auto &[tag, typed, namesPortB] : rows) {
            const QString fullTag = window.isEmpty() ? tag : window + QLatin1Char('/') + tag;
            QTest::newRow(qPrintable(fullTag)) << typed << namesPortB;
        }
    }
}

// Selects the whole text of `choice`, types `text` over it key by key and leaves with Tab.
inline void typeThenTab(QComboBox *choice, const QString &text)
{
    choice->setFocus();
    QTest::keyClick(choice, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(choice, text);
    QTest::keyClick(choice, Qt::Key_Tab);
}
