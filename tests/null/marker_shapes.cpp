/*
 * Builds a table that pairs addresses with the outcome expected of them, then doubles it into test
 * cases. MarkerCases calls MarkerShapes and makes two cases of each shape, one for the top page
 * and one for a frame; CaseName turns a case into a name, which PrintTo writes out. Nothing is
 * kept between calls, so site alone decides the result.
 */
#include "marker_shapes.h"

namespace markers {

std::vector<MarkerShape> MarkerShapes(const std::wstring& site)
{
    // Ends in ? so that a tail can follow directly: play and marker give /game/play?zarvoclient=1
    // after the site.
    const std::wstring play = site + L"/game/play?";
    const std::wstring marker = L"zarvoclient=1";
    const Outcome on = Outcome::GoesOn, off = Outcome::HandsOff, dropped = Outcome::Dropped;
    return {
        // The marker at the very end of a web address, in any ASCII case.
        {"LowerCase", play, 0, marker, off},
        {"UpperCase", play, 0, L"ZARVOCLIENT=1", off},
        {"MixedCase", play, 0, L"ZarvoClient=1", off},
        {"AlternatingCase", play, 0, L"zArVoClIeNt=1", off},
        {"HttpsInCapitals", L"HTTPS://site.test/play?", 0, marker, off},
        {"HttpInMixedCase", L"Http://site.test/play?", 0, marker, off},
        {"AfterAFragment", site + L"/game/#", 0, marker, off},
        {"NonAsciiBeforeMarker", site + L"/\u00fcber/\u6e38\u620f?", 0, marker, off},
        {"PercentEncodedNonAsciiBeforeMarker", site + L"/%C3%BCber/%E6%B8%B8%E6%88%8F?", 0, L"ZarvoClient=1", off},
        {"NonBmpBeforeMarker", site + L"/\U0001F3AE?", 0, marker, off},
        {"MebibyteEndingWithMarker", play, L'a', L"&zarvoclient=1", off},
        {"MebibyteNonAsciiEndingWithMarker", play, L'\u6e38', L"&ZARVOCLIENT=1", off},
        // Anything after the marker, or the marker not at the end.
        {"QueryAfterMarker", play, 0, L"zarvoclient=1&x=2", on},
        {"SecondQueryAfterMarker", play, 0, L"zarvoclient=1?x=2", on},
        {"FragmentAfterMarker", play, 0, L"zarvoclient=1#top", on},
        {"EmptyFragmentAfterMarker", play, 0, L"zarvoclient=1#", on},
        {"SlashAfterMarker", play, 0, L"zarvoclient=1/", on},
        {"DigitAfterMarker", play, 0, L"zarvoclient=10", on},
        {"SpaceAfterMarker", play, 0, L"zarvoclient=1 ", on},
        {"NonAsciiAfterMarker", play, 0, L"zarvoclient=1\u00e9", on},
        {"MarkerElsewhereOnly", site + L"/zarvoclient=1/next", 0, L"", on},
        {"MebibyteWithMarkerInside", play + L"zarvoclient=1&", L'a', L"", on},
        // Too short to hold the marker after something.
        {"MarkerAlone", L"", 0, marker, on},
        {"MarkerAloneInCapitals", L"", 0, L"ZARVOCLIENT=1", on},
        {"ShorterThanTheMarker", L"", 0, L"client=1", on},
        {"Empty", L"", 0, L"", on},
        // Look-alikes: percent-encoding and other characters are not the marker.
        {"EqualsSignPercentEncoded", play, 0, L"zarvoclient%3D1", on},
        {"LetterPercentEncoded", play, 0, L"%7Aarvoclient=1", on},
        {"DigitPercentEncoded", play, 0, L"zarvoclient=%31", on},
        {"WholeMarkerPercentEncoded", play, 0, L"%7A%61%72%76%6F%63%6C%69%65%6E%74%3D%31", on},
        {"FullWidthZInMarker", play, 0, L"\uff5aarvoclient=1", on},
        {"FullWidthLettersInMarker", play, 0, L"\uff5a\uff41rvoclient=1", on},
        {"DottedCapitalIInMarker", play, 0, L"ZARVOCL\u0130ENT=1", on},
        {"DotlessIInMarker", play, 0, L"zarvocl\u0131ent=1", on},
        {"KelvinSignInMarker", play, 0, L"zarvoc\u212Aient=1", on},
        {"ArabicIndicOneInMarker", play, 0, L"zarvoclient=\u0661", on},
        {"MebibyteWithoutMarker", play, L'a', L"", on},
        {"MebibyteAlone", L"", L'a', L"", on},
        // The marker at the end of an address that is not a web address.
        {"MarkerAfterOneCharacter", L"?", 0, marker, dropped},
        {"DataPageWithMarker", L"data:text/html,<script>opener=1</script><!--", 0, marker, dropped},
        {"DataPageWithMarkerInText", L"data:text/html,<b>x</b>", 0, marker, dropped},
        {"JavascriptWithMarker", L"javascript:void(0)//", 0, marker, dropped},
        {"FileWithMarker", L"file:///etc/passwd?", 0, marker, dropped},
        {"BlobOfTheSiteWithMarker", L"blob:" + site + L"/1234?", 0, marker, dropped},
        {"SchemeOnlyStartingLikeHttp", L"httpx://site.test/?", 0, marker, dropped},
        {"HttpWithoutItsColon", L"http//site.test/?", 0, marker, dropped},
    };
}

std::vector<MarkerCase> MarkerCases(const std::wstring& site)
{
    std::vector<MarkerCase> cases;
    for (const MarkerShape& shape : MarkerShapes(site)) {
        // Each push copies the shape, so the cases outlive the temporary table the loop walks.
        cases.push_back({shape, false});
        cases.push_back({shape, true});
    }
    return cases;
}

// LowerCase gives LowerCaseInTopPage and LowerCaseInFrame, so the two cases of a shape stay apart.
std::string CaseName(const MarkerCase& c) { return std::string(c.shape.id) + (c.inFrame ? "InFrame" : "InTopPage"); }

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MarkerCase.
void PrintTo(const MarkerCase& c, std::ostream* os) { *os << CaseName(c); }

}  // namespace markers
