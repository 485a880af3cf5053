/*
 * Keeps a flat message as a sorted map of texts and converts it from and to a JSON object. The
 * constructor reduces each member to text through memberText, the getters parse that text anew on
 * each call, and the setters store text in the same map. toJson writes each value as a JSON
 * string, so a number read as 5 goes out as "5".
 */
#include "webmessageparse.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

// Null, array and object values end as empty text but keep their member, so getString still finds
// the name while getInt and getBool fail.
QString memberText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Integral values are written without a fraction, as a writer that
        // stores them as integers would have written them.
        if (std::isfinite(number) && std::trunc(number) == number
            && std::fabs(number) < 9.0e15)
            return QString::number(static_cast<qint64>(number));
        // Whole numbers from 9.0e15 up take this form too: 1e16 becomes "1e+16", which getInt
        // refuses and getBool can read.
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    default:
        return QString();
    }
}

// Stricter than toInt, which skips surrounding white space: " 5", "+" and empty text all fail
// here, while "+5" passes.
bool isBase10Integer(const QString &text)
{
    int start = 0;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')))
        start = 1;
    if (start >= text.size())
        return false;
    for (int i = start; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

WebMessageParse::WebMessageParse(const QString &text)
{
    // Empty, malformed or non-object text leaves the message empty without an error.
    if (text.isEmpty())
        return;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        m_members.insert(it.key(), memberText(it.value()));
}

QString WebMessageParse::toJson() const
{
    // No members gives a null string rather than "{}".
    if (m_members.isEmpty())
        return QString();
    QJsonObject object;
    for (auto it = m_members.cbegin(); it != m_members.cend(); ++it)
        object.insert(it.key(), it.value());
    // QJsonObject keeps its keys sorted, which gives the ascending key order.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

bool WebMessageParse::getString(const QString &name, QString &value) const
{
    const auto it = m_members.constFind(name);
    if (it == m_members.cend())
        return false;
    value = it.value();
    return true;
}

bool WebMessageParse::getInt(const QString &name, int &value) const
{
    const auto it = m_members.constFind(name);
    if (it == m_members.cend() || !isBase10Integer(it.value()))
        return false;
    // The digit check sets no limit on length, so toInt still has to refuse values outside int,
    // such as "3000000000".
    bool ok = false;
    const int parsed = it.value().toInt(&ok, 10);
    if (!ok)
        return false;
    value = parsed;
    return true;
}

bool WebMessageParse::getBool(const QString &name, bool &value) const
{
    const auto it = m_members.constFind(name);
    if (it == m_members.cend())
        return false;
    bool ok = false;
    const double number = it.value().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return false;
    // The fraction is cut first, so "0.9" reads as false and "-2" as true.
    value = std::trunc(number) != 0.0;
    return true;
}

void WebMessageParse::setString(const QString &name, const QString &value)
{
    m_members.insert(name, value);
}

void WebMessageParse::setInt(const QString &name, int value)
{
    m_members.insert(name, QString::number(value));
}

void WebMessageParse::setBool(const QString &name, bool value)
{
    m_members.insert(name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void WebMessageParse::setRect(const QString &name, const QRect &rect)
{
    m_members.insert(name, QStringLiteral("%1,%2,%3,%4")
                               .arg(rect.left())
                               .arg(rect.top())
                               .arg(rect.right())
                               .arg(rect.bottom()));
}
