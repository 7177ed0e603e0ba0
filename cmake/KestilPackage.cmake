# Where `cmake --install` puts the instrument on a Linux system, and the Debian package CPack makes of
# it (scripts/package.sh). The plug-ins go where every host looks (/usr/lib/vst3, /usr/lib/lv2), the
# Standalone app and the renderer on the PATH, and the app gets a desktop entry, icons and AppStream
# data so that it shows in the desktop's menu and software centres.
#
# The version is the project's (the top CMakeLists.txt); the release date goes with it into the
# AppStream data, the manual pages and the package's changelog.
set(KESTIL_RELEASE_DATE "2026-12-13")
set(KESTIL_PACKAGE_NAME "orvo-kestil")
set(KESTIL_APP_ID "com.quendrel.orvokestil")

# The documentation folder is named after the package, as Debian expects, not after the CMake project.
set(CMAKE_INSTALL_DOCDIR "share/doc/${KESTIL_PACKAGE_NAME}" CACHE PATH "Documentation folder")
include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Installing or packaging builds only what it installs, not every test and benchmark.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(kestil-package-targets)
add_dependencies(kestil-package-targets OrvoKestilPlugin_VST3 OrvoKestilPlugin_LV2 OrvoKestilPlugin_Standalone
                 kestil-render)

# ---- Files made from templates: the version and date filled in, the manual pages compressed. -------
set(linux_dir "${PROJECT_SOURCE_DIR}/resources/linux")
set(made_dir "${PROJECT_BINARY_DIR}/packaging")
execute_process(COMMAND date -u -R -d "${KESTIL_RELEASE_DATE} 12:00:00"
                OUTPUT_VARIABLE KESTIL_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)

# The font licence goes into the copyright file whole, in its folded form: each line indented by one
# space, an empty line written as " .".
file(STRINGS "${PROJECT_SOURCE_DIR}/resources/OFL-SairaCondensed.txt" ofl_lines)
set(KESTIL_OFL_TEXT "")
foreach(line IN LISTS ofl_lines)
    string(STRIP "${line}" stripped)
    if(stripped STREQUAL "")
        string(APPEND KESTIL_OFL_TEXT " .\n")
    else()
        string(APPEND KESTIL_OFL_TEXT " ${line}\n")
    endif()
endforeach()
string(REGEX REPLACE "\n$" "" KESTIL_OFL_TEXT "${KESTIL_OFL_TEXT}")
configure_file("${linux_dir}/copyright.in" "${made_dir}/copyright" @ONLY)
configure_file("${linux_dir}/${KESTIL_APP_ID}.metainfo.xml.in" "${made_dir}/${KESTIL_APP_ID}.metainfo.xml" @ONLY)

# gzip -n leaves out the name and time, so that the same text always compresses to the same bytes.
foreach(page changelog kestil-render.1 orvo-kestil.1)
    configure_file("${linux_dir}/${page}.in" "${made_dir}/${page}" @ONLY)
    execute_process(COMMAND gzip -9 -n -c "${made_dir}/${page}" OUTPUT_FILE "${made_dir}/${page}.gz"
                    RESULT_VARIABLE gzip_status)
    if(NOT gzip_status EQUAL 0)
        message(FATAL_ERROR "gzip ${page}: ${gzip_status}")
    endif()
endforeach()

# ---- Install rules ---------------------------------------------------------------------------------
# Plug-in folders are named by the standard, not by the library-folder scheme (no multiarch part).
set(bundle_permissions FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
                       DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                             WORLD_READ WORLD_EXECUTE)
install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:OrvoKestilPlugin_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
        DESTINATION lib/vst3 ${bundle_permissions})
install(DIRECTORY "$<TARGET_FILE_DIR:OrvoKestilPlugin_LV2>" DESTINATION lib/lv2 ${bundle_permissions})
install(PROGRAMS "$<TARGET_FILE:OrvoKestilPlugin_Standalone>" DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME ${KESTIL_PACKAGE_NAME})
install(TARGETS kestil-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# What is installed resolves every symbol at load and then write-protects the tables (Debian's
# hardening); only the link changes, so nothing is compiled again for it.
foreach(target OrvoKestilPlugin_VST3 OrvoKestilPlugin_LV2 OrvoKestilPlugin_Standalone kestil-render)
    target_link_options(${target} PRIVATE "LINKER:-z,relro,-z,now")
endforeach()

# `cmake --install --strip` and CPack strip what install(TARGETS) installs; the bundles and the
# renamed app are copied as files, so they are stripped here, as Debian's own packaging strips them
# (the renderer again, for the compiler's notes that a plain strip keeps).
install(CODE [[
if(CMAKE_INSTALL_DO_STRIP)
    set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    file(GLOB_RECURSE objects "${root}/lib/vst3/*.so" "${root}/lib/lv2/*.so")
    list(APPEND objects "${root}/bin/orvo-kestil" "${root}/bin/kestil-render")
    foreach(object IN LISTS objects)
        execute_process(COMMAND strip --remove-section=.comment --remove-section=.note --strip-unneeded
                                "${object}" RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "strip ${object}: ${status}")
        endif()
    endforeach()
endif()
]])

install(FILES "${linux_dir}/${KESTIL_APP_ID}.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${made_dir}/${KESTIL_APP_ID}.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES "${PROJECT_SOURCE_DIR}/resources/icons/${KESTIL_APP_ID}.svg"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/resources/icons/hicolor" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
        FILES_MATCHING PATTERN "*.png")
install(FILES "${made_dir}/kestil-render.1.gz" "${made_dir}/orvo-kestil.1.gz"
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${made_dir}/copyright" "${made_dir}/changelog.gz" "${PROJECT_SOURCE_DIR}/docs/GUIDE.md"
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY "${PROJECT_SOURCE_DIR}/docs/images" DESTINATION ${CMAKE_INSTALL_DOCDIR}
        FILES_MATCHING PATTERN "*.png")
# Lintian's overrides go in only while there is one: a warning kept, with its reason above it.
file(STRINGS "${linux_dir}/lintian-overrides" lintian_overrides REGEX "^[^#]")
if(lintian_overrides)
    install(FILES "${linux_dir}/lintian-overrides" DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
            RENAME ${KESTIL_PACKAGE_NAME})
endif()

# ---- The Debian package ----------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KESTIL_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Quendrel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quendrel <packages@quendrel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "drone and texture instrument (VST3, LV2, Standalone)")
set(CPACK_PACKAGE_DESCRIPTION
    "ORVO KESTIL is an instrument for long sounds. Six sound lines, A to F,
are tuned as ratios of one root frequency and fired as drones, from the
keys, on Euclidean rings or following each other; a master chain of sub,
air, bowl, break, echo, space, tilt, EQ, width and volume follows.

This package holds the VST3 and LV2 plug-ins for music hosts, the
Standalone app (orvo-kestil) and a renderer that plays the instrument
without a window into WAV files (kestil-render).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quendrel.example/plugins/orvo-kestil")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# JUCE opens the X11 libraries at run time (dlopen), which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxrandr2, libxinerama1, libxcursor1, libxrender1")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
