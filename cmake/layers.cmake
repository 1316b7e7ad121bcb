# What a target may include. Every header is named from the source root
# ("index/keyed_file.h"), so a target is given a view of the root that holds
# only the folders its layer may use: the seams (index/, host/) and common/
# for every layer, plus the folders named. A header from another folder is
# then missing, and the build stops there. The views are links made when
# the build is configured.
function(qs_sees target)
  set(view ${CMAKE_BINARY_DIR}/layers/${target})
  foreach(folder index host common ${ARGN})
    if(NOT EXISTS ${view}/${folder})
      get_filename_component(parent ${view}/${folder} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PRIVATE ${view})
endfunction()
