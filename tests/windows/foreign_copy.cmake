# Makes FILE, a stale copy that another user owns, for the test that such a copy stays where it
# is. Only root may give a file to another user: run as anyone else, this leaves no FILE, and
# the test says that it skips.
#   cmake -DFILE=... -P foreign_copy.cmake
get_filename_component(folder ${FILE} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(REMOVE ${FILE})
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(uid STREQUAL "0")
  file(WRITE ${FILE} "a copy that a killed run of another user left\n")
  # 65534 is nobody on Debian: a user who is not the one running the tests.
  execute_process(COMMAND chown 65534:65534 ${FILE} RESULT_VARIABLE failed)
  if(failed)
    file(REMOVE ${FILE})
    message(WARNING "cannot give ${FILE} to another user")
  endif()
endif()
