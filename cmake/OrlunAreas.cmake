# One static library per folder under app/ ("area"). Sources are picked up by glob so that
# adding a file needs no edit here; each area names the areas and libraries it links.
#
#   orlun_area(sync/store DEPS orlun_core PkgConfig::SQLITE3)
#
# creates target orlun_sync_store with app/ on its include path.
set_property(GLOBAL PROPERTY ORLUN_AREA_TARGETS "")

# Precompiled headers: the heavy Qt, QCoro and standard headers nearly every file includes,
# compiled once per kind of target and reused by every area ("lib", position-independent
# code) and every area's tests ("exe", position-independent executables). A reused header
# must see the same compile flags and the defines it was made with, so each host links
# the least its users share (Qt Core; GoogleTest for tests); users may add defines.
set(ORLUN_PCH_HEADERS
  <algorithm> <atomic> <chrono> <cstdint> <functional> <map> <memory> <mutex> <optional>
  <span> <string> <string_view> <unordered_map> <utility> <variant> <vector>
  <QByteArray> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QPointer> <QSet>
  <QString> <QStringList> <QTemporaryDir> <QtGlobal>
  <qcoro/qcorotask.h>)

function(orlun_use_pch target kind)
  if(NOT ORLUN_PCH)
    return()
  endif()
  set(host orlun_pch_${kind})
  if(NOT TARGET ${host})
    set(src ${PROJECT_BINARY_DIR}/orlun_pch_${kind}.cpp)
    if(kind STREQUAL "exe")
      file(CONFIGURE OUTPUT ${src} CONTENT "int main() { return 0; }\n")
      add_executable(${host} EXCLUDE_FROM_ALL ${src})
      target_link_libraries(${host} PRIVATE GTest::gtest GTest::gmock)
      target_precompile_headers(${host} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    else()
      file(CONFIGURE OUTPUT ${src} CONTENT "\n")
      add_library(${host} STATIC EXCLUDE_FROM_ALL ${src})
    endif()
    set_target_properties(${host} PROPERTIES AUTOMOC OFF)
    target_link_libraries(${host} PRIVATE Qt6::Core QCoro6::Core)
    target_precompile_headers(${host} PRIVATE ${ORLUN_PCH_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

function(orlun_area_target out area)
  string(REPLACE "/" "_" name "${area}")
  set(${out} "orlun_${name}" PARENT_SCOPE)
endfunction()

function(orlun_area area)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  orlun_area_target(target "${area}")
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/app)
  target_link_libraries(${target} PUBLIC ${A_DEPS})
  set_property(GLOBAL APPEND PROPERTY ORLUN_AREA_TARGETS ${target})
  orlun_use_pch(${target} lib)
endfunction()

# Tests of one area: every tests/<area>/*.cpp in one executable, labelled with the area
# ("sync/store" -> "sync-store"). GUI areas pass GUI to get a QApplication main.
function(orlun_area_tests area)
  cmake_parse_arguments(A "GUI" "LABEL" "DEPS" ${ARGN})
  string(REPLACE "/" "_" name "${area}")
  string(REPLACE "/" "-" label "${area}")
  if(A_LABEL)
    set(label ${A_LABEL})
  endif()
  set(target test_${name})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${target} ${sources})
  if(A_GUI)
    target_link_libraries(${target} PRIVATE orlun_test_main_gui)
  else()
    target_link_libraries(${target} PRIVATE orlun_test_main)
  endif()
  target_link_libraries(${target} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock)
  target_compile_definitions(${target} PRIVATE
      ORLUN_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
      ORLUN_CORPUS_DIR="${PROJECT_SOURCE_DIR}/../shared/corpus")
  orlun_use_pch(${target} exe)
  orlun_fuzz_targets(${label} "${A_DEPS}")
  # Listing a sanitizer build's tests can take many seconds on a busy machine: give the
  # listing time instead of failing the whole run.
  gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      PROPERTIES LABELS ${label}
                 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Fuzz targets of an area: tests/<area>/fuzz/fuzz_<name>.cpp, each defining
# LLVMFuzzerTestOneInput, with saved inputs in tests/<area>/fuzz/corpus/<name>/.
# Ordinary builds replay the saved inputs as a test; ORLUN_FUZZ=ON (clang, scripts/fuzz)
# builds real libFuzzer binaries instead.
function(orlun_fuzz_targets label deps)
  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_*.cpp)
  foreach(src IN LISTS fuzzers)
    get_filename_component(fname ${src} NAME_WE)
    string(REGEX REPLACE "^fuzz_" "" short ${fname})
    set(target ${fname})
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${short})
    if(ORLUN_FUZZ)
      add_executable(${target} ${src})
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
      target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    else()
      add_executable(${target} ${src} ${PROJECT_SOURCE_DIR}/tests/support/fuzz_replay_main.cpp)
      add_test(NAME ${target}_corpus COMMAND ${target} ${corpus})
      set_tests_properties(${target}_corpus PROPERTIES LABELS ${label})
    endif()
    target_link_libraries(${target} PRIVATE ${deps} Qt6::Core)
  endforeach()
endfunction()
