# dosbox.tools: whether the DOSBox cases can check anything. The Linux build
# they compare with must be there; without Python (PYTHON, found at
# configure time) or dosbox they are skipped, and so is this, unless
# REQUIRED: then this fails, and the cases do not run.
# Usage: cmake -DPYTHON=... -DHOST=... -DREQUIRED=ON|OFF -P check_tools.cmake
# A dosbox without the permission to execute it is none: the cases, which
# run it by its name, pass over it too.
cmake_minimum_required(VERSION 3.25)
foreach(need tolmiran tools/make_cnf)
  if(NOT EXISTS "${HOST}/${need}")
    message(FATAL_ERROR "${HOST}/${need} is missing: the DOSBox tests compare with a Linux build "
                        "(TOLMIRAN_HOST_BUILD); build it first (doc/msdos.md gives the whole sequence)")
  endif()
endforeach()
set(missing)
if(NOT PYTHON OR NOT EXISTS "${PYTHON}")
  list(APPEND missing "python3 (Debian: python3; then configure this build again)")
endif()
find_program(dosbox dosbox NO_CACHE)
if(NOT dosbox)
  list(APPEND missing "dosbox (Debian: dosbox)")
endif()
if(missing)
  list(JOIN missing " and " missing)
  if(REQUIRED)
    message(FATAL_ERROR "missing ${missing}: no DOSBox case can run, and TOLMIRAN_REQUIRE_TOOLS asks for them")
  endif()
  message("skipped: missing ${missing}: no DOSBox case checks anything")
endif()
