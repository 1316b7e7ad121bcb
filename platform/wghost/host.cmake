# The host runtime: one shared library holding every piece of host state, so
# that wghost and each module it loads share one copy of it, and the wghost
# program around it.
add_library(wghost_services SHARED
  ${CMAKE_CURRENT_LIST_DIR}/audit_trail.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/generic_database.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/modules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/static_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_variables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_services.cpp)
# PRIVATE: whoever links the services gets the platform through them, never
# a second copy of its own. The archives are taken whole (a module may call
# what the host itself does not); their own mentions of one another follow
# later on the line and add nothing twice.
target_link_libraries(wghost_services PRIVATE
  -Wl,--whole-archive recman console dos options host_text -Wl,--no-whole-archive qs_index
  ${CMAKE_DL_LIBS})
qs_sees(wghost_services platform)

add_executable(wghost ${CMAKE_CURRENT_LIST_DIR}/wghost.cpp)
target_link_libraries(wghost PRIVATE wghost_services qs_common)
qs_sees(wghost platform)
# Modules beside wghost find the services library beside them too.
set_target_properties(wghost PROPERTIES BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
