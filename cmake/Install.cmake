# Installing and packaging. The executable looks for its content beside itself, walking up from
# its folder: `content/` (the source tree, or the link a build folder gets below) or
# `share/velmora/content/` (an installed prefix).
include(GNUInstallDirs)

# A build folder outside the source tree links the tree's content into itself, so its executable
# finds the content the way an installed one does.
if(NOT PROJECT_BINARY_DIR STREQUAL PROJECT_SOURCE_DIR
   AND (IS_SYMLINK ${PROJECT_BINARY_DIR}/content OR NOT EXISTS ${PROJECT_BINARY_DIR}/content))
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/content ${PROJECT_BINARY_DIR}/content SYMBOLIC)
endif()

install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/content/ DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora/content)

set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "Velmora")
set(CPACK_PACKAGE_CONTACT "Velmora developers <developers@velmora.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Practise listening in a conversation with a virtual colleague")
set(CPACK_PACKAGE_DESCRIPTION
    "Take on an avatar, talk with Marla, answer her open question aloud, then swap seats and watch your own answer. Runs in a window or headless; speech is recognised on the machine.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
# The Debian 12 libraries the executable links (readelf -d), and the data it reads at run time:
# the recogniser's English model, the espeak-ng voices and the DejaVu fonts (flite's voices are
# in its libraries).
set(VELMORA_DEBIAN_DEPENDS
    "libc6 (>= 2.36)" "libstdc++6 (>= 12)" "libgcc-s1"
    "libsdl2-2.0-0" "libepoxy0" "libpng16-16" "libcurl4" "libsqlite3-0" "libssl3" "libspdlog1.10" "libfmt9"
    "libpocketsphinx3" "libsphinxbase3" "libsamplerate0" "libsndfile1" "libespeak-ng1" "libassimp5" "libflite1"
    "pocketsphinx-en-us" "espeak-ng-data" "fonts-dejavu-core")
list(JOIN VELMORA_DEBIAN_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
include(CPack)
