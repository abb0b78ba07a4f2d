// The text box of the keypad display and the LCD panel: how it wraps, that appending wraps
// exactly as laying out the whole text would, that the view follows a caret at the end,
// editing by keys, input method and mouse, and the LCD's scroll bar. A monospaced font makes
// every character the same width.

#include "devices/growingtextbox.h"

#include <QScrollBar>
#include <QStyle>
#include <QtTest>

// Drives a GrowingTextBox through its public calls and through simulated Qt events, then compares
// its text, caret, wrapped lines and first line in view with what is expected. Qt Test runs init()
// before each test function and each data row, so m_box starts there as a new, empty box of ten
// columns and four rows. makeBox() derives a box's size from m_font and m_advance, so both must be
// set before it is called. The tests of incremental wrapping use a second box of the same width,
// given the final text in one go, as the reference for the edited one.
class TestGrowingTextBox : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void wrapping_data();
    void wrapping();
    void appendingWrapsAsTheWholeText();
    void editingInTheMiddleWrapsAsTheWholeText();
    void viewFollowsACaretAtTheEnd();
    void caretAwayFromTheEndStaysAndTheViewToo();
    void editing_data();
    void editing();
    void clickPlacesTheCaret();
    void unusedKeysGoOnToTheWindow();
    void typedText_data();
    void typedText();
    void scrollBarLeavesTheTextItsWidth();
    void scrollBarFollowsTheView();
    void scrollBarMovesTheView();
    void wheelAndTouchpadScroll_data();
    void wheelAndTouchpadScroll();
    void wrappingKeepsACharacterOutsideTheBmpWhole();
    void clickNeverLandsInsideACharacter();

private:
    // A box of `columns` characters per line and `rows` lines.
    std::unique_ptr<GrowingTextBox> makeBox(int columns, int rows = 4) const;
    static QStringList lines(const GrowingTextBox &box);

    std::unique_ptr<GrowingTextBox> m_box;
    // Shared by every box that makeBox() builds, so that two boxes of equal columns wrap alike and
    // can be compared line by line.
    QFont m_font;
    // The width of one character in pixels, kept as a fraction: rounding it before multiplying by
    // the columns would let the error grow with the width of the box.
    qreal m_advance = 0;
};

void TestGrowingTextBox::init()
{
    m_font = QFont(QStringLiteral("Liberation Mono"));
    // Where the named family is not installed, the hint asks Qt for another monospaced font; with
    // a proportional one the column counts in the tests would not hold.
    m_font.setStyleHint(QFont::Monospace);
    // A size in pixels rather than points keeps the metrics independent of the screen's
    // resolution.
    m_font.setPixelSize(12);
    m_advance = QFontMetricsF(m_font).horizontalAdvance(QLatin1Char('x'));
    // Comes last, as makeBox() reads the font and the advance set above.
    m_box = makeBox(10);
}

void TestGrowingTextBox::cleanup()
{
    m_box.reset();
}

// Turns columns and rows into a widget size. Half a character of slack is added to the width, so
// that cutting it to whole pixels cannot cost a column, while one more character still does not
// fit. With an advance of 7 pixels, ten columns give 70 + 3.5, cut to 73, to which the 4 pixels
// and the frame are added.
std::unique_ptr<GrowingTextBox> TestGrowingTextBox::makeBox(int columns, int rows) const
{
    auto box = std::make_unique<GrowingTextBox>();
    box->setFont(m_font);
    // The frame takes its width on both sides, and resize() sets the outer size, so it has to be
    // added twice.
    const int frame = 2 * box->frameWidth();
    const qreal lineSpacing = QFontMetricsF(m_font).lineSpacing();
    box->resize(int(columns * m_advance + m_advance / 2) + 4 + frame, int(rows * lineSpacing) + 2 + frame);
    return box;
}

// Collects the wrapped lines from first to last, whether or not they are in view, so two boxes can
// be compared whatever they are scrolled to.
QStringList TestGrowingTextBox::lines(const GrowingTextBox &box)
{
    QStringList shown;
    for (int line = 0; line < box.lineCount(); ++line)
        shown << box.lineText(line);
    return shown;
}

// Each row gives a text, a width in characters and the lines it should wrap into. Joined, the
// lines give the text back except for its line breaks, which belong to no line.
void TestGrowingTextBox::wrapping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("fits") << "abc" << 5 << QStringList{"abc"};
    QTest::newRow("exactly fills its line") << "abcde" << 5 << QStringList{"abcde"};
    // "hello world" needs 11 columns and has 8, so it breaks after the space, which stays at the
    // end of the line it closes.
    QTest::newRow("after its last space") << "hello world" << 8 << QStringList{"hello ", "world"};
    QTest::newRow("a long word anywhere") << "abcdefghijkl" << 5 << QStringList{"abcde", "fghij", "kl"};
    // The long word is cut at five letters, and its rest, "fg", opens a line that still takes the
    // next word: "fg hi" is exactly five.
    QTest::newRow("a word after a long one") << "abcdefg hi" << 5 << QStringList{"abcde", "fg hi"};
    // Spaces never start a new line here: the first line holds eight characters in a box of five
    // columns, and the next begins with the "f".
    QTest::newRow("spaces hang past the edge") << "abcde   fg" << 5 << QStringList{"abcde   ", "fg"};
    QTest::newRow("line break") << "ab\ncd" << 5 << QStringList{"ab", "cd"};
    // A break at the very end opens one more, empty line, where a caret after it can stand.
    QTest::newRow("line break at the end") << "ab\n" << 5 << QStringList{"ab", ""};
    // Even without text there is one line, so the line count is 1 and not 0.
    QTest::newRow("empty") << "" << 5 << QStringList{""};
}

void TestGrowingTextBox::wrapping()
{
    QFETCH(QString, text);
    QFETCH(int, columns);
    QFETCH(QStringList, lines);
    // Each row needs its own width, so the ten-column m_box is left aside.
    auto box = makeBox(columns);
    box->setText(text);
    // The class name is needed: the fetched local variable `lines` hides the static function.
    QCOMPARE(TestGrowingTextBox::lines(*box), lines);
}

void TestGrowingTextBox::appendingWrapsAsTheWholeText()
{
    const QStringList pieces{"5", "ENTER", "F1", " ", "MENU", "[<-", "\n", "SP", "9", "  "};
    // 7 and 10 have no common factor, so each ten steps take every piece once, in the order 0, 7,
    // 4, 1, 8, 5, 2, 9, 6, 3. Words, spaces and line breaks thus meet the end of a line in varied
    // ways without random input.
    for (int i = 0; i < 400; ++i)
        m_box->append(pieces[(i * 7) % pieces.size()]);
    auto whole = makeBox(10);
    whole->setText(m_box->text());
    QCOMPARE(lines(*m_box), lines(*whole));
    // Keeps the comparison from passing on text that hardly wraps: the 400 appends hold 40 line
    // breaks, which alone would make just 41 lines.
    QVERIFY(m_box->lineCount() > 100);
}

void TestGrowingTextBox::editingInTheMiddleWrapsAsTheWholeText()
{
    m_box->setText(QStringLiteral("abcdef ghijklm xy one two three"));
    // "ghijklm xy" fills the ten columns and its last space hangs past them. The edit below starts
    // from this layout.
    QCOMPARE(m_box->lineText(1), QStringLiteral("ghijklm xy "));
    // Position 7 is just before the "g". Eight deletions take "ghijklm " away, and "abcdef xy" is
    // then nine characters wide, so a change on the second line has to rewrap the first.
    m_box->setCursorPosition(7);
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(m_box.get(), Qt::Key_Delete); // the next word now fits on the line above
    // "abcdef xy " is ten characters long, so the typed words go in just before "one" and push the
    // rest of the text on.
    m_box->setCursorPosition(10);
    QTest::keyClicks(m_box.get(), QStringLiteral("and a half "));

    auto whole = makeBox(10);
    whole->setText(m_box->text());
    QCOMPARE(m_box->text(), QStringLiteral("abcdef xy and a half one two three"));
    QCOMPARE(lines(*m_box), lines(*whole));
}

void TestGrowingTextBox::viewFollowsACaretAtTheEnd()
{
    // The caret starts at the end of the empty text, so each append takes it along. Sixty times
    // two characters is 120, which fills twelve lines of ten.
    for (int i = 0; i < 60; ++i)
        m_box->append(QStringLiteral("F1"));
    QCOMPARE(m_box->cursorPosition(), 120);
    QCOMPARE(m_box->lineCount(), 12);
    QCOMPARE(m_box->firstVisibleLine(), m_box->lineCount() - m_box->visibleLineCount());

    // Emptying the text must bring the view back to the top, and the caret at 0 counts as at the
    // end again, so the next append moves it to 1.
    m_box->setText(QString());
    QCOMPARE(m_box->firstVisibleLine(), 0);
    m_box->append(QStringLiteral("5"));
    QCOMPARE(m_box->cursorPosition(), 1);
}

void TestGrowingTextBox::caretAwayFromTheEndStaysAndTheViewToo()
{
    m_box->setText(QStringLiteral("abc"));
    // One place into "abc" is enough for the caret not to be at the end; the appends must then
    // move neither it nor the view.
    m_box->setCursorPosition(1);
    for (int i = 0; i < 60; ++i)
        m_box->append(QStringLiteral("F1"));
    QCOMPARE(m_box->cursorPosition(), 1);
    QCOMPARE(m_box->firstVisibleLine(), 0);
}

// Each row records its events in a QTestEventList, which editing() replays on a new box. The row
// stores its own copy of the list, so `backspace` and `del` serve again in the later rows. Carets
// count UTF-16 units.
void TestGrowingTextBox::editing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QTestEventList>("events");
    QTest::addColumn<QString>("edited");
    QTest::addColumn<int>("caretAfter");

    QTestEventList typing;
    typing.addKeyClicks(QStringLiteral("ab"));
    QTest::newRow("typing") << "" << 0 << typing << "ab" << 2;

    QTestEventList backspace;
    backspace.addKeyClick(Qt::Key_Backspace);
    QTest::newRow("backspace") << "abc" << 3 << backspace << "ab" << 2;
    QTest::newRow("backspace at the start") << "abc" << 0 << backspace << "abc" << 0;

    QTestEventList del;
    del.addKeyClick(Qt::Key_Delete);
    QTest::newRow("delete") << "abc" << 0 << del << "bc" << 0;

    QTestEventList enter;
    enter.addKeyClick(Qt::Key_Return);
    QTest::newRow("enter") << "ab" << 1 << enter << "a\nb" << 2;

    // From position 5, two steps left with Shift select "lo"; the typed "p" replaces both, which
    // leaves the caret at 4.
    QTestEventList selectAndType;
    selectAndType.addKeyClick(Qt::Key_Left, Qt::ShiftModifier);
    selectAndType.addKeyClick(Qt::Key_Left, Qt::ShiftModifier);
    selectAndType.addKeyClicks(QStringLiteral("p"));
    QTest::newRow("select and type over") << "hello" << 5 << selectAndType << "help" << 4;

    QTestEventList selectAll;
    selectAll.addKeyClick(Qt::Key_A, Qt::ControlModifier);
    selectAll.addKeyClicks(QStringLiteral("x"));
    QTest::newRow("select all and type") << "hello\nworld" << 2 << selectAll << "x" << 1;

    // Shift selects "ab", the cut leaves "cd" with the caret at 0, End takes it to 2, and the
    // paste ends at 4. Without End the text would come back as it was.
    QTestEventList cutPaste;
    cutPaste.addKeyClick(Qt::Key_Right, Qt::ShiftModifier);
    cutPaste.addKeyClick(Qt::Key_Right, Qt::ShiftModifier);
    cutPaste.addKeyClick(Qt::Key_X, Qt::ControlModifier);
    cutPaste.addKeyClick(Qt::Key_End);
    cutPaste.addKeyClick(Qt::Key_V, Qt::ControlModifier);
    QTest::newRow("cut and paste") << "abcd" << 0 << cutPaste << "cdab" << 4;

    // Position 4 is between "c" and "d", one column in. Up goes to position 1, one column into the
    // first line, and the "x" moves the caret to 2.
    QTestEventList upKeepsTheColumn;
    upKeepsTheColumn.addKeyClick(Qt::Key_Up);
    upKeepsTheColumn.addKeyClicks(QStringLiteral("x"));
    QTest::newRow("up keeps the column") << "ab\ncd" << 4 << upKeepsTheColumn << "axb\ncd" << 2;

    // There is no line below, so the caret goes from 3 to the end of the text at 5, and to 6 with
    // the "x".
    QTestEventList down;
    down.addKeyClick(Qt::Key_Down);
    down.addKeyClicks(QStringLiteral("x"));
    QTest::newRow("down on the last line goes to the end") << "ab\ncd" << 3 << down << "ab\ncdx" << 6;

    // Home goes to the start of the caret's own line, position 3, not to the start of the text.
    QTestEventList home;
    home.addKeyClick(Qt::Key_Home);
    home.addKeyClicks(QStringLiteral(">"));
    QTest::newRow("home") << "ab\ncd" << 5 << home << "ab\n>cd" << 4;

    // U+1F600, a character outside the Basic Multilingual Plane: two UTF-16 units, one character.
    const QString smile = QStringLiteral("a\U0001F600b");
    // The character takes units 1 and 2, so one key press must remove both, from 3 back to 1.
    // Removing one would leave half a surrogate pair.
    QTest::newRow("backspace after a character outside the BMP") << smile << 3 << backspace << "ab" << 1;
    QTest::newRow("delete before a character outside the BMP") << smile << 1 << del << "ab" << 1;

    // The first step goes from 4 to 3 over the "b", the second from 3 to 1 over both units of the
    // character.
    QTestEventList leftTwiceAndType;
    leftTwiceAndType.addKeyClick(Qt::Key_Left);
    leftTwiceAndType.addKeyClick(Qt::Key_Left);
    leftTwiceAndType.addKeyClicks(QStringLiteral("x"));
    QTest::newRow("left over a character outside the BMP") << smile << 4 << leftTwiceAndType
                                                            << "ax\U0001F600b" << 2;

    QTestEventList rightAndType;
    rightAndType.addKeyClick(Qt::Key_Right);
    rightAndType.addKeyClicks(QStringLiteral("x"));
    QTest::newRow("right over a character outside the BMP") << smile << 1 << rightAndType << "a\U0001F600xb" << 4;

    QTestEventList selectBackAndDelete;
    selectBackAndDelete.addKeyClick(Qt::Key_Left, Qt::ShiftModifier);
    selectBackAndDelete.addKeyClick(Qt::Key_Backspace);
    QTest::newRow("a character outside the BMP selected whole") << smile << 3 << selectBackAndDelete << "ab" << 1;

    QTestEventList backspaceTwice;
    backspaceTwice.addKeyClick(Qt::Key_Backspace);
    backspaceTwice.addKeyClick(Qt::Key_Backspace);
    QTest::newRow("backspace over two of them")
        << "\U0001F600\U0001F601" << 4 << backspaceTwice << "" << 0;
}

void TestGrowingTextBox::editing()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QTestEventList, events);
    QFETCH(QString, edited);
    QFETCH(int, caretAfter);
    m_box->setText(text);
    // Set after the text, since the position refers to the row's text.
    m_box->setCursorPosition(caret);
    events.simulate(m_box.get());
    QCOMPARE(m_box->text(), edited);
    QCOMPARE(m_box->cursorPosition(), caretAfter);
}

void TestGrowingTextBox::clickPlacesTheCaret()
{
    m_box->setText(QStringLiteral("abcdef\nxy"));
    const QRect inside = m_box->contentsRect();
    // One pixel past the boundary between the third and the fourth character, counting the text
    // from 2 pixels inside the frame, so the nearest place for the caret is 3.
    const int x = inside.left() + 2 + int(3 * m_advance + 1);
    QTest::mouseClick(m_box.get(), Qt::LeftButton, {}, QPoint(x, inside.top() + 4));
    QCOMPARE(m_box->cursorPosition(), 3);
    // Shift keeps the anchor at 3 while the click, far right of the "f", takes the caret to the
    // end of the first line: the line break is not selected.
    QTest::mouseClick(m_box.get(), Qt::LeftButton, Qt::ShiftModifier, QPoint(inside.right() - 2, inside.top() + 4));
    QCOMPARE(m_box->selectedText(), QStringLiteral("def"));
}

void TestGrowingTextBox::unusedKeysGoOnToTheWindow()
{
    // The event is sent by hand so that its accepted flag can be read afterwards. Qt offers a key
    // event that is left unaccepted to the parent widget, which is how it reaches the window.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(m_box.get(), &escape);
    QVERIFY(!escape.isAccepted());
    QCOMPARE(m_box->text(), QString());
}

void TestGrowingTextBox::typedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("composed"); // through an input method rather than a key
    QTest::newRow("a letter") << "a" << false;
    QTest::newRow("outside the BMP") << "\U0001F600" << false;
    QTest::newRow("two characters at once") << "xy" << false;
    QTest::newRow("a control character") << "\x01" << false;
    QTest::newRow("composed") << "\u00E9" << true;
}

void TestGrowingTextBox::typedText()
{
    QFETCH(QString, text);
    QFETCH(bool, composed);
    m_box->setText(QStringLiteral("ab"));
    m_box->setCursorPosition(1);
    if (composed) {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(m_box.get(), &event);
    } else {
        // With Key_unknown the text of the event is all the box can go by, as with a key that has
        // no code of its own.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(m_box.get(), &press);
    }
    // Characters below 0x20 are control characters and must change nothing. The first unit
    // decides: for the character outside the BMP it is a surrogate, far above 0x20, and the caret
    // then moves two units, to 3.
    const bool typed = text.at(0).unicode() >= 0x20;
    QCOMPARE(m_box->text(), typed ? QStringLiteral("a") + text + QStringLiteral("b") : QStringLiteral("ab"));
    QCOMPARE(m_box->cursorPosition(), typed ? 1 + int(text.size()) : 1);
}

void TestGrowingTextBox::scrollBarLeavesTheTextItsWidth()
{
    auto box = makeBox(10);
    box->setText(QStringLiteral("abcdefghij"));
    QCOMPARE(box->lineCount(), 1);
    // Adds just the width the bar will take, so the text keeps its ten columns once the bar is
    // shown.
    box->resize(box->width() + box->style()->pixelMetric(QStyle::PM_ScrollBarExtent), box->height());
    box->setScrollBarShown(true);
    QCOMPARE(lines(*box), QStringList{"abcdefghij"});
    box->setScrollBarShown(false);
    QCOMPARE(box->lineCount(), 1);
    // The half character of slack does not cover the loss of a whole one: about nine and a half
    // columns are left, so the "j" wraps.
    box->resize(box->width() - int(m_advance), box->height());
    box->setScrollBarShown(true);
    QCOMPARE(lines(*box), (QStringList{"abcdefghi", "j"}));
}

void TestGrowingTextBox::scrollBarFollowsTheView()
{
    m_box->setScrollBarShown(true);
    const QScrollBar *bar = m_box->scrollBar();
    QVERIFY(bar);
    QCOMPARE(bar->maximum(), 0);
    for (int i = 0; i < 40; ++i)
        m_box->append(QStringLiteral("wxyz "));
    // The bar counts in lines: its value is the first line in view, so its maximum is the line
    // count less the lines that fit.
    QCOMPARE(bar->maximum(), m_box->lineCount() - m_box->visibleLineCount());
    QCOMPARE(bar->pageStep(), m_box->visibleLineCount());
    QCOMPARE(bar->value(), bar->maximum()); // the caret at the end pulls the view down
    QTest::keyClick(m_box.get(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(bar->value(), 0);
    m_box->setText(QString());
    QCOMPARE(bar->maximum(), 0);
}

void TestGrowingTextBox::scrollBarMovesTheView()
{
    m_box->setScrollBarShown(true);
    for (int i = 0; i < 40; ++i)
        m_box->append(QStringLiteral("wxyz "));
    // Appending has left the caret at the end. Moving it to 0 gives the last check a caret that is
    // far from where the bar scrolls to.
    m_box->setCursorPosition(0);
    m_box->scrollBar()->setValue(3);
    QCOMPARE(m_box->firstVisibleLine(), 3);
    m_box->scrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    QCOMPARE(m_box->firstVisibleLine(), m_box->lineCount() - m_box->visibleLineCount());
    QCOMPARE(m_box->cursorPosition(), 0); // scrolling leaves the caret
}

void TestGrowingTextBox::wheelAndTouchpadScroll_data()
{
    QTest::addColumn<QList<QPoint>>("deltas"); // each event's angle delta and pixel delta, in y
    QTest::addColumn<int>("top");              // the first line in view after them, from line 10

    // The points are no positions: x holds the angle delta and y the pixel delta, counted in half
    // lines. A notch of 120 scrolls three lines, so 40 make one line: eight steps of 15 reach 13,
    // while two of them, 30, do not yet move the view from 10.
    const auto angles = [](int count, int angle) { return QList<QPoint>(count, QPoint(angle, 0)); };
    QTest::newRow("a notch down") << angles(1, -120) << 13;
    QTest::newRow("a notch up") << angles(1, 120) << 7;
    QTest::newRow("a touchpad's small steps add up") << angles(8, -15) << 13;
    QTest::newRow("a fine wheel's third of a notch, a line") << angles(1, -40) << 11;
    QTest::newRow("less than a line, none yet") << angles(2, -15) << 10;
    QTest::newRow("steps back and forth cancel") << (angles(3, -30) << angles(3, 30)) << 10;
    QTest::newRow("a touchpad's pixels, half a line each") << QList<QPoint>(4, QPoint(0, -1)) << 12;
    // Three halves are a line and a half; just the whole line counts, from 10 to 9.
    QTest::newRow("pixels up") << QList<QPoint>(3, QPoint(0, 1)) << 9;
}

// A touchpad sends many small steps where a wheel sends one notch of 120: they add up to the
// same scroll. In pixel deltas, -1 stands for half a line down.
void TestGrowingTextBox::wheelAndTouchpadScroll()
{
    QFETCH(QList<QPoint>, deltas);
    QFETCH(int, top);
    for (int i = 0; i < 40; ++i)
        m_box->append(QStringLiteral("wxyz "));
    m_box->setScrollBarShown(true);
    m_box->scrollBar()->setValue(10);
    QCOMPARE(m_box->firstVisibleLine(), 10);

    const qreal halfLine = QFontMetricsF(m_font).lineSpacing() / 2;
    const QPointF inside = QRectF(m_box->rect()).center();
    // The events go to the same box one after the other, so what one leaves over is there for the
    // next.
    for (const QPoint &delta : deltas) {
        const QPoint pixels(0, qRound(delta.y() * halfLine));
        QWheelEvent wheel(inside, m_box->mapToGlobal(inside), pixels, QPoint(0, delta.x()), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_box.get(), &wheel);
    }
    QCOMPARE(m_box->firstVisibleLine(), top);
}

// However wide the font draws it, a character outside the Basic Multilingual Plane goes to one
// line whole: no line starts between its two surrogates.
void TestGrowingTextBox::wrappingKeepsACharacterOutsideTheBmpWhole()
{
    const QString text = QStringLiteral("ab\U0001F600cd\U0001F600\U0001F600efghi\U0001F600 j\U0001F600");
    // Changing the width moves the break points along the text, so that they meet the pairs at
    // different places.
    for (int columns = 2; columns <= 11; ++columns) {
        auto box = makeBox(columns);
        box->setText(text);
        // The text has no line break, so the joined lines must equal it: nothing lost or doubled.
        // It also means no line is empty, which front() below relies on.
        QCOMPARE(lines(*box).join(QString()), text);
        for (int line = 0; line < box->lineCount(); ++line)
            QVERIFY2(!box->lineText(line).front().isLowSurrogate(),
                     qPrintable(QStringLiteral("%1 columns, line %2").arg(columns).arg(line)));
    }
}

// Three characters of two units each allow the caret at 0, 2, 4 and 6. An odd position would be
// between two surrogates, so clicking pixel after pixel along the line must never give one.
void TestGrowingTextBox::clickNeverLandsInsideACharacter()
{
    m_box->setText(QStringLiteral("\U0001F600\U0001F600\U0001F600"));
    const QRect inside = m_box->contentsRect();
    for (int x = inside.left(); x < inside.right(); ++x) {
        QTest::mouseClick(m_box.get(), Qt::LeftButton, {}, QPoint(x, inside.top() + 4));
        QVERIFY2(m_box->cursorPosition() % 2 == 0, qPrintable(QStringLiteral("x = %1").arg(x)));
    }
}

// Widgets and fonts need a QApplication, which this macro creates before the tests run.
QTEST_MAIN(TestGrowingTextBox)
#include "tst_growingtextbox.moc"
