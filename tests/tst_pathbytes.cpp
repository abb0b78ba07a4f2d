// Paths as bytes: the command line's arguments decoded into text and encoded back without
// losing a byte, and any bytes shown on one line in a message without losing one either.

#include "app/argumentbytes.h"
#include "base/printable.h"

#include <QtTest>

#include <random>
#include <string>

namespace {

// Takes the whole array by its length, so a NUL within it is kept; the conversions under test work
// on std::string.
std::string bytesOf(const QByteArray &bytes)
{
    return bytes.toStdString();
}

// Builds the text expected for bytes that are not valid UTF-8: byte b becomes the lone surrogate
// U+DC00 + b, so 0xff gives U+DCFF. The cast to unsigned char is needed because char may be
// signed: 0xff would then count as -1 and give U+DBFF.
QString escapesOf(const QByteArray &bytes)
{
    QString text;
    for (const char byte : bytes)
        text += QChar(char16_t(0xDC00 + static_cast<unsigned char>(byte)));
    return text;
}

// Reads a printable() line back into its bytes.
std::string unescaped(const std::string &line)
{
    std::string bytes;
    // Expects a well-formed line, where a backslash is followed either by a second one or by x and
    // two hex digits.
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (line[at] != '\\') {
            bytes += line[at];
        } else if (line[at + 1] == '\\') {
            bytes += '\\';
            ++at;
        } else {
            // For "\x1b" the two characters after the x are "1b", read in base 16 as 27. Skipping
            // 3 here and 1 in the loop header passes all four characters of the escape.
            bytes += char(std::stoi(line.substr(at + 2, 2), nullptr, 16));
            at += 3;
        }
    }
    return bytes;
}

// Nothing that a terminal would act on: no control character of C0, DEL or C1.
bool showsAsItselfOnOneLine(const std::string &line)
{
    // Decoding puts U+FFFD in place of malformed bytes, so text that encodes back differently was
    // not well-formed.
    const QString text = QString::fromStdString(line);
    if (text.toStdString() != line) // not well-formed UTF-8
        return false;
    // The check goes over UTF-16 units. Halves of a surrogate pair have a category of their own,
    // so characters beyond U+FFFF pass.
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Random strings, mostly of the bytes that make UTF-8 go wrong: lead bytes, continuation
// bytes, and the bytes around the edges of the well-formed ranges.
QList<QByteArray> randomByteStrings()
{
    // The length is given because the list starts with a NUL, where a constructor that looks for
    // the end of the string would stop at once. It must be changed along with the list.
    static const QByteArray likely("\x00\x01\x0a\x1b\x41\x5c\x7f\x80\x8f\x90\x9f\xa0\xbf\xc0\xc1\xc2\xdf\xe0\xe1\xec\xed"
                                   "\xee\xef\xf0\xf1\xf3\xf4\xf5\xff",
                                   29);
    // The fixed seed gives the same engine output on every run, so a failure can be repeated.
    std::mt19937 random(2024);
    QList<QByteArray> strings;
    for (int i = 0; i < 20000; ++i) {
        QByteArray bytes;
        // Length 0 is among the choices, so the empty string is tried too.
        const int length = std::uniform_int_distribution<int>(0, 10)(random);
        for (int j = 0; j < length; ++j) {
            // One byte in four is drawn from all 256 values, the others from the likely ones.
            const bool anyByte = std::uniform_int_distribution<int>(0, 3)(random) == 0;
            // Both bounds are inclusive, hence the size less one. The index is the byte itself in
            // the first case and a place in the list in the second.
            const int index = std::uniform_int_distribution<int>(0, anyByte ? 255 : int(likely.size()) - 1)(random);
            bytes += anyByte ? char(index) : likely[index];
        }
        strings << bytes;
    }
    return strings;
}

} // namespace

// Tests two conversions, each in two ways: rows with the exact result written out, then thousands
// of strings that must come back unchanged. The rows pin the form of the result, which a round
// trip alone would not.
class TestPathBytes : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row.
    void argumentDecodesAndEncodesBack_data();
    void argumentDecodesAndEncodesBack();
    void anyBytesComeBack();
    void textNotFromTheCommandLine_data();
    void textNotFromTheCommandLine();
    void printableShowsEachByte_data();
    void printableShowsEachByte();
    void printableLinesReadBackAsTheirBytes();
};

void TestPathBytes::argumentDecodesAndEncodesBack_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("ASCII") << QByteArray("--trace=calls.csv") << QStringLiteral("--trace=calls.csv");
    QTest::newRow("UTF-8 of two, three and four bytes") << QByteArray("carte\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80")
                                                        << QStringLiteral("carte\u00e9 \u20ac \U0001F600");
    QTest::newRow("a byte 0xff") << QByteArray("t\xff.csv") << "t" + escapesOf("\xff") + ".csv";
    QTest::newRow("Latin-1 e acute") << QByteArray("card\xe9") << "card" + escapesOf("\xe9");
    // Only the lead byte is escaped; the parenthesis after it stays ordinary text.
    QTest::newRow("a lead byte without its continuation") << QByteArray("\xc3(") << escapesOf("\xc3") + "(";
    QTest::newRow("a character cut short") << QByteArray("\xf0\x9f\x98") << escapesOf("\xf0\x9f\x98");
    QTest::newRow("continuation bytes alone") << QByteArray("\x80\xbf") << escapesOf("\x80\xbf");
    // Worked out by their bits alone, c0 af and e0 80 af would both give "/", which encodes back
    // as the one byte 2f. So all five bytes must be escaped.
    QTest::newRow("an overlong slash") << QByteArray("\xc0\xaf\xe0\x80\xaf") << escapesOf("\xc0\xaf\xe0\x80\xaf");
    // Decoded as U+DC80, these would come back as the one byte 0x80.
    QTest::newRow("a surrogate written as UTF-8") << QByteArray("\xed\xb2\x80") << escapesOf("\xed\xb2\x80");
    // The two halves D800 and DC00 would join to U+10000, which encodes as f0 90 80 80, not as
    // these six bytes.
    QTest::newRow("a surrogate pair written as UTF-8") << QByteArray("\xed\xa0\x80\xed\xb0\x80")
                                                       << escapesOf("\xed\xa0\x80\xed\xb0\x80");
    // These bits give 0x110000, one more than the last character, which the next row accepts.
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << escapesOf("\xf4\x90\x80\x80");
    QTest::newRow("the last character of all") << QByteArray("\xf4\x8f\xbf\xbf") << QStringLiteral("\U0010FFFF");
    // U+10080 is the pair D800 DC80, whose second half is also the escape of byte 0x80.
    QTest::newRow("a pair whose second half looks like an escape") << QByteArray("\xf0\x90\x82\x80\xff")
                                                                   << QStringLiteral("\U00010080") + escapesOf("\xff");
}

void TestPathBytes::argumentDecodesAndEncodesBack()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QString decoded = argumentFromBytes(bytesOf(bytes));
    // Compared before encoding back, so that a wrong decoding cannot be hidden by an encoder that
    // undoes it.
    QCOMPARE(decoded, text);
    QCOMPARE(QByteArray::fromStdString(argumentBytes(decoded)), bytes);
}

void TestPathBytes::anyBytesComeBack()
{
    QList<QByteArray> strings = randomByteStrings();
    // Adds each pair of bytes whose first is not NUL, 255 * 256 = 65280 strings, so two-byte
    // sequences do not depend on chance.
    for (int first = 1; first < 256; ++first) {
        for (int second = 0; second < 256; ++second)
            strings << QByteArray(1, char(first)) + char(second);
    }
    for (const QByteArray &bytes : strings) {
        const std::string encoded = argumentBytes(argumentFromBytes(bytesOf(bytes)));
        // The failing bytes are reported in hex, as they may not be readable as text.
        QVERIFY2(QByteArray::fromStdString(encoded) == bytes, bytes.toHex(' ').constData());
    }
}

void TestPathBytes::textNotFromTheCommandLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("text") << QStringLiteral("lines \u00e9\u20ac\U0001F600.vcd")
                          << QByteArray("lines \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80.vcd");
    // A surrogate that is no escape is written as ef bf bd, the UTF-8 of U+FFFD.
    QTest::newRow("a lone first half of a pair") << QString(QChar(0xD800)) + "x" << QByteArray("\xef\xbf\xbdx");
    // Escapes start at U+DC80, for byte 0x80. U+DC7F must not become byte 0x7f, which is ASCII and
    // decodes to itself.
    QTest::newRow("a lone second half below the escapes") << QString(QChar(0xDC7F)) << QByteArray("\xef\xbf\xbd");
}

// What no argument decodes to has bytes of its own, but none that could name another file
// than the one an argument names.
void TestPathBytes::textNotFromTheCommandLine()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(QByteArray::fromStdString(argumentBytes(text)), bytes);
}

void TestPathBytes::printableShowsEachByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("a plain path") << QByteArray("/dev/comedi0") << QByteArray("/dev/comedi0");
    QTest::newRow("nothing") << QByteArray() << QByteArray();
    // The last two bytes are the no-break space U+00A0, the first character after the C1 controls,
    // so it is not escaped.
    QTest::newRow("UTF-8 as it is") << QByteArray("carte\xc3\xa9/\xe2\x82\xac\xf0\x9f\x98\x80\xc2\xa0")
                                    << QByteArray("carte\xc3\xa9/\xe2\x82\xac\xf0\x9f\x98\x80\xc2\xa0");
    QTest::newRow("newline, tab, carriage return") << QByteArray("a\nb\tc\rd") << QByteArray("a\\x0ab\\x09c\\x0dd");
    QTest::newRow("a terminal's colour sequence") << QByteArray("\x1b[31mred") << QByteArray("\\x1b[31mred");
    QTest::newRow("DEL") << QByteArray("\x7f") << QByteArray("\\x7f");
    // U+0085 is well-formed UTF-8 but a control character, so both of its bytes are escaped.
    QTest::newRow("C1 control NEL") << QByteArray("a\xc2\x85z") << QByteArray("a\\xc2\\x85z");
    // The input is the four characters \x41 after an a. Without the doubling, the line would read
    // back as the byte 0x41.
    QTest::newRow("a backslash, doubled") << QByteArray("a\\x41") << QByteArray("a\\\\x41");
    QTest::newRow("byte 0xff") << QByteArray("t\xff.csv") << QByteArray("t\\xff.csv");
    QTest::newRow("Latin-1") << QByteArray("card\xe9") << QByteArray("card\\xe9");
    QTest::newRow("a lead byte before ASCII") << QByteArray("\xc3(") << QByteArray("\\xc3(");
    QTest::newRow("a character cut short") << QByteArray("\xe2\x82") << QByteArray("\\xe2\\x82");
    QTest::newRow("a surrogate written as UTF-8") << QByteArray("\xed\xb2\x80") << QByteArray("\\xed\\xb2\\x80");
    QTest::newRow("an overlong slash") << QByteArray("\xc0\xaf") << QByteArray("\\xc0\\xaf");
    // The length 3 keeps the NUL and the b after it, which would be cut off otherwise.
    QTest::newRow("a NUL within") << QByteArray("a\0b", 3) << QByteArray("a\\x00b");
}

void TestPathBytes::printableShowsEachByte()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, line);
    QCOMPARE(QByteArray::fromStdString(dio::printable(bytesOf(bytes))), line);
}

void TestPathBytes::printableLinesReadBackAsTheirBytes()
{
    for (const QByteArray &bytes : randomByteStrings()) {
        const std::string line = dio::printable(bytesOf(bytes));
        // Both checks are needed: unchanged output would read back correctly in many cases yet
        // could still hold control characters.
        QVERIFY2(showsAsItselfOnOneLine(line), line.c_str());
        QVERIFY2(QByteArray::fromStdString(unescaped(line)) == bytes, bytes.toHex(' ').constData());
    }
}

// Only strings are converted here, so no application object is created.
QTEST_APPLESS_MAIN(TestPathBytes)
#include "tst_pathbytes.moc"
