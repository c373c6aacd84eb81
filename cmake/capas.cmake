# A layer of the core: a static library of sources under src/core/, whose
# headers are included as "<dir>/<name>.h".
#
# Each layer gets an include root of its own, build/capas/<target>/, holding a
# link to its source directories only; linking a lower layer PUBLIC adds that
# layer's root. So a layer that includes a header of a layer above it (or of
# one it does not link) fails to compile instead of quietly growing a cycle.
function(zi_capa target)
  set(root ${CMAKE_BINARY_DIR}/capas/${target})
  set(dirs)
  foreach(src ${ARGN})
    get_filename_component(dir ${src} DIRECTORY)
    list(APPEND dirs ${dir})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  foreach(dir ${dirs})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/core/${dir} ${root}/${dir} SYMBOLIC)
  endforeach()
  list(TRANSFORM ARGN PREPEND ${CMAKE_SOURCE_DIR}/src/core/)
  add_library(${target} STATIC ${ARGN})
  target_include_directories(${target} PUBLIC ${root})
endfunction()
