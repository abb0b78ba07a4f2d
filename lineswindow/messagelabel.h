#pragma once

// MessageLabel: the line in which a window says what came of the operator's last action (a
// refusal and its reason, a failed write). A sighted operator sees it change beside what they
// did; a screen reader, whose user's focus stays on the lamp or box they worked, would not
// notice a label that changes elsewhere. So the label is a notification to assistive
// technology, and each new message is shown to it anew, which screen readers speak at once.

#include <QLabel>

class MessageLabel : public QLabel {
    Q_OBJECT

public:
    explicit MessageLabel(QWidget *parent = nullptr);

    // Shows `message`, in the colour of a problem when it is one, and announces it; an empty
    // message clears the line silently.
    void say(const QString &message, bool problem);
};
