// CString and the run-time class information of the framework.
#include <algorithm>
#include <cstdarg>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "runtime/afx/afxwin.h"

namespace {

// Brings a signed count or position into the range 0 to limit, which keeps the substr calls in
// Left, Right and Mid from throwing. With a limit of 5, -2 gives 0 and 9 gives 5. The sign is
// tested before the cast, which would turn a negative value into a huge one.
std::size_t Clamp(int value, std::size_t limit)
{
    if (value < 0)
        return 0;
    return std::min(static_cast<std::size_t>(value), limit);
}

wchar_t LowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }
wchar_t UpperAscii(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// The desktop's wide printf reads %s and %c as wide arguments and %hs, %hc,
// %S and %C as narrow ones; the C library reads them the other way round.
// This rewrites each conversion so that both agree on what the caller meant.
std::wstring TranslateFormat(const wchar_t* format)
{
    std::wstring out;
    for (const wchar_t* p = format; *p; ++p) {
        out += *p;
        if (*p != L'%')
            continue;
        ++p;
        if (*p == L'%') {
            out += L'%';
            continue;
        }
        // Flags, width, precision.
        while (*p && std::wcschr(L"-+ #0'", *p))
            out += *p++;
        while (*p && (std::iswdigit(static_cast<wint_t>(*p)) || *p == L'*' || *p == L'.'))
            out += *p++;
        // Length modifiers: h, l and w pick the width of a string or character;
        // the desktop's I64 and I mean 64 bits and pointer size.
        int shortCount = 0;
        bool wide = false;
        std::wstring length;
        // The terminator is tested first because wcschr also finds the closing null of its list,
        // which would carry p past the end of the format.
        while (*p && std::wcschr(L"hlLqjztwI", *p)) {
            if (*p == L'h') {
                ++shortCount;
            } else if (*p == L'w') {
                wide = true;
            } else if (*p == L'I') {
                // %I64d becomes %lld, %I32d becomes %d and %Id becomes %zd. p is left on the
                // modifier's last character; the step at the loop's end moves past it.
                if (p[1] == L'6' && p[2] == L'4') {
                    length += L"ll";
                    p += 2;
                } else if (p[1] == L'3' && p[2] == L'2') {
                    p += 2;
                } else {
                    length += L'z';
                }
            } else {
                length += *p;
            }
            ++p;
        }
        bool narrow = shortCount > 0;
        if (!*p) {
            out += length;
            // The format ended inside a conversion; leaving here keeps the outer loop from
            // stepping over the terminator.
            break;
        }
        wchar_t conv = *p;
        if (conv == L's' || conv == L'c' || conv == L'S' || conv == L'C') {
            // %s becomes %ls, while %hs and %S become %s. An l or w before S makes it wide, so %lS
            // gives %ls. The collected length is not copied for these, since the l is added anew.
            bool narrowArg = narrow || ((conv == L'S' || conv == L'C') && !wide && length.empty());
            wchar_t base = (conv == L'S' || conv == L'C') ? static_cast<wchar_t>(conv - L'A' + L'a') : conv;
            if (!narrowArg)
                out += L'l';
            out += base;
        } else {
            out.append(static_cast<std::size_t>(shortCount), L'h');
            out += length;
            out += conv;
        }
    }
    return out;
}

}  // namespace

CString CString::Left(int n) const { return CString(m_str.substr(0, Clamp(n, m_str.size()))); }

CString CString::Right(int n) const
{
    std::size_t count = Clamp(n, m_str.size());
    return CString(m_str.substr(m_str.size() - count));
}

CString CString::Mid(int first) const { return CString(m_str.substr(Clamp(first, m_str.size()))); }

CString CString::Mid(int first, int count) const
{
    // The start is clamped first so that the subtraction below cannot wrap: Mid(4, 10) on "abcdef"
    // uses start 4 and count 2 and gives "ef".
    std::size_t start = Clamp(first, m_str.size());
    return CString(m_str.substr(start, Clamp(count, m_str.size() - start)));
}

int CString::Find(wchar_t ch, int start) const
{
    if (start < 0 || static_cast<std::size_t>(start) >= m_str.size())
        return -1;
    std::size_t at = m_str.find(ch, static_cast<std::size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const wchar_t* sub, int start) const
{
    if (!sub || start < 0 || static_cast<std::size_t>(start) > m_str.size())
        return -1;
    std::size_t at = m_str.find(sub, static_cast<std::size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(wchar_t ch) const
{
    std::size_t at = m_str.rfind(ch);
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

CString& CString::MakeLower()
{
    std::transform(m_str.begin(), m_str.end(), m_str.begin(), LowerAscii);
    return *this;
}

CString& CString::MakeUpper()
{
    std::transform(m_str.begin(), m_str.end(), m_str.begin(), UpperAscii);
    return *this;
}

int CString::Compare(const wchar_t* other) const
{
    int c = m_str.compare(other ? other : L"");
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CString::CompareNoCase(const wchar_t* other) const
{
    const wchar_t* a = m_str.c_str();
    const wchar_t* b = other ? other : L"";
    // Both sides are folded to lower case, so an underscore sorts before the letters. The loop
    // ends with 0 only when both strings reach their terminators together.
    for (;; ++a, ++b) {
        wchar_t ca = LowerAscii(*a), cb = LowerAscii(*b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

void CString::Format(const wchar_t* format, ...)
{
    if (!format) {
        m_str.clear();
        return;
    }
    std::wstring fmt = TranslateFormat(format);
    std::vector<wchar_t> buffer(256);
    for (;;) {
        // vswprintf uses up the argument list, so each try starts it afresh. m_str stays untouched
        // until the tries are over, so an argument may point into this string's own text.
        va_list args;
        va_start(args, format);
        int n = std::vswprintf(buffer.data(), buffer.size(), fmt.c_str(), args);
        va_end(args);
        if (n >= 0 && static_cast<std::size_t>(n) < buffer.size()) {
            m_str.assign(buffer.data(), static_cast<std::size_t>(n));
            return;
        }
        // vswprintf reports a short buffer and a bad argument alike; stop
        // growing at a size no caller of ours can need.
        if (buffer.size() >= (1u << 22)) {
            m_str.clear();
            return;
        }
        buffer.resize(buffer.size() * 4);
    }
}

LPWSTR CString::GetBuffer(int minLength)
{
    // Only grows the string, padding it with nulls that count towards its length until
    // ReleaseBuffer trims them.
    if (minLength > 0 && static_cast<std::size_t>(minLength) > m_str.size())
        m_str.resize(static_cast<std::size_t>(minLength));
    return m_str.data();
}

void CString::ReleaseBuffer(int newLength)
{
    // A negative length cuts at the first null: after GetBuffer(260) and writing "abc", the length
    // drops from 260 to 3. An explicit length can shorten the string but not extend it.
    if (newLength < 0)
        m_str.resize(std::wcslen(m_str.c_str()));
    else
        m_str.resize(std::min(static_cast<std::size_t>(newLength), m_str.size()));
}

// ---------------------------------------------------------------- run-time class information

const CRuntimeClass CObject::classCObject = {"CObject", nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

BOOL CObject::IsKindOf(const CRuntimeClass* cls) const
{
    return GetRuntimeClass()->IsDerivedFrom(cls);
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    // Compares descriptor addresses, not names. A class counts as derived from itself, and a null
    // base gives FALSE.
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base)
            return TRUE;
    return FALSE;
}
