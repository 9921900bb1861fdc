# The front-end kit's rules, plain C++, for the Linux and the Windows build alike.
set(front_end_test_sources
  display_language_test.cpp
  main_settings_test.cpp
  message_languages_test.cpp
  message_text_test.cpp
  start_position_test.cpp
  window_command_line_test.cpp)
