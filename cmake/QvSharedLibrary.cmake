# qv_shared_library(<name> LIBS <library>... [API <target>] MAP <version script> HEADER <client header>
#                   MACRO <export macro> EXPORTS <count>)
# A deliverable shared library made of the LIBS built in. Everything in it is built with hidden visibility, so only
# the functions marked with the export macro leave it; the version script MAP (relative to the calling folder) also
# keeps the standard library's template instantiations in, and --exclude-libs the static libraries' symbols.
# Clients that link <name> get the API target's client headers. The test "<name>.ExportsOnlyItsFunctions" checks
# that the library's dynamic symbols are the EXPORTS functions that HEADER declares with MACRO and nothing else.
function(qv_shared_library name)
  cmake_parse_arguments(L "" "API;MAP;HEADER;MACRO;EXPORTS" "LIBS" ${ARGN})
  set(map ${CMAKE_CURRENT_SOURCE_DIR}/${L_MAP})
  add_library(${name} SHARED)
  target_link_libraries(${name} PRIVATE ${L_LIBS})
  if(L_API)
    target_link_libraries(${name} INTERFACE ${L_API})
  endif()
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,--version-script=${map})
  set_target_properties(${name} PROPERTIES LINK_DEPENDS ${map})
  if(QV_BUILD_TESTS)
    add_test(NAME ${name}.ExportsOnlyItsFunctions
      COMMAND ${PROJECT_SOURCE_DIR}/cmake/check-exports $<TARGET_FILE:${name}>
              ${CMAKE_CURRENT_SOURCE_DIR}/${L_HEADER} ${L_MACRO})
    set_tests_properties(${name}.ExportsOnlyItsFunctions PROPERTIES PASS_REGULAR_EXPRESSION "^${L_EXPORTS} exports"
                         TIMEOUT 60)
  endif()
endfunction()
