#pragma once

// A length limit for line edits that counts characters, not UTF-16 units.
//
// QLineEdit::setMaxLength counts units and cuts an insert at the limit, which
// splits an emoji outside the basic plane into a lone surrogate (sent as
// "?"). This validator refuses an edit that would pass the limit instead, so
// a name is never cut and never split.

#include "vornbasecontrol_global.h"

#include <QValidator>

class QLineEdit;

// Characters of text: a surrogate pair counts once.
VORNBASECONTROL_EXPORT int characterCount(const QString &text);
// Halves of surrogate pairs standing alone: what a cut inside a pair leaves.
VORNBASECONTROL_EXPORT int loneSurrogates(const QString &text);

class VORNBASECONTROL_EXPORT CharacterLimitValidator : public QValidator
{
    Q_OBJECT

public:
    CharacterLimitValidator(int maxCharacters, QObject *parent = nullptr);

    int maxCharacters() const { return m_max; }
    State validate(QString &input, int &pos) const override;

private:
    int m_max;
};

// Limits `edit` to `maxCharacters` and, when a typed or pasted text is
// refused for passing it, says why (`refusal`) in a tip below the edit: a
// paste that simply vanished looked like a fault.
VORNBASECONTROL_EXPORT void limitCharacters(QLineEdit *edit, int maxCharacters, const QString &refusal);
