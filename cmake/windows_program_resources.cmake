# The resources every Windows program of Tavorine carries: the icon MAINICON, which Explorer,
# the taskbar and the installer's shortcut show; the version information that Explorer's file
# properties and the list of installed programs read; and the manifest, without which Windows
# runs the program in compatibility modes (virtualised files, old controls, bitmap-scaled on a
# high-DPI screen).
#
#   tavorine_windows_program_resources(<target> DESCRIPTION "<file description>" [WINDOWED])
#
# WINDOWED programs also get the common controls of version 6 (themed controls) and per-monitor
# DPI awareness; a console program draws no window, so its manifest asks for neither. The
# version is the project's own (project() in the top-level CMakeLists.txt), like the installer's
# and the zip's.

set(TAVORINE_WINDOWS_RESOURCE_TEMPLATES ${PROJECT_SOURCE_DIR}/packaging/windows)
set(TAVORINE_WINDOWS_ICON ${PROJECT_SOURCE_DIR}/app/images/tavorine.ico)

# The numeric FILEVERSION wants plain numbers: "1.01" is 1,1,0,0 there.
function(tavorine_windows_numeric_version output)
  set(numbers)
  foreach(part MAJOR MINOR PATCH TWEAK)
    set(value "${PROJECT_VERSION_${part}}")
    if(value STREQUAL "")
      set(value 0)
    endif()
    math(EXPR value "${value}" OUTPUT_FORMAT DECIMAL)
    list(APPEND numbers ${value})
  endforeach()
  list(JOIN numbers "," joined)
  set(${output} ${joined} PARENT_SCOPE)
endfunction()

function(tavorine_windows_program_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "WINDOWED" "DESCRIPTION" "")
  if(NOT arg_DESCRIPTION)
    message(FATAL_ERROR "tavorine_windows_program_resources(${target}): DESCRIPTION is missing")
  endif()

  tavorine_windows_numeric_version(resource_numeric_version)
  string(REPLACE "," "." resource_numeric_version_dotted ${resource_numeric_version})
  set(resource_version ${PROJECT_VERSION})
  set(resource_description ${arg_DESCRIPTION})
  set(resource_internal_name ${target})
  set(resource_original_filename ${target}${CMAKE_EXECUTABLE_SUFFIX})
  set(resource_icon ${TAVORINE_WINDOWS_ICON})

  if(arg_WINDOWED)
    file(READ ${TAVORINE_WINDOWS_RESOURCE_TEMPLATES}/windowed.manifest.part manifest_windowed_part)
  else()
    set(manifest_windowed_part "")
  endif()

  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  set(resource_manifest ${generated}/${target}.exe.manifest)
  configure_file(${TAVORINE_WINDOWS_RESOURCE_TEMPLATES}/program.manifest.in ${resource_manifest} @ONLY)
  configure_file(${TAVORINE_WINDOWS_RESOURCE_TEMPLATES}/program.rc.in ${generated}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${generated}/${target}.rc)
  # windres reads the icon and the manifest itself, so the build must know to recompile the
  # script when either changes.
  set_source_files_properties(${generated}/${target}.rc PROPERTIES
    OBJECT_DEPENDS "${resource_icon};${resource_manifest}")
endfunction()
