// The rules for addresses and page titles that every browser host applies,
// whatever engine shows the pages.
#include <algorithm>
#include <cstdint>

#include "runtime/core/browser_host.h"

namespace rt::browser {

bool IsWebAddress(const std::wstring& url)
{
    auto scheme = [&url](const wchar_t* name, std::size_t len) {
        if (url.size() <= len || url[len] != L':')
            return false;
        for (std::size_t i = 0; i < len; ++i) {
            wchar_t c = url[i];
            if (c >= L'A' && c <= L'Z')
                c = static_cast<wchar_t>(c - L'A' + L'a');
            if (c != name[i])
                return false;
        }
        return true;
    };
    return scheme(L"http", 4) || scheme(L"https", 5);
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
