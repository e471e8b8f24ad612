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
# program links, the HEIF library, which the programs load when first needed, and the font of the
# printable sheet and of the annotated pictures' legends are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libheif1, fonts-dejavu-core")
# wirolit-web, which serves the web page, is a Python program.
if(WIROLIT_WEB_SITE)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", python3")
endif()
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
if(WIROLIT_WEB_SITE)
    string(APPEND description "

The web page measures photos inside the browser, with the same core built
as WebAssembly; wirolit-web serves it on this computer and opens it.")
endif()
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${description}")

# The programs' package holds every file but the Python module's.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/")

include(CPack)

# The second package, python3-wirolit: the Python module, made by a second CPack run with
# `cpack --config CPackConfig-python.cmake`, the same settings but for its name, its files and
# what it needs.
if(TARGET _wirolit)
    set(WIROLIT_PYTHON_DESCRIPTION "Python module for the mass properties of flat bodies in pictures
The wirolit module measures flat bodies in pictures from Python, with the
core and the options of wirolit-measure: read_picture gives a picture as
a NumPy array, measure measures a file or an array (the same records as
the command line), mass_properties gives the exact mass properties of a
mask, print_sheet writes the printable sheet, and wirolit.dask spreads a
batch of pictures over a Dask cluster.")
    string(REPLACE "\n" "\\n" WIROLIT_PYTHON_DESCRIPTION "${WIROLIT_PYTHON_DESCRIPTION}")
    math(EXPR python_next "${Python3_VERSION_MINOR} + 1")
    set(WIROLIT_PYTHON_DEPENDS "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${python_next}), python3-numpy, libheif1, qt6-qpa-plugins, fonts-dejavu-core")
    configure_file(${CMAKE_CURRENT_LIST_DIR}/python-package.cmake.in
                   ${PROJECT_BINARY_DIR}/CPackConfig-python.cmake @ONLY)
endif()
