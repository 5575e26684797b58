# One static library per folder under app/ ("area"). Sources are picked up by glob so that
# adding a file needs no edit here; each area names the areas and libraries it links.
#
#   orlun_area(sync/store DEPS orlun_core PkgConfig::SQLITE3)
#
# creates target orlun_sync_store with app/ on its include path.
set_property(GLOBAL PROPERTY ORLUN_AREA_TARGETS "")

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
  gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${label}
                 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
