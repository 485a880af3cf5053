#pragma once

#include "vorncore_global.h"
#include "urlparameter/urlbuffer.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Ordered key/value pairs read from and written to URL query strings. Keys
// and values are byte strings, held decoded; callers holding Unicode text
// store and read UTF-8. One object is used by one thread at a time.
class VORNCORE_EXPORT CUrlParameter
{
public:
    using ParseFunc = std::function<std::string(const std::string &)>;
    using ParamMap = std::map<std::string, std::string>;

    explicit CUrlParameter(const std::string &query = std::string(), bool decode = false,
                           bool formEncoding = false);
    CUrlParameter(const CUrlParameter &other);
    CUrlParameter &operator=(const CUrlParameter &other);
    ~CUrlParameter();

    // Both return how many pairs were added; a key already present keeps its value.
    int addUrlParameter(const std::string &query, bool decode);
    int addUrlParameter(const CUrlParameter &other);

    std::string getUrlParameter() const;

    bool getString(const std::string &key, std::string &value) const;
    void setString(const std::string &key, const std::string &value);
    std::shared_ptr<_buffer<unsigned char>> getBuffer(const std::string &key) const;
    void setBuffer(const std::string &key, const char *data, int len);
    bool isKeyExsit(const std::string &key) const;
    void delKey(const std::string &key);

    ParamMap::const_iterator begin() const;
    ParamMap::const_iterator end() const;

    void setParseFunc(ParseFunc encode, ParseFunc decode);

private:
    void baseStrSplit(std::string delimiter, std::string text, std::vector<std::string> &out);

    ParamMap m_params;
    ParseFunc m_encodeFunc;
    ParseFunc m_decodeFunc;
};
