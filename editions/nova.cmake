# A second edition, built by the tests beside the demo one to show that two
# editions live side by side on one machine. It starts from the demo edition
# (same paths, demo site and skin) and changes what must differ: the product,
# application id and executable, and the sites' origin (localhost instead of
# 127.0.0.1), so its pages keep cookies and storage of their own.
include(${CMAKE_CURRENT_LIST_DIR}/demo.cmake)

set(EDITION_PRODUCT "Nova Starfall")
set(EDITION_SUMMARY "Play Nova Starfall in its own window")
set(EDITION_APP_ID "net.novastarfall.Client")
set(EDITION_EXECUTABLE "nova-client")
set(EDITION_PRODUCT_ZH_CN "新星辉")
set(EDITION_SUMMARY_ZH_CN "在独立的窗口中玩新星辉")
string(REPLACE "Lumo Starfall" "Nova Starfall" EDITION_DESCRIPTION "${EDITION_DESCRIPTION}")
set(EDITION_CONTACT "packages@novastarfall.net")
set(EDITION_HOMEPAGE "https://novastarfall.net/client/")
set(EDITION_SCREENSHOT "https://novastarfall.net/client/launcher.png")
foreach(site GAME FORUM PAY SERVICE)
  set(EDITION_${site}_SITE "http://localhost:8610")
endforeach()
