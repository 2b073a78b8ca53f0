# add_msdos_program(NAME SOURCES...): NAME.COM from the sources and our
# runtime (dos/msdos/), linked as one 64 KiB segment at 100h. The build
# fails when the code holds a string instruction (check_string_ops.cmake).
function(add_msdos_program name)
  add_executable(${name} ${ARGN} $<TARGET_OBJECTS:msdos_runtime>)
  target_link_libraries(${name} PRIVATE dos tolmiran_build)
  set_target_properties(${name} PROPERTIES SUFFIX ".elf" LINK_DEPENDS ${PROJECT_SOURCE_DIR}/dos/msdos/com.ld)
  target_link_options(${name} PRIVATE -T ${PROJECT_SOURCE_DIR}/dos/msdos/com.ld)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DELF=$<TARGET_FILE:${name}> -DOBJDUMP=${CMAKE_OBJDUMP}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_string_ops.cmake
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${name}> ${CMAKE_CURRENT_BINARY_DIR}/${name}.COM
    VERBATIM)
endfunction()
