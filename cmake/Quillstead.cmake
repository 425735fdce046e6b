# Helpers shared by every folder's CMakeLists.txt.

# qs_add_library(<target> [SOURCES ...] [GLOB] [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# With GLOB, every *.cpp and *.h directly in the current folder joins the target.
# The source root is on the include path: code includes "engine/foundation/cLStringTmpl.h".
# A folder with no source files yet becomes an interface (header-only) target.
function(qs_add_library target)
  cmake_parse_arguments(L "GLOB" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  set(srcs ${L_SOURCES})
  if(L_GLOB)
    file(GLOB globbed CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
         ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/generated/*.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/generated/*.h)
    list(APPEND srcs ${globbed})
  endif()
  set(compiled ${srcs})
  list(FILTER compiled INCLUDE REGEX "\\.(cpp|c)$")
  if(NOT compiled)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${L_PUBLIC_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${L_PUBLIC_DEPS} PRIVATE ${L_PRIVATE_DEPS})
endfunction()

# qs_use_build_folders(<target>): the target's sources learn the checkout and the build folder at run
# time (tests/support/BuildFolders.h, included first in each of them) from one small object this
# build compiles with the two paths. No other object of a test or benchmark holds a path, so each comes
# out the same in every checkout, and a compiler cache serves one checkout's objects to another's.
function(qs_use_build_folders target)
  if(NOT TARGET qs_build_folders)
    set(source_dir "${CMAKE_SOURCE_DIR}")
    set(binary_dir "${CMAKE_BINARY_DIR}")
    foreach(var source_dir binary_dir)
      string(REPLACE "\\" "\\\\" ${var} "${${var}}")
      string(REPLACE "\"" "\\\"" ${var} "${${var}}")
    endforeach()
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/build-folders/BuildFolders.cpp @ONLY CONTENT [[
// Written by CMake: the folders of this build.
const char* BuildFolders::sourceDir() { return "@source_dir@"; }
const char* BuildFolders::binaryDir() { return "@binary_dir@"; }
]])
    add_library(qs_build_folders STATIC ${CMAKE_BINARY_DIR}/build-folders/BuildFolders.cpp)
    target_compile_options(qs_build_folders PUBLIC "SHELL:-include ${CMAKE_SOURCE_DIR}/tests/support/BuildFolders.h")
  endif()
  target_link_libraries(${target} PRIVATE qs_build_folders)
endfunction()

# qs_find_qt_test(): Qt's test library for the test and benchmark programs below the current folder.
# Qt hands every program that links it its own source and build folders as definitions, for
# QFINDTESTDATA, which nothing here uses; they are left out, as the paths are above.
macro(qs_find_qt_test)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  get_target_property(qs_qt_test_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
  list(FILTER qs_qt_test_definitions EXCLUDE REGEX "^QT_TESTCASE_")
  set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${qs_qt_test_definitions}")
endmacro()

# The top folder a test folder mirrors (tests/engine/foundation -> engine) is its label,
# so `ctest -L engine` runs the engine's tests.
function(_qs_test_label out)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" ";" parts "${rel}")
  list(GET parts 0 label)
  set(${out} ${label} PARENT_SCOPE)
endfunction()

# The label eventloop marks the tests of the running reader that wait on its event loop (tests/app,
# tests/panes, tests/studypane programs whose source waits, and every web-view program): the test
# command runs them a second time on two loaded cores, where a wait that assumes an order fails. It is
# read from the source when the tree is configured.
set(_qs_event_loop_waits
    "waitFor[A-Za-z]*\\(|whenShown\\(|qWait|QSignalSpy|QEventLoop|processEvents|choosePopupMenuItem|readPopupMenu|runScript\\(|pageText\\(|startApplication|reader_test::|QTRY_")

# qs_add_test(<name> SOURCES ... LIBS ... [LABELS extra...] [ONE_PROCESS [ALONE Suite.Name...]])
# Each test runs in a process of its own; with ONE_PROCESS, for a program whose suites read a whole
# book once for all their tests (SetUpTestSuite), the tests run together in one process, each test
# named in ALONE (a long one) in a process of its own beside it, so that the book is not read again
# for every test.
function(qs_add_test name)
  cmake_parse_arguments(T "ONE_PROCESS" "" "SOURCES;LIBS;LABELS;ALONE" ${ARGN})
  _qs_test_label(label)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} qs_test_doubles GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  qs_use_build_folders(${name})
  set_property(GLOBAL APPEND PROPERTY QS_TEST_PROGRAMS ${name})
  set(labels ${label} ${T_LABELS})
  if(label MATCHES "^(app|panes|studypane)$")
    foreach(source ${T_SOURCES})
      file(READ ${source} text)
      if(text MATCHES "${_qs_event_loop_waits}")
        list(APPEND labels eventloop)
      endif()
    endforeach()
  endif()
  list(REMOVE_DUPLICATES labels)
  if(T_ONE_PROCESS)
    set(rest "*")
    foreach(alone ${T_ALONE})
      string(REPLACE "." "_" suffix "${alone}")
      add_test(NAME ${name}_${suffix} COMMAND ${name} --gtest_filter=${alone})
      set_tests_properties(${name}_${suffix} PROPERTIES LABELS "${labels}")
    endforeach()
    if(T_ALONE)
      list(JOIN T_ALONE ":" others)
      set(rest "*-${others}")
    endif()
    add_test(NAME ${name} COMMAND ${name} --gtest_filter=${rest})
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
    return()
  endif()
  gtest_discover_tests(${name} PROPERTIES LABELS ${label} DISCOVERY_TIMEOUT 120)
  # gtest_discover_tests hands a list on as separate properties (LABELS a b sets LABELS to a alone): a
  # program's whole list of labels is set by a file that CTest reads after the discovered tests.
  list(LENGTH labels count)
  if(count GREATER 1)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${file} "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
  endif()
endfunction()

# qs_add_tests_glob(LIBS ... [LABELS ...] [ONE_PROCESS <Class>_test [ALONE Suite.Name...]]): one test
# program per *_test.cpp in this folder; the one named in ONE_PROCESS as qs_add_test's ONE_PROCESS.
function(qs_add_tests_glob)
  cmake_parse_arguments(T "" "ONE_PROCESS" "LIBS;LABELS;ALONE" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  _qs_test_label(label)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${rel}")
  foreach(t ${tests})
    get_filename_component(base ${t} NAME_WE)
    if(base STREQUAL "${T_ONE_PROCESS}")
      qs_add_test(${prefix}_${base} SOURCES ${t} LIBS ${T_LIBS} LABELS ${T_LABELS} ONE_PROCESS ALONE ${T_ALONE})
    else()
      qs_add_test(${prefix}_${base} SOURCES ${t} LIBS ${T_LIBS} LABELS ${T_LABELS})
    endif()
  endforeach()
endfunction()

# qs_add_webview_test(<name> SOURCES ... LIBS ... [LABELS ...] [DEPENDS target...] [SHARDS n [ALONE test...]])
# A program whose tests hold live web views, with a main() of its own: the web engine starts once per
# process, so its tests share one process, or with SHARDS n processes that CTest runs side by side,
# the i-th running every n-th test (GoogleTest's sharding); each test named in ALONE (Suite.Name) has
# a process of its own beside them. Targets in DEPENDS that exist are built first.
function(qs_add_webview_test name)
  cmake_parse_arguments(T "" "SHARDS" "SOURCES;LIBS;LABELS;DEPENDS;ALONE" ${ARGN})
  _qs_test_label(label)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} qs_test_support GTest::gtest)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  qs_use_build_folders(${name})
  set_property(GLOBAL APPEND PROPERTY QS_TEST_PROGRAMS ${name})
  foreach(d ${T_DEPENDS})
    if(TARGET ${d})
      add_dependencies(${name} ${d})
    endif()
  endforeach()
  set(env "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu")
  if(NOT T_SHARDS)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${label};webview;eventloop;${T_LABELS}" TIMEOUT 600 ENVIRONMENT "${env}")
    return()
  endif()
  set(rest "*")
  foreach(alone ${T_ALONE})
    string(REPLACE "." "_" suffix "${alone}")
    add_test(NAME ${name}_${suffix} COMMAND ${name} --gtest_filter=${alone})
    set_tests_properties(${name}_${suffix} PROPERTIES LABELS "${label};webview;eventloop;${T_LABELS}" TIMEOUT 600
                         ENVIRONMENT "${env}")
  endforeach()
  if(T_ALONE)
    list(JOIN T_ALONE ":" others)
    set(rest "*-${others}")
  endif()
  math(EXPR last "${T_SHARDS} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${name}_${i} COMMAND ${name} --gtest_filter=${rest})
    set_tests_properties(${name}_${i} PROPERTIES LABELS "${label};webview;eventloop;${T_LABELS}" TIMEOUT 600
                         ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${i}")
  endforeach()
endfunction()

# Adds every sub-folder of the current folder that has a CMakeLists.txt.
function(qs_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
