# Two builds of the same sources give the same bytes, wherever the tree lies
# and whenever it is built.
#
# Paths below the source tree (the build trees lie inside it) are written
# relative to it: into debug information, __FILE__ and assertion texts.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
if(WIN32)
  # PE headers, export and resource directories carry no link time.
  add_link_options(-Wl,--no-insert-timestamp)
endif()
