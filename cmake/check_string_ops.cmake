# Fails when the real-mode program ELF holds a string instruction (movs,
# stos, lods, cmps, scas, ins, outs, with or without rep): in 16-bit code
# they count in CX and address through SI and DI, and so go wrong on any
# block beyond 64 KiB. GCC's -m16 makes them for copies unless told not to;
# a newer GCC must not bring them back unseen.
# Usage: cmake -DELF=file.elf -DOBJDUMP=objdump -P check_string_ops.cmake
execute_process(COMMAND ${OBJDUMP} -d -M i8086 --no-show-raw-insn ${ELF}
  OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "objdump could not read ${ELF}")
endif()
string(REGEX MATCHALL "\n[ ]*[0-9a-f]+:[ \t]+(rep[a-z]* +|addr32 +|data16 +)*(movs|stos|lods|cmps|scas|ins|outs)[bwdlq]?([ \t]+%[a-z]s:[^\n]*|[ \t]*)(\n|$)"
  found "${listing}")
if(found)
  string(REPLACE ";" "" found "${found}")
  message(FATAL_ERROR "${ELF} holds string instructions:${found}")
endif()
string(REGEX MATCHALL "\n[ ]*[0-9a-f]+:" lines "${listing}")
list(LENGTH lines count)
if(count LESS 100)
  message(FATAL_ERROR "${ELF}: objdump shows no code to check")
endif()
