# Installing Vidora as a Linux desktop program, and its Debian package.
#
#   cmake --install BUILD --prefix P
#     P/bin/vidora                                  the program
#     P/libexec/vidora/vidora-office                the office-export helper (where built)
#     P/share/applications/vidora.desktop           its menu and "Open With" entry
#     P/share/icons/hicolor/scalable/apps/vidora.svg
#     P/share/icons/hicolor/NxN/apps/vidora.png     rendered from the SVG with rsvg-convert
#
#   cd BUILD && cpack -G DEB                        vidora_<version>_<arch>.deb
#
# The program finds the helper beside itself (the build folder) or at the
# helper's place relative to its own (officeexport.cpp), so an installed tree
# works wherever the prefix is.
include(GNUInstallDirs)

set(VIDORA_HELPER_INSTALL_DIR ${CMAKE_INSTALL_LIBEXECDIR}/vidora)
file(RELATIVE_PATH helper_from_program
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${VIDORA_HELPER_INSTALL_DIR})
target_compile_definitions(vidora_scenes PRIVATE
  VIDORA_OFFICE_HELPER_DIR="${helper_from_program}")

install(TARGETS vidora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET vidora-office)
  install(TARGETS vidora-office RUNTIME DESTINATION ${VIDORA_HELPER_INSTALL_DIR})
endif()
install(FILES data/vidora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# "Open With" finds an entry by its MIME types only through the folder's index
# (mimeinfo.cache): an install in place brings it up to date. A staged install
# (DESTDIR, as cpack makes one) leaves it to the system: Debian's own trigger
# indexes /usr/share/applications when the package is installed.
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    find_program(VIDORA_UPDATE_DESKTOP_DATABASE update-desktop-database)
    if(VIDORA_UPDATE_DESKTOP_DATABASE)
      execute_process(COMMAND \${VIDORA_UPDATE_DESKTOP_DATABASE}
                              \${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications)
    endif()
  endif()")

# The icon: the drawing itself, and the PNG sizes of the hicolor theme's
# application folders, rendered at build time (librsvg2-bin).
set(icon_source ${CMAKE_CURRENT_SOURCE_DIR}/data/icons/vidora.svg)
install(FILES ${icon_source} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
find_program(VIDORA_RSVG_CONVERT rsvg-convert)
if(VIDORA_RSVG_CONVERT)
  set(icon_pngs)
  foreach(size 16 22 24 32 48 64 128 256)
    set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/vidora.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${VIDORA_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_source}
      DEPENDS ${icon_source}
      COMMENT "Rendering the ${size}x${size} icon")
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(vidora_icons ALL DEPENDS ${icon_pngs})
else()
  message(WARNING "rsvg-convert not found (install librsvg2-bin): only the scalable icon is installed")
endif()

# The Debian package: its dependencies are those of the libraries the program
# and the helper link (dpkg-shlibdeps, from dpkg-dev), plus what they load at
# run time: Qt's window-system plugins and the toolbars' icon theme.
set(CPACK_PACKAGE_NAME vidora)
set(CPACK_PACKAGE_VENDOR "Vesk Tobrek")
set(CPACK_PACKAGE_CONTACT "Vesk Tobrek <vesk.tobrek@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "manager for the videos of DV camcorders")
set(CPACK_PACKAGE_DESCRIPTION
    "Vidora reads the recording date and time and the time code that a DV camcorder writes\n"
    "into every frame of a DV-AVI file (type 1 or type 2), shows them while the video plays,\n"
    "and uses them to sort, rename, cut, convert, annotate and date-stamp files, to build\n"
    "scene lists and subtitles, and to export scene lists.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)
# Staged under DESTDIR, which tells the install not to touch the system,
# with /usr as the prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.vidora.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, adwaita-icon-theme")
# Scene-list exports start LibreOffice; without it they say what to install.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
    "libreoffice-calc-nogui | libreoffice-calc, libreoffice-writer-nogui | libreoffice-writer")
include(CPack)
