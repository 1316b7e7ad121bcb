# The text console (cells, ANSI, terminal drawing) and the keyboard.
target_sources(dos PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/console_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console_display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console_cp437.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console_colour.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console_plain_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keyboard.cpp)
# The colour choice reads the host's settings through the option reader,
# which itself stands on this library; CMake repeats the pair when linking.
target_link_libraries(dos PUBLIC $<TARGET_NAME_IF_EXISTS:options>)
