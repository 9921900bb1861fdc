# What makes Tavorine a desktop program once installed: its entry in the desktop's menu, its
# icon in the sizes that desktops look for, the metadata that software centres show, and the
# manual pages. The programs install themselves.
set(tavorine_images ${CMAKE_CURRENT_LIST_DIR}/images)
set(tavorine_packaging ${PROJECT_SOURCE_DIR}/packaging)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/qt/tavorine.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 48 128 256)
  install(FILES ${tavorine_images}/tavorine-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME tavorine.png)
endforeach()
install(FILES ${tavorine_images}/tavorine.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The GGZ type that the menu entry names; shared-mime-info knows none.
install(FILES ${tavorine_packaging}/mime/tavorine.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${tavorine_packaging}/metainfo/example.tavorine.Tavorine.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${tavorine_packaging}/man/tavorine.1
              ${tavorine_packaging}/man/tavorine-cli.1
              ${tavorine_packaging}/man/tavorine-rating-service.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The pages of the programs a user meets, in German and Czech, where man looks for the
# locale's language.
foreach(language de cs)
  install(FILES ${tavorine_packaging}/man/${language}/tavorine.1 ${tavorine_packaging}/man/${language}/tavorine-cli.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/${language}/man1)
endforeach()

# Distributions keep a package's documents under the package's name, which is lower case;
# a documents folder chosen on the command line is kept.
set(tavorine_docdir ${CMAKE_INSTALL_DOCDIR})
if(tavorine_docdir STREQUAL "${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME}")
  set(tavorine_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/tavorine)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${tavorine_docdir})
file(GLOB tavorine_screenshots CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.png)
if(tavorine_screenshots)
  install(FILES ${tavorine_screenshots} DESTINATION ${tavorine_docdir}/docs)
endif()

# Installs the build into a scratch prefix and checks that the layout is complete.
if(TAVORINE_BUILD_TESTS)
  set(tavorine_programs)
  foreach(program tavorine tavorine-cli tavorine-rating-service)
    if(TARGET ${program})
      list(APPEND tavorine_programs ${program})
    endif()
  endforeach()
  string(REPLACE ";" "," tavorine_programs "${tavorine_programs}")
  add_test(NAME app.install_layout
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DPROGRAMS=${tavorine_programs}
                   -DSTAGE=${CMAKE_BINARY_DIR}/install-check
                   -P ${CMAKE_CURRENT_LIST_DIR}/install_check.cmake)
endif()
