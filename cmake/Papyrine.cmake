# Helpers shared by every folder.

# qv_test_support(TARGET): the shared test helpers (tests/support) for a test
# or benchmark program, with QV_SOURCE_DIR and QV_BIN_DIR compiled in (the
# corpus is looked for beside the source tree when PAPYRINE_CORPUS is unset).
function(qv_test_support target)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_definitions(${target} PRIVATE
    QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QV_BIN_DIR="${QV_BIN_DIR}")
endfunction()

# qv_corpus_test(NAME SUB word COMMAND program args...): a CTest test that runs
# the command with the corpus folder SUB as its last argument, found at run
# time; shown as skipped, with one line naming the folder, when it is absent.
function(qv_corpus_test name)
  cmake_parse_arguments(C "" "SUB" "COMMAND" ${ARGN})
  add_test(NAME ${name} COMMAND bash ${CMAKE_SOURCE_DIR}/tests/support/with_corpus.sh ${C_SUB} ${C_COMMAND})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

# qv_test(NAME SOURCES a.cpp b.cpp LIBS x y)
# A GoogleTest program whose cases CTest lists one by one. Tests run with
# QV_BIN_DIR in their environment (QV_SOURCE_DIR is compiled in); they find the corpus
# at run time through tests/support/corpus_dir.h. Windows they open, and
# those of the programs they start, are drawn off screen.
function(qv_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    INSTALL_RPATH "$ORIGIN/../bin")
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  qv_test_support(${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    # The discovered tests take each property as one value: a list given
    # here would keep only its first element.
    PROPERTIES ENVIRONMENT "QV_BIN_DIR=${QV_BIN_DIR}"
               ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen")
endfunction()

# qv_subdirs(): adds every direct subfolder that has a CMakeLists.txt.
macro(qv_subdirs)
  file(GLOB _qv_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _qv_children)
  foreach(_child ${_qv_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

# qv_fuzz(NAME SOURCES a.cpp LIBS x): a libFuzzer target when QV_FUZZ is on
# (clang); otherwise a plain program that feeds it every file of
# regressions/ beside its CMakeLists.txt, registered as a test, so found faults stay fixed.
function(qv_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(QV_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  else()
    add_executable(${name} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/standalone_main.cpp)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz
    INSTALL_RPATH "$ORIGIN/../bin")
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(NOT QV_FUZZ AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/regressions)
    add_test(NAME ${name}.regressions COMMAND ${name} ${CMAKE_CURRENT_SOURCE_DIR}/regressions)
  endif()
endfunction()

# Installation (cmake --install, and the package cpack makes): programs in
# bin, shared libraries, helper programs and the files kept beside them in
# lib/papyrine, shared files (desktop entries, icons, the guide) in share.
# platform/install_layout.h is how programs and libraries find each other;
# these folders must stay as it expects them.
set(QV_INSTALL_BINDIR bin)
set(QV_INSTALL_LIBDIR lib/papyrine)
set(QV_INSTALL_DATADIR share)

# qv_install_programs(TARGET...): programs people start, installed in bin.
# They find their libraries beside them in the build tree (RPATH $ORIGIN)
# and in lib/papyrine once installed (RPATH $ORIGIN/../lib/papyrine).
function(qv_install_programs)
  set_target_properties(${ARGN} PROPERTIES
    BUILD_WITH_INSTALL_RPATH OFF
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN/../${QV_INSTALL_LIBDIR}")
  install(TARGETS ${ARGN} RUNTIME DESTINATION ${QV_INSTALL_BINDIR})
endfunction()

# qv_install_libraries(TARGET...): shared libraries and the helper programs
# libraries start (qvoffice), installed together in lib/papyrine (RPATH
# $ORIGIN, as in the build tree).
function(qv_install_libraries)
  install(TARGETS ${ARGN} LIBRARY DESTINATION ${QV_INSTALL_LIBDIR} RUNTIME DESTINATION ${QV_INSTALL_LIBDIR})
endfunction()

# qv_beside_libraries(DESTINATION_NAME SOURCE): a file a library finds
# beside itself: copied into build/bin and installed in lib/papyrine.
function(qv_beside_libraries name source)
  configure_file(${source} ${QV_BIN_DIR}/${name} COPYONLY)
  install(FILES ${source} DESTINATION ${QV_INSTALL_LIBDIR} RENAME ${name})
endfunction()
