# Option files: the message-file reader and editor, the option compiler and
# the option reader the DOS programs and the host use.
add_library(options STATIC
  ${CMAKE_CURRENT_LIST_DIR}/option_bytes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/option_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/option_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/option_ansi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_parse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_compile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_edit.cpp)
target_link_libraries(options PUBLIC dos host_text qs_common)
qs_sees(options platform)

add_executable(msgcomp ${CMAKE_CURRENT_LIST_DIR}/msgcomp.cpp)
target_link_libraries(msgcomp PRIVATE options qs_common)
qs_sees(msgcomp platform)
