# Build helpers shared by every folder.

# pelmaro_prueba(NOMBRE LABEL capa SOURCES a.cpp … LIBS lib … [FIXTURES f …] [ENV VAR=valor …])
# One QtTest (or other) executable run by CTest with a layer label.
# Qt tests run on the offscreen platform with their settings in a throwaway folder.
function(pelmaro_prueba nombre)
  cmake_parse_arguments(P "" "LABEL;TIMEOUT" "SOURCES;LIBS;FIXTURES;ENV" ${ARGN})
  add_executable(${nombre} ${P_SOURCES})
  target_link_libraries(${nombre} PRIVATE ${P_LIBS})
  pelmaro_registrar_prueba(${nombre} COMMAND ${nombre} LABEL ${P_LABEL} TIMEOUT "${P_TIMEOUT}"
    FIXTURES ${P_FIXTURES} ENV ${P_ENV})
endfunction()

# A test command with the settings of every test: labels, the offscreen platform, the screenshot folder,
# the test backend's settings file, a time-out (300 s unless given), fixtures and more environment. For
# commands that are not one of our executables, such as an executable run inside a wrapper script.
function(pelmaro_registrar_prueba nombre)
  cmake_parse_arguments(P "" "TIMEOUT" "LABEL;COMMAND;FIXTURES;ENV" ${ARGN})
  add_test(NAME ${nombre} COMMAND ${P_COMMAND})
  if(NOT P_TIMEOUT)
    set(P_TIMEOUT 300)
  endif()
  set_tests_properties(${nombre} PROPERTIES
    LABELS "${P_LABEL}"
    TIMEOUT ${P_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PELMARO_CAPTURAS=${CMAKE_BINARY_DIR}/capturas;PELMARO_PRUEBA_ENTORNO=${PELMARO_PRUEBA_ENTORNO};${P_ENV}")
  if(P_FIXTURES)
    set_tests_properties(${nombre} PROPERTIES FIXTURES_REQUIRED "${P_FIXTURES}")
  endif()
endfunction()
