# The Debian package: `cpack` in a configured build folder (scripts/package.sh does all steps).
set(ZENTAVO_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${ZENTAVO_PACKAGE_NAME})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${ZENTAVO_DOC_DIR})
zentavo_install_gzipped(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${ZENTAVO_DOC_DIR} changelog)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ZENTAVO_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zentavo")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reduce JPEG photographs in bulk for photo studios")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # NAME_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Zentavo <support@zentavo.example>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://zentavo.example/")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The body only: CPack puts the summary above it as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Zentavo影楼缩图助手 makes reduced copies of JPEG photographs in bulk. Pick
a maximum side (800, 1000, 1200 or any number) and drop folders or JPEG
files onto its window, or use the file manager's Open With and its actions
per size: beside the dropped items a folder named after the size appears,
mirroring the folder tree, with a reduced copy of every JPEG. Pictures are
never enlarged and the sources are never changed.
.
This package holds the window (ZentavoImageDecode) and the same batch on
the command line (zentavo-shrink).")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Shlibdeps finds the libraries; the window also needs Qt's platform plugins and a Chinese font
# to draw its texts, and a file manager opener for the results button.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
