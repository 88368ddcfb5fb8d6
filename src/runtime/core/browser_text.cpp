// The rules for addresses and page titles that every browser host applies,
// whatever engine shows the pages.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "runtime/core/browser_host.h"

namespace rt::browser {

bool StartsWithNoCase(std::wstring_view url, std::wstring_view prefix)
{
    if (url.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        wchar_t c = url[i];
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool IsWebAddress(const std::wstring& url)
{
    return StartsWithNoCase(url, L"http:") || StartsWithNoCase(url, L"https:");
}

bool IsFrameDocument(const std::wstring& url)
{
    return StartsWithNoCase(url, L"about:") || StartsWithNoCase(url, L"data:") || StartsWithNoCase(url, L"blob:");
}

bool MayHandToDesktop(const std::wstring& url)
{
    // A scheme: a letter, then letters, digits, '+', '-' or '.', then ':'.
    const std::size_t colon = url.find(L':');
    if (colon == std::wstring::npos || colon == 0)
        return false;
    std::wstring scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        wchar_t c = url[i];
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
        const bool letter = c >= L'a' && c <= L'z';
        const bool other = (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.';
        if (!letter && !(i > 0 && other))
            return false;
        scheme += c;
    }
    // The web's own, and those that open local files, run script in the
    // page or carry a document of their own, never leave the program.
    static const wchar_t* const kNever[] = {L"http", L"https", L"file", L"javascript", L"data", L"blob", L"about",
                                            L"filesystem", L"view-source", L"resource", L"ws", L"wss"};
    for (const wchar_t* never : kNever)
        if (scheme == never)
            return false;
    // Nothing in the address that an address may not hold.
    for (wchar_t c : url)
        if (static_cast<std::uint32_t>(c) <= 0x20 || c == 0x7F)
            return false;
    return true;
}

namespace {
constexpr const char* kMasked = "***";

// The query's items with their names kept and their values masked.
std::string MaskQuery(const std::string& query)
{
    std::string out;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = std::min(query.find('&', begin), query.size());
        const std::string item = query.substr(begin, end - begin);
        const std::size_t equals = item.find('=');
        if (equals == std::string::npos)
            out += item.empty() ? "" : kMasked;
        else
            out += item.substr(0, equals + 1) + (equals + 1 < item.size() ? kMasked : "");
        if (end == query.size())
            return out;
        out += '&';
        begin = end + 1;
    }
}
}  // namespace

std::string ShownAddress(const std::string& url)
{
    // The scheme, when the address starts with one.
    std::size_t at = 0;
    const std::size_t colon = url.find(':');
    if (colon != std::string::npos && colon > 0 &&
        url.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.") == colon)
        at = colon + 1;
    std::string out = url.substr(0, at);
    const std::size_t hash = url.find('#', at);
    const std::size_t question = std::min(url.find('?', at), hash);
    const std::size_t pathEnd = std::min(question, url.size());
    // The authority, without its user name and password.
    if (url.compare(at, 2, "//") == 0) {
        const std::size_t start = at + 2;
        const std::size_t end = std::min(url.find('/', start), pathEnd);
        const std::string authority = url.substr(start, end - start);
        const std::size_t user = authority.rfind('@');
        out += "//" + (user == std::string::npos ? authority : kMasked + authority.substr(user));
        at = end;
    }
    out += url.substr(at, pathEnd - at);
    if (question < url.size() && question != hash)
        out += "?" + MaskQuery(url.substr(question + 1, std::min(hash, url.size()) - question - 1));
    if (hash != std::string::npos)
        out += std::string("#") + (hash + 1 < url.size() ? kMasked : "");
    return out;
}

std::wstring CleanTitle(const std::wstring& title)
{
    std::wstring out;
    out.reserve(title.size());
    for (wchar_t c : title) {
        const auto u = static_cast<std::uint32_t>(c);
        const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F);
        const bool lineBreak = u == 0x2028 || u == 0x2029;
        // Bidirectional marks, embeddings, overrides and isolates reorder
        // what follows them: a page must not rearrange the caption.
        const bool bidi = u == 0x200E || u == 0x200F || u == 0x061C || (u >= 0x202A && u <= 0x202E) ||
                          (u >= 0x2066 && u <= 0x2069);
        out += (control || lineBreak || bidi) ? L' ' : c;
    }
    return out;
}

}  // namespace rt::browser
