# zentavo_include_root(TARGET NAME [DIR]): TARGET's headers are included as "NAME/file.h", from
# an include root in the build folder that holds a link named NAME to DIR (default: the current
# source folder) and nothing else. So a target reaches the headers of the folders it links and
# no others: a lower folder that includes a higher one does not compile.
function(zentavo_include_root target name)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARGC GREATER 2)
    set(dir ${ARGV2})
  endif()
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(MAKE_DIRECTORY ${root})
  if(NOT IS_SYMLINK ${root}/${name})
    file(CREATE_LINK ${dir} ${root}/${name} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
