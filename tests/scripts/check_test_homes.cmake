# Every test of the build runs with a home of its own (tests/CMakeLists.txt,
# fennick_test_rules): its environment points HOME and the configuration,
# data, cache and state folders into the build tree, so that no test reads
# or writes the home of the user who runs it. A test registered in a folder
# that does not give its tests homes fails this check. So does a test
# outside fuzz/ whose skips ctest would count as passes: each has
# SKIP_RETURN_CODE SKIPPED.
#
# Arguments (-D): BUILD (the build folder), CTEST (the ctest program),
# SKIPPED (the exit code of a test that skipped).
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${CTEST}" --test-dir "${BUILD}" --show-only=json-v1
                RESULT_VARIABLE result OUTPUT_VARIABLE json ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ctest --show-only failed: ${errors}")
endif()
string(JSON count LENGTH "${json}" tests)
if(count EQUAL 0)
  message(FATAL_ERROR "no tests listed")
endif()
set(without "")
set(unskippable "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  # Each test's entry is taken out once: reading the whole listing again for
  # every field would cost seconds.
  string(JSON test GET "${json}" tests ${i})
  string(JSON name GET "${test}" name)
  set(home "${BUILD}/test-homes/${name}")
  set(expected "HOME=${home}" "XDG_CONFIG_HOME=${home}/.config"
      "XDG_DATA_HOME=${home}/.local/share" "XDG_CACHE_HOME=${home}/.cache"
      "XDG_STATE_HOME=${home}/.local/state")
  set(environment "")
  set(skip_code "")
  set(folder "")
  string(JSON properties ERROR_VARIABLE none GET "${test}" properties)
  if(NOT none)
    string(JSON pcount LENGTH "${properties}")
    if(pcount GREATER 0)
      math(EXPR plast "${pcount} - 1")
      foreach(p RANGE ${plast})
        string(JSON pname GET "${properties}" ${p} name)
        if(pname STREQUAL "ENVIRONMENT")
          string(JSON values GET "${properties}" ${p} value)
          string(JSON vcount LENGTH "${values}")
          math(EXPR vlast "${vcount} - 1")
          foreach(v RANGE ${vlast})
            string(JSON item GET "${values}" ${v})
            list(APPEND environment "${item}")
          endforeach()
        elseif(pname STREQUAL "SKIP_RETURN_CODE")
          string(JSON skip_code GET "${properties}" ${p} value)
        elseif(pname STREQUAL "WORKING_DIRECTORY")
          string(JSON folder GET "${properties}" ${p} value)
        endif()
      endforeach()
    endif()
  endif()
  if(NOT folder MATCHES "^${BUILD}/fuzz(/|$)" AND NOT skip_code STREQUAL "${SKIPPED}")
    list(APPEND unskippable "${name} (SKIP_RETURN_CODE '${skip_code}')")
  endif()
  foreach(item IN LISTS expected)
    # The last setting of a name is the one the test gets.
    string(REGEX REPLACE "=.*" "" variable "${item}")
    set(value "")
    foreach(given IN LISTS environment)
      if(given MATCHES "^${variable}=")
        set(value "${given}")
      endif()
    endforeach()
    if(NOT value STREQUAL item)
      list(APPEND without "${name} (${variable}: '${value}')")
      break()
    endif()
  endforeach()
endforeach()
if(without)
  list(JOIN without "\n  " text)
  message(FATAL_ERROR "tests without a home of their own:\n  ${text}")
endif()
if(unskippable)
  list(JOIN unskippable "\n  " text)
  message(FATAL_ERROR "tests whose skips would count as passes:\n  ${text}")
endif()
message(STATUS "${count} tests, each with a home of its own and its skips reported")
