# The text console (cells, ANSI, terminal drawing) and the keyboard.
add_library(console STATIC
  ${CMAKE_CURRENT_LIST_DIR}/console_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console_display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console_cp437.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console_colour.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console_plain_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keyboard.cpp)
target_link_libraries(console PUBLIC options dos)
qs_sees(console platform)
