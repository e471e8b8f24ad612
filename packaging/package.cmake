# The Debian package, made by CPack from the install rules: `cpack -G DEB` in the build folder,
# or scripts/package.
set(CPACK_PACKAGE_NAME wirolit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Wirolit developers")
set(CPACK_PACKAGE_CONTACT "The Wirolit developers <developers@wirolit.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/wirolit/wirolit")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from the programs themselves; the toolkit's platform plugins, which no
# program links, and the HEIF library, which the programs load when first needed, are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libheif1")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(description "moment of inertia of a flat body from a picture
Wirolit estimates the moment of inertia of a flat body of uniform density
from a picture in which the body is darker than its background. A
brightness threshold separates the body from the background; the body's
mass and its real height are typed in, and an axis (perpendicular to the
picture, vertical, horizontal or oblique) is placed with one click.
Wirolit then sums each body pixel's share of the mass times its squared
distance from the axis.

The window speaks English under an English locale and Polish otherwise.")
if(TARGET wirolit-measure)
    string(APPEND description "

The command-line program wirolit-measure makes the same measurement for
scripts and batches.")
endif()
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${description}")

include(CPack)
