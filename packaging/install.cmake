# Install helpers shared by the programs' folders.
include(GNUInstallDirs)

# Name of the Debian package; its documents go to share/doc/<name>.
set(ZENTAVO_PACKAGE_NAME zentavo-shrink)

# Installs `source` compressed (gzip -9n, so the bytes do not depend on the build time) as
# `destination`/`name`.gz, as Debian wants manual pages and changelogs. @VAR@ references in
# `source` (such as @PROJECT_VERSION@) are replaced first.
function(zentavo_install_gzipped source destination name)
  get_filename_component(input "${source}" ABSOLUTE)
  set(source "${CMAKE_CURRENT_BINARY_DIR}/gz/${name}")
  configure_file("${input}" "${source}" @ONLY)
  set(gz "${CMAKE_CURRENT_BINARY_DIR}/gz/${name}.gz")
  add_custom_command(OUTPUT "${gz}"
    COMMAND gzip -9n -c "${source}" > "${gz}"
    DEPENDS "${source}" VERBATIM)
  string(MAKE_C_IDENTIFIER "gz_${name}" target)
  add_custom_target(${target} ALL DEPENDS "${gz}")
  install(FILES "${gz}" DESTINATION "${destination}")
endfunction()
