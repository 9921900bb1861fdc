# Gives the Wine prefix PREFIX the drive LETTER on a FAT32 image mounted read-only at FOLDER,
# holding ro.gpx with one waypoint, as a locked SD card or a write-protected stick shows up; or
# takes it away again. Without FUSE (no /dev/fuse, no fusefat) there is no such drive, and the
# test that wants it says that it skips.
#   cmake -DACTION=mount -DPREFIX=... -DLETTER=r: -DFOLDER=... -P read_only_drive.cmake
#   cmake -DACTION=unmount -DPREFIX=... -DLETTER=r: -DFOLDER=... -P read_only_drive.cmake
set(image ${FOLDER}.img)
file(REMOVE ${PREFIX}/dosdevices/${LETTER})
execute_process(COMMAND fusermount -u -z ${FOLDER} OUTPUT_QUIET ERROR_QUIET)
if(ACTION STREQUAL "unmount")
  file(REMOVE ${image})
  return()
endif()

find_program(fusefat fusefat)
find_program(mkfs mkfs.vfat PATHS /usr/sbin /sbin)
if(NOT EXISTS /dev/fuse OR NOT fusefat OR NOT mkfs)
  message(WARNING "no read-only drive: FUSE, fusefat or mkfs.vfat is missing")
  return()
endif()
file(MAKE_DIRECTORY ${FOLDER})
file(REMOVE ${image})
execute_process(COMMAND ${mkfs} -F 32 -C ${image} 40960 RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
if(NOT failed)
  # rw+ asks fusefat for writing, once, to put the file on the drive.
  execute_process(COMMAND ${fusefat} -o rw+ ${image} ${FOLDER} RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
endif()
if(failed)
  message(WARNING "no read-only drive: the FAT image cannot be made or mounted")
  return()
endif()
file(WRITE ${FOLDER}/ro.gpx "<gpx>\r\n<wpt>\r\n<name>GC1</name>\r\n<desc>Old Mill</desc>\r\n</wpt>\r\n</gpx>\r\n")
execute_process(COMMAND fusermount -u ${FOLDER})
execute_process(COMMAND ${fusefat} -o ro ${image} ${FOLDER} RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
if(failed OR NOT EXISTS ${FOLDER}/ro.gpx)
  message(WARNING "no read-only drive: the FAT image cannot be mounted read-only")
  return()
endif()
file(CREATE_LINK ${FOLDER} ${PREFIX}/dosdevices/${LETTER} SYMBOLIC)
