/*
 * Counts a text's characters in one pass that also finds broken surrogate pairs, and builds the
 * line edit limit on that count.
 */
#include "characterlimit.h"

#include <QLineEdit>
#include <QToolTip>

namespace {

struct Characters
{
    int all = 0;
    // Lone halves are also included in `all`.
    int lone = 0;
};

Characters countCharacters(const QString &text)
{
    Characters count;
    for (int i = 0; i < text.size(); ++i) {
        // A complete pair skips its second half and counts once. The letter a, one emoji pair and
        // a stray half make 4 units, but give all = 3 and lone = 1.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            ++count.lone;
        ++count.all;
    }
    return count;
}

} // namespace

int characterCount(const QString &text)
{
    return countCharacters(text).all;
}

int loneSurrogates(const QString &text)
{
    return countCharacters(text).lone;
}

CharacterLimitValidator::CharacterLimitValidator(int maxCharacters, QObject *parent)
    : QValidator(parent)
    , m_max(maxCharacters)
{
}

QValidator::State CharacterLimitValidator::validate(QString &input, int &) const
{
    // Invalid, not Intermediate, makes the line edit reject the edit and emit inputRejected.
    return characterCount(input) <= m_max ? Acceptable : Invalid;
}

void limitCharacters(QLineEdit *edit, int maxCharacters, const QString &refusal)
{
    // setValidator() takes no ownership; the edit frees the validator as its parent.
    edit->setValidator(new CharacterLimitValidator(maxCharacters, edit));
    // Only the user's own edits are rejected this way, never a text the
    // program sets.
    QObject::connect(edit, &QLineEdit::inputRejected, edit, [edit, refusal] {
        QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), refusal, edit);
    });
}
