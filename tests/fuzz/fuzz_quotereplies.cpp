// Fuzz entry point for the quote-HTTP reply parser: any body through any of
// its parse methods.
//
// Input: one byte choosing the parse method (modulo their number), then the
// body.
//
// What must hold, whatever the bytes:
// - no crash and no undefined behaviour (the sanitizers watch);
// - code 0 only for a JSON object whose "code" is the number 0 (not text,
//   not a boolean, not a fraction) and whose "data", where the method
//   reads one, has the shape the method reads (an object or a list).
// The body is judged by Qt's JSON reader, not by anything the parser reports.
#include "quotereplyparsers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const auto &parsers = quoteReplyParsers();
    const QuoteReplyParser &parser = parsers[data[0] % parsers.size()];
    const QByteArray body(reinterpret_cast<const char *>(data + 1), int(size - 1));

    QuoteHttpJsonParser quoteParser;
    const QuoteHttpRet ret = parser.parse(quoteParser, body);
    if (ret.code != 0)
        return 0;

    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonValue code = doc.object().value(QLatin1String("code"));
    const QJsonValue reply = doc.object().value(QLatin1String("data"));
    const bool zero = code.isDouble() && code.toDouble() == 0.0;
    const bool carriesData = parser.minimalData.isEmpty()
        || (parser.minimalData.startsWith('[') ? reply.isArray() : reply.isObject());
    if (!doc.isObject() || !zero || !carriesData) {
        std::fprintf(stderr, "%s: success for a reply that is none\n", parser.name);
        std::abort();
    }
    return 0;
}
