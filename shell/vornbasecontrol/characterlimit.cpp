#include "characterlimit.h"

int characterCount(const QString &text)
{
    int count = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

CharacterLimitValidator::CharacterLimitValidator(int maxCharacters, QObject *parent)
    : QValidator(parent)
    , m_max(maxCharacters)
{
}

QValidator::State CharacterLimitValidator::validate(QString &input, int &) const
{
    return characterCount(input) <= m_max ? Acceptable : Invalid;
}
