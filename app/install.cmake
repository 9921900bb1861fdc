# What makes Tavorine a desktop program once installed: its entry in the desktop's menu and
# its icon in the sizes that desktops look for. The programs install themselves.
set(tavorine_images ${CMAKE_CURRENT_SOURCE_DIR}/images)

install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/tavorine.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 48 128 256)
  install(FILES ${tavorine_images}/tavorine-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME tavorine.png)
endforeach()
install(FILES ${tavorine_images}/tavorine.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB tavorine_screenshots CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.png)
if(tavorine_screenshots)
  install(FILES ${tavorine_screenshots} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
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
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/install_check.cmake)
endif()
