// What the gtk driver's URL cache tells its end-to-end tests.
#pragma once

namespace rt::gtk::testing {

// How often the URL cache has asked the web engine for its list of website
// data since the process started.
unsigned UrlCacheFetches();

}  // namespace rt::gtk::testing
