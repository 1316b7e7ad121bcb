# Drives, paths, directory search, clock, packed dates, files and the fatal stop.
add_library(dos STATIC
  ${CMAKE_CURRENT_LIST_DIR}/clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/directory_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dos_date.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fatal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/find.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/real_paths.cpp)
qs_sees(dos platform)
target_link_libraries(dos PRIVATE host_text)
