// The rules for addresses and page titles that every browser host applies,
// whatever engine shows the pages.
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
