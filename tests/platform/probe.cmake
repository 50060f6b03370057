# cmake -DCOMPILER=... -DPROBE=probe.cpp -DINCLUDES=DIR -DCASES=TARGET|HEADER|EXPECT,... \
#     -P probe.cmake
#
# For every case, compiles PROBE so that it includes HEADER, with the include directories of
# TARGET as the build gives them (DIR/TARGET.txt, one a line). A refused include holds only
# when the compiler stops because it cannot find HEADER; an allowed one only when the probe
# compiles. Every case is tried and reported; the script fails if any of them did not hold.
foreach(var COMPILER PROBE INCLUDES CASES)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "probe.cmake: ${var} is not set")
  endif()
endforeach()

string(REPLACE "," ";" cases "${CASES}")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(LENGTH fields count)
  if(NOT count EQUAL 3)
    message(FATAL_ERROR "probe.cmake: a case is TARGET|HEADER|EXPECT, not ${case}")
  endif()
  list(GET fields 0 target)
  list(GET fields 1 header)
  list(GET fields 2 expect)

  file(STRINGS "${INCLUDES}/${target}.txt" directories)
  set(flags "")
  foreach(directory IN LISTS directories)
    list(APPEND flags "-I${directory}")
  endforeach()
  execute_process(
    COMMAND "${COMPILER}" -std=c++20 -fsyntax-only "-DPROBE_HEADER=\"${header}\"" ${flags}
            "${PROBE}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)

  set(verdict "")
  if(expect STREQUAL "allowed")
    if(NOT result EQUAL 0)
      set(verdict "does not compile, but ${target} may include it:\n${output}")
    endif()
  elseif(expect STREQUAL "refused")
    string(FIND "${output}" "${header}: No such file" missing)
    if(result EQUAL 0)
      set(verdict "compiles, but ${target} must not reach it")
    elseif(missing EQUAL -1)
      set(verdict "fails for another reason than not being found:\n${output}")
    endif()
  else()
    message(FATAL_ERROR "probe.cmake: EXPECT is refused or allowed, not ${expect}")
  endif()

  if(verdict STREQUAL "")
    message(STATUS "${target}: ${header} ${expect}, as it should be")
  else()
    message(STATUS "${target}: ${header} ${verdict}")
    list(APPEND failures "${target}: ${header}")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n  " listed)
  message(FATAL_ERROR "Cases that did not hold:\n  ${listed}")
endif()
