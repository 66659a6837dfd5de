# The layers of a program, checked by the build: autorate_layer(TARGET
# FORBIDDEN...) makes the library TARGET fail to build while any of its
# files includes a header under one of the FORBIDDEN paths (a layer above
# it, or the screen and the keyboard where a layer may not draw). The link
# keeps the calls in order too: each layer's library links only the layers
# below it.
function(autorate_layer target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  # The sources, and the headers in their folders.
  set(files)
  set(folders)
  foreach(source ${sources})
    if(NOT IS_ABSOLUTE ${source})
      set(source ${dir}/${source})
    endif()
    list(APPEND files ${source})
    get_filename_component(folder ${source} DIRECTORY)
    list(APPEND folders ${folder})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(folder ${folders})
    file(GLOB headers CONFIGURE_DEPENDS ${folder}/*.h)
    list(APPEND files ${headers})
  endforeach()
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.layers)
  string(REPLACE ";" "|" forbidden "${ARGN}")
  string(REPLACE ";" "|" checked "${files}")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DFILES=${checked} -DFORBIDDEN=${forbidden} -DSTAMP=${stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
    COMMENT "Checking the includes of ${target} against its layer" VERBATIM)
  add_custom_target(${target}_layers DEPENDS ${stamp})
  add_dependencies(${target} ${target}_layers)
endfunction()
