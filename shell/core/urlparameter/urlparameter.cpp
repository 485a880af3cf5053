/*
 * Holds a URL query string as a sorted map of byte-string pairs and turns it back into text.
 * Parsing cuts the text at "&", cuts each piece at its first "=", and only then decodes key and
 * value; writing runs both through the encoder and joins them in key order, so the order of the
 * input is not kept. Adding pairs never replaces a stored value, while the setters do. The two
 * conversion functions belong to the object, so the constructor has to choose them before it
 * parses.
 */
#include "urlparameter.h"

#include "urlparameter/urlutil.h"

#include <cstring>

namespace {

// The cast is needed because combining the enumerators with "|" gives an int. All punctuation and
// the space are escaped: "a b-c" is written as "a%20b%2Dc".
constexpr auto kParamKeep = static_cast<eUrlParseType>(URL_PARSE_DIGIT | URL_PARSE_LOWER | URL_PARSE_UPPER);

} // namespace

CUrlParameter::CUrlParameter(const std::string &query, bool decode, bool formEncoding)
{
    // The decoder has to be in place before addUrlParameter runs below; with an empty one the text
    // would be stored undecoded even when decode is true.
    m_decodeFunc = &CUrlUtil::Decode;
    if (formEncoding)
        m_encodeFunc = &CUrlUtil::EncodeForHttpUtility;
    else
        m_encodeFunc = [](const std::string &text) { return CUrlUtil::Encode(text, kParamKeep); };
    addUrlParameter(query, decode);
}

CUrlParameter::CUrlParameter(const CUrlParameter &other) = default;
CUrlParameter &CUrlParameter::operator=(const CUrlParameter &other) = default;
CUrlParameter::~CUrlParameter() = default;

int CUrlParameter::addUrlParameter(const std::string &query, bool decode)
{
    std::vector<std::string> pieces;
    baseStrSplit("&", query, pieces);
    int added = 0;
    for (const std::string &piece : pieces) {
        if (piece.empty())
            continue;
        // Only the first "=" separates, so "a=b=c" gives the key "a" and the value "b=c". A piece
        // without "=" becomes a key with an empty value.
        const std::size_t eq = piece.find('=');
        std::string key = piece.substr(0, eq);
        std::string value = eq == std::string::npos ? std::string() : piece.substr(eq + 1);
        // Decoding follows the splitting, so an escaped "%26" or "%3D" ends up as data inside a
        // key or value and does not act as a separator.
        if (decode && m_decodeFunc) {
            key = m_decodeFunc(key);
            value = m_decodeFunc(value);
        }
        // emplace leaves an existing key alone, so for "a=1&a=2" the value stays "1" and the count
        // returned is 1.
        if (m_params.emplace(std::move(key), std::move(value)).second)
            ++added;
    }
    return added;
}

int CUrlParameter::addUrlParameter(const CUrlParameter &other)
{
    int added = 0;
    for (const auto &pair : other.m_params) {
        if (m_params.insert(pair).second)
            ++added;
    }
    return added;
}

std::string CUrlParameter::getUrlParameter() const
{
    std::string result;
    for (const auto &pair : m_params) {
        if (!result.empty())
            result += '&';
        result += m_encodeFunc ? m_encodeFunc(pair.first) : pair.first;
        result += '=';
        result += m_encodeFunc ? m_encodeFunc(pair.second) : pair.second;
    }
    return result;
}

bool CUrlParameter::getString(const std::string &key, std::string &value) const
{
    const auto it = m_params.find(key);
    if (it == m_params.end())
        return false;
    value = it->second;
    return true;
}

void CUrlParameter::setString(const std::string &key, const std::string &value)
{
    m_params[key] = value;
}

// A missing key gives a null pointer, whereas a key with an empty value gives a buffer of size 0.
// The bytes are a copy, so later changes to the map do not reach them.
std::shared_ptr<_buffer<unsigned char>> CUrlParameter::getBuffer(const std::string &key) const
{
    const auto it = m_params.find(key);
    if (it == m_params.end())
        return {};
    const std::string &value = it->second;
    auto buffer = std::make_shared<_buffer<unsigned char>>(static_cast<int>(value.size()));
    if (!value.empty())
        std::memcpy(buffer->data(), value.data(), static_cast<std::size_t>(buffer->size()));
    return buffer;
}

void CUrlParameter::setBuffer(const std::string &key, const char *data, int len)
{
    // Null data or a length of zero or less still stores the key, with an empty value; delKey is
    // the way to remove it. Otherwise the length decides, so zero bytes inside the data are kept.
    if (!data || len <= 0) {
        m_params[key] = std::string();
        return;
    }
    m_params[key] = std::string(data, static_cast<std::size_t>(len));
}

bool CUrlParameter::isKeyExsit(const std::string &key) const
{
    return m_params.find(key) != m_params.end();
}

void CUrlParameter::delKey(const std::string &key)
{
    m_params.erase(key);
}

CUrlParameter::ParamMap::const_iterator CUrlParameter::begin() const
{
    return m_params.cbegin();
}

CUrlParameter::ParamMap::const_iterator CUrlParameter::end() const
{
    return m_params.cend();
}

void CUrlParameter::setParseFunc(ParseFunc encode, ParseFunc decode)
{
    m_encodeFunc = std::move(encode);
    m_decodeFunc = std::move(decode);
}

void CUrlParameter::baseStrSplit(std::string delimiter, std::string text, std::vector<std::string> &out)
{
    // An empty delimiter is found at every position without moving start forward, so the loop
    // below would not end.
    if (delimiter.empty()) {
        out.push_back(std::move(text));
        return;
    }
    // The extra delimiter closes the last piece, so the loop needs no special case for the tail:
    // "a&b" becomes "a&b&" and gives "a" and "b". An empty text gives one empty piece.
    text += delimiter;
    std::size_t start = 0;
    std::size_t pos;
    while ((pos = text.find(delimiter, start)) != std::string::npos) {
        out.push_back(text.substr(start, pos - start));
        start = pos + delimiter.size();
    }
}
