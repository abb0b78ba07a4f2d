// The wrapping of the growing text box without a widget or a font: where lines break for texts
// whose characters differ in width, that a character outside the Basic Multilingual Plane is
// measured and moved whole, and that wrapping again from the line before a change gives the
// lines of the whole text.

#include "devices/textwrapping.h"

#include <QtTest>

using dio::devices::TextWrapping;

namespace {

// 'W' is two wide, 'i' half of one, a character outside the Basic Multilingual Plane two, any
// other one. A surrogate measured alone is one wide, so a pair split in two would still
// measure the same: only where its line breaks tells.
qreal widthOf(QStringView character)
{
    if (character.size() == 2)
        return 2;
    if (character == u"W")
        return 2;
    if (character == u"i")
        return 0.5;
    return 1;
}

QStringList linesOf(const TextWrapping &wrapping, const QString &text)
{
    QStringList lines;
    for (int line = 0; line < wrapping.lineCount(); ++line) {
        const int start = wrapping.lineStart(line);
        lines << text.mid(start, wrapping.lineEnd(text, line) - start);
    }
    return lines;
}

QStringList wrapped(const QString &text, qreal available)
{
    TextWrapping wrapping;
    wrapping.wrapFrom(0, text, available, widthOf);
    return linesOf(wrapping, text);
}

} // namespace

class TestTextWrapping : public QObject {
    Q_OBJECT

private slots:
    void linesBreak_data();
    void linesBreak();
    void wrappingAgainFromTheLineBeforeAChange_data();
    void wrappingAgainFromTheLineBeforeAChange();
};

void TestTextWrapping::linesBreak_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("available");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("empty text: one empty line") << "" << 5.0 << QStringList{""};
    QTest::newRow("fits") << "abc" << 5.0 << QStringList{"abc"};
    QTest::newRow("fills its line exactly") << "abcde" << 5.0 << QStringList{"abcde"};
    QTest::newRow("after its last space that fits") << "one two three" << 8.0 << QStringList{"one two ", "three"};
    QTest::newRow("spaces hang past the edge") << "abcd   ef" << 4.0 << QStringList{"abcd   ", "ef"};
    QTest::newRow("a long word before the character that does not fit")
        << "abcdefghij" << 4.0 << QStringList{"abcd", "efgh", "ij"};
    QTest::newRow("a wide character that does not fit goes down") << "abcW" << 4.0 << QStringList{"abc", "W"};
    QTest::newRow("a word of wide characters") << "WWWab" << 4.0 << QStringList{"WW", "Wab"};
    QTest::newRow("narrow characters share a line") << "iiiiiiiiab" << 4.0 << QStringList{"iiiiiiii", "ab"};
    QTest::newRow("narrow characters fill a fractional width") << "iiiiii" << 2.5 << QStringList{"iiiii", "i"};
    QTest::newRow("line break") << "ab\ncd" << 5.0 << QStringList{"ab", "cd"};
    QTest::newRow("line break at the end") << "ab\n" << 5.0 << QStringList{"ab", ""};
    QTest::newRow("a line break starts the width again") << "abcd\nefgh" << 4.0 << QStringList{"abcd", "efgh"};
    QTest::newRow("no room: a character a line") << "abc" << 0.0 << QStringList{"a", "b", "c"};
    QTest::newRow("outside the BMP, fitting") << "ab\U0001F600" << 4.0 << QStringList{"ab\U0001F600"};
    QTest::newRow("outside the BMP at the edge goes down whole")
        << "abc\U0001F600d" << 4.0 << QStringList{"abc", "\U0001F600d"};
    QTest::newRow("outside the BMP, wider than the line")
        << "\U0001F600\U0001F600" << 1.0 << QStringList{"\U0001F600", "\U0001F600"};
    QTest::newRow("outside the BMP in a word after a space")
        << "ab a\U0001F600" << 4.0 << QStringList{"ab ", "a\U0001F600"};
}

void TestTextWrapping::linesBreak()
{
    QFETCH(QString, text);
    QFETCH(qreal, available);
    QFETCH(QStringList, lines);
    QCOMPARE(wrapped(text, available), lines);
}

// As the box does after an edit: the characters from `from` to `to` replaced by `with`, and
// the lines wrapped again from the one before the line that held `from`.
void TestTextWrapping::wrappingAgainFromTheLineBeforeAChange_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<qreal>("available");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("with");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("appended after many lines")
        << "aaaa bbbb cccc dddd" << 5.0 << 19 << 19 << " eeee" << QStringList{"aaaa ", "bbbb ", "cccc ", "dddd ", "eeee"};
    QTest::newRow("a deletion lets a word move up a line")
        << "xxxxxxx abc defgh ij" << 8.0 << 15 << 17 << "" << QStringList{"xxxxxxx ", "abc def ", "ij"};
    QTest::newRow("an insertion pushes the words after it down")
        << "ab cd ef" << 5.0 << 0 << 0 << "xyz" << QStringList{"xyzab ", "cd ef"};
    QTest::newRow("a removed line break joins two lines") << "ab\ncd\nef" << 5.0 << 2 << 3 << "" << QStringList{"abcd", "ef"};
    QTest::newRow("the text shrinks by lines") << "aaaa bbbb cccc dddd" << 5.0 << 7 << 19 << "" << QStringList{"aaaa ", "bb"};
    QTest::newRow("a character outside the BMP replaces a narrow one")
        << "iiii abc" << 4.0 << 6 << 7 << "\U0001F600" << QStringList{"iiii ", "a\U0001F600c"};
}

void TestTextWrapping::wrappingAgainFromTheLineBeforeAChange()
{
    QFETCH(QString, before);
    QFETCH(qreal, available);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, with);
    QFETCH(QStringList, lines);

    TextWrapping wrapping;
    wrapping.wrapFrom(0, before, available, widthOf);
    const QString after = QString(before).replace(from, to - from, with);
    wrapping.wrapFrom(qMax(0, wrapping.lineOf(from) - 1), after, available, widthOf);

    QCOMPARE(linesOf(wrapping, after), lines);
    QCOMPARE(lines, wrapped(after, available));
}

QTEST_APPLESS_MAIN(TestTextWrapping)
#include "tst_textwrapping.moc"
