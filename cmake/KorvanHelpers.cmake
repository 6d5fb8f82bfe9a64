# Precompiled headers. A Debug build with the sanitizers spends most of its time parsing the
# same standard, GoogleTest and Qt headers again for every source; they are parsed once for each
# kind of target instead (the libraries, the Qt libraries, the test suites and the GUI test
# suites each share one, made by a target of its own that compiles nothing else). A build through a compiler launcher (ccache)
# leaves them off, since the cache already skips repeated work and cannot cache a source that
# uses one; -DKORVAN_PCH=OFF also shows a source that leans on a header it does not include.
if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(korvan_pch_default OFF)
else()
  set(korvan_pch_default ON)
endif()
option(KORVAN_PCH "Precompile the common headers of each target" ${korvan_pch_default})
# Unity builds: each target compiles its sources in batches of eight, one translation unit a
# batch, so the inline code of the headers (Qt, GoogleTest, the standard library) is generated
# once a batch instead of once a source; the sanitizer-built Debug tree compiles in about half
# the time. A launcher's cache works per source, so a build through one leaves them off as it
# does the headers above. Names in anonymous namespaces must differ between the sources of one
# target: -DKORVAN_UNITY=ON shows a clash in any tree.
option(KORVAN_UNITY "Compile each target's sources in batches" ${korvan_pch_default})
if(KORVAN_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
  # A batch includes its sources, so GCC takes a class of a source that holds a member of an
  # anonymous-namespace type for one in a header shared between units; it is in one unit only.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-subobject-linkage)
  endif()
endif()

set(KORVAN_STD_PCH <algorithm> <array> <cstdint> <cstring> <filesystem> <functional> <map> <memory>
    <optional> <set> <span> <string> <string_view> <unordered_map> <utility> <vector>)
set(KORVAN_QT_PCH <QApplication> <QWidget> <QDialog> <QLabel> <QPushButton> <QLineEdit> <QComboBox>
    <QCheckBox> <QTreeWidget> <QTabWidget> <QTimer> <QImage> <QPixmap> <QMenu> <QAction>
    <QMessageBox> <QString> <QVBoxLayout> <QHBoxLayout>)

# korvan_precompile(TARGET [QT] [TEST] [SHARED] [REUSE_FROM other]): the common headers of
# TARGET. SHARED: the ones of its kind (QT, TEST or both), made once by korvan_pch_<kind>, for a
# target whose compile flags are those of every target of the kind; a precompiled header made
# with other flags would be refused (-Winvalid-pch says so) and the headers parsed again.
function(korvan_precompile target)
  if(NOT KORVAN_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "QT;TEST;SHARED" "REUSE_FROM" "" ${ARGN})
  if(ARG_REUSE_FROM)
    target_precompile_headers(${target} REUSE_FROM ${ARG_REUSE_FROM})
    return()
  endif()
  set(headers ${KORVAN_STD_PCH})
  set(kind std)
  if(ARG_TEST)
    list(APPEND headers <gtest/gtest.h>)
    set(kind test)
  endif()
  if(ARG_QT)
    list(APPEND headers ${KORVAN_QT_PCH})
    set(kind qt)
    # Not QTest: Qt's test target defines a folder of its own for each suite, which QTest's
    # headers look at, so a header made with it would serve one suite only.
    if(ARG_TEST)
      set(kind qt_test)
    endif()
  endif()
  if(NOT ARG_SHARED)
    target_precompile_headers(${target} PRIVATE ${headers})
    return()
  endif()
  set(maker korvan_pch_${kind})
  if(NOT TARGET ${maker})
    set(anchor ${PROJECT_BINARY_DIR}/pch/${kind}.cpp)
    # Written only when its text changes, so that a new configure rebuilds nothing.
    file(CONFIGURE OUTPUT ${anchor} CONTENT "// Only the precompiled headers of this kind are made from here.\n")
    add_library(${maker} OBJECT ${anchor})
    set_target_properties(${maker} PROPERTIES UNITY_BUILD OFF)
    if(ARG_QT)
      target_link_libraries(${maker} PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets)
    endif()
    if(ARG_TEST)
      target_link_libraries(${maker} PRIVATE GTest::gtest)
      target_compile_definitions(${maker} PRIVATE
        KORVAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KORVAN_BINARY_DIR="${PROJECT_BINARY_DIR}")
    endif()
    target_precompile_headers(${maker} PRIVATE ${headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${maker})
endfunction()

# korvan_library(NAME [QT] [INTERFACE] [OWN_PCH] [SOURCES ...] [HEADERS ...] [PUBLIC ...]
# [PRIVATE ...]): a static library of every .cpp in the current folder (or SOURCES; INTERFACE:
# headers only). OWN_PCH: a library compiled with flags of its own (position-independent code,
# a dependency's definitions) precompiles its own headers instead of its kind's.
#
# A library offers only its own folder's headers (or HEADERS), under their path below src/
# ("firmware/x.h"): they are linked into a folder of their own in the build tree, and that folder
# is the only include path the library hands on. PUBLIC are the libraries its headers include,
# which its users see too; PRIVATE those only its sources include, which its users link but do not
# see. So a library sees its own headers and those of the libraries it names, and nothing beyond;
# scripts/check-includes.py holds every include to the arrows of ARCHITECTURE.md as well.
function(korvan_library name)
  cmake_parse_arguments(ARG "QT;INTERFACE;OWN_PCH" "" "SOURCES;HEADERS;PUBLIC;PRIVATE" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "korvan_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(stage ${PROJECT_BINARY_DIR}/include/${name})
  file(REMOVE_RECURSE ${stage})
  file(MAKE_DIRECTORY ${stage}/${folder})
  if(ARG_HEADERS)
    list(TRANSFORM ARG_HEADERS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE headers)
  else()
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  foreach(header ${headers})
    get_filename_component(header_name ${header} NAME)
    file(CREATE_LINK ${header} ${stage}/${folder}/${header_name} SYMBOLIC)
  endforeach()
  if(ARG_INTERFACE)
    set(sources)
  elseif(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT sources)
    if(ARG_PRIVATE)
      message(FATAL_ERROR "korvan_library(${name}): a library of headers has no PRIVATE dependencies")
    endif()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${stage})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${stage})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  if(ARG_QT)
    target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
    korvan_precompile(${name} QT SHARED)
  elseif(ARG_OWN_PCH)
    korvan_precompile(${name})
  else()
    korvan_precompile(${name} SHARED)
  endif()
endfunction()

# korvan_test_suite(NAME LABEL label [OWN_PCH] [SOURCES ...] DEPS ...): one GoogleTest program
# from every .cpp in the current folder (or SOURCES); each test case becomes one ctest test.
# OWN_PCH as for korvan_library.
function(korvan_test_suite name)
  cmake_parse_arguments(ARG "OWN_PCH" "LABEL;TIMEOUT" "SOURCES;DEPS;ENV" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT ARG_SOURCES)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE korvan_test_support ${ARG_DEPS} GTest::gtest GTest::gmock)
  if(NOT ARG_LABEL STREQUAL "gui")
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    KORVAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KORVAN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(env ${ARG_ENV}
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:suppressions=${PROJECT_SOURCE_DIR}/tests/asan.supp"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  if(ARG_LABEL STREQUAL "gui")
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
    target_link_libraries(${name} PRIVATE korvan_gui_test_main Qt6::Widgets Qt6::Test)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
    korvan_precompile(${name} QT TEST SHARED)
  elseif(ARG_OWN_PCH)
    korvan_precompile(${name} TEST)
  else()
    korvan_precompile(${name} TEST SHARED)
  endif()
  if(KORVAN_TEST_SHARDS GREATER 0)
    # Each process runs a share of the suite's cases: starting a sanitizer-built process costs
    # more than most cases do, and the cases of a suite do not need a process each.
    math(EXPR last "${KORVAN_TEST_SHARDS} - 1")
    foreach(index RANGE ${last})
      add_test(NAME ${name}.shard${index} COMMAND ${name})
      set(shard_env ${env} "GTEST_TOTAL_SHARDS=${KORVAN_TEST_SHARDS}" "GTEST_SHARD_INDEX=${index}")
      set_tests_properties(${name}.shard${index} PROPERTIES
        LABELS "${ARG_LABEL}" TIMEOUT 900 ENVIRONMENT "${shard_env}")
    endforeach()
  else()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      # Parameter values print raw bytes (padding, pointers) that differ from run to run.
      NO_PRETTY_VALUES
      PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
  endif()
endfunction()

# korvan_soname(VAR FILE): the SONAME of the shared library FILE (read through its symbolic
# links), the name the dynamic linker finds the very library by that a link against FILE takes.
function(korvan_soname var file)
  if(NOT CMAKE_OBJDUMP)
    message(FATAL_ERROR "No objdump was found to read the soname of ${file}")
  endif()
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${file} RESULT_VARIABLE rc OUTPUT_VARIABLE dump ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT dump MATCHES "\n[ \t]*SONAME[ \t]+([^ \t\r\n]+)")
    message(FATAL_ERROR "The soname of \"${file}\" could not be read (${CMAKE_OBJDUMP} -p: ${rc} ${err})")
  endif()
  set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# korvan_bind_at_first_use(TARGET PACKAGE FILE DEFINITION): TARGET's function table loads the
# library of PACKAGE (an imported target) by name at its first use (platform/lazy_library.h)
# instead of linking it. TARGET and its users get the package's headers, which the table's header
# includes; DEFINITION is the soname of FILE, the library a link would take, as a string literal.
# The global property KORVAN_FIRST_USE_SONAMES lists them all: no program of the project may
# have one of them as NEEDED.
function(korvan_bind_at_first_use target package file definition)
  get_target_property(include_dirs ${package} INTERFACE_INCLUDE_DIRECTORIES)
  if(include_dirs)
    target_include_directories(${target} PUBLIC ${include_dirs})
  endif()
  korvan_soname(soname "${file}")
  target_compile_definitions(${target} PRIVATE ${definition}="${soname}")
  set_property(GLOBAL APPEND PROPERTY KORVAN_FIRST_USE_SONAMES ${soname})
endfunction()
