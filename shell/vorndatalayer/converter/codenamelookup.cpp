/*
 * Keeps one shared look-up function, which setCodeNameLookup replaces and codeNameOf calls; an
 * empty function gives empty names.
 */
#include "converter/codenamelookup.h"

namespace {

CodeNameLookup &installedLookup()
{
    static CodeNameLookup lookup;
    return lookup;
}

} // namespace

void setCodeNameLookup(CodeNameLookup lookup)
{
    installedLookup() = std::move(lookup);
}

std::string codeNameOf(const std::string &code)
{
    const CodeNameLookup &lookup = installedLookup();
    return lookup ? lookup(code) : std::string();
}
