# koplmate_add_resources(TARGET SCRIPT.rc [MODULE name])
#
# Compiles a resource script into TARGET: koplmate_rc turns the script into C++ at build time,
# the generated source is compiled into TARGET itself (a static library would let the linker
# drop its registration), and TARGET links the registry. The script is rebuilt whenever it or
# any header or icon it names changes, through the depfile the compiler writes. The module
# name defaults to the script's name without extension. Includes are looked up beside the
# file that names them, then from the top of the source tree.
function(koplmate_add_resources target script)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "MODULE" "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "koplmate_add_resources: unexpected arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  get_target_property(targetType ${target} TYPE)
  if(targetType STREQUAL "STATIC_LIBRARY")
    message(FATAL_ERROR "koplmate_add_resources: ${target} is a static library, whose linker "
            "would drop the module's registration; compile the script into the program or shared library itself")
  endif()
  get_filename_component(scriptPath "${script}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(stem "${script}" NAME_WE)
  set(module "${arg_MODULE}")
  if(NOT module)
    set(module "${stem}")
  endif()
  set(output "${CMAKE_CURRENT_BINARY_DIR}/koplmate_rc/${target}/${stem}.rc.cpp")
  get_filename_component(outputDir "${output}" DIRECTORY)
  file(MAKE_DIRECTORY "${outputDir}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND koplmate_rc -I "${PROJECT_SOURCE_DIR}" --module "${module}"
            --depfile "${output}.d" -o "${output}" "${scriptPath}"
    DEPENDS "${scriptPath}" koplmate_rc
    DEPFILE "${output}.d"
    COMMENT "Compiling resource script ${script}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
  # Appending to the property instead of calling target_link_libraries leaves the caller free
  # to use either signature of that command on the same target.
  set_property(TARGET ${target} APPEND PROPERTY LINK_LIBRARIES koplmate_resources)
endfunction()
