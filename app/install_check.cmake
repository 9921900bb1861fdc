# Run as: cmake -DBUILD_DIR=<build> -DSTAGE=<scratch prefix> -DPROGRAMS=<a,b,...> -P install_check.cmake
# Installs the build into STAGE and fails unless everything that a desktop needs to list and
# start Tavorine, and that software centres and man need to describe it, is where they look for it.
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${STAGE}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

string(REPLACE "," ";" programs "${PROGRAMS}")
set(expected)
foreach(program ${programs})
  list(APPEND expected bin/${program})
endforeach()
list(APPEND expected
  share/applications/tavorine.desktop
  share/icons/hicolor/16x16/apps/tavorine.png
  share/icons/hicolor/48x48/apps/tavorine.png
  share/icons/hicolor/128x128/apps/tavorine.png
  share/icons/hicolor/256x256/apps/tavorine.png
  share/icons/hicolor/scalable/apps/tavorine.svg
  share/metainfo/example.tavorine.Tavorine.metainfo.xml
  share/mime/packages/tavorine.xml
  share/man/man1/tavorine.1
  share/man/man1/tavorine-cli.1
  share/man/man1/tavorine-rating-service.1
  share/man/de/man1/tavorine.1
  share/man/de/man1/tavorine-cli.1
  share/man/cs/man1/tavorine.1
  share/man/cs/man1/tavorine-cli.1
  share/tavorine/translations/tavorine_de.qm
  share/tavorine/translations/tavorine_cs.qm
  share/doc/tavorine/README.md)
foreach(path ${expected})
  if(NOT EXISTS ${STAGE}/${path})
    message(FATAL_ERROR "missing after install: ${path}")
  endif()
endforeach()

# The menu entry starts the program that was installed beside it, under the icon's name.
file(STRINGS ${STAGE}/share/applications/tavorine.desktop entry)
foreach(line "Exec=tavorine %f" "Icon=tavorine" "Type=Application")
  list(FIND entry "${line}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "tavorine.desktop lacks ${line}")
  endif()
endforeach()
file(REMOVE_RECURSE ${STAGE})
