# The ratings library's units, one test file each, for the Linux and the Windows build alike:
# a test file added here runs on both.
set(core_test_sources
  add_rating_to_text_test.cpp
  add_ratings_test.cpp
  byte_search_test.cpp
  crlf_writer_test.cpp
  exchange_test.cpp
  file_window_test.cpp
  gpx_layout_test.cpp
  gpx_lines_test.cpp
  gpx_rewrite_stream_test.cpp
  gpx_rewriter_test.cpp
  gpx_scanner_test.cpp
  pocket_query_zip_test.cpp
  rated/device_files_test.cpp
  rated/ggz_file_test.cpp
  rated/ggz_index_test.cpp
  rated/ggz_writer_test.cpp
  rated/several_files_test.cpp
  reply_line_test.cpp
  text_file_reader_test.cpp
  waypoint_index_test.cpp
  waypoint_pool_test.cpp
  waypoints_test.cpp
  windows_file_name_test.cpp
  xml_text_test.cpp
  zip_rated_file_test.cpp)
