# The Debian package (cpack -G DEB, or scripts/package): what cmake --install puts in place, with
# the library dependencies worked out by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME quillmar)
set(CPACK_PACKAGE_VENDOR "The Quillmar developers")
set(CPACK_PACKAGE_CONTACT "The Quillmar developers <developers@quillmar.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fast client for SOAP and REST services")
set(CPACK_PACKAGE_DESCRIPTION "Quillmar is a native desktop client for SOAP and REST services: import
WSDLs, OpenAPI descriptions or cURL commands, send requests, validate
responses, build functional tests, run load tests and serve mock services.
quillmar-cli offers the same features headless.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quillmar.org/")
# Qt loads its platform plugins at run time: the library dependencies do not show them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
