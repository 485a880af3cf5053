#include "helpers/emojitext.h"

#include <QByteArray>
#include <QTextCodec>

#include <cctype>

namespace Imx {

QString emojiTextFromCode(const QString &code)
{
    if (code.isEmpty() || code.size() % 2 != 0)
        return QString();
    for (const QChar c : code) {
        if (c.unicode() > 0x7F || !std::isxdigit(static_cast<unsigned char>(c.toLatin1())))
            return QString();
    }
    const QByteArray bytes = QByteArray::fromHex(code.toLatin1());
    // A stray byte must not reach the message as a replacement character.
    // The bytes are the whole text: a leading byte-order mark is a character
    // of it, not a header to drop.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return QString();
    return text;
}

} // namespace Imx
