# Helpers shared by every module's CMakeLists.txt.
include(GoogleTest)

# A source file that does not exist yet (a colleague's work in progress)
# leaves its test or fuzz target out instead of breaking everyone's configure.
function(ferrule_present_sources out name)
  set(present "")
  foreach(src ${ARGN})
    if(IS_ABSOLUTE "${src}")
      set(full "${src}")
    else()
      set(full "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
    endif()
    if(EXISTS "${full}")
      list(APPEND present "${src}")
    else()
      message(WARNING "${name}: ${src} is missing; left out")
      set(${out} "" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} ${present} PARENT_SCOPE)
endfunction()

# ferrule_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2)
# A GoogleTest executable registered with CTest. Tests run with their
# working directory in the build tree and a private runtime/defaults area
# so they never touch the user's real pasteboards or settings.
function(ferrule_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  ferrule_present_sources(T_SOURCES ${name} ${T_SOURCES})
  if(NOT T_SOURCES)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    FERRULE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    FERRULE_BINARY_DIR="${CMAKE_BINARY_DIR}"
    FERRULE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} ${T_PROPERTIES})
endfunction()

# ferrule_label_tests(TARGET LABEL)
# Gives LABEL to every test discovered in the GoogleTest executable TARGET
# (made by ferrule_test, here or in another folder). The names are known only
# once the executable is built, so CTest sets the label after reading them.
function(ferrule_label_tests target label)
  get_target_property(dir ${target} SOURCE_DIR)
  set(script ${CMAKE_BINARY_DIR}/CMakeFiles/${target}_label_${label}.cmake)
  file(WRITE ${script}
    "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS ${label})\nendif()\n")
  set_property(DIRECTORY ${dir} APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# ferrule_fuzzer(NAME SOURCES f.cpp LIBS ... [CORPUS dir] [SECONDS n])
# With clang (make fuzz, build-fuzz) a libFuzzer target under ASan and UBSan;
# when SECONDS is given CTest there runs it that long on a copy of its
# corpus. With g++ (the ordinary build) the same target is linked to a
# replay driver, and `make test` runs its corpus through it once, so every
# target compiles and its corpus stays clean.
function(ferrule_fuzzer name)
  cmake_parse_arguments(F "" "SECONDS;CORPUS" "SOURCES;LIBS" ${ARGN})
  ferrule_present_sources(F_SOURCES ${name} ${F_SOURCES})
  if(NOT FERRULE_FUZZERS OR NOT F_SOURCES)
    return()
  endif()
  if(FERRULE_FUZZ_READY)
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    if(F_SECONDS)
      add_test(NAME fuzz.${name}
        COMMAND sh -c "work=$(mktemp -d) && cp -r \"$1\"/. \"$work\"/ 2>/dev/null; \"$0\" -max_total_time=${F_SECONDS} -rss_limit_mb=2048 -timeout=10 \"$work\"; s=$?; rm -rf \"$work\"; exit $s"
          $<TARGET_FILE:${name}> "${F_CORPUS}")
      set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 600)
    endif()
  else()
    add_executable(${name}_replay ${F_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/FuzzReplayMain.cpp)
    target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
    set_target_properties(${name}_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_test(NAME fuzzreplay.${name} COMMAND ${name}_replay ${F_CORPUS})
  endif()
endfunction()

# ferrule_bench(NAME SOURCES ... LIBS ...)
# A benchmark executable in build/bench; `make bench` runs every one of them.
function(ferrule_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} Threads::Threads)
  target_compile_definitions(${name} PRIVATE FERRULE_BINARY_DIR="${CMAKE_BINARY_DIR}" FERRULE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# ferrule_platform_module(NAME SOURCES ... [DEPS platform_x ...] [LINK extlib ...])
# One folder of platform/ becomes the static library platform_NAME (PIC).
# Unit tests link the module they test (its dependencies come along);
# everything that is shipped links the shared libferrule-platform.so, which
# holds every module exactly once.
function(ferrule_platform_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;LINK" ${ARGN})
  add_library(platform_${name}_objects OBJECT ${M_SOURCES})
  target_include_directories(platform_${name}_objects PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(platform_${name}_objects PUBLIC ${M_LINK})
  foreach(dep ${M_DEPS})
    target_link_libraries(platform_${name}_objects PUBLIC ${dep}_objects)
  endforeach()
  add_library(platform_${name} STATIC)
  target_include_directories(platform_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(platform_${name} PRIVATE platform_${name}_objects PUBLIC ${M_DEPS} ${M_LINK})
  set_property(GLOBAL APPEND PROPERTY FERRULE_PLATFORM_MODULES platform_${name}_objects)
  set_property(GLOBAL APPEND PROPERTY FERRULE_PLATFORM_LINK ${M_LINK})
endfunction()

# ferrule_plugin(NAME SOURCES ... LIBS ... INFO_PLIST file RESOURCES_DIR dir)
# A context plug-in bundle in the build tree, runnable as it is:
#   build/lib/ferrule/PlugIns/NAME.plugin/Contents/{Info.plist,Linux/NAME.so,Resources/}
# RESOURCES_DIR is copied whole into Contents/Resources; a bridge built
# elsewhere puts its own files there (and installs them) itself.
function(ferrule_plugin name)
  cmake_parse_arguments(P "" "INFO_PLIST;RESOURCES_DIR" "SOURCES;LIBS" ${ARGN})
  set(bundle ${FERRULE_PLUGINS_DIR}/${name}.plugin)
  add_library(${name} MODULE ${P_SOURCES})
  if(FERRULE_SELF_CONTAINED_HOST)
    # Our libraries and the C++ runtime come from the process that loads the
    # plug-in (ferrule, or a test linked with the shared libraries): linked
    # against them it would bring a second copy. The unwinder is shared by
    # both; the compiler's helper routines are the plug-in's own.
    foreach(lib ${P_LIBS})
      target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
      add_dependencies(${name} ${lib})
    endforeach()
    target_link_options(${name} PRIVATE -nodefaultlibs)
    target_link_libraries(${name} PRIVATE gcc_s gcc c)
    set_target_properties(${name} PROPERTIES SKIP_BUILD_RPATH ON INSTALL_RPATH "")
  else()
    target_link_libraries(${name} PRIVATE ${P_LIBS})
    set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN/../../../../.." BUILD_WITH_INSTALL_RPATH ON)
  endif()
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${bundle}/Contents/Linux
    CXX_VISIBILITY_PRESET hidden)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle}/Contents/Resources
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${P_INFO_PLIST} ${bundle}/Contents/Info.plist
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${P_RESOURCES_DIR} ${bundle}/Contents/Resources
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY FERRULE_PLUGINS ${name})
  set(dest ${CMAKE_INSTALL_LIBDIR}/ferrule/PlugIns/${name}.plugin/Contents)
  install(TARGETS ${name} LIBRARY DESTINATION ${dest}/Linux)
  install(FILES ${P_INFO_PLIST} DESTINATION ${dest})
  install(DIRECTORY ${P_RESOURCES_DIR}/ DESTINATION ${dest}/Resources)
endfunction()

# ferrule_relative_rpath(TARGET ...)
# Installed binaries find their libraries relative to themselves in the build
# tree too, since the build tree has the installed layout. A build path that
# is rewritten at install time would otherwise be padded with empty entries,
# and an empty entry makes the loader search the current directory.
function(ferrule_relative_rpath)
  set_target_properties(${ARGN} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
endfunction()

# Static archives a self-contained binary is linked with.
find_library(PUGIXML_STATIC libpugixml.a)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.a
  OUTPUT_VARIABLE LIBSTDCXX_STATIC OUTPUT_STRIP_TRAILING_WHITESPACE)
if(FERRULE_SELF_CONTAINED_HOST AND (NOT PUGIXML_STATIC OR NOT EXISTS "${LIBSTDCXX_STATIC}"))
  message(STATUS "libpugixml.a or libstdc++.a is missing: ferrule links the shared libraries")
  set(FERRULE_SELF_CONTAINED_HOST OFF)
endif()

# ferrule_self_contained_executable(NAME SOURCES ... OBJECTS_OF target ...)
# An executable holding the objects of the given libraries, every platform
# module and the whole C++ runtime, all of it exported, so that plug-ins it
# loads resolve against it (see FERRULE_SELF_CONTAINED_HOST).
function(ferrule_self_contained_executable name)
  cmake_parse_arguments(E "" "" "SOURCES;OBJECTS_OF" ${ARGN})
  if(NOT PUGIXML_STATIC OR NOT EXISTS "${LIBSTDCXX_STATIC}")
    message(FATAL_ERROR "a self-contained ${name} needs libpugixml.a and libstdc++.a")
  endif()
  get_property(modules GLOBAL PROPERTY FERRULE_PLATFORM_MODULES)
  get_property(extlibs GLOBAL PROPERTY FERRULE_PLATFORM_LINK)
  set(objects "")
  foreach(t ${E_OBJECTS_OF} ${modules})
    list(APPEND objects $<TARGET_OBJECTS:${t}>)
  endforeach()
  list(REMOVE_ITEM extlibs pugixml)
  add_executable(${name} ${E_SOURCES} ${objects})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${PUGIXML_STATIC} ${extlibs} ${CMAKE_DL_LIBS} Threads::Threads)
  # Every member of the C++ runtime, not only those the host calls: a
  # plug-in may need any of them.
  target_link_options(${name} PRIVATE -static-libstdc++ -Wl,--export-dynamic
    -Wl,--whole-archive ${LIBSTDCXX_STATIC} -Wl,--no-whole-archive)
  # It needs none of our shared libraries.
  set_target_properties(${name} PROPERTIES SKIP_BUILD_RPATH ON INSTALL_RPATH "")
endfunction()
