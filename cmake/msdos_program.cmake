# add_msdos_program(NAME [START OBJECTS] SOURCES...): NAME.COM from the
# sources and our runtime (dos/msdos/; START: another build of its start-up),
# linked as one 64 KiB segment at 100h. The build fails when the code holds
# a string instruction (check_string_ops.cmake).
function(add_msdos_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "START" "")
  if(NOT arg_START)
    set(arg_START msdos_start)
  endif()
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS} $<TARGET_OBJECTS:${arg_START}> $<TARGET_OBJECTS:msdos_libc>)
  target_link_libraries(${name} PRIVATE dos tolmiran_build)
  set_target_properties(${name} PROPERTIES SUFFIX ".elf" LINK_DEPENDS ${PROJECT_SOURCE_DIR}/dos/msdos/com.ld)
  target_link_options(${name} PRIVATE -T ${PROJECT_SOURCE_DIR}/dos/msdos/com.ld)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DELF=$<TARGET_FILE:${name}> -DOBJDUMP=${CMAKE_OBJDUMP}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_string_ops.cmake
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${name}> ${CMAKE_CURRENT_BINARY_DIR}/${name}.COM
    VERBATIM)
endfunction()
