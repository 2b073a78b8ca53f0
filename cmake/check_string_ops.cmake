# Fails when real-mode code (the program's ELF, or an object) holds a
# string instruction (movs, stos, lods, cmps, scas, ins, outs, with or
# without rep) without the address-size prefix: in 16-bit code they count
# in CX and address through SI and DI, and so go wrong on any block beyond
# 64 KiB. GCC's -m16 makes them for copies unless told not to; a newer GCC
# must not bring them back unseen. With addr32 they count in ECX and
# address through ESI and EDI, as the runtime's copy and fill take them.
# Usage: cmake -DELF=file.elf -DOBJDUMP=objdump -P check_string_ops.cmake
set(listing ${ELF}.listing)
execute_process(COMMAND ${OBJDUMP} -d -M i8086 --no-show-raw-insn ${ELF}
  OUTPUT_FILE ${listing} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "objdump could not read ${ELF}")
endif()
# One line per instruction, "  addr:<tab>[prefixes] mnemonic operands";
# movsbl and the like (sign extension) are not string instructions.
file(STRINGS ${listing} found
  REGEX "^ *[0-9a-f]+:[ \t]+(rep[a-z]* +|addr32 +|data16 +)*(movs|stos|lods|cmps|scas|ins|outs)[bwdlq]?([ \t].*)?$")
# objdump shows the address size in the operands: %esi and %edi with addr32.
list(FILTER found EXCLUDE REGEX "\\(%e[sd]i\\)")
file(STRINGS ${listing} lines REGEX "^ *[0-9a-f]+:")
file(REMOVE ${listing})
if(found)
  list(JOIN found "\n" found)
  message(FATAL_ERROR "${ELF} holds string instructions:\n${found}")
endif()
list(LENGTH lines count)
if(count LESS 100)
  message(FATAL_ERROR "${ELF}: objdump shows no code to check")
endif()
