# Gives the Wine prefix PREFIX the drive LETTER (a lower-case letter and a colon) on the folder
# FOLDER, made here. Wine reads its drives from the links in the prefix's dosdevices folder.
#   cmake -DPREFIX=... -DLETTER=t: -DFOLDER=... -P map_drive.cmake
file(MAKE_DIRECTORY ${FOLDER})
file(REMOVE ${PREFIX}/dosdevices/${LETTER})
file(CREATE_LINK ${FOLDER} ${PREFIX}/dosdevices/${LETTER} SYMBOLIC)
